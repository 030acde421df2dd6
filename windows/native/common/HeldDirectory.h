#pragma once

#include <windows.h>

#include <string>

#include "UniqueHandle.h"

namespace FileUtils {

// Opens a directory that this process has just made and holds it: while the handle lives nobody
// can rename or delete the directory (the handle does not share delete), while files inside can
// still be made and removed. Before answering it checks that the directory is the one made: a
// directory, not a link or other reparse point, owned by the owner that this process gives its
// new objects (found by making a file inside, which goes again at once). Anything else fails with
// an error and nothing is held. Close the handle before deleting the directory.
UniqueHandle holdOwnDirectory(const std::wstring& path);

} // namespace FileUtils
