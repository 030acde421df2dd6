// The uninstall flow inside this process: the product code it reads is compiled into this test.
#include <gtest/gtest.h>

#include <windows.h>
#include <msi.h>

#include <vector>

#include "MsiApi.h"
#include "RecordingInstaller.h"
#include "flows.h"

int exitCode = -1;

TEST(UninstallFlowTest, ReportsTheInstallersStatusAndRestoresTheUiLevel) {
    const auto& api = msi::api();
    const INSTALLUILEVEL before = api.MsiSetInternalUI(INSTALLUILEVEL_BASIC, nullptr);
    uninstallFlow();
    EXPECT_EQ(1605, exitCode);
    EXPECT_EQ(INSTALLUILEVEL_BASIC, api.MsiSetInternalUI(before, nullptr));
}

// Where the installer takes the elevation-only level, both the flow and its removal ask for it:
// removing a per-machine product from an ordinary prompt then brings up the elevation prompt.
TEST(UninstallFlowTest, AnInstallerThatTakesTheElevationOnlyLevelGetsIt) {
    using testing_support::RecordingInstaller;
    const msi::Api table = RecordingInstaller::table(true);
    const msi::internal::ApiSubstitute substitute(table);
    uninstallFlow();
    EXPECT_EQ(0, exitCode);
    const int noneButElevation = INSTALLUILEVEL_NONE | 0x200;
    EXPECT_EQ((std::vector<int>{noneButElevation, noneButElevation, noneButElevation, INSTALLUILEVEL_FULL}),
              RecordingInstaller::levelsSet);
    EXPECT_EQ(INSTALLUILEVEL_FULL, RecordingInstaller::level);
    ASSERT_EQ(1u, RecordingInstaller::removals.size());
    EXPECT_EQ(L"REBOOT=ReallySuppress", RecordingInstaller::removals[0].substr(RecordingInstaller::removals[0].find(L' ') + 1));
}
