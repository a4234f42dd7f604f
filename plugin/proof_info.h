// Document information values: one string of a proof's document information dictionary, read by
// key through the viewer's object layer and handed over as 16-bit or 8-bit text.
//
// A PDF text string (ISO 32000-1 clause 7.9.2.2) is UTF-16BE behind the byte-order mark FE FF, or
// 8-bit bytes in the document's encoding. The 8-bit bytes can be passed through a host text, which
// re-encodes them into the system's 8-bit encoding (Windows-1252); otherwise they are taken as they
// are stored.
//
// A value counts as found only when the dictionary entry exists, is a string and holds at least one
// byte and at most proof_info_max_value_bytes. Every reader answers false when the value is missing or a host error interrupts it, and then
// leaves its output as it was. Nothing here raises or shows a message.
//
// User-interface thread only: the readers call the viewer.
#ifndef LUMORA_PLUGIN_PROOF_INFO_H
#define LUMORA_PLUGIN_PROOF_INFO_H

#include <cstddef>
#include <string>

#include "host/host_abi.h"
#include "rtl/text/string_desc.h"
#include "win/types.h"

// The longest stored value the readers take, in bytes. A proof's information values are names, dates
// and short paths; a longer one reads as missing, before anything is copied, so that a document
// cannot make every read (and the checksum over nine of them) cost megabytes.
inline constexpr std::size_t proof_info_max_value_bytes = 65536;
// The most of one value a report shows, in 16-bit units; a longer value is cut there and ends in an
// ellipsis.
inline constexpr std::size_t proof_info_max_display_units = 1024;
// The buffer of the 8-bit reads into a descriptor: a value must hold fewer bytes.
inline constexpr std::size_t proof_info_buffer_size = 512;
// The buffer a key text loaded from the string table is read into.
inline constexpr int proof_info_key_size = 256;

// The value as 16-bit text: after a byte-order mark the UTF-16BE units ((bytes - 2) / 2 of them, an
// odd last byte dropped); otherwise the 8-bit bytes, re-encoded when `reencode` is set, read as ANSI.
// `out` is a 16-bit descriptor.
bool proof_info_text(host_abi::Doc doc, const char* key, String_desc* out, bool reencode);

// proof_info_text re-encoded, for showing or using the text rather than checking it: U+0000 units
// are dropped. Producers often end a UTF-16 value with U+0000, and a text that reaches the viewer as
// a C string would end there, taking everything after it along.
bool proof_info_display_text(host_abi::Doc doc, const char* key, String_desc* out);

// The value's bytes into `buffer` followed by a zero byte; the value must hold fewer than `size`
// bytes. With `reencode` the bytes are replaced by their system-encoding form, cut to size - 1 bytes.
// A null buffer answers whether the value is there without copying.
bool proof_info_text8(host_abi::Doc doc, const char* key, char* buffer, std::size_t size, bool reencode);

// proof_info_text8 into a zeroed buffer of proof_info_buffer_size bytes, then the text up to its first
// zero byte into the 8-bit descriptor `out`.
bool proof_info_text8_desc(host_abi::Doc doc, const char* key, String_desc* out, bool reencode);

// proof_info_text8 with the key taken from string-table entry `key_id`; false when that entry is
// missing.
bool proof_info_text8_by_id(host_abi::Doc doc, win::UINT key_id, char* buffer, std::size_t size, bool reencode);

// proof_info_display_text as the reviewer is shown it: control characters marked (shown_text.h), so
// the value stays on its line, and cut for display.
bool proof_info_shown_text(host_abi::Doc doc, const char* key, String_desc* out);

// A line of the status report: when the value of the key named by string `key_id` is there (read by
// proof_info_shown_text), appends string `label_id`, the value and "\r\n" to the 16-bit `out`. False
// only when the key text cannot be loaded.
bool proof_info_report_line(host_abi::Doc doc, win::UINT key_id, win::UINT label_id, String_desc* out);

// Cuts a 16-bit text to proof_info_max_display_units, ending it in an ellipsis when it was longer.
void proof_info_cut_for_display(String_desc* text);

// The stored bytes of the value, neither decoded nor re-encoded.
bool proof_info_bytes(host_abi::Doc doc, const char* key, std::string* out);

#endif  // LUMORA_PLUGIN_PROOF_INFO_H
