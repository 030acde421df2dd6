#include "ProgressWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "ErrorHandling.h"
#include "Log.h"
#include "UniqueHandle.h"
#include "WinDll.h"
#include "WinErrorHandling.h"
#include "WinSysInfo.h"

namespace ProgressWindow {

namespace {

const wchar_t windowClass[] = L"VorlanProgress";
const int messageId = 100;
const int barId = 101;
// The bar's range: fine enough for a smooth bar, small enough for its 32-bit positions.
const int barSteps = 10000;
// Posted by the work's thread when it has come further.
const UINT advancedMessage = WM_APP + 1;
const std::chrono::milliseconds leastWait(100);

// A dialog template in memory (the extended form, so that the dialog takes the shell's font and
// the system scales it to the screen's DPI), built up in 16-bit units.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, DWORD exStyle, RECT units, const std::wstring& title, WORD items) {
        word(1);  // version
        word(0xFFFF);  // the extended form's signature
        dword(0);  // help id
        dword(exStyle);
        dword(style);
        word(items);
        rect(units);
        word(0);  // no menu
        text(windowClass);
        text(title);
        word(8);  // points
        word(400);  // normal weight
        word(MAKEWORD(0, 1));  // not italic, the default character set
        text(L"MS Shell Dlg");
    }

    // A control of a predefined class (0x80 button, 0x82 static).
    void item(WORD classAtom, DWORD style, RECT units, int id, const std::wstring& title) {
        itemHead(style, units, id);
        word(0xFFFF);
        word(classAtom);
        itemTail(title);
    }

    void item(const std::wstring& className, DWORD style, RECT units, int id, const std::wstring& title) {
        itemHead(style, units, id);
        text(className);
        itemTail(title);
    }

    LPCDLGTEMPLATEW get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(units.data()); }

private:
    void word(WORD w) { units.push_back(w); }
    void dword(DWORD d) {
        word(LOWORD(d));
        word(HIWORD(d));
    }
    void rect(RECT r) {
        for (LONG v : {r.left, r.top, r.right, r.bottom}) {
            word(static_cast<WORD>(v));
        }
    }
    void text(const std::wstring& s) {
        units.insert(units.end(), s.begin(), s.end());
        word(0);
    }
    void itemHead(DWORD style, RECT r, int id) {
        // Every item starts on a 32-bit boundary.
        if (units.size() % 2) {
            word(0);
        }
        dword(0);  // help id
        dword(0);  // extended style
        dword(style | WS_CHILD | WS_VISIBLE);
        rect(r);
        dword(static_cast<DWORD>(id));
    }
    void itemTail(const std::wstring& title) {
        text(title);
        word(0);  // no creation data
    }

    // Allocated by new, so aligned for the DWORDs the system reads from it.
    std::vector<WORD> units;
};

// A dialog class of its own, so that the window is told apart from the process's message boxes.
void registerClass(HINSTANCE module) {
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (::GetClassInfoExW(module, windowClass, &existing)) {
        return;
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = windowClass;
    if (!::RegisterClassExW(&wc)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "RegisterClassEx(" << windowClass << ") failed",
                            ::RegisterClassExW);
    }
}

struct DialogState {
    const Texts* texts;
    Progress* progress;
};

void showPosition(HWND dialog, const Progress& progress) {
    const std::uint64_t total = progress.total();
    const std::uint64_t done = progress.done() < total ? progress.done() : total;
    const int position = total == 0 ? barSteps : static_cast<int>(done * barSteps / total);
    ::SendDlgItemMessageW(dialog, barId, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void cancel(HWND dialog, const DialogState& state) {
    if (state.progress->cancelled()) {
        return;
    }
    state.progress->cancel();
    ::SetDlgItemTextW(dialog, messageId, state.texts->cancelling.c_str());
    ::EnableWindow(::GetDlgItem(dialog, IDCANCEL), FALSE);
}

// Esc and the Cancel button come as IDCANCEL; Alt+F4 and the close box as WM_CLOSE.
INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<DialogState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    if (!state && message != WM_INITDIALOG) {
        return FALSE;
    }
    switch (message) {
    case WM_INITDIALOG:
        state = reinterpret_cast<DialogState*>(lParam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ::SendDlgItemMessageW(dialog, barId, PBM_SETRANGE32, 0, barSteps);
        // Attached before the first reading, so that no step of the work goes unshown.
        state->progress->attach(dialog);
        showPosition(dialog, *state->progress);
        return TRUE;
    case advancedMessage:
        showPosition(dialog, *state->progress);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            cancel(dialog, *state);
        }
        return TRUE;
    case WM_CLOSE:
        cancel(dialog, *state);
        return TRUE;
    default:
        return FALSE;
    }
}

typedef BOOL(WINAPI* InitCommonControlsExFunction)(const INITCOMMONCONTROLSEX*);

// The common controls' library with the progress bar's class registered; it must stay loaded
// while the window lives. comctl32 is no known DLL: imported, it would be looked for first in the
// program's folder, a downloads folder where anyone may have put one. (A program whose manifest
// asks for version 6 gets the bar from that version, which the system loads for the window.)
Dll loadCommonControls() {
    Dll dll(tstrings::TextBuilder() << L"comctl32.dll", FromSystemDir());
    const auto init = reinterpret_cast<InitCommonControlsExFunction>(dll.getFunction("InitCommonControlsEx", true));
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
    init(&controls);
    return dll;
}

UniqueWindow createWindow(const Texts& texts, DialogState& state) {
    const HINSTANCE module = SysInfo::getCurrentModuleHandle();
    registerClass(module);

    DialogTemplate dialog(DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                          WS_EX_APPWINDOW, RECT{0, 0, 240, 64}, texts.title, 3);
    dialog.item(0x82, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, RECT{7, 7, 226, 10}, messageId, texts.message);
    dialog.item(PROGRESS_CLASSW, 0, RECT{7, 21, 226, 11}, barId, L"");
    dialog.item(0x80, BS_PUSHBUTTON | WS_TABSTOP, RECT{183, 43, 50, 14}, IDCANCEL, L"Cancel");
    UniqueWindow window(
        ::CreateDialogIndirectParamW(module, dialog.get(), nullptr, dialogProc, reinterpret_cast<LPARAM>(&state)));
    if (!window) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "CreateDialogIndirectParam failed",
                            ::CreateDialogIndirectParamW);
    }
    ::ShowWindow(window.get(), SW_SHOWNORMAL);
    return window;
}

// Serves the window until the work's thread has ended. Waits on nothing but that thread and the
// window's own messages.
void showUntilDone(const Texts& texts, Progress& progress, HANDLE worker) {
    DialogState state{&texts, &progress};
    const Dll commonControls = loadCommonControls();
    const UniqueWindow window = createWindow(texts, state);
    KX_LOG(TRACE, L"Showing the progress window");
    for (;;) {
        const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &worker, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) {
            break;
        }
        if (woken == WAIT_FAILED) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "MsgWaitForMultipleObjectsEx failed",
                                ::MsgWaitForMultipleObjectsEx);
        }
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!::IsDialogMessageW(window.get(), &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
    }
    progress.attach(nullptr);
}

// The work on a thread of its own, with its answer or its error.
class Worker {
public:
    Worker(const std::function<bool(Progress&)>& work, Progress& progress) : work(work), progress(progress) {
        thread.reset(::CreateThread(nullptr, 0, &Worker::main, this, 0, nullptr));
        if (!thread) {
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "CreateThread failed", ::CreateThread);
        }
    }

    // Never leaves the thread running on what it refers to: asked to stop, then waited for.
    ~Worker() {
        if (::WaitForSingleObject(thread.get(), 0) == WAIT_TIMEOUT) {
            progress.cancel();
            ::WaitForSingleObject(thread.get(), INFINITE);
        }
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    HANDLE handle() const { return thread.get(); }

    // Waits for the end of the work; its answer, or its error raised again.
    bool result() const {
        ::WaitForSingleObject(thread.get(), INFINITE);
        if (error) {
            std::rethrow_exception(error);
        }
        return answer;
    }

private:
    static DWORD WINAPI main(LPVOID self) {
        auto* worker = static_cast<Worker*>(self);
        try {
            worker->answer = worker->work(worker->progress);
        } catch (...) {
            worker->error = std::current_exception();
        }
        return 0;
    }

    const std::function<bool(Progress&)>& work;
    Progress& progress;
    bool answer = false;
    std::exception_ptr error;
    UniqueHandle thread;
};

} // namespace

void Progress::advance(std::uint64_t done) {
    doneUnits.store(done);
    if (const HWND window = shownIn.load()) {
        ::PostMessageW(window, advancedMessage, 0, 0);
    }
}

std::chrono::milliseconds sinceProcessStart() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "GetProcessTimes failed", ::GetProcessTimes);
    }
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // File times count 100 ns.
    return std::chrono::milliseconds((ticks(now) - ticks(created)) / 10000);
}

bool run(const Texts& texts, std::chrono::milliseconds showAfter, std::uint64_t total,
         const std::function<bool(Progress&)>& work) {
    Progress progress(total);
    Worker worker(work, progress);
    // A process that took long to get here still gives the work a moment: short work never
    // flashes the window.
    const auto wait = std::max(showAfter - sinceProcessStart(), leastWait);
    const auto waitMs = static_cast<DWORD>(wait.count());
    if (::WaitForSingleObject(worker.handle(), waitMs) == WAIT_TIMEOUT) {
        // The window is a courtesy: where it cannot be shown, the work goes on without it.
        try {
            showUntilDone(texts, progress, worker.handle());
        } catch (const std::runtime_error& e) {
            KX_LOG(WARNING, tstrings::TextBuilder() << "No progress window: " << e.what());
        }
    }
    const bool finished = worker.result();
    if (!finished) {
        KX_LOG(TRACE, L"Cancelled by the user");
    }
    return finished;
}

} // namespace ProgressWindow
