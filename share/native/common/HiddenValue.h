#pragma once

// What logs and error texts show in place of a value that must stay out of them.
constexpr wchar_t hiddenValueMask[] = L"**********";
