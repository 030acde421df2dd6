#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct RunOptions {
    std::wstring tempDir;                                          // when set: TMP and TEMP of the child
    std::vector<std::pair<std::wstring, std::wstring>> env;        // variables set for the child
    std::vector<std::wstring> unsetEnv;                            // variables removed for the child
    DWORD timeoutMs = 120000;
    // Starts the child on a desktop of a window station of its own, which nobody sees (no
    // WSF_VISIBLE), as a service or a deployment tool's SYSTEM run in session 0 is.
    bool invisibleWindowStation = false;
};

struct MessageBoxInfo {
    std::wstring title;
    std::wstring text;
};

struct RunResult {
    DWORD exitCode = 0;                  // full 32-bit exit code
    std::vector<MessageBoxInfo> boxes;   // every message box of the child, read then closed (IDOK)
    std::vector<std::wstring> windows;   // the class of every other visible top-level window of the child
    std::string stdErr;                  // what the child wrote to its standard error (UTF-8)
    std::string console;                 // what the child wrote to a console (UTF-8), e.g. its debug trace
    bool timedOut = false;               // the child was killed after timeoutMs, exitCode then
                                         // being timeoutExitCode
};

// The exit code a child is killed with when it runs past its time: "KILL" in ASCII, a code of its
// own so that a hanging program is never taken for one that failed with -1 or any other code.
const DWORD timeoutExitCode = 0x4B494C4C;

// Passes when the child ended by itself with this exit code, and says which it did otherwise.
::testing::AssertionResult exitedWith(const RunResult& result, DWORD exitCode);

// Runs a program to its end as a user would meet it. The command line is the quoted exe path, a
// blank and argsTail verbatim. The child's standard error goes to a pipe (bytes as written, line
// ends included). A console that it attaches to is a fresh screen buffer of this process (made
// when it has none), read back when the child has ended: up to 1000 lines of 2048 columns, each
// line without its trailing blanks and ended by "\n". Message boxes (class "#32770" of the
// child's process) are read and answered with OK while it runs, also on the desktop of an
// invisible window station. Both need an X display.
RunResult runProgram(const std::wstring& exe, const std::wstring& argsTail, const RunOptions& options = {});

} // namespace testing_support
