#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "StagedFileWriter.h"

// Read access to one resource of a loaded module. Names and types are text or identifiers (a
// value with nothing above its low 16 bits, as MAKEINTRESOURCE makes). Every read looks the
// resource up anew; the data points into the module's mapped image and stays valid while the
// module stays loaded. The keys may point into the object's own strings, so it is neither copied
// nor moved.
class Resource {
public:
    struct Data {
        const void* ptr;
        DWORD size;
    };

    Resource(LPCWSTR name, LPCWSTR type, HMODULE module);
    Resource(const std::wstring& name, LPCWSTR type, HMODULE module);
    // Identifiers are taken modulo 65536.
    Resource(unsigned id, LPCWSTR type, HMODULE module);

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Never fails.
    bool available() const;

    Data getPtr() const;
    DWORD size() const { return getPtr().size; }
    const void* rawData() const { return getPtr().ptr; }

    // The file holds exactly the resource's bytes; a missing resource fails before any file is made.
    void saveToFile(const std::wstring& path, FileUtils::Durability durability = FileUtils::Durability::cached) const;
    // The same, written in pieces: after each, goOn is told the bytes written so far and answers
    // whether to go on. Answers false, leaving no file, when it said stop.
    bool saveToFile(const std::wstring& path, const std::function<bool(std::uint64_t written)>& goOn,
                    FileUtils::Durability durability = FileUtils::Durability::cached) const;
    std::vector<std::uint8_t> bytes() const;

private:
    void setName(LPCWSTR name);
    void setType(LPCWSTR type);
    bool isStringTable() const;
    HRSRC find() const;

    std::wstring nameText;
    LPCWSTR nameKey = nullptr;
    std::wstring typeText;
    LPCWSTR typeKey = nullptr;
    HMODULE module;
};

// One entry of a string table: the block (id / 16 + 1), entry id % 16.
class StringResource : public Resource {
public:
    // Type 6 is RT_STRING, spelled out so that the header means the same with or without UNICODE.
    StringResource(unsigned id, HMODULE owner) : Resource(id, MAKEINTRESOURCEW(6), owner) {}

    std::wstring string() const;
    // The default when the entry cannot be read; the failure is logged.
    std::wstring string(const std::nothrow_t&, const std::wstring& defaultText) const;
};
