// The install flow inside this process, elevated and not, around the simple test package compiled
// into this test. CTest runs it with "/qn", which the flow hands on to msiexec.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "AccessList.h"
#include "SetupRuns.h"
#include "TestSupport.h"
#include "WinSysInfo.h"
#include "flows.h"

int exitCode = -1;

using testing_support::AccessList;
using testing_support::TempDir;
using testing_support::exists;
using testing_support::listDir;

namespace {

const std::wstring simpleCode = L"{7A2D0370-1652-441C-B472-AC12E324B234}";

// The user's temporary folder of this process (and of msiexec, which inherits it) for a test.
class TempFolderOfProcess {
public:
    explicit TempFolderOfProcess(const std::wstring& path) {
        wchar_t before[MAX_PATH + 1] = {};
        hadOne = ::GetEnvironmentVariableW(L"TMP", before, MAX_PATH + 1) != 0;
        previous = before;
        ::SetEnvironmentVariableW(L"TMP", path.c_str());
    }
    ~TempFolderOfProcess() { ::SetEnvironmentVariableW(L"TMP", hadOne ? previous.c_str() : nullptr); }

private:
    bool hadOne = false;
    std::wstring previous;
};

// The access list of the working folder (the folder holding main.msi) in tempDir, read once while
// msiexec runs.
class WorkingFolderWatch {
public:
    explicit WorkingFolderWatch(const std::wstring& tempDir)
        : watcher([this, tempDir] {
              while (!stop && !found) {
                  for (const std::wstring& name : listDir(tempDir)) {
                      const std::wstring folder = tempDir + L"\\" + name;
                      if (exists(folder + L"\\main.msi")) {
                          list = testing_support::accessListOf(folder);
                          found = true;
                      }
                  }
                  ::Sleep(5);
              }
          }) {}
    ~WorkingFolderWatch() { finish(); }

    const AccessList& finish() {
        stop = true;
        if (watcher.joinable()) {
            watcher.join();
        }
        return list;
    }
    bool sawFolder() const { return found; }

private:
    std::atomic<bool> stop{false};
    std::atomic<bool> found{false};
    AccessList list;
    std::thread watcher;
};

bool sameEntries(const AccessList& a, const AccessList& b) {
    if (a.present != b.present || a.entries.size() != b.entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const auto& x = a.entries[i];
        const auto& y = b.entries[i];
        if (x.type != y.type || x.flags != y.flags || x.mask != y.mask || x.sid != y.sid) {
            return false;
        }
    }
    return true;
}

class InstallFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::removeProduct(simpleCode);
        exitCode = -1;
    }
    void TearDown() override { testing_support::removeProduct(simpleCode); }

    // What a folder made in the same place with no access list of its own gets.
    AccessList plainFolderList() {
        const std::wstring plain = temp / L"plain";
        EXPECT_TRUE(::CreateDirectoryW(plain.c_str(), nullptr));
        const AccessList list = testing_support::accessListOf(plain);
        ::RemoveDirectoryW(plain.c_str());
        return list;
    }

    TempDir temp{L"install flow"};
};

} // namespace

// Elevated, the working folder admits SYSTEM and Administrators only; otherwise it gets what any
// folder made there gets.
TEST_F(InstallFlowTest, TheWorkingFolderOfAnElevatedRunAndOfAnOrdinaryOne) {
    const AccessList plain = plainFolderList();
    const struct {
        bool (*question)();
        bool elevated;
    } cases[] = {{[] { return true; }, true}, {[] { return false; }, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elevated ? "elevated" : "not elevated");
        testing_support::removeProduct(simpleCode);
        const SysInfo::internal::ElevationSubstitute question(c.question);
        const TempFolderOfProcess tmp(temp.path());
        testing_support::CapturingAppender log;
        WorkingFolderWatch watch(temp.path());
        exitCode = -1;
        installFlow();
        const AccessList& list = watch.finish();

        EXPECT_EQ(0, exitCode);
        EXPECT_TRUE(testing_support::isInstalled(simpleCode));
        ASSERT_TRUE(watch.sawFolder());
        EXPECT_EQ(!c.elevated, sameEntries(plain, list));
        if (c.elevated) {
            EXPECT_TRUE(list.present);
            EXPECT_FALSE(list.admits(WinWorldSid));
            EXPECT_FALSE(list.admits(WinBuiltinUsersSid));
        }
        EXPECT_EQ(c.elevated, log.contains(L"TRACE", L"Elevated: the working folder admits SYSTEM and Administrators only"));
        EXPECT_TRUE(listDir(temp.path()).empty());
    }
}

TEST_F(InstallFlowTest, AFailingElevationQuestionEndsTheFlowBeforeAnythingIsMade) {
    const SysInfo::internal::ElevationSubstitute failing([]() -> bool { KX_THROW("token unreadable"); });
    const TempFolderOfProcess tmp(temp.path());
    EXPECT_EQ("token unreadable", testing_support::baseMessageOf([] { installFlow(); }));
    EXPECT_EQ(-1, exitCode);
    EXPECT_FALSE(testing_support::isInstalled(simpleCode));
    EXPECT_TRUE(listDir(temp.path()).empty());
}
