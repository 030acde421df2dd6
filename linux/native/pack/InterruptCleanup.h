#pragma once

#include <string>

namespace pack {

// Removes one named temporary file when the tool is stopped by SIGINT, SIGTERM or SIGHUP, then
// lets the signal end the process as it would have. For the short time a file has a name that
// nothing else would remove: the handler may only use what is safe in a signal handler, so the
// name is kept in a fixed buffer.
class InterruptCleanup {
public:
    explicit InterruptCleanup(const std::string& path);
    ~InterruptCleanup();

    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    // The file is in place or gone: nothing to remove any more.
    void cancel();
};

} // namespace pack
