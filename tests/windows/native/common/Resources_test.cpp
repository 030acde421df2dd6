/*
 * Tests Resource and StringResource against resources built into this test program and, in one
 * case, into a large setup program loaded as data. Resource finds a resource by text name or
 * identifier and type in a module. available reports whether it exists, while size, bytes, rawData
 * and getPtr throw an error naming it when it does not. saveToFile writes the bytes to a file
 * whole, or in 4 MiB pieces with a callback that sees the running total and can stop the write,
 * leaving the target as it was. StringResource finds one entry of a string table through the block
 * that holds it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ErrorHandling.h"
#include "Resources.h"
#include "TestSupport.h"
#include "UniqueHandle.h"
#include "WinSysInfo.h"

using testing_support::TempDir;
using testing_support::baseMessageOf;

namespace {

// The bytes PAYLOAD holds: an unterminated text and three little-endian words.
const std::string payload("Vorlan\x00\x01\xFE\xFF\x0A\x0D", 12);

// This is the test executable itself, whose resources are the ones used below.
HMODULE self() {
    return ::GetModuleHandleW(nullptr);
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

TEST(ResourceTest, TextNameAndTypeFoundWithoutRegardToCase) {
    for (const wchar_t* name : {L"PAYLOAD", L"payload", L"PayLoad"}) {
        Resource r(name, RT_RCDATA, self());
        EXPECT_TRUE(r.available());
        EXPECT_EQ(12u, r.size());
        EXPECT_EQ(payload, text(r.bytes()));
        // rawData gives the same 12 bytes in place.
        EXPECT_EQ(0, std::memcmp(payload.data(), r.rawData(), payload.size()));
    }
    // A text type works the same way as a predefined one.
    EXPECT_EQ("custom", text(Resource(std::wstring(L"notes"), L"customkind", self()).bytes()));
}

TEST(ResourceTest, IdentifierNamesAndTypes) {
    // RT_RCDATA is MAKEINTRESOURCEW(10), so the next check asks for the same type by number.
    EXPECT_EQ("one", text(Resource(1u, RT_RCDATA, self()).bytes()));
    // Identifiers are taken modulo 65536.
    EXPECT_EQ("one", text(Resource(65537u, MAKEINTRESOURCEW(10), self()).bytes()));
    // MAKEINTRESOURCEW(1) passes the same identifier as a pointer.
    EXPECT_EQ("one", text(Resource(MAKEINTRESOURCEW(1), RT_RCDATA, self()).bytes()));
}

TEST(ResourceTest, MissingResourceNamesItInTheError) {
    const struct {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[] { Resource(L"msi", RT_RCDATA, self()).getPtr(); }, "cannot find resource (name='msi', type='#10')"},
        {[] { Resource(1u, MAKEINTRESOURCEW(77), self()).size(); }, "cannot find resource (name='#1', type='#77')"},
        {[] { Resource(L"payload", L"Kind", self()).bytes(); }, "cannot find resource (name='payload', type='Kind')"},
        {[] { Resource(L"pak\u00E9t \u00F6 \u4E2D", RT_RCDATA, self()).rawData(); },
         "cannot find resource (name='pak\xC3\xA9t \xC3\xB6 \xE4\xB8\xAD', type='#10')"},
    };
    for (const auto& c : cases) {
        // An identifier shows as "#" and its number, so RT_RCDATA shows as "#10", and a text name
        // shows in UTF-8.
        const std::string message = baseMessageOf(c.call);
        // The platform's code for a missing name follows: ERROR_RESOURCE_NAME_NOT_FOUND or, for
        // a missing type, ERROR_RESOURCE_TYPE_NOT_FOUND.
        EXPECT_TRUE(startsWith(message, c.message + ". System error [")) << message;
    }
    // available answers false for the same missing resources instead of throwing.
    EXPECT_FALSE(Resource(L"msi", RT_RCDATA, self()).available());
    EXPECT_FALSE(Resource(L"payload", L"Kind", self()).available());
}

TEST(ResourceTest, ErrorSiteIsGetPtr) {
    try {
        // bytes() reaches the resource through getPtr, so the error's site names getPtr.
        Resource(L"msi", RT_RCDATA, self()).bytes();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find(" at Resource::getPtr(): cannot find resource")) << e.what();
    }
}

TEST(ResourceTest, SaveToFileWritesExactlyTheBytes) {
    TempDir dir(L"res \u00F6\u4E2D");
    const std::wstring target = dir / L"out \u00F6.bin";
    Resource(L"payload", RT_RCDATA, self()).saveToFile(target);
    // The non-ASCII folder and file names check that wide paths are used all the way.
    EXPECT_EQ(payload, testing_support::readFile(target));
    // Only the target is in the folder; no other file is left beside it.
    EXPECT_EQ(std::vector<std::wstring>{L"out \u00F6.bin"}, testing_support::listDir(dir.path()));

    // An existing file is replaced whole.
    testing_support::writeFile(target, std::string(100, 'x'));
    Resource(L"payload", RT_RCDATA, self()).saveToFile(target);
    EXPECT_EQ(payload, testing_support::readFile(target));
}

TEST(ResourceTest, SaveToFileOfAMissingResourceMakesNoFile) {
    TempDir dir;
    const std::wstring target = dir / L"main.msi";
    const std::string message = baseMessageOf([&] { Resource(L"msi", RT_RCDATA, self()).saveToFile(target); });
    EXPECT_TRUE(startsWith(message, "cannot find resource (name='msi', type='#10')")) << message;
    // The lookup fails before any file is made, so the folder stays empty.
    EXPECT_TRUE(testing_support::listDir(dir.path()).empty());
}

TEST(ResourceTest, ZeroSizeResource) {
    // A resource of size 0 exists and is available; saving it still makes an empty file.
    Resource r(L"empty", RT_RCDATA, self());
    EXPECT_TRUE(r.available());
    EXPECT_EQ(0u, r.size());
    EXPECT_TRUE(r.bytes().empty());

    TempDir dir;
    r.saveToFile(dir / L"empty.bin");
    ASSERT_TRUE(testing_support::exists(dir / L"empty.bin"));
    EXPECT_EQ("", testing_support::readFile(dir / L"empty.bin"));
    EXPECT_EQ(1u, testing_support::listDir(dir.path()).size());
}

TEST(ResourceTest, SaveToFileInPiecesReportsEachAndEndsWithTheWholeSize) {
    const struct {
        const wchar_t* name;
        std::string bytes;
    } cases[] = {{L"payload", payload}, {L"empty", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.name));
        TempDir dir;
        std::vector<std::uint64_t> reported;
        // The callback gets the running total. For resources smaller than one piece it is called
        // once, with the full size, which is 0 for the empty one.
        const bool finished = Resource(c.name, RT_RCDATA, self()).saveToFile(dir / L"out.bin", [&](std::uint64_t written) {
            reported.push_back(written);
            return true;
        });
        EXPECT_TRUE(finished);
        EXPECT_EQ(std::vector<std::uint64_t>{c.bytes.size()}, reported);
        EXPECT_EQ(c.bytes, testing_support::readFile(dir / L"out.bin"));
        EXPECT_EQ(std::vector<std::wstring>{L"out.bin"}, testing_support::listDir(dir.path()));
    }
}

TEST(ResourceTest, SaveToFileInPiecesStopsWhenToldAndLeavesNoFile) {
    // A package of nearly 2 GB, in a setup program that the wrapper's tests build.
    const std::wstring setup = testing_support::setupPath(L"setup_large.exe");
    // LOAD_LIBRARY_AS_DATAFILE maps the program so its resources can be read without running its
    // code.
    const UniqueModule module(::LoadLibraryExW(setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module);
    TempDir dir;
    const std::wstring target = dir / L"main.msi";
    testing_support::writeFile(target, "an older package");
    std::vector<std::uint64_t> reported;
    const bool finished = Resource(L"msi", RT_RCDATA, module.get()).saveToFile(target, [&](std::uint64_t written) {
        reported.push_back(written);
        // This answers false on the third call, so the write stops after three pieces of 4 MiB.
        return reported.size() < 3;
    });
    EXPECT_FALSE(finished);
    const std::uint64_t piece = 4 * 1024 * 1024;
    EXPECT_EQ((std::vector<std::uint64_t>{piece, 2 * piece, 3 * piece}), reported);
    // The older file is left whole, and no other file is left in the folder.
    EXPECT_EQ("an older package", testing_support::readFile(target));
    EXPECT_EQ(std::vector<std::wstring>{L"main.msi"}, testing_support::listDir(dir.path()));
}

TEST(StringResourceTest, EntriesAreFoundInTheirBlock) {
    const struct {
        unsigned id;
        std::wstring text;
    } cases[] = {
        {16, L"sixteen"}, {17, L"seventeen"}, {18, L"eighteen"}, {19, L""}, {31, L""}, {33, L"\u00F6\u4E2D"},
    };
    // String tables hold 16 entries per block, in block id/16 + 1, so 16 to 31 share block 2 and
    // 33 lies in block 3. Entries 19 and 31 are empty, and size counts bytes, two per UTF-16 unit.
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, StringResource(c.id, self()).string()) << c.id;
        EXPECT_EQ(c.text.size() * 2, StringResource(c.id, self()).size()) << c.id;
    }
    // available answers for the block, as the cut-short cases below show; 1000 falls in block 63,
    // which is not there.
    EXPECT_TRUE(StringResource(20, self()).available());
    EXPECT_FALSE(StringResource(1000, self()).available());
}

TEST(StringResourceTest, ABlockCutShortIsAnErrorNotAReadPastItsEnd) {
    // 1600 is the first entry of block 101 (1600/16 + 1) and reads fine. 1601 and 1615 lie past
    // where that block ends, and 1584 and 1585 belong to block 100, whose entries also fail.
    EXPECT_EQ(L"B", StringResource(1600, self()).string());
    const struct { unsigned id; std::string name; } cases[] = {{1584, "#1584"}, {1585, "#1585"}, {1601, "#1601"}, {1615, "#1615"}};
    for (const auto& c : cases) {
        // The block is found, so available is true even though the entry cannot be read.
        EXPECT_TRUE(StringResource(c.id, self()).available()) << c.id;
        // "#6" is RT_STRING, the type of string table blocks.
        EXPECT_EQ("string table block is cut short (name='" + c.name + "', type='#6')",
                  baseMessageOf([&] { StringResource(c.id, self()).string(); }));
        EXPECT_EQ(L"fallback", StringResource(c.id, self()).string(std::nothrow, L"fallback"));
    }
}

TEST(StringResourceTest, NoThrowFormGivesTheDefaultAndOneReport) {
    testing_support::CapturingAppender log;
    EXPECT_EQ(L"seventeen", StringResource(17, self()).string(std::nothrow, L"fallback"));
    // A found entry logs nothing.
    EXPECT_TRUE(log.events.empty());

    // A missing entry gives the default and exactly one ERROR event, logged under
    // StringResource::string.
    EXPECT_EQ(L"fallback", StringResource(1000, self()).string(std::nothrow, L"fallback"));
    ASSERT_EQ(1u, log.events.size());
    const LogEvent& e = log.events[0];
    EXPECT_EQ(L"ERROR", e.levelName);
    EXPECT_EQ(L"StringResource::string", e.functionName);
    EXPECT_EQ(0u, e.message.find(L"Exception with message '")) << e.message;
    // Block 63 (1000 / 16 + 1) is what is looked for; the message shows the entry's identifier.
    EXPECT_NE(std::wstring::npos, e.message.find(L"cannot find resource (name='#1000', type='#6')")) << e.message;
}

TEST(ResourceTest, ResourcesOfTheCurrentModule) {
    // In the test executable, the current module is the one GetModuleHandleW(nullptr) returns, so
    // the payload is found there too.
    EXPECT_EQ(payload, text(Resource(L"payload", RT_RCDATA, SysInfo::getCurrentModuleHandle()).bytes()));
}
