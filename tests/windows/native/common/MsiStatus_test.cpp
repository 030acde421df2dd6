/*
 * Tests the installer status helpers: which codes count as success, and how handleMsiStatus turns
 * a status into a logged success or a failure message. It also tests how ActionStatus::throwIt
 * raises msi::Error, and how closeMSIHANDLE and UniqueMSIHANDLE close handles. Log output is
 * captured per case with CapturingAppender.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ErrorHandling.h"
#include "MsiApi.h"
#include "MsiStatus.h"
#include "TestSupport.h"

TEST(ActionStatusTest, SuccessRule) {
    const struct {
        UINT value;
        bool success;
    } cases[] = {{0, true},     {1641, true},     {3010, true},  {1, false},          {1603, false}, {1605, false},
                 {1640, false}, {3009, false},    {3011, false}, {0xFFFFFFFFu, false}, {1359, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.success, msi::isSuccessStatus(c.value)) << c.value;
        // ActionStatus converts to bool by the same rule.
        EXPECT_EQ(c.success, static_cast<bool>(msi::ActionStatus(c.value))) << c.value;
    }
}

TEST(ActionStatusTest, HandleMsiStatus) {
    const struct {
        UINT status;
        const wchar_t* logged; // INFO text, or null when nothing is logged
        const char* message;
    } cases[] = {
        {0, L"MsiInstallProduct(a.msi, ) succeeded", ""},
        {3010, L"MsiInstallProduct(a.msi, ) succeeded [3010]", ""},
        {1641, L"MsiInstallProduct(a.msi, ) succeeded [1641]", ""},
        {1603, nullptr, "MsiInstallProduct(a.msi, ) failed [1603]"},
        {1605, nullptr, "MsiInstallProduct(a.msi, ) failed [1605]"},
    };
    for (const auto& c : cases) {
        testing_support::CapturingAppender log;
        tstrings::TextBuilder call;
        call << L"MsiInstallProduct(a.msi, ) ";
        // The call text ends in a blank. On success, "succeeded" is logged after it, with "[code]"
        // only when the code is nonzero, and the message stays empty. On failure, nothing is
        // logged and the message is the call text plus "failed [code]".
        const msi::ActionStatus status = msi::handleMsiStatus(call, c.status);
        EXPECT_EQ(c.status, status.getValue());
        EXPECT_EQ(c.message, status.getMessage());
        if (c.logged) {
            ASSERT_EQ(1u, log.events.size()) << c.status;
            EXPECT_EQ(L"INFO", log.events[0].levelName);
            EXPECT_EQ(c.logged, log.events[0].message);
            EXPECT_EQ(L"msi::handleMsiStatus", log.events[0].functionName);
        } else {
            EXPECT_TRUE(log.events.empty()) << c.status;
        }
    }
}

TEST(ActionStatusTest, ThrowItRaisesAnInstallerErrorWithTheStatus) {
    const msi::ActionStatus status(1605, "MsiConfigureProductEx({X}, 65535, 2, REBOOT=ReallySuppress) failed [1605]");
    try {
        status.throwIt();
        FAIL() << "no error";
    } catch (const KxError<msi::Error>& e) {
        EXPECT_EQ(1605u, e.getCode());
        // The status message is kept whole, and ". MSI error [1605](No description)" is appended
        // to it.
        EXPECT_STREQ("MsiConfigureProductEx({X}, 65535, 2, REBOOT=ReallySuppress) failed [1605]. MSI error [1605](No description)",
                     e.baseMessage());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("msi::ActionStatus::throwIt(): ")) << e.what();
    }
}

TEST(MsiHandleTest, ClosingZeroDoesNothingAndAFailureIsOnlyLogged) {
    testing_support::CapturingAppender log;
    // Zero is skipped without a call or a log entry.
    msi::closeMSIHANDLE(0);
    EXPECT_TRUE(log.events.empty());

    // A rejected handle is only logged as one WARNING with error 6; nothing is thrown.
    msi::closeMSIHANDLE(57005);
    ASSERT_EQ(1u, log.events.size());
    EXPECT_EQ(L"WARNING", log.events[0].levelName);
    EXPECT_EQ(L"MsiCloseHandle(57005) failed with error=6", log.events[0].message);
    EXPECT_EQ(L"msi::closeMSIHANDLE", log.events[0].functionName);
}

TEST(MsiHandleTest, HolderClosesARealHandleAndKeepsTheLastError) {
    MSIHANDLE raw = 0;
    ASSERT_EQ(0u, msi::api().MsiOpenPackageW(testing_support::packagePath(L"simple").c_str(), &raw));
    {
        msi::UniqueMSIHANDLE holder(raw);
        // Moving leaves the source holding 0, so only the destination closes the handle.
        msi::UniqueMSIHANDLE moved(std::move(holder));
        EXPECT_EQ(0u, holder.get());
        EXPECT_EQ(raw, moved.get());
        ::SetLastError(0x1234);
    }
    // Closing in the destructor keeps the thread's last error as it was before.
    EXPECT_EQ(0x1234u, ::GetLastError());
    // Closed once, by the holder it was moved to.
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), msi::api().MsiCloseHandle(raw));
}
