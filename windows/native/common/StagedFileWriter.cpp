#include "StagedFileWriter.h"

#include <filesystem>

#include "FileUtils.h"
#include "WinTempFiles.h"

namespace FileUtils {

StagedFileWriter::StagedFileWriter(const std::wstring& destination) : destination(destination) {
    tempPath = createTempFile(L"vyk", L".tmp", parentPath(destination));
    cleanup.addFile(tempPath);
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    // The file was just made empty by createTempFile: it is opened as it is, not truncated. A file
    // truncated and then rewritten is flushed to disk as a whole when it is closed (the file system
    // guards replace-by-truncate that way), which for a large package costs more than the write.
    stream.open(std::filesystem::path(tempPath), std::ios::binary | std::ios::in | std::ios::out);
}

StagedFileWriter& StagedFileWriter::write(const void* bytes, std::uint64_t count) {
    // Pieces far above the stream's buffer still go straight to the file without a copy, but stay
    // below what the runtime's 32-bit write counts can carry: a block of 2 GiB or more in one
    // call never reaches the file whole.
    const std::uint64_t piece = 64 * 1024 * 1024;
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const std::uint64_t n = count < piece ? count : piece;
        stream.write(next, static_cast<std::streamsize>(n));
        next += n;
        count -= n;
    }
    return *this;
}

void StagedFileWriter::commit() {
    stream.close();
    movePath(tempPath, destination, false);
    cleanup.cancel();
}

} // namespace FileUtils
