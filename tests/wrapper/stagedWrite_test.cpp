// The setup program's staged write of a package near the 2 GB limit (a small package grown with
// zeros), end to end under Wine: a host process that swaps the staging file for a link to a file
// elsewhere never gets that file written or moved, and a run killed mid-write leaves no staging
// file; for extract and for the install alike.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "SetupRuns.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::exists;
using testing_support::exitedWith;
using testing_support::hostPath;
using testing_support::listDir;
using testing_support::readFile;
using testing_support::runSetup;

namespace {

const std::wstring simpleCode = L"{7A2D0370-1652-441C-B472-AC12E324B234}";

std::string u8(const std::wstring& text) {
    return tstrings::toUtf8(text);
}

// The staging files below a folder, one level of subfolders included, with their sizes.
std::vector<std::pair<std::wstring, ULONGLONG>> stagingFilesBelow(const std::wstring& dir) {
    std::vector<std::pair<std::wstring, ULONGLONG>> found;
    std::vector<std::wstring> folders{dir};
    for (const auto& name : listDir(dir)) {
        folders.push_back(dir + L"\\" + name);
    }
    for (const auto& folder : folders) {
        WIN32_FIND_DATAW entry = {};
        const UniqueFindHandle find(::FindFirstFileW((folder + L"\\vyk*.tmp").c_str(), &entry));
        if (!find) {
            continue;
        }
        do {
            found.push_back({folder + L"\\" + entry.cFileName,
                             (static_cast<ULONGLONG>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
        } while (::FindNextFileW(find.get(), &entry));
    }
    return found;
}

template <class Condition>
bool waitFor(Condition condition, int seconds) {
    for (int i = 0; i < seconds * 50 && !condition(); ++i) {
        ::Sleep(20);
    }
    return condition();
}

class StagedWriteTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::removeProduct(simpleCode); }
    void TearDown() override { SetUp(); }
};

} // namespace

TEST_F(StagedWriteTest, ASwapOfTheStagingFileNeverReachesTheFileElsewhere) {
    if (hostPath(L"C:\\").empty()) {
        GTEST_SKIP() << "no host system to race the setup program from";
    }
    const struct {
        const wchar_t* args;  // "extract" writes into the folder, anything else is an install
        const char* kind;
    } cases[] = {
        {L"extract", "symbolic"},
        {L"extract", "hard"},
        // An install's clean-up deletes what is in its folder by name, and Wine deletes what a
        // link leads to: a hard link only.
        {L"/qn", "hard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.args) + " " + c.kind);
        TempDir work;
        TempDir watched;
        const std::wstring outside = work / L"outside.msi";
        testing_support::writeFile(outside, "the file elsewhere");
        const bool extract = std::wstring(c.args) == L"extract";
        const std::wstring ready = work / L"ready";
        ASSERT_TRUE(testing_support::runHostProgram(
            VORLAN_STAGING_RACER, {hostPath(watched.path()), c.kind, hostPath(outside), hostPath(ready)},
            [&] { return exists(ready); }));

        TempDir otherTemp;
        const RunResult r = extract ? runSetup(L"setup_large.exe", L"extract \"" + watched.path() + L"\"", otherTemp.path())
                                    : runSetup(L"setup_large.exe", c.args, watched.path());
        testing_support::writeFile(watched / L"stop", "");

        // The race was run and lost by the swapper: the write failed and said why.
        EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
        // A silent install says it on standard error only; extract shows its box.
        const bool silent = !extract;
        EXPECT_EQ(silent ? 0u : 1u, r.boxes.size());
        const std::string said = silent ? r.stdErr : (r.boxes.empty() ? "" : u8(r.boxes[0].text));
        EXPECT_NE(std::string::npos, said.find(" was replaced while it was written")) << said;
        EXPECT_EQ("the file elsewhere", readFile(outside));
        EXPECT_FALSE(exists(watched / L"main.msi"));
        EXPECT_FALSE(testing_support::isInstalled(simpleCode));
        // Whatever is left is the swapper's link, never the setup program's staging file.
        for (const auto& staged : stagingFilesBelow(watched.path())) {
            EXPECT_EQ("the file elsewhere", readFile(staged.first)) << u8(staged.first);
            ASSERT_TRUE(testing_support::runHostProgram("/bin/rm", {"-f", hostPath(staged.first)},
                                                        [&] { return !exists(staged.first); }));
        }
    }
}

namespace {

// This process's temporary folder, set for the object's lifetime: a child started meanwhile takes it.
class TemporaryFolderSetting {
public:
    explicit TemporaryFolderSetting(const std::wstring& folder) {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t value[MAX_PATH] = {};
            saved.push_back(::GetEnvironmentVariableW(name, value, MAX_PATH) ? value : L"");
            ::SetEnvironmentVariableW(name, folder.c_str());
        }
    }
    ~TemporaryFolderSetting() {
        ::SetEnvironmentVariableW(L"TMP", saved[0].empty() ? nullptr : saved[0].c_str());
        ::SetEnvironmentVariableW(L"TEMP", saved[1].empty() ? nullptr : saved[1].c_str());
    }

private:
    std::vector<std::wstring> saved;
};

} // namespace

TEST_F(StagedWriteTest, ARunKilledMidWriteLeavesNoStagingFile) {
    for (const std::wstring args : {L"extract", L"/qn"}) {
        SCOPED_TRACE(u8(args));
        TempDir temp;
        TempDir target;
        const std::wstring watched = args == L"extract" ? target.path() : temp.path();
        const TemporaryFolderSetting inTemp(temp.path());
        std::wstring commandLine = L"\"" + testing_support::setupPath(L"setup_large.exe") + L"\" " + args;
        if (args == L"extract") {
            commandLine += L" \"" + target.path() + L"\"";
        }
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &process));
        const UniqueHandle processHandle(process.hProcess);
        const UniqueHandle threadHandle(process.hThread);
        // Killed once a good part of the package is in the staging file.
        const bool writing = waitFor(
            [&] {
                const auto staged = stagingFilesBelow(watched);
                return !staged.empty() && staged[0].second >= 256u * 1024 * 1024;
            },
            60);
        ASSERT_TRUE(::TerminateProcess(processHandle.get(), 9));
        ::WaitForSingleObject(processHandle.get(), 30000);
        ASSERT_TRUE(writing) << "the package was not being written";
        EXPECT_TRUE(waitFor([&] { return stagingFilesBelow(watched).empty(); }, 10));
        EXPECT_FALSE(exists(target / L"main.msi"));
    }
}
