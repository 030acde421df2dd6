// The uninstall flow inside this process: the product code it reads is compiled into this test.
#include <gtest/gtest.h>

#include <windows.h>
#include <msi.h>

#include "MsiApi.h"
#include "flows.h"

int exitCode = -1;

TEST(UninstallFlowTest, ReportsTheInstallersStatusAndRestoresTheUiLevel) {
    const auto& api = msi::api();
    const INSTALLUILEVEL before = api.MsiSetInternalUI(INSTALLUILEVEL_BASIC, nullptr);
    uninstallFlow();
    EXPECT_EQ(1605, exitCode);
    EXPECT_EQ(INSTALLUILEVEL_BASIC, api.MsiSetInternalUI(before, nullptr));
}
