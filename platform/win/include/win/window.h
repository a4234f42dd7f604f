// Window services: desktop rectangles and the message box.
//
// This platform has no desktop to show a window on. A message box is written to standard error as
// one line, "caption: text" (the text alone without a caption), and answers at once as though its
// first button had been pressed: IDOK for MB_OK. So a message that Windows would put in front of the
// user still reaches whoever runs the program.
#ifndef LUMORA_WIN_WINDOW_H
#define LUMORA_WIN_WINDOW_H

#include <cstdint>

#include "win/system.h"
#include "win/types.h"

namespace win {

struct Window_object;  // never defined: a window handle is only passed and compared
using HWND = Window_object*;
using LPARAM = std::intptr_t;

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

}  // namespace win

#endif  // LUMORA_WIN_WINDOW_H
