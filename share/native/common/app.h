#pragma once

#include <new>
#include <string>

#include "Log.h"

namespace app {

typedef void (*LauncherFunc)();

// Runs a routine inside a frame that catches every error: the log goes to standard error when
// VORLAN_DEBUG is "true" and nowhere otherwise; an escaping error is logged with its site and its
// plain message is handed to lastErrorAppender (the process-wide standard-error one when null).
// Answers 0 when the routine returned and 1 when it threw.
int launch(const std::nothrow_t&, LauncherFunc func, LogAppender* lastErrorAppender = nullptr);

// True exactly when VORLAN_DEBUG is "true".
bool isDebugEnabled();

// The process-wide appender that writes the last-error text on standard error.
LogAppender* processLastErrorAppender();

// The text of the error being reported, or null outside the error handlers of launch.
const std::string* lastErrorMessage();

} // namespace app
