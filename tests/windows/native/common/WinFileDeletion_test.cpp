/*
 * Tests the FileUtils deletion functions on real files in temporary folders, each in a throwing
 * form and in a std::nothrow form that answers true or false. Missing paths count as success,
 * read-only files lose the attribute first, held files and non-empty directories fail with the
 * system code, and a tree is removed depth first with every entry before its parent.
 * CapturingAppender records the TRACE lines the functions log, and the tests check both their
 * wording and their order. The last test covers a directory link inside a tree for the throwing,
 * nothrow and CleanupScope paths, both where RemoveDirectoryW removes such a link and where it
 * refuses.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "CleanupScope.h"
#include "ErrorHandling.h"
#include "TestSupport.h"
#include "UniqueHandle.h"
#include "WinFileDeletion.h"

using namespace FileUtils;
using testing_support::CapturingAppender;
using testing_support::DirectoryLink;
using testing_support::TempDir;
using testing_support::exists;
using testing_support::listDir;
using testing_support::readFile;
using testing_support::writeFile;
using testing_support::baseMessageOf;

namespace {

// UTF-8 form of a path, for gtest failure messages.
std::string u8(const std::wstring& s) {
    return tstrings::toUtf8(s);
}

// Opens a file for reading without delete sharing, as another program holding it would.
UniqueHandle holdOpen(const std::wstring& path) {
    // With FILE_SHARE_READ alone, deleting the file fails with a sharing violation while the
    // handle lives; the UniqueHandle closes it when it goes out of scope.
    return UniqueHandle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
}

void makeDir(const std::wstring& path) {
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << u8(path);
}

std::ptrdiff_t indexOf(const std::vector<std::wstring>& list, const std::wstring& item) {
    const auto it = std::find(list.begin(), list.end(), item);
    // Returns -1 when the item is absent, which callers assert against before comparing positions.
    return it == list.end() ? -1 : it - list.begin();
}

// Whether RemoveDirectoryW takes away a directory link to a folder that is not empty, as Windows
// does. Wine's refuses with ERROR_DIR_NOT_EMPTY, so there a link stays where a tree was.
bool removeDirectoryTakesLinksAway() {
    TempDir target;
    writeFile(target / L"f.txt", "x");
    TempDir dir;
    const DirectoryLink link(dir / L"link", target.path());
    // True only if the link was made, removing it succeeded and the target's file is still there,
    // so the removal did not go through the link.
    return link.made() && ::RemoveDirectoryW(link.path().c_str()) && exists(target / L"f.txt");
}

} // namespace

TEST(DeletionTest, MissingPathsCountAsDeletedAndLogNothing) {
    TempDir dir;
    const std::wstring missingFile = dir / L"missing.txt";
    const std::wstring inMissingDir = dir / L"no dir\\missing.txt";
    CapturingAppender log;
    // Both a missing file and a file under a missing directory count; the second fails with
    // path-not-found, which isMissingPathError also accepts.
    for (const auto& path : {missingFile, inMissingDir}) {
        EXPECT_NO_THROW(deleteFile(path)) << u8(path);
        EXPECT_TRUE(deleteFile(path, std::nothrow)) << u8(path);
        EXPECT_NO_THROW(deleteDirectory(path)) << u8(path);
        EXPECT_TRUE(deleteDirectory(path, std::nothrow)) << u8(path);
        EXPECT_NO_THROW(deleteDirectoryFiles(path)) << u8(path);
        EXPECT_TRUE(deleteDirectoryFiles(path, std::nothrow)) << u8(path);
        EXPECT_NO_THROW(deleteDirectoryTree(path)) << u8(path);
        EXPECT_TRUE(deleteDirectoryTree(path, std::nothrow)) << u8(path);
    }
    // Missing paths log nothing, not even a TRACE record.
    EXPECT_TRUE(log.events.empty());
}

TEST(DeletionTest, ReadOnlyFileLosesItsAttributeAndGoes) {
    // Each form runs in its own fresh folder, so both share one set of expectations.
    const std::function<void(const std::wstring&)> forms[] = {
        [](const std::wstring& p) { deleteFile(p); },
        [](const std::wstring& p) { EXPECT_TRUE(deleteFile(p, std::nothrow)); },
    };
    for (const auto& form : forms) {
        TempDir dir;
        const std::wstring file = dir / L"read only \u00F6.txt";
        writeFile(file, "x");
        ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
        CapturingAppender log;
        form(file);
        EXPECT_FALSE(exists(file));
        const std::vector<std::wstring> expected = {L"Discarded R/O attribute from [" + file + L"] file",
                                                    L"Deleted [" + file + L"] file"};
        // Two TRACE records in this order: the attribute is cleared before the delete.
        EXPECT_EQ(expected, log.messages(L"TRACE"));
    }
}

TEST(DeletionTest, FileHeldOpenWithoutDeleteSharingStays) {
    TempDir dir;
    const std::wstring file = dir / L"busy.txt";
    writeFile(file, "x");
    const UniqueHandle holder = holdOpen(file);
    ASSERT_TRUE(holder);

    EXPECT_FALSE(deleteFile(file, std::nothrow));
    // The nothrow form leaves the system's last error for the caller to read.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), ::GetLastError());
    const std::string message = baseMessageOf([&] { deleteFile(file); });
    // rfind from 0 is a starts-with test, because the message may carry a description after the
    // code.
    EXPECT_EQ(0u, message.rfind("DeleteFile(" + u8(file) + ") failed. System error [32]", 0)) << message;
    EXPECT_TRUE(exists(file));
}

TEST(DeletionTest, DirectoryThatIsNotEmptyStays) {
    TempDir dir;
    const std::wstring sub = dir / L"sub";
    // writeFile creates the missing sub folder along the way.
    writeFile(sub + L"\\f.txt", "x");
    EXPECT_FALSE(deleteDirectory(sub, std::nothrow));
    const std::string message = baseMessageOf([&] { deleteDirectory(sub); });
    // 145 is the system code for a directory that is not empty.
    EXPECT_EQ(0u, message.rfind("RemoveDirectory(" + u8(sub) + ") failed. System error [145]", 0)) << message;
    EXPECT_TRUE(exists(sub + L"\\f.txt"));

    CapturingAppender log;
    const std::wstring empty = dir / L"empty";
    makeDir(empty);
    deleteDirectory(empty);
    EXPECT_FALSE(exists(empty));
    // An empty directory goes with a single directory record.
    EXPECT_EQ(std::vector<std::wstring>{L"Deleted [" + empty + L"] directory"}, log.messages(L"TRACE"));
}

TEST(DeletionTest, TreeGoesDepthFirstWithEveryEntryBeforeItsParent) {
    const std::function<void(const std::wstring&)> forms[] = {
        [](const std::wstring& p) { deleteDirectoryTree(p); },
        [](const std::wstring& p) { EXPECT_TRUE(deleteDirectoryTree(p, std::nothrow)); },
    };
    for (const auto& form : forms) {
        TempDir dir;
        const std::wstring t = dir / L"T \u4E2D";
        const std::vector<std::wstring> files = {t + L"\\a.txt", t + L"\\sub\\b.txt", t + L"\\sub\\deep\\c.txt"};
        for (const auto& f : files) {
            writeFile(f, "x");
        }
        // sub2 is an empty directory, so the tree also holds a folder with no files.
        makeDir(t + L"\\sub2");
        ::SetFileAttributesW(files[2].c_str(), FILE_ATTRIBUTE_READONLY);

        // The deepest file is read-only, so the tree must clear the attribute too; that adds one
        // record to the count checked at the end.
        CapturingAppender log;
        form(t);
        EXPECT_FALSE(exists(t));
        EXPECT_TRUE(exists(dir.path()));

        const auto records = log.messages(L"TRACE");
        const auto fileRecord = [](const std::wstring& p) { return L"Deleted [" + p + L"] file"; };
        const auto dirRecord = [](const std::wstring& p) { return L"Deleted [" + p + L"] directory"; };
        // Each entry and the directory that held it.
        const std::vector<std::pair<std::wstring, std::wstring>> contained = {
            {fileRecord(files[0]), dirRecord(t)},
            {fileRecord(files[1]), dirRecord(t + L"\\sub")},
            {fileRecord(files[2]), dirRecord(t + L"\\sub\\deep")},
            {dirRecord(t + L"\\sub\\deep"), dirRecord(t + L"\\sub")},
            {dirRecord(t + L"\\sub"), dirRecord(t)},
            {dirRecord(t + L"\\sub2"), dirRecord(t)},
        };
        // Only the order within each pair is fixed, not the order among siblings.
        for (const auto& c : contained) {
            ASSERT_GE(indexOf(records, c.first), 0) << u8(c.first);
            EXPECT_LT(indexOf(records, c.first), indexOf(records, c.second)) << u8(c.first);
        }
        // The root goes last.
        EXPECT_EQ(dirRecord(t), records.back());
        // Three files, four directories and the read-only notice.
        EXPECT_EQ(8u, records.size());
    }
}

TEST(DeletionTest, DirectoryFilesLeavesSubdirectories) {
    const std::function<void(const std::wstring&)> forms[] = {
        [](const std::wstring& p) { deleteDirectoryFiles(p); },
        [](const std::wstring& p) { EXPECT_TRUE(deleteDirectoryFiles(p, std::nothrow)); },
    };
    for (const auto& form : forms) {
        TempDir dir;
        writeFile(dir / L"a.txt", "x");
        writeFile(dir / L"b.txt", "x");
        writeFile(dir / L"sub\\c.txt", "x");
        form(dir.path());
        // Only the files directly inside go; the subdirectory and its content stay.
        EXPECT_EQ(std::vector<std::wstring>{L"sub"}, testing_support::listDir(dir.path()));
        EXPECT_TRUE(exists(dir / L"sub\\c.txt"));
    }
}

TEST(DeletionTest, NoThrowTreeOfAFileAnswersFalseAndLeavesIt) {
    TempDir dir;
    const std::wstring file = dir / L"plain.txt";
    writeFile(file, "x");
    // A plain file is not a directory, so both directory forms answer false and delete nothing.
    EXPECT_FALSE(deleteDirectoryTree(file, std::nothrow));
    EXPECT_FALSE(deleteDirectoryFiles(file, std::nothrow));
    EXPECT_TRUE(exists(file));
}

TEST(DeletionTest, NoThrowTreeGoesOnAfterAFailure) {
    TempDir dir;
    const std::wstring t = dir / L"T";
    writeFile(t + L"\\a.txt", "x");
    writeFile(t + L"\\busy\\held.txt", "x");
    writeFile(t + L"\\busy\\other.txt", "x");
    writeFile(t + L"\\z\\d.txt", "x");
    {
        const UniqueHandle holder = holdOpen(t + L"\\busy\\held.txt");
        ASSERT_TRUE(holder);
        // Without throwing, the tree deletes what it can past the held file and answers false at
        // the end.
        EXPECT_FALSE(deleteDirectoryTree(t, std::nothrow));
    }
    // Only the held file and the directories above it stay.
    EXPECT_EQ(std::vector<std::wstring>{L"busy"}, testing_support::listDir(t));
    EXPECT_EQ(std::vector<std::wstring>{L"held.txt"}, testing_support::listDir(t + L"\\busy"));
}

TEST(DeletionTest, ThrowingTreeStopsAtTheFirstFailure) {
    TempDir dir;
    const std::wstring t = dir / L"T";
    const std::wstring held = t + L"\\held.txt";
    writeFile(held, "x");
    const UniqueHandle holder = holdOpen(held);
    ASSERT_TRUE(holder);
    // The throwing form stops at the held file, so its message is the DeleteFile failure and not a
    // later RemoveDirectory one.
    const std::string message = baseMessageOf([&] { deleteDirectoryTree(t); });
    EXPECT_EQ(0u, message.rfind("DeleteFile(" + u8(held) + ") failed. System error [32]", 0)) << message;
    EXPECT_TRUE(exists(held));
}

TEST(DeletionTest, MissingPathErrors) {
    const struct {
        DWORD code;
        bool missing;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, true}, {ERROR_PATH_NOT_FOUND, true}, {ERROR_ACCESS_DENIED, false},
        {ERROR_SHARING_VIOLATION, false}, {ERROR_SUCCESS, false},
    };
    for (const auto& c : cases) {
        // Only file-not-found and path-not-found count as missing; ERROR_SUCCESS does not.
        EXPECT_EQ(c.missing, internal::isMissingPathError(c.code)) << c.code;
    }
}

TEST(DeletionTest, TreeTakesADirectoryLinkAsItselfWithoutEnteringIt) {
    // Asked first, because which set of expectations applies depends on the system.
    const bool linksGo = removeDirectoryTakesLinksAway();
    TempDir outside(L"outside");
    // A file outside every tree that can be reached only through the link; it must survive every
    // form.
    writeFile(outside / L"kept.txt", "kept");
    TempDir dir;
    // For each form: the tree, how to run it, the outcome expected where links go and where they
    // stay, and whether the form keeps deleting after a failure.
    const struct {
        std::wstring tree;
        std::function<std::string(const std::wstring&)> run;
        std::string whereLinksGo;
        std::string whereLinksStay;
        bool goesOnAfterFailure;
    } forms[] = {
        {dir / L"throwing", [](const std::wstring& t) { return baseMessageOf([&] { deleteDirectoryTree(t); }); },
         "(no error)", "RemoveDirectory(" + u8(dir / L"throwing\\sub\\away") + ") failed. System error [145]", false},
        {dir / L"no-throw",
         [](const std::wstring& t) { return std::string(deleteDirectoryTree(t, std::nothrow) ? "true" : "false"); },
         "true", "false", true},
        {dir / L"scope",
         [](const std::wstring& t) {
             // The temporary scope is destroyed at the end of the statement, and the tree must be
             // gone then; this form reports nothing, so its outcome is always empty.
             CleanupScope().addTree(t);
             return std::string();
         },
         "", "", true},
    };
    for (const auto& form : forms) {
        const std::wstring t = form.tree;
        writeFile(t + L"\\a.txt", "x");
        writeFile(t + L"\\sub\\b.txt", "x");
        // The link sits two levels down, so the walk meets it while descending.
        const DirectoryLink link(t + L"\\sub\\away", outside.path());
        ASSERT_TRUE(link.made()) << u8(link.path());

        CapturingAppender log;
        const std::string outcome = form.run(t);

        EXPECT_EQ(std::vector<std::wstring>{L"kept.txt"}, listDir(outside.path())) << u8(t);
        EXPECT_EQ("kept", readFile(outside / L"kept.txt")) << u8(t);
        for (const auto& message : log.messages()) {
            // No record may name a path beneath the link, because that would mean the walk went
            // inside it.
            EXPECT_EQ(std::wstring::npos, message.find(link.path() + L"\\")) << u8(message);
        }
        if (linksGo) {
            EXPECT_EQ(form.whereLinksGo, outcome) << u8(t);
            EXPECT_FALSE(exists(t)) << u8(t);
            // The link itself is removed and logged as a directory.
            EXPECT_TRUE(log.contains(L"TRACE", L"Deleted [" + link.path() + L"] directory")) << u8(t);
        } else {
            // Where links stay, the throwing form fails on the link with the not-empty code and
            // the nothrow form answers false.
            EXPECT_EQ(0u, outcome.rfind(form.whereLinksStay, 0)) << u8(t) << ": " << outcome;
            EXPECT_TRUE(link.made()) << u8(t);
            if (form.goesOnAfterFailure) {
                // Only the link and the directories above it stay.
                EXPECT_EQ(std::vector<std::wstring>{L"sub"}, listDir(t));
                EXPECT_EQ(std::vector<std::wstring>{L"away"}, listDir(t + L"\\sub"));
            }
        }
    }
}
