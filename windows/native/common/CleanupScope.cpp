/*
 * Defers deletions: the add methods only record path and kind pairs, and the destructor deletes
 * them when the scope ends, whichever way it ends. Entries run sorted by kind, so files go before
 * directory contents, trees and empty directories, each kind in the order added. cancel empties
 * the list, so nothing is deleted.
 */
#include "CleanupScope.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "WinFileDeletion.h"

namespace FileUtils {

std::wstring NestedDirectory::fullPath() const {
    return joinPath(base, relative);
}

CleanupScope::~CleanupScope() {
    try {
        // A copy is sorted; stable_sort keeps the order added within each kind, e.g. empty dir A,
        // file f, empty dir B run as f, A, B.
        auto ordered = entries;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        for (const auto& entry : ordered) {
            switch (entry.second) {
            case CLEANUP_FILE:
                deleteFile(entry.first, std::nothrow);
                break;
            case CLEANUP_FILES_IN_DIR:
                deleteDirectoryFiles(entry.first, std::nothrow);
                break;
            case CLEANUP_TREE:
                deleteDirectoryTree(entry.first, std::nothrow);
                break;
            case CLEANUP_EMPTY_DIR:
                deleteDirectory(entry.first, std::nothrow);
                break;
            }
        }
    } catch (const std::runtime_error& e) {
        KX_REPORT_CAUGHT(e);
    } catch (...) {
        KX_REPORT_UNKNOWN();
    }
}

CleanupScope& CleanupScope::add(const std::wstring& path, CleanupKind kind) {
    entries.emplace_back(path, kind);
    return *this;
}

CleanupScope& CleanupScope::addFile(const std::wstring& path) {
    return add(path, CLEANUP_FILE);
}

CleanupScope& CleanupScope::addFilesIn(const std::wstring& path) {
    return add(path, CLEANUP_FILES_IN_DIR);
}

CleanupScope& CleanupScope::addTree(const std::wstring& path) {
    return add(path, CLEANUP_TREE);
}

CleanupScope& CleanupScope::addEmptyDirectory(const std::wstring& path) {
    return add(path, CLEANUP_EMPTY_DIR);
}

CleanupScope& CleanupScope::addEmptyDirectories(const NestedDirectory& dir) {
    // Both paths are brought to the same form so that q != p can stop at the base, e.g. base C:\b
    // and relative x\y add C:\b\x\y, then C:\b\x, and stop at C:\b.
    std::wstring q = toComparablePath(stripTrailingSeparators(dir.fullPath()));
    const std::wstring p = toComparablePath(stripTrailingSeparators(dir.base));
    // A relative part that leads outside the base would otherwise climb for ever once the path
    // runs out.
    while (q != p && !q.empty()) {
        addEmptyDirectory(q);
        q = parentPath(q);
    }
    return *this;
}

void CleanupScope::cancel() {
    // Once the entries are cleared, the destructor has nothing left to delete.
    entries.clear();
}

} // namespace FileUtils
