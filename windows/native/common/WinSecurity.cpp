/*
 * Turns SDDL text into a security descriptor and keeps it, together with a SECURITY_ATTRIBUTES
 * that points to it, for the object's lifetime.
 */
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
    // The system allocated the descriptor; from here memory owns it and releases it when the
    // object goes.
    memory.reset(descriptor);
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = descriptor;
    // Handles created with these attributes are not inherited by child processes.
    attributes.bInheritHandle = FALSE;
}

} // namespace FileUtils
