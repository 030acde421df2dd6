/*
 * Helpers for the setup tests: running a setup program with a controlled temp folder and debug
 * variable, picking lines out of its console trace, splitting messages, installing and removing
 * products through msiexec, and setting the current folder for a scope. All program starts go
 * through runProgram, so every run is bounded by its timeout and its boxes are answered.
 */
#include "SetupRuns.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "Guid.h"
#include "MsiQueries.h"
#include "TestSupport.h"
#include "WinSysInfo.h"

namespace testing_support {

RunResult runSetup(const std::wstring& name, const std::wstring& args, const std::wstring& tempDir, bool debug) {
    RunOptions options;
    options.tempDir = tempDir;
    if (debug) {
        // Setting or removing VORLAN_DEBUG explicitly keeps the child's behaviour independent of
        // whatever this process has in its own environment.
        options.env.push_back({L"VORLAN_DEBUG", L"true"});
    } else {
        options.unsetEnv.push_back(L"VORLAN_DEBUG");
    }
    return runProgram(setupPath(name), args, options);
}

std::string traceLine(const RunResult& r, const std::string& needle) {
    // lines() drops "\r", so a trace line is matched without its line end; the first match wins.
    for (const auto& line : lines(r.console)) {
        if (line.find(needle) != std::string::npos) {
            return line;
        }
    }
    return "";
}

std::wstring technicalPart(const std::wstring& message) {
    const auto blank = message.find(L"\n\n");
    // For "Plain text.\n\nCode 5\n\nMore" this gives "Code 5\n\nMore": only the first blank line
    // splits.
    return blank == std::wstring::npos ? message : message.substr(blank + 2);
}

bool isInstalled(const std::wstring& productCode) {
    return msi::isProductInstalled(Guid(productCode));
}

void installWithMsiexec(const std::wstring& package, const std::wstring& productCode) {
    const auto r = runProgram(SysInfo::getMsiexecPath(), L"/i \"" + packagePath(package) + L"\" /qn");
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(exitedWith(r, 0u));
    ASSERT_TRUE(isInstalled(productCode));
}

void removeProduct(const std::wstring& productCode) {
    if (isInstalled(productCode)) {
        // Wine's installer now and then answers 1627 to a removal right after another run ended
        // (where Windows would say another installation is in progress): one more try after a pause.
        const std::wstring args = L"/x " + productCode + L" /qn";
        auto r = runProgram(SysInfo::getMsiexecPath(), args);
        // Only this one code brings a second try, and only one.
        if (r.exitCode == ERROR_FUNCTION_FAILED) {
            ::Sleep(2000);
            r = runProgram(SysInfo::getMsiexecPath(), args);
        }
        EXPECT_TRUE(exitedWith(r, 0u));
    }
    // Checked even when nothing was installed, so the product's absence is always confirmed.
    EXPECT_FALSE(isInstalled(productCode));
}

CurrentFolder::CurrentFolder(const std::wstring& path) {
    std::vector<wchar_t> buffer(32768);
    // On success GetCurrentDirectoryW returns the length without its terminator, so the resize
    // keeps just the path; on failure it returns 0 and the saved folder is empty.
    buffer.resize(::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data()));
    previous.assign(buffer.begin(), buffer.end());
    EXPECT_TRUE(::SetCurrentDirectoryW(path.c_str()));
}

CurrentFolder::~CurrentFolder() {
    ::SetCurrentDirectoryW(previous.c_str());
}

} // namespace testing_support
