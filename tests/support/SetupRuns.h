#pragma once

#include <string>

#include "ChildRunner.h"

// Running the test setup programs and looking at what they did.
namespace testing_support {

// Runs a setup program of the build tree with TMP and TEMP set to tempDir; with debug, its
// trace is captured (VORLAN_DEBUG=true), without, the variable is taken away.
RunResult runSetup(const std::wstring& name, const std::wstring& args, const std::wstring& tempDir, bool debug = false);

// The first trace line that contains needle, or "".
std::string traceLine(const RunResult& r, const std::string& needle);

// The technical text of a message: what follows the plain sentence and its blank line, or the
// whole message when it has none.
std::wstring technicalPart(const std::wstring& message);

bool isInstalled(const std::wstring& productCode);

// Installs a test package (tests/packages/<name>.wxs) with msiexec /i /qn; fails the test unless
// the product is installed then.
void installWithMsiexec(const std::wstring& package, const std::wstring& productCode);

// Takes a product away with msiexec /x, so that a test starts and ends clean.
void removeProduct(const std::wstring& productCode);

// The current folder of this process, set for the object's lifetime.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& path);
    ~CurrentFolder();

    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring previous;
};

} // namespace testing_support
