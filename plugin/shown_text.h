// Text from outside as the reviewer is shown it: the values a proof carries and what the server a
// proof names answers, in the status report, in alerts and in the texts the plug-in writes.
//
// Such a value shares its alert or report with the plug-in's own lines, and the reviewer decides by
// them. A line break inside a value would start a line that reads like one of the plug-in's own
// (a status line that says all is well), and other control characters reach the terminal or window
// that shows the alert as commands, and a direction override shows the rest of the line reversed. So
// each control and invisible format character is shown as a visible mark, and the value stays on the
// line it was given, in the order it was given. Only what is shown changes: the value as the document or the
// answer holds it is read, sent and checked unchanged.
#ifndef LUMORA_PLUGIN_SHOWN_TEXT_H
#define LUMORA_PLUGIN_SHOWN_TEXT_H

#include "rtl/text/string_desc.h"

// Replaces every control character of the 16-bit text in place, one unit for one, so the length
// stays: a tab becomes a space; the other C0 controls become their control pictures (U+2400 plus the
// code: CR U+240D, LF U+240A, BEL U+2407, ESC U+241B) and DEL U+2421; the C1 controls and the line and
// paragraph separators (U+2028, U+2029), which some viewers also break lines at, become U+FFFD; so
// do the invisible format characters that reorder, join or hide the text around them: U+061C,
// U+200B to U+200F, U+202A to U+202E, U+2060 to U+2064, U+2066 to U+2069, U+FEFF and U+FFF9 to
// U+FFFB. Everything else is kept. A null text is left alone.
void shown_text_mark_controls(String_desc* text);

#endif  // LUMORA_PLUGIN_SHOWN_TEXT_H
