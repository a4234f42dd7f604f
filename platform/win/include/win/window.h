// Window services: desktop rectangles, the message box, and hidden windows with posted messages.
//
// This platform has no desktop to show a window on. A message box is written to standard error as
// one line, "caption: text" (the text alone without a caption), and answers at once as though its
// first button had been pressed: IDOK for MB_OK. So a message that Windows would put in front of the
// user still reaches whoever runs the program.
//
// Windows here are never shown; they exist to receive posted messages. Any thread may post; the
// messages wait in one queue per process, in posting order, until the program's user-interface loop
// takes them (PeekMessageW) and hands them to their window's procedure (DispatchMessageW), so the
// procedure runs on the thread that runs the loop; between messages the loop waits for the next
// (MsgWaitForMultipleObjects). A window handle is never reused: a message posted
// to a window that has been destroyed is refused, and one still queued when its window goes is
// dropped at dispatch.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_WINDOW_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_WINDOW_H

#include <cstdint>

#include "win/modules.h"
#include "win/sync.h"
#include "win/system.h"
#include "win/types.h"

namespace win {

struct Window_object;  // never defined: a window handle is only passed and compared
using HWND = Window_object*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = WORD;

// Desktop coordinates in pixels; right and bottom lie just outside the rectangle.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

inline constexpr int IDOK = 1;

// Shows the text (16-bit) with the caption (null: none). Only MB_OK, with or without an icon
// (MB_ICONWARNING), is known; the answer is IDOK. The owner is not used.
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);

// ---- Window classes and hidden windows.
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000U);
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;

// The fields of a window class that callers set here; icons, cursors, brushes and menus have no
// meaning without a desktop.
struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    HINSTANCE hInstance;
    const char16_t* lpszClassName;
};

// A class atom, or 0: ERROR_INVALID_PARAMETER without a procedure or a name,
// ERROR_CLASS_ALREADY_EXISTS when the name (compared without regard to ASCII letter case) is taken.
ATOM RegisterClassW(const WNDCLASSW* window_class);
// FALSE with ERROR_CLASS_DOES_NOT_EXIST for an unknown name, ERROR_CLASS_HAS_WINDOWS while windows
// of the class remain. The instance is not compared.
BOOL UnregisterClassW(const char16_t* class_name, HINSTANCE instance);
// A new hidden window of the class; null with ERROR_CANNOT_FIND_WND_CLASS for an unknown class.
// Position, size, parent, menu and styles are accepted and have no effect; no message is sent.
HWND CreateWindowExW(DWORD ex_style, const char16_t* class_name, const char16_t* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, void* menu, HINSTANCE instance, void* parameter);
// FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist (any more).
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// What Windows does with a message nobody handles: 0 for the messages posted here.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// ---- Posted messages.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Queues the message for the window; any thread. FALSE with ERROR_INVALID_WINDOW_HANDLE for a window
// that does not exist (posting to no window, a thread message, is not supported here), and with
// ERROR_NOT_ENOUGH_MEMORY when the queue has no room for it: a thread that posts never gets an exception.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The oldest queued message, removed with PM_REMOVE; FALSE when none waits. Only the unfiltered form
// is supported (null window, message range 0 to 0); any other gives FALSE with
// ERROR_INVALID_PARAMETER.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Calls the window's procedure with the message on the calling thread and answers its result; 0 for a
// message whose window has been destroyed meanwhile.
LRESULT DispatchMessageW(const MSG* message);

inline constexpr DWORD QS_POSTMESSAGE = 0x0008;
inline constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
// Waits until a posted message waits in the queue, or `milliseconds` pass (INFINITE: no limit), without
// using the processor meanwhile: WAIT_OBJECT_0 once a message waits (at once when one waits already,
// whether or not a peek has seen it, where Windows waits for one that arrived since), WAIT_TIMEOUT
// when the time ran out first. Only the form that waits for posted messages alone is supported (no
// handles, wait_all FALSE, wake mask QS_POSTMESSAGE or QS_ALLPOSTMESSAGE); any other gives
// WAIT_FAILED with ERROR_INVALID_PARAMETER.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds, DWORD wake_mask);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_WINDOW_H
