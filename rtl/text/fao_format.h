// The directive formatter as callers use it: a format and arguments in, the finished text assigned to
// an output String_desc (8-bit for the plain names, 16-bit for the `_w` names).
//
//     String_desc line;
//     fao_format(&line, "!UL file!1%C!%Es!%F in !AS", count, &folder);
//     fao_format_msg_w(&text, zazo_errcrefil, &path);
//
// Arguments are a typed pack: each argument becomes one Fao_slot (fao_slot.h): integers of up to 32
// bits, reals (as floats), Cond_values, and pointers to a String_desc, a terminated text, a FILETIME
// or a 64-bit integer. No arguments at all means no argument list: every directive that needs one is
// copied as it stands ("!UL items" stays "!UL items"). A format that asks for more arguments than were
// given copies the directives it cannot fill in the same way.
//
// The drivers run an engine (fao_engine.h) in a 1024-unit buffer and, while the output is full, again
// from the start in a buffer of twice the size, up to 32768 units. The caller always receives a text:
// the result, or, for a malformed format or a result longer than 32768 units, the format text itself.
// Running out of memory raises std::bad_alloc. Nothing here keeps state: any thread may format.
#ifndef LUMORA_RTL_TEXT_FAO_FORMAT_H
#define LUMORA_RTL_TEXT_FAO_FORMAT_H

#include <array>
#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/fao_slot.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/string_desc.h"

// Capacities of the drivers: the first run's, and the largest a rerun grows to.
inline constexpr std::int32_t fao_driver_capacity_first = 1024;
inline constexpr std::int32_t fao_driver_capacity_max = 32768;

// ---- Drivers. The output receives the result, or the format text; a null format counts as empty, and
// a format of the other width gives an empty text.

// Argument array: a list whose data() is null is no argument list.
void fao_output_argv(String_desc* out, const String_desc* format, Fao_arg_list args);
void fao_output_argv_w(String_desc* out, const String_desc* format, Fao_arg_list args);
// Variable list: the list is always there, even when empty.
void fao_output_va(String_desc* out, const String_desc* format, Fao_arg_list args);
void fao_output_va_w(String_desc* out, const String_desc* format, Fao_arg_list args);

inline void fao_format_argv(String_desc* out, const String_desc* format, Fao_arg_list args)
{
    fao_output_argv(out, format, args);
}
inline void fao_format_argv_w(String_desc* out, const String_desc* format, Fao_arg_list args)
{
    fao_output_argv_w(out, format, args);
}
inline void fao_format_va(String_desc* out, const String_desc* format, Fao_arg_list args)
{
    fao_output_va(out, format, args);
}
inline void fao_format_va_w(String_desc* out, const String_desc* format, Fao_arg_list args)
{
    fao_output_va_w(out, format, args);
}

// ---- Front ends. Each returns its output. A terminated format longer than 65535 units is held in a
// long-text descriptor for the run.

// Terminated format, no arguments.
String_desc* fao_format_noargs(String_desc* out, const char* format);
String_desc* fao_format_noargs_w(String_desc* out, const char16_t* format);
// Terminated format with an argument list (the list forms behind the typed packs below).
String_desc* fao_format_list(String_desc* out, const char* format, Fao_arg_list args);
String_desc* fao_format_list_w(String_desc* out, const char16_t* format, Fao_arg_list args);

template <class... Args>
String_desc* fao_format(String_desc* out, const char* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return fao_format_noargs(out, format);
    } else {
        const auto slots = fao_slots(args...);
        return fao_format_list(out, format, slots);
    }
}

template <class... Args>
String_desc* fao_format_w(String_desc* out, const char16_t* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return fao_format_noargs_w(out, format);
    } else {
        const auto slots = fao_slots(args...);
        return fao_format_list_w(out, format, slots);
    }
}

// Format held in a descriptor.
String_desc* fao_format_desc_noargs(String_desc* out, const String_desc* format);
String_desc* fao_format_desc_noargs_w(String_desc* out, const String_desc* format);

template <class... Args>
String_desc* fao_format_desc(String_desc* out, const String_desc* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return fao_format_desc_noargs(out, format);
    } else {
        const auto slots = fao_slots(args...);
        fao_format_va(out, format, slots);
        return out;
    }
}

template <class... Args>
String_desc* fao_format_desc_w(String_desc* out, const String_desc* format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return fao_format_desc_noargs_w(out, format);
    } else {
        const auto slots = fao_slots(args...);
        fao_format_va_w(out, format, slots);
        return out;
    }
}

// The message text of a condition value as the format (message_lookup.h; without prefix).
String_desc* fao_format_msg_noargs(String_desc* out, Cond_value value);
String_desc* fao_format_msg_noargs_w(String_desc* out, Cond_value value);
String_desc* fao_format_msg_list(String_desc* out, Cond_value value, Fao_arg_list args);
String_desc* fao_format_msg_list_w(String_desc* out, Cond_value value, Fao_arg_list args);

template <class... Args>
String_desc* fao_format_msg(String_desc* out, Cond_value value, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return fao_format_msg_noargs(out, value);
    } else {
        const auto slots = fao_slots(args...);
        return fao_format_msg_list(out, value, slots);
    }
}

template <class... Args>
String_desc* fao_format_msg_w(String_desc* out, Cond_value value, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return fao_format_msg_noargs_w(out, value);
    } else {
        const auto slots = fao_slots(args...);
        return fao_format_msg_list_w(out, value, slots);
    }
}

// The message text with the caller's message flags (prefixes) as the format, with an argument array
// (data() null: no argument list).
String_desc* fao_format_msg_argv(String_desc* out, Cond_value value, std::uint32_t flags, Fao_arg_list args);
String_desc* fao_format_msg_argv_w(String_desc* out, Cond_value value, std::uint32_t flags, Fao_arg_list args);

// The message text as the format with 2, 4, 6 or 8 arguments laid out as an argument array.
inline String_desc* fao_format_msg_2args(String_desc* out, Cond_value value, Fao_slot a1, Fao_slot a2)
{
    return fao_format_msg_argv(out, value, msg_flag_no_prefix, std::array{a1, a2});
}
inline String_desc* fao_format_msg_2args_w(String_desc* out, Cond_value value, Fao_slot a1, Fao_slot a2)
{
    return fao_format_msg_argv_w(out, value, msg_flag_no_prefix, std::array{a1, a2});
}
inline String_desc* fao_format_msg_4args(String_desc* out, Cond_value value, Fao_slot a1, Fao_slot a2, Fao_slot a3,
                                         Fao_slot a4)
{
    return fao_format_msg_argv(out, value, msg_flag_no_prefix, std::array{a1, a2, a3, a4});
}
inline String_desc* fao_format_msg_4args_w(String_desc* out, Cond_value value, Fao_slot a1, Fao_slot a2, Fao_slot a3,
                                           Fao_slot a4)
{
    return fao_format_msg_argv_w(out, value, msg_flag_no_prefix, std::array{a1, a2, a3, a4});
}
inline String_desc* fao_format_msg_6args(String_desc* out, Cond_value value, Fao_slot a1, Fao_slot a2, Fao_slot a3,
                                         Fao_slot a4, Fao_slot a5, Fao_slot a6)
{
    return fao_format_msg_argv(out, value, msg_flag_no_prefix, std::array{a1, a2, a3, a4, a5, a6});
}
inline String_desc* fao_format_msg_6args_w(String_desc* out, Cond_value value, Fao_slot a1, Fao_slot a2, Fao_slot a3,
                                           Fao_slot a4, Fao_slot a5, Fao_slot a6)
{
    return fao_format_msg_argv_w(out, value, msg_flag_no_prefix, std::array{a1, a2, a3, a4, a5, a6});
}
inline String_desc* fao_format_msg_8args(String_desc* out, Cond_value value, Fao_slot a1, Fao_slot a2, Fao_slot a3,
                                         Fao_slot a4, Fao_slot a5, Fao_slot a6, Fao_slot a7, Fao_slot a8)
{
    return fao_format_msg_argv(out, value, msg_flag_no_prefix, std::array{a1, a2, a3, a4, a5, a6, a7, a8});
}
inline String_desc* fao_format_msg_8args_w(String_desc* out, Cond_value value, Fao_slot a1, Fao_slot a2, Fao_slot a3,
                                           Fao_slot a4, Fao_slot a5, Fao_slot a6, Fao_slot a7, Fao_slot a8)
{
    return fao_format_msg_argv_w(out, value, msg_flag_no_prefix, std::array{a1, a2, a3, a4, a5, a6, a7, a8});
}

#endif  // LUMORA_RTL_TEXT_FAO_FORMAT_H
