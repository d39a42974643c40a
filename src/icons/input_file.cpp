/*
 * Opens a regular file, notes its size once, and serves reads at any offset that succeed only in
 * full.
 */
#include "icons/bytes.h"

#include <partfam/platform.h>

#include <sys/stat.h>

#include <string>

namespace partfam::icons {

InputFile::InputFile(const wchar_t* path)
{
    if (path == nullptr || *path == 0) return;
    std::FILE* file = std::fopen(ToUtf8(path).c_str(), "rb");
    if (file == nullptr) return;
    struct stat st;
    // Pipes and devices have no fixed size to check reads against.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file);
        return;
    }
    m_file = file;
    m_size = uint64_t(st.st_size);
}

InputFile::~InputFile()
{
    if (m_file != nullptr) std::fclose(m_file);
}

bool InputFile::ReadAt(uint64_t offset, void* out, size_t count) const
{
    // Subtracting after the offset check cannot wrap: with size 100 and offset 90, a count of 11
    // exceeds 10 and fails.
    if (m_file == nullptr || offset > m_size || count > m_size - offset) return false;
    if (count == 0) return true;
    if (fseeko(m_file, off_t(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, count, m_file) == count;
}

}  // namespace partfam::icons
