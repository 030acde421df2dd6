#pragma once

#include <string>

namespace FileUtils {

// Appends text to a file, each "\n" written as a CR LF and a line end added, in the encoding the
// file already has: UTF-16LE when it starts with FF FE, UTF-8 when it starts with the UTF-8 mark
// or its first 64 KiB are UTF-8, the ANSI code page otherwise. A new or empty file is written as
// UTF-8 with its mark. Fails with a system error.
void appendText(const std::wstring& path, const std::wstring& text);

} // namespace FileUtils
