#pragma once

#include <new>
#include <string>

#include "tstrings.h"

// Questions about this process and machine; every answer is read anew from the platform.
namespace SysInfo {

enum CommandArgsMode { ALL_ARGS = 0, EXCLUDE_PROGRAM_NAME = 1 };

tstrings::WStringVector getCommandArgs(CommandArgsMode mode = EXCLUDE_PROGRAM_NAME);

// The process's own command line after its program name, exactly as it was given: for handing
// the arguments on without splitting and quoting them again.
std::wstring getCommandArgsText();

// What follows the program name of a command line, with the blanks and tabs after the name
// dropped. The name ends as the platform's splitter ends it: a quoted name at its next quote,
// an unquoted one at the first blank or tab.
std::wstring skipProgramName(const std::wstring& commandLine);

// Splits a command line as msiexec does: blanks and tabs outside double quotes separate
// arguments, a double quote opens or closes a quoted part, and inside one a doubled quote stands
// for one quote character. The quotes themselves are dropped; a backslash is an ordinary
// character, also before a quote.
tstrings::WStringVector splitMsiexecArgs(const std::wstring& text);

// The program's own arguments read once, as msiexec reads them: every decision about a run (which
// flow, which folder, which options) is taken from this reading, so that no argument means one
// thing to the program and another to the installer it stands for.
tstrings::WStringVector getMsiexecArgs();

// The name of one of msiexec's options, in lower case and without its '/' or '-'; "" for an
// argument that is not an option.
std::wstring msiexecOptionName(const std::wstring& arg);

// How much user interface msiexec's own options in the arguments ask for. Options start with '/'
// or '-' and are read without regard to case; a quoted property value is never an option.
enum class UiRequest {
    FULL,      // no UI option, or one that shows the installer's boxes (/qb, /qr, /qf, ...)
    NO_MODAL,  // progress at most, never a box that waits: /passive, /qb-, /qb!-, /qb-!
    SILENT,    // nothing at all: /q, /qn, /qn+, /qn-, /quiet
};
UiRequest uiRequestOf(const tstrings::WStringVector& msiexecArgs);

// What this run may show: SILENT when its window station is not interactive (a service, a
// deployment tool's SYSTEM run in session 0), where nobody could see or close a window, whatever
// the arguments say; otherwise what the program's own arguments ask. A modal box is allowed only
// for FULL.
UiRequest getUiRequest();

// The file that msiexec's log option of the arguments names (/l[modes] FILE, /log FILE; the last
// one counts), as given, or "" when there is none. An option with a letter that is no log mode
// (/lz) is not a log option, and one without a file names none.
std::wstring logFileOf(const tstrings::WStringVector& msiexecArgs);

// How many arguments, from the one at index on, make one of msiexec's UI, restart or log options:
// 1 for a UI or restart option (/q forms, /passive, /quiet, /norestart, /forcerestart,
// /promptrestart), 2 for a log option with the file after it, 0 for anything else. Such options
// may stand beside the program's own words and are never one of them.
tstrings::WStringVector::size_type msiexecOptionLength(const tstrings::WStringVector& msiexecArgs,
                                                       tstrings::WStringVector::size_type index);

// Fails if the variable is not set or cannot be read.
std::wstring getEnvVariable(const std::wstring& name);
// The default when the variable is not set or cannot be read.
std::wstring getEnvVariable(const std::nothrow_t&, const std::wstring& name, const std::wstring& defValue);
bool isEnvVariableSet(const std::wstring& name);
void setEnvVariable(const std::wstring& name, const std::wstring& value);

// Directories come without a trailing separator.
std::wstring getTempDir();
std::wstring getSystemDir();
std::wstring getMsiexecPath();

std::wstring getProcessModulePath();
std::wstring getCurrentModulePath();

} // namespace SysInfo
