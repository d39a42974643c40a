// Operating-system services: the user's locale, random GUIDs, files, messages, clipboard.
#include <partfam/platform.h>

#include "platform/locale.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace partfam {

// --- locale --------------------------------------------------------------------------------------

wchar_t UserDecimalSeparator()
{
    // A separate locale object is queried, so neither the process locale nor the thread's is
    // changed.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return L'.';
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    // Converted to an own string before freelocale, since the radix text may belong to the locale
    // object.
    std::wstring wide = radix ? FromUtf8(radix, std::strlen(radix)) : std::wstring();
    freelocale(user);
    return wide.empty() ? L'.' : wide[0];
}

// Matching is exact and case-sensitive after the cut, so a bare "de" is not found. Null and names
// outside the table give 127.
uint32_t LocaleIdFromName(const char* name)
{
    if (name == nullptr) return 127;
    // Language and territory only: "de_DE.UTF-8@euro" and "de-DE" both give "de_DE".
    std::string key;
    for (const char* p = name; *p && *p != '.' && *p != '@'; ++p) key += (*p == '-') ? '_' : *p;
    struct Entry {
        const char* name;
        uint32_t id;
    };
    static const Entry kIds[] = {
        {"en_US", 1033}, {"en_GB", 2057}, {"en_CA", 4105}, {"en_AU", 3081}, {"de_DE", 1031}, {"de_AT", 3079},
        {"de_CH", 2055}, {"fr_FR", 1036}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr_BE", 2060}, {"it_IT", 1040},
        {"es_ES", 3082}, {"es_MX", 2058}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"nl_NL", 1043}, {"nl_BE", 2067},
        {"sv_SE", 1053}, {"da_DK", 1030}, {"nb_NO", 1044}, {"fi_FI", 1035}, {"pl_PL", 1045}, {"cs_CZ", 1029},
        {"sk_SK", 1051}, {"hu_HU", 1038}, {"ru_RU", 1049}, {"tr_TR", 1055}, {"ja_JP", 1041}, {"ko_KR", 1042},
        {"zh_CN", 2052}, {"zh_TW", 1028},
    };
    for (const auto& e : kIds)
        if (key == e.name) return e.id;
    return 127;
}

uint32_t UserNumericLocaleId()
{
    // The variables the C library consults for LC_NUMERIC, in its order.
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(var);
        // The first variable that is set and not empty decides, even if its name is unknown:
        // LC_ALL=C with LANG=de_DE gives 127, not the German id.
        if (value && *value) return LocaleIdFromName(value);
    }
    return 127;
}

// --- GUIDs ---------------------------------------------------------------------------------------

bool NewRandomGuid(GUID& out)
{
    // Cleared first, so a failed call leaves an all-zero GUID and no half-filled one.
    out = GUID();
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        // The call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from where it got to.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    // The masks keep the random low bits and force the high ones: 0xFF becomes 0x4F here and 0xBF
    // on the next line. This has to happen before the fields are put together.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 1
    // The bytes are joined highest first whatever the machine's byte order: 12 34 56 78 (hex)
    // gives 0x12345678.
    out.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    out.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    out.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(out.Data4, bytes + 8, 8);
    return true;
}

// --- files ---------------------------------------------------------------------------------------

std::string NativePath(const wchar_t* path) { return ToUtf8(path); }

// On any failure the result is false and bytes is empty. An empty file is a success with empty
// bytes.
bool ReadWholeFile(const wchar_t* path, std::string& bytes)
{
    bytes.clear();
    if (path == nullptr || *path == 0) return false;
    FILE* f = std::fopen(NativePath(path).c_str(), "rb");
    if (f == nullptr) return false;
    struct stat st;
    // fopen can open a directory for reading on Linux, so the open descriptor is checked before
    // anything is read.
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) bytes.clear();
    return ok;
}

bool WriteFileReplacing(const wchar_t* path, const void* data, size_t size)
{
    if (path == nullptr || *path == 0 || (data == nullptr && size != 0)) return false;
    FileReplacer file(path);
    // If a step fails, the destructor or Commit removes the temporary file and the old target
    // keeps its content.
    return file.IsOpen() && file.Write(data, size) && file.Commit();
}

namespace {

// Pieces are gathered up to this size before they go to the system.
constexpr size_t kWriteChunk = 1 << 16;

// write may take only part of the data, so the loop moves on by what was accepted and repeats a
// call broken off by a signal.
bool WriteAll(int fd, const char* p, size_t left)
{
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FileReplacer::FileReplacer(const wchar_t* path)
{
    if (path == nullptr || *path == 0) return;
    m_target = NativePath(path);
    // Not mkstemp: its file is 0600, and reading the umask to correct that means changing it,
    // which races with every other thread. open with 0666 lets the umask apply as usual.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        uint8_t random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return;
        static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        // The temporary file sits beside the target, which keeps both on one file system as rename
        // requires.
        m_temporary = m_target + ".tmp";
        // Each random byte picks one of 36 characters: 100 % 36 is 28, which is 's'.
        for (uint8_t r : random) m_temporary += kDigits[r % 36];
        // O_EXCL refuses an existing name, so another writer's file is never opened. Only that
        // refusal leads to a new name; other errors end the attempt with the file not open.
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) return;
    }
    if (m_fd < 0) return;
    // A replaced file keeps its permissions.
    struct stat old;
    // fchmod is not subject to the umask, so the old mode is carried over in full. Its outcome
    // does not affect whether the file counts as open.
    if (::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(m_fd, old.st_mode & 07777);
}

FileReplacer::~FileReplacer() { Abandon(); }

void FileReplacer::Abandon()
{
    // Commit sets m_fd to -1 on its way, so the destructor does nothing after it, whether it
    // succeeded or not.
    if (m_fd < 0) return;
    ::close(m_fd);
    ::unlink(m_temporary.c_str());
    m_fd = -1;
}

bool FileReplacer::Flush()
{
    // A failure sticks: m_failed is not cleared here, so later writes and Commit fail too and a
    // file with a gap cannot replace the target.
    if (!m_pending.empty() && !WriteAll(m_fd, m_pending.data(), m_pending.size())) m_failed = true;
    m_pending.clear();
    return !m_failed;
}

bool FileReplacer::Write(const void* data, size_t size)
{
    if (m_fd < 0 || m_failed) return false;
    if (size == 0) return true;
    if (data == nullptr) {
        // Marks the whole file as failed, so Commit refuses it even if the caller ignores this
        // result.
        m_failed = true;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    // Small pieces collect until the next would pass 65536 bytes: with 60000 pending, a piece of
    // 6000 makes 66000, so the 60000 are written and the 6000 start the new batch.
    if (m_pending.size() + size <= kWriteChunk) {
        if (m_pending.capacity() < kWriteChunk) m_pending.reserve(kWriteChunk);
        m_pending.append(p, size);
        return true;
    }
    if (!Flush()) return false;
    // A large piece skips the buffer. The flush above must come first, or the bytes would land out
    // of order.
    if (size >= kWriteChunk) {
        if (!WriteAll(m_fd, p, size)) m_failed = true;
        return !m_failed;
    }
    m_pending.append(p, size);
    return true;
}

bool FileReplacer::Commit()
{
    if (m_fd < 0) return false;
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    bool ok = Flush() && fsync(m_fd) == 0;
    // close can report a late write error, so it counts as well. The descriptor is given up either
    // way, and clearing m_fd keeps Abandon from closing it twice.
    if (::close(m_fd) != 0) ok = false;
    m_fd = -1;
    if (ok && std::rename(m_temporary.c_str(), m_target.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(m_temporary.c_str());
        return false;
    }
    // The rename itself lives in the folder: sync it too, so a power loss cannot undo it.
    size_t slash = m_target.rfind('/');
    // The slash stays in the folder name, so "/a" gives "/" and not an empty path.
    std::string folder = slash == std::string::npos ? std::string(".") : m_target.substr(0, slash + 1);
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // The target is already replaced at this point, so trouble with syncing the folder does not
    // turn the result into a failure.
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool FileExists(const wchar_t* path)
{
    struct stat st;
    return path && *path && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFileAt(const wchar_t* path) { return path && *path && ::unlink(NativePath(path).c_str()) == 0; }

bool IsWriteProtected(const wchar_t* path)
{
    struct stat st;
    if (path == nullptr || *path == 0) return false;
    const std::string native = NativePath(path);
    // A missing file, or anything but a regular file, is reported as not protected.
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The permission bits count on their own: the superuser may write anything.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(native.c_str(), W_OK) != 0;
}

// The result ends in a slash, so a file name can be appended directly. An empty TMPDIR counts as
// unset.
CString TempFolder()
{
    const char* dir = std::getenv("TMPDIR");
    std::string folder = (dir && *dir) ? dir : "/tmp";
    if (folder.back() != '/') folder += '/';
    return CString(FromUtf8(folder.data(), folder.size()));
}

// --- messages and clipboard ------------------------------------------------------------------------

IMessageSink::~IMessageSink() = default;
IClipboard::~IClipboard() = default;

namespace {

class StderrSink : public IMessageSink {
public:
    void ShowMessage(const wchar_t* caption, const wchar_t* text) override
    {
        std::fprintf(stderr, "%s: %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
    }
};

// Holds its own copy of the bitmap within the process. GetBitmap leaves the caller's vector
// untouched when nothing has been set.
class InProcessClipboard : public IClipboard {
public:
    bool SetBitmap(const std::vector<uint8_t>& dib) override
    {
        m_dib = dib;
        m_has = true;
        return true;
    }
    bool GetBitmap(std::vector<uint8_t>& dib) override
    {
        if (!m_has) return false;
        dib = m_dib;
        return true;
    }
    bool HasBitmap() override { return m_has; }

private:
    std::vector<uint8_t> m_dib;
    bool m_has = false;
};

StderrSink g_defaultSink;
InProcessClipboard g_defaultClipboard;
// Both pointers start at the built-in objects and the setters turn null back into them, so callers
// can use them without a check.
IMessageSink* g_sink = &g_defaultSink;
IClipboard* g_clipboard = &g_defaultClipboard;

}  // namespace

// The sink is not owned: it must outlive its use here, or be replaced by passing null before it is
// destroyed. SetClipboard works the same way.
void SetMessageSink(IMessageSink* sink) { g_sink = sink ? sink : &g_defaultSink; }
void ShowMessage(const wchar_t* caption, const wchar_t* text) { g_sink->ShowMessage(caption ? caption : L"", text ? text : L""); }
void SetClipboard(IClipboard* clipboard) { g_clipboard = clipboard ? clipboard : &g_defaultClipboard; }
IClipboard& Clipboard() { return *g_clipboard; }

}  // namespace partfam
