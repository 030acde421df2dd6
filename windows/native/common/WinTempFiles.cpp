/*
 * Creates files and directories under unique generated names, and moves and copies paths after
 * making the destination's folders. Every temporary-name search goes through the claim-driven
 * createTempFile. It builds up to 100 names from the prefix, a number derived from the tick and
 * the suffix, and stops at the first name the claim step takes. createTempDirAt's claim first
 * reserves the name as an empty file, deletes it, and then creates the directory in its place.
 * createDirTree walks a path's separators past its root and creates each missing level. Its
 * CleanupScope overload records the levels it made so they can be removed, deepest first.
 */
#include "WinTempFiles.h"

#include "FileUtils.h"
#include "Log.h"
#include "TempNames.h"
#include "UniqueHandle.h"
#include "WinErrorHandling.h"
#include "WinFileDeletion.h"
#include "WinFileUtils.h"

namespace FileUtils {

namespace internal {

bool createNewFile(const std::wstring& path) {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    // The handle is closed before returning, so createTempDirAt can delete this reservation right
    // away.
    file.reset();
    KX_LOG(TRACE, tstrings::TextBuilder() << "Created [" << path << "] file");
    return true;
}

bool createOwnDirectory(const std::wstring& path, LPSECURITY_ATTRIBUTES securityAttributes) {
    if (::CreateDirectoryW(path.c_str(), securityAttributes)) {
        KX_LOG(TRACE, tstrings::TextBuilder() << "Created [" << path << "] directory");
        return true;
    }
    // This is read before any other call can overwrite it; on a false return it stays the thread's
    // last error, which createTempFile keeps as the attempt's reason.
    const DWORD code = ::GetLastError();
    // A name whose reserved file is still pending deletion, because another program holds it
    // open, answers access denied until that program lets go: taken too.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_ACCESS_DENIED) {
        return false;
    }
    KX_THROW_SYS_ERROR(tstrings::TextBuilder() << "CreateDirectory(" << path << ") failed", ::CreateDirectoryW, code);
}

std::wstring createTempDirAt(const std::wstring& prefix, const std::wstring& suffix, const std::wstring& dir,
                             DWORD tick, LPSECURITY_ATTRIBUTES securityAttributes) {
    return createTempFile(prefix, suffix, dir, tick, [securityAttributes](const std::wstring& path) {
        // A failed reservation leaves createNewFile's system reason as the last error for
        // createTempFile to record.
        if (!createNewFile(path)) {
            return false;
        }
        deleteFile(path);
        // Someone may take the name between the deletion and here; then it is theirs, not ours.
        return createOwnDirectory(path + L"\\", securityAttributes);
    });
}

void createDir(const std::wstring& path, LPSECURITY_ATTRIBUTES securityAttributes, tstrings::WStringVector* created) {
    if (::CreateDirectoryW(path.c_str(), securityAttributes)) {
        KX_LOG(TRACE, tstrings::TextBuilder() << "Created [" << path << "] directory");
        if (created) {
            // Only levels this call created are recorded, without trailing separators, so an undo
            // never removes a directory that was already there.
            created->push_back(stripTrailingSeparators(path));
        }
        return;
    }
    const DWORD code = ::GetLastError();
    // Without security attributes, an existing directory counts as success, so createDirTree can
    // pass over levels that are already there. With attributes it throws, because the existing
    // directory was not created with them.
    if (!securityAttributes && isExistingDirectory(path)) {
        return;
    }
    KX_THROW_SYS_ERROR(tstrings::TextBuilder() << "CreateDirectory(" << path << ") failed", ::CreateDirectoryW, code);
}

void moveFileImpl(const std::wstring& from, const std::wstring& to, DWORD flags) {
    // This is checked before the move, since afterwards from may no longer exist. It only picks
    // the word in the trace text.
    const bool isFolder = isExistingDirectory(from);
    if (!::MoveFileExW(from.c_str(), to.empty() ? nullptr : to.c_str(), flags)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "MoveFileEx(" << from << ", " << to << ", "
                                                    << static_cast<unsigned long>(flags) << ") failed",
                            ::MoveFileExW);
    }
    // The text is built only when TRACE is enabled. For example, an empty to with
    // MOVEFILE_DELAY_UNTIL_REBOOT on a file logs "Delete 'x' file on reboot"; without the flag it
    // logs "Deleted 'x' file".
    if (defaultLogger().isLoggable(LogLevel::TRACE)) {
        const bool reboot = (flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
        const wchar_t* kind = isFolder ? L"folder" : L"file";
        tstrings::TextBuilder text;
        if (to.empty()) {
            text << (reboot ? L"Delete" : L"Deleted") << L" '" << from << L"' " << kind;
        } else {
            text << (reboot ? L"Move" : L"Moved") << L" '" << from << L"' " << kind << L" to '" << to << L"'";
        }
        if (reboot) {
            text << L" on reboot";
        }
        KX_LOG(TRACE, text);
    }
}

} // namespace internal

std::wstring createTempFile(const std::wstring& prefix, const std::wstring& suffix, const std::wstring& dir, DWORD tick,
                            const std::function<bool(const std::wstring&)>& claim) {
    // Both checks run before any attempt, so an illegal character throws at once instead of
    // costing 100 failed names.
    if (internal::hasIllegalNameChars(prefix)) {
        KX_THROW(tstrings::TextBuilder() << "Illegal characters in prefix=" << prefix);
    }
    if (internal::hasIllegalNameChars(suffix)) {
        KX_THROW(tstrings::TextBuilder() << "Illegal characters in suffix=" << suffix);
    }
    DWORD lastReason = 0;
    for (DWORD i = 0; i < 100; ++i) {
        // Every attempt uses the same tick, and only i changes, from 0 to 99.
        const std::wstring path = PathBuilder() << dir << internal::tempName(prefix, suffix, tick, i);
        if (claim(path)) {
            return path;
        }
        lastReason = ::GetLastError();
    }
    // The last attempt's reason tells a missing or closed folder from a full one.
    KX_THROW_SYS_ERROR(tstrings::TextBuilder() << "createTempFile(" << prefix << ", " << suffix << ", " << dir << ") failed",
                       ::CreateFileW, lastReason);
}

std::wstring createTempFile(const std::wstring& prefix, const std::wstring& suffix, const std::wstring& dir) {
    // createNewFile is the claim here, so the result is an empty, closed file.
    return createTempFile(prefix, suffix, dir, ::GetTickCount(), internal::createNewFile);
}

std::wstring createUniqueFile(const std::wstring& path) {
    if (internal::createNewFile(path)) {
        return path;
    }
    // The search stays in the same folder and takes the file name without its suffix as the
    // prefix. For example, a taken C:\out\report.txt, with pathSuffix giving ".txt", leads to
    // C:\out\report<number>.txt.
    return createTempFile(changeSuffix(fileName(path), L""), pathSuffix(path), parentPath(path));
}

void createDirTree(const std::wstring& path, tstrings::WStringVector* created) {
    const std::wstring s = stripTrailingSeparators(path) + L"\\";
    // The root is there or not, but never made: the prefixes inside it (\\, \\?\, \\server\) are no
    // directories at all.
    for (std::wstring::size_type p = rootLength(s); p < s.size(); ++p) {
        if (isPathSeparator(s[p])) {
            // No security attributes are passed, so levels that already exist pass silently in
            // createDir.
            internal::createDir(s.substr(0, p + 1), nullptr, created);
        }
    }
}

void createDirTree(const std::wstring& path, CleanupScope& undo) {
    tstrings::WStringVector created;
    const auto addCreated = [&] {
        // Walking backwards adds the deepest directory to undo first.
        for (auto made = created.rbegin(); made != created.rend(); ++made) {
            undo.addEmptyDirectory(*made);
        }
    };
    try {
        createDirTree(path, &created);
    } catch (...) {
        // Directories made before the failure still go to undo before the error continues.
        addCreated();
        throw;
    }
    addCreated();
}

std::wstring createTempDir(const std::wstring& prefix, const std::wstring& suffix, const std::wstring& dir,
                           LPSECURITY_ATTRIBUTES securityAttributes) {
    // The tick is taken once, and all 100 candidate names derive from it.
    return internal::createTempDirAt(prefix, suffix, dir, ::GetTickCount(), securityAttributes);
}

void movePath(const std::wstring& from, const std::wstring& to, bool failIfExists) {
    // These folders get no undo scope, so they stay even if the move fails.
    createDirTree(parentPath(to), nullptr);
    const DWORD flags = MOVEFILE_COPY_ALLOWED | (failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING);
    internal::moveFileImpl(from, to, flags);
}

void copyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) {
    createDirTree(parentPath(to), nullptr);
    // With failIfExists true, CopyFileW fails when to already exists; otherwise it overwrites to.
    if (!::CopyFileW(from.c_str(), to.c_str(), failIfExists)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "CopyFile(" << from << ", " << to << ", " << (failIfExists ? 1 : 0)
                                                    << ") failed",
                            ::CopyFileW);
    }
    KX_LOG(TRACE, tstrings::TextBuilder() << "Copied [" << from << "] file to [" << to << "]");
}

} // namespace FileUtils
