#pragma once

#include <windows.h>

#include <new>
#include <string>

// Deletions. Each comes as a throwing form (a system error) and a no-throw form that answers
// true or false; a path that does not exist counts as deleted in both.
namespace FileUtils {

// Clears a read-only attribute when that is what stands in the way, once.
void deleteFile(const std::wstring& path);
bool deleteFile(const std::wstring& path, const std::nothrow_t&);

// Removes an empty directory; one that is not empty stays and counts as a failure.
void deleteDirectory(const std::wstring& path);
bool deleteDirectory(const std::wstring& path, const std::nothrow_t&);

// The files directly inside path; subdirectories and path itself stay.
void deleteDirectoryFiles(const std::wstring& path);
bool deleteDirectoryFiles(const std::wstring& path, const std::nothrow_t&);

// Path with everything below it, depth first. The no-throw form goes on after a failure and
// leaves what could not be removed, with its parents.
void deleteDirectoryTree(const std::wstring& path);
bool deleteDirectoryTree(const std::wstring& path, const std::nothrow_t&);

namespace internal {
// ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND: the thing to delete is already gone.
bool isMissingPathError(DWORD code);
} // namespace internal

} // namespace FileUtils
