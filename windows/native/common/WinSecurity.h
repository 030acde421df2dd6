#pragma once

#include <windows.h>

#include <string>

#include "UniqueHandle.h"

// Access control for what this process creates.
namespace FileUtils {

// Full control for SYSTEM and the Administrators group and for nobody else, nothing inherited
// from the parent; what is created inside inherits the same.
extern const wchar_t* const adminOnlySddl;

// A security descriptor built from its SDDL text, ready to pass to a creation as its attributes.
class SecurityAttributes {
public:
    // Fails with a system error naming the text.
    explicit SecurityAttributes(const std::wstring& sddl);

    SecurityAttributes(const SecurityAttributes&) = delete;
    SecurityAttributes& operator=(const SecurityAttributes&) = delete;

    SECURITY_ATTRIBUTES* get() { return &attributes; }
    PSECURITY_DESCRIPTOR descriptor() const { return memory.get(); }

private:
    LocalMemory memory;
    SECURITY_ATTRIBUTES attributes;
};

} // namespace FileUtils
