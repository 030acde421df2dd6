/*
 * Classifies installer status codes and reports them. Successes, including the two reboot codes,
 * are logged at INFO and give an ActionStatus with the code. Failures give one that carries the
 * message, which throwIt raises as msi::Error. Handles are closed through closeOrWarn, which logs
 * a failure instead of throwing it.
 */
#include "MsiStatus.h"

#include "ErrorHandling.h"
#include "Log.h"
#include "MsiApi.h"

namespace msi {

bool isSuccessStatus(UINT status) {
    return status == ERROR_SUCCESS || status == ERROR_SUCCESS_REBOOT_INITIATED || status == ERROR_SUCCESS_REBOOT_REQUIRED;
}

void ActionStatus::throwIt() const {
    KX_THROW_ERROR(Error(message, value));
}

// call describes the call and is completed in place. Example: status 3010 appends "succeeded
// [3010]" and is logged; a failure is only returned, not logged here.
ActionStatus handleMsiStatus(tstrings::TextBuilder& call, UINT status) {
    if (isSuccessStatus(status)) {
        call << L"succeeded";
        if (status != ERROR_SUCCESS) {
            call << L" [" << status << L"]";
        }
        KX_LOG(INFO, call);
        return ActionStatus(status);
    }
    call << L"failed [" << status << L"]";
    return ActionStatus(status, call.utf8());
}

namespace internal {

// close is a pointer to an Api member, so the same code serves MsiViewClose and MsiCloseHandle; it
// returns true only on ERROR_SUCCESS.
bool closeOrWarn(UINT(WINAPI* Api::*close)(MSIHANDLE), const char* name, MSIHANDLE handle, const SourceSite& site) {
    // Called from destructors: nothing may leave, not even a failure to reach msi.dll.
    try {
        const UINT result = (api().*close)(handle);
        if (result == ERROR_SUCCESS) {
            return true;
        }
        // The check skips building the warning text when warnings are not logged.
        if (defaultLogger().isLoggable(LogLevel::WARNING)) {
            logAtSite(LogLevel::WARNING, site,
                      tstrings::TextBuilder() << name << L"(" << handle << L") failed with error=" << result);
        }
    } catch (const std::runtime_error& e) {
        logCaughtException(site, e);
    } catch (...) {
        logUnknownException(site);
    }
    return false;
}

} // namespace internal

void closeMSIHANDLE(MSIHANDLE handle) {
    if (handle != 0) {
        internal::closeOrWarn(&Api::MsiCloseHandle, "MsiCloseHandle", handle, KX_SITE);
    }
}

} // namespace msi
