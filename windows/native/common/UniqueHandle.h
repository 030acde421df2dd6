/*
 * Ties each kind of system handle or memory block to one owner that frees it once. UniqueResource
 * holds a single value and asks its policy what counts as empty, which values are worth closing
 * and how to close them. Moves hand the value over and leave the source empty, and copies are
 * refused. The typedefs at the end name the owner for each policy.
 */
#pragma once

#include <windows.h>

#include <msi.h>

#include <utility>

// One owner for every kind of handle: a policy names the handle type, its empty value, when a
// value is worth closing and how to close it. Closing never disturbs the thread's last error,
// since callers often read it after cleanup has run.
template <class Policy>
class UniqueResource {
public:
    typedef typename Policy::Type Type;

    UniqueResource() : value(Policy::empty()) {}
    explicit UniqueResource(Type v) : value(v) {}
    // The source is left holding its policy's empty value, so its destructor closes nothing.
    UniqueResource(UniqueResource&& other) noexcept : value(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        // A self-move does nothing, rather than a release followed by a reset.
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Type get() const { return value; }
    // Uses isValid rather than a comparison with empty(), so a kernel handle holding
    // INVALID_HANDLE_VALUE, as CreateFileW returns on failure, tests false.
    explicit operator bool() const { return Policy::isValid(value); }

    Type release() {
        Type v = value;
        value = Policy::empty();
        return v;
    }

    // The new value is stored before the old one is closed, and only a valid old value is closed,
    // so resetting an empty owner calls nothing.
    void reset(Type v = Policy::empty()) {
        Type old = value;
        value = v;
        if (Policy::isValid(old)) {
            // Example: a caller whose CreateFileW failed with ERROR_ACCESS_DENIED still reads
            // ERROR_ACCESS_DENIED after another owner has closed its handle in between.
            const DWORD lastError = ::GetLastError();
            Policy::close(old);
            ::SetLastError(lastError);
        }
    }

private:
    Type value;
};

struct KernelHandlePolicy {
    typedef HANDLE Type;
    static HANDLE empty() { return nullptr; }
    static bool isValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { ::CloseHandle(h); }
};

struct FindHandlePolicy {
    typedef HANDLE Type;
    // FindFirstFileW fails with INVALID_HANDLE_VALUE, so that is the empty value here; a null
    // value is never closed either.
    static HANDLE empty() { return INVALID_HANDLE_VALUE; }
    static bool isValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { ::FindClose(h); }
};

struct ModulePolicy {
    typedef HMODULE Type;
    static HMODULE empty() { return nullptr; }
    static bool isValid(HMODULE h) { return h != nullptr; }
    static void close(HMODULE h) { ::FreeLibrary(h); }
};

struct LocalMemoryPolicy {
    typedef HLOCAL Type;
    static HLOCAL empty() { return nullptr; }
    static bool isValid(HLOCAL h) { return h != nullptr; }
    static void close(HLOCAL h) { ::LocalFree(h); }
};

// Blocks from the process heap, as some system functions hand them out.
struct ProcessHeapMemoryPolicy {
    typedef void* Type;
    static void* empty() { return nullptr; }
    static bool isValid(void* p) { return p != nullptr; }
    // Freed on the process heap, so this policy fits only blocks that came from that heap.
    static void close(void* p) { ::HeapFree(::GetProcessHeap(), 0, p); }
};

struct MappedViewPolicy {
    typedef const void* Type;
    static const void* empty() { return nullptr; }
    static bool isValid(const void* p) { return p != nullptr; }
    static void close(const void* p) { ::UnmapViewOfFile(p); }
};

#ifndef NOUSER
// Left out under NOUSER, where windows.h declares no window functions such as DestroyWindow.
struct WindowPolicy {
    typedef HWND Type;
    static HWND empty() { return nullptr; }
    static bool isValid(HWND h) { return h != nullptr; }
    static void close(HWND h) { ::DestroyWindow(h); }
};
#endif

struct WindowStationPolicy {
    typedef HWINSTA Type;
    static HWINSTA empty() { return nullptr; }
    static bool isValid(HWINSTA h) { return h != nullptr; }
    static void close(HWINSTA h) { ::CloseWindowStation(h); }
};

struct DesktopPolicy {
    typedef HDESK Type;
    static HDESK empty() { return nullptr; }
    static bool isValid(HDESK h) { return h != nullptr; }
    static void close(HDESK h) { ::CloseDesktop(h); }
};

namespace msi {
void closeMSIHANDLE(MSIHANDLE handle);
} // namespace msi

struct MsiHandlePolicy {
    typedef MSIHANDLE Type;
    // An MSIHANDLE is a number, with 0 for none.
    static MSIHANDLE empty() { return 0; }
    static bool isValid(MSIHANDLE h) { return h != 0; }
    static void close(MSIHANDLE h) { msi::closeMSIHANDLE(h); }
};

typedef UniqueResource<KernelHandlePolicy> UniqueHandle;
typedef UniqueResource<FindHandlePolicy> UniqueFindHandle;
typedef UniqueResource<ModulePolicy> UniqueModule;
typedef UniqueResource<LocalMemoryPolicy> LocalMemory;
typedef UniqueResource<ProcessHeapMemoryPolicy> ProcessHeapMemory;
typedef UniqueResource<MappedViewPolicy> UniqueMappedView;
#ifndef NOUSER
typedef UniqueResource<WindowPolicy> UniqueWindow;
#endif

typedef UniqueResource<WindowStationPolicy> UniqueWindowStation;
typedef UniqueResource<DesktopPolicy> UniqueDesktop;

namespace msi {
typedef UniqueResource<MsiHandlePolicy> UniqueMSIHANDLE;
} // namespace msi
