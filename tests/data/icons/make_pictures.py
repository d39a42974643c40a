# Writes the pictures the icon files of this folder were made from; see README.
import struct, zlib


def png(path, w, h, pixel):
    raw = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

    ihdr = struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)


# Quadrants red, green (right), blue (bottom), white, with a transparent 2x2 top-left corner.
def quad(w, h):
    def p(x, y):
        if x < 2 and y < 2:
            return (0, 0, 0, 0)
        c = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)][(1 if x >= w // 2 else 0) + (2 if y >= h // 2 else 0)]
        return c + (255,)
    return p


# Red rises to the right, green downwards, blue 128; every fifth diagonal half transparent.
def grad(w, h):
    return lambda x, y: (x * 255 // (w - 1), y * 255 // (h - 1), 128, 255 if (x + y) % 5 else 128)


png('q16.png', 16, 16, quad(16, 16))
png('q32.png', 32, 32, quad(32, 32))
png('g48.png', 48, 48, grad(48, 48))
png('q256.png', 256, 256, quad(256, 256))
png('bw16.png', 16, 16, lambda x, y: (0, 0, 0, 255) if (x // 4 + y // 4) % 2 else (255, 255, 255, 255))
