/*
 * Appends one line to a text file in the encoding the file already holds. appendText opens or
 * creates the file and reads at most its first 64 KiB. encodingOf picks an encoding from that
 * head, and encode turns the text into bytes with CR LF line ends, which are then written at the
 * end. Only a new or empty file gets a mark written.
 */
#include "TextFileAppend.h"

#include <windows.h>

#include <vector>

#include "UniqueHandle.h"
#include "WinErrorHandling.h"

namespace FileUtils {

namespace {

const std::string utf8Mark = "\xEF\xBB\xBF";
const std::string utf16Mark = "\xFF\xFE";
// How much of the file is read to judge its encoding; a head of exactly this size may end inside a
// character.
const DWORD headSize = 64 * 1024;

enum class Encoding { NEW_UTF8, UTF8, UTF16LE, ANSI };

// A head cut off inside a character still counts as UTF-8.
bool isUtf8(std::string head, bool cut) {
    if (cut) {
        // Example: a head ending in E2 82, two bytes of a three-byte character. 82 is dropped as a
        // continuation byte, then the lead E2 (at least C0), so only whole characters are checked.
        while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0x80) {
            head.pop_back();
        }
        if (!head.empty() && static_cast<unsigned char>(head.back()) >= 0xC0) {
            head.pop_back();
        }
    }
    return head.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, head.data(),
                                                 static_cast<int>(head.size()), nullptr, 0) > 0;
}

Encoding encodingOf(const std::string& head) {
    if (head.empty()) {
        return Encoding::NEW_UTF8;
    }
    if (head.compare(0, utf16Mark.size(), utf16Mark) == 0) {
        return Encoding::UTF16LE;
    }
    // cut is true only when the read filled the whole head, so a shorter file is checked down to
    // its last byte.
    if (head.compare(0, utf8Mark.size(), utf8Mark) == 0 || isUtf8(head, head.size() == headSize)) {
        return Encoding::UTF8;
    }
    return Encoding::ANSI;
}

std::string encode(const std::wstring& text, Encoding encoding) {
    std::wstring lines;
    for (const wchar_t c : text) {
        lines += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    }
    // Every append ends its own line, so the next append starts on a fresh one.
    lines += L"\r\n";
    switch (encoding) {
    case Encoding::NEW_UTF8: return utf8Mark + tstrings::toUtf8(lines);
    case Encoding::UTF8: return tstrings::toUtf8(lines);
    case Encoding::ANSI: return tstrings::toACP(lines);
    case Encoding::UTF16LE: break;
    }
    std::string bytes;
    // Low byte first for each UTF-16 unit, and no mark, since such a file already starts with one.
    for (const wchar_t c : lines) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

} // namespace

void appendText(const std::wstring& path, const std::wstring& text) {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "CreateFile(" << path << ") failed", ::CreateFileW);
    }
    std::vector<char> head(headSize);
    DWORD read = 0;
    if (!::ReadFile(file.get(), head.data(), headSize, &read, nullptr)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "ReadFile(" << path << ") failed", ::ReadFile);
    }
    const std::string bytes = encode(text, encodingOf(std::string(head.data(), read)));
    LARGE_INTEGER end = {};
    DWORD written = 0;
    // Reading the head moved the file pointer, so it is set to the end before the new bytes go
    // out.
    if (!::SetFilePointerEx(file.get(), end, nullptr, FILE_END)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "SetFilePointerEx(" << path << ") failed", ::SetFilePointerEx);
    }
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "WriteFile(" << path << ") failed", ::WriteFile);
    }
}

} // namespace FileUtils
