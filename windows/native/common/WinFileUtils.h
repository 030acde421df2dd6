#pragma once

#include <windows.h>

#include <string>

#include "FileUtils.h"

// File-system queries and conversions that ask the platform.
namespace FileUtils {

bool pathExists(const std::wstring& path);
bool isExistingDirectory(const std::wstring& path);
bool isNonEmptyDirectory(const std::wstring& path);

// Fails with a runtime error.
std::wstring toAbsolutePath(const std::wstring& path);
// Fails with a system error.
std::wstring toShortPath(const std::wstring& path);

namespace internal {
bool hasDirectoryAttribute(DWORD attributes);
} // namespace internal

} // namespace FileUtils
