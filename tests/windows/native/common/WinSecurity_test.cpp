/*
 * Checks FileUtils::SecurityAttributes built from SDDL text: the admin-only descriptor's fields
 * and access list, the error for text that does not parse, and what a temporary folder created
 * with it admits. accessListOf reads the entries back, so each one can be compared with the
 * expected account, type, flags and mask.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "AccessList.h"
#include "TestSupport.h"
#include "WinSecurity.h"
#include "WinTempFiles.h"

using testing_support::AccessList;
using testing_support::accessListOf;
using testing_support::sidText;

TEST(AdminOnlySecurityTest, FullControlForSystemAndAdministratorsAloneNothingInherited) {
    FileUtils::SecurityAttributes adminOnly(FileUtils::adminOnlySddl);
    const SECURITY_ATTRIBUTES* attributes = adminOnly.get();
    EXPECT_EQ(sizeof(SECURITY_ATTRIBUTES), attributes->nLength);
    EXPECT_EQ(adminOnly.descriptor(), attributes->lpSecurityDescriptor);
    // Handles made with these attributes are not inherited by child processes.
    EXPECT_FALSE(attributes->bInheritHandle);

    const AccessList list = accessListOf(adminOnly.descriptor());
    EXPECT_TRUE(list.present);
    // Protected means no entries come from the parent folder.
    EXPECT_TRUE(list.protectedFromParent);
    // Exactly two entries in this order: local system, then administrators.
    ASSERT_EQ(2u, list.entries.size());
    const std::string accounts[] = {sidText(WinLocalSystemSid), sidText(WinBuiltinAdministratorsSid)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(accounts[i]);
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, list.entries[i].type);
        // What is made inside gets the same list.
        EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, list.entries[i].flags);
        EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), list.entries[i].mask);
        EXPECT_EQ(accounts[i], list.entries[i].sid);
    }
}

TEST(AdminOnlySecurityTest, ABadTextFailsNamingIt) {
    const std::string text =
        testing_support::baseMessageOf([] { FileUtils::SecurityAttributes bad(L"D:(A;;FA;;;NOSUCH)"); });
    // The message quotes the rejected text.
    EXPECT_EQ(0u, text.find("ConvertStringSecurityDescriptorToSecurityDescriptor(D:(A;;FA;;;NOSUCH)) failed. System error ["))
        << text;
}

// Wine keeps no list of its own on files: it derives one from the Unix mode, so a folder made
// with the admin-only list reads back without Everyone and one made with the default list with it.
TEST(AdminOnlySecurityTest, ATemporaryFolderMadeWithTheListAdmitsNeitherEveryoneNorUsers) {
    testing_support::TempDir dir;
    FileUtils::SecurityAttributes adminOnly(FileUtils::adminOnlySddl);
    // Both folders go in dir, one with the admin-only attributes and one with the default ones.
    const std::wstring closed = FileUtils::createTempDir(L"", L".tmp", dir.path(), adminOnly.get());
    const std::wstring open = FileUtils::createTempDir(L"", L".tmp", dir.path());

    const AccessList closedList = accessListOf(closed);
    ASSERT_TRUE(closedList.present);
    EXPECT_FALSE(closedList.admits(WinWorldSid));
    EXPECT_FALSE(closedList.admits(WinBuiltinUsersSid));
    EXPECT_TRUE(closedList.admits(WinLocalSystemSid));

    // The default folder does admit Everyone, so the closed result is not just how every folder
    // reads back.
    EXPECT_TRUE(accessListOf(open).admits(WinWorldSid));
}
