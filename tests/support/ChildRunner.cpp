#include "ChildRunner.h"

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "InvisibleDesktop.h"
#include "UniqueHandle.h"
#include "tstrings.h"

namespace testing_support {

namespace {

// Wide enough that no trace line wraps, high enough for a whole setup run.
const SHORT consoleColumns = 2048;
const SHORT consoleRows = 1000;
const DWORD pollMs = 20;

[[noreturn]] void fail(const std::string& what, const std::string& hint = "") {
    throw std::runtime_error("runProgram: " + what + " failed, error " + std::to_string(::GetLastError()) + hint);
}

// Under Wine a console made without an X display is there but does not work.
[[noreturn]] void consoleFail(const std::string& what) {
    fail(what, " (a console needs an X display under Wine: is DISPLAY set?)");
}

bool sameName(const std::wstring& entry, const std::wstring& name) {
    // "=C:=C:\..." entries keep their leading '=' as part of the name.
    const auto eq = entry.find(L'=', 1);
    return tstrings::equals(entry.substr(0, eq), name, tstrings::IGNORE_CASE);
}

// This process's environment with the options applied, as a block for CreateProcessW.
std::vector<wchar_t> environmentBlock(const RunOptions& options) {
    std::vector<std::wstring> entries;
    wchar_t* const strings = ::GetEnvironmentStringsW();
    if (!strings) {
        fail("GetEnvironmentStrings");
    }
    for (const wchar_t* p = strings; *p; p += std::wcslen(p) + 1) {
        entries.emplace_back(p);
    }
    ::FreeEnvironmentStringsW(strings);

    auto unset = [&entries](const std::wstring& name) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&name](const std::wstring& e) { return sameName(e, name); }),
                      entries.end());
    };
    auto set = [&](const std::wstring& name, const std::wstring& value) {
        unset(name);
        entries.push_back(name + L"=" + value);
    };
    for (const auto& name : options.unsetEnv) {
        unset(name);
    }
    if (!options.tempDir.empty()) {
        set(L"TMP", options.tempDir);
        set(L"TEMP", options.tempDir);
    }
    for (const auto& variable : options.env) {
        set(variable.first, variable.second);
    }
    // The platform expects the block sorted by name without regard to case.
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return tstrings::toLower(a.substr(0, a.find(L'=', 1))) < tstrings::toLower(b.substr(0, b.find(L'=', 1)));
    });

    std::vector<wchar_t> block;
    for (const auto& e : entries) {
        block.insert(block.end(), e.begin(), e.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// A screen buffer of this process's console, made active once and cleared before each run, so
// that a child that attaches to our console writes into it and nothing else. Wine's console host
// now and then crashes when screen buffers are switched and closed run after run, so there is one
// for the life of the process.
//
// The console runs in ISO 8859-1, which keeps every byte written as the character of the same
// value, and the screen is turned back into those bytes when it is read. A UTF-8 console would
// do, were it not for the C runtime: its unbuffered standard error hands the console one byte at
// a time, and a lone byte of a multi-byte sequence is no UTF-8 at all.
class ConsoleCapture {
public:
    ConsoleCapture() {
        UniqueHandle current(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
        if (!current) {
            // Started from a Linux shell without a terminal, Wine gives the process a console
            // that cannot be opened; it must be let go before a usable one can be made.
            ::FreeConsole();
            if (!::AllocConsole()) {
                consoleFail("AllocConsole");
            }
            current.reset(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
            if (!current) {
                consoleFail("CreateFile(CONOUT$)");
            }
        }
        buffer.reset(::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr));
        if (!buffer) {
            consoleFail("CreateConsoleScreenBuffer");
        }
        if (!::SetConsoleScreenBufferSize(buffer.get(), COORD{consoleColumns, consoleRows})) {
            consoleFail("SetConsoleScreenBufferSize");
        }
        if (!::SetConsoleOutputCP(latin1)) {
            consoleFail("SetConsoleOutputCP");
        }
        if (!::SetConsoleActiveScreenBuffer(buffer.get())) {
            consoleFail("SetConsoleActiveScreenBuffer");
        }
    }

    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Made on first use and never torn down: the console ends with the process.
    static ConsoleCapture& instance() {
        static ConsoleCapture* capture = new ConsoleCapture();
        return *capture;
    }

    // Blanks the whole buffer and puts the cursor home.
    void clear() {
        DWORD written = 0;
        const DWORD cells = static_cast<DWORD>(consoleColumns) * static_cast<DWORD>(consoleRows);
        if (!::FillConsoleOutputCharacterW(buffer.get(), L' ', cells, COORD{0, 0}, &written)) {
            consoleFail("FillConsoleOutputCharacter");
        }
        if (!::SetConsoleCursorPosition(buffer.get(), COORD{0, 0})) {
            consoleFail("SetConsoleCursorPosition");
        }
    }

    // Every row up to the cursor, trailing blanks removed, one line each, in UTF-8.
    std::string text() const {
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        if (!::GetConsoleScreenBufferInfo(buffer.get(), &info)) {
            consoleFail("GetConsoleScreenBufferInfo");
        }
        std::string all;
        std::vector<wchar_t> row(static_cast<size_t>(info.dwSize.X));
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            if (!::ReadConsoleOutputCharacterW(buffer.get(), row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read)) {
                consoleFail("ReadConsoleOutputCharacter");
            }
            std::wstring line(row.data(), read);
            line.erase(line.find_last_not_of(L' ') + 1);
            all += rowBytes(line);
            if (y < info.dwCursorPosition.Y) {
                all += "\n";
            }
        }
        return all;
    }

private:
    static const UINT latin1 = 28591;

    // The bytes a row was written with. Characters beyond U+00FF were written as wide text and
    // go as UTF-8; a row whose bytes are not UTF-8 was wide text too.
    static std::string rowBytes(const std::wstring& row) {
        std::string bytes;
        for (size_t i = 0; i < row.size();) {
            if (row[i] <= 0xFF) {
                bytes += static_cast<char>(row[i]);
                ++i;
            } else {
                size_t end = i;
                while (end < row.size() && row[end] > 0xFF) {
                    ++end;
                }
                bytes += tstrings::toUtf8(row.substr(i, end - i));
                i = end;
            }
        }
        if (!bytes.empty() && tstrings::fromUtf8(bytes).empty()) {
            return tstrings::toUtf8(row);
        }
        return bytes;
    }

    UniqueHandle buffer;
};

// Reads, answers and forgets the child's message boxes, and notes its other windows.
class BoxCloser {
public:
    BoxCloser(DWORD pid, RunResult& result, HDESK desktop) : pid(pid), result(&result), desktop(desktop) {}

    void poll() {
        // Forget closed windows so that a later box with a reused handle is read again.
        for (auto it = seen.begin(); it != seen.end();) {
            it = ::IsWindow(*it) ? std::next(it) : seen.erase(it);
        }
        if (desktop) {
            ::EnumDesktopWindows(desktop, &BoxCloser::visit, reinterpret_cast<LPARAM>(this));
        } else {
            ::EnumWindows(&BoxCloser::visit, reinterpret_cast<LPARAM>(this));
        }
    }

private:
    static BOOL CALLBACK visit(HWND window, LPARAM self) {
        reinterpret_cast<BoxCloser*>(self)->consider(window);
        return TRUE;
    }

    void consider(HWND window) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t className[64] = {};
        ::GetClassNameW(window, className, 64);
        // A box becomes visible only once its texts are set.
        if (owner != pid || !::IsWindowVisible(window) || seen.count(window)) {
            return;
        }
        seen.insert(window);
        if (std::wstring(className) != L"#32770") {
            result->windows.push_back(className);
            return;
        }
        MessageBoxInfo info;
        info.title = windowText(window);
        const HWND textItem = ::GetDlgItem(window, 0xFFFF);
        if (textItem) {
            info.text = windowText(textItem);
        }
        result->boxes.push_back(info);
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    }

    static std::wstring windowText(HWND window) {
        std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1);
        const int n = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
        return std::wstring(text.data(), static_cast<size_t>(std::max(n, 0)));
    }

    DWORD pid;
    RunResult* result;
    HDESK desktop;
    std::set<HWND> seen;
};

// Takes what is in the pipe now, without blocking.
void drain(HANDLE pipe, std::string& out) {
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) {
            return;
        }
        std::vector<char> chunk(available);
        DWORD read = 0;
        if (!::ReadFile(pipe, chunk.data(), available, &read, nullptr) || read == 0) {
            return;
        }
        out.append(chunk.data(), read);
    }
}

} // namespace

RunResult runProgram(const std::wstring& exe, const std::wstring& argsTail, const RunOptions& options) {
    RunResult result;

    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 1 << 16)) {
        fail("CreatePipe");
    }
    UniqueHandle errRead(readEnd);
    UniqueHandle errWrite(writeEnd);
    ::SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
    UniqueHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                   OPEN_EXISTING, 0, nullptr));
    if (!nul) {
        fail("CreateFile(NUL)");
    }

    ConsoleCapture& console = ConsoleCapture::instance();
    console.clear();

    std::wstring commandLine = L"\"" + exe + L"\" " + argsTail;
    std::vector<wchar_t> writableLine(commandLine.begin(), commandLine.end());
    writableLine.push_back(L'\0');
    std::vector<wchar_t> environment = environmentBlock(options);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.get();
    startup.hStdOutput = nul.get();
    startup.hStdError = errWrite.get();
    std::unique_ptr<InvisibleDesktop> invisible;
    if (options.invisibleWindowStation) {
        invisible.reset(new InvisibleDesktop());
        startup.lpDesktop = &invisible->name()[0];
    }
    PROCESS_INFORMATION info = {};
    // A GUI child under Wine would otherwise share our console from the start, where on Windows
    // it has none until it attaches to ours.
    if (!::CreateProcessW(exe.c_str(), writableLine.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS,
                          environment.data(), nullptr, &startup, &info)) {
        const DWORD error = ::GetLastError();
        throw std::runtime_error("runProgram: CreateProcess(" + tstrings::toUtf8(commandLine) + ") failed, error " +
                                 std::to_string(error));
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    // Only the child holds the write end now: the pipe ends when the child and its heirs close it.
    errWrite.reset();

    BoxCloser boxes(info.dwProcessId, result, invisible ? invisible->get() : nullptr);
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        const DWORD wait = ::WaitForSingleObject(process.get(), pollMs);
        drain(errRead.get(), result.stdErr);
        if (wait == WAIT_OBJECT_0) {
            break;
        }
        boxes.poll();
        if (::GetTickCount64() - start > options.timeoutMs) {
            ::TerminateProcess(process.get(), timeoutExitCode);
            ::WaitForSingleObject(process.get(), 10000);
            result.timedOut = true;
            break;
        }
    }
    drain(errRead.get(), result.stdErr);
    ::GetExitCodeProcess(process.get(), &result.exitCode);
    result.console = console.text();
    return result;
}

::testing::AssertionResult exitedWith(const RunResult& result, DWORD exitCode) {
    if (result.timedOut) {
        return ::testing::AssertionFailure() << "the child was killed at its time limit, with no exit code of its own";
    }
    if (result.exitCode != exitCode) {
        std::ostringstream text;
        text << std::hex << std::showbase << "the child exited with " << result.exitCode << ", not " << exitCode;
        return ::testing::AssertionFailure() << text.str();
    }
    return ::testing::AssertionSuccess();
}

} // namespace testing_support
