/*
 * Support code for the tests: temporary folders removed with everything under them, whole-file
 * reads and writes, directory links, file ages, log capture, string helpers and the lookup of
 * fixtures, packages and setups in the build tree. Directory links are made with the system call
 * first; under Wine, found through its path conversion exports in kernel32, they fall back to host
 * programs such as ln and rm. Such host programs give no handle to wait on, so callers poll for
 * the effect with waitFor, about ten seconds at most.
 */
#include "TestSupport.h"

#include <windows.h>

#include "MsiApi.h"
#include "UniqueHandle.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir(const std::wstring& hint) {
    // Process id, a shared counter and the tick count together keep names apart; when a name
    // already exists, create_directory returns false and the loop tries the next one.
    static std::atomic<unsigned> counter{0};
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        std::wostringstream name;
        name << hint << L"-" << ::GetCurrentProcessId() << L"-" << counter++ << L"-" << ::GetTickCount();
        const fs::path candidate = base / name.str();
        if (fs::create_directory(candidate)) {
            dir = candidate.wstring();
            break;
        }
    }
    // Trailing separators are stripped so that dir + "\\" + name has exactly one separator.
    while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) {
        dir.pop_back();
    }
}

namespace {

// What the runtime's file-system calls cannot reach, below MAX_PATH: the system's own calls on
// paths in device form.
void removeDeepTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry = {};
    // path is in "\\?\" device form, which lifts the MAX_PATH limit, and "\\*" lists every entry.
    UniqueFindHandle search(::FindFirstFileW((path + L"\\*").c_str(), &entry));
    if (search) {
        do {
            const std::wstring name = entry.cFileName;
            const std::wstring full = path + L"\\" + name;
            // Skipping "." and ".." keeps the recursion from turning back on the same folder or
            // its parent.
            if (name == L"." || name == L"..") {
                continue;
            }
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                removeDeepTree(full);
            } else {
                ::SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(full.c_str());
            }
        } while (::FindNextFileW(search.get(), &entry));
    }
    // The search handle is closed first, since an open search on the folder can keep
    // RemoveDirectoryW from succeeding.
    search.reset();
    ::RemoveDirectoryW(path.c_str());
}

} // namespace

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files would stop remove_all.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // The error_code form keeps the destructor from throwing; any failure falls back to removal in
    // device form for paths too deep for the runtime.
    fs::remove_all(dir, ec);
    if (ec) {
        removeDeepTree(L"\\\\?\\" + dir);
    }
}

void writeFile(const std::wstring& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // Binary and truncating: the bytes land unchanged, with no line-end translation, replacing any
    // older content.
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened yields an empty string, since nothing is read.
    out << in.rdbuf();
    return out.str();
}

bool exists(const std::wstring& path) {
    std::error_code ec;
    // A path that cannot be checked counts as absent instead of throwing.
    return fs::exists(fs::path(path), ec);
}

std::vector<std::wstring> listDir(const std::wstring& dir) {
    std::vector<std::wstring> names;
    std::error_code ec;
    // A missing folder gives an empty list; sorting gives a fixed order whatever the file system
    // returns.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names.push_back(it->path().filename().wstring());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

bool isListedAsDirectoryLink(const std::wstring& path) {
    WIN32_FIND_DATAW entry = {};
    if (!UniqueFindHandle(::FindFirstFileW(path.c_str(), &entry))) {
        return false;
    }
    const DWORD wanted = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // FindFirstFileW on the link's own path reports the link's attributes, and both bits must be
    // set: a plain folder or a file link does not count.
    return (entry.dwFileAttributes & wanted) == wanted;
}

bool isPresent(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

template <class Condition>
bool waitFor(Condition condition) {
    // 500 tries 20 ms apart is about ten seconds, then one last look.
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        ::Sleep(20);
    }
    return condition();
}

// Wine's path conversions; absent elsewhere.
using ToUnixName = char*(CDECL*)(const wchar_t*);
using ToDosName = wchar_t*(CDECL*)(const char*);

ToUnixName wineToUnixName() {
    // Null outside Wine; callers check this before using any conversion.
    return reinterpret_cast<ToUnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

ToDosName wineToDosName() {
    return reinterpret_cast<ToDosName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
}

std::string unixName(const std::wstring& path) {
    // Only called once wineToUnixName() has been found non-null; the returned buffer is owned and
    // freed by ProcessHeapMemory.
    const ProcessHeapMemory name(wineToUnixName()(path.c_str()));
    return name ? std::string(static_cast<const char*>(name.get())) : std::string();
}

// Starts a host program with Unix arguments. Wine runs it without a process handle to wait on, so
// callers watch for its effect.
bool startHostProgram(const std::string& program, const std::vector<std::string>& args) {
    const ToDosName toDos = wineToDosName();
    const ProcessHeapMemory dosName(toDos ? toDos(program.c_str()) : nullptr);
    if (!dosName) {
        return false;
    }
    std::wstring commandLine = L"\"" + std::wstring(static_cast<const wchar_t*>(dosName.get())) + L"\"";
    for (const auto& arg : args) {
        // An empty argument, as unixName gives on a failed conversion, stops the start instead of
        // running the program with an argument missing.
        if (arg.empty()) {
            return false;
        }
        commandLine += L" \"" + fs::u8path(arg).wstring() + L"\"";
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer;
    // both handles are closed at once, without waiting.
    const bool started = ::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                          &startup, &process);
    const UniqueHandle processHandle(process.hProcess);
    const UniqueHandle threadHandle(process.hThread);
    return started;
}

} // namespace

DirectoryLink::DirectoryLink(const std::wstring& path, const std::wstring& target) : link(path) {
    // Unprivileged creation lets this succeed without elevation where the system allows it; the
    // link must also list as a directory link to count as made.
    if (::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                              SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        isListedAsDirectoryLink(link)) {
        return;
    }
    // The host fallback runs only under Wine and only when nothing is at the link's path yet, so
    // an existing file or folder is never replaced.
    if (wineToUnixName() && !isPresent(link) &&
        startHostProgram("/bin/ln", {"-s", unixName(target), unixName(link)})) {
        // onHost is set before the wait, so the destructor removes through the host even if the
        // link never showed up in time.
        onHost = true;
        waitFor([&] { return isListedAsDirectoryLink(link); });
    }
}

DirectoryLink::~DirectoryLink() {
    if (onHost) {
        // Whatever Wine is asked to remove through the link, it removes at the target.
        if (startHostProgram("/bin/rm", {"-f", unixName(link)})) {
            // rm -f on the link's own Unix path removes just the link, not the target's content.
            waitFor([&] { return !isPresent(link); });
        }
    } else {
        ::RemoveDirectoryW(link.c_str());
    }
}

std::uint64_t currentFileTime() {
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100 ns units in two 32-bit halves, joined here into one number.
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

bool setAge(const std::wstring& path, std::uint64_t age) {
    const UniqueHandle handle(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // age is in 100 ns units: one day is 864000000000, which moves all three times one day back.
    const std::uint64_t at = currentFileTime() - age;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(at);
    time.dwHighDateTime = static_cast<DWORD>(at >> 32);
    // Backup semantics let the handle open folders as well; creation, access and write times all
    // get the same value.
    return handle && ::SetFileTime(handle.get(), &time, &time, &time);
}

bool runHostProgram(const std::string& program, const std::vector<std::string>& args, const std::function<bool()>& done) {
    // Outside Wine this returns false without starting anything; otherwise it waits for done for
    // about ten seconds.
    return wineToUnixName() && startHostProgram(program, args) && waitFor(done);
}

std::string hostPath(const std::wstring& path) {
    return wineToUnixName() ? unixName(path) : std::string();
}

bool DirectoryLink::made() const {
    return isListedAsDirectoryLink(link);
}

void FailingAppender::append(const LogEvent&) {
    ++calls;
    // Each call is counted before it throws, so a test can see how often the logger tried.
    throw std::runtime_error("the log failed");
}

// setAppender returns the appender it replaces, which the destructor puts back; nested captures
// unwind in reverse order.
CapturingAppender::CapturingAppender() : previous(defaultLogger().setAppender(this)) {}

CapturingAppender::~CapturingAppender() {
    defaultLogger().setAppender(previous);
}

std::vector<std::wstring> CapturingAppender::messages(const std::wstring& level) const {
    std::vector<std::wstring> result;
    for (const auto& e : events) {
        // An empty level matches every event.
        if (level.empty() || e.levelName == level) {
            result.push_back(e.message);
        }
    }
    return result;
}

bool CapturingAppender::contains(const std::wstring& level, const std::wstring& message) const {
    const auto all = messages(level);
    return std::find(all.begin(), all.end(), message) != all.end();
}

std::string bracketed(const std::vector<std::wstring>& items) {
    std::string text;
    for (const auto& item : items) {
        text += "<" + tstrings::toUtf8(item) + ">";
    }
    return text;
}

// Both "\n" and "\r\n" end a line: "a\r\n\nb" gives "a", "", "b", and a text ending in "\n" adds
// no empty last line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            result.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) {
        result.push_back(line);
    }
    return result;
}

std::wstring executableDir() {
    wchar_t buffer[32768];
    // n is the path length without its terminator.
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, 32768);
    return fs::path(std::wstring(buffer, n)).parent_path().wstring();
}

} // namespace testing_support

namespace testing_support {

std::wstring findInBuildTree(const std::wstring& folder, const std::wstring& file) {
    // Walks up from the test program's folder; the break stops at the root, whose parent is
    // itself.
    for (fs::path dir = executableDir(); !dir.empty(); dir = dir.parent_path()) {
        const fs::path candidate = dir / folder / file;
        if (fs::exists(candidate)) {
            return candidate.wstring();
        }
        if (dir == dir.parent_path()) {
            break;
        }
    }
    // When nothing is found, a relative path is returned, so a later open fails naming what was
    // looked for.
    return folder + L"\\" + file;
}

std::wstring fixturePath(const std::wstring& name) {
    return findInBuildTree(L"fixtures", name + L".exe");
}

PackageSession::PackageSession(const std::wstring& packagePath) {
    MSIHANDLE raw = 0;
    const UINT result = msi::api().MsiOpenPackageW(packagePath.c_str(), &raw);
    // The handle is taken over before the result is checked, so one returned with a failure is
    // still closed.
    handle.reset(raw);
    if (result != ERROR_SUCCESS) {
        throw std::runtime_error("MsiOpenPackage failed with " + std::to_string(result));
    }
}

std::wstring packagePath(const std::wstring& name) {
    return findInBuildTree(L"packages", name + L".msi");
}

std::wstring setupPath(const std::wstring& name) {
    // Setup names are looked up as given, with their own extension.
    return findInBuildTree(L"setups", name);
}

} // namespace testing_support
