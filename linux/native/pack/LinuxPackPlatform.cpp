#include "SystemPackPlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ErrorHandling.h"
#include "InterruptCleanup.h"

namespace pack {

namespace {

const std::size_t copyBufferSize = 1 << 20;

std::string failure(const std::string& what, const std::string& path) {
    return "cannot " + what + " '" + path + "': " + std::strerror(errno);
}

// Owns a file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd; }
    // Closes the one held and answers whether that close succeeded (a late write error shows
    // there).
    bool reset(int newFd = -1) {
        const int old = fd;
        fd = newFd;
        return old < 0 || ::close(old) == 0;
    }

private:
    int fd;
};

std::string parentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

class FileSource : public ByteSource {
public:
    // Opened without blocking, so that a FIFO nobody writes to is refused instead of waited on.
    explicit FileSource(const std::string& path)
        : path(path), file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (file.get() < 0) {
            KX_THROW(failure("open the input", path));
        }
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) {
            KX_THROW(failure("read the input", path));
        }
        if (!S_ISREG(info.st_mode)) {
            KX_THROW("the input '" + path + "' is not a file");
        }
        length = static_cast<std::uint64_t>(info.st_size);
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    std::uint64_t size() const override { return length; }

    // At its own position, so that a copy of the file made meanwhile may move the descriptor's.
    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        for (;;) {
            const ssize_t got = ::pread(file.get(), buffer, count, static_cast<off_t>(position));
            if (got >= 0) {
                position += static_cast<std::uint64_t>(got);
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                KX_THROW(failure("read", path));
            }
        }
    }

    int descriptor() const { return file.get(); }
    const std::string& name() const { return path; }

private:
    std::string path;
    UniqueFd file;
    std::uint64_t length = 0;
    std::uint64_t position = 0;
};

std::string temporaryName(const std::string& folder, unsigned attempt) {
    return folder + "/.vorlan-pack-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

// The output is written as a file without a name (O_TMPFILE), so that a tool stopped in any way,
// SIGKILL included, leaves nothing behind; it gets a name only when complete. Where the file
// system cannot do that, it is written under a hidden name that the stop signals remove.
class StagedFile : public StagedOutput {
public:
    explicit StagedFile(const std::string& path) : destination(path), folder(parentFolder(path)) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            KX_THROW("the output folder '" + folder + "' does not exist");
        }
        file.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0777));
        if (file.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR) {
            KX_THROW(failure("write in folder", folder));
        }
        // A fresh name beside the output, so the rename at the end stays on one file system.
        for (unsigned attempt = 0; file.get() < 0; ++attempt) {
            temporary = temporaryName(folder, attempt);
            named = std::make_unique<InterruptCleanup>(temporary);
            file.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777));
            if (file.get() < 0) {
                // The name is someone else's: never removed by us.
                const int reason = errno;
                named.reset();
                errno = reason;
                if (errno == ENOENT) {
                    KX_THROW("cannot write in folder '" + folder + "': " + folderTakesNoFiles);
                }
                if (errno != EEXIST || attempt == 1000) {
                    KX_THROW(failure("write in folder", folder));
                }
            }
        }
    }

    ~StagedFile() override {
        if (named) {
            file.reset();
            ::unlink(temporary.c_str());
        }
    }

    void write(const std::uint8_t* bytes, std::size_t count) override {
        while (count > 0) {
            const ssize_t done = ::write(file.get(), bytes, count);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                KX_THROW(failure("write", destination));
            }
            bytes += done;
            count -= static_cast<std::size_t>(done);
        }
        holeAtEnd = false;
    }

    bool copiesFrom(const ByteSource& source) const override { return dynamic_cast<const FileSource*>(&source) != nullptr; }

    // The source's holes stay holes (a sparse package stays cheap), its data is copied a run at a
    // time. Only offsets are used, so another thread may read the source meanwhile.
    void copyFrom(ByteSource& source, std::uint64_t sourceOffset, std::uint64_t count) override {
        const FileSource& package = dynamic_cast<FileSource&>(source);
        const std::uint64_t end = sourceOffset + count;
        for (std::uint64_t at = sourceOffset; at < end;) {
            const std::uint64_t data = std::min(seek(package, at, SEEK_DATA), end);
            if (data > at) {
                writeZeros(data - at);
            }
            const std::uint64_t hole = std::min(seek(package, data, SEEK_HOLE), end);
            copyRun(package, data, hole - data);
            at = hole;
        }
    }

    void writeZeros(std::uint64_t count) override {
        if (::lseek(file.get(), static_cast<off_t>(count), SEEK_CUR) < 0) {
            KX_THROW(failure("write", destination));
        }
        holeAtEnd = true;
    }

    void writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
        if (::pwrite(file.get(), bytes, count, static_cast<off_t>(offset)) != static_cast<ssize_t>(count)) {
            KX_THROW(failure("write", destination));
        }
    }

    // The bytes reach the disk before the name does, and the rename is flushed with its folder: after
    // a power cut the output is the old file or the new one, never a partly written one.
    void commit() override {
        // A hole at the very end takes a length to exist.
        const off_t end = ::lseek(file.get(), 0, SEEK_CUR);
        if (end < 0 || (holeAtEnd && ::ftruncate(file.get(), end) != 0) || ::fsync(file.get()) != 0) {
            KX_THROW(failure("write", destination));
        }
        if (!named) {
            giveName();
        }
        if (!file.reset()) {
            KX_THROW(failure("write", destination));
        }
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            KX_THROW(failure("create", destination));
        }
        named->cancel();
        named.reset();
        syncFolder();
    }

private:
    // Where the next data or hole of the package starts at or after `at`. A file system that cannot
    // tell has data everywhere; past the last data is the file's end.
    std::uint64_t seek(const FileSource& package, std::uint64_t at, int whence) {
        const off_t found = ::lseek(package.descriptor(), static_cast<off_t>(at), whence);
        if (found >= 0) {
            return static_cast<std::uint64_t>(found);
        }
        if (errno == ENXIO) {
            return whence == SEEK_DATA ? UINT64_MAX : at;
        }
        return whence == SEEK_DATA ? at : UINT64_MAX;
    }

    // The kernel moves the bytes where it can (no copy through the tool's memory, shared blocks on
    // file systems that have them); otherwise they are read and written.
    void copyRun(const FileSource& package, std::uint64_t sourceOffset, std::uint64_t count) {
        loff_t from = static_cast<loff_t>(sourceOffset);
        while (kernelCopies && count > 0) {
            const ssize_t done = ::copy_file_range(package.descriptor(), &from, file.get(), nullptr, count, 0);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                if (done < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
                    KX_THROW(failure("write", destination));
                }
                kernelCopies = done < 0 ? false : kernelCopies;
                break;
            }
            count -= static_cast<std::uint64_t>(done);
            holeAtEnd = false;
        }
        std::vector<std::uint8_t> buffer(count > 0 ? copyBufferSize : 0);
        while (count > 0) {
            const ssize_t got = ::pread(package.descriptor(), buffer.data(),
                                        static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size())), from);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                KX_THROW(failure("read", package.name()));
            }
            if (got == 0) {
                KX_THROW("the package became shorter while it was read");
            }
            write(buffer.data(), static_cast<std::size_t>(got));
            from += got;
            count -= static_cast<std::uint64_t>(got);
        }
    }

    // Links the unnamed file under a fresh hidden name, from where it is renamed onto the output.
    void giveName() {
        const std::string self = "/proc/self/fd/" + std::to_string(file.get());
        for (unsigned attempt = 0; !named; ++attempt) {
            temporary = temporaryName(folder, attempt);
            named = std::make_unique<InterruptCleanup>(temporary);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                const int reason = errno;
                named.reset();
                errno = reason;
                if (errno != EEXIST || attempt == 1000) {
                    KX_THROW(failure("write in folder", folder));
                }
            }
        }
    }

    void syncFolder() {
        const UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Some file systems cannot flush a folder (EINVAL); the file itself is on disk by now.
        if (directory.get() < 0 || (::fsync(directory.get()) != 0 && errno != EINVAL)) {
            KX_THROW(failure("write", destination));
        }
    }

    std::string destination;
    std::string folder;
    std::string temporary;
    // Set while the file has a name of its own that must not outlive the tool.
    std::unique_ptr<InterruptCleanup> named;
    UniqueFd file;
    bool holeAtEnd = false;
    bool kernelCopies = true;
};

} // namespace

std::unique_ptr<ByteSource> SystemPackPlatform::openInput(const std::string& path) {
    return std::make_unique<FileSource>(path);
}

bool SystemPackPlatform::isSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

PathKind SystemPackPlatform::pathKind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return PathKind::missing;
    }
    return S_ISREG(info.st_mode) ? PathKind::file : S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::other;
}

std::unique_ptr<StagedOutput> SystemPackPlatform::createOutput(const std::string& path) {
    return std::make_unique<StagedFile>(path);
}

std::string SystemPackPlatform::fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace pack
