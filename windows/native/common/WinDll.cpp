/*
 * Loads a library, by a given path or from the system directory, and looks up its functions,
 * throwing with the system's reason when a step fails. A copy takes its own reference on the
 * loaded module, so each Dll frees only what it holds.
 */
#include "WinDll.h"

#include "FileUtils.h"
#include "SysInfo.h"
#include "WinErrorHandling.h"

namespace {

HMODULE loadLibrary(const std::wstring& path) {
    const HMODULE module = ::LoadLibraryW(path.c_str());
    if (!module) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << L"LoadLibraryW(" << path << L") failed", ::LoadLibraryW);
    }
    return module;
}

} // namespace

// module is built from this->path, the member just set, so path must be declared before module.
Dll::Dll(const tstrings::TextBuilder& path) : path(path.str()), module(loadLibrary(this->path)) {}

Dll::Dll(const tstrings::TextBuilder& fileName, FromSystemDir)
    : path(FileUtils::joinPath(SysInfo::getSystemDir(), fileName.str())), module(loadLibrary(path)) {}

Dll::Dll(const Dll& other) : path(other.path) {
    if (!other.module) {
        return;
    }
    // By the module's own address, not its path: the path may now name another file or another
    // loaded module of the same name.
    HMODULE handle = nullptr;
    // Without the unchanged-refcount flag, this call raises the module's load count, which the
    // copy gives back when it closes its handle.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(other.module.get()),
                              &handle)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << L"GetModuleHandleExW(" << path << L") failed",
                            ::GetModuleHandleExW);
    }
    module.reset(handle);
}

Dll& Dll::operator=(const Dll& other) {
    // The temporary copy is made first, so if taking the reference throws, this object is left as
    // it was.
    if (this != &other) {
        *this = Dll(other);
    }
    return *this;
}

void* Dll::getFunction(const std::string& name, bool failIfMissing) const {
    // GetProcAddress(nullptr, ...) would search the main program instead.
    if (!module) {
        KX_THROW(tstrings::TextBuilder() << L"Dll holds no library (moved from): " << tstrings::fromUtf8(name)
                                         << L" cannot be looked up");
    }
    void* const function = reinterpret_cast<void*>(::GetProcAddress(module.get(), name.c_str()));
    // A missing function yields nullptr unless failIfMissing is set.
    if (!function && failIfMissing) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << L"GetProcAddress(" << path << L", " << tstrings::fromUtf8(name)
                                                    << L") failed",
                            ::GetProcAddress);
    }
    return function;
}
