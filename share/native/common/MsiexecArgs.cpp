/*
 * Reads a command line the way msiexec does. splitMsiexecArgs applies msiexec's quoting rules, and
 * msiexecOptionName names options without regard to case. The remaining functions scan the split
 * list for the UI level asked for, the log file named, or how many arguments an option spans.
 */
#include "SysInfo.h"

#include <cwctype>

namespace SysInfo {

namespace {

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

} // namespace

std::wstring msiexecOptionName(const std::wstring& arg) {
    // A lone "/" or "-" is not an option. "/QN" gives "qn".
    if (arg.size() < 2 || (arg[0] != L'/' && arg[0] != L'-')) {
        return L"";
    }
    std::wstring name = arg.substr(1);
    for (auto& c : name) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return name;
}

namespace {

// "log", or "l" followed by msiexec's log mode letters and its '+' (append) and '!' (flush).
bool isLogOption(const std::wstring& name) {
    // "l*v" and a bare "l" pass; "lz" fails because 'z' is no mode letter.
    return name == L"log" ||
           (!name.empty() && name[0] == L'l' && name.find_first_not_of(L"iwearucmopvx*+!", 1) == std::wstring::npos);
}

bool isUiOrRestartOption(const std::wstring& name) {
    if (name == L"quiet" || name == L"passive" || name == L"norestart" || name == L"forcerestart" ||
        name == L"promptrestart") {
        return true;
    }
    // "q", "qb!-" and "qn+" pass; "qx" fails.
    return !name.empty() && name[0] == L'q' && name.find_first_not_of(L"nbrf+-!", 1) == std::wstring::npos;
}

} // namespace

tstrings::WStringVector splitMsiexecArgs(const std::wstring& text) {
    tstrings::WStringVector args;
    std::wstring current;
    bool inArg = false;
    bool quoted = false;
    for (std::wstring::size_type i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (!quoted && isBlank(c)) {
            if (inArg) {
                args.push_back(current);
                current.clear();
                inArg = false;
            }
            continue;
        }
        // A quote alone starts an argument: text made of just two quotes yields one empty
        // argument.
        inArg = true;
        if (c != L'"') {
            current += c;
        } else if (quoted && i + 1 < text.size() && text[i + 1] == L'"') {
            current += L'"';
            ++i;
        } else {
            quoted = !quoted;
        }
    }
    if (inArg) {
        args.push_back(current);
    }
    return args;
}

tstrings::WStringVector getMsiexecArgs() {
    return splitMsiexecArgs(getCommandArgsText());
}

UiRequest uiRequestOf(const tstrings::WStringVector& msiexecArgs) {
    UiRequest request = UiRequest::FULL;
    for (const auto& arg : msiexecArgs) {
        const std::wstring name = msiexecOptionName(arg);
        // The first silent option ends the scan, so "/passive /qn" gives SILENT. A NO_MODAL option
        // only raises the result, which a later silent option can still override.
        if (name == L"q" || name == L"qn" || name == L"qn+" || name == L"qn-" || name == L"quiet") {
            return UiRequest::SILENT;
        }
        if (name == L"passive" || name == L"qb-" || name == L"qb!-" || name == L"qb-!") {
            request = UiRequest::NO_MODAL;
        }
    }
    return request;
}

std::wstring logFileOf(const tstrings::WStringVector& msiexecArgs) {
    std::wstring file;
    // The last argument cannot be a log option, since no file follows it. The ++i skips the file
    // so it is not read as an option: ["/l*v", "/log", "x"] gives "/log". A later log option
    // replaces an earlier file.
    for (tstrings::WStringVector::size_type i = 0; i + 1 < msiexecArgs.size(); ++i) {
        if (isLogOption(msiexecOptionName(msiexecArgs[i]))) {
            file = msiexecArgs[++i];
        }
    }
    return file;
}

tstrings::WStringVector::size_type msiexecOptionLength(const tstrings::WStringVector& msiexecArgs,
                                                       tstrings::WStringVector::size_type index) {
    // at() throws std::out_of_range for an index past the end.
    const std::wstring name = msiexecOptionName(msiexecArgs.at(index));
    if (isUiOrRestartOption(name)) {
        return 1;
    }
    if (isLogOption(name)) {
        // A log option in last place spans only itself.
        return index + 1 < msiexecArgs.size() ? 2 : 1;
    }
    return 0;
}

} // namespace SysInfo
