#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Executor.h"
#include "MsiCAEntry.h"
#include "MsiUtils.h"
#include "SysInfo.h"
#include "TestSupport.h"

namespace {

const Guid caProduct(std::wstring(L"{5D1E8A43-7C2B-4F9E-8A6D-3B4C5D6E7F80}"));
const Guid sampleProduct(std::wstring(L"{4B7D2E91-3A6C-4F58-9E1B-7C2D3E4F5A61}"));

// Leaves a product uninstalled whatever a test did.
class RemoveProductAtEnd {
public:
    explicit RemoveProductAtEnd(const Guid& product = caProduct) : product(product) {}
    ~RemoveProductAtEnd() {
        if (msi::isProductInstalled(product)) {
            msi::action<msi::uninstall> removal;
            removal.productCode(product);
            removal(std::nothrow);
        }
    }

private:
    Guid product;
};

// One run of Wine's msiexec on the custom-action package with a verbose log, its files under a
// fresh folder.
struct Installation {
    testing_support::TempDir root{L"ca"};
    std::wstring logPath = root / L"install.log";
    int exitCode = -1;

    explicit Installation(const std::vector<std::wstring>& properties) {
        Executor msiexec(SysInfo::getSystemDir() + L"\\msiexec.exe");
        msiexec.arg(L"/i").arg(testing_support::packagePath(L"custom_actions")).arg(L"/qn").arg(L"/l*v").arg(logPath);
        msiexec.arg(L"TARGET_ROOT=" + root.path());
        for (const std::wstring& property : properties) {
            msiexec.arg(property);
        }
        exitCode = msiexec.execAndWaitForExit();
    }

    std::wstring installed(const std::wstring& name) const { return root / (L"Vorlan CA\\" + name); }

    // The verbose log's lines; Wine writes it in the ANSI code page, or UTF-16 after a byte order mark.
    std::vector<std::string> log() const {
        std::string bytes = testing_support::readFile(logPath);
        if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
            bytes = tstrings::toUtf8(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
        }
        return testing_support::lines(bytes);
    }

    bool logHas(const std::string& text) const { return logCount(text) > 0; }

    std::size_t logCount(const std::string& text) const {
        const std::vector<std::string> lines = log();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // The lines that the library wrote into the installer's log.
    std::vector<std::string> libraryLines() const {
        std::vector<std::string> result;
        for (const std::string& line : log()) {
            if (line.find("Orda ") != std::string::npos) {
                result.push_back(line);
            }
        }
        return result;
    }
};

// Where the sample package installs: "Vorlan Greeting" in the 64-bit program files folder.
std::filesystem::path sampleFolder() {
    wchar_t programFiles[MAX_PATH] = {};
    EXPECT_NE(0u, ::GetEnvironmentVariableW(L"ProgramW6432", programFiles, MAX_PATH));
    return std::filesystem::path(programFiles) / L"Vorlan Greeting";
}

} // namespace

TEST(CustomActionInstallTest, ImmediateAndDeferredActionsDecideTheInstallation) {
    RemoveProductAtEnd cleanup;
    std::vector<std::string> report;
    {
        Installation install({L"ASK_EXTRA=yes"});
        ASSERT_EQ(0, install.exitCode) << testing_support::readFile(install.logPath);
        // The target folder and the condition of extra.txt came from the immediate action.
        EXPECT_TRUE(testing_support::exists(install.installed(L"main.txt")));
        EXPECT_TRUE(testing_support::exists(install.installed(L"extra.txt")));
        report = testing_support::lines(testing_support::readFile(install.root / L"report.txt"));
        ASSERT_EQ(11u, report.size()) << testing_support::readFile(install.root / L"report.txt");
        EXPECT_EQ("=tail*with=stars", report[0]);
        EXPECT_EQ("done=1", report[1]);
        EXPECT_EQ("dropped=", report[2]);
        EXPECT_EQ("greeting=hello", report[3]);
        EXPECT_EQ(0u, report[4].find("modes=")) << report[4];
        EXPECT_EQ("product={5D1E8A43-7C2B-4F9E-8A6D-3B4C5D6E7F80}", report[5]);
        EXPECT_EQ("report=" + tstrings::toUtf8(install.root / L"report.txt"), report[6]);
        EXPECT_EQ("scheduled=0", report[7]);
        EXPECT_EQ(0u, report[8].find("deferred modes=")) << report[8];
        EXPECT_EQ("deferred scheduled=1", report[9]);
        EXPECT_EQ("named reads=report=", report[10]);

        // The library's log lines, after their bracketed time and place.
        EXPECT_TRUE(install.logHas("] INFO: Preparing Vorlan Custom Actions")) << testing_support::readFile(install.logPath);
        EXPECT_TRUE(install.logHas("] TRACE: Setting MSI property 'EXTRA_WANTED' to '1'"));
        EXPECT_TRUE(install.logHas("] TRACE: Removing MSI property 'DROPPED'"));
        // Set by the action that Prepare runs with doAction: one line, not one per action.
        EXPECT_EQ(1u, install.logCount("] TRACE: Setting MSI property 'DONE_BY_ACTION' to '1'"));
        EXPECT_TRUE(install.logHas("] INFO: Report written for {5D1E8A43-7C2B-4F9E-8A6D-3B4C5D6E7F80}"));
        EXPECT_TRUE(msi::isProductInstalled(caProduct));
    }
    const std::string immediateModes = report[4].substr(6);
    const std::string deferredModes = report[8].substr(15);
    ASSERT_EQ(19u, immediateModes.size());
    ASSERT_EQ(19u, deferredModes.size());
    EXPECT_EQ('0', immediateModes[MSIRUNMODE_SCHEDULED]);
    EXPECT_EQ('1', deferredModes[MSIRUNMODE_SCHEDULED]);
    EXPECT_EQ(std::string::npos, (immediateModes + deferredModes).find_first_not_of("01"));

    msi::action<msi::uninstall> removal;
    removal.productCode(caProduct);
    EXPECT_EQ(0u, removal(std::nothrow).getValue());
}

TEST(CustomActionInstallTest, PropertyLeftUnsetKeepsTheExtraFileOut) {
    RemoveProductAtEnd cleanup;
    Installation install({});
    ASSERT_EQ(0, install.exitCode) << testing_support::readFile(install.logPath);
    EXPECT_TRUE(testing_support::exists(install.installed(L"main.txt")));
    EXPECT_FALSE(testing_support::exists(install.installed(L"extra.txt")));
    EXPECT_FALSE(install.logHas("Setting MSI property 'EXTRA_WANTED'"));
}

TEST(CustomActionInstallTest, ThrowingActionFailsTheInstallation) {
    RemoveProductAtEnd cleanup;
    Installation install({L"FAIL_ON_PURPOSE=1"});
    EXPECT_EQ(ERROR_INSTALL_FAILURE, install.exitCode);
    EXPECT_TRUE(install.logHas("] ERROR: Exception with message 'test_ca.cpp(")) << testing_support::readFile(install.logPath);
    EXPECT_TRUE(install.logHas("at customActions::Fail(): Custom action broke on purpose with 0 characters' caught"));
    EXPECT_FALSE(msi::isProductInstalled(caProduct));
    EXPECT_FALSE(testing_support::exists(install.installed(L"main.txt")));
}

TEST(CustomActionInstallTest, HiddenValuesStayOutOfTheLibrarysLines) {
    RemoveProductAtEnd cleanup;
    Installation install({});
    ASSERT_EQ(0, install.exitCode) << testing_support::readFile(install.logPath);
    // The secret went through the hidden property and CustomActionData whole.
    EXPECT_EQ("pin arrived", testing_support::readFile(install.root / L"secret.txt"));
    // Wine's installer shows it in its own property dump; the library's lines never do.
    EXPECT_TRUE(install.logHas("Open]Sesame-4711"));
    const std::vector<std::string> library = install.libraryLines();
    for (const std::string& line : library) {
        EXPECT_EQ(std::string::npos, line.find("Sesame")) << line;
    }
    const auto has = [&](const std::string& text) {
        return std::any_of(library.begin(), library.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("] TRACE: Setting MSI property 'SECRET_PIN' to '**********'"));
    EXPECT_TRUE(has("] TRACE: Setting MSI property 'PLAIN_NEIGHBOUR' to 'plain value'"));
    EXPECT_TRUE(has("] TRACE: Setting MSI property 'UseSecret' to '**********'"));
    EXPECT_TRUE(has("] TRACE: Setting MSI property 'BadSecretArgs' to '**********'"));
    // A reference to the hidden property shows as written, in a value set and in a line logged,
    // and so does text that the installer would read as its own syntax.
    EXPECT_TRUE(has("] TRACE: Setting MSI property 'CONNECTION' to 'Server=db;Pin=[SECRET_PIN]'"))
        << testing_support::readFile(install.logPath);
    EXPECT_TRUE(has("] INFO: Connecting with Pin=[SECRET_PIN]"));
    EXPECT_TRUE(has("] INFO: As written: [1] { } [\\[] {[SECRET_PIN]} [ProductName]"));
    // Every library line begins with its time and place.
    for (const std::string& line : library) {
        EXPECT_NE(std::string::npos, line.find("Orda [")) << line;
    }
    // The deferred action whose arguments do not parse reports it without them.
    EXPECT_TRUE(has("parseArg(): Missing expected '=' character in")) << testing_support::readFile(install.logPath);
}

TEST(CustomActionInstallTest, SamplePackageWritesItsGreeting) {
    const std::wstring package = testing_support::findInBuildTree(L"samples\\custom-action", L"greeting.msi");
    // The build makes the sample whenever it makes the tests: a missing package is a fault.
    ASSERT_TRUE(testing_support::exists(package)) << "no sample package at " << tstrings::toUtf8(package);
    const std::filesystem::path folder = sampleFolder();
    RemoveProductAtEnd cleanup(sampleProduct);
    Executor msiexec(SysInfo::getSystemDir() + L"\\msiexec.exe");
    msiexec.arg(L"/i").arg(package).arg(L"/qn").arg(L"USER_NAME=Ada");
    ASSERT_EQ(0, msiexec.execAndWaitForExit());
    EXPECT_EQ("Hello Ada!\r\n", testing_support::readFile((folder / L"greeting.txt").wstring()));
    EXPECT_TRUE(testing_support::exists((folder / L"readme.txt").wstring()));

    // The removal takes the greeting too, and with it the folder.
    msi::action<msi::uninstall> removal;
    removal.productCode(sampleProduct);
    EXPECT_EQ(0u, removal(std::nothrow).getValue());
    EXPECT_FALSE(testing_support::exists((folder / L"greeting.txt").wstring()));
    EXPECT_FALSE(testing_support::exists(folder.wstring()));
}

// Wine's installer undoes a failed installation by running the removal (RemoveFile included)
// rather than the script's rollback actions, so this shows that nothing stays behind, not which of
// the sample's two means took the greeting away.
TEST(CustomActionInstallTest, SampleLeavesNothingAfterAFailedInstallation) {
    const std::wstring package = testing_support::findInBuildTree(L"packages", L"greeting_failing.msi");
    // The build makes the sample whenever it makes the tests: a missing package is a fault.
    ASSERT_TRUE(testing_support::exists(package)) << "no sample package at " << tstrings::toUtf8(package);
    const std::filesystem::path folder = sampleFolder();
    RemoveProductAtEnd cleanup(sampleProduct);
    testing_support::TempDir logDir(L"rollback");
    Executor msiexec(SysInfo::getSystemDir() + L"\\msiexec.exe");
    msiexec.arg(L"/i").arg(package).arg(L"/qn").arg(L"/l*v").arg(logDir / L"install.log").arg(L"USER_NAME=Ada");
    // An action after WriteGreeting fails.
    EXPECT_EQ(ERROR_INSTALL_FAILURE, msiexec.execAndWaitForExit());
    const std::string log = testing_support::readFile(logDir / L"install.log");
    // WriteGreeting's staged writer put the file in place before the failure.
    EXPECT_NE(std::string::npos, log.find("] TRACE: Moved '")) << "greeting.txt was not written: " << log;
    EXPECT_FALSE(testing_support::exists((folder / L"greeting.txt").wstring())) << log;
    EXPECT_FALSE(testing_support::exists(folder.wstring()));
    EXPECT_FALSE(msi::isProductInstalled(sampleProduct));
}
