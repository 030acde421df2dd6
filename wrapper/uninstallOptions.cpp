#include "uninstallOptions.h"

#include <msi.h>

#include <cwctype>

#include "ErrorHandling.h"
#include "SysInfo.h"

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

// The UI options that ask for progress: the removal then shows the installer's basic UI with its
// progress only, as msiexec's /passive does; '!' hides its Cancel button, as in msiexec.
bool isProgressOption(const std::wstring& name) {
    return name == L"passive" ||
           (name.compare(0, 2, L"qb") == 0 && name.find_first_not_of(L"+-!", 2) == std::wstring::npos);
}

INSTALLUILEVEL progressLevelOf(const std::wstring& name) {
    const bool hideCancel = name == L"passive" || name.find(L'!') != std::wstring::npos;
    return static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_BASIC | INSTALLUILEVEL_PROGRESSONLY |
                                       (hideCancel ? INSTALLUILEVEL_HIDECANCEL : 0));
}

// The other UI options (/qn, /qr, /qf...) leave the removal without UI; it never restarts anyway.
bool isUnneededOption(const std::wstring& name) {
    if (name == L"quiet" || name == L"norestart") {
        return true;
    }
    if (name.empty() || name[0] != L'q') {
        return false;
    }
    return name.size() == 1 || name.find_first_not_of(L"nbrf+-!", 1) == std::wstring::npos;
}

// Properties the removal decides itself, whatever the command line asks: REBOOT stays
// ReallySuppress, as it never restarts the machine, and it removes the whole product, never the
// features a REMOVE= names. Wine's installer upper-cases the names of a command line, so
// reboot=Force would be REBOOT=Force there.
bool isRemovalsOwnProperty(const std::wstring& name) {
    return tstrings::equals(name, L"REBOOT", tstrings::IGNORE_CASE) ||
           tstrings::equals(name, L"REMOVE", tstrings::IGNORE_CASE);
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
    INSTALLUILEVEL progressLevel = INSTALLUILEVEL_NONE;
    for (tstrings::WStringVector::size_type i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (arg == L"uninstall") {
            continue;
        }
        const std::wstring name = SysInfo::msiexecOptionName(arg);
        if (isProgressOption(name)) {
            progressLevel = progressLevelOf(name);
            continue;
        }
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
        const auto equals = arg.find(L'=');
        const std::wstring property = arg.substr(0, equals);
        if (equals != std::wstring::npos && isPropertyName(property) && !isRemovalsOwnProperty(property)) {
            options.properties[property] = arg.substr(equals + 1);
            continue;
        }
        options.ignored.push_back(arg);
    }
    // A silent form anywhere wins, as it does for the program's own boxes: a deployment tool's
    // /qn never brings up a window.
    if (SysInfo::uiRequestOf(args) != SysInfo::UiRequest::SILENT) {
        options.uiLevel = progressLevel;
    }
    return options;
}
