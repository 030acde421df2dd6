#pragma once

#include "Log.h"

namespace msi {
namespace logRouting {

// The installer logs of the custom-action scopes open in this process. While one is open, the
// default logger's events go to the installer log of the innermost scope of the thread that logs
// (of the latest scope when that thread has none), then to the appender the logger had before.
// Scopes may begin and end on any thread and in any order; leave() returns only when no event is
// being delivered to the installer log it removes. An event logged on a thread while it delivers
// one (by a message handler of this process that the installer calls) goes to the appender before
// only.
// Opens a scope on the calling thread.
void enter(LogAppender* installerLog);
void leave(LogAppender* installerLog);

} // namespace logRouting
} // namespace msi
