#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace FileUtils {

// Removes from dir the working folders that earlier runs of the setup program left there (a run
// killed while msiexec ran leaves its folder and package for good), and only those: a folder
// named <number>.tmp (the number maybe negative), not a link or other reparse point, holding
// nothing but main.msi and/or staged files vyk<number>.tmp, and whose newest last-write time (the
// folder's and its files') is more than a day old. A fixed number of entries is looked at. Each
// removal is traced; what cannot be removed (a package that a live run holds) stays, traced.
// Never fails.
void sweepLeftoverWorkingFolders(const std::wstring& dir);

namespace internal {

// The same at a given time (100 ns units since 1601, as FILETIME counts), looking at no more than
// maxEntries entries of dir.
void sweepLeftoverWorkingFolders(const std::wstring& dir, std::uint64_t now, std::size_t maxEntries);

// prefix + a number as temporary names are made (decimal, 32-bit signed, no leading zeros) + suffix.
bool isTempName(const std::wstring& name, const std::wstring& prefix, const std::wstring& suffix);

} // namespace internal

} // namespace FileUtils
