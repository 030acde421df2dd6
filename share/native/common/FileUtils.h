#pragma once

#include <string>

// Text operations on paths. Backslash and slash both separate; a backslash is what gets written.
// Nothing here touches the file system.
namespace FileUtils {

bool isPathSeparator(wchar_t c);
std::wstring parentPath(const std::wstring& path);
std::wstring fileName(const std::wstring& path);
std::wstring pathSuffix(const std::wstring& path);
std::wstring changeSuffix(const std::wstring& path, const std::wstring& newSuffix);
std::wstring stripSuffix(const std::wstring& path);
std::wstring joinPath(const std::wstring& a, const std::wstring& b);
std::wstring stripTrailingSeparators(const std::wstring& path);
// Units of the root at the start of a path, its separator included: C:\ or C:, \, \\server\share\,
// \\?\C:\, \\?\UNC\server\share\; 0 for a relative path. Directories are made below it.
std::wstring::size_type rootLength(const std::wstring& path);
// Backslashes only, ASCII letters lowered: for comparing, not for display.
std::wstring toComparablePath(const std::wstring& path);

class PathBuilder {
public:
    PathBuilder& operator<<(const std::wstring& part) {
        path = joinPath(path, part);
        return *this;
    }
    operator std::wstring() const { return path; }
    std::wstring str() const { return path; }

private:
    std::wstring path;
};

} // namespace FileUtils
