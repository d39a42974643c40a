// The files of a fuzz target that reads its input from a file: one folder per process, made on
// first use and removed, with the files named in it, when the process ends.
#pragma once

#include <partfam/platform.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace partfam::fuzz {

namespace detail {

inline std::string& Folder()
{
    static std::string folder;
    return folder;
}

inline std::set<std::string>& Files()
{
    static std::set<std::string> files;
    return files;
}

inline void RemoveFolder()
{
    for (const std::string& file : Files()) std::remove(file.c_str());
    rmdir(Folder().c_str());
}

}  // namespace detail

// The path of the file name in the process's folder (under $TMPDIR, else /tmp).
inline std::string ScratchPath(const char* name)
{
    std::string& folder = detail::Folder();
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/partfam-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        detail::Files();  // made before the removal is registered, so that it outlives it
        std::atexit(detail::RemoveFolder);
    }
    std::string path = folder + "/" + name;
    detail::Files().insert(path);
    return path;
}

// Writes the input into the file at path; aborts when it cannot.
inline void WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

inline std::wstring WidePath(const std::string& path) { return FromUtf8(path.data(), path.size()); }

}  // namespace partfam::fuzz
