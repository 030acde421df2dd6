// The setup program never loads an msi.dll that lies beside it, even when Wine is told to prefer
// such a DLL over its own (WINEDLLOVERRIDES is set for this test's whole process tree).
#include <gtest/gtest.h>

#include <filesystem>

#include "ChildRunner.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testing_support::exitedWith;
using testing_support::RunOptions;
using testing_support::RunResult;

namespace {

// A folder that holds a copy of `program`, the fake msi.dll and nothing else.
struct DownloadsFolder {
    testing_support::TempDir dir{L"downloads"};
    std::wstring program;
    std::wstring marker;

    explicit DownloadsFolder(const std::wstring& source) {
        program = dir / fs::path(source).filename().wstring();
        fs::copy_file(source, program);
        fs::copy_file(testing_support::findInBuildTree(L"fake_msi", L"msi.dll"), dir / L"msi.dll");
        marker = dir / L"fake-msi-was-loaded";
    }

    RunResult run(const std::wstring& args) const {
        RunOptions options;
        options.env.push_back({L"VORLAN_FAKE_MSI_MARKER", marker});
        options.unsetEnv.push_back(L"VORLAN_DEBUG");
        return testing_support::runProgram(program, args, options);
    }
};

} // namespace

TEST(DllSearchTest, AProgramThatSearchesItsOwnFolderLoadsTheFake) {
    // Shows that the set-up below really offers the fake to a program that does not guard itself.
    const DownloadsFolder folder(testing_support::fixturePath(L"load_msi"));
    const RunResult r = folder.run(L"");
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_TRUE(testing_support::exists(folder.marker));
}

TEST(DllSearchTest, TheSetupProgramNeverLoadsAnMsiDllFromItsOwnFolder) {
    // The uninstall flow asks the installer service through msi.dll; the product is not installed.
    const DownloadsFolder folder(testing_support::setupPath(L"setup_simple.exe"));
    const RunResult r = folder.run(L"uninstall");
    EXPECT_TRUE(exitedWith(r, 1605u));
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_FALSE(testing_support::exists(folder.marker));
}
