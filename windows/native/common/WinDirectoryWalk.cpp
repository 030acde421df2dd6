/*
 * Walks directories with FindFirstFileW and FindNextFileW. iterateDirectory hands each entry of
 * one directory to a callback. DirectoryIterator is such a callback: it gathers paths and runs a
 * nested iterator for each subdirectory that collects into the parent's list, which gives the
 * directory-before-contents order.
 */
#include "WinDirectoryWalk.h"

#include <windows.h>

#include "FileUtils.h"
#include "UniqueHandle.h"
#include "WinErrorHandling.h"
#include "WinFileUtils.h"

namespace FileUtils {

bool DirectoryCallback::visitFile(const std::wstring&) {
    return true;
}

bool DirectoryCallback::visitDirectory(const std::wstring&) {
    return true;
}

void iterateDirectory(const std::wstring& dir, DirectoryCallback& callback) {
    WIN32_FIND_DATAW entry = {};
    UniqueFindHandle search(::FindFirstFileW(joinPath(dir, L"*").c_str(), &entry));
    // A directory with no matching entry ends quietly; any other failure is thrown.
    if (!search) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
            return;
        }
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "FindFirstFile(" << dir << ") failed", ::FindFirstFileW);
    }
    do {
        const std::wstring name = entry.cFileName;
        const std::wstring full = joinPath(dir, name);
        if (internal::hasDirectoryAttribute(entry.dwFileAttributes)) {
            if (name == L"." || name == L"..") {
                // In a do-while, continue jumps to the loop condition, so the next entry is still
                // fetched.
                continue;
            }
            if (!callback.visitDirectory(full)) {
                return;
            }
        } else if (!callback.visitFile(full)) {
            return;
        }
    } while (::FindNextFileW(search.get(), &entry));

    // Reached only when FindNextFileW failed: running out of entries is the normal end, and
    // anything else is an error. A callback that stops returns earlier and skips this check.
    if (::GetLastError() != ERROR_NO_MORE_FILES) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "FindNextFile(" << dir << ") failed", ::FindNextFileW);
    }
}

DirectoryIterator& DirectoryIterator::collect(tstrings::WStringVector& out) {
    // Whatever a walk that broke off had gathered is no part of this one.
    items.clear();
    if (!isExistingDirectory(root)) {
        return *this;
    }
    iterateDirectory(root, *this);
    // Items reach out only after a walk that finished, so a thrown error leaves out untouched.
    out.insert(out.end(), items.begin(), items.end());
    items.clear();
    return *this;
}

bool DirectoryIterator::visitFile(const std::wstring& path) {
    if (includeFiles) {
        items.push_back(path);
    }
    return true;
}

bool DirectoryIterator::visitDirectory(const std::wstring& path) {
    if (includeDirectories) {
        items.push_back(path);
    }
    // A link is listed like a directory but not followed: it may lead out of the tree or round
    // in a loop.
    if (recursive && !isDirectoryLink(path)) {
        DirectoryIterator(path)
            .setRecursive(recursive)
            .setIncludeFiles(includeFiles)
            .setIncludeDirectories(includeDirectories)
            .collect(items);
    }
    return true;
}

} // namespace FileUtils
