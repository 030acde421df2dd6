/*
 * Resolves the installer functions once from the system's msi.dll into a table that api() hands
 * out, unless a live ApiSubstitute has put a table of its own in front.
 */
#include "MsiApi.h"

#include "FileUtils.h"
#include "UniqueHandle.h"
#include "WinErrorHandling.h"
#include "WinSysInfo.h"

namespace msi {

namespace {

// The table of the innermost live ApiSubstitute, or null when api() answers the loaded one.
const Api* substitute = nullptr;

} // namespace

namespace internal {

Api loadApi(const std::wstring& path) {
    UniqueModule holder(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!holder) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << L"LoadLibraryExW(" << path << L") failed", ::LoadLibraryExW);
    }
    const HMODULE module = holder.get();
    Api result = {};
#define KX_MSI_API_RESOLVE(name)                                                                              \
    result.name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void*>(::GetProcAddress(module, #name))); \
    if (!result.name) {                                                                                         \
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << L"GetProcAddress(" << path << L", " << #name << L") failed", \
                            ::GetProcAddress);                                                                  \
    }
    // Expands to one lookup per listed function; the first missing export throws while holder
    // still owns the module.
    KX_MSI_API_FUNCTIONS(KX_MSI_API_RESOLVE)
#undef KX_MSI_API_RESOLVE
    // Kept loaded on success: the functions are used until the process ends.
    holder.release();
    return result;
}

// Substitutes nest: each remembers the table it covered and restores it when destroyed, so they
// must end in reverse order.
ApiSubstitute::ApiSubstitute(const Api& table) : previous(substitute) {
    substitute = &table;
}

ApiSubstitute::~ApiSubstitute() {
    substitute = previous;
}

} // namespace internal

const Api& api() {
    if (substitute) {
        return *substitute;
    }
    // Loaded by the first call made without a substitute; if the load throws, the static stays
    // uninitialized and a later call tries again.
    static const Api table = internal::loadApi(FileUtils::joinPath(SysInfo::getSystemDir(), L"msi.dll"));
    return table;
}

} // namespace msi
