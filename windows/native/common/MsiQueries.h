#pragma once

#include <windows.h>

#include <msi.h>

#include <new>
#include <string>
#include <vector>

#include "ErrorHandling.h"
#include "Guid.h"
#include "MsiError.h"
#include "tstrings.h"

namespace msi {

// Reads a string through one of the installer's readers, all shaped read(first, second, buffer,
// &length). The buffer starts at 20 characters and doubles while the reader answers
// ERROR_MORE_DATA; the length the reader reports then is not trusted. Any other failure raises
// msi::Error naming the reader and its two arguments.
template <class ReadFunction, class First, class Second>
std::wstring getProperty(ReadFunction read, const char* name, First first, Second second) {
    std::vector<wchar_t> buffer(20, L'\0');
    DWORD length = static_cast<DWORD>(buffer.size());
    UINT result = read(first, second, buffer.data(), &length);
    while (result == ERROR_MORE_DATA) {
        buffer.resize(buffer.size() * 2, L'\0');
        length = static_cast<DWORD>(buffer.size());
        result = read(first, second, buffer.data(), &length);
    }
    if (result != ERROR_SUCCESS) {
        KX_THROW_ERROR(Error(tstrings::TextBuilder() << name << L"(" << first << L", " << second << L") failed", result));
    }
    return std::wstring(buffer.data(), length < buffer.size() ? length : buffer.size());
}

// MsiGetProductInfo for the product and property; the no-throw form answers empty text.
std::wstring getProductInfo(const Guid& productCode, const std::wstring& propertyName);
std::wstring getProductInfo(const std::nothrow_t&, const Guid& productCode, const std::wstring& propertyName);

// MsiGetProperty on the handle of a running installation; the no-throw form answers empty text.
std::wstring getSessionProperty(MSIHANDLE installer, const std::wstring& propertyName);
std::wstring getSessionProperty(const std::nothrow_t&, MSIHANDLE installer, const std::wstring& propertyName);

// False only when the installer does not know the product (1605) or its version (1608).
bool isProductInstalled(const Guid& productCode);

// Waits for the installer's global mutex; false when the timeout ran out, true otherwise
// (also when no installation is running).
bool waitForInstallationCompletion(DWORD timeoutMilliseconds);

} // namespace msi
