#include "StagedFileWriter.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "Log.h"
#include "WinErrorHandling.h"
#include "WinFileUtils.h"
#include "WinTempFiles.h"

namespace FileUtils {

namespace {

// Windows refuses to replace a read-only file by a move and Wine does not: refused here on both.
void refuseReadOnly(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !internal::hasDirectoryAttribute(attributes)
        && (attributes & FILE_ATTRIBUTE_READONLY)) {
        KX_THROW(tstrings::TextBuilder() << "Cannot replace " << path << ": the file is read-only");
    }
}

// The name leads to the open file itself (a link at the name is seen as itself where the system
// can tell).
bool nameLeadsTo(const std::wstring& path, HANDLE file) {
    const UniqueHandle named(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return named && isSameFile(named.get(), file);
}

// Renames the open file: the move acts on the file, not on whatever the old name leads to by then.
void renameByHandle(HANDLE file, const std::wstring& from, const std::wstring& to) {
    const std::wstring target = toAbsolutePath(to);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + (target.size() + 1) * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
    if (!::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "SetFileInformationByHandle(" << from << ", FileRenameInfo, " << to
                                                    << ") failed",
                            ::SetFileInformationByHandle);
    }
    KX_LOG(TRACE, tstrings::TextBuilder() << "Moved '" << from << "' file to '" << to << "'");
}

} // namespace

StagedFileWriter::StagedFileWriter(const std::wstring& destination, Durability durability)
    : destination(destination), durability(durability) {
    refuseReadOnly(destination);
    // CREATE_NEW never opens what is there already, a file or a link. No sharing: nobody else
    // writes, renames or deletes the file while it is written.
    const auto claim = [this](const std::wstring& name) {
        file.reset(::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file);
    };
    tempPath = createTempFile(L"vyk", L".tmp", parentPath(destination), ::GetTickCount(), claim);
    KX_LOG(TRACE, tstrings::TextBuilder() << "Created [" << tempPath << "] file");
    marked = markForDeletion(file.get(), true);
    if (!marked) {
        // A system that cannot mark the file: deleted by name when the writer ends without commit.
        cleanup.addFile(tempPath);
    }
}

StagedFileWriter& StagedFileWriter::write(const void* bytes, std::uint64_t count) {
    // Pieces far above any buffer still go straight to the file, but stay well below what 32-bit
    // write counts can carry.
    const std::uint64_t piece = 64 * 1024 * 1024;
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const DWORD n = static_cast<DWORD>(count < piece ? count : piece);
        DWORD written = 0;
        // A write that moves nothing would never end the loop.
        if (!::WriteFile(file.get(), next, n, &written, nullptr) || written == 0) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "WriteFile(" << tempPath << ") failed", ::WriteFile);
        }
        next += written;
        count -= written;
    }
    return *this;
}

void StagedFileWriter::commit() {
    if (durability == Durability::flushed && !::FlushFileBuffers(file.get())) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "FlushFileBuffers(" << tempPath << ") failed", ::FlushFileBuffers);
    }
    refuseReadOnly(destination);
    if (!nameLeadsTo(tempPath, file.get())) {
        KX_THROW(tstrings::TextBuilder() << "The file " << tempPath << " was replaced while it was written");
    }
    if (marked && !markForDeletion(file.get(), false)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "SetFileInformationByHandle(" << tempPath
                                                    << ", FileDispositionInfo) failed",
                            ::SetFileInformationByHandle);
    }
    try {
        renameByHandle(file.get(), tempPath, destination);
    } catch (...) {
        // Not moved: it goes when the handle closes, as before.
        if (marked) {
            markForDeletion(file.get(), true);
        }
        throw;
    }
    cleanup.cancel();
    // Where the move went by name (Wine renames whatever the old name leads to by then), the
    // destination may now be another file: that is an error, and nothing more is done by name.
    const bool placed = nameLeadsTo(destination, file.get());
    file.reset();
    if (!placed) {
        KX_THROW(tstrings::TextBuilder() << "The file " << tempPath << " was replaced while it was moved to "
                                         << destination);
    }
}

} // namespace FileUtils
