// Message vectors: several conditions with their arguments, formatted into one text of lines.
#include <algorithm>
#include <array>
#include <string>

#include "rtl/text/fao_engine.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/text_ops_internal.h"

namespace {

// What a message of another facility formats with when the vector gives it no arguments: enough zero
// slots for any message text of the library, so that its directives print zeros and empty texts.
constexpr std::size_t zero_slot_count = 16;
constexpr std::array<Fao_slot, zero_slot_count> zero_slots{};

template <class Unit>
struct Vector_width;

template <>
struct Vector_width<char> {
    // The 8-bit texts never carry a prefix, whatever the vector's flags.
    static void text(Cond_value value, std::uint32_t, String_desc* out)
    {
        msg_get_text(value, out, msg_flag_no_prefix);
    }
    static Cond_value engine(const String_desc* format, std::uint16_t* length, char* buffer, Fao_arg_list args)
    {
        return fao_engine_argv(format, length, buffer, fao_work_units, args);
    }
    static void format(String_desc* out, const String_desc* format, Fao_arg_list args)
    {
        fao_format_argv(out, format, args);
    }
};

template <>
struct Vector_width<char16_t> {
    static void text(Cond_value value, std::uint32_t flags, String_desc* out) { msg_get_text_w(value, out, flags); }
    static Cond_value engine(const String_desc* format, std::uint16_t* length, char16_t* buffer, Fao_arg_list args)
    {
        return fao_engine_argv_w(format, length, buffer, fao_work_units, args);
    }
    static void format(String_desc* out, const String_desc* format, Fao_arg_list args)
    {
        fao_format_argv_w(out, format, args);
    }
};

template <class Unit>
int format_vector(String_desc* out, Fao_arg_list vector)
{
    using W = Vector_width<Unit>;
    std::basic_string<Unit> result;
    if (!vector.empty()) {
        const std::uint32_t head = vector[0].value();
        const std::uint32_t flags = head >> 16;
        // The count word is data: it never reaches past the slots that are there.
        std::size_t remaining = std::min<std::size_t>(head & 0xFFFFU, vector.size() - 1);
        std::size_t pos = 1;
        const auto take = [&](std::size_t n) {
            const Fao_arg_list taken = vector.subspan(pos, n);
            pos += n;
            remaining -= n;
            return taken;
        };
        while (remaining > 0) {
            const Cond_value value = take(1)[0].value();
            const std::uint32_t facility = cond_facility(value);
            String_desc text(text_ops::Twin<Unit>::type);
            W::text(value, flags, &text);
            String_desc formatted(text_ops::Twin<Unit>::type);
            if (facility == 0 || facility == 1) {
                // System messages read the slots that follow without consuming them; file-service
                // messages take one. Either is formatted at most fao_work_units long.
                const Fao_arg_list args =
                    facility == 0 ? vector.subspan(pos, remaining) : take(std::min<std::size_t>(1, remaining));
                std::array<Unit, fao_work_units> buffer;
                std::uint16_t length = 0;
                if (W::engine(&text, &length, buffer.data(), args) == cond_bad_param) {
                    text_ops::Twin<Unit>::assign(&formatted, &text);
                } else {
                    text_ops::assign_units<Unit>(&formatted, std::span<const Unit>(buffer.data(), length));
                }
            } else {
                std::size_t count = 0;
                if (remaining > 0) {
                    count = std::min<std::size_t>(take(1)[0].value(), remaining);
                }
                W::format(&formatted, &text, count > 0 ? take(count) : Fao_arg_list(zero_slots));
            }
            const auto units = text_ops::units<Unit>(&formatted);
            if (result.empty()) {
                result.assign(units.begin(), units.end());
            } else if (!units.empty()) {
                result.push_back(static_cast<Unit>('\n'));
                result.append(units.begin(), units.end());
            }
        }
    }
    text_ops::assign_units<Unit>(out, std::span<const Unit>(result));
    return 1;
}

}  // namespace

int msg_format_vector(String_desc* out, Fao_arg_list vector)
{
    return format_vector<char>(out, vector);
}

int msg_format_vector_w(String_desc* out, Fao_arg_list vector)
{
    return format_vector<char16_t>(out, vector);
}
