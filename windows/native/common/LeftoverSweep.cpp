#include "LeftoverSweep.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "Log.h"
#include "TempNames.h"
#include "UniqueHandle.h"
#include "WinFileDeletion.h"
#include "WinFileUtils.h"

namespace FileUtils {

namespace internal {

bool isTempName(const std::wstring& name, const std::wstring& prefix, const std::wstring& suffix) {
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::wstring number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (number.size() > 11 || number.find_first_not_of(L"-0123456789") != std::wstring::npos) {
        return false;
    }
    try {
        const long long value = std::stoll(number);
        // Written back the way the names are made: no plus sign, leading zeros or "-0".
        return value >= INT32_MIN && value <= INT32_MAX
               && tempName(prefix, suffix, static_cast<std::uint32_t>(value), 0) == name;
    } catch (const std::logic_error&) {
        return false;
    }
}

} // namespace internal

namespace {

const std::uint64_t oneDay = 24ull * 60 * 60 * 10000000;
// Nothing but main.msi, a staged file and the owner check's file is ever made in a working folder.
const std::size_t folderEntryLimit = 8;
const std::size_t sweepEntryLimit = 2000;

std::uint64_t ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool isLinkOrFolder(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

bool isDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Hands each entry of dir ("." and ".." left out) to visit until it answers false or limit entries
// were seen; false when the limit was reached or the folder could not be read.
bool forEachEntry(const std::wstring& dir, std::size_t limit, const std::function<bool(const WIN32_FIND_DATAW&)>& visit) {
    WIN32_FIND_DATAW entry = {};
    const UniqueFindHandle find(::FindFirstFileW(joinPath(dir, L"*").c_str(), &entry));
    if (!find) {
        return false;
    }
    std::size_t seen = 0;
    do {
        if (isDotEntry(entry.cFileName)) {
            continue;
        }
        if (++seen > limit || !visit(entry)) {
            return false;
        }
    } while (::FindNextFileW(find.get(), &entry));
    return true;
}

std::wstring finalPath(HANDLE object) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(object, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (n == 0) {
            return L"";
        }
        if (n < buffer.size()) {
            return toComparablePath(std::wstring(buffer.data(), n));
        }
        buffer.resize(n + 1);
    }
}

// Deletes a file through a handle, and only when the file lies in the folder itself: Wine opens
// what a link leads to and shows a link to a file as that file, so a link that leads elsewhere
// is found by where the opened file is. A file that someone holds without sharing deletion is
// not opened at all and stays.
bool deleteFileIn(const std::wstring& path, const std::wstring& folderPath) {
    const UniqueHandle file(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file || parentPath(finalPath(file.get())) != folderPath) {
        return false;
    }
    return markForDeletion(file.get(), true);
}

// The files of a leftover working folder, or false when the folder is not one.
bool examineFolder(const std::wstring& folder, const WIN32_FIND_DATAW& folderEntry, std::uint64_t now,
                   std::vector<std::wstring>& files) {
    std::uint64_t newest = ticks(folderEntry.ftLastWriteTime);
    const bool onlyOurs = forEachEntry(folder, folderEntryLimit, [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring name = entry.cFileName;
        if (isLinkOrFolder(entry.dwFileAttributes)
            || (name != L"main.msi" && !internal::isTempName(name, L"vyk", L".tmp"))) {
            return false;
        }
        newest = std::max(newest, ticks(entry.ftLastWriteTime));
        files.push_back(joinPath(folder, name));
        return true;
    });
    return onlyOurs && now > newest && now - newest > oneDay;
}

// Where the folder really is, as the paths of the files opened in it show theirs.
std::wstring folderFinalPath(const std::wstring& folder) {
    const UniqueHandle opened(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
    return opened ? finalPath(opened.get()) : L"";
}

void removeLeftover(const std::wstring& folder, const std::vector<std::wstring>& files) {
    const std::wstring folderPath = folderFinalPath(folder);
    bool removed = !folderPath.empty();
    for (const auto& file : files) {
        removed = removed && deleteFileIn(file, folderPath);
    }
    removed = removed && deleteDirectory(folder, std::nothrow);
    KX_LOG(TRACE, tstrings::TextBuilder() << (removed ? "Removed" : "Could not remove")
                                          << " the leftover working folder [" << folder << "]");
}

} // namespace

namespace internal {

void sweepLeftoverWorkingFolders(const std::wstring& dir, std::uint64_t now, std::size_t maxEntries) {
    forEachEntry(dir, maxEntries, [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            && isTempName(name, L"", L".tmp")) {
            const std::wstring folder = joinPath(dir, name);
            std::vector<std::wstring> files;
            if (examineFolder(folder, entry, now, files)) {
                removeLeftover(folder, files);
            }
        }
        return true;
    });
}

} // namespace internal

void sweepLeftoverWorkingFolders(const std::wstring& dir) {
    try {
        FILETIME now = {};
        ::GetSystemTimeAsFileTime(&now);
        internal::sweepLeftoverWorkingFolders(dir, ticks(now), sweepEntryLimit);
    } catch (const std::runtime_error& e) {
        KX_REPORT_CAUGHT(e);
    } catch (...) {
        KX_REPORT_UNKNOWN();
    }
}

} // namespace FileUtils
