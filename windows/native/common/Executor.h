#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "UniqueHandle.h"

// Starts one child process from an executable path and a list of arguments. Unless it is given
// whole, the command line is put together so that each argument reaches the child exactly as
// given, by the platform's rules for splitting a command line (CommandLineToArgvW, the C
// runtime): quotes, backslashes, blanks and empty arguments included.
class Executor {
public:
    explicit Executor(const std::wstring& executablePath);

    Executor& arg(const std::wstring& value);
    // The child's whole command line, passed exactly as given instead of the one made from the
    // executable path and the arguments: for a caller that hands on text it must not re-quote.
    Executor& rawCommandLine(const std::wstring& line);
    // When true, the trace and the error texts show "**********" in place of the command line:
    // for a child handed a secret (a password for a tool) in its arguments.
    Executor& secretCommandLine(bool value);
    // When false (the default) the child's window is hidden and it gets no console window.
    Executor& visible(bool value);
    Executor& inherit(bool value);
    Executor& suspended(bool value);
    // The job is not owned: it is neither created nor closed here.
    Executor& jobObject(HANDLE job);
    // Called with the new process handle once the child is in its job, before it is resumed.
    Executor& afterProcessCreated(std::function<void(HANDLE)> callback);

    std::wstring commandLine() const;

    // The caller owns the returned process handle; the thread handle goes to threadHandle when
    // given and is closed otherwise.
    UniqueHandle startProcess(UniqueHandle* threadHandle = nullptr) const;

    // Starts the child (resuming it when suspended), waits without a time limit and answers its
    // 32-bit exit code.
    int execAndWaitForExit() const;

private:
    bool showWindow;
    bool inheritHandles;
    bool startSuspended;
    HANDLE job;
    std::vector<std::wstring> args;
    std::wstring executable;
    std::function<void(HANDLE)> onProcessCreated;
    bool useRawCommandLine;
    std::wstring givenCommandLine;
    bool hideCommandLine;
};
