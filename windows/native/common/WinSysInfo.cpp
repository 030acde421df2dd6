/*
 * Answers questions about the running process and its surroundings: the command line, environment
 * variables, system and temporary directories, module paths, elevation and whether a UI may be
 * shown. The queries grow their buffers until the system's reply fits, and throw a SysError with
 * the last error when the system refuses. Elevation can be replaced for a scope through
 * internal::ElevationSubstitute, which sets the shared elevationSubstitute pointer that
 * isProcessElevated checks first.
 */
#include "WinSysInfo.h"

#include <shellapi.h>

#include <vector>

#include "FileUtils.h"
#include "UniqueHandle.h"
#include "WinErrorHandling.h"
#include "WinFileUtils.h"

namespace SysInfo {

namespace {

// Null means the token is asked. Only ElevationSubstitute sets and restores it.
bool (*elevationSubstitute)() = nullptr;

std::wstring getModulePath(HMODULE module) {
    std::vector<wchar_t> buffer(260);
    DWORD n;
    for (;;) {
        n = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A truncated name comes back as the full buffer size, so n equal to the size means the
        // buffer must grow: 260, then 520, then 1040 and so on.
        if (n < buffer.size()) {
            break;
        }
        buffer.assign(buffer.size() * 2, L'\0');
    }
    if (n == 0) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetModuleFileName failed", ::GetModuleFileNameW);
    }
    return std::wstring(buffer.data(), n);
}

std::wstring getEnvVariableImpl(const std::wstring& name, bool* failed) {
    std::vector<wchar_t> buffer(10);
    ::SetLastError(0);
    DWORD n = ::GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        if (failed) {
            *failed = true;
            return std::wstring();
        }
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetEnvironmentVariable(" << name << ") failed. Variable not set",
                            ::GetEnvironmentVariableW);
    }
    // When the buffer is too small, the reply is the size needed, terminator included. A value of
    // 10 characters gives 11, and the second call uses 11 units.
    if (n > buffer.size()) {
        buffer.assign(n, L'\0');
        n = ::GetEnvironmentVariableW(name.c_str(), buffer.data(), n);
        if (::GetLastError() != 0) {
            if (failed) {
                *failed = true;
                return std::wstring();
            }
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetEnvironmentVariable(" << name << ") failed",
                                ::GetEnvironmentVariableW);
        }
    }
    if (failed) {
        *failed = false;
    }
    return std::wstring(buffer.data());
}

template <class Query>
std::wstring getSystemDirImpl(Query query, const char* label) {
    std::vector<wchar_t> buffer(260);
    // The first reply, if too large, gives the size needed and the second must fit. A second reply
    // that still does not fit leads to the final throw.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const UINT n = query(buffer.data(), static_cast<UINT>(buffer.size()));
        if (n == 0) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << label << " failed", query);
        }
        if (n < buffer.size()) {
            return FileUtils::stripTrailingSeparators(buffer.data());
        }
        buffer.assign(n + 1, L'\0');
    }
    KX_THROW(tstrings::TextBuilder() << "Unexpected reply from " << label);
}

} // namespace

tstrings::WStringVector getCommandArgs(CommandArgsMode mode) {
    int count = 0;
    // CommandLineToArgvW returns one block that LocalFree releases, and LocalMemory does that on
    // return or throw.
    LocalMemory argv(reinterpret_cast<HLOCAL>(::CommandLineToArgvW(::GetCommandLineW(), &count)));
    if (!argv) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "CommandLineToArgvW failed", ::CommandLineToArgvW);
    }
    const LPWSTR* args = static_cast<const LPWSTR*>(argv.get());
    tstrings::WStringVector result;
    for (int i = (mode == EXCLUDE_PROGRAM_NAME ? 1 : 0); i < count; ++i) {
        result.push_back(args[i]);
    }
    return result;
}

std::wstring getCommandArgsText() {
    return skipProgramName(::GetCommandLineW());
}

std::wstring skipProgramName(const std::wstring& commandLine) {
    std::wstring::size_type nameEnd;
    // For "\"C:\a b\x.exe\" -v" the name ends after the closing quote and "-v" is returned. An
    // unquoted line with no blank, or a quote that is never closed, gives an empty string.
    if (!commandLine.empty() && commandLine[0] == L'"') {
        nameEnd = commandLine.find(L'"', 1);
        if (nameEnd != std::wstring::npos) {
            ++nameEnd;
        }
    } else {
        nameEnd = commandLine.find_first_of(L" \t");
    }
    if (nameEnd == std::wstring::npos) {
        return std::wstring();
    }
    const auto argsStart = commandLine.find_first_not_of(L" \t", nameEnd);
    return argsStart == std::wstring::npos ? std::wstring() : commandLine.substr(argsStart);
}

std::wstring getEnvVariable(const std::wstring& name) {
    return getEnvVariableImpl(name, nullptr);
}

std::wstring getEnvVariable(const std::nothrow_t&, const std::wstring& name, const std::wstring& defValue) {
    bool failed = false;
    const std::wstring value = getEnvVariableImpl(name, &failed);
    return failed ? defValue : value;
}

bool isEnvVariableSet(const std::wstring& name) {
    // A one-unit buffer is enough. A set variable either fits, when it is empty, or reports that
    // the buffer is too small; only an unset one gives ERROR_ENVVAR_NOT_FOUND.
    wchar_t buffer[1] = {};
    ::SetLastError(0);
    ::GetEnvironmentVariableW(name.c_str(), buffer, 1);
    return ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

void setEnvVariable(const std::wstring& name, const std::wstring& value) {
    if (!::SetEnvironmentVariableW(name.c_str(), value.c_str())) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "SetEnvironmentVariable(" << name << ", " << value << ") failed",
                            ::SetEnvironmentVariableW);
    }
}

std::wstring getTempDir() {
    std::vector<wchar_t> buffer(260);
    DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    // A reply larger than the buffer is the size needed, terminator included. After the second
    // call, a reply that fits is smaller than the buffer.
    if (n > buffer.size()) {
        buffer.assign(n, L'\0');
        n = ::GetTempPathW(n, buffer.data());
    }
    // An empty answer would put the package into the current directory.
    if (n == 0 || n >= buffer.size()) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetTempPath failed", ::GetTempPathW);
    }
    return FileUtils::stripTrailingSeparators(buffer.data());
}

std::wstring getSystemDir() {
    return getSystemDirImpl(::GetSystemDirectoryW, "GetSystemDirectory");
}

std::wstring getMsiexecPath() {
    return FileUtils::PathBuilder() << getSystemDir() << L"msiexec.exe";
}

std::wstring getProcessModulePath() {
    return FileUtils::toAbsolutePath(getModulePath(nullptr));
}

std::wstring getCurrentModulePath() {
    return getModulePath(getCurrentModuleHandle());
}

HMODULE getCurrentModuleHandle() {
    HMODULE module = nullptr;
    // The address of this very function finds the module that holds this code, which is not the
    // process module when the code sits in a DLL. No reference is taken, so nothing is released.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&getCurrentModuleHandle), &module)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetModuleHandleExW failed", ::GetModuleHandleExW);
    }
    return module;
}

bool isProcessElevated() {
    if (elevationSubstitute) {
        return elevationSubstitute();
    }
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "OpenProcessToken failed", ::OpenProcessToken);
    }
    // Closes the token on every way out, including the throws below.
    const UniqueHandle holder(token);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetTokenInformation(TokenElevation) failed",
                            ::GetTokenInformation);
    }
    return elevation.TokenIsElevated != 0;
}

namespace internal {

// Saves the current substitute so that scopes nest. They must end in reverse order for the right
// one to come back.
ElevationSubstitute::ElevationSubstitute(bool (*question)()) : previous(elevationSubstitute) {
    elevationSubstitute = question;
}

ElevationSubstitute::~ElevationSubstitute() {
    elevationSubstitute = previous;
}

} // namespace internal

bool isWindowStationVisible() {
    USEROBJECTFLAGS flags = {};
    if (!::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof(flags), nullptr)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetUserObjectInformation(UOI_FLAGS) failed",
                            ::GetUserObjectInformationW);
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

UiRequest getUiRequest() {
    // An invisible window station allows no UI, whatever the msiexec arguments ask for.
    if (!isWindowStationVisible()) {
        return UiRequest::SILENT;
    }
    return uiRequestOf(getMsiexecArgs());
}

} // namespace SysInfo
