#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "CleanupScope.h"
#include "TempNames.h"
#include "tstrings.h"

// Creating files and directories with unique names, moving and copying.
namespace FileUtils {

// A new empty file prefix + number + suffix in dir, the number counted from GetTickCount() as a
// signed 32-bit value; 100 numbers are tried. Prefix and suffix must hold no illegalNameChars.
std::wstring createTempFile(const std::wstring& prefix, const std::wstring& suffix, const std::wstring& dir);

// The same search from a given tick, with the step that takes a name: claim answers true when
// the name is now the caller's, false when it is taken, leaving the system's reason as the
// thread's last error. When none of the 100 names could be claimed, fails with the system error
// "createTempFile(...) failed" and the last attempt's reason.
std::wstring createTempFile(const std::wstring& prefix, const std::wstring& suffix, const std::wstring& dir, DWORD tick,
                            const std::function<bool(const std::wstring&)>& claim);

// The path itself if it could be created, else a new sibling with a number before its suffix.
std::wstring createUniqueFile(const std::wstring& path);

// Path and every missing directory above it; the directories really created are appended to
// created when given.
void createDirTree(const std::wstring& path, tstrings::WStringVector* created = nullptr);
// The same; every directory it makes, also those made before a failure, is added to undo as an
// empty directory, deepest first, so that they go again unless undo is cancelled.
void createDirTree(const std::wstring& path, CleanupScope& undo);

// A new empty directory named like createTempFile's files. The directory returned is always one
// this call made itself: a name taken by someone else between the reservation and the creation
// is given up for the next number. Given security attributes, it is created with them: its access
// is never looser, not even for a moment.
std::wstring createTempDir(const std::wstring& prefix, const std::wstring& suffix, const std::wstring& dir,
                           LPSECURITY_ATTRIBUTES securityAttributes = nullptr);

// Replaces an existing destination unless failIfExists; may copy across volumes. The
// destination's parent directories are made first.
void movePath(const std::wstring& from, const std::wstring& to, bool failIfExists);
void copyFile(const std::wstring& from, const std::wstring& to, bool failIfExists);

namespace internal {

// True if the file was created (CREATE_NEW): the name was free and is now reserved.
bool createNewFile(const std::wstring& path);

std::wstring createTempDirAt(const std::wstring& prefix, const std::wstring& suffix, const std::wstring& dir,
                             DWORD tick, LPSECURITY_ATTRIBUTES securityAttributes = nullptr);

// Creates a directory that must not exist yet: false if the name is taken (it exists, or access
// is denied, as for a name pending deletion), a system error for any other failure.
bool createOwnDirectory(const std::wstring& path, LPSECURITY_ATTRIBUTES securityAttributes = nullptr);

void createDir(const std::wstring& path, LPSECURITY_ATTRIBUTES securityAttributes, tstrings::WStringVector* created);

// An empty destination deletes (with MOVEFILE_DELAY_UNTIL_REBOOT: at the next start).
void moveFileImpl(const std::wstring& from, const std::wstring& to, DWORD flags);

} // namespace internal

} // namespace FileUtils
