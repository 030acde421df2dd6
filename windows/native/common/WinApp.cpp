#include "WinApp.h"

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "TextFileAppend.h"
#include "WinSysInfo.h"

namespace {

// Shows the last-error text in a message box. A run that may show none (silent or no-modal
// arguments, a window station nobody sees) would wait on it for ever: the text goes to the log
// file that its arguments name instead, if any, where administrators look for the reason. A report
// of an error raised here comes back through the logger; it must not open a second box.
class LastErrorGuiLogAppender : public LogAppender {
public:
    void append(const LogEvent&) override {
        if (busy) {
            return;
        }
        busy = true;
        try {
            const std::string* last = app::lastErrorMessage();
            const std::wstring text = tstrings::TextBuilder(last ? *last : std::string()).str();
            if (SysInfo::getUiRequest() == SysInfo::UiRequest::FULL) {
                const std::wstring title = app::internal::errorBoxTitle(SysInfo::getProcessModulePath);
                ::MessageBoxW(nullptr, text.c_str(), title.empty() ? nullptr : title.c_str(), MB_ICONERROR);
            } else {
                const std::wstring logFile = SysInfo::logFileOf(SysInfo::getMsiexecArgs());
                if (!logFile.empty()) {
                    FileUtils::appendText(logFile, text);
                }
            }
        } catch (const std::runtime_error& e) {
            KX_REPORT_CAUGHT(e);
        } catch (...) {
            KX_REPORT_UNKNOWN();
        }
        busy = false;
    }

private:
    bool busy = false;
};

struct StreamCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};

// One standard stream reopened on the console.
class Channel {
public:
    explicit Channel(FILE* stream) : stream(stream) {
        FILE* reopened = nullptr;
        if (stream == stdin) {
            ::_wfreopen_s(&reopened, L"CONIN$", L"r", stream);
        } else {
            ::_wfreopen_s(&reopened, L"CONOUT$", L"w", stream);
        }
        this->reopened.reset(reopened);
        std::ios::sync_with_stdio(true);
    }

    ~Channel() {
        try {
            reopened.reset();
            std::ios::sync_with_stdio(true);
        } catch (const std::runtime_error& e) {
            KX_REPORT_CAUGHT(e);
        } catch (...) {
            KX_REPORT_UNKNOWN();
        }
    }

    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

private:
    std::unique_ptr<FILE, StreamCloser> reopened;
    FILE* stream;
};

// Attaches to the parent's console, or makes one, and connects standard output and error to it.
class Console {
public:
    Console() {
        if (::AttachConsole(ATTACH_PARENT_PROCESS) || ::AllocConsole()) {
            out.reset(new Channel(stdout));
            err.reset(new Channel(stderr));
        }
    }

    ~Console() {
        err.reset();
        out.reset();
    }

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

private:
    std::unique_ptr<Channel> out;
    std::unique_ptr<Channel> err;
};

} // namespace

namespace app {

namespace internal {

std::wstring errorBoxTitle(std::wstring (*programPath)()) {
    try {
        return FileUtils::fileName(programPath());
    } catch (const std::runtime_error& e) {
        KX_REPORT_CAUGHT(e);
    } catch (...) {
        KX_REPORT_UNKNOWN();
    }
    return std::wstring();
}

} // namespace internal

int wlaunch(const std::nothrow_t&, LauncherFunc func) {
    std::unique_ptr<Console> console;
    try {
        if (isDebugEnabled()) {
            console.reset(new Console());
        }
    } catch (const std::runtime_error& e) {
        KX_REPORT_CAUGHT(e);
    } catch (...) {
        KX_REPORT_UNKNOWN();
    }

    LastErrorGuiLogAppender messageBox;
    TeeLogAppender tee(processLastErrorAppender(), &messageBox);
    return launch(std::nothrow, func, &tee);
}

} // namespace app
