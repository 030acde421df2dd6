// Custom actions of the administrator tests' package: one writes the properties a removal was
// given to a report file, one holds an installation until the test opens its gate.
#include <string>

#include "MsiCAEntry.h"
#include "StagedFileWriter.h"
#include "WinFileUtils.h"

KX_CUSTOM_ACTION(RecordRemoval, ca) {
    const std::wstring report = L"NOTE=" + ca.getProperty(L"NOTE") + L"\nREBOOT=" + ca.getProperty(L"REBOOT") + L"\n";
    const std::string bytes = tstrings::toUtf8(report);
    FileUtils::StagedFileWriter writer(ca.getProperty(L"REMOVAL_REPORT"));
    writer.write(bytes.data(), bytes.size());
    writer.commit();
}

// GATE names a folder: the action writes "waiting" there and returns once "go" appears (or after
// two minutes, so that a test that died never holds the installer for good).
KX_CUSTOM_ACTION(WaitAtGate, ca) {
    const std::wstring gate = ca.getProperty(L"GATE");
    FileUtils::StagedFileWriter(gate + L"\\waiting").commit();
    for (int i = 0; i < 6000 && !FileUtils::pathExists(gate + L"\\go"); ++i) {
        ::Sleep(20);
    }
}
