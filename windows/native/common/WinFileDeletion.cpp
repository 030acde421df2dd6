/*
 * Deletes files, empty directories, a directory's files and whole trees, each in a throwing and a
 * no-throw form. The no-throw forms do the work and answer true or false. The throwing forms call
 * them and turn false into a SysError carrying the thread's last error. Directory contents go
 * through BatchDeleter, which walks the directory with a callback. The file callback deletes each
 * file, and the tree callback also hands each subdirectory back to deleteDirectoryTree, so a tree
 * is removed depth first before its own directory goes.
 */
#include "WinFileDeletion.h"

#include <memory>

#include "Log.h"
#include "WinDirectoryWalk.h"
#include "WinErrorHandling.h"
#include "WinFileUtils.h"

namespace FileUtils {

namespace internal {

bool isMissingPathError(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

} // namespace internal

namespace {

// Leaves the DeleteFileW error in place on failure.
bool deleteFileImpl(const std::wstring& path) {
    if (::DeleteFileW(path.c_str())) {
        KX_LOG(TRACE, tstrings::TextBuilder() << "Deleted [" << path << "] file");
        return true;
    }
    // A path that is already gone counts as deleted. Any other code stays as the last error for
    // the caller.
    return internal::isMissingPathError(::GetLastError());
}

class DeleteFilesCallback : public DirectoryCallback {
public:
    explicit DeleteFilesCallback(bool throwOnError) : throwOnError(throwOnError) {}

    bool visitFile(const std::wstring& path) override {
        // Both arguments name deleteFile; the parameter types pick the throwing overload for the
        // first and the no-throw one for the second.
        remove(deleteFile, deleteFile, path);
        return true;
    }

    bool hasFailed() const { return failed; }

protected:
    // Runs the throwing form of a deletion, or its no-throw form and notes a failure.
    void remove(void (*throwing)(const std::wstring&), bool (*tolerant)(const std::wstring&, const std::nothrow_t&),
                const std::wstring& path) {
        if (throwOnError) {
            throwing(path);
        } else if (!tolerant(path, std::nothrow)) {
            // Once set, failed stays set, so one failure makes the whole batch fail while the walk
            // goes on with the remaining entries.
            failed = true;
        }
    }

private:
    const bool throwOnError;
    bool failed = false;
};

class DeleteAllCallback : public DeleteFilesCallback {
public:
    explicit DeleteAllCallback(bool throwOnError) : DeleteFilesCallback(throwOnError) {}

    bool visitDirectory(const std::wstring& path) override {
        // Each subdirectory gets a full tree deletion of its own, which runs through BatchDeleter
        // again, so removal proceeds depth first.
        remove(deleteDirectoryTree, deleteDirectoryTree, path);
        return true;
    }
};

// One run of deleting a directory's files, or its whole tree when recursive.
class BatchDeleter {
public:
    explicit BatchDeleter(const std::wstring& path) : path(path) {}

    BatchDeleter& setRecursive(bool v) {
        recursive = v;
        return *this;
    }

    void execute() {
        if (!pathExists(path)) {
            return;
        }
        // In a recursive run on a directory link the entries are skipped and only the link is
        // removed. A non-recursive run lists the entries through the link.
        if (entersPath()) {
            deleteEntries(true);
        }
        if (recursive) {
            deleteDirectory(path);
        }
    }

    bool execute(const std::nothrow_t&) {
        if (!pathExists(path)) {
            return true;
        }
        // An existing path that is not a directory fails here, before any walk starts; the
        // throwing form leaves that case to the walk.
        if (!isExistingDirectory(path)) {
            return false;
        }
        try {
            if (entersPath() && !deleteEntries(false)) {
                return false;
            }
            return recursive ? deleteDirectory(path, std::nothrow) : true;
        } catch (const std::runtime_error& e) {
            KX_REPORT_CAUGHT(e);
        } catch (...) {
            KX_REPORT_UNKNOWN();
        }
        return false;
    }

private:
    // A tree that is a directory link goes as the link alone: RemoveDirectoryW takes away the link
    // and leaves what it points to, which lies outside the tree.
    bool entersPath() const {
        return !recursive || !isDirectoryLink(path);
    }

    bool deleteEntries(bool throwOnError) {
        // The tree callback is chosen only for a recursive run, so a plain run leaves
        // subdirectories in place.
        std::unique_ptr<DeleteFilesCallback> callback(recursive ? new DeleteAllCallback(throwOnError)
                                                                : new DeleteFilesCallback(throwOnError));
        iterateDirectory(path, *callback);
        return !callback->hasFailed();
    }

    std::wstring path;
    bool recursive = false;
};

} // namespace

bool deleteFile(const std::wstring& path, const std::nothrow_t&) {
    bool ok = deleteFileImpl(path);
    const DWORD saved = ::GetLastError();
    // Access denied may be caused by the read-only attribute. Any other failure goes straight to
    // the final check.
    if (!ok && saved == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        ::SetLastError(saved);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            if (::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
                KX_LOG(TRACE, tstrings::TextBuilder() << "Discarded R/O attribute from [" << path << "] file");
                // This is the only retry, and its own result and last error decide the answer.
                ok = deleteFileImpl(path);
            } else {
                const DWORD code = ::GetLastError();
                if (defaultLogger().isLoggable(LogLevel::WARNING)) {
                    // Built for its text only: the caller gets an answer, not an exception.
                    const SysError error(tstrings::TextBuilder() << "Failed to discard R/O attribute from [" << path
                                                                 << "] file. File will not be deleted",
                                         functionAddress(::SetFileAttributesW), code, "System error");
                    KX_LOG(WARNING, tstrings::fromUtf8(error.what()));
                }
                ::SetLastError(saved);
            }
        }
    }
    return ok || internal::isMissingPathError(::GetLastError());
}

void deleteFile(const std::wstring& path) {
    if (!deleteFile(path, std::nothrow)) {
        // The last error still holds the deletion's code, and the macro reads it before anything
        // else runs.
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "DeleteFile(" << path << ") failed", ::DeleteFileW);
    }
}

bool deleteDirectory(const std::wstring& path, const std::nothrow_t&) {
    if (::RemoveDirectoryW(path.c_str())) {
        KX_LOG(TRACE, tstrings::TextBuilder() << "Deleted [" << path << "] directory");
        return true;
    }
    // A directory that still has entries fails with a code other than the two missing-path ones,
    // so it answers false.
    return internal::isMissingPathError(::GetLastError());
}

void deleteDirectory(const std::wstring& path) {
    if (!deleteDirectory(path, std::nothrow)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "RemoveDirectory(" << path << ") failed", ::RemoveDirectoryW);
    }
}

void deleteDirectoryFiles(const std::wstring& path) {
    BatchDeleter(path).execute();
}

bool deleteDirectoryFiles(const std::wstring& path, const std::nothrow_t&) {
    return BatchDeleter(path).execute(std::nothrow);
}

void deleteDirectoryTree(const std::wstring& path) {
    BatchDeleter(path).setRecursive(true).execute();
}

bool deleteDirectoryTree(const std::wstring& path, const std::nothrow_t&) {
    return BatchDeleter(path).setRecursive(true).execute(std::nothrow);
}

} // namespace FileUtils
