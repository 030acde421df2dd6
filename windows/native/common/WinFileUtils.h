#pragma once

#include <windows.h>

#include <string>

#include "FileUtils.h"
#include "UniqueHandle.h"

// File-system queries and conversions that ask the platform.
namespace FileUtils {

bool pathExists(const std::wstring& path);
bool isExistingDirectory(const std::wstring& path);
bool isNonEmptyDirectory(const std::wstring& path);
// A directory entry that is a reparse point: a symbolic link or junction, or anything else that
// may lead out of the tree it sits in. Walks and tree deletions do not enter it.
bool isDirectoryLink(const std::wstring& path);

// Fails with a runtime error.
std::wstring toAbsolutePath(const std::wstring& path);
// Fails with a system error.
std::wstring toShortPath(const std::wstring& path);

// Opens a file for reading so that, while the handle lives, nobody can write to it, rename it,
// delete it or replace it; others may still read it. Fails with a system error.
UniqueHandle openDenyingChanges(const std::wstring& path);

// Marks an open file to be deleted by the system when its last handle closes, whatever ends the
// process, or clears the mark. The handle needs DELETE access. False when the system refuses.
bool markForDeletion(HANDLE file, bool remove);

// Both handles lead to one file: the same volume and file index. False when either cannot say.
bool isSameFile(HANDLE a, HANDLE b);

namespace internal {
bool hasDirectoryAttribute(DWORD attributes);
bool hasDirectoryLinkAttributes(DWORD attributes);
} // namespace internal

} // namespace FileUtils
