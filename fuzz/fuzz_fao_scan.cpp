// Pattern and text pairs through the reverse formatter, both widths, with and without an argument
// record and with the colour parser registered or not; the text also goes straight to the colour-text
// readers. Patterns come from message texts and settings as well as from code, so any pair must be
// safe with any record.
//
// Input: byte 0 chooses the record (bits 0-4: slots, 0-16, 17 and above no record; bit 5: the colour
// parser registered; bit 6: slots pre-filled with texts to compare against), then the pattern up to
// the first NUL byte, then the text. The 16-bit run reads each byte as a unit, bytes of 0x80 and above
// moved to 0xFF80-0xFFFF so that units beyond the 8-bit range are read too.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <vector>

#include "color/values/color_value_text_parse.h"
#include "color/values/values_services.h"
#include "rtl/text/fao_scan.h"

namespace {

constexpr std::size_t max_slots = 16;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Texts that pre-filled slots point to. Terminated texts, not buffers: a pattern may rewrite the
// length slot beside a caller's buffer ("!UL!-!=AS"), and a buffer is only as long as its caller
// promises.
constexpr char compare_n[] = "name";
constexpr char16_t compare_w[] = u"name";

std::vector<Fao_slot> make_record(std::size_t count, bool with_texts)
{
    std::vector<Fao_slot> record;
    for (std::size_t i = 0; i < count; ++i) {
        const auto small = static_cast<std::uint32_t>(i);
        if (with_texts && i % 4 == 1) {
            record.push_back(Fao_slot(compare_n));
        } else if (with_texts && i % 4 == 3) {
            record.push_back(Fao_slot(compare_w));
        } else {
            record.push_back(Fao_slot(small));
        }
    }
    return record;
}

template <class Unit>
void check_result(Cond_value status, std::size_t pattern_size, std::span<const Fao_slot> record,
                  std::span<const Unit> text)
{
    if ((status & 1U) != 0) {
        // Each counted directive takes at least two units of the pattern.
        check((status - 1) / 2 <= pattern_size / 2);
    } else {
        check(status == zazo_illcnf || status == fao_scan_mismatch || status == fao_scan_no_color_parser);
    }
    // A stored pointer into the text stays inside it.
    for (const Fao_slot& slot : record) {
        const Unit* p = nullptr;
        if constexpr (sizeof(Unit) == 1) {
            p = slot.buffer_n();
        } else {
            p = slot.buffer_w();
        }
        if (p != nullptr) {
            check(!std::less<const Unit*>()(p, text.data()) && !std::less<const Unit*>()(text.data() + text.size(), p));
        }
    }
}

template <class Unit>
void run(std::span<const Unit> pattern, std::span<const Unit> text, std::size_t slots, bool with_record,
         bool with_texts)
{
    std::vector<Fao_slot> record = make_record(slots, with_texts);
    const std::span<Fao_slot> given = with_record ? std::span<Fao_slot>(record) : std::span<Fao_slot>();
    Cond_value status = 0;
    if constexpr (sizeof(Unit) == 1) {
        status = fao_scan_engine(pattern, text, given);
    } else {
        status = fao_scan_engine_w(pattern, text, given);
    }
    check_result<Unit>(status, pattern.size(), record, text);
}

// The colour-text readers over the whole text, with and without a rest.
void read_colours(const String_desc* text)
{
    const bool wide = text->type == dsc_type_w;
    std::array<float, 4> ymck{};
    std::array<float, 3> triple{};
    String_desc rest(text->type);
    for (String_desc* r : {static_cast<String_desc*>(nullptr), &rest}) {
        if (wide) {
            static_cast<void>(cval_parse_ymck16(ymck, text, r));
            static_cast<void>(cval_parse_rgb16(triple, text, r));
            static_cast<void>(cval_parse_lab16(triple, text, r));
            static_cast<void>(cval_parse_hsb16(triple, text, r));
        } else {
            static_cast<void>(cval_parse_ymck8(ymck, text, r));
            static_cast<void>(cval_parse_rgb8(triple, text, r));
            static_cast<void>(cval_parse_lab8(triple, text, r));
            static_cast<void>(cval_parse_hsb8(triple, text, r));
        }
    }
    std::uint32_t t_mask = 0;
    std::uint32_t star_mask = 0;
    if (cval_scan_letters8("YMCK", text, ymck, &rest, &t_mask, &star_mask) == 1 ||
        cval_scan_letters16("YMCK", text, ymck, &rest, &t_mask, &star_mask) == 1) {
        check(t_mask < 16 && star_mask < 16);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data, size);
    const std::uint8_t mode = input[0];
    const std::size_t slot_choice = mode & 0x1FU;
    const bool with_record = slot_choice <= max_slots;
    const std::size_t slots = with_record ? slot_choice : 0;
    const bool registered = (mode & 0x20U) != 0;
    const bool with_texts = (mode & 0x40U) != 0;

    const auto body = input.subspan(1);
    const auto split = std::find(body.begin(), body.end(), std::uint8_t{0});
    const std::vector<char> pattern_n(body.begin(), split);
    const std::vector<char> text_n(split == body.end() ? split : split + 1, body.end());
    const auto widen = [](const std::vector<char>& bytes) {
        std::vector<char16_t> units;
        for (const char c : bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            units.push_back(static_cast<char16_t>(b < 0x80 ? b : 0xFF00U | b));
        }
        return units;
    };
    const std::vector<char16_t> pattern_w = widen(pattern_n);
    const std::vector<char16_t> text_w = widen(text_n);

    if (registered) {
        static_cast<void>(values_register_services());
    } else {
        static_cast<void>(fao_register_color_parsers(nullptr));
    }
    run<char>(pattern_n, text_n, slots, with_record, with_texts);
    run<char16_t>(pattern_w, text_w, slots, with_record, with_texts);

    // The descriptor entry points over the same units.
    String_desc pattern_desc;
    dsc_view_buf_n(&pattern_desc, pattern_n.data(), pattern_n.size());
    String_desc text_desc;
    dsc_view_buf_n(&text_desc, text_n.data(), text_n.size());
    std::vector<Fao_slot> record = make_record(slots, with_texts);
    check_result<char>(fao_scan(&pattern_desc, &text_desc, record), pattern_n.size(), record, text_n);

    read_colours(&text_desc);
    String_desc text_desc_w(dsc_type_w);
    dsc_view_buf_w(&text_desc_w, text_w.data(), text_w.size());
    read_colours(&text_desc_w);
    return 0;
}
