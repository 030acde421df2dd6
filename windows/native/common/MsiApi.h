#pragma once

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

namespace msi {

// The installer functions this code calls, each named like its export of msi.dll.
#define KX_MSI_API_FUNCTIONS(F) \
    F(MsiCloseHandle)           \
    F(MsiSetInternalUI)         \
    F(MsiEnableLogW)            \
    F(MsiSetExternalUIW)        \
    F(MsiConfigureProductExW)   \
    F(MsiInstallProductW)       \
    F(MsiGetProductInfoW)       \
    F(MsiOpenPackageW)          \
    F(MsiGetPropertyW)          \
    F(MsiRecordGetStringW)      \
    F(MsiOpenDatabaseW)         \
    F(MsiDatabaseOpenViewW)     \
    F(MsiViewExecute)           \
    F(MsiViewFetch)             \
    F(MsiViewModify)            \
    F(MsiViewClose)             \
    F(MsiCreateRecord)          \
    F(MsiRecordGetFieldCount)   \
    F(MsiRecordGetInteger)      \
    F(MsiRecordSetStringW)      \
    F(MsiRecordSetInteger)      \
    F(MsiRecordSetStreamW)      \
    F(MsiRecordReadStream)      \
    F(MsiSetPropertyW)          \
    F(MsiGetMode)               \
    F(MsiDoActionW)             \
    F(MsiGetActiveDatabase)     \
    F(MsiProcessMessage)

struct Api {
#define KX_MSI_API_MEMBER(name) decltype(&::name) name;
    KX_MSI_API_FUNCTIONS(KX_MSI_API_MEMBER)
#undef KX_MSI_API_MEMBER
};

// The functions of the system directory's msi.dll, resolved on first use and kept for the life
// of the process. Taken by name at run time rather than bound at load time, so that no msi.dll
// lying beside the program can stand in for the system's.
const Api& api();

namespace internal {
// Resolves every function from the library at `path`, loaded from that full path only; fails with
// a system error naming LoadLibraryExW or GetProcAddress.
Api loadApi(const std::wstring& path);

// While it lives, api() answers the given table instead of the system's: for tests that need an
// installer which answers as a real one could but Wine's does not. Not for concurrent use.
class ApiSubstitute {
public:
    explicit ApiSubstitute(const Api& table);
    ~ApiSubstitute();

    ApiSubstitute(const ApiSubstitute&) = delete;
    ApiSubstitute& operator=(const ApiSubstitute&) = delete;

private:
    const Api* previous;
};
} // namespace internal

} // namespace msi
