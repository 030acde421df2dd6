#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "CleanupScope.h"

namespace FileUtils {

// Writes a file under a temporary name (vyk<number>.tmp) beside its destination and moves it onto
// the destination on commit. Until then the destination is not touched, and a writer that ends
// without a completed commit deletes its temporary file. Open, write and close failures raise the
// stream's own failure exception.
class StagedFileWriter {
public:
    explicit StagedFileWriter(const std::wstring& destination);

    StagedFileWriter(const StagedFileWriter&) = delete;
    StagedFileWriter& operator=(const StagedFileWriter&) = delete;

    StagedFileWriter& write(const void* bytes, std::uint64_t count);
    // Closes the file and puts it in place, replacing an existing destination.
    void commit();

private:
    // Destroyed in reverse: the stream closes before the scope deletes an uncommitted file.
    std::wstring tempPath;
    CleanupScope cleanup;
    std::ofstream stream;
    std::wstring destination;
};

} // namespace FileUtils
