#include "VersionInfo.h"

#include <cwchar>
#include <vector>

#include "Resources.h"
#include "tstrings.h"

namespace SysInfo {

namespace {

// The value at a path of a version resource, or nullptr.
const void* versionValue(std::vector<std::uint8_t>& block, const std::wstring& path, UINT& length) {
    void* value = nullptr;
    length = 0;
    if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) {
        return nullptr;
    }
    return value;
}

} // namespace

std::wstring getProductName(HMODULE module) {
    // Type 16 is RT_VERSION, spelled out so that the meaning does not hang on UNICODE.
    const Resource resource(1, MAKEINTRESOURCEW(16), module);
    if (!resource.available()) {
        return L"";
    }
    // VerQueryValueW reads a writable copy, as GetFileVersionInfoW would have made.
    std::vector<std::uint8_t> block = resource.bytes();
    UINT length = 0;
    const auto* translation = static_cast<const WORD*>(versionValue(block, L"\\VarFileInfo\\Translation", length));
    if (!translation || length < 2 * sizeof(WORD)) {
        return L"";
    }
    const std::wstring key =
        tstrings::format(L"\\StringFileInfo\\%04x%04x\\ProductName", translation[0], translation[1]);
    const auto* name = static_cast<const wchar_t*>(versionValue(block, key, length));
    // The length counts characters, the terminator among them when there is one.
    return name ? std::wstring(name, wcsnlen(name, length)) : L"";
}

} // namespace SysInfo
