#pragma once

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <stdexcept>

#include "ErrorHandling.h"
#include "MsiCA.h"
#include "MsiDb.h"

namespace msi {

// One call of a custom action by the installer: the library's log goes into the installer's log,
// the action object (CAFacade, or DeferredCA with its arguments parsed) is made on the handle and
// the body runs. Every exception becomes an ERROR line in the installer's log (with its what() text
// when it is a std::exception) and the status ERROR_INSTALL_FAILURE (1603); nothing leaves into the
// installer.
template <class CA>
UINT runCustomAction(MSIHANDLE handle, void (*body)(CA&)) noexcept {
    try {
        const WithMsiLogAppender logging(handle);
        try {
            CA ca(handle);
            body(ca);
            return ERROR_SUCCESS;
        } catch (const std::exception& e) {
            // Also std::bad_alloc, std::out_of_range, std::invalid_argument: what() says what broke.
            KX_REPORT_CAUGHT(e);
        } catch (...) {
            KX_REPORT_UNKNOWN();
        }
    } catch (...) {
    }
    return ERROR_INSTALL_FAILURE;
}

} // namespace msi

// Defines the exported custom-action entry point `UINT __stdcall Name(MSIHANDLE)` around the body
// that follows, which sees the action as `ca`:
//
//     KX_CUSTOM_ACTION(SetGreeting, ca) {
//         ca.setProperty(L"GREETING", L"Hello from " + ca.getProperty(L"ProductName"));
//     }
#define KX_CUSTOM_ACTION(Name, ca) KX_CUSTOM_ACTION_OF(::msi::CAFacade, Name, ca)

// The same for an action that reads its arguments with DeferredCA (from CustomActionData when it
// runs deferred): `ca.getParsedArg(L"name")`.
#define KX_DEFERRED_CUSTOM_ACTION(Name, ca) KX_CUSTOM_ACTION_OF(::msi::DeferredCA, Name, ca)

// The body is a function of the same name in the namespace customActions, so that log lines and
// error sites name the action.
#define KX_CUSTOM_ACTION_OF(CAType, Name, ca)                                      \
    namespace customActions {                                                      \
    static void Name(CAType& ca);                                                  \
    }                                                                              \
    extern "C" __declspec(dllexport) UINT __stdcall Name(MSIHANDLE handle) {       \
        return ::msi::runCustomAction<CAType>(handle, &customActions::Name);       \
    }                                                                              \
    void customActions::Name(CAType& ca)
