#include "uninstallOptions.h"

#include <msi.h>

#include <cwctype>

#include "ErrorHandling.h"

namespace {

bool isPropertyName(const std::wstring& name) {
    if (name.empty() || !(std::iswalpha(name[0]) || name[0] == L'_')) {
        return false;
    }
    for (const wchar_t c : name) {
        if (!(std::iswalnum(c) || c == L'_' || c == L'.')) {
            return false;
        }
    }
    return true;
}

std::wstring lowerCase(std::wstring text) {
    for (auto& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

bool isOption(const std::wstring& arg) {
    return arg.size() > 1 && (arg[0] == L'/' || arg[0] == L'-');
}

// The installer's UI and no-restart options: the removal has neither UI nor restarts anyway.
bool isUnneededOption(const std::wstring& name) {
    if (name == L"quiet" || name == L"passive" || name == L"norestart") {
        return true;
    }
    if (name.empty() || name[0] != L'q') {
        return false;
    }
    return name.size() == 1 || name.find_first_not_of(L"nbrf+-!", 1) == std::wstring::npos;
}

// msiexec's log mode letters; '*' is every one but v and x.
DWORD logModeOf(wchar_t letter) {
    switch (letter) {
    case L'i': return INSTALLLOGMODE_INFO;
    case L'w': return INSTALLLOGMODE_WARNING;
    case L'e': return INSTALLLOGMODE_ERROR;
    case L'a': return INSTALLLOGMODE_ACTIONSTART;
    case L'r': return INSTALLLOGMODE_ACTIONDATA;
    case L'u': return INSTALLLOGMODE_USER;
    case L'c': return INSTALLLOGMODE_COMMONDATA;
    case L'm': return INSTALLLOGMODE_FATALEXIT;
    case L'o': return INSTALLLOGMODE_OUTOFDISKSPACE;
    case L'p': return INSTALLLOGMODE_PROPERTYDUMP;
    case L'v': return INSTALLLOGMODE_VERBOSE;
    case L'x': return INSTALLLOGMODE_EXTRADEBUG;
    case L'*':
        return INSTALLLOGMODE_INFO | INSTALLLOGMODE_WARNING | INSTALLLOGMODE_ERROR | INSTALLLOGMODE_ACTIONSTART |
               INSTALLLOGMODE_ACTIONDATA | INSTALLLOGMODE_USER | INSTALLLOGMODE_COMMONDATA |
               INSTALLLOGMODE_FATALEXIT | INSTALLLOGMODE_OUTOFDISKSPACE | INSTALLLOGMODE_PROPERTYDUMP;
    default: return 0;
    }
}

// Reads the letters after "l" of a log option into the options; "log" counts as "l*".
void readLogModes(const std::wstring& option, const std::wstring& name, UninstallOptions& options) {
    const std::wstring letters = name == L"log" ? L"*" : name.substr(1);
    options.logMode = 0;
    options.logAttributes = 0;
    for (const wchar_t c : letters) {
        if (c == L'+') {
            options.logAttributes |= INSTALLLOGATTRIBUTES_APPEND;
        } else if (c == L'!') {
            options.logAttributes |= INSTALLLOGATTRIBUTES_FLUSHEACHLINE;
        } else if (const DWORD mode = logModeOf(c)) {
            options.logMode |= mode;
        } else {
            KX_THROW(tstrings::TextBuilder() << "The log option " << option << " has an unknown mode letter '" << c
                                             << "'");
        }
    }
    // Without letters msiexec logs its default set: status, warnings, errors, actions, the
    // out-of-memory and disk-space messages.
    if (options.logMode == 0) {
        options.logMode = logModeOf(L'i') | logModeOf(L'w') | logModeOf(L'e') | logModeOf(L'a') | logModeOf(L'r') |
                          logModeOf(L'm') | logModeOf(L'o');
    }
}

// msiexec has no other option that starts with "l": a wrong letter is a mistake in this one.
bool isLogOption(const std::wstring& name) {
    return !name.empty() && name[0] == L'l';
}

} // namespace

UninstallOptions readUninstallOptions(const tstrings::WStringVector& args) {
    UninstallOptions options;
    for (tstrings::WStringVector::size_type i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (arg == L"uninstall") {
            continue;
        }
        if (isOption(arg)) {
            const std::wstring name = lowerCase(arg.substr(1));
            if (isUnneededOption(name)) {
                continue;
            }
            if (isLogOption(name)) {
                readLogModes(arg, name, options);
                if (i + 1 == args.size() || args[i + 1].empty()) {
                    KX_THROW(tstrings::TextBuilder() << "The log option " << arg << " needs a file name");
                }
                options.logFile = args[++i];
                continue;
            }
        }
        const auto equals = arg.find(L'=');
        if (equals != std::wstring::npos && isPropertyName(arg.substr(0, equals))) {
            const std::wstring name = arg.substr(0, equals);
            // The removal never restarts the machine, whatever the command line asks.
            if (name != L"REBOOT") {
                options.properties[name] = arg.substr(equals + 1);
                continue;
            }
        }
        options.ignored.push_back(arg);
    }
    return options;
}
