#pragma once

#include <cstdint>
#include <string>

// How temporary names are made: prefix + number + suffix, the number a 32-bit count read as signed.
namespace FileUtils {
namespace internal {

// The 32 control units U+0000 to U+001F, then <>:"|?*/\ : none may appear in a prefix or suffix.
const std::wstring& illegalNameChars();
bool hasIllegalNameChars(const std::wstring& text);

// prefix + (start + attempt, modulo 2^32, read as signed) + suffix.
std::wstring tempName(const std::wstring& prefix, const std::wstring& suffix, std::uint32_t start,
                      std::uint32_t attempt);

} // namespace internal
} // namespace FileUtils
