// The other order: the library's headers first, <windows.h> after them (ERROR defined from then
// on), and then a log line at ERROR level.
#include "Log.h"

#include <windows.h>

#ifndef ERROR
#error "<windows.h> was expected to define ERROR here"
#endif

#include <string>

void logProbe(const std::wstring& names) {
    KX_LOG(ERROR, L"probe read " + names);
}
