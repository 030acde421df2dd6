#include "TestSupport.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir(const std::wstring& hint) {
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
    while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) {
        dir.pop_back();
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files would stop remove_all.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir, ec);
}

void writeFile(const std::wstring& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool exists(const std::wstring& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

std::vector<std::wstring> listDir(const std::wstring& dir) {
    std::vector<std::wstring> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names.push_back(it->path().filename().wstring());
    }
    std::sort(names.begin(), names.end());
    return names;
}

CapturingAppender::CapturingAppender() : previous(defaultLogger().setAppender(this)) {}

CapturingAppender::~CapturingAppender() {
    defaultLogger().setAppender(previous);
}

std::vector<std::wstring> CapturingAppender::messages(const std::wstring& level) const {
    std::vector<std::wstring> result;
    for (const auto& e : events) {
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
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, 32768);
    return fs::path(std::wstring(buffer, n)).parent_path().wstring();
}

} // namespace testing_support

namespace testing_support {

std::wstring findInBuildTree(const std::wstring& folder, const std::wstring& file) {
    for (fs::path dir = executableDir(); !dir.empty(); dir = dir.parent_path()) {
        const fs::path candidate = dir / folder / file;
        if (fs::exists(candidate)) {
            return candidate.wstring();
        }
        if (dir == dir.parent_path()) {
            break;
        }
    }
    return folder + L"\\" + file;
}

std::wstring fixturePath(const std::wstring& name) {
    return findInBuildTree(L"fixtures", name + L".exe");
}

std::wstring packagePath(const std::wstring& name) {
    return findInBuildTree(L"packages", name + L".msi");
}

std::wstring setupPath(const std::wstring& name) {
    return findInBuildTree(L"setups", name);
}

} // namespace testing_support
