#include "VersionInfo.h"

#include <cwchar>
#include <vector>

#include "Resources.h"
#include "WinDll.h"
#include "tstrings.h"

namespace SysInfo {

namespace {

typedef BOOL(WINAPI* VerQueryValueFunction)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

// Reads values of a version resource. version.dll is no known DLL: imported, it would be looked
// for first in the program's folder, a downloads folder where anyone may have put one.
class VersionReader {
public:
    VersionReader()
        : dll(tstrings::TextBuilder() << L"version.dll", FromSystemDir()),
          query(reinterpret_cast<VerQueryValueFunction>(dll.getFunction("VerQueryValueW", true))) {}

    // The value at a path of the resource, or nullptr.
    const void* value(std::vector<std::uint8_t>& block, const std::wstring& path, UINT& length) const {
        void* found = nullptr;
        length = 0;
        if (!query(block.data(), path.c_str(), &found, &length) || length == 0) {
            return nullptr;
        }
        return found;
    }

private:
    const Dll dll;
    const VerQueryValueFunction query;
};

} // namespace

std::wstring getProductName(HMODULE module) {
    // Type 16 is RT_VERSION, spelled out so that the meaning does not hang on UNICODE.
    const Resource resource(1, MAKEINTRESOURCEW(16), module);
    if (!resource.available()) {
        return L"";
    }
    // VerQueryValueW reads a writable copy, as GetFileVersionInfoW would have made.
    std::vector<std::uint8_t> block = resource.bytes();
    const VersionReader reader;
    UINT length = 0;
    const auto* translation = static_cast<const WORD*>(reader.value(block, L"\\VarFileInfo\\Translation", length));
    if (!translation || length < 2 * sizeof(WORD)) {
        return L"";
    }
    const std::wstring key =
        tstrings::format(L"\\StringFileInfo\\%04x%04x\\ProductName", translation[0], translation[1]);
    const auto* name = static_cast<const wchar_t*>(reader.value(block, key, length));
    // The length counts characters, the terminator among them when there is one.
    return name ? std::wstring(name, wcsnlen(name, length)) : L"";
}

} // namespace SysInfo
