#!/usr/bin/env python3
"""Writes hex-nut.ico, the icon of the hex-nut family: a nut seen along its axis (a grey
hexagon around the threaded hole, transparent outside), 16x16 and 32x32 pixels, 32 bits with
an alpha channel. Running this again gives the same file.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def pixel(x, y, size):
    """(blue, green, red, alpha) of the pixel whose centre is at x, y."""
    cx = cy = size / 2
    dx, dy = x + 0.5 - cx, y + 0.5 - cy
    radius = math.hypot(dx, dy)
    corners = size * 0.47  # the hexagon's corners lie on this circle, flats at the left and right
    angle = math.atan2(dy, dx) % (math.pi / 3) - math.pi / 6
    if radius * math.cos(angle) > corners * math.cos(math.pi / 6):
        return (0, 0, 0, 0)
    if radius < size * 0.2:
        return (0, 0, 0, 0)
    if radius < size * 0.26:
        return (96, 96, 96, 255)  # the thread
    shade = 200 - int(60 * (dy / size + 0.5))
    return (shade, shade, shade - 10, 255)


def image(size):
    """The icon-file form of one image: information header, colour rows, mask rows."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes(pixel(x, y, size)) for y in reversed(range(size)) for x in range(size))
    mask_row_bytes = (size + 31) // 32 * 4
    mask = b""
    for y in reversed(range(size)):
        bits = 0
        for x in range(size):
            if pixel(x, y, size)[3] == 0:
                bits |= 1 << (mask_row_bytes * 8 - 1 - x)
        mask += bits.to_bytes(mask_row_bytes, "big")
    return header + colour + mask


def main():
    images = [image(size) for size in (16, 32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(os.path.join(HERE, "hex-nut.ico"), "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
