#include "color/icc/icc_text_tags.h"

#include <algorithm>
#include <new>

#include "color/icc/icc_read.h"
#include "color/icc/icc_reader.h"
#include "color/icc/icc_tag_edit.h"
#include "color/icc/profile_block.h"
#include "rtl/text/text_encoding.h"

namespace {

// 'mluc' layout (ICC.1 clause 10.13).
constexpr std::uint64_t mluc_count = 8;
constexpr std::uint64_t mluc_records = 16;
constexpr std::uint64_t mluc_record_size = 12;
// The text of the one record icc_make_mluc writes starts behind its record; the record is English
// for the United States (ISO 639-1 "en", ISO 3166-1 "US").
constexpr std::uint32_t mluc_single_text = 28;
constexpr std::uint16_t mluc_language_en = 0x656E;
constexpr std::uint16_t mluc_country_us = 0x5553;

// 'text' layout: the text starts at 8; the 9 counts the type, the reserved bytes and the terminator.
constexpr std::uint64_t text_start = 8;
constexpr std::uint64_t text_overhead = 9;

// 'desc' layout (ICC.1:2001 clause 6.5.17): ASCII count at 8, text at 12; behind the n ASCII bytes
// the Unicode language code (4) and count (4), 2u bytes, then the script-code part (2 + 1 + 67).
constexpr std::uint64_t desc_count = 8;
constexpr std::uint64_t desc_text = 12;
constexpr std::uint64_t desc_unicode_count = 4;  // from the end of the ASCII text
constexpr std::uint64_t desc_fixed_tail = 90;    // 12 + 4 + 4 + 2 + 1 + 67
constexpr std::uint64_t desc_empty_unicode_tail = 92;

// The ANSI bytes as a 16-bit text.
String_desc decode_ansi(std::span<const std::uint8_t> bytes)
{
    String_desc text{dsc_type_w};
    if (!bytes.empty()) {
        String_desc view{dsc_type_n};
        dsc_view_buf_n(&view, reinterpret_cast<const char*>(bytes.data()), bytes.size());
        dsc_decode_ansi_w(&text, &view);
    }
    return text;
}

String_desc mluc_text(const Icc_reader& tag, std::uint64_t* consumed)
{
    String_desc text{dsc_type_w};
    std::uint32_t count_word = 0;
    if (!tag.u32(mluc_count, count_word)) {
        return text;
    }
    const auto count = static_cast<std::int32_t>(count_word);
    if (count <= 0) {
        return text;
    }
    // Every record, and the text it points at, must lie inside the tag.
    if (tag.size() < mluc_records ||
        static_cast<std::uint64_t>(count) > (tag.size() - mluc_records) / mluc_record_size) {
        return text;
    }
    std::uint64_t end = 0;
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(count); ++i) {
        const std::uint64_t record = mluc_records + mluc_record_size * i;
        std::uint32_t length = 0;
        std::uint32_t offset = 0;
        (void)tag.u32(record + 4, length);
        (void)tag.u32(record + 8, offset);
        if (!tag.has(offset, length)) {
            return text;
        }
        end = std::max(end, std::uint64_t{offset} + length);
    }
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    (void)tag.u32(mluc_records + 4, length);
    (void)tag.u32(mluc_records + 8, offset);
    if (const auto units = tag.range(offset, length)) {
        dsc_set_utf16_w(&text, length / 2, *units, 0);
    }
    if (consumed != nullptr) {
        *consumed = end;
    }
    return text;
}

String_desc plain_text(const Icc_reader& tag, std::uint64_t* consumed)
{
    // The type word, the reserved word and the text's closing zero take 9 of the tag's bytes.
    const auto tag_size = tag.size();
    if (tag_size < text_overhead) {
        if (consumed != nullptr) {
            *consumed = text_overhead;
        }
        return String_desc{dsc_type_w};
    }
    const auto room = tag.bytes().subspan(text_start, tag_size - text_overhead);
    const auto length = static_cast<std::size_t>(std::find(room.begin(), room.end(), 0) - room.begin());
    if (consumed != nullptr) {
        *consumed = length + text_overhead;
    }
    return decode_ansi(room.first(length));
}

String_desc description_text(const Icc_reader& tag, std::uint64_t* consumed)
{
    String_desc text{dsc_type_w};
    std::uint32_t n = 0;
    if (!tag.u32(desc_count, n)) {
        return text;
    }
    if (n != 0) {
        const auto ascii = tag.range(desc_text, n - 1);
        if (!ascii) {
            return text;
        }
        text = decode_ansi(*ascii);
    }
    // The Unicode count only tells the element's size; a tag cut short there keeps its text.
    std::uint32_t u = 0;
    if (consumed != nullptr && tag.u32(desc_text + n + desc_unicode_count, u)) {
        *consumed = u != 0 ? n + desc_fixed_tail + 2 * std::uint64_t{u} : n + desc_empty_unicode_tail;
    }
    return text;
}

// The decoded text of the block's tag into `out`; false, `out` untouched, without the tag.
bool tag_text_of(const Profile_block& block, std::uint32_t signature, String_desc* out)
{
    const Icc_tag tag = icc_find_tag(block, signature);
    if (!tag.found()) {
        return false;
    }
    String_desc text = icc_tag_text(tag.data);
    dsc_swap_w(out, &text);
    return true;
}

// Laid-out tag sizes must fit the image size word.
bool fits_tag(std::uint64_t size) noexcept
{
    return size <= icc_max_image_size;
}

}  // namespace

String_desc icc_tag_text(std::span<const std::uint8_t> tag, std::uint64_t* consumed)
{
    if (consumed != nullptr) {
        *consumed = 0;
    }
    const Icc_reader reader(tag);
    std::uint32_t type = 0;
    if (!reader.u32(0, type)) {
        return String_desc{dsc_type_w};
    }
    switch (type) {
    case icc_type_mluc:
        return mluc_text(reader, consumed);
    case icc_type_text:
        return plain_text(reader, consumed);
    case icc_type_desc:
        return description_text(reader, consumed);
    default:
        return String_desc{dsc_type_w};
    }
}

std::vector<std::uint8_t> icc_make_mluc(const String_desc* text)
{
    const std::size_t units = text != nullptr ? dsc_length_w(text) : 0;
    if (!fits_tag(mluc_single_text + 2 * std::uint64_t{units} + 3)) {
        return {};
    }
    const std::uint64_t length = 2 * std::uint64_t{units};
    const std::uint64_t size = mluc_single_text + length + icc_pad4(mluc_single_text + length);
    std::vector<std::uint8_t> tag;
    try {
        tag.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const Icc_store out(tag);
    (void)out.u32(0, icc_type_mluc);
    (void)out.u32(mluc_count, 1);
    (void)out.u32(mluc_count + 4, static_cast<std::uint32_t>(mluc_record_size));
    (void)out.u16(mluc_records, mluc_language_en);
    (void)out.u16(mluc_records + 2, mluc_country_us);
    (void)out.u32(mluc_records + 4, static_cast<std::uint32_t>(length));
    (void)out.u32(mluc_records + 8, mluc_single_text);
    if (units != 0) {
        const std::span<const char16_t> source(text->text_w(), units);
        for (std::size_t i = 0; i < units; ++i) {
            (void)out.u16(mluc_single_text + 2 * std::uint64_t{i}, source[i]);
        }
    }
    return tag;
}

std::vector<std::uint8_t> icc_make_desc(const String_desc* text, std::uint32_t version)
{
    if (version > 0x03FFFFFF) {
        return icc_make_mluc(text);
    }
    String_desc ansi;
    String_desc empty{dsc_type_w};
    dsc_init_encode_ansi_n(&ansi, text != nullptr ? text : &empty);
    const std::size_t characters = dsc_length_n(&ansi);
    if (!fits_tag(characters + desc_fixed_tail + 1 + 3)) {
        return {};
    }
    const std::uint64_t bare = characters + desc_fixed_tail + 1;
    std::vector<std::uint8_t> tag;
    try {
        tag.assign(static_cast<std::size_t>(bare + icc_pad4(bare)), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const Icc_store out(tag);
    (void)out.u32(0, icc_type_desc);
    (void)out.u32(desc_count, static_cast<std::uint32_t>(characters + 1));
    if (characters != 0) {
        (void)out.put(desc_text, {reinterpret_cast<const std::uint8_t*>(ansi.text_n()), characters});
    }
    return tag;
}

bool Profile_block::description(String_desc* out) const
{
    return tag_text_of(*this, icc_sig_desc, out);
}

bool Profile_block::copyright(String_desc* out) const
{
    return tag_text_of(*this, icc_sig_cprt, out);
}
