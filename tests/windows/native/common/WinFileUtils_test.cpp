/*
 * Checks the FileUtils path queries and conversions on real files. It covers the existence,
 * directory, non-empty and directory-link tests with their attribute-level helpers, absolute and
 * short path conversion, and opening a file so others may read it but not change it. All four
 * queries run over one table of paths, from a plain file through a link into a folder to a missing
 * path and a name with a control character. Tests that change the current directory save it first
 * and set it back before their expectations.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <direct.h>

#include <filesystem>
#include <system_error>

#include "ErrorHandling.h"
#include "TestSupport.h"
#include "WinFileUtils.h"

using namespace FileUtils;

TEST(FileQueriesTest, OnRealFilesAndFolders) {
    testing_support::TempDir dir;
    const std::wstring file = dir / L"f \u00E4.txt";
    const std::wstring empty = dir / L"empty";
    const std::wstring full = dir / L"full";
    testing_support::writeFile(file, "x");
    ::CreateDirectoryW(empty.c_str(), nullptr);
    testing_support::writeFile(full + L"\\inner.txt", "y");
    // A link to full, so it reads as a non-empty directory and as a link at once.
    const testing_support::DirectoryLink link(dir / L"link", full);
    ASSERT_TRUE(link.made());
    // A file reached through the link behaves as a plain file, and a name with a control character
    // is simply absent.
    const struct { std::wstring path; bool exists, dir, nonEmpty, isLink; } cases[] = {
        {file, true, false, false, false},
        {empty, true, true, false, false},
        {full, true, true, true, false},
        {link.path(), true, true, true, true},
        {link.path() + L"\\inner.txt", true, false, false, false},
        {dir / L"missing", false, false, false, false},
        {L"C:\\bad\x01name", false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.exists, pathExists(c.path)) << c.path;
        EXPECT_EQ(c.dir, isExistingDirectory(c.path)) << c.path;
        EXPECT_EQ(c.nonEmpty, isNonEmptyDirectory(c.path)) << c.path;
        EXPECT_EQ(c.isLink, isDirectoryLink(c.path)) << c.path;
    }
    EXPECT_TRUE(internal::hasDirectoryAttribute(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(internal::hasDirectoryAttribute(FILE_ATTRIBUTE_NORMAL));
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit among them, yet must not count
    // as a directory.
    EXPECT_FALSE(internal::hasDirectoryAttribute(INVALID_FILE_ATTRIBUTES));

    // A link needs both the directory and the reparse-point bits; other bits do not matter.
    const struct { DWORD attributes; bool isLink; } links[] = {
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, true},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN, true},
        {FILE_ATTRIBUTE_DIRECTORY, false},
        // A link to a file is deleted as a file anyway.
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, false},
        // Every bit set, yet nothing there.
        {INVALID_FILE_ATTRIBUTES, false},
    };
    for (const auto& c : links) {
        EXPECT_EQ(c.isLink, internal::hasDirectoryLinkAttributes(c.attributes)) << std::hex << c.attributes;
    }
}

TEST(AbsolutePathTest, ResolvesAgainstTheCurrentDirectory) {
    testing_support::TempDir dir;
    wchar_t saved[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, saved);
    ::SetCurrentDirectoryW(dir.path().c_str());
    // An empty path resolves to the current directory, possibly with a trailing separator, which
    // the comparison strips.
    const std::wstring cwd = toAbsolutePath(L"");
    const std::wstring relative = toAbsolutePath(L"sub\\..\\name.txt");
    ::SetCurrentDirectoryW(saved);
    // Both sides pass through toComparablePath before being compared.
    EXPECT_EQ(toComparablePath(dir.path()), toComparablePath(stripTrailingSeparators(cwd)));
    EXPECT_EQ(toComparablePath(dir / L"name.txt"), toComparablePath(relative));
}

TEST(AbsolutePathTest, PathsLongerThanMaxPath) {
    testing_support::TempDir dir;
    std::wstring deep = dir.path();
    // Appends segments until the path is over twice MAX_PATH, so it fits no MAX_PATH buffer.
    while (deep.size() <= 2 * MAX_PATH) {
        deep += L"\\a folder name of forty characters \u00E4\u6771";
    }
    // Resolved before any of these folders exists, so the .. is folded without touching the disk.
    EXPECT_EQ(deep + L"\\setup.exe", toAbsolutePath(deep + L"\\x\\..\\setup.exe"));
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" + deep), ec)) << ec.message();

    // Resolved against a current directory that long.
    wchar_t saved[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(::SetCurrentDirectoryW(deep.c_str()));
    const std::wstring relative = toAbsolutePath(L"sub\\..\\name.txt");
    const std::wstring cwd = toAbsolutePath(L"");
    ::SetCurrentDirectoryW(saved);
    EXPECT_EQ(deep + L"\\name.txt", relative);
    // The long current directory comes back with no trailing separator.
    EXPECT_EQ(deep, cwd);
}

TEST(ShortPathTest, ExistingAndMissing) {
    testing_support::TempDir dir;
    const std::wstring file = dir / L"a long file name.txt";
    testing_support::writeFile(file, "x");
    const std::wstring shortPath = toShortPath(file);
    // Wine's 8.3 name for this long name; the folders above get short names of their own.
    EXPECT_EQ(L"A_LO~PHD.TXT", fileName(shortPath)) << tstrings::toUtf8(shortPath);
    // The short path opens the same file.
    EXPECT_EQ("x", testing_support::readFile(shortPath));

    const std::wstring missing = dir / L"missing.txt";
    try {
        toShortPath(missing);
        FAIL() << "no error";
    } catch (const KxErrorBase& e) {
        // A missing file fails with the system's file-not-found code.
        const std::string expected = "GetShortPathName(" + tstrings::toUtf8(missing) + ") failed. System error [2]";
        EXPECT_EQ(0u, std::string(e.baseMessage()).rfind(expected, 0)) << e.baseMessage();
    }
}

TEST(OpenDenyingChangesTest, OthersMayReadButNotWriteRenameOrDelete) {
    testing_support::TempDir dir;
    const std::wstring file = dir / L"main.msi";
    testing_support::writeFile(file, "package");
    {
        // Every check in this block runs while the hold is open.
        const UniqueHandle hold = openDenyingChanges(file);
        ASSERT_TRUE(hold);
        // A reader that shares everything gets in, because the hold allows reading.
        UniqueHandle reader(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(reader);
        UniqueHandle writer(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(writer);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), ::GetLastError());
        EXPECT_FALSE(::MoveFileExW(file.c_str(), (dir / L"other.msi").c_str(), 0));
        EXPECT_FALSE(::DeleteFileW(file.c_str()));
        testing_support::writeFile(dir / L"swap.msi", "evil");
        // Replacing the file by renaming another over it is refused too, so the content stays the
        // original.
        EXPECT_FALSE(::MoveFileExW((dir / L"swap.msi").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ("package", testing_support::readFile(file));
    }
    // Let go, the file is anyone's again.
    EXPECT_TRUE(::DeleteFileW(file.c_str()));

    const std::string text = testing_support::baseMessageOf([&] { openDenyingChanges(file); });
    // Opening a missing file throws, naming CreateFile and the path.
    EXPECT_EQ(0u, text.find("CreateFile(" + tstrings::toUtf8(file) + ") failed. System error [2]")) << text;
}
