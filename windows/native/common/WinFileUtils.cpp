#include "WinFileUtils.h"

#include <shlwapi.h>

#include <cstdlib>
#include <vector>

#include "Log.h"
#include "WinErrorHandling.h"

namespace FileUtils {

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
        // The runtime's query reads the directory into MAX_PATH units and gives garbage for a
        // longer one: the system is asked with a buffer of the size it reports.
        std::vector<wchar_t> buffer(MAX_PATH);
        DWORD n;
        while ((n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data())) >= buffer.size()) {
            buffer.assign(n, L'\0');
        }
        if (n == 0) {
            KX_THROW("_tgetcwd() failed");
        }
        return std::wstring(buffer.data(), n);
    }
    // Given no buffer, the runtime allocates MAX_PATH units and fails for anything longer: it gets
    // one of the size the system asks for instead.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        if (::_wfullpath(buffer.data(), path.c_str(), buffer.size())) {
            return std::wstring(buffer.data());
        }
        const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        if (needed <= buffer.size()) {
            KX_THROW(tstrings::TextBuilder() << "_tfullpath(" << path << ") failed");
        }
        buffer.assign(needed, L'\0');
    }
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

UniqueHandle openDenyingChanges(const std::wstring& path) {
    // Sharing read only: a writer, a rename or a delete needs a share this handle does not give.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "CreateFile(" << path << ") failed", ::CreateFileW);
    }
    KX_LOG(TRACE, tstrings::TextBuilder() << "Holding [" << path << "] against changes");
    return file;
}

bool markForDeletion(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
}

bool isSameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x = {};
    BY_HANDLE_FILE_INFORMATION y = {};
    return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y)
           && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
           && x.nFileIndexLow == y.nFileIndexLow;
}

} // namespace FileUtils
