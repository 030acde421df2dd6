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
