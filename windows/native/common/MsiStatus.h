#pragma once

#include <windows.h>

#include <string>

#include "MsiApi.h"
#include "MsiError.h"
#include "SourceSite.h"
#include "UniqueHandle.h"
#include "tstrings.h"

namespace msi {

// The installer's success rule: 0, and the two restart statuses 1641 and 3010.
bool isSuccessStatus(UINT status);

// What an installer action returns instead of throwing.
class ActionStatus {
public:
    explicit ActionStatus(UINT status, const std::string& utf8Message = std::string()) : value(status), message(utf8Message) {}

    UINT getValue() const { return value; }
    // Empty on success; on failure the text of the failed call.
    const std::string& getMessage() const { return message; }
    explicit operator bool() const { return isSuccessStatus(value); }

    // Raises an msi::Error with this status's message and value.
    [[noreturn]] void throwIt() const;

private:
    UINT value;
    std::string message;
};

// Completes the text of an installer call with its outcome: "succeeded" (and " [status]" unless
// 0), logged at INFO, or "failed [status]", carried as the status's message.
ActionStatus handleMsiStatus(tstrings::TextBuilder& call, UINT status);

// Never throws; a failure is only logged.
void closeMSIHANDLE(MSIHANDLE handle);

namespace internal {
// Calls one of the installer's close functions on a non-zero handle; true when it answered 0.
// Never throws: another answer is logged as a WARNING "<name>(<handle>) failed with error=<answer>"
// at `site`, an exception is reported there.
bool closeOrWarn(UINT(WINAPI* Api::*close)(MSIHANDLE), const char* name, MSIHANDLE handle, const SourceSite& site);
} // namespace internal

} // namespace msi
