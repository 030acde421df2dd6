#include "WinSecurity.h"

#include <sddl.h>

#include "WinErrorHandling.h"

namespace FileUtils {

const wchar_t* const adminOnlySddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

SecurityAttributes::SecurityAttributes(const std::wstring& sddl) : attributes() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "ConvertStringSecurityDescriptorToSecurityDescriptor(" << sddl
                                                    << ") failed",
                            ::ConvertStringSecurityDescriptorToSecurityDescriptorW);
    }
    memory.reset(descriptor);
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;
}

} // namespace FileUtils

namespace SysInfo {

bool isProcessElevated() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "OpenProcessToken failed", ::OpenProcessToken);
    }
    const UniqueHandle holder(token);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetTokenInformation(TokenElevation) failed",
                            ::GetTokenInformation);
    }
    return elevation.TokenIsElevated != 0;
}

} // namespace SysInfo
