/*
 * Tests the file helpers used for temporary and working files: temp files and directories named by
 * a tick count, unique file names, directory trees, and moving and copying. Temp names are the
 * prefix, the tick plus an attempt number read as a signed 32-bit value, and the suffix, and up to
 * one hundred consecutive numbers are tried. The internal overloads take a fixed tick and a
 * creation function, so the tests can place taken names exactly and follow each attempt. A temp
 * directory first reserves its name with a file, deletes it, then creates the directory, and
 * createOwnDirectory decides whether a name was lost to someone else. Trace records in a
 * CapturingAppender show each step.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "TestSupport.h"
#include "WinFileUtils.h"
#include "WinTempFiles.h"

using namespace FileUtils;
using testing_support::CapturingAppender;
using testing_support::TempDir;
using testing_support::exists;
using testing_support::listDir;
using testing_support::writeFile;
using testing_support::baseMessageOf;

namespace {

// Converts to UTF-8 so wide paths can be joined with the narrow error texts.
std::string u8(const std::wstring& s) {
    return tstrings::toUtf8(s);
}

// A prefix test, used where an error text ends with a system message that may vary.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Folder names with a blank, a letter beyond ASCII and CJK.
const wchar_t* const unicodeHint = L"tmp \u00F6 \u4E2D\u6587";

} // namespace

// The file must be created empty, inside the given directory, and named by a tick count taken
// between the two readings.
TEST(CreateTempFileTest, NamedByTheTickCount) {
    TempDir dir(unicodeHint);
    CapturingAppender log;
    const DWORD before = ::GetTickCount();
    const std::wstring path = createTempFile(L"", L".tmp", dir.path());
    const DWORD after = ::GetTickCount();

    ASSERT_EQ(dir.path(), parentPath(path));
    const std::wstring name = fileName(path);
    ASSERT_EQ(L".tmp", pathSuffix(name));
    // Names carry the tick as a signed number, so the parse goes through int32 back to DWORD; for
    // example, "-2" becomes 0xFFFFFFFE, the unsigned tick it came from.
    const auto number = static_cast<DWORD>(static_cast<std::int32_t>(std::stol(stripSuffix(name))));
    EXPECT_LE(before, number);
    EXPECT_LE(number, after);
    EXPECT_TRUE(exists(path));
    EXPECT_EQ("", testing_support::readFile(path));
    // A new file produces exactly one trace record.
    EXPECT_EQ(std::vector<std::wstring>{L"Created [" + path + L"] file"}, log.messages(L"TRACE"));
}

TEST(CreateTempFileTest, TakenNamesMoveOnToTheNextNumber) {
    TempDir dir(unicodeHint);
    // Around the wrap of the unsigned tick count the signed numbers run -2, -1, 0.
    writeFile(dir / L"a-2.b", "taken");
    ::CreateDirectoryW((dir / L"a-1.b").c_str(), nullptr);
    // The tick 0xFFFFFFFE prints as -2, so the attempts are a-2.b, taken by a file, a-1.b, taken
    // by a directory, and a0.b, which is free; a directory in the way counts as taken.
    const std::wstring path = createTempFile(L"a", L".b", dir.path(), 0xFFFFFFFE, internal::createNewFile);
    EXPECT_EQ(dir / L"a0.b", path);
    // The file that already held a taken name keeps its contents.
    EXPECT_EQ("taken", testing_support::readFile(dir / L"a-2.b"));
}

TEST(CreateTempFileTest, ExactlyOneHundredNamesAreTried) {
    TempDir dir;
    const DWORD tick = 0x7FFFFFD0;
    // Attempts 0 to 98 are occupied in advance, leaving only the hundredth (attempt 99) free.
    for (DWORD i = 0; i < 99; ++i) {
        writeFile(dir / internal::tempName(L"", L".tmp", tick, i), "");
    }
    // The hundredth name is free: found.
    EXPECT_EQ(dir / internal::tempName(L"", L".tmp", tick, 99),
              createTempFile(L"", L".tmp", dir.path(), tick, internal::createNewFile));
    // Now it is taken too, and the one after it, which is never tried, is free.
    const std::string message =
        baseMessageOf([&] { createTempFile(L"", L".tmp", dir.path(), tick, internal::createNewFile); });
    // Error 80 follows the hundredth failure; the message names createTempFile with its prefix,
    // suffix and directory.
    EXPECT_EQ("createTempFile(, .tmp, " + u8(dir.path()) + ") failed. System error [80](system error 80 (File exists))",
              message);
    // The 99 files written here and the one created above make 100 entries, so the failing call
    // added nothing.
    EXPECT_EQ(100u, listDir(dir.path()).size());
}

TEST(CreateTempFileTest, MissingDirectoryCostsOneHundredAttempts) {
    TempDir dir;
    const std::wstring missing = dir / L"missing \u00F6";
    std::vector<std::wstring> tried;
    // Records each attempted path before delegating to the real creation function.
    const auto recordingCreate = [&](const std::wstring& path) {
        tried.push_back(path);
        return internal::createNewFile(path);
    };
    const std::string message =
        baseMessageOf([&] { createTempFile(L"x", L".tmp", missing, 0x7FFFFFFF, recordingCreate); });
    // A missing directory is not detected up front: every attempt fails with error 3, and only the
    // last error is reported.
    EXPECT_EQ("createTempFile(x, .tmp, " + u8(missing) + ") failed. System error [3](system error 3 (Path not found))",
              message);
    ASSERT_EQ(100u, tried.size());
    // The first attempt uses tick 0x7FFFFFFF as is, 2147483647, and the hundredth is tick + 99 =
    // 0x80000062, which as int32 is -2147483550.
    EXPECT_EQ(missing + L"\\x2147483647.tmp", tried.front());
    EXPECT_EQ(missing + L"\\x-2147483550.tmp", tried.back());
    EXPECT_TRUE(listDir(dir.path()).empty());

    // The public form, from the real tick count.
    try {
        // The public overload reads the real tick count and the default creation function, and its
        // runtime_error text adds the location " at FileUtils::createTempFile(): " in front of the
        // same message.
        createTempFile(L"", L".tmp", missing);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(std::string::npos, what.find(" at FileUtils::createTempFile(): createTempFile(, .tmp, " + u8(missing) + ") failed"))
            << what;
    }
}

TEST(CreateTempFileTest, IllegalCharactersInPrefixOrSuffix) {
    TempDir dir;
    const std::wstring legal = L"ok \u00F6";
    // These cover separators, a drive colon, wildcard and redirection characters, a quote, a pipe,
    // a tab, an embedded zero unit and a control character.
    const std::wstring illegal[] = {
        L"a\\b", L"a/b", L"c:", L"?", L"*", L"<", L">", L"\"", L"|", L"tab\t", std::wstring(L"nul\0", 4), L"\x1F",
    };
    // An error text ends at a zero unit, as every C string does.
    const auto text = [](const char* what, const std::wstring& bad) { return std::string((what + u8(bad)).c_str()); };
    for (const auto& bad : illegal) {
        EXPECT_EQ(text("Illegal characters in prefix=", bad), baseMessageOf([&] { createTempFile(bad, legal, dir.path()); }));
        EXPECT_EQ(text("Illegal characters in suffix=", bad), baseMessageOf([&] { createTempFile(legal, bad, dir.path()); }));
        // The prefix is checked first.
        EXPECT_EQ(text("Illegal characters in prefix=", bad), baseMessageOf([&] { createTempFile(bad, bad, dir.path()); }));
        // createTempDir rejects an illegal prefix with the same message.
        EXPECT_EQ(text("Illegal characters in prefix=", bad), baseMessageOf([&] { createTempDir(bad, legal, dir.path()); }));
    }
    // Validation happens before any attempt, so no rejected call leaves a file behind.
    EXPECT_TRUE(listDir(dir.path()).empty());

    // Empty prefix and suffix are fine, and so are letters beyond ASCII.
    EXPECT_TRUE(exists(createTempFile(L"", L"", dir.path())));
    EXPECT_TRUE(exists(createTempFile(legal, legal, dir.path())));
}

TEST(CreateUniqueFileTest, ThePathItselfOrANumberedSibling) {
    TempDir dir(unicodeHint);
    const std::wstring path = dir / L"out.log";
    // A free path is used unchanged.
    EXPECT_EQ(path, createUniqueFile(path));
    EXPECT_TRUE(exists(path));

    const std::wstring sibling = createUniqueFile(path);
    EXPECT_EQ(dir.path(), parentPath(sibling));
    const std::wstring name = fileName(sibling);
    EXPECT_EQ(0u, name.rfind(L"out", 0)) << u8(name);
    EXPECT_EQ(L".log", pathSuffix(name));
    // The name is "out" plus a number plus ".log"; substr(3, size - 7) takes the number, for
    // example "123" out of "out123.log", since 3 + 4 characters belong to "out" and ".log".
    EXPECT_NO_THROW(std::stol(name.substr(3, name.size() - 7))) << u8(name);
    EXPECT_EQ(2u, listDir(dir.path()).size());
}

TEST(CreateDirTreeTest, CreatesMissingLevelsAndListsThem) {
    TempDir dir(unicodeHint);
    // Both kinds of separator and a trailing separator are accepted within one path.
    const std::wstring deep = dir / L"a\\b c/d\u00F6\\";
    tstrings::WStringVector created = {L"kept"};
    CapturingAppender log;
    createDirTree(deep, &created);
    // New levels are appended after the list's existing entries, from the top down and without
    // trailing separators.
    const tstrings::WStringVector expected = {L"kept", dir / L"a", dir / L"a\\b c", dir / L"a\\b c/d\u00F6"};
    EXPECT_EQ(expected, created);
    // Trace records show each level as the prefix of the input path ending at its separator, so
    // they keep the separator that followed that level.
    const std::vector<std::wstring> records = {L"Created [" + (dir / L"a\\") + L"] directory",
                                               L"Created [" + (dir / L"a\\b c/") + L"] directory",
                                               L"Created [" + (dir / L"a\\b c/d\u00F6\\") + L"] directory"};
    EXPECT_EQ(records, log.messages(L"TRACE"));
    EXPECT_TRUE(exists(dir / L"a\\b c\\d\u00F6"));

    // Existing levels are taken quietly.
    tstrings::WStringVector again;
    // This appender is made before both calls, so empty events mean that existing levels log
    // nothing.
    CapturingAppender quiet;
    createDirTree(deep, &again);
    // A null list is allowed; nothing is recorded then.
    createDirTree(dir.path(), nullptr);
    EXPECT_TRUE(again.empty());
    EXPECT_TRUE(quiet.events.empty());
}

TEST(CreateDirTreeTest, PathsInDeviceFormAreMadeBelowTheirRoot) {
    TempDir dir(unicodeHint);
    // Each form's root is the prefix plus the drive, so only levels below the existing temp
    // directory are made.
    const struct { const wchar_t* prefix; const wchar_t* sub; } forms[] = {{L"\\\\?\\", L"q"}, {L"\\\\.\\", L"d"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(u8(form.prefix));
        const std::wstring base = form.prefix + dir.path();
        const std::wstring sub = form.sub;
        // This file is the source for the move below.
        writeFile(dir / sub, "x");
        tstrings::WStringVector created;
        createDirTree(base + L"\\" + sub + L".d\\b", &created);
        // Recorded paths keep the device prefix they were given.
        EXPECT_EQ((tstrings::WStringVector{base + L"\\" + sub + L".d", base + L"\\" + sub + L".d\\b"}), created);
        EXPECT_TRUE(isExistingDirectory(dir / (sub + L".d\\b")));

        const std::wstring temp = createTempDir(L"", L".tmp", base);
        EXPECT_EQ(base, parentPath(temp));
        EXPECT_TRUE(isExistingDirectory(temp));
        // A move and a copy into folders still to be made.
        movePath(base + L"\\" + sub, base + L"\\" + sub + L".m\\moved", false);
        copyFile(base + L"\\" + sub + L".m\\moved", base + L"\\" + sub + L".c\\copied", true);
        EXPECT_TRUE(exists(dir / (sub + L".m\\moved")));
        EXPECT_TRUE(exists(dir / (sub + L".c\\copied")));
    }
}

TEST(CreateDirTreeTest, AFileInTheWayFailsForItsPrefix) {
    TempDir dir;
    // The file named "a" sits where a directory level is needed.
    writeFile(dir / L"a", "file");
    tstrings::WStringVector created;
    const std::string message = baseMessageOf([&] { createDirTree(dir / L"a\\b", &created); });
    // The failing level is reported with its trailing separator, and levels that failed are not
    // recorded.
    EXPECT_TRUE(startsWith(message, "CreateDirectory(" + u8(dir / L"a\\") + ") failed. System error [")) << message;
    EXPECT_TRUE(created.empty());
}

TEST(CreateDirTest, SecurityAttributesMakeAnExistingDirectoryAnError) {
    TempDir dir;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, FALSE};
    // With security attributes an existing directory is error 183; without them it is accepted, as
    // the next line shows.
    const std::string message = baseMessageOf([&] { internal::createDir(dir.path(), &sa, nullptr); });
    EXPECT_EQ(0u, message.rfind("CreateDirectory(" + u8(dir.path()) + ") failed. System error [183]", 0)) << message;
    EXPECT_NO_THROW(internal::createDir(dir.path(), nullptr, nullptr));
    tstrings::WStringVector created;
    internal::createDir(dir / L"new\\", &sa, &created);
    // A new directory is recorded without the trailing separator it was given.
    EXPECT_EQ(tstrings::WStringVector{dir / L"new"}, created);
}

TEST(CreateTempDirTest, ANewEmptyDirectoryNamedByTheTickCount) {
    TempDir dir(unicodeHint);
    CapturingAppender log;
    const std::wstring path = createTempDir(L"", L".tmp", dir.path());
    EXPECT_EQ(dir.path(), parentPath(path));
    EXPECT_EQ(L".tmp", pathSuffix(path));
    EXPECT_NO_THROW(std::stol(stripSuffix(fileName(path))));
    EXPECT_TRUE(isExistingDirectory(path));
    EXPECT_TRUE(listDir(path).empty());
    // The temp directory must be empty, and the reserving file is gone, so only the directory
    // remains in the parent.
    EXPECT_EQ(std::vector<std::wstring>{fileName(path)}, listDir(dir.path()));
    // The name is reserved with a file first, which then makes way for the directory.
    const std::vector<std::wstring> records = {L"Created [" + path + L"] file", L"Deleted [" + path + L"] file",
                                               L"Created [" + path + L"\\] directory"};
    EXPECT_EQ(records, log.messages(L"TRACE"));
}

TEST(CreateTempDirTest, AnExistingDirectoryIsNeverAdopted) {
    TempDir dir(unicodeHint);
    const DWORD tick = 5000;
    const std::wstring taken = dir / L"5000.tmp";
    writeFile(taken + L"\\theirs.txt", "x");
    // The directory 5000.tmp already exists and has contents, so the next number is tried.
    const std::wstring path = internal::createTempDirAt(L"", L".tmp", dir.path(), tick);
    EXPECT_EQ(dir / L"5001.tmp", path);
    EXPECT_TRUE(listDir(path).empty());
    // The existing directory is left as it was.
    EXPECT_EQ(std::vector<std::wstring>{L"theirs.txt"}, listDir(taken));
}

TEST(CreateTempDirTest, FailsWhenEveryNameIsTaken) {
    TempDir dir;
    // 0xFFFFFFCE is -50 as int32, so the hundred names run from -50 to 49 across the wrap.
    const DWORD tick = 0xFFFFFFCE;
    for (DWORD i = 0; i < 100; ++i) {
        ASSERT_TRUE(::CreateDirectoryW((dir / internal::tempName(L"", L".tmp", tick, i)).c_str(), nullptr));
    }
    const std::string message = baseMessageOf([&] { internal::createTempDirAt(L"", L".tmp", dir.path(), tick); });
    // Directory creation reports failure with the same createTempFile message and error 80.
    EXPECT_EQ("createTempFile(, .tmp, " + u8(dir.path()) + ") failed. System error [80](system error 80 (File exists))",
              message);
    EXPECT_EQ(100u, listDir(dir.path()).size());
}

TEST(CreateTempDirTest, ANameTakenAfterTheReservationIsGivenUp) {
    TempDir dir;
    const std::wstring theirs = dir / L"theirs";
    ASSERT_TRUE(::CreateDirectoryW(theirs.c_str(), nullptr));
    // The directory step on a name someone else has just taken answers false and leaves it.
    CapturingAppender log;
    // An existing directory gives false and no trace.
    EXPECT_FALSE(internal::createOwnDirectory(theirs + L"\\"));
    EXPECT_TRUE(log.events.empty());
    writeFile(dir / L"a file", "x");
    // A file with the name also gives false and keeps its contents.
    EXPECT_FALSE(internal::createOwnDirectory(dir / L"a file"));
    EXPECT_EQ("x", testing_support::readFile(dir / L"a file"));

    EXPECT_TRUE(internal::createOwnDirectory(dir / L"mine"));
    EXPECT_TRUE(isExistingDirectory(dir / L"mine"));
    // Other failures, such as a missing parent (error 3), are errors rather than a taken name.
    const std::string message = baseMessageOf([&] { internal::createOwnDirectory(dir / L"missing\\mine"); });
    EXPECT_EQ(0u, message.rfind("CreateDirectory(" + u8(dir / L"missing\\mine") + ") failed. System error [3]", 0))
        << message;
}

TEST(CreateTempDirTest, AccessDeniedForTheFolderCountsAsATakenName) {
    // The answer for a name whose reserved file is still pending deletion, held open by another
    // program. Wine answers ERROR_ALREADY_EXISTS there; it gives access denied for a new entry in
    // the host's /sys.
    const std::wstring denied = L"Z:\\sys\\vorlan-setup.tmp\\";
    ASSERT_FALSE(::CreateDirectoryW(denied.c_str(), nullptr));
    ASSERT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());
    CapturingAppender log;
    EXPECT_FALSE(internal::createOwnDirectory(denied));
    // The last error must still be ERROR_ACCESS_DENIED after the call returns.
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());
    EXPECT_TRUE(log.events.empty());
}

TEST(MovePathTest, ReplacesOrRefusesAnExistingDestination) {
    TempDir dir(unicodeHint);
    const std::wstring from = dir / L"from.txt";
    const std::wstring to = dir / L"new dir\\to \u00F6.txt";
    writeFile(from, "new");
    writeFile(to, "old");

    writeFile(dir / L"second.txt", "second");
    // With true, the move to an existing destination fails, the message shows the flag value 2,
    // and the old contents stay.
    const std::string message = baseMessageOf([&] { movePath(dir / L"second.txt", to, true); });
    EXPECT_TRUE(startsWith(message, "MoveFileEx(" + u8(dir / L"second.txt") + ", " + u8(to) + ", 2) failed. System error ["))
        << message;
    EXPECT_EQ("old", testing_support::readFile(to));

    CapturingAppender log;
    // With false, the existing destination is replaced and the source is removed.
    movePath(from, to, false);
    EXPECT_EQ("new", testing_support::readFile(to));
    EXPECT_FALSE(exists(from));
    // The trace calls a file a "file" and, in the next test, a directory a "folder".
    EXPECT_TRUE(log.contains(L"TRACE", L"Moved '" + from + L"' file to '" + to + L"'"));
}

TEST(MovePathTest, CreatesTheDestinationsParentsAndMovesFolders) {
    TempDir dir;
    writeFile(dir / L"folder\\inside.txt", "x");
    const std::wstring to = dir / L"a\\b\\moved";
    CapturingAppender log;
    // Missing parent folders of the destination are created first, and the whole folder moves with
    // its contents.
    movePath(dir / L"folder", to, true);
    EXPECT_EQ("x", testing_support::readFile(to + L"\\inside.txt"));
    EXPECT_TRUE(log.contains(L"TRACE", L"Moved '" + (dir / L"folder") + L"' folder to '" + to + L"'"));
}

TEST(CopyFileTest, CopiesIntoNewDirectoriesAndShowsTheFlagOnFailure) {
    TempDir dir(unicodeHint);
    const std::wstring from = dir / L"from.bin";
    // The bytes include a zero, CR LF and 0xFF, so the copy must be binary and exact.
    const std::string bytes("a\0b\r\n\xFF", 6);
    writeFile(from, bytes);
    const std::wstring to = dir / L"x\\y\\to.bin";
    CapturingAppender log;
    copyFile(from, to, true);
    EXPECT_EQ(bytes, testing_support::readFile(to));
    EXPECT_EQ(bytes, testing_support::readFile(from));
    EXPECT_TRUE(log.contains(L"TRACE", L"Copied [" + from + L"] file to [" + to + L"]"));

    const std::string message = baseMessageOf([&] { copyFile(from, to, true); });
    // With true the copy onto an existing destination fails and shows flag 1; with false it
    // overwrites, as the next line shows.
    EXPECT_TRUE(startsWith(message, "CopyFile(" + u8(from) + ", " + u8(to) + ", 1) failed. System error [")) << message;
    EXPECT_NO_THROW(copyFile(from, to, false));

    const std::string missing = baseMessageOf([&] { copyFile(dir / L"none", to, false); });
    // A missing source reports error 2 with flag 0.
    EXPECT_TRUE(startsWith(missing, "CopyFile(" + u8(dir / L"none") + ", " + u8(to) + ", 0) failed. System error [2]"))
        << missing;
}
