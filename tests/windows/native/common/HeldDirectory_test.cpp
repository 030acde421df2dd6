/*
 * Checks holdOwnDirectory, which opens a folder this process made and returns a handle that stops
 * renaming and deletion of the folder while files inside can still be written and deleted. Before
 * holding it checks that the path is a real folder, not a file or link, and that it has the
 * process's owner; a refusal leaves nothing held and no file behind. notMade builds the refusal
 * text the checks expect.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "HeldDirectory.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

using namespace FileUtils;
using testing_support::CapturingAppender;
using testing_support::DirectoryLink;
using testing_support::TempDir;
using testing_support::baseMessageOf;
using testing_support::exists;
using testing_support::listDir;
using testing_support::writeFile;

namespace {

std::string notMade(const std::wstring& path, const char* why) {
    return "The folder " + tstrings::toUtf8(path) + " is not the one this program made: " + why;
}

} // namespace

TEST(HeldDirectoryTest, NobodyRenamesOrDeletesTheHeldFolderButFilesInsideComeAndGo) {
    // Non-ASCII characters in the path show the hold and its log line work with them.
    TempDir dir(L"held \u00F6 \u4E2D");
    const std::wstring folder = dir / L"123.tmp";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring moved = dir / L"moved.tmp";
    CapturingAppender log;
    {
        // The handle lives only in this block; the rename after the block succeeds because it has
        // been closed.
        const UniqueHandle hold = holdOwnDirectory(folder);
        ASSERT_TRUE(hold);
        EXPECT_FALSE(::MoveFileExW(folder.c_str(), moved.c_str(), 0));
        // The rename is refused for sharing, not for access rights.
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), ::GetLastError());
        EXPECT_FALSE(::RemoveDirectoryW(folder.c_str()));
        writeFile(folder + L"\\main.msi", "package");
        EXPECT_TRUE(::DeleteFileW((folder + L"\\main.msi").c_str()));
        // The owner check's own file is gone again.
        EXPECT_TRUE(listDir(folder).empty());
        EXPECT_TRUE(log.contains(L"TRACE", L"Holding [" + folder + L"] folder against renaming and deletion"));
    }
    // Once the handle is closed, the folder can be moved and removed again.
    EXPECT_TRUE(::MoveFileExW(folder.c_str(), moved.c_str(), 0));
    EXPECT_TRUE(::RemoveDirectoryW(moved.c_str()));
}

TEST(HeldDirectoryTest, WhatIsNotTheFolderMadeIsRefusedAndNotHeld) {
    TempDir dir;
    const std::wstring file = dir / L"7.tmp";
    writeFile(file, "a file");
    const std::wstring target = dir / L"elsewhere";
    ASSERT_TRUE(::CreateDirectoryW(target.c_str(), nullptr));
    // A directory link named like a working folder, pointing at a real folder.
    const DirectoryLink link(dir / L"8.tmp", target);
    ASSERT_TRUE(link.made());
    const std::wstring missing = dir / L"9.tmp";
    const struct {
        std::wstring path;
        std::string message;
    } cases[] = {
        {file, notMade(file, "it is not a folder or it is a link")},
        {link.path(), notMade(link.path(), "it is not a folder or it is a link")},
        {missing, "CreateFile(" + tstrings::toUtf8(missing) + ") failed. System error [2](system error 2 (File not found))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.path));
        EXPECT_EQ(c.message, baseMessageOf([&] { holdOwnDirectory(c.path); }));
    }
    // Nothing stays held: the link and the file can be renamed.
    EXPECT_TRUE(::MoveFileExW(file.c_str(), (dir / L"renamed").c_str(), 0));
    // Nothing was written into the link's target while checking the link.
    EXPECT_TRUE(listDir(target).empty());
}

// A folder that another user made (owned on the host by "nobody") has another owner than the
// files this process makes.
TEST(HeldDirectoryTest, AFolderOfAnotherOwnerIsRefused) {
    TempDir dir;
    const std::wstring folder = dir / L"11.tmp";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    // An empty host path means the folder cannot be given another owner here, so the check is
    // skipped.
    const std::string host = testing_support::hostPath(folder);
    if (host.empty()) {
        GTEST_SKIP() << "no host system to give the folder another owner";
    }
    // True only once holding the folder is refused for its owner; given to runHostProgram along
    // with the chown call.
    const auto ownedByOther = [&] {
        return baseMessageOf([&] { holdOwnDirectory(folder); }) == notMade(folder, "it has another owner");
    };
    ASSERT_TRUE(testing_support::runHostProgram("/bin/chown", {"nobody", host}, ownedByOther));
    // The refused folder keeps no file from the owner check.
    EXPECT_TRUE(listDir(folder).empty());
}
