/*
 * Checks sweepLeftoverWorkingFolders, which removes working folders left by killed runs from a
 * given folder. A folder is removed only when its name is a working-folder name, it is a real
 * folder and not a link, it and every file in it are old (72 hours old goes, 23 hours stays), and
 * it holds only main.msi and files with the library's temporary names. A folder whose package is
 * held by a live run stays and the failure is logged. The internal overload takes the current time
 * and a limit on the entries examined.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LeftoverSweep.h"
#include "TestSupport.h"
#include "UniqueHandle.h"
#include "WinFileUtils.h"

using namespace FileUtils;
using testing_support::CapturingAppender;
using testing_support::DirectoryLink;
using testing_support::TempDir;
using testing_support::exists;
using testing_support::listDir;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// One hour in the units testing_support::setAge takes.
const std::uint64_t hour = testing_support::hourOfFileTime;

// The ASSERT inside this helper only leaves the helper; the calling test goes on.
void setAge(const std::wstring& path, std::uint64_t age) {
    ASSERT_TRUE(testing_support::setAge(path, age)) << tstrings::toUtf8(path);
}

// A folder with files of the given ages, the folder itself last (making a file changes its time).
void makeFolder(const std::wstring& folder, const std::vector<std::pair<std::wstring, std::uint64_t>>& files,
                std::uint64_t folderAge) {
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    for (const auto& file : files) {
        // A name ending in a backslash stands for a subfolder rather than a file.
        if (file.first.back() == L'\\') {
            ASSERT_TRUE(::CreateDirectoryW((folder + L"\\" + file.first).c_str(), nullptr));
        } else {
            writeFile(folder + L"\\" + file.first, "content");
        }
        setAge(folder + L"\\" + file.first, file.second);
    }
    setAge(folder, folderAge);
}

} // namespace

// A working-folder name is a decimal 32-bit int with no leading zero, no "+", no "-0", followed by
// lower-case ".tmp" once; 2147483648 and -2147483649 fall outside the range.
TEST(LeftoverSweepTest, NamesOfWorkingFolders) {
    const struct {
        const wchar_t* name;
        bool ours;
    } cases[] = {
        {L"123.tmp", true},         {L"-2147483648.tmp", true}, {L"2147483647.tmp", true}, {L"0.tmp", true},
        {L"2147483648.tmp", false}, {L"-2147483649.tmp", false}, {L"0123.tmp", false},     {L"-0.tmp", false},
        {L"+5.tmp", false},         {L"12a.tmp", false},        {L".tmp", false},          {L"-.tmp", false},
        {L"12.TMP", false},         {L"12.tmp.tmp", false},     {L"x12.tmp", false},       {L"1 2.tmp", false},
    };
    for (const auto& c : cases) {
        // An empty prefix means the name is the number alone.
        EXPECT_EQ(c.ours, internal::isTempName(c.name, L"", L".tmp")) << tstrings::toUtf8(c.name);
    }
    // With a prefix, a number must follow, with or without a "-": "vyk.tmp" has none.
    EXPECT_TRUE(internal::isTempName(L"vyk-17.tmp", L"vyk", L".tmp"));
    EXPECT_FALSE(internal::isTempName(L"vyk.tmp", L"vyk", L".tmp"));
    EXPECT_FALSE(internal::isTempName(L"main.msi", L"vyk", L".tmp"));
}

TEST(LeftoverSweepTest, OnlyOldFoldersOfKilledRunsGo) {
    TempDir temp(L"sweep \u00F6");
    // Old and fresh sit on either side of the age the sweep needs, 72 against 1 hour.
    const std::uint64_t old = 72 * hour;
    const std::uint64_t fresh = 1 * hour;
    const std::wstring elsewhere = temp / L"elsewhere";
    makeFolder(elsewhere, {{L"main.msi", old}}, old);
    // A link and a plain file both carry working-folder names, yet must survive.
    const DirectoryLink link(temp / L"555.tmp", elsewhere);
    ASSERT_TRUE(link.made());
    writeFile(temp / L"556.tmp", "a file named like a folder");
    setAge(temp / L"556.tmp", old);
    // Cases that stay fail one condition each: a fresh folder, a fresh file, an unknown file, a
    // subfolder, a bad name, or a file only 23 hours old.
    const struct {
        const wchar_t* name;
        std::vector<std::pair<std::wstring, std::uint64_t>> files;
        std::uint64_t age;
        bool goes;
    } cases[] = {
        {L"100.tmp", {{L"main.msi", old}}, old, true},
        {L"-101.tmp", {{L"main.msi", old}, {L"vyk-7.tmp", old}}, old, true},
        {L"102.tmp", {{L"vyk12.tmp", old}}, old, true},
        {L"103.tmp", {}, old, true},
        {L"104.tmp", {{L"main.msi", old}}, fresh, false},
        {L"105.tmp", {{L"main.msi", fresh}}, old, false},
        {L"106.tmp", {{L"main.msi", old}, {L"notes.txt", old}}, old, false},
        {L"107.tmp", {{L"main.msi", old}, {L"sub\\", old}}, old, false},
        {L"0108.tmp", {{L"main.msi", old}}, old, false},
        {L"109.TMP", {{L"main.msi", old}}, old, false},
        {L"110.tmp", {{L"main.msi", 23 * hour}}, old, false},
    };
    for (const auto& c : cases) {
        makeFolder(temp / c.name, c.files, c.age);
    }
    // A package that a live run holds cannot be deleted: its folder stays.
    makeFolder(temp / L"111.tmp", {{L"main.msi", old}}, old);
    // The open handle keeps main.msi from being deleted, so the sweep cannot empty 111.tmp.
    const UniqueHandle held = openDenyingChanges(temp / L"111.tmp\\main.msi");
    setAge(temp / L"111.tmp", old);

    CapturingAppender log;
    sweepLeftoverWorkingFolders(temp.path());

    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.name));
        // A folder exists afterwards exactly when its case says it stays, and only removed folders
        // get the removal line.
        EXPECT_EQ(!c.goes, exists(temp / c.name));
        EXPECT_EQ(c.goes, log.contains(L"TRACE", L"Removed the leftover working folder [" + temp / c.name + L"]"));
        for (const auto& file : c.files) {
            EXPECT_EQ(!c.goes, exists(temp / c.name + L"\\" + file.first));
        }
    }
    // The link survives and its target keeps its file, so the sweep did not follow the link.
    EXPECT_TRUE(link.made());
    EXPECT_EQ("content", readFile(elsewhere + L"\\main.msi"));
    EXPECT_EQ("a file named like a folder", readFile(temp / L"556.tmp"));
    EXPECT_EQ("content", readFile(temp / L"111.tmp\\main.msi"));
    // A folder that cannot be removed is logged and left in place.
    EXPECT_TRUE(log.contains(L"TRACE", L"Could not remove the leftover working folder [" + temp / L"111.tmp" + L"]"));
}

// Under Wine a link to a file shows as that file and is followed when opened: a main.msi that
// leads out of the folder keeps the folder, and its target, where they are.
TEST(LeftoverSweepTest, AFileLinkThatLeadsOutOfTheFolderIsNotFollowed) {
    TempDir temp;
    const std::wstring outside = temp / L"outside.msi";
    writeFile(outside, "outside");
    const std::wstring folder = temp / L"200.tmp";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::string host = testing_support::hostPath(outside);
    if (host.empty()) {
        GTEST_SKIP() << "no host system to make the link";
    }
    // A host symbolic link makes main.msi lead out of the folder; the condition waits until it
    // shows in the folder.
    ASSERT_TRUE(testing_support::runHostProgram("/bin/ln", {"-s", host, testing_support::hostPath(folder) + "/main.msi"},
                                                [&] { return exists(folder + L"\\main.msi"); }));
    // Both are aged so only the link's nature can keep the folder.
    setAge(outside, 72 * hour);
    setAge(folder, 72 * hour);
    sweepLeftoverWorkingFolders(temp.path());
    EXPECT_EQ("outside", readFile(outside));
    EXPECT_TRUE(exists(folder + L"\\main.msi"));
    // The host link is removed again, since it was made outside the test's own calls.
    EXPECT_TRUE(testing_support::runHostProgram("/bin/rm", {"-f", testing_support::hostPath(folder) + "/main.msi"},
                                                [&] { return !exists(folder + L"\\main.msi"); }));
}

TEST(LeftoverSweepTest, ABoundedNumberOfEntriesIsLookedAt) {
    TempDir temp;
    for (int i = 0; i < 6; ++i) {
        makeFolder(temp / (std::to_wstring(300 + i) + L".tmp"), {{L"main.msi", 72 * hour}}, 72 * hour);
    }
    // With a limit of 4 entries, only 4 of the 6 old folders are examined and removed, leaving 2.
    internal::sweepLeftoverWorkingFolders(temp.path(), testing_support::currentFileTime(), 4);
    EXPECT_EQ(2u, listDir(temp.path()).size());
    // A missing folder is nothing to sweep.
    sweepLeftoverWorkingFolders(temp / L"missing");
}
