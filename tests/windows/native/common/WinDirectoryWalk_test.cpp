/*
 * Tests two directory walks. iterateDirectory hands each entry of one level to a DirectoryCallback
 * by full path and stops when a visit returns false. DirectoryIterator is a configurable walk that
 * appends paths to a list, recursing pre-order and listing directory links without entering them.
 * Recorder logs visits and can cut a walk short; BreakingIterator throws inside one file visit to
 * show that a broken walk adds nothing and leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ErrorHandling.h"
#include "TestSupport.h"
#include "WinDirectoryWalk.h"

using namespace FileUtils;
using testing_support::DirectoryLink;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Records what it is shown and stops after a given number of entries.
class Recorder : public DirectoryCallback {
public:
    // The default stopAfter is the largest size_t, so the recorder never stops a walk.
    explicit Recorder(size_t stopAfter = static_cast<size_t>(-1)) : stopAfter(stopAfter) {}

    bool visitFile(const std::wstring& path) override { return record(L"file " + path); }
    bool visitDirectory(const std::wstring& path) override { return record(L"dir " + path); }

    std::vector<std::wstring> seen;

private:
    bool record(const std::wstring& entry) {
        seen.push_back(entry);
        // Returns false once seen reaches stopAfter. With a stopAfter of 1, the very first entry
        // ends the walk.
        return seen.size() < stopAfter;
    }

    size_t stopAfter;
};

// An iterator whose walk breaks off at its second file, once.
class BreakingIterator : public DirectoryIterator {
public:
    using DirectoryIterator::DirectoryIterator;

    bool visitFile(const std::wstring& path) override {
        // The counter persists across walks, so only the second file ever seen throws. A later
        // walk counts 3, 4, 5 and runs through.
        if (++files == 2) {
            KX_THROW("the walk broke off");
        }
        // Delegates to the base visit so the file is still collected.
        return DirectoryIterator::visitFile(path);
    }

private:
    int files = 0;
};

std::vector<std::wstring> sorted(std::vector<std::wstring> v) {
    // Sorted copies keep the comparisons independent of the order the walk returns entries in.
    std::sort(v.begin(), v.end());
    return v;
}

// root\a.txt, root\sub\b.txt, root\sub\deep\c.txt, root\sub2 (empty).
void makeTree(const std::wstring& root) {
    writeFile(root + L"\\a.txt", "x");
    writeFile(root + L"\\sub\\b.txt", "x");
    writeFile(root + L"\\sub\\deep\\c.txt", "x");
    ::CreateDirectoryW((root + L"\\sub2").c_str(), nullptr);
}

} // namespace

TEST(IterateDirectoryTest, FullPathsOfOneLevelWithoutDotEntries) {
    TempDir dir(L"walk \u00F6\u4E2D");
    makeTree(dir.path());
    Recorder recorder;
    iterateDirectory(dir.path(), recorder);
    const std::vector<std::wstring> expected = {L"dir " + (dir / L"sub"), L"dir " + (dir / L"sub2"),
                                                L"file " + (dir / L"a.txt")};
    EXPECT_EQ(sorted(expected), sorted(recorder.seen));

    // A trailing separator on the directory does not double it in the paths.
    Recorder again;
    // The trailing backslash must give the same paths, without a doubled separator.
    iterateDirectory(dir.path() + L"\\", again);
    EXPECT_EQ(sorted(expected), sorted(again.seen));
}

TEST(IterateDirectoryTest, EmptyDirectoryVisitsNothing) {
    TempDir dir;
    Recorder recorder;
    iterateDirectory(dir.path(), recorder);
    EXPECT_TRUE(recorder.seen.empty());

    // The base callback ignores every entry.
    writeFile(dir / L"a.txt", "x");
    // A plain DirectoryCallback accepts each entry without doing anything, and must not throw.
    DirectoryCallback ignoring;
    EXPECT_NO_THROW(iterateDirectory(dir.path(), ignoring));
}

TEST(IterateDirectoryTest, AFalseAnswerStopsTheWalk) {
    TempDir dir;
    makeTree(dir.path());
    Recorder recorder(1);
    iterateDirectory(dir.path(), recorder);
    EXPECT_EQ(1u, recorder.seen.size());
}

TEST(IterateDirectoryTest, MissingDirectoryFails) {
    TempDir dir;
    const std::wstring missing = dir / L"missing";
    Recorder recorder;
    try {
        iterateDirectory(missing, recorder);
        FAIL() << "no error";
    } catch (const KxErrorBase& e) {
        const std::string expected = "FindFirstFile(" + tstrings::toUtf8(missing) + ") failed. System error [3]";
        EXPECT_EQ(0u, std::string(e.baseMessage()).rfind(expected, 0)) << e.baseMessage();
        // The full text also names the function that threw.
        EXPECT_NE(std::string::npos, std::string(dynamic_cast<const std::exception&>(e).what())
                                         .find(" at FileUtils::iterateDirectory(): "));
    }
    EXPECT_TRUE(recorder.seen.empty());
}

TEST(DirectoryIteratorTest, ListsEachDirectoryBeforeItsContents) {
    TempDir dir;
    const std::wstring root = dir.path();
    makeTree(root);
    const std::wstring sub = root + L"\\sub";

    const struct {
        bool recursive, files, dirs;
        std::vector<std::wstring> expected;
    } cases[] = {
        {true, true, true,
         {root + L"\\a.txt", sub, sub + L"\\b.txt", sub + L"\\deep", sub + L"\\deep\\c.txt", root + L"\\sub2"}},
        {false, true, true, {root + L"\\a.txt", sub, root + L"\\sub2"}},
        {true, true, false, {root + L"\\a.txt", sub + L"\\b.txt", sub + L"\\deep\\c.txt"}},
        {true, false, true, {sub, sub + L"\\deep", root + L"\\sub2"}},
        {false, false, true, {sub, root + L"\\sub2"}},
    };
    for (const auto& c : cases) {
        // The list starts with "kept" to show that collect appends and never clears.
        tstrings::WStringVector items = {L"kept"};
        DirectoryIterator(root).setRecursive(c.recursive).setIncludeFiles(c.files).setIncludeDirectories(c.dirs).collect(items);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(L"kept", items.front());
        items.erase(items.begin());
        EXPECT_EQ(sorted(c.expected), sorted(items)) << c.recursive << c.files << c.dirs;
        // Pre-order: whatever lies below a directory comes after the directory itself.
        for (size_t i = 0; i < items.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                // No earlier item may start with a later item's path plus a backslash, so nothing
                // is listed before its parent directory.
                EXPECT_NE(0u, items[j].rfind(items[i] + L"\\", 0)) << tstrings::toUtf8(items[j]);
            }
        }
    }
}

TEST(DirectoryIteratorTest, MissingRootLeavesTheListAsItIs) {
    TempDir dir;
    writeFile(dir / L"file.txt", "x");
    // A missing root and a root that is a regular file both yield nothing and throw nothing.
    for (const auto& root : {dir / L"missing", dir / L"file.txt"}) {
        tstrings::WStringVector items = {L"kept"};
        DirectoryIterator(root).collect(items);
        EXPECT_EQ(tstrings::WStringVector{L"kept"}, items);
    }
}

TEST(DirectoryIteratorTest, CollectingTwiceGivesTheSameList) {
    TempDir dir;
    makeTree(dir.path());
    DirectoryIterator it(dir.path());
    tstrings::WStringVector first, second;
    it.collect(first).collect(second);
    // Six entries are a.txt, sub, b.txt, deep, c.txt and sub2, so the defaults recurse and include
    // both files and directories.
    EXPECT_EQ(6u, first.size());
    EXPECT_EQ(first, second);
}

TEST(DirectoryIteratorTest, AWalkThatBrokeOffLeavesNothingForTheNextOne) {
    TempDir dir;
    const std::vector<std::wstring> files = {dir / L"a.txt", dir / L"b.txt", dir / L"c.txt"};
    for (const auto& file : files) {
        writeFile(file, "x");
    }
    BreakingIterator it(dir.path());
    tstrings::WStringVector items = {L"kept"};
    // The second file throws mid-walk, and nothing of that walk reaches items.
    EXPECT_THROW(it.collect(items), std::runtime_error);
    EXPECT_EQ(tstrings::WStringVector{L"kept"}, items);
    tstrings::WStringVector again;
    it.collect(again);
    // The next walk over the same iterator collects all three files.
    EXPECT_EQ(files, sorted(again));
}

TEST(DirectoryIteratorTest, ListsADirectoryLinkWithoutEnteringIt) {
    TempDir outside(L"outside");
    writeFile(outside / L"kept.txt", "x");
    TempDir dir;
    const std::wstring root = dir.path();
    makeTree(root);
    const std::wstring sub = root + L"\\sub";
    const DirectoryLink away(sub + L"\\away", outside.path());
    // Followed, this one would lead round and round.
    const DirectoryLink loop(root + L"\\loop", root);
    ASSERT_TRUE(away.made());
    ASSERT_TRUE(loop.made());

    const struct {
        bool dirs;
        std::vector<std::wstring> expected;
    } cases[] = {
        {true,
         {root + L"\\a.txt", sub, sub + L"\\b.txt", sub + L"\\deep", sub + L"\\deep\\c.txt", sub + L"\\away",
          root + L"\\sub2", root + L"\\loop"}},
        {false, {root + L"\\a.txt", sub + L"\\b.txt", sub + L"\\deep\\c.txt"}},
    };
    for (const auto& c : cases) {
        tstrings::WStringVector items;
        DirectoryIterator(root).setIncludeDirectories(c.dirs).collect(items);
        EXPECT_EQ(sorted(c.expected), sorted(items)) << c.dirs;
    }
}
