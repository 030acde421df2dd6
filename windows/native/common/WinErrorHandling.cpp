/*
 * Builds the text of SysError and turns platform error codes into readable descriptions. A
 * SysError's message is made once, in makeMessage, from the caller's text, a label, the code and
 * systemMessageText, which looks first in the module holding the failing function and then in the
 * system's table. systemReasonOf picks the reason for any exception: the stored code, nothing for
 * the program's own errors, or the runtime's errno text. debugBreakDialog pauses the thread when
 * the environment asks for it.
 */
#include "WinErrorHandling.h"

#include <cerrno>
#include <cwchar>
#include <sstream>

#include "FileUtils.h"
#include "Log.h"
#include "UniqueHandle.h"
#include "WinSysInfo.h"

namespace {

// For msg "Open failed", label "System error" and code 5 the detail is "System error [5](system
// error 5 (...))", which joinMessages then joins to msg.
std::string makeMessage(const std::string& msg, const char* label, const void* address, DWORD errorCode) {
    std::ostringstream detail;
    detail << (label ? label : "Some error") << " [" << errorCode << "]";

    HMODULE module = nullptr;
    bool describe = true;
    if (address) {
        // The address is that of a function. These flags find the module that holds it without
        // taking a reference, so nothing has to be released, and FormatMessage can then use that
        // module's own message table.
        if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  static_cast<LPCWSTR>(address), &module)) {
            module = nullptr;
            // Without the module the description is left out entirely; it is not looked up in the
            // system table instead.
            describe = false;
            KX_LOG(WARNING, tstrings::TextBuilder() << "GetModuleHandleEx() failed for "
                                                    << tstrings::format(L"%p", address) << " address.");
        }
    }
    if (describe) {
        detail << "(" << tstrings::toUtf8(describeSystemError(errorCode, module)) << ")";
    }
    return joinMessages(msg, detail.str());
}

} // namespace

SysError::SysError(const tstrings::TextBuilder& msg, const void* address, DWORD errorCode, const char* label)
    : std::runtime_error(makeMessage(msg.utf8(), label, address, errorCode)), errorCode(errorCode) {}

// For an exception of neither kind the text reflects errno at the time of this call, not at the
// time the exception was thrown.
std::wstring systemReasonOf(const std::exception& e) {
    if (const auto* sysError = dynamic_cast<const SysError*>(&e)) {
        return systemMessageText(sysError->code());
    }
    if (dynamic_cast<const KxErrorBase*>(&e)) {
        return std::wstring();
    }
    return tstrings::fromUtf8(crtErrorText());
}

std::wstring describeSystemError(DWORD code, HMODULE module) {
    tstrings::TextBuilder text;
    text << L"system error " << static_cast<unsigned long>(code) << L" (" << systemMessageText(code, module) << L")";
    return text.str();
}

std::wstring systemMessageText(DWORD code, HMODULE module) {
    // Runs at most twice. With a module, its table and the system's are searched together. If that
    // finds nothing, the module is dropped and the system alone is asked, and after that the fixed
    // text is returned.
    for (;;) {
        DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
        if (module) {
            flags |= FORMAT_MESSAGE_FROM_HMODULE;
        }
        LPWSTR buffer = nullptr;
        const DWORD n = ::FormatMessageW(flags, module, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
        // Frees the buffer FormatMessage allocated on every path out of this pass, including a
        // null buffer when the call failed.
        const LocalMemory owner(buffer);
        if (n > 0 && buffer) {
            // Control characters such as the CR LF ending become blanks, and then blanks and stops
            // are cut from the end, so "Text.\r\n" ends as "Text".
            for (DWORD i = 0; i < n; ++i) {
                if (buffer[i] < 32) {
                    buffer[i] = L' ';
                }
            }
            for (DWORD i = n; i >= 1; --i) {
                const wchar_t c = buffer[i];
                if (c != L' ' && c >= 32 && c != L'.') {
                    break;
                }
                buffer[i] = L'\0';
            }
            return std::wstring(buffer);
        }
        if (!module) {
            return L"No description available";
        }
        module = nullptr;
    }
}

std::wstring describeComError(HRESULT hr) {
    const DWORD value = static_cast<DWORD>(hr);
    // A Win32 code wrapped in an HRESULT is unwrapped for the lookup. 0x80070005 has facility 7,
    // FACILITY_WIN32, so code 5 is described, while the text still shows the full value.
    const DWORD code = ((value >> 16) & 0x1FFF) == FACILITY_WIN32 ? (value & 0xFFFF) : value;
    return tstrings::format(L"COM error 0x%08X (%s)", value, systemMessageText(code).c_str());
}

void debugBreakDialog(const SourceSite& site, const std::wstring& name, const std::wstring& token) {
    if (!SysInfo::isEnvVariableSet(name)) {
        return;
    }
    const std::wstring value = SysInfo::getEnvVariable(std::nothrow, name, std::wstring());
    // The value "*" matches every token. Any other value must hold the token as a substring, so
    // one variable can name several sites.
    if (value == L"*" || value.find(token) != std::wstring::npos) {
        const std::runtime_error reason("debug break. Reason: environment variable " + tstrings::toUtf8(name) + " is set.");
        const std::wstring text = tstrings::fromUtf8(makeSiteMessage(reason, site));
        // The box is task modal, so the calling thread waits until it is closed. Its title is the
        // current module's file name.
        const std::wstring title = FileUtils::fileName(SysInfo::getCurrentModulePath());
        ::MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_TASKMODAL);
    }
}

// The runtime's own wide text, so that the description is the platform's.
std::string crtErrorText() {
    wchar_t buffer[2048] = {};
    if (_wcserror_s(buffer, sizeof(buffer) / sizeof(buffer[0]), errno) != 0) {
        return std::string();
    }
    return tstrings::toUtf8(buffer);
}
