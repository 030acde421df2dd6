#pragma once

#include <windows.h>

#include <string>

#include "UniqueHandle.h"
#include "tstrings.h"

// Asks Dll to load a file of the system directory.
struct FromSystemDir {};

// One reference to a loaded library. A copy takes a reference of its own, so it keeps the library
// loaded however long the original lives. A moved-from object holds no library and refuses
// lookups.
class Dll {
public:
    explicit Dll(const tstrings::TextBuilder& path);
    Dll(const tstrings::TextBuilder& fileName, FromSystemDir);
    Dll(const Dll& other);
    Dll& operator=(const Dll& other);
    Dll(Dll&&) = default;
    Dll& operator=(Dll&&) = default;

    // The exported function's address; null when it is missing and failIfMissing is false.
    // Throws when this object holds no library.
    void* getFunction(const std::string& name, bool failIfMissing) const;

    const std::wstring& getPath() const { return path; }
    HMODULE getHandle() const { return module.get(); }

private:
    std::wstring path;
    UniqueModule module;
};
