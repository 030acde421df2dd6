/*
 * Checks msi::api, which gives one shared table of functions loaded from msi.dll in the system
 * directory, and msi::internal::loadApi's errors when a library lacks the exports or does not
 * exist. Each error's base message names the failing call and its arguments.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "MsiApi.h"
#include "TestSupport.h"
#include "WinErrorHandling.h"
#include "WinSysInfo.h"

namespace {

// Finds the module that contains an address; the flag leaves its reference count unchanged, so
// nothing needs freeing.
std::wstring modulePathOf(const void* address) {
    HMODULE module = nullptr;
    EXPECT_TRUE(::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                     static_cast<LPCWSTR>(address), &module));
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

// Only load errors of SysError kind are caught; a successful load gives "no error".
std::string baseMessageOfLoad(const std::wstring& path) {
    try {
        msi::internal::loadApi(path);
    } catch (const KxError<SysError>& e) {
        return e.baseMessage();
    }
    return "no error";
}

} // namespace

TEST(MsiApiTest, FunctionsComeFromTheSystemDirectorysLibrary) {
    const msi::Api& api = msi::api();
    // Every call returns the same table.
    EXPECT_EQ(&api, &msi::api());
    // Both paths go through toComparablePath, so differing spellings of the same file compare
    // equal.
    const std::wstring expected = FileUtils::toComparablePath(FileUtils::joinPath(SysInfo::getSystemDir(), L"msi.dll"));
    const void* functions[] = {reinterpret_cast<const void*>(api.MsiCloseHandle),
                               reinterpret_cast<const void*>(api.MsiConfigureProductExW),
                               reinterpret_cast<const void*>(api.MsiRecordGetStringW)};
    for (const void* f : functions) {
        EXPECT_EQ(expected, FileUtils::toComparablePath(modulePathOf(f)));
    }
    // The functions work: the internal UI level set is the one read back.
    const INSTALLUILEVEL before = api.MsiSetInternalUI(INSTALLUILEVEL_BASIC, nullptr);
    EXPECT_EQ(INSTALLUILEVEL_BASIC, api.MsiSetInternalUI(before, nullptr));
}

TEST(MsiApiTest, LibraryWithoutTheExportsFailsNamingGetProcAddress) {
    const std::wstring kernel = FileUtils::joinPath(SysInfo::getSystemDir(), L"kernel32.dll");
    const std::string text = baseMessageOfLoad(kernel);
    // Position 0 means the message starts with the call; MsiCloseHandle is the first export the
    // load misses in kernel32.
    EXPECT_EQ(0u, text.find("GetProcAddress(" + tstrings::toUtf8(kernel) + ", MsiCloseHandle) failed. System error [127]"))
        << text;
}

TEST(MsiApiTest, MissingLibraryFailsNamingLoadLibraryExW) {
    testing_support::TempDir dir;
    const std::wstring missing = dir / L"msi.dll";
    const std::string text = baseMessageOfLoad(missing);
    // Only the start is compared because the system error code that follows is not fixed.
    EXPECT_EQ(0u, text.find("LoadLibraryExW(" + tstrings::toUtf8(missing) + ") failed. System error [")) << text;
}
