/*
 * Thin wrappers over installer queries. Product info and session properties are read through the
 * buffer-growing getProperty, each with a no-throw form that answers empty text.
 * isProductInstalled tests for a product through the error code of a product-info read, and
 * waitForInstallationCompletion waits on the installer's global execution mutex.
 */
#include "MsiQueries.h"

#include "Log.h"
#include "MsiApi.h"
#include "UniqueHandle.h"

namespace msi {

namespace {

// The no-throw form of a query: an empty text when the query fails.
template <class Query>
std::wstring emptyOnFailure(Query query) {
    // Catches std::exception, so msi::Error and std::bad_alloc alike become empty text; exceptions
    // of other types pass through.
    try {
        return query();
    } catch (const std::exception&) {
        return std::wstring();
    }
}

} // namespace

std::wstring getProductInfo(const Guid& productCode, const std::wstring& propertyName) {
    const std::wstring code = productCode.toString();
    return getProperty(api().MsiGetProductInfoW, "MsiGetProductInfo", code.c_str(), propertyName.c_str());
}

std::wstring getProductInfo(const std::nothrow_t&, const Guid& productCode, const std::wstring& propertyName) {
    return emptyOnFailure([&] { return getProductInfo(productCode, propertyName); });
}

std::wstring getSessionProperty(MSIHANDLE installer, const std::wstring& propertyName) {
    return getProperty(api().MsiGetPropertyW, "MsiGetProperty", installer, propertyName.c_str());
}

std::wstring getSessionProperty(const std::nothrow_t&, MSIHANDLE installer, const std::wstring& propertyName) {
    return emptyOnFailure([&] { return getSessionProperty(installer, propertyName); });
}

bool isProductInstalled(const Guid& productCode) {
    try {
        // VersionString serves only as a probe; its value is discarded.
        getProductInfo(productCode, L"VersionString");
    } catch (const Error& e) {
        // Any other failure, such as a denied access, still counts as installed.
        return e.getCode() != ERROR_UNKNOWN_PRODUCT && e.getCode() != ERROR_UNKNOWN_PROPERTY;
    }
    return true;
}

bool waitForInstallationCompletion(DWORD timeoutMilliseconds) {
    // A mutex that cannot be opened, because no installation is running or access is refused,
    // means there is nothing to wait for.
    const UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\_MSIExecute"));
    if (!mutex) {
        return true;
    }
    const DWORD result = ::WaitForSingleObject(mutex.get(), timeoutMilliseconds);
    // A zero timeout is a plain check and is not logged.
    if (timeoutMilliseconds != 0) {
        KX_LOG(INFO, tstrings::TextBuilder() << L"finish waiting for mutex: " << result);
    }
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
        // Only waiting was wanted; holding the mutex would block the installer.
        ::ReleaseMutex(mutex.get());
    }
    // An abandoned mutex counts as a finished installation, like an acquired one.
    return result != WAIT_TIMEOUT;
}

} // namespace msi
