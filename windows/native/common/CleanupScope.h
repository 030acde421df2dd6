#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace FileUtils {

// The numeric order is the order of execution.
enum CleanupKind : std::int32_t {
    CLEANUP_FILE = 0,
    CLEANUP_FILES_IN_DIR = 1,
    CLEANUP_TREE = 2,
    CLEANUP_EMPTY_DIR = 3,
};

// A path below a base directory.
struct NestedDirectory {
    std::wstring base;
    std::wstring relative;

    std::wstring fullPath() const;
};

// Paths deleted when the scope ends, however it ends: all files first, then directory contents,
// then trees, then empty directories, each kind in the order added. Adding touches nothing.
class CleanupScope {
public:
    CleanupScope() = default;
    ~CleanupScope();

    CleanupScope(const CleanupScope&) = delete;
    CleanupScope& operator=(const CleanupScope&) = delete;

    CleanupScope& addFile(const std::wstring& path);
    CleanupScope& addFilesIn(const std::wstring& path);
    CleanupScope& addTree(const std::wstring& path);
    CleanupScope& addEmptyDirectory(const std::wstring& path);
    // Every directory from the full path up to, not including, the base, deepest first, in
    // comparable form.
    CleanupScope& addEmptyDirectories(const NestedDirectory& dir);

    // The owner takes the paths back; nothing is deleted.
    void cancel();

private:
    CleanupScope& add(const std::wstring& path, CleanupKind kind);

    std::vector<std::pair<std::wstring, CleanupKind>> entries;
};

} // namespace FileUtils
