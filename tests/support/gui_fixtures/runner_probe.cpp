// A GUI program that does what its arguments say, in order, so that the child runner can be
// checked against known behaviour:
//   box <title> <text>   shows a message box and waits for it to close
//   stderr <text>        writes the text and a line end to standard error (UTF-8)
//   console <text>       attaches to the parent's console (or makes one) and writes the text and a
//                        line end to it through a reopened, unbuffered standard output (UTF-8
//                        bytes, handed over one at a time as the runtime does for standard error)
//   wconsole <text>      writes the text and a line end to the console as wide text
//   env <name>           writes "<name>=<value>" or "<name> unset" to standard error
//   cmdline              writes the raw command line to standard error
//   sleep <ms>           waits
//   exit <code>          ends with the code (decimal, or hexadecimal after 0x)
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "WinSysInfo.h"

namespace {

void writeLine(FILE* stream, const std::wstring& text) {
    const std::string bytes = tstrings::toUtf8(text) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void attachConsole() {
    static bool attached = false;
    if (!attached) {
        attached = ::AttachConsole(ATTACH_PARENT_PROCESS) || ::AllocConsole();
        FILE* reopened = nullptr;
        ::_wfreopen_s(&reopened, L"CONOUT$", L"w", stdout);
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
}

void toConsole(const std::wstring& text) {
    attachConsole();
    writeLine(stdout, text);
}

void toConsoleWide(const std::wstring& text) {
    attachConsole();
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    const std::wstring line = text + L"\n";
    DWORD written = 0;
    ::WriteConsoleW(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(console);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    const auto args = SysInfo::getCommandArgs(SysInfo::EXCLUDE_PROGRAM_NAME);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& what = args[i];
        auto next = [&]() { return i + 1 < args.size() ? args[++i] : std::wstring(); };
        if (what == L"box") {
            const std::wstring title = next();
            const std::wstring text = next();
            ::MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_ICONERROR);
        } else if (what == L"stderr") {
            writeLine(stderr, next());
        } else if (what == L"console") {
            toConsole(next());
        } else if (what == L"wconsole") {
            toConsoleWide(next());
        } else if (what == L"env") {
            const std::wstring name = next();
            bool unset = !SysInfo::isEnvVariableSet(name);
            writeLine(stderr, unset ? name + L" unset" : name + L"=" + SysInfo::getEnvVariable(name));
        } else if (what == L"cmdline") {
            writeLine(stderr, ::GetCommandLineW());
        } else if (what == L"sleep") {
            ::Sleep(std::wcstoul(next().c_str(), nullptr, 0));
        } else if (what == L"exit") {
            return static_cast<int>(std::wcstoul(next().c_str(), nullptr, 0));
        }
    }
    return 0;
}
