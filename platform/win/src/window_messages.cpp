// Hidden windows and the process's queue of posted messages.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "win/kernel.h"
#include "win/window.h"

namespace win {

namespace {

// Keeps one process-wide table of window classes and of windows that are no more than handles,
// plus one queue of messages posted to them. A class is registered first, a window is created from
// it, and PostMessageW queues messages for that window's handle. A reader waits in
// MsgWaitForMultipleObjects, takes a message with PeekMessageW and passes it to DispatchMessageW,
// which calls the procedure of the window's class. The tables and the queue sit in one
// Window_state behind one mutex, which is let go before a procedure runs.
struct Window_class {
    std::u16string name;
    WNDPROC proc;
    UINT style;
    HINSTANCE instance;
    ATOM atom;
};

// A handle stands in both maps or in neither: CreateWindowExW adds it to both and DestroyWindow
// removes it from both, under the same lock.
struct Window_state {
    std::mutex lock;
    std::vector<Window_class> classes;
    std::map<std::uintptr_t, std::size_t> windows;  // handle value -> index into classes at creation
    std::map<std::uintptr_t, WNDPROC> procs;        // handle value -> the procedure of its class
    std::uintptr_t next_handle = 0x10000;           // never reused, so a stale handle stays dead
    ATOM next_atom = 0xC000;                        // the range Windows gives registered classes
    std::deque<MSG> queue;
    std::condition_variable posted;  // told whenever a message joins the queue
};

Window_state& windows()
{
    static Window_state state;
    return state;
}

// Folds ASCII letters only: u'a' (97) becomes u'A' (65), while an accented letter stays as it is.
char16_t fold(char16_t unit)
{
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
}

bool same_name(const std::u16string& a, const char16_t* b)
{
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        // The end of b is tested before the units are compared, so a shorter b stops the loop at
        // its terminator and is not read past it.
        if (b[i] == u'\0' || fold(a[i]) != fold(b[i])) return false;
    }
    return b[i] == u'\0';
}

// The caller holds the lock. The pointer goes into the vector, so it is good only until a class is
// added or erased.
Window_class* find_class(Window_state& state, const char16_t* name)
{
    if (name == nullptr) return nullptr;
    for (auto& window_class : state.classes) {
        if (same_name(window_class.name, name)) return &window_class;
    }
    return nullptr;
}

std::uintptr_t key(HWND window)
{
    return reinterpret_cast<std::uintptr_t>(window);
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* window_class)
{
    if (window_class == nullptr || window_class->lpfnWndProc == nullptr || window_class->lpszClassName == nullptr ||
        window_class->lpszClassName[0] == u'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& state = windows();
    std::lock_guard<std::mutex> guard(state.lock);
    if (find_class(state, window_class->lpszClassName) != nullptr) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The last atom given is 0xFFFE. Atoms of unregistered classes are not given out again.
    if (state.next_atom == 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ATOM atom = state.next_atom++;
    state.classes.push_back(Window_class{window_class->lpszClassName, window_class->lpfnWndProc, window_class->style,
                                         window_class->hInstance, atom});
    return atom;
}

BOOL UnregisterClassW(const char16_t* class_name, HINSTANCE)
{
    auto& state = windows();
    std::lock_guard<std::mutex> guard(state.lock);
    Window_class* found = find_class(state, class_name);
    if (found == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    const auto index = static_cast<std::size_t>(found - state.classes.data());
    // A class with a live window has to stay: the window's index would otherwise name another
    // class or run past the end.
    for (const auto& [handle, class_index] : state.windows) {
        if (class_index == index) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    // Later classes move down one place: so do the windows' references to them.
    state.classes.erase(state.classes.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& [handle, class_index] : state.windows) {
        // No index equals the erased one after the check above. With classes 0, 1 and 2 and class
        // 1 erased, a window that held 2 now holds 1, and one that held 0 keeps it.
        if (class_index > index) --class_index;
    }
    return TRUE;
}

HWND CreateWindowExW(DWORD, const char16_t* class_name, const char16_t*, DWORD, int, int, int, int, HWND, void*,
                     HINSTANCE, void*)
{
    auto& state = windows();
    std::lock_guard<std::mutex> guard(state.lock);
    Window_class* found = find_class(state, class_name);
    if (found == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::uintptr_t handle = state.next_handle++;
    state.windows[handle] = static_cast<std::size_t>(found - state.classes.data());
    state.procs[handle] = found->proc;
    return reinterpret_cast<HWND>(handle);
}

BOOL DestroyWindow(HWND window)
{
    auto& state = windows();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.windows.erase(key(window)) == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Messages already queued for the window stay in the queue; DispatchMessageW finds no
    // procedure for them and returns 0.
    state.procs.erase(key(window));
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    auto& state = windows();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.windows.count(key(window)) != 0 ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto& state = windows();
    std::lock_guard<std::mutex> guard(state.lock);
    // A null window is refused here too, since handles start at 0x10000.
    if (state.windows.count(key(window)) == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    try {
        state.queue.push_back(MSG{window, message, wparam, lparam});
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    state.posted.notify_all();
    return TRUE;
}

// Reads the front of the whole queue; filters by window or message range are refused. An empty
// queue gives FALSE without touching the last error. Without PM_REMOVE the message stays in front,
// and the next call sees it again.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    if (message == nullptr || window != nullptr || first != 0 || last != 0 || (remove & ~PM_REMOVE) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& state = windows();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.queue.empty()) return FALSE;
    *message = state.queue.front();
    if ((remove & PM_REMOVE) != 0) state.queue.pop_front();
    return TRUE;
}

// Waits for messages alone, so WAIT_OBJECT_0 means that the queue holds one. The message is left
// there for PeekMessageW to take.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds, DWORD wake_mask)
{
    if (count != 0 || handles != nullptr || wait_all != FALSE ||
        (wake_mask != QS_POSTMESSAGE && wake_mask != QS_ALLPOSTMESSAGE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto& state = windows();
    std::unique_lock<std::mutex> guard(state.lock);
    const auto waiting = [&] { return !state.queue.empty(); };
    if (milliseconds == INFINITE) {
        // The wait lets go of the lock while it sleeps, or PostMessageW could not get in. The
        // condition is tested again on waking, so a spurious wake, or a message another thread
        // took first, does not end the wait.
        state.posted.wait(guard, waiting);
        return WAIT_OBJECT_0;
    }
    // With 0 milliseconds this is a plain test of the queue.
    const bool came = state.posted.wait_for(guard, std::chrono::milliseconds(milliseconds), waiting);
    return came ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

LRESULT DispatchMessageW(const MSG* message)
{
    if (message == nullptr) return 0;
    WNDPROC proc = nullptr;
    {
        auto& state = windows();
        std::lock_guard<std::mutex> guard(state.lock);
        auto found = state.procs.find(key(message->hwnd));
        if (found == state.procs.end()) return 0;
        proc = found->second;
    }
    // Outside the lock: the procedure may post, create or destroy windows.
    return proc(message->hwnd, message->message, message->wParam, message->lParam);
}

}  // namespace win
