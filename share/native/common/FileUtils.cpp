#include "FileUtils.h"

#include "tstrings.h"

namespace FileUtils {

namespace {

const wchar_t separators[] = L"\\/";

// Past the component that starts at i and the one separator after it.
std::wstring::size_type skipComponent(const std::wstring& path, std::wstring::size_type i) {
    while (i < path.size() && !isPathSeparator(path[i])) {
        ++i;
    }
    // The result is one past the separator, or the size when the component runs to the end: in
    // "\\srv\sh", skipComponent(path, 2) stops at the '\' at 5 and returns 6.
    return i < path.size() ? i + 1 : i;
}

} // namespace

bool isPathSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

std::wstring parentPath(const std::wstring& path) {
    std::wstring::size_type sep;
    // A trailing "\." names the directory itself, so the search starts before it: "a\b\." looks in
    // "a\b" and answers "a".
    if (tstrings::endsWith(path, L"/.") || tstrings::endsWith(path, L"\\.")) {
        sep = path.substr(0, path.size() - 2).find_last_of(separators);
    } else {
        sep = path.find_last_of(separators);
    }
    if (sep == std::wstring::npos) {
        return std::wstring();
    }
    // Separators just before the last one are trimmed too ("a\\b" gives "a"). When only separators
    // precede it, the answer is empty: "\x" gives "", while "C:\x" gives "C:".
    const auto last = path.find_last_not_of(separators, sep);
    if (last == std::wstring::npos) {
        return std::wstring();
    }
    return path.substr(0, last + 1);
}

std::wstring fileName(const std::wstring& path) {
    const auto sep = path.find_last_of(separators);
    return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring pathSuffix(const std::wstring& path) {
    const auto dot = path.rfind(L'.');
    if (dot == std::wstring::npos) {
        return std::wstring();
    }
    if (path.find_first_of(separators, dot) != std::wstring::npos) {
        return std::wstring();
    }
    // A ".." component has no suffix: in "a\.." the dot at 3 follows a dot that follows a
    // separator. The suffix keeps its dot: "x.tar.gz" gives ".gz".
    if (dot > 0 && path[dot - 1] == L'.' && (dot - 1 == 0 || isPathSeparator(path[dot - 2]))) {
        return std::wstring();
    }
    return path.substr(dot);
}

std::wstring changeSuffix(const std::wstring& path, const std::wstring& newSuffix) {
    const std::wstring suffix = pathSuffix(path);
    // With no suffix, the new one is simply appended: ("a\b", ".txt") gives "a\b.txt".
    return path.substr(0, path.size() - suffix.size()) + newSuffix;
}

std::wstring stripSuffix(const std::wstring& path) {
    const auto dot = path.rfind(L'.');
    const auto sep = path.find_last_of(separators);
    // A dot before the last separator belongs to a directory, so "a.b\c" comes back unchanged.
    if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) {
        return path;
    }
    return path.substr(0, dot);
}

std::wstring joinPath(const std::wstring& a, const std::wstring& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    // Only one leading separator of b is dropped, but every trailing one of a: ("C:\x\", "\y")
    // gives "C:\x\y".
    const std::wstring tail = isPathSeparator(b[0]) ? b.substr(1) : b;
    return stripTrailingSeparators(a) + L"\\" + tail;
}

std::wstring stripTrailingSeparators(const std::wstring& path) {
    const auto last = path.find_last_not_of(separators);
    // Empty, or only separators, gives "".
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

std::wstring::size_type rootLength(const std::wstring& path) {
    const auto separatorAt = [&path](std::wstring::size_type i) { return i < path.size() && isPathSeparator(path[i]); };
    if (separatorAt(0) && separatorAt(1)) {
        // \\?\ and \\.\ lead to a drive, a volume or a device, or through UNC\ to a server and share.
        if (path.size() > 2 && (path[2] == L'?' || path[2] == L'.') && separatorAt(3)) {
            // Only an upper-case "UNC" followed by a backslash is taken as the UNC form.
            // "\\?\UNC\srv\sh\d" skips "srv\" from 8 to 12, then "sh\" to 15.
            if (path.compare(4, 4, L"UNC\\") == 0) {
                return skipComponent(path, skipComponent(path, 8));
            }
            // "\\?\C:\x": the component "C:" ends at the '\' at 6, so the root is 7 long.
            return skipComponent(path, 4);
        }
        return skipComponent(path, skipComponent(path, 2));
    }
    if (path.size() >= 2 && path[1] == L':' && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'))) {
        // "C:x" is drive-relative, with a root of 2; "C:\x" has a root of 3.
        return separatorAt(2) ? 3 : 2;
    }
    return separatorAt(0) ? 1 : 0;
}

std::wstring toComparablePath(const std::wstring& path) {
    return tstrings::toLower(tstrings::replace(path, L"/", L"\\"));
}

} // namespace FileUtils
