/*
 * Builds the text of installer errors: the caller's message joined with "MSI error [code]" and a
 * description of the code, read as a string resource of the installer's message library. Error and
 * NoMoreItemsError take their what() text from it and keep the code.
 */
#include "MsiError.h"

#include <sstream>
#include <stdexcept>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "Resources.h"
#include "UniqueHandle.h"
#include "WinErrorHandling.h"
#include "WinSysInfo.h"

namespace msi {

std::string makeMessage(const std::string& message, UINT code, const std::wstring& libraryPath) {
    std::ostringstream detail;
    detail << "MSI error [" << code << "]";

    // Loaded as a data file only, so its code never runs; a library that cannot be loaded throws
    // rather than giving a default text.
    UniqueModule library(::LoadLibraryExW(libraryPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!library) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << L"LoadLibraryExW(" << libraryPath << L") failed",
                            ::LoadLibraryExW);
    }
    std::wstring description;
    // A code without a string resource, or any failed read, gets "No description".
    try {
        description = StringResource(code, library.get()).string();
    } catch (const std::exception&) {
        description = L"No description";
    }
    detail << "(" << tstrings::toUtf8(description) << ")";
    return joinMessages(message, detail.str());
}

std::string makeMessage(const std::string& message, UINT code) {
    return makeMessage(message, code, FileUtils::PathBuilder() << SysInfo::getSystemDir() << L"msimsg.dll");
}

Error::Error(const tstrings::TextBuilder& message, UINT code) : Error(message.utf8(), code) {}

Error::Error(const std::string& utf8Message, UINT code)
    : std::runtime_error(makeMessage(utf8Message, code)), code(code) {}

// The code is ERROR_NO_MORE_ITEMS, so getCode matches what MsiViewFetch reports when rows run out.
NoMoreItemsError::NoMoreItemsError(const tstrings::TextBuilder& message) : Error(message, ERROR_NO_MORE_ITEMS) {}

} // namespace msi
