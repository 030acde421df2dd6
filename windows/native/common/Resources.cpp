#include "Resources.h"

#include <cstring>
#include <stdexcept>

#include "ErrorHandling.h"
#include "StagedFileWriter.h"
#include "WinErrorHandling.h"

namespace {

std::wstring identifierText(LPCWSTR key) {
    return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(key));
}

} // namespace

Resource::Resource(LPCWSTR name, LPCWSTR type, HMODULE module) : module(module) {
    setName(name);
    setType(type);
}

Resource::Resource(const std::wstring& name, LPCWSTR type, HMODULE module) : module(module) {
    setName(name.c_str());
    setType(type);
}

Resource::Resource(unsigned id, LPCWSTR type, HMODULE module) : module(module) {
    setName(MAKEINTRESOURCEW(id & 0xFFFF));
    setType(type);
}

// Text is copied and the key points at the copy, so the caller's string need not outlive us.
void Resource::setName(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        nameText = identifierText(name);
        nameKey = name;
    } else {
        nameText = name;
        nameKey = nameText.c_str();
    }
}

void Resource::setType(LPCWSTR type) {
    if (IS_INTRESOURCE(type)) {
        typeText = identifierText(type);
        typeKey = type;
    } else {
        typeText = type;
        typeKey = typeText.c_str();
    }
}

bool Resource::isStringTable() const {
    return IS_INTRESOURCE(typeKey) && typeKey == RT_STRING;
}

HRSRC Resource::find() const {
    LPCWSTR name = nameKey;
    if (isStringTable() && IS_INTRESOURCE(nameKey)) {
        // String tables are stored in blocks of 16 entries.
        const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(nameKey);
        name = MAKEINTRESOURCEW(((id / 16) + 1) & 0xFFFF);
    }
    return ::FindResourceW(module, name, typeKey);
}

bool Resource::available() const {
    return find() != nullptr;
}

Resource::Data Resource::getPtr() const {
    // Assembled as UTF-8 first so that names beyond ASCII come through the builder unchanged.
    const auto message = [this](const char* base) {
        return tstrings::TextBuilder(std::string(base) + " (name='" + tstrings::toUtf8(nameText) + "', type='"
                                     + tstrings::toUtf8(typeText) + "')");
    };
    const HRSRC found = find();
    if (!found) {
        KX_THROW_LAST_ERROR(message("cannot find resource"), ::FindResourceW);
    }
    const HGLOBAL loaded = ::LoadResource(module, found);
    if (!loaded) {
        KX_THROW_LAST_ERROR(message("cannot load resource"), ::LoadResource);
    }
    const void* locked = ::LockResource(loaded);
    if (!locked) {
        KX_THROW_LAST_ERROR(message("cannot lock resource"), ::LockResource);
    }
    const DWORD size = ::SizeofResource(module, found);
    if (!isStringTable()) {
        return Data{locked, size};
    }
    // A block of 16 counted strings: a 16-bit count, then that many UTF-16 units, no terminators.
    // Every count on the way is checked against the block's size: a damaged block must not lead
    // the reading past its end.
    const WORD* entry = static_cast<const WORD*>(locked);
    const WORD* const end = entry + size / sizeof(WORD);
    const ULONG_PTR index = IS_INTRESOURCE(nameKey) ? reinterpret_cast<ULONG_PTR>(nameKey) % 16 : 0;
    for (ULONG_PTR skip = index;; --skip) {
        if (entry >= end || *entry >= end - entry) {
            KX_THROW(message("string table block is cut short"));
        }
        if (skip == 0) {
            break;
        }
        entry += 1 + *entry;
    }
    return Data{entry + 1, static_cast<DWORD>(*entry) * 2};
}

void Resource::saveToFile(const std::wstring& path, FileUtils::Durability durability) const {
    saveToFile(path, [](std::uint64_t) { return true; }, durability);
}

bool Resource::saveToFile(const std::wstring& path, const std::function<bool(std::uint64_t)>& goOn,
                          FileUtils::Durability durability) const {
    const Data data = getPtr();
    FileUtils::StagedFileWriter writer(path, durability);
    // Small enough that a request to stop is answered within a fraction of a second even on a
    // slow disk, large enough that the pieces cost nothing against the write itself.
    const std::uint64_t piece = 4 * 1024 * 1024;
    const char* const first = static_cast<const char*>(data.ptr);
    std::uint64_t written = 0;
    do {
        const std::uint64_t n = data.size - written < piece ? data.size - written : piece;
        writer.write(first + written, n);
        written += n;
        if (!goOn(written)) {
            return false;
        }
    } while (written < data.size);
    writer.commit();
    return true;
}

std::vector<std::uint8_t> Resource::bytes() const {
    const Data data = getPtr();
    const auto* first = static_cast<const std::uint8_t*>(data.ptr);
    return std::vector<std::uint8_t>(first, first + data.size);
}

std::wstring StringResource::string() const {
    const Data data = getPtr();
    std::wstring text(data.size / 2, L'\0');
    std::memcpy(&text[0], data.ptr, (data.size / 2) * sizeof(wchar_t));
    return text;
}

std::wstring StringResource::string(const std::nothrow_t&, const std::wstring& defaultText) const {
    try {
        return string();
    } catch (const std::runtime_error& e) {
        KX_REPORT_CAUGHT(e);
    } catch (...) {
        KX_REPORT_UNKNOWN();
    }
    return defaultText;
}
