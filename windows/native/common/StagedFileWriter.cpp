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
    // One call for the whole block: the stream hands a block larger than its buffer straight to
    // the file, so a large package is neither copied nor cut into pieces on the way.
    stream.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    return *this;
}

void StagedFileWriter::commit() {
    stream.close();
    movePath(tempPath, destination, false);
    cleanup.cancel();
}

} // namespace FileUtils
