/*
 * Turns a format and an argument list into text in an output descriptor, growing the work buffer
 * as needed. The four output functions pair a unit width with an engine and pass both to drive,
 * which does the buffering and picks the fallback text. The front ends below build a format
 * descriptor, from a terminated text or from a message value, and end in one of those four. Which
 * engine family they choose decides how an absent argument list is treated.
 */
#include "rtl/text/fao_format.h"

#include <array>
#include <memory>

#include "rtl/text/fao_engine.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/text_ops_internal.h"

namespace {

using Engine_n = Cond_value (*)(const String_desc*, std::uint16_t*, char*, std::int32_t, Fao_arg_list);
using Engine_w = Cond_value (*)(const String_desc*, std::uint16_t*, char16_t*, std::int32_t, Fao_arg_list);

// The engines clamp a larger capacity and count in 16 bits, so doubling past their limit would
// rerun the format without gaining room.
static_assert(fao_driver_capacity_max <= fao_capacity_max);

// Runs the engine in a local buffer first and reruns it from the start in buffers of twice the size
// while the output is full. Only a complete run is assigned; anything else leaves the format itself.
template <class Unit, class Engine>
void drive(Engine engine, String_desc* out, const String_desc* format, Fao_arg_list args)
{
    // A format of the other width would be copied unit by unit with the wrong unit size.
    if (format != nullptr && format->type != text_ops::Twin<Unit>::type) {
        text_ops::Twin<Unit>::clear(out);
        return;
    }
    // Left uninitialised on purpose: only the first length units, which the engine has written,
    // are read later.
    std::array<Unit, fao_driver_capacity_first> local;
    std::unique_ptr<Unit[]> heap;
    Unit* buffer = local.data();
    std::int32_t capacity = fao_driver_capacity_first;
    std::uint16_t length = 0;
    Cond_value status = engine(format, &length, buffer, capacity, args);
    // Capacities run 1024, 2048, 4096, 8192, 16384, 32768, so there are at most five reruns. A
    // malformed format ends the loop at once, as more room would not help.
    while (status == cond_buffer_full && capacity < fao_driver_capacity_max) {
        // The old buffer goes before the new one is allocated, so the two are never held together;
        // its partial text is not needed because the rerun starts over.
        heap.reset();
        capacity *= 2;
        heap = std::make_unique_for_overwrite<Unit[]>(static_cast<std::size_t>(capacity));
        buffer = heap.get();
        status = engine(format, &length, buffer, capacity, args);
    }
    // Here length counts the last run's units. The output is first written after that run, so the
    // engine never reads a format or argument already overwritten by the result.
    if (status == cond_normal) {
        text_ops::assign_units<Unit>(out, std::span<const Unit>(buffer, length));
    } else if (format != nullptr) {
        // Also reached when 32768 units were still too few; the partial output is dropped.
        text_ops::Twin<Unit>::assign(out, format);
    } else {
        text_ops::Twin<Unit>::clear(out);
    }
}

}  // namespace

void fao_output_argv(String_desc* out, const String_desc* format, Fao_arg_list args)
{
    drive<char>(Engine_n{fao_engine_argv}, out, format, args);
}

void fao_output_argv_w(String_desc* out, const String_desc* format, Fao_arg_list args)
{
    drive<char16_t>(Engine_w{fao_engine_argv_w}, out, format, args);
}

void fao_output_va(String_desc* out, const String_desc* format, Fao_arg_list args)
{
    drive<char>(Engine_n{fao_engine_va}, out, format, args);
}

void fao_output_va_w(String_desc* out, const String_desc* format, Fao_arg_list args)
{
    drive<char16_t>(Engine_w{fao_engine_va_w}, out, format, args);
}

String_desc* fao_format_noargs(String_desc* out, const char* format)
{
    String_desc view;
    dsc_view_cstr_n(&view, format);
    // The empty braces give a list with null data(), so directives needing arguments are copied
    // literally.
    fao_output_argv(out, &view, {});
    return out;
}

String_desc* fao_format_noargs_w(String_desc* out, const char16_t* format)
{
    // The type must be the wide one, because drive answers a format of the other width with an
    // empty text.
    String_desc view(dsc_type_w);
    dsc_view_cstr_w(&view, format);
    fao_output_argv_w(out, &view, {});
    return out;
}

String_desc* fao_format_list(String_desc* out, const char* format, Fao_arg_list args)
{
    String_desc view;
    dsc_view_cstr_n(&view, format);
    fao_output_va(out, &view, args);
    return out;
}

String_desc* fao_format_list_w(String_desc* out, const char16_t* format, Fao_arg_list args)
{
    String_desc view(dsc_type_w);
    dsc_view_cstr_w(&view, format);
    fao_output_va_w(out, &view, args);
    return out;
}

String_desc* fao_format_desc_noargs(String_desc* out, const String_desc* format)
{
    fao_output_argv(out, format, {});
    return out;
}

String_desc* fao_format_desc_noargs_w(String_desc* out, const String_desc* format)
{
    fao_output_argv_w(out, format, {});
    return out;
}

String_desc* fao_format_msg_noargs(String_desc* out, Cond_value value)
{
    return fao_format_msg_argv(out, value, msg_flag_no_prefix, {});
}

String_desc* fao_format_msg_noargs_w(String_desc* out, Cond_value value)
{
    return fao_format_msg_argv_w(out, value, msg_flag_no_prefix, {});
}

String_desc* fao_format_msg_list(String_desc* out, Cond_value value, Fao_arg_list args)
{
    String_desc text;
    msg_get_text(value, &text, msg_flag_no_prefix);
    // The message text sits in its own descriptor, not in out, since drive still needs it as the
    // fallback after the engine has run.
    fao_output_va(out, &text, args);
    return out;
}

String_desc* fao_format_msg_list_w(String_desc* out, Cond_value value, Fao_arg_list args)
{
    String_desc text(dsc_type_w);
    msg_get_text_w(value, &text, msg_flag_no_prefix);
    fao_output_va_w(out, &text, args);
    return out;
}

// Unlike the list forms, this passes the caller's flags on, so a requested prefix becomes part of
// the format that the engine scans.
String_desc* fao_format_msg_argv(String_desc* out, Cond_value value, std::uint32_t flags, Fao_arg_list args)
{
    String_desc text;
    msg_get_text(value, &text, flags);
    fao_output_argv(out, &text, args);
    return out;
}

String_desc* fao_format_msg_argv_w(String_desc* out, Cond_value value, std::uint32_t flags, Fao_arg_list args)
{
    String_desc text(dsc_type_w);
    msg_get_text_w(value, &text, flags);
    fao_output_argv_w(out, &text, args);
    return out;
}
