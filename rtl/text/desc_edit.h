// Rewriting descriptor texts in place: replacing occurrences, removing 0 units and marked sections,
// translating bytes through a table, and mapping members of a set.
#ifndef LUMORA_RTL_TEXT_DESC_EDIT_H
#define LUMORA_RTL_TEXT_DESC_EDIT_H

#include "rtl/text/string_desc.h"

// dsc_replace flag: find the search text without regard to case (the text keeps its own case).
inline constexpr unsigned dsc_replace_ignore_case = 1;

// Replaces occurrences of search by replacement in the text, left to right, each search starting
// after the previous match, at most `maximum` of them (negative: all; 0: none). A null search puts the
// replacement in front of the text and an empty one appends it (count 1); a null replacement counts
// as empty. Without dsc_replace_ignore_case, a search equal to the replacement changes nothing (count
// 0). Search and replacement may be views into the text. The number of replacements goes to *count
// when given. 1, or 0 when the result would be longer than a descriptor can hold (text unchanged).
int dsc_replace_n(String_desc* text, const String_desc* search, const String_desc* replacement, int* count, int maximum,
                  unsigned flags);
int dsc_replace_w(String_desc* text, const String_desc* search, const String_desc* replacement, int* count, int maximum,
                  unsigned flags);

// Removes every 0 unit.
void dsc_remove_nul_n(String_desc* text);
void dsc_remove_nul_w(String_desc* text);

// Removes marked sections, as long as the start marker occurs: from the start marker up to (not
// including) the next end marker after it. An empty end marker removes the start marker alone; a
// missing end marker cuts the text off at the start marker. An empty start marker removes nothing.
// The quoted form passes over end markers inside a quoted run ("..." or '...') that begins after the
// start marker.
void dsc_remove_sections_w(String_desc* text, const String_desc* start_marker, const String_desc* end_marker);
void dsc_remove_sections_quoted_w(String_desc* text, const String_desc* start_marker, const String_desc* end_marker);

// The target becomes the source with every byte that occurs in `match` replaced by the byte at the
// same index of `translation` (the first occurrence of a byte in `match` decides). Match bytes beyond
// the translation's end become blanks, as if the translation were padded with blanks. The target may
// be the source. Returns 1.
int dsc_translate_n(String_desc* target, const String_desc* source, const String_desc* translation,
                    const String_desc* match);

// Each unit of the text that is a member of the set (its first index i in the set) is replaced by
// unit i of the replacements, or deleted when the replacements are shorter.
void dsc_map_chars_n(String_desc* text, const String_desc* set, const String_desc* replacements);
void dsc_map_chars_w(String_desc* text, const String_desc* set, const String_desc* replacements);

#endif  // LUMORA_RTL_TEXT_DESC_EDIT_H
