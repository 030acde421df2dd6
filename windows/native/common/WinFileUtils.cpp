#include "WinFileUtils.h"

#include <shlwapi.h>

#include <cstdlib>
#include <direct.h>
#include <memory>
#include <vector>

#include "WinErrorHandling.h"

namespace FileUtils {

namespace {

struct CrtFree {
    void operator()(wchar_t* p) const { std::free(p); }
};
typedef std::unique_ptr<wchar_t, CrtFree> CrtBuffer;

} // namespace

namespace internal {

bool hasDirectoryAttribute(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool hasDirectoryLinkAttributes(DWORD attributes) {
    return hasDirectoryAttribute(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace internal

bool pathExists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isExistingDirectory(const std::wstring& path) {
    return internal::hasDirectoryAttribute(::GetFileAttributesW(path.c_str()));
}

bool isDirectoryLink(const std::wstring& path) {
    // GetFileAttributesW describes the link itself, not what it points to.
    return internal::hasDirectoryLinkAttributes(::GetFileAttributesW(path.c_str()));
}

bool isNonEmptyDirectory(const std::wstring& path) {
    return isExistingDirectory(path) && !::PathIsDirectoryEmptyW(path.c_str());
}

std::wstring toAbsolutePath(const std::wstring& path) {
    if (path.empty()) {
        CrtBuffer cwd(::_wgetcwd(nullptr, 1));
        if (!cwd) {
            KX_THROW("_tgetcwd() failed");
        }
        const std::wstring result(cwd.get());
        cwd.reset();
        if (result.empty()) {
            KX_THROW("_tgetcwd() returned empty string");
        }
        return result;
    }
    CrtBuffer full(::_wfullpath(nullptr, path.c_str(), 1));
    if (!full) {
        KX_THROW(tstrings::TextBuilder() << "_tfullpath(" << path << ") failed");
    }
    return std::wstring(full.get());
}

std::wstring toShortPath(const std::wstring& path) {
    const DWORD n = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetShortPathName(" << path << ") failed", ::GetShortPathNameW);
    }
    std::vector<wchar_t> buffer(n, L'\0');
    const DWORD r = ::GetShortPathNameW(path.c_str(), buffer.data(), n);
    if (r != n - 1) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetShortPathName(" << path << ") failed", ::GetShortPathNameW);
    }
    return std::wstring(buffer.data(), n - 1);
}

} // namespace FileUtils
