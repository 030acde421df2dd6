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

// The same plain texts as the Linux build: what could not be done, then the system's reason.
[[noreturn]] void failWith(const std::wstring& what, DWORD code) {
    KX_THROW(tstrings::toUtf8(what) + ": " + tstrings::toUtf8(systemMessageText(code)));
}

std::wstring quoted(const std::wstring& path) {
    return L"'" + path + L"'";
}

// The folder as the user wrote it, for messages.
std::wstring givenFolder(const std::wstring& path) {
    const std::wstring folder = FileUtils::parentPath(path);
    return folder.empty() ? L"." : folder;
}

class FileSource : public ByteSource {
public:
    explicit FileSource(const std::wstring& path) : path(path), file(openExisting(path, GENERIC_READ)) {
        if (!file) {
            failWith(L"cannot open the input " + quoted(path), ::GetLastError());
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileType(file.get()) != FILE_TYPE_DISK
            || (::GetFileInformationByHandle(file.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
            KX_THROW(tstrings::TextBuilder() << "the input " << quoted(path) << " is not a file");
        }
        if (!::GetFileInformationByHandle(file.get(), &info)) {
            failWith(L"cannot read the input " + quoted(path), ::GetLastError());
        }
        length = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }

    std::uint64_t size() const override { return length; }

    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30)), &got, nullptr)) {
            failWith(L"cannot read " + quoted(path), ::GetLastError());
        }
        return got;
    }

private:
    std::wstring path;
    UniqueHandle file;
    std::uint64_t length = 0;
};

bool setDeleteOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A temporary file beside the destination (named like the setup program's staged files), moved
// onto the destination on commit. Until then it is marked for deletion, so the system removes it
// even when the tool is killed; the cleanup scope covers a system that cannot mark it.
class StagedFile : public StagedOutput {
public:
    explicit StagedFile(const std::wstring& path) : destination(path) {
        const std::wstring folder = FileUtils::parentPath(FileUtils::toAbsolutePath(path));
        if (!FileUtils::isExistingDirectory(folder)) {
            KX_THROW(tstrings::TextBuilder() << "the output folder " << quoted(givenFolder(path)) << " does not exist");
        }
        DWORD reason = 0;
        auto claim = [&](const std::wstring& name) {
            file.reset(::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
            reason = ::GetLastError();
            return static_cast<bool>(file);
        };
        try {
            temporary = FileUtils::createTempFile(L"vyk", L".tmp", folder, ::GetTickCount(), claim);
        } catch (const KxErrorBase&) {
            if (reason == ERROR_PATH_NOT_FOUND || reason == ERROR_FILE_NOT_FOUND) {
                KX_THROW(tstrings::TextBuilder() << "cannot write in folder " << quoted(givenFolder(path)) << ": "
                                                 << folderTakesNoFiles);
            }
            failWith(L"cannot write in folder " + quoted(givenFolder(path)), reason);
        }
        cleanup.addFile(temporary);
        marked = setDeleteOnClose(file.get(), true);
    }

    void write(const std::uint8_t* bytes, std::size_t count) override {
        while (count > 0) {
            DWORD done = 0;
            if (!::WriteFile(file.get(), bytes, static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30)), &done, nullptr)) {
                failWith(L"cannot write " + quoted(destination), ::GetLastError());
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

    // The bytes reach the disk before the file takes the destination's name: after a power cut the
    // output is the old file or the new one, never a partly written one.
    void commit() override {
        if (!::SetEndOfFile(file.get()) || !::FlushFileBuffers(file.get())) {
            failWith(L"cannot write " + quoted(destination), ::GetLastError());
        }
        if (marked && !setDeleteOnClose(file.get(), false)) {
            failWith(L"cannot write " + quoted(destination), ::GetLastError());
        }
        file.reset();
        if (!::MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            failWith(L"cannot create " + quoted(destination), ::GetLastError());
        }
        cleanup.cancel();
    }

private:
    void seek(std::uint64_t offset) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!::SetFilePointerEx(file.get(), to, nullptr, FILE_BEGIN)) {
            failWith(L"cannot write " + quoted(destination), ::GetLastError());
        }
    }

    // Destroyed in reverse: the handle closes before the scope deletes an uncommitted file.
    std::wstring destination;
    std::wstring temporary;
    FileUtils::CleanupScope cleanup;
    UniqueHandle file;
    bool marked = false;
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

PathKind SystemPackPlatform::pathKind(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD reason = ::GetLastError();
        // Something is there that has no file attributes (Wine answers so for a FIFO or device).
        return reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND || reason == ERROR_INVALID_NAME
                   ? PathKind::missing
                   : PathKind::other;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return PathKind::folder;
    }
    const UniqueHandle file = openExisting(wide(path), 0);
    return file && ::GetFileType(file.get()) != FILE_TYPE_DISK ? PathKind::other : PathKind::file;
}

std::unique_ptr<StagedOutput> SystemPackPlatform::createOutput(const std::string& path) {
    return std::make_unique<StagedFile>(wide(path));
}

std::string SystemPackPlatform::fileName(const std::string& path) {
    return tstrings::toUtf8(FileUtils::fileName(wide(path)));
}

} // namespace pack
