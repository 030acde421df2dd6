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

Dll::Dll(const tstrings::TextBuilder& path) : path(path.str()), module(loadLibrary(this->path)) {}

Dll::Dll(const tstrings::TextBuilder& fileName, FromSystemDir)
    : path(FileUtils::joinPath(SysInfo::getSystemDir(), fileName.str())), module(loadLibrary(path)) {}

Dll::Dll(const Dll& other) : path(other.path) {
    HMODULE handle = nullptr;
    if (!::GetModuleHandleExW(0, path.c_str(), &handle)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << L"GetModuleHandleExW(" << path << L") failed",
                            ::GetModuleHandleExW);
    }
    module.reset(handle);
}

Dll& Dll::operator=(const Dll& other) {
    if (this != &other) {
        *this = Dll(other);
    }
    return *this;
}

void* Dll::getFunction(const std::string& name, bool failIfMissing) const {
    void* const function = reinterpret_cast<void*>(::GetProcAddress(module.get(), name.c_str()));
    if (!function && failIfMissing) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << L"GetProcAddress(" << path << L", " << tstrings::fromUtf8(name)
                                                    << L") failed",
                            ::GetProcAddress);
    }
    return function;
}
