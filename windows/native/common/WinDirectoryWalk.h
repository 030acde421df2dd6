#pragma once

#include <string>

#include "tstrings.h"

namespace FileUtils {

// Receives the entries of one directory. The base ignores every entry; an answer of false stops
// the walk.
class DirectoryCallback {
public:
    virtual ~DirectoryCallback() = default;
    virtual bool visitFile(const std::wstring& path);
    virtual bool visitDirectory(const std::wstring& path);
};

// Hands every entry of dir (full paths, "." and ".." left out) to the callback, in the platform's
// order. Subdirectories are not entered; a callback that wants them recurses itself. Directory
// links come as directories.
void iterateDirectory(const std::wstring& dir, DirectoryCallback& callback);

// Lists the paths below a root, each directory before its contents. A directory link is listed
// but not entered.
class DirectoryIterator : public DirectoryCallback {
public:
    explicit DirectoryIterator(const std::wstring& rootPath) : root(rootPath) {}

    DirectoryIterator& setRecursive(bool v) { recursive = v; return *this; }
    DirectoryIterator& setIncludeFiles(bool v) { includeFiles = v; return *this; }
    DirectoryIterator& setIncludeDirectories(bool v) { includeDirectories = v; return *this; }

    // Appends to out; a root that is not an existing directory leaves out as it is.
    DirectoryIterator& collect(tstrings::WStringVector& out);

    bool visitFile(const std::wstring& path) override;
    bool visitDirectory(const std::wstring& path) override;

private:
    bool recursive = true;
    bool includeFiles = true;
    bool includeDirectories = true;
    std::wstring root;
    tstrings::WStringVector items;
};

} // namespace FileUtils
