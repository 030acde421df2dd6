/*
 * Checks Executor against real child processes. The print_args fixture reports its raw command
 * line and how both the platform's splitter and its C runtime split it, so each case shows that
 * the quoting Executor applies brings every argument back exactly. A raw command line is passed
 * unchanged, and a secret one is masked in every trace and error message. The child_probe fixture
 * covers exit codes, window visibility, handle inheritance, suspended starts and job objects.
 * TRACE messages are collected with CapturingAppender and compared by exact text or by substring.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <filesystem>

#include "ErrorHandling.h"
#include "Executor.h"
#include "TestSupport.h"
#include "WinErrorHandling.h"

using testing_support::fixturePath;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::lines;

namespace {

// What a real print_args child received: its raw command line and the arguments it split off,
// once by the platform's splitter (CommandLineToArgvW) and once by its C runtime.
struct Received {
    // The raw command line exactly as the child received it, in UTF-8.
    std::string commandLine;
    // Arguments from CommandLineToArgvW, taken from args.txt up to its "--" line.
    std::vector<std::string> args;
    // Arguments as the child's C runtime split them, one line each.
    std::vector<std::string> runtimeArgs;
};

// The output paths are set in this process's environment before the child starts, so the child
// inherits them and writes its three files into dir; each call overwrites what the previous case
// wrote there.
Received runPrintArgs(const Executor& executor, const TempDir& dir) {
    ::SetEnvironmentVariableW(L"PRINT_ARGS_OUT", (dir / L"args.txt").c_str());
    ::SetEnvironmentVariableW(L"PRINT_ARGS_LINE_OUT", (dir / L"line.txt").c_str());
    ::SetEnvironmentVariableW(L"PRINT_ARGS_ARGV_OUT", (dir / L"argv.txt").c_str());
    const int code = executor.execAndWaitForExit();
    ::SetEnvironmentVariableW(L"PRINT_ARGS_LINE_OUT", nullptr);
    ::SetEnvironmentVariableW(L"PRINT_ARGS_ARGV_OUT", nullptr);
    EXPECT_EQ(0, code);
    Received received;
    received.commandLine = readFile(dir / L"line.txt");
    // args.txt holds further lines after a "--" line; only those before it are the split
    // arguments.
    for (const auto& line : lines(readFile(dir / L"args.txt"))) {
        if (line == "--") {
            break;
        }
        received.args.push_back(line);
    }
    received.runtimeArgs = lines(readFile(dir / L"argv.txt"));
    return received;
}

// Substring search over the TRACE messages, for messages that also carry a PID that is not known
// in advance.
bool traced(const testing_support::CapturingAppender& log, const std::wstring& part) {
    for (const auto& message : log.messages(L"TRACE")) {
        if (message.find(part) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

// The base message of the error the run raises, or "<no error>" when it completes.
std::string errorOf(const Executor& executor) {
    try {
        executor.execAndWaitForExit();
    } catch (const KxErrorBase& e) {
        return e.baseMessage();
    }
    return "<no error>";
}

// Ids of the running processes whose program file has this name.
std::vector<DWORD> processesNamed(const std::wstring& name) {
    std::vector<DWORD> ids;
    // A snapshot of every running process; entries are compared by file name alone, ignoring case,
    // and every match is returned.
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (::_wcsicmp(entry.szExeFile, name.c_str()) == 0) {
            ids.push_back(entry.th32ProcessID);
        }
    }
    return ids;
}

} // namespace

// For each case, the command line the child saw must equal commandLine(), and both splitters must
// return exactly the given arguments; SCOPED_TRACE names the failing case.
TEST(ExecutorCommandLineTest, ArgumentsReachARealChildExactlyAsGiven) {
    const std::vector<std::vector<std::wstring>> cases = {
        {L"/i", L"C:\\Temp Dir\\main.msi", L"TRANSFORMS=a.mst"},
        // Trailing backslashes: before the closing quote they must not escape it.
        {L"C:\\dir with blank\\", L"next"},
        {L"C:\\dir\\", L"next"},
        {L"\\\\server\\share\\\\", L"a b\\\\\\"},
        // Embedded quotes, alone, in pairs, after backslashes, and a whole argument in quotes.
        {L"x\"y z", L"say \"hi\""},
        {L"\"", L"\"\"", L"\"already quoted\"", L"\"opened only"},
        {L"a\\\"b", L"a\\\\\"b c", L"\\\""},
        // Blanks and tabs, inside, around and alone.
        {L"a b", L" lead", L"trail ", L"   "},
        {L"tab\there", L"\t", L"mixed \t both"},
        // Empty arguments, also first and last.
        {L"", L"a", L"", L"", L"b", L""},
        // Text beyond ASCII, a surrogate pair among it.
        {L"n\u00E4me \u6771", L"\U0001F600", L"Gr\u00FC\u00DFe"},
        // Backslashes in the middle stay as they are.
        {L"back\\slash", L"C:\\a\\\\b c\\d", L"\\\\\\x y"},
    };
    TempDir dir;
    const std::wstring exe = fixturePath(L"print_args");
    for (const auto& given : cases) {
        std::vector<std::string> expected;
        for (const auto& a : given) {
            expected.push_back(tstrings::toUtf8(a));
        }
        // The expected arguments are shown in UTF-8 so that a failure names its case.
        SCOPED_TRACE(testing::PrintToString(expected));
        Executor executor(exe);
        for (const auto& a : given) {
            executor.arg(a);
        }
        const Received received = runPrintArgs(executor, dir);
        EXPECT_EQ(tstrings::toUtf8(executor.commandLine()), received.commandLine);
        EXPECT_EQ(expected, received.args);
        EXPECT_EQ(expected, received.runtimeArgs);
    }
}

TEST(ExecutorCommandLineTest, PlainArgumentsStayBareAndABlankIsQuoted) {
    // msiexec splits its command line by rules of its own: what needs no quotes must get none.
    const std::wstring exe = fixturePath(L"print_args");
    // The expected line below puts the executable without quotes, which holds only when its path
    // has no blank.
    ASSERT_EQ(std::wstring::npos, exe.find(L' ')) << "the build folder must not hold a blank";
    Executor executor(exe);
    executor.arg(L"/i").arg(L"C:\\Temp Dir\\main.msi").arg(L"TRANSFORMS=a.mst").arg(L"/l*v").arg(L"C:\\logs\\");
    // For example "C:\Temp Dir\main.msi" gets quotes for its blank, while "C:\logs\" stays bare,
    // trailing backslash and all.
    EXPECT_EQ(exe + L" /i \"C:\\Temp Dir\\main.msi\" TRANSFORMS=a.mst /l*v C:\\logs\\", executor.commandLine());
}

TEST(ExecutorCommandLineTest, ExecutableWithABlankIsQuotedOnlyInTheCommandLine) {
    TempDir dir(L"with blank");
    const std::wstring exe = dir / L"print args.exe";
    // A copy whose name holds a blank, so that only the executable's part of the line needs
    // quotes.
    ASSERT_TRUE(::CopyFileW(fixturePath(L"print_args").c_str(), exe.c_str(), FALSE));
    testing_support::CapturingAppender log;
    Executor executor(exe);
    executor.arg(L"one");
    const Received received = runPrintArgs(executor, dir);
    const std::wstring expectedLine = L"\"" + exe + L"\" one";
    EXPECT_EQ(tstrings::toUtf8(expectedLine), received.commandLine);
    EXPECT_EQ(std::vector<std::string>{"one"}, received.args);
    // The trace names the path unquoted as the program, then the quoted command line.
    EXPECT_TRUE(traced(log, L"CreateProcess(" + exe + L", " + expectedLine + L") succeeded; PID=")) << exe;
}

TEST(ExecutorCommandLineTest, ARawCommandLineReachesTheChildExactly) {
    TempDir dir;
    const std::wstring exe = fixturePath(L"print_args");
    // Text that the quoting rule would change: an empty argument, a trailing backslash before a
    // quote, doubled quotes, tabs and blanks at the end.
    const std::wstring line = L"\"" + exe + L"\" /l*v \"\" PROP=\"a b\\\" Q=\"say \"\"hi\"\"\"\t\u00E4  ";
    testing_support::CapturingAppender log;
    Executor executor(exe);
    // A raw command line replaces any arguments added before it, so "ignored" appears nowhere.
    executor.arg(L"ignored").rawCommandLine(line);
    EXPECT_EQ(line, executor.commandLine());
    const Received received = runPrintArgs(executor, dir);
    EXPECT_EQ(tstrings::toUtf8(line), received.commandLine);
    EXPECT_TRUE(traced(log, L"CreateProcess(" + exe + L", " + line + L") succeeded; PID="));
}

// With secretCommandLine(true), the child still gets the real arguments, but every trace and error
// message shows ten asterisks where the command line would be.
TEST(ExecutorCommandLineTest, ASecretCommandLineReachesTheChildButNoText) {
    TempDir dir;
    const std::wstring exe = fixturePath(L"print_args");
    const std::wstring secret = L"Sesame4711";
    // Built from arguments and given whole.
    Executor fromArgs(exe);
    fromArgs.arg(L"/password").arg(secret).secretCommandLine(true);
    Executor given(exe);
    given.rawCommandLine(L"\"" + exe + L"\" /password " + secret).secretCommandLine(true);
    // One CapturingAppender per run, so each run's messages are checked on their own.
    for (const Executor* executor : {&fromArgs, &given}) {
        testing_support::CapturingAppender log;
        const Received received = runPrintArgs(*executor, dir);
        EXPECT_EQ((std::vector<std::string>{"/password", "Sesame4711"}), received.args);
        EXPECT_TRUE(traced(log, L"CreateProcess(" + exe + L", **********) succeeded; PID="));
        for (const LogEvent& event : log.events) {
            EXPECT_EQ(std::wstring::npos, event.message.find(secret)) << tstrings::toUtf8(event.message);
        }
    }
    // The failure's text, which also reaches the user's message box.
    TempDir missing(L"missing exe");
    Executor failing(missing / L"missing.exe");
    failing.arg(L"/password").arg(secret).secretCommandLine(true);
    // A start that fails masks the line too; system error 2 comes from the missing file.
    EXPECT_EQ(tstrings::toUtf8(L"CreateProcess(" + (missing / L"missing.exe") + L", **********) failed") +
                  ". System error [2](system error 2 (File not found))",
              errorOf(failing));
    // Off again, the line shows.
    failing.secretCommandLine(false);
    // The same executor, once unmasked, shows the arguments in its error message.
    EXPECT_NE(std::string::npos, errorOf(failing).find("/password Sesame4711"));
}

// Codes at or above 0x80000000 come back as negative int with the same bits, e.g. 0xFFFFFFFF gives
// -1, while the trace prints the unsigned value, here 4294967295.
TEST(ExecutorTest, ExitCodesComeBackWithAll32Bits) {
    const DWORD codes[] = {0, 1603, 0x7FFFFFFF, 0x80000000, 0xDEADBEEF, 0xFFFFFFFF};
    for (DWORD code : codes) {
        SCOPED_TRACE(code);
        testing_support::CapturingAppender log;
        const int result = Executor(fixturePath(L"child_probe")).arg(L"exit").arg(std::to_wstring(code)).execAndWaitForExit();
        EXPECT_EQ(static_cast<int>(code), result);
        EXPECT_TRUE(traced(log, L" terminated. Exit code=" + std::to_wstring(code)));
    }
}

TEST(ExecutorTest, TraceNamesThePidOfTheChild) {
    testing_support::CapturingAppender log;
    DWORD pid = 0;
    Executor(fixturePath(L"child_probe"))
        .arg(L"exit")
        .arg(L"3")
        .afterProcessCreated([&pid](HANDLE process) { pid = ::GetProcessId(process); })
        .execAndWaitForExit();
    // afterProcessCreated receives the child's process handle, from which the PID is read.
    ASSERT_NE(0u, pid);
    const auto messages = log.messages(L"TRACE");
    // A run leaves exactly two TRACE messages: the start from startProcess and the end from
    // execAndWaitForExit.
    ASSERT_EQ(2u, messages.size());
    EXPECT_NE(std::wstring::npos, messages[0].find(L") succeeded; PID=" + std::to_wstring(pid))) << messages[0];
    EXPECT_EQ(L"Process with PID=" + std::to_wstring(pid) + L" terminated. Exit code=3", messages[1]);
    EXPECT_EQ(L"Executor::startProcess", log.events[0].functionName);
    EXPECT_EQ(L"Executor::execAndWaitForExit", log.events[1].functionName);
}

TEST(ExecutorTest, FailureToStartNamesTheOptionsPathAndCommandLine) {
    TempDir dir(L"missing exe");
    const std::wstring exe = dir / L"missing.exe";
    const std::wstring line = L"\"" + exe + L"\" /i \"a b\"";
    // Each option adds its bracketed tag after "CreateProcess", always in the order suspended,
    // visible, inherit, whichever of them are set.
    const struct {
        bool suspended, visible, inherit;
        std::wstring prefix;
    } cases[] = {
        {false, false, false, L"CreateProcess("},
        {true, false, false, L"CreateProcess[suspended]("},
        {false, true, false, L"CreateProcess[visible]("},
        {false, false, true, L"CreateProcess[inherit]("},
        {true, true, true, L"CreateProcess[suspended][visible][inherit]("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        Executor executor(exe);
        executor.arg(L"/i").arg(L"a b").suspended(c.suspended).visible(c.visible).inherit(c.inherit);
        EXPECT_EQ(tstrings::toUtf8(c.prefix + exe + L", " + line + L") failed") +
                      ". System error [2](system error 2 (File not found))",
                  errorOf(executor));
    }
    try {
        // Called directly, startProcess raises an error that can be caught as std::runtime_error,
        // whose text names the function it came from.
        Executor(exe).startProcess();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find(") at Executor::startProcess(): CreateProcess(")) << e.what();
    }
}

TEST(ExecutorTest, WindowIsHiddenUnlessVisible) {
    TempDir dir;
    const std::wstring out = dir / L"startup.txt";
    // When hidden, the probe's output must be "1 " followed by SW_HIDE; when visible, only its
    // first character is checked, which must be '0'.
    Executor(fixturePath(L"child_probe")).arg(L"startup").arg(out).execAndWaitForExit();
    EXPECT_EQ("1 " + std::to_string(SW_HIDE), readFile(out));
    Executor(fixturePath(L"child_probe")).arg(L"startup").arg(out).visible(true).execAndWaitForExit();
    EXPECT_EQ('0', readFile(out).at(0));
}

TEST(ExecutorTest, HandlesReachTheChildOnlyWhenInherited) {
    // The event handle is created inheritable, so only the inherit flag decides whether the child
    // gets it.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    for (bool inherit : {false, true}) {
        SCOPED_TRACE(inherit);
        UniqueHandle event(::CreateEventW(&inheritable, TRUE, FALSE, nullptr));
        ASSERT_TRUE(event);
        wchar_t value[32];
        // The handle's value in hexadecimal, which the probe uses to signal the event.
        swprintf(value, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(event.get())));
        const int code = Executor(fixturePath(L"child_probe")).arg(L"signal").arg(value).inherit(inherit).execAndWaitForExit();
        // Signalled only through an inherited handle; without one the event stays unset and a
        // zero-time wait times out.
        EXPECT_EQ(inherit ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(event.get(), 0));
        if (inherit) {
            EXPECT_EQ(0, code);
        }
    }
}

TEST(ExecutorTest, SuspendedChildRunsOnlyWhenResumed) {
    UniqueHandle thread;
    // With a thread pointer, startProcess also returns the child's main thread, which the caller
    // must resume itself.
    const UniqueHandle process =
        Executor(fixturePath(L"child_probe")).arg(L"exit").arg(L"5").suspended(true).startProcess(&thread);
    ASSERT_TRUE(process);
    ASSERT_TRUE(thread);
    // Still suspended, the child cannot end within 300 ms.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(process.get(), 300));
    ASSERT_NE(static_cast<DWORD>(-1), ::ResumeThread(thread.get()));
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.get(), 60000));
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(5u, code);

    testing_support::CapturingAppender log;
    // execAndWaitForExit resumes a suspended child itself and traces ResumeThread().
    EXPECT_EQ(6, Executor(fixturePath(L"child_probe")).arg(L"exit").arg(L"6").suspended(true).execAndWaitForExit());
    EXPECT_TRUE(log.contains(L"TRACE", L"ResumeThread()"));
    EXPECT_TRUE(traced(log, L"CreateProcess[suspended]("));
}

TEST(ExecutorTest, ChildIsInItsJobBeforeTheCallbackAndBeforeItRuns) {
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    ASSERT_TRUE(job);
    testing_support::CapturingAppender log;
    int calls = 0;
    BOOL inJob = FALSE;
    DWORD pid = 0;
    // The child starts suspended, so when the callback checks, it is already in the job and has
    // not run yet.
    const int code = Executor(fixturePath(L"child_probe"))
                         .arg(L"exit")
                         .arg(L"7")
                         .suspended(true)
                         .jobObject(job.get())
                         .afterProcessCreated([&](HANDLE process) {
                             ++calls;
                             pid = ::GetProcessId(process);
                             ::IsProcessInJob(process, job.get(), &inJob);
                         })
                         .execAndWaitForExit();
    EXPECT_EQ(7, code);
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(inJob);
    EXPECT_TRUE(log.contains(L"TRACE", L"AssignProcessToJobObject(PID=" + std::to_wstring(pid) + L")"));
    // The job is the caller's: still usable after the run.
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    // The caller owns the job, so it must still answer queries after the run.
    EXPECT_TRUE(::QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &info, sizeof(info), nullptr));
}

TEST(ExecutorTest, FailedJobAssignment) {
    // An event handle in place of a job makes AssignProcessToJobObject fail.
    UniqueHandle notAJob(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool called = false;
    Executor executor(fixturePath(L"child_probe"));
    executor.arg(L"exit").arg(L"0").jobObject(notAJob.get()).afterProcessCreated([&called](HANDLE) { called = true; });
    const std::string message = errorOf(executor);
    // rfind with position 0 checks that the message begins with this text.
    EXPECT_EQ(0u, message.rfind("AssignProcessToJobObject() failed. System error [", 0)) << message;
    // A failed job assignment raises before the callback is reached.
    EXPECT_FALSE(called);
}

// When the job assignment or the callback fails, the suspended child must be ended and not left
// waiting.
TEST(ExecutorTest, ASuspendedChildThatCannotGoOnIsEnded) {
    TempDir dir;
    UniqueHandle notAJob(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const struct {
        const wchar_t* name;
        bool intoBadJob;
        bool failingCallback;
        std::string message;
    } cases[] = {
        {L"job", true, false, "AssignProcessToJobObject() failed. System error ["},
        {L"callback", false, true, "the callback failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.name));
        // A copy of its own, so that the child can be told from every other process.
        const std::wstring name = L"suspended-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + c.name + L".exe";
        // CopyFileW with TRUE refuses to overwrite an existing file, so each name must be new.
        ASSERT_TRUE(::CopyFileW(fixturePath(L"child_probe").c_str(), (dir / name).c_str(), TRUE));
        Executor executor(dir / name);
        executor.arg(L"exit").arg(L"0").suspended(true);
        if (c.intoBadJob) {
            executor.jobObject(notAJob.get());
        }
        if (c.failingCallback) {
            executor.afterProcessCreated([](HANDLE) { KX_THROW("the callback failed"); });
        }
        const std::string message = errorOf(executor);
        EXPECT_EQ(0u, message.rfind(c.message, 0)) << message;
        std::vector<DWORD> left = processesNamed(name);
        // Polls up to 50 times, 100 ms apart, about 5 s in all, for the child to disappear.
        for (int i = 0; i < 50 && !left.empty(); ++i) {
            ::Sleep(100);
            left = processesNamed(name);
        }
        EXPECT_TRUE(left.empty()) << "the child still waits";
        // Ends whatever child is left, so that later cases do not find it.
        for (const DWORD pid : left) {
            UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
            ::TerminateProcess(process.get(), 1);
            ::WaitForSingleObject(process.get(), 5000);
        }
    }
}
