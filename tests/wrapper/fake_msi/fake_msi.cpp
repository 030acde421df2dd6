// A stand-in msi.dll that, when loaded, writes the file named by VORLAN_FAKE_MSI_MARKER: the
// setup program must never load it from its own folder.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t marker[MAX_PATH];
        const DWORD n = ::GetEnvironmentVariableW(L"VORLAN_FAKE_MSI_MARKER", marker, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            const HANDLE file = ::CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                ::CloseHandle(file);
            }
        }
    }
    return TRUE;
}
