// The removal's log attributes reach the installer: CTest runs this test with the command line
// "uninstall /l+!*v removal-attributes.log", which the uninstall flow reads, and the installer
// here is a recording one.
#include <gtest/gtest.h>

#include <windows.h>
#include <msi.h>

#include "MsiApi.h"
#include "RecordingInstaller.h"
#include "SysInfo.h"
#include "flows.h"

int exitCode = -1;

TEST(UninstallLogAttributesTest, AppendAndFlushReachTheInstaller) {
    using testing_support::RecordingInstaller;
    const msi::Api table = RecordingInstaller::table(false);
    const msi::internal::ApiSubstitute substitute(table);
    uninstallFlow(SysInfo::getMsiexecArgs());
    EXPECT_EQ(0, exitCode);
    ASSERT_EQ(1u, RecordingInstaller::removals.size());
    // The log is switched on for the removal with the file, then off again.
    ASSERT_FALSE(RecordingInstaller::logCalls.empty());
    const std::wstring& call = RecordingInstaller::logCalls[0];
    const std::wstring file = L"\\removal-attributes.log,";
    const DWORD verboseAndAll = INSTALLLOGMODE_VERBOSE | INSTALLLOGMODE_INFO | INSTALLLOGMODE_WARNING |
                                INSTALLLOGMODE_ERROR | INSTALLLOGMODE_ACTIONSTART | INSTALLLOGMODE_ACTIONDATA |
                                INSTALLLOGMODE_USER | INSTALLLOGMODE_COMMONDATA | INSTALLLOGMODE_FATALEXIT |
                                INSTALLLOGMODE_OUTOFDISKSPACE | INSTALLLOGMODE_PROPERTYDUMP;
    EXPECT_EQ(0u, call.find(std::to_wstring(verboseAndAll) + L",")) << call;
    EXPECT_NE(std::wstring::npos, call.find(file)) << call;
    EXPECT_EQ(std::to_wstring(INSTALLLOGATTRIBUTES_APPEND | INSTALLLOGATTRIBUTES_FLUSHEACHLINE),
              call.substr(call.rfind(L',') + 1))
        << call;
}
