#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ErrorHandling.h"
#include "Log.h"
#include "UniqueHandle.h"

namespace testing_support {

// A fresh folder under the user's temporary directory, removed with all its contents at the end.
// Built with std::filesystem so that it does not rest on the code under test.
class TempDir {
public:
    explicit TempDir(const std::wstring& hint = L"vt");
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& path() const { return dir; }
    std::wstring operator/(const std::wstring& name) const { return dir + L"\\" + name; }

private:
    std::wstring dir;
};

// Writes a file with the given bytes, making parent folders as needed.
void writeFile(const std::wstring& path, const std::string& bytes);
std::string readFile(const std::wstring& path);
bool exists(const std::wstring& path);
std::vector<std::wstring> listDir(const std::wstring& dir);

// A directory link at path to target, for code that must not follow one; taken away again at the
// end without entering it (the temporary folders' clean-up would follow it). Where
// CreateSymbolicLinkW makes no link (Wine's answers success and makes nothing), it is a symbolic
// link of the host system made by its `ln`, which Wine lists as a directory with
// FILE_ATTRIBUTE_REPARSE_POINT.
class DirectoryLink {
public:
    DirectoryLink(const std::wstring& path, const std::wstring& target);
    ~DirectoryLink();

    DirectoryLink(const DirectoryLink&) = delete;
    DirectoryLink& operator=(const DirectoryLink&) = delete;

    const std::wstring& path() const { return link; }
    // In place and listed by FindFirstFileW as a directory with FILE_ATTRIBUTE_REPARSE_POINT.
    bool made() const;

private:
    std::wstring link;
    bool onHost = false;
};

// Under Wine: runs a program of the host system with Unix arguments (paths through hostPath) and
// waits up to 10 s for done() to hold, since Wine gives no process to wait on. False where there is
// no host system to run it or the effect did not come.
bool runHostProgram(const std::string& program, const std::vector<std::string>& args, const std::function<bool()>& done);
// The host system's name for a path; "" where there is none.
std::string hostPath(const std::wstring& path);

// Now, in 100 ns units since 1601 as FILETIME counts.
std::uint64_t currentFileTime();
// Sets the creation and last-write time of a file or folder to `age` (100 ns units) before now;
// false when the system refuses.
bool setAge(const std::wstring& path, std::uint64_t age);
const std::uint64_t hourOfFileTime = 60ull * 60 * 10000000;

// Collects every event the default logger produces while it is installed.
class CapturingAppender : public LogAppender {
public:
    CapturingAppender();
    ~CapturingAppender() override;

    void append(const LogEvent& event) override { events.push_back(event); }

    // The messages of the events with the given level name ("TRACE", ...), in order.
    std::vector<std::wstring> messages(const std::wstring& level = L"") const;
    bool contains(const std::wstring& level, const std::wstring& message) const;

    std::vector<LogEvent> events;

private:
    LogAppender* previous;
};

// A log that fails: every event it is given raises a std::runtime_error ("the log failed").
class FailingAppender : public LogAppender {
public:
    void append(const LogEvent&) override;
    int calls = 0;
};

// The base message of the error a call raises, or "(no error)".
template <class F>
std::string baseMessageOf(F call) {
    try {
        call();
    } catch (const KxErrorBase& e) {
        return e.baseMessage();
    }
    return "(no error)";
}

// The lines of a text, without their CR LF or LF endings; a last line without an ending counts.
std::vector<std::string> lines(const std::string& text);

// Each item in UTF-8 between < and >, one after the other: a list that shows where each item
// ends, also an empty one.
std::string bracketed(const std::vector<std::wstring>& items);

// An installer session on a package, opened with MsiOpenPackage outside any installation; closed
// at the end.
class PackageSession {
public:
    explicit PackageSession(const std::wstring& packagePath);

    MSIHANDLE get() const { return handle.get(); }

private:
    msi::UniqueMSIHANDLE handle;
};

// Directory of the running test executable.
std::wstring executableDir();

} // namespace testing_support

namespace testing_support {
// A file in a folder of the build tree, looked for from the test executable's folder upwards.
std::wstring findInBuildTree(const std::wstring& folder, const std::wstring& file);
// Path of a test fixture program (tests/support/fixtures/<name>.cpp built as <name>.exe).
std::wstring fixturePath(const std::wstring& name);
// Path of a test package built with wixl from tests/packages/<name>.wxs.
std::wstring packagePath(const std::wstring& name);
// Path of a setup program built by tests/wrapper (name with its .exe).
std::wstring setupPath(const std::wstring& name);
} // namespace testing_support
