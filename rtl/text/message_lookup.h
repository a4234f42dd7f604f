// Message texts of condition values: lookup, prefixes, keys and message vectors.
//
// A value's text comes from an installed lookup hook when there is one, else from the message
// catalogue that message files fill, else it is "Message number " and the value in eight hexadecimal
// digits ("Message number 0801841A"). A value never lacks a text.
//
// Flags of the lookups: 1 (or 0) no prefix; 4 a severity part; 8 an application part. With both, an
// error message of application APP reads "-APP-E, " followed by the text. Any value above 1 asks for a
// prefix, so 2 alone gives ", ". The fallback text never gets a prefix.
//
// Process-wide state (hook, catalogue, loaded flag, language, application, edition) is set at start-up
// and read afterwards; it may be read from any thread, and setting it is safe too, but a thread that
// changes it while others format sees no particular order between the two.
#ifndef LUMORA_RTL_TEXT_MESSAGE_LOOKUP_H
#define LUMORA_RTL_TEXT_MESSAGE_LOOKUP_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rtl/text/cond_value.h"
#include "rtl/text/fao_slot.h"
#include "rtl/text/string_desc.h"

inline constexpr std::uint32_t msg_flag_no_prefix = 1;
inline constexpr std::uint32_t msg_flag_severity = 4;
inline constexpr std::uint32_t msg_flag_application = 8;

// Units of the buffer the descriptor-returning lookups use.
inline constexpr std::int32_t msg_text_units = 1024;

// Longest key msg_code_from_key accepts, prefix included.
inline constexpr std::size_t msg_key_max = 256;

// The application names of the prefix, by application index, and the editions of the product line.
inline constexpr std::uint32_t msg_application_count = 7;
inline constexpr std::uint32_t msg_edition_count = 9;

// ---- Where texts come from.

// A lookup hook answers in place of the catalogue: it writes at most `capacity` units of the value's
// text into the buffer and their number into *length, and returns an odd value when it has a text.
// An even value sends the caller to the "Message number" fallback.
using Msg_lookup_hook = Cond_value (*)(Cond_value value, std::uint16_t* length, char16_t* buffer,
                                       std::int32_t capacity);
// None by default; null removes the hook.
void msg_set_lookup_hook(Msg_lookup_hook hook) noexcept;

// The message catalogue as the lookups see it. Message files fill it, keyed by the facility tables of
// cond_value.h; whoever loads them registers the catalogue here. Until then no text is present, so
// every lookup without a hook ends in the fallback.
class Msg_catalogue {
public:
    virtual ~Msg_catalogue() = default;
    // The stored text (16-bit) of the value, whatever its severity, or null when none is present.
    // Borrowed: valid while the catalogue lives and is not reloaded.
    virtual const String_desc* find_text(Cond_value value) const = 0;
    // The entry of a full key split into its facility prefix (with its final "_") and its message key:
    // (index in msg_facility_list << 16) | index of the key in that table. False when unknown.
    virtual bool find_key(std::string_view prefix, std::string_view key, std::uint32_t* entry) const = 0;
};
// Borrowed: the catalogue must outlive its registration; null unregisters it.
void msg_set_catalogue(const Msg_catalogue* catalogue) noexcept;

// ---- Lookup.

// The text of the value in the buffer (at most `capacity` units, cut there) and its length in *length;
// with flags above 1 the prefix is put in front of a found text. Always 1; a null buffer or a capacity
// of 0 or below receives nothing (*length 0).
Cond_value msg_lookup_text(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity,
                           std::uint32_t flags);

// msg_lookup_text with a msg_text_units buffer, assigned to the 16-bit output (returned).
String_desc* msg_get_text_w(Cond_value value, String_desc* out, std::uint32_t flags);
String_desc msg_make_text_w(Cond_value value, std::uint32_t flags);
// The same text converted to ANSI, assigned to the 8-bit output (returned).
String_desc* msg_get_text(Cond_value value, String_desc* out, std::uint32_t flags);

// The text without prefix, converted to ANSI, copied into the 8-bit buffer and cut at `maximum`
// units; *length (when not null) receives the count. For the 8-bit formatter's "!M". Returns 1.
Cond_value fao_msg_text_chars(std::uint16_t* length, Cond_value value, char* buffer, std::int32_t maximum);

// The value of the message with the full key (prefix and key, lower snake case: "zazo_vmgeterr",
// "rms__fnf"), with severity 0: 1 and *out, else 0 (*out untouched). The prefix is the key up to and
// including its first run of "_". Keys longer than msg_key_max units, keys with a unit
// outside a-z, 0-9 and "_", keys without "_" and keys the catalogue does not know give 0.
int msg_code_from_key(const String_desc* key, Cond_value* out);

// ---- Prefixes.

// Puts the prefix of the flags in front of the *length units in the buffer, moving the text right and
// cutting its end at the capacity. Nothing happens without a buffer, a length or flags, or when the
// prefix alone does not fit the capacity.
void msg_add_prefix(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity,
                    std::uint32_t flags);

// Removes from the 16-bit text every "-NAME-" of an application name, with a severity letter and ","
// after it, and the blanks that follow.
void msg_strip_prefix(String_desc* text);

// ---- Message vectors.

// A vector is a list of slots: the first holds the number of slots that follow (low 16 bits) and the
// message flags (high 16 bits); then, per message, its Cond_value and
//   facility 0: nothing more; the slots after it serve as its arguments without being consumed;
//   facility 1: one slot (when any remains), its argument;
//   any other:  an argument count (when any slot remains) and that many arguments.
// Counts never run past the slots that remain. Each message's text is formatted with its arguments
// (8-bit: without prefix; 16-bit: with the vector's flags); the texts are joined by line feeds, empty
// ones left out. The output receives the result; returns 1.
int msg_format_vector(String_desc* out, Fao_arg_list vector);
int msg_format_vector_w(String_desc* out, Fao_arg_list vector);

// ---- Settings.

void msg_set_loaded(bool loaded) noexcept;
bool msg_is_loaded() noexcept;

// The message language code (16-bit, lower case; empty until set).
String_desc msg_get_language();
// Stored in lower case; null or empty clears it.
void msg_set_language(const String_desc* language);

// An application index of msg_application_count or more, or an edition of msg_edition_count or more,
// is taken as 0.
void msg_set_application(std::uint32_t application, std::uint32_t edition) noexcept;
std::uint32_t msg_get_application() noexcept;
std::uint32_t msg_get_edition() noexcept;

// The application name of an index ("" outside the table).
const char* msg_application_name(std::uint32_t application) noexcept;

#endif  // LUMORA_RTL_TEXT_MESSAGE_LOOKUP_H
