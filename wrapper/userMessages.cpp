/*
 * Builds the Explanation values that turn a failure's system reason into the message a user reads.
 * Each factory returns a lambda that takes the reason text and joins it into fixed sentences; the
 * folder or path it is given is captured by copy, so the lambda stays valid after the caller's
 * string is gone.
 */
#include "userMessages.h"

namespace {

// ": " and the system's reason, when there is one.
std::wstring because(const std::wstring& reason) {
    return reason.empty() ? std::wstring() : L": " + reason;
}

} // namespace

Explanation damagedProgram() {
    // The reason is ignored: a damaged program gets the same message whatever the system reported.
    return [](const std::wstring&) {
        return std::wstring(L"This setup program is damaged: a part of it is missing or cannot be read. "
                            L"Please download it again.");
    };
}

Explanation unusableTempFolder(const std::wstring& folder) {
    // With folder C:\T and reason "disk full" the text reads "...temporary folder C:\T: disk full.
    // It writes..."; an empty reason leaves "...folder C:\T. It writes...".
    return [folder](const std::wstring& reason) {
        return L"The setup program cannot use the temporary folder " + folder + because(reason) +
               L". It writes the installation package there first; the TMP environment variable chooses that "
               L"folder. Free some space there, or set TMP to a folder that you can write to, and run the setup "
               L"program again.";
    };
}

Explanation unwritableExtractFolder(const std::wstring& folder) {
    return [folder](const std::wstring& reason) {
        return L"The package cannot be extracted to the folder " + folder + because(reason) +
               L". Choose a folder that you can write to and that has enough free space, and run the setup "
               L"program again.";
    };
}

Explanation msiexecNotStarted(const std::wstring& msiexecPath) {
    return [msiexecPath](const std::wstring& reason) {
        return L"Windows Installer (" + msiexecPath + L") cannot be started" + because(reason) +
               L". Restart the computer and run the setup program again.";
    };
}
