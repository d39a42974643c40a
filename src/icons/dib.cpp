// Being written: the device-independent bitmap helpers.
#include <partfam/icons.h>

namespace partfam {

CDib::~CDib() = default;

uint64_t CDib::RowBytes(uint64_t, uint64_t, uint64_t) { return 0; }
uint32_t CDib::NumColors(const BITMAPINFOHEADER&) { return 0; }
uint64_t CDib::ColorTableSize(const BITMAPINFOHEADER&) { return 0; }
uint64_t CDib::MaskRowBytes(uint64_t) { return 0; }
unsigned char* CDib::FindBits(unsigned char* dib) { return dib; }
unsigned CDib::FillColorTable(unsigned char*, unsigned, const unsigned char*, size_t) { return 0; }
bool CDib::ConvertFormat(const unsigned char*, size_t, unsigned, unsigned, unsigned, int, std::vector<unsigned char>& out)
{
    out.clear();
    return false;
}
bool CDib::ReadBitmapFile(const wchar_t*, std::vector<unsigned char>& out)
{
    out.clear();
    return false;
}
int CDib::WriteBitmapFile(const wchar_t*, const unsigned char*, size_t) { return 0; }

}  // namespace partfam
