#include "SystemPackPlatform.h"

#include <windows.h>

#include "CleanupScope.h"
#include "ErrorHandling.h"
#include "FileUtils.h"
#include "UniqueHandle.h"
#include "WinErrorHandling.h"
#include "WinFileUtils.h"
#include "WinTempFiles.h"

namespace pack {

namespace {

std::wstring wide(const std::string& utf8) {
    return tstrings::fromUtf8(utf8);
}

UniqueHandle openExisting(const std::wstring& path, DWORD access) {
    return UniqueHandle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

class FileSource : public ByteSource {
public:
    explicit FileSource(const std::wstring& path) : path(path), file(openExisting(path, GENERIC_READ)) {
        if (!file) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "cannot open the input '" << path << "'", ::CreateFileW);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(file.get(), &info)) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "cannot read the input '" << path << "'",
                                ::GetFileInformationByHandle);
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            KX_THROW(tstrings::TextBuilder() << "the input '" << path << "' is not a file");
        }
        length = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }

    std::uint64_t size() const override { return length; }

    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30)), &got, nullptr)) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "cannot read '" << path << "'", ::ReadFile);
        }
        return got;
    }

private:
    std::wstring path;
    UniqueHandle file;
    std::uint64_t length = 0;
};

// A temporary file beside the destination (named like the staged writer's), moved onto the
// destination on commit and deleted by its cleanup scope otherwise.
class StagedFile : public StagedOutput {
public:
    explicit StagedFile(const std::wstring& path) : destination(FileUtils::toAbsolutePath(path)) {
        const std::wstring folder = FileUtils::parentPath(destination);
        if (!FileUtils::isExistingDirectory(folder)) {
            KX_THROW(tstrings::TextBuilder() << "the output folder '" << folder << "' does not exist");
        }
        temporary = FileUtils::createTempFile(L"vyk", L".tmp", folder);
        cleanup.addFile(temporary);
        file = openExisting(temporary, GENERIC_WRITE);
        if (!file) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "cannot write '" << temporary << "'", ::CreateFileW);
        }
    }

    void write(const std::uint8_t* bytes, std::size_t count) override {
        while (count > 0) {
            DWORD done = 0;
            if (!::WriteFile(file.get(), bytes, static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30)), &done, nullptr)) {
                KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "cannot write '" << destination << "'", ::WriteFile);
            }
            bytes += done;
            count -= done;
            position += done;
        }
    }

    // Moving past the end leaves the file system to fill the gap with zeros when the file is
    // extended.
    void writeZeros(std::uint64_t count) override {
        position += count;
        seek(position);
    }

    void writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
        seek(offset);
        const std::uint64_t end = position;
        write(bytes, count);
        position = end;
        seek(position);
    }

    void commit() override {
        if (!::SetEndOfFile(file.get())) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "cannot write '" << destination << "'", ::SetEndOfFile);
        }
        file.reset();
        FileUtils::movePath(temporary, destination, false);
        cleanup.cancel();
    }

private:
    void seek(std::uint64_t offset) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!::SetFilePointerEx(file.get(), to, nullptr, FILE_BEGIN)) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "cannot write '" << destination << "'", ::SetFilePointerEx);
        }
    }

    // Destroyed in reverse: the handle closes before the scope deletes an uncommitted file.
    std::wstring destination;
    std::wstring temporary;
    FileUtils::CleanupScope cleanup;
    UniqueHandle file;
    std::uint64_t position = 0;
};

} // namespace

std::unique_ptr<ByteSource> SystemPackPlatform::openInput(const std::string& path) {
    return std::make_unique<FileSource>(wide(path));
}

bool SystemPackPlatform::isSameFile(const std::string& a, const std::string& b) {
    const UniqueHandle first = openExisting(wide(a), 0);
    const UniqueHandle second = openExisting(wide(b), 0);
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    return first && second && ::GetFileInformationByHandle(first.get(), &x)
           && ::GetFileInformationByHandle(second.get(), &y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber
           && x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

std::unique_ptr<StagedOutput> SystemPackPlatform::createOutput(const std::string& path) {
    return std::make_unique<StagedFile>(wide(path));
}

std::string SystemPackPlatform::fileName(const std::string& path) {
    return tstrings::toUtf8(FileUtils::fileName(wide(path)));
}

} // namespace pack
