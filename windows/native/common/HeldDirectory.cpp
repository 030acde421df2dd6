#include "HeldDirectory.h"

#include <aclapi.h>

#include "FileUtils.h"
#include "Log.h"
#include "WinErrorHandling.h"
#include "WinFileUtils.h"
#include "WinTempFiles.h"

namespace FileUtils {

namespace {

// The owner of an object and the descriptor that holds it.
struct Owner {
    LocalMemory descriptor;
    PSID sid = nullptr;
};

Owner ownerOf(HANDLE object, const std::wstring& path) {
    Owner owner;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD code = ::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner.sid, nullptr,
                                         nullptr, nullptr, &descriptor);
    owner.descriptor.reset(descriptor);
    if (code != ERROR_SUCCESS) {
        KX_THROW_SYS_ERROR(tstrings::TextBuilder() << "GetSecurityInfo(" << path << ") failed", ::GetSecurityInfo, code);
    }
    return owner;
}

bool sameOwner(const Owner& a, const Owner& b) {
    // A file system without owners (FAT) gives none for either.
    if (!a.sid || !b.sid) {
        return !a.sid && !b.sid;
    }
    return ::EqualSid(a.sid, b.sid) != FALSE;
}

// The owner that the system gives this process's new files in the directory: asked of a new file
// there rather than of the token, since a file system may not take the token's choice (Wine gives
// every file of a Unix user the same owner).
Owner ownerOfNewFiles(const std::wstring& dir) {
    UniqueHandle probe;
    const auto claim = [&probe](const std::wstring& name) {
        probe.reset(::CreateFileW(name.c_str(), READ_CONTROL | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        return static_cast<bool>(probe);
    };
    const std::wstring path = createTempFile(L"vyk", L".tmp", dir, ::GetTickCount(), claim);
    return ownerOf(probe.get(), path);
}

} // namespace

UniqueHandle holdOwnDirectory(const std::wstring& path) {
    // No FILE_SHARE_DELETE: a rename or a deletion of the directory needs it. The reparse point
    // itself is opened, not what it leads to.
    UniqueHandle dir(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!dir) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "CreateFile(" << path << ") failed", ::CreateFileW);
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(dir.get(), &info)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetFileInformationByHandle(" << path << ") failed",
                            ::GetFileInformationByHandle);
    }
    // Asked by name too: Wine opens what a link leads to and shows the link only in listings.
    if (!internal::hasDirectoryAttribute(info.dwFileAttributes) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        || isDirectoryLink(path)) {
        KX_THROW(tstrings::TextBuilder() << "The folder " << path << " is not the one this program made: "
                                         << "it is not a folder or it is a link");
    }
    if (!sameOwner(ownerOf(dir.get(), path), ownerOfNewFiles(path))) {
        KX_THROW(tstrings::TextBuilder() << "The folder " << path << " is not the one this program made: "
                                         << "it has another owner");
    }
    KX_LOG(TRACE, tstrings::TextBuilder() << "Holding [" << path << "] folder against renaming and deletion");
    return dir;
}

} // namespace FileUtils
