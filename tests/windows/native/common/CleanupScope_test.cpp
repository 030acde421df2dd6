/*
 * Checks that a CleanupScope deletes what was added to it only when it goes out of scope, whether
 * the block ends normally or by an exception, and that adding alone touches nothing. The work runs
 * by kind in a fixed order, whatever order the entries were added in: single files, then files in
 * folders, then trees, then empty directories. Each deletion leaves one TRACE record, which a
 * CapturingAppender collects for comparison. cancel() drops every entry added so far, and missing
 * paths or refused deletions are passed over without a record.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CleanupScope.h"
#include "FileUtils.h"
#include "TestSupport.h"

using namespace FileUtils;
using testing_support::CapturingAppender;
using testing_support::TempDir;
using testing_support::exists;
using testing_support::writeFile;

namespace {

// The exact TRACE message expected for each deleted file; the tests compare whole message lists
// against these.
std::wstring fileRecord(const std::wstring& p) {
    return L"Deleted [" + p + L"] file";
}

std::wstring dirRecord(const std::wstring& p) {
    return L"Deleted [" + p + L"] directory";
}

// ASSERT_TRUE can be used here because the helper returns void; the path is printed in UTF-8 when
// creating the folder fails.
void makeDir(const std::wstring& path) {
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << tstrings::toUtf8(path);
}

} // namespace

TEST(CleanupScopeTest, KindsRunInTheirOrderWhateverTheOrderOfAdding) {
    // A hint beyond ASCII puts wide characters into every path the scope handles.
    TempDir dir(L"cleanup \u00F6\u4E2D");
    const std::wstring emptyDir = dir / L"E";
    const std::wstring tree = dir / L"T";
    const std::wstring filesDir = dir / L"D";
    const std::wstring f1 = dir / L"E\\f1.txt";
    const std::wstring f2 = dir / L"f2.txt";
    // E can go only once f1, inside it, is gone.
    writeFile(f1, "x");
    writeFile(f2, "x");
    writeFile(tree + L"\\t.txt", "x");
    writeFile(filesDir + L"\\d.txt", "x");
    // addFilesIn must remove only d.txt and leave this subfolder and D itself.
    makeDir(filesDir + L"\\kept");

    CapturingAppender log;
    {
        CleanupScope scope;
        // Each kind is added ahead of the kinds it runs before, so the expected order can only
        // come from the scope, not from the adding order.
        scope.addEmptyDirectory(emptyDir).addTree(tree).addFilesIn(filesDir).addFile(f1).addFile(f2);
        EXPECT_TRUE(log.events.empty()) << "adding must touch nothing";
    }
    const std::vector<std::wstring> expected = {
        fileRecord(f1), fileRecord(f2), fileRecord(filesDir + L"\\d.txt"), fileRecord(tree + L"\\t.txt"),
        dirRecord(tree), dirRecord(emptyDir),
    };
    EXPECT_EQ(expected, log.messages(L"TRACE"));
    // E could go only because f1 was deleted before the empty directories ran; T went whole, and D
    // stays.
    EXPECT_EQ(std::vector<std::wstring>{L"D"}, testing_support::listDir(dir.path()));
    EXPECT_EQ(std::vector<std::wstring>{L"kept"}, testing_support::listDir(filesDir));
}

TEST(CleanupScopeTest, TreeThenFileDeletesTheFileFirst) {
    TempDir dir;
    const std::wstring tree = dir / L"T";
    const std::wstring file = dir / L"F.txt";
    writeFile(tree + L"\\inner.txt", "x");
    writeFile(file, "x");
    CapturingAppender log;
    {
        CleanupScope scope;
        // The tree is added before the file, yet the file's record comes first.
        scope.addTree(tree);
        scope.addFile(file);
    }
    const std::vector<std::wstring> expected = {fileRecord(file), fileRecord(tree + L"\\inner.txt"), dirRecord(tree)};
    EXPECT_EQ(expected, log.messages(L"TRACE"));
}

TEST(CleanupScopeTest, CancelledScopeDeletesNothing) {
    TempDir dir;
    const std::wstring file = dir / L"F.txt";
    writeFile(file, "x");
    writeFile(dir / L"T\\inner.txt", "x");
    {
        CleanupScope scope;
        scope.addFile(file).addTree(dir / L"T");
        // Drops both entries, so leaving the block deletes nothing.
        scope.cancel();
    }
    EXPECT_TRUE(exists(file));
    EXPECT_TRUE(exists(dir / L"T\\inner.txt"));

    // Entries added after a cancel count again.
    {
        CleanupScope scope;
        scope.addFile(file);
        scope.cancel();
        // Added after the cancel, so it still runs: T goes while the file stays.
        scope.addTree(dir / L"T");
    }
    EXPECT_TRUE(exists(file));
    EXPECT_FALSE(exists(dir / L"T"));
}

TEST(CleanupScopeTest, RunsWhenTheBlockEndsByAnException) {
    TempDir dir;
    const std::wstring tree = dir / L"T";
    writeFile(tree + L"\\a\\b.txt", "x");
    try {
        CleanupScope scope;
        scope.addTree(tree);
        // Unwinding destroys the scope, which deletes the tree before the catch runs.
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(exists(tree));
}

TEST(CleanupScopeTest, FailuresAndMissingPathsAreIgnored) {
    TempDir dir;
    const std::wstring full = dir / L"full";
    writeFile(full + L"\\f.txt", "x");
    const std::wstring file = dir / L"f.txt";
    writeFile(file, "x");
    CapturingAppender log;
    {
        CleanupScope scope;
        // full is not empty, so removing it fails without a record; the missing paths add nothing,
        // and the second addFile of the same file finds it already gone, leaving one record in
        // all.
        scope.addEmptyDirectory(full).addFile(dir / L"missing.txt").addTree(dir / L"missing").addFile(file).addFile(file);
    }
    EXPECT_TRUE(exists(full + L"\\f.txt"));
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(std::vector<std::wstring>{fileRecord(file)}, log.messages());
}

TEST(CleanupScopeTest, EmptyDirectoriesUpToTheBase) {
    TempDir dir;
    const std::wstring base = dir / L"Base";
    makeDir(base);
    makeDir(base + L"\\B");
    makeDir(base + L"\\B\\C");
    CapturingAppender log;
    {
        CleanupScope scope;
        // The base ends in a forward slash and the relative part in a backslash; the records come
        // out in comparable form all the same, first C, then B, and never the base.
        scope.addEmptyDirectories(NestedDirectory{base + L"/", L"B\\C\\"});
    }
    // Deepest first, in comparable form (lower case, backslashes); the base stays.
    const std::vector<std::wstring> expected = {dirRecord(toComparablePath(base + L"\\B\\C")),
                                                dirRecord(toComparablePath(base + L"\\B"))};
    EXPECT_EQ(expected, log.messages(L"TRACE"));
    EXPECT_TRUE(exists(base));
    EXPECT_FALSE(exists(base + L"\\B"));
}

TEST(CleanupScopeTest, EmptyRelativePartAddsNothing) {
    TempDir dir;
    const std::wstring base = dir / L"Base";
    makeDir(base);
    CapturingAppender log;
    {
        CleanupScope scope;
        // An empty relative part names no directory below the base, so nothing is removed or
        // logged.
        scope.addEmptyDirectories(NestedDirectory{base, L""});
    }
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(exists(base));
}

TEST(NestedDirectoryTest, FullPathJoinsBaseAndRelative) {
    // Joined with exactly one backslash whether or not the base ends in one; an empty relative
    // part gives the base with no separator added.
    EXPECT_EQ(L"C:\\A\\B\\C", (NestedDirectory{L"C:\\A\\", L"B\\C"}.fullPath()));
    EXPECT_EQ(L"C:\\A", (NestedDirectory{L"C:\\A", L""}.fullPath()));
}
