#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "CleanupScope.h"
#include "UniqueHandle.h"

namespace FileUtils {

// What a commit promises about a power cut.
enum class Durability {
    // The bytes may still be in the system's cache when the file takes its name: for a file that
    // lives only as long as the run.
    cached,
    // The bytes are on disk before the file takes its name: after a power cut the destination is
    // the old file or the new one, never a part.
    flushed,
};

// Writes a file under a temporary name (vyk<number>.tmp) beside its destination and moves it onto
// the destination on commit. The file is made new (never an existing file or link), written and
// moved through one handle that nobody else may write, rename or delete through, and it is marked
// for deletion until the move: a writer that ends without a completed commit, even in a process
// that is killed, leaves no file. Until the commit the destination is not touched; a read-only
// destination is refused. Failures are errors with the system's reason.
class StagedFileWriter {
public:
    explicit StagedFileWriter(const std::wstring& destination, Durability durability = Durability::cached);

    StagedFileWriter(const StagedFileWriter&) = delete;
    StagedFileWriter& operator=(const StagedFileWriter&) = delete;

    StagedFileWriter& write(const void* bytes, std::uint64_t count);
    // Puts the file in place, replacing an existing destination, and closes it. Fails, leaving
    // the destination as it was, when the temporary name no longer leads to this writer's file;
    // fails too when, after the move, the destination does not (both only where the system lets
    // others past the handle's sharing, as a Linux process can under Wine).
    void commit();

private:
    // Destroyed in reverse: the handle closes (and the marked file goes) before the scope deletes
    // a file that the system could not mark.
    std::wstring destination;
    Durability durability;
    std::wstring tempPath;
    CleanupScope cleanup;
    UniqueHandle file;
    bool marked = false;
};

} // namespace FileUtils
