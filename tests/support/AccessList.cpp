/*
 * Reads the discretionary access list of a security descriptor, or of a file or folder by path,
 * into an AccessList whose entries carry each account's SID as text, so tests can compare them
 * with sidText of well-known accounts. Failures give text markers or an empty list instead of
 * throwing.
 */
#include "AccessList.h"

#include <aclapi.h>
#include <sddl.h>

#include "UniqueHandle.h"

namespace testing_support {

namespace {

// The text is copied into the returned string before the holder frees it; a SID that cannot be
// converted gives "<unreadable>".
std::string sidToText(PSID sid) {
    LPSTR text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text)) {
        return "<unreadable>";
    }
    const LocalMemory holder(text);
    return text;
}

} // namespace

std::string sidText(WELL_KNOWN_SID_TYPE account) {
    BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(sid);
    // No domain SID is given, so an account that needs one fails and gives "<no such account>".
    if (!::CreateWellKnownSid(account, nullptr, sid, &size)) {
        return "<no such account>";
    }
    return sidToText(sid);
}

// Only allowed entries count: a denied entry for the same account does not change the answer, and
// a list with no entries returns false.
bool AccessList::admits(WELL_KNOWN_SID_TYPE account) const {
    const std::string wanted = sidText(account);
    for (const auto& entry : entries) {
        if (entry.type == ACCESS_ALLOWED_ACE_TYPE && entry.sid == wanted) {
            return true;
        }
    }
    return false;
}

AccessList accessListOf(PSECURITY_DESCRIPTOR descriptor) {
    AccessList list;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) {
        return list;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    // A DACL that is present but null counts as absent.
    list.present = present && acl;
    list.protectedFromParent = (control & SE_DACL_PROTECTED) != 0;
    // Entries of other types are kept with mask 0 and an empty SID; a failed GetAce ends the list
    // early.
    for (DWORD i = 0; list.present && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(acl, i, &ace)) {
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        AccessEntry entry = {header->AceType, header->AceFlags, 0, ""};
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
            // Allowed and denied entries share the layout: mask, then the SID.
            const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            entry.mask = allowed->Mask;
            entry.sid = sidToText(const_cast<DWORD*>(&allowed->SidStart));
        }
        list.entries.push_back(entry);
    }
    return list;
}

AccessList accessListOf(const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return AccessList();
    }
    // The descriptor is freed once the list has been copied out of it.
    const LocalMemory holder(descriptor);
    return accessListOf(descriptor);
}

} // namespace testing_support
