#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// One entry of an access list, with the account's SID in its text form ("S-1-5-18").
struct AccessEntry {
    BYTE type;    // ACCESS_ALLOWED_ACE_TYPE, ...
    BYTE flags;   // inheritance flags
    ACCESS_MASK mask;
    std::string sid;
};

struct AccessList {
    bool present = false;    // false: no DACL at all, which admits everyone
    bool protectedFromParent = false;  // SE_DACL_PROTECTED
    std::vector<AccessEntry> entries;

    bool admits(WELL_KNOWN_SID_TYPE account) const;
};

// The list a descriptor holds.
AccessList accessListOf(PSECURITY_DESCRIPTOR descriptor);
// The list of a file or folder as the system reads it back; an empty list when it cannot be read.
AccessList accessListOf(const std::wstring& path);
// The text form of a well-known account's SID.
std::string sidText(WELL_KNOWN_SID_TYPE account);

} // namespace testing_support
