// A GUI program that runs one routine, chosen by its first argument, under the launch frame, and
// exits like the setup program: -1 unless the routine stored a code.
#include <windows.h>

#include <new>
#include <stdexcept>

#include "WinApp.h"
#include "WinErrorHandling.h"
#include "WinSysInfo.h"

namespace {

int exitCode = -1;

// A log that fails on every event.
class FailingLogAppender : public LogAppender {
public:
    void append(const LogEvent&) override { throw std::runtime_error("the log failed"); }
};

void routine() {
    const auto args = SysInfo::getCommandArgs(SysInfo::EXCLUDE_PROGRAM_NAME);
    const std::wstring what = args.empty() ? std::wstring() : args[0];
    if (what == L"ok") {
        exitCode = 0;
    } else if (what == L"syserror") {
        const std::wstring path = L"C:\\no such folder\\f\u00E4\u6771.txt";
        if (!::DeleteFileW(path.c_str())) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "DeleteFile(" << path << ") failed", ::DeleteFileW);
        }
    } else if (what == L"runtime") {
        errno = ENOENT;
        throw std::runtime_error("plain runtime error");
    } else if (what == L"log-fails") {
        // The frame's report of this error then fails as well.
        static FailingLogAppender failingLog;
        defaultLogger().setAppender(&failingLog);
        KX_THROW("failed with a failing log");
    } else if (what == L"undecodable") {
        KX_THROW("bad \xE0\x80\x80 text");
    } else if (what == L"code-then-error") {
        exitCode = 1603;
        KX_THROW("failed after storing a code");
    } else {
        throw 42;
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    app::wlaunch(std::nothrow, routine);
    return exitCode;
}
