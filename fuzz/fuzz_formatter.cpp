// Format texts with argument lists through the directive formatter: the engines of both widths at
// several capacities, the growing drivers, and message vectors made of the same slots. Message texts
// come from files, so any format must be safe with any arguments.
//
// Input: byte 0 gives the number of slots (0-16), then five bytes per slot (a kind and a 32-bit
// value), then the format. The 16-bit engines read the format as little-endian 16-bit units.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "rtl/text/fao_engine.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/message_lookup.h"

namespace {

constexpr std::size_t max_slots = 16;
constexpr std::size_t slot_bytes = 5;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

template <class Unit, class Engine>
void run_engine(Engine engine, const String_desc* format, Fao_arg_list args)
{
    for (const std::int32_t capacity : {0, 1, 7, 64, 1024}) {
        std::vector<Unit> buffer(static_cast<std::size_t>(capacity) + 1);
        std::uint16_t length = 0;
        const Cond_value status = engine(format, &length, buffer.data(), capacity, args);
        check(status == cond_normal || status == cond_buffer_full || status == cond_bad_param);
        if (status != cond_bad_param) {
            check(length <= capacity);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t slot_count = input[0] % (max_slots + 1);
    if (input.size() < 1 + slot_count * slot_bytes) {
        return 0;
    }
    // What pointer slots point to: texts of both widths, descriptors, times and 64-bit values.
    static const char text_n[] = "narrow \xE9 text";
    static const char16_t text_w[] = u"wide \u20ac text";
    String_desc desc_n;
    dsc_view_cstr_n(&desc_n, text_n);
    String_desc desc_w(dsc_type_w);
    dsc_view_cstr_w(&desc_w, text_w);
    std::array<win::FILETIME, max_slots> times{};
    std::array<std::uint64_t, max_slots> quads{};

    std::vector<Fao_slot> slots;
    for (std::size_t i = 0; i < slot_count; ++i) {
        const auto p = input.subspan(1 + i * slot_bytes, slot_bytes);
        std::uint32_t value = 0;
        std::memcpy(&value, p.subspan(1).data(), sizeof value);
        times[i] = {value, value >> 1};
        quads[i] = (std::uint64_t{value} << 32) | value;
        switch (p[0] % 10) {
        case 0:
            slots.emplace_back(&desc_n);
            break;
        case 1:
            slots.emplace_back(&desc_w);
            break;
        case 2:
            slots.emplace_back(text_n);
            break;
        case 3:
            slots.emplace_back(text_w);
            break;
        case 4:
            slots.emplace_back(&times[i]);
            break;
        case 5:
            slots.emplace_back(&quads[i]);
            break;
        case 6:
            slots.emplace_back(nullptr);
            break;
        default:
            slots.emplace_back(value);
            break;
        }
    }
    const auto format_bytes = input.subspan(1 + slot_count * slot_bytes);
    const std::size_t format_size = format_bytes.size();
    const std::vector<char> chars(format_bytes.begin(), format_bytes.end());

    String_desc format_n;
    dsc_view_buf_n(&format_n, chars.data(), chars.size());
    std::vector<char16_t> units(format_size / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(format_bytes[2 * i] | (format_bytes[2 * i + 1] << 8));
    }
    String_desc format_w(dsc_type_w);
    dsc_view_buf_w(&format_w, units.data(), units.size());

    const Fao_arg_list args(slots);
    run_engine<char>(fao_engine_argv, &format_n, args);
    run_engine<char>(fao_engine_argv, &format_n, Fao_arg_list());
    run_engine<char>(fao_engine_va, &format_n, args);
    run_engine<char16_t>(fao_engine_argv_w, &format_w, args);
    run_engine<char16_t>(fao_engine_va_w, &format_w, args);

    String_desc out_n;
    fao_format_va(&out_n, &format_n, args);
    check(dsc_length_n(&out_n) <= static_cast<std::size_t>(fao_driver_capacity_max) ||
          dsc_length_n(&out_n) == format_size);
    String_desc out_w(dsc_type_w);
    fao_format_argv_w(&out_w, &format_w, args);

    // The same slots as a message vector: its counts are data too.
    msg_format_vector(&out_n, args);
    msg_format_vector_w(&out_w, args);
    return 0;
}
