#include "Executor.h"

#include "HiddenValue.h"
#include "Log.h"
#include "WinErrorHandling.h"
#include "tstrings.h"

namespace {

// The program name is read up to the next double quote with its backslashes taken as they are,
// so a path (which holds no quote) needs quotes only for a blank or a tab.
std::wstring quoteProgramName(const std::wstring& path) {
    if (path.find_first_of(L" \t") == std::wstring::npos) {
        return path;
    }
    return L"\"" + path + L"\"";
}

// Quotes an argument so that the child's CommandLineToArgvW and C runtime give it back exactly.
// A bare argument stays bare, which keeps the line readable and suits msiexec's own parser. In
// quotes, a run of backslashes is doubled where a quote follows it (an embedded quote, which is
// escaped, or the closing one) and left alone elsewhere; an empty argument becomes "".
std::wstring quoteArg(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(c);
        backslashes = 0;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// Ends a child started suspended unless it is handed on: one that can no longer be put in its
// job or resumed would otherwise wait for ever, never running.
class EndSuspendedChild {
public:
    EndSuspendedChild(HANDLE process, bool suspended) : process(suspended ? process : nullptr) {}
    ~EndSuspendedChild() {
        if (process) {
            ::TerminateProcess(process, ERROR_PROCESS_ABORTED);
        }
    }

    EndSuspendedChild(const EndSuspendedChild&) = delete;
    EndSuspendedChild& operator=(const EndSuspendedChild&) = delete;

    void handedOn() { process = nullptr; }

private:
    HANDLE process;
};

} // namespace

Executor::Executor(const std::wstring& executablePath)
    : showWindow(false), inheritHandles(false), startSuspended(false), job(nullptr), executable(executablePath),
      useRawCommandLine(false), hideCommandLine(false) {}

Executor& Executor::arg(const std::wstring& value) {
    args.push_back(value);
    return *this;
}

Executor& Executor::rawCommandLine(const std::wstring& line) {
    givenCommandLine = line;
    useRawCommandLine = true;
    return *this;
}

Executor& Executor::secretCommandLine(bool value) {
    hideCommandLine = value;
    return *this;
}

Executor& Executor::visible(bool value) {
    showWindow = value;
    return *this;
}

Executor& Executor::inherit(bool value) {
    inheritHandles = value;
    return *this;
}

Executor& Executor::suspended(bool value) {
    startSuspended = value;
    return *this;
}

Executor& Executor::jobObject(HANDLE value) {
    job = value;
    return *this;
}

Executor& Executor::afterProcessCreated(std::function<void(HANDLE)> callback) {
    onProcessCreated = std::move(callback);
    return *this;
}

std::wstring Executor::commandLine() const {
    if (useRawCommandLine) {
        return givenCommandLine;
    }
    std::vector<std::wstring> items;
    items.push_back(quoteProgramName(executable));
    for (const auto& item : args) {
        items.push_back(quoteArg(item));
    }
    return tstrings::join(items.begin(), items.end(), L" ");
}

UniqueHandle Executor::startProcess(UniqueHandle* threadHandle) const {
    const std::wstring cmdline = commandLine();
    // CreateProcessW may write into its command line.
    std::vector<wchar_t> writableCmdline(cmdline.begin(), cmdline.end());
    writableCmdline.push_back(L'\0');

    STARTUPINFOW startupInfo = {};
    startupInfo.cb = sizeof(startupInfo);
    DWORD creationFlags = 0;
    if (startSuspended) {
        creationFlags = CREATE_SUSPENDED;
    }
    if (!showWindow) {
        startupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startupInfo.wShowWindow = SW_HIDE;
        creationFlags |= CREATE_NO_WINDOW;
    }
    PROCESS_INFORMATION processInfo = {};

    // Built in every case: it is the trace on success and the message on failure.
    tstrings::TextBuilder description;
    description << "CreateProcess";
    if (startSuspended) {
        description << "[suspended]";
    }
    if (showWindow) {
        description << "[visible]";
    }
    if (inheritHandles) {
        description << "[inherit]";
    }
    description << "(" << executable << ", " << (hideCommandLine ? hiddenValueMask : cmdline) << ")";

    if (!::CreateProcessW(executable.c_str(), writableCmdline.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE,
                          creationFlags, nullptr, nullptr, &startupInfo, &processInfo)) {
        const DWORD error = ::GetLastError();
        description << " failed";
        KX_THROW_SYS_ERROR(description, ::CreateProcessW, error);
    }
    UniqueHandle process(processInfo.hProcess);
    UniqueHandle thread(processInfo.hThread);
    EndSuspendedChild endOnFailure(process.get(), startSuspended);

    description << " succeeded; PID=" << static_cast<unsigned long>(processInfo.dwProcessId);
    KX_LOG(TRACE, description);

    if (threadHandle) {
        *threadHandle = std::move(thread);
    } else {
        thread.reset();
    }

    if (job) {
        KX_LOG(TRACE, tstrings::TextBuilder()
                          << "AssignProcessToJobObject(PID=" << static_cast<unsigned long>(processInfo.dwProcessId) << ")");
        if (!::AssignProcessToJobObject(job, process.get())) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "AssignProcessToJobObject() failed", ::AssignProcessToJobObject);
        }
    }

    if (onProcessCreated) {
        onProcessCreated(process.get());
    }
    endOnFailure.handedOn();
    return process;
}

int Executor::execAndWaitForExit() const {
    UniqueHandle thread;
    const UniqueHandle process = startProcess(&thread);

    if (startSuspended) {
        EndSuspendedChild endOnFailure(process.get(), true);
        KX_LOG(TRACE, tstrings::TextBuilder() << "ResumeThread()");
        if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "ResumeThread() failed", ::ResumeThread);
        }
        endOnFailure.handedOn();
    }

    if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "WaitForSingleObject() failed", ::WaitForSingleObject);
    }

    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process.get(), &exitCode)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetExitCodeProcess() failed", ::GetExitCodeProcess);
    }

    const DWORD pid = ::GetProcessId(process.get());
    if (pid == 0) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetProcessId() failed.", ::GetProcessId);
    }

    KX_LOG(TRACE, tstrings::TextBuilder() << "Process with PID=" << static_cast<unsigned long>(pid)
                                          << " terminated. Exit code=" << static_cast<unsigned long>(exitCode));
    return static_cast<int>(exitCode);
}
