// The uninstall flow inside this process: the product code it reads is compiled into this test.
#include <gtest/gtest.h>

#include <windows.h>
#include <msi.h>

#include <vector>

#include "MsiApi.h"
#include "RecordingInstaller.h"
#include "SysInfo.h"
#include "flows.h"

int exitCode = -1;

TEST(UninstallFlowTest, ReportsTheInstallersStatusAndRestoresTheUiLevel) {
    const auto& api = msi::api();
    const INSTALLUILEVEL before = api.MsiSetInternalUI(INSTALLUILEVEL_BASIC, nullptr);
    uninstallFlow({});
    EXPECT_EQ(1605, exitCode);
    EXPECT_EQ(INSTALLUILEVEL_BASIC, api.MsiSetInternalUI(before, nullptr));
}

// Where the installer takes the elevation-only level, both the flow and its removal ask for it:
// removing a per-machine product from an ordinary prompt then brings up the elevation prompt.
TEST(UninstallFlowTest, AnInstallerThatTakesTheElevationOnlyLevelGetsIt) {
    using testing_support::RecordingInstaller;
    const msi::Api table = RecordingInstaller::table(true);
    const msi::internal::ApiSubstitute substitute(table);
    uninstallFlow({L"uninstall"});
    EXPECT_EQ(0, exitCode);
    const int noneButElevation = INSTALLUILEVEL_NONE | 0x200;
    EXPECT_EQ((std::vector<int>{noneButElevation, noneButElevation, noneButElevation, INSTALLUILEVEL_FULL}),
              RecordingInstaller::levelsSet);
    EXPECT_EQ(INSTALLUILEVEL_FULL, RecordingInstaller::level);
    ASSERT_EQ(1u, RecordingInstaller::removals.size());
    EXPECT_EQ(L"REBOOT=ReallySuppress", RecordingInstaller::removals[0].substr(RecordingInstaller::removals[0].find(L' ') + 1));
}

// /passive and the /qb forms show the removal's progress, still with the elevation prompt; an
// installer that does not take that flag removes at the same level without it.
TEST(UninstallFlowTest, ProgressOptionsRemoveAtTheBasicLevelWithProgressOnly) {
    using testing_support::RecordingInstaller;
    const int uacOnly = 0x200;
    const int progress = INSTALLUILEVEL_BASIC | INSTALLUILEVEL_PROGRESSONLY;
    const int progressNoCancel = progress | INSTALLUILEVEL_HIDECANCEL;
    const struct {
        std::wstring args;
        bool takesUacOnly;
        int asked;    // the level the flow asks for first
        int removal;  // the level in force while the product is removed
    } cases[] = {
        {L"uninstall", true, INSTALLUILEVEL_NONE | uacOnly, INSTALLUILEVEL_NONE | uacOnly},
        {L"uninstall /qn", true, INSTALLUILEVEL_NONE | uacOnly, INSTALLUILEVEL_NONE | uacOnly},
        {L"/quiet uninstall", true, INSTALLUILEVEL_NONE | uacOnly, INSTALLUILEVEL_NONE | uacOnly},
        {L"uninstall /passive", true, progressNoCancel | uacOnly, progressNoCancel | uacOnly},
        {L"uninstall /qb", true, progress | uacOnly, progress | uacOnly},
        {L"uninstall /qb-!", true, progressNoCancel | uacOnly, progressNoCancel | uacOnly},
        {L"uninstall /passive /qn", true, INSTALLUILEVEL_NONE | uacOnly, INSTALLUILEVEL_NONE | uacOnly},
        {L"uninstall", false, INSTALLUILEVEL_NONE | uacOnly, INSTALLUILEVEL_NONE},
        {L"uninstall /passive", false, progressNoCancel | uacOnly, progressNoCancel},
        {L"uninstall /qb", false, progress | uacOnly, progress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.args) + (c.takesUacOnly ? " (takes the flag)" : ""));
        const msi::Api table = RecordingInstaller::table(c.takesUacOnly);
        const msi::internal::ApiSubstitute substitute(table);
        uninstallFlow(SysInfo::splitMsiexecArgs(c.args));
        EXPECT_EQ(0, exitCode);
        ASSERT_FALSE(RecordingInstaller::levelsSet.empty());
        EXPECT_EQ(c.asked, RecordingInstaller::levelsSet[0]);
        EXPECT_EQ(std::vector<int>{c.removal}, RecordingInstaller::levelsAtRemoval);
        EXPECT_EQ(INSTALLUILEVEL_FULL, RecordingInstaller::level);
    }
}
