/*
 * Stands in for three installer functions with static recorders: table() clears every record, sets
 * whether INSTALLUILEVEL_UACONLY is taken, and returns a copy of the system table with the three
 * entries swapped for the recorders. The state is shared by all callers, so table() has to be
 * called before the code under test runs, and each call starts the records afresh.
 */
#include "RecordingInstaller.h"

#include "MsiUtils.h"

namespace testing_support {

bool RecordingInstaller::takesUacOnly = false;
INSTALLUILEVEL RecordingInstaller::level = INSTALLUILEVEL_FULL;
std::vector<int> RecordingInstaller::levelsSet;
std::vector<std::wstring> RecordingInstaller::logCalls;
UINT RecordingInstaller::logAnswer = ERROR_SUCCESS;
std::vector<std::wstring> RecordingInstaller::removals;
std::vector<int> RecordingInstaller::levelsAtRemoval;

INSTALLUILEVEL WINAPI RecordingInstaller::setInternalUI(INSTALLUILEVEL value, HWND*) {
    if (value == INSTALLUILEVEL_NOCHANGE) {
        // A "no change" query reads the current level and is not recorded.
        return level;
    }
    levelsSet.push_back(value);
    // An installer that does not know the flag answers "no change" and keeps its level.
    if ((value & INSTALLUILEVEL_UACONLY) && !takesUacOnly) {
        // The refused level is still in levelsSet, so a test sees every level that was tried, not
        // only those that took effect.
        return INSTALLUILEVEL_NOCHANGE;
    }
    const INSTALLUILEVEL before = level;
    level = value;
    return before;
}

UINT WINAPI RecordingInstaller::enableLog(DWORD mode, LPCWSTR file, DWORD attributes) {
    logCalls.push_back(std::to_wstring(mode) + L"," + (file ? file : L"<null>") + L"," + std::to_wstring(attributes));
    // logAnswer only applies when a file is given; a call that turns the log off always succeeds.
    return file ? logAnswer : ERROR_SUCCESS;
}

UINT WINAPI RecordingInstaller::configureProduct(LPCWSTR code, int, INSTALLSTATE, LPCWSTR commandLine) {
    removals.push_back(std::wstring(code) + L" " + commandLine);
    // Recording the level at each removal shows which UI level was in force when the product was
    // configured.
    levelsAtRemoval.push_back(level);
    return ERROR_SUCCESS;
}

msi::Api RecordingInstaller::table(bool takesFlag) {
    takesUacOnly = takesFlag;
    level = INSTALLUILEVEL_FULL;
    levelsSet.clear();
    logCalls.clear();
    logAnswer = ERROR_SUCCESS;
    removals.clear();
    levelsAtRemoval.clear();
    // Starting from the system table keeps every other function real.
    msi::Api api = msi::api();
    api.MsiSetInternalUI = &setInternalUI;
    api.MsiEnableLogW = &enableLog;
    api.MsiConfigureProductExW = &configureProduct;
    return api;
}

} // namespace testing_support
