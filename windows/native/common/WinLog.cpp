// The platform part of log events: local time, ids, and the executable's name.
#include <windows.h>

#include "FileUtils.h"
#include "Log.h"
#include "WinSysInfo.h"

namespace logplatform {

void fillPlatformPart(LogEvent& event) {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    event.time = LogTime{t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    event.processId = ::GetCurrentProcessId();
    event.threadId = ::GetCurrentThreadId();
}

std::wstring currentModuleFileName() {
    return FileUtils::fileName(SysInfo::getCurrentModulePath());
}

} // namespace logplatform
