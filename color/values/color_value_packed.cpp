// The packed binary form of colour values: size, writer and reader.
#include "color/values/color_value_packed.h"

#include <new>
#include <string_view>
#include <utility>

#include "color/icc/icc_reader.h"
#include "rtl/text/vax_float.h"

namespace {

constexpr std::size_t offset_length = 16;
constexpr std::size_t offset_kind = 18;
constexpr std::size_t offset_flags = 19;
constexpr std::size_t offset_tint = 20;
constexpr std::size_t offset_name_words = 24;
constexpr std::size_t offset_name_length = 26;
constexpr std::size_t offset_definition = 32;
constexpr std::size_t offset_secondary = 48;

constexpr std::uint8_t flag_more = 0x01;
constexpr unsigned space_shift = 1;
constexpr std::uint8_t space_bits = 0x07;
// The name sits right behind the fixed 64 bytes, at word 16.
constexpr std::uint16_t name_offset_words = cval_packed_header_size / 4;
constexpr std::uint32_t highest_kind = cval_kind_registration;
constexpr std::size_t word_size = 4;
// The reserved flag bits, which the packed form does not carry.
constexpr std::uint32_t reserved_flag_bits = 0xFFFFU;

constexpr std::size_t round_up4(std::size_t n) noexcept
{
    return (n + 3) & ~static_cast<std::size_t>(3);
}

// A part goes short when nothing behind it needs its length word and it carries nothing beyond its
// channels: a process part, or a spot that lost its name.
bool packs_short(const Color_value* part) noexcept
{
    const std::uint32_t kind = cval_kind(part);
    const bool only_channels = kind == cval_kind_cmyk || (kind == cval_kind_spot && cval_name(part).empty());
    return only_channels && part->next == nullptr;
}

std::size_t part_size(const Color_value* part) noexcept
{
    if (packs_short(part)) {
        return cval_packed_short_size;
    }
    return cval_packed_header_size + round_up4(cval_name(part).size());
}

void store_four(const Icc_store& out, std::size_t offset, const Cval_four& values) noexcept
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        static_cast<void>(out.u32_le(offset + i * word_size, util_float_to_vax(values[i])));
    }
}

// Writes one part at the start of `out`, which holds exactly its bytes, already zero.
void store_part(const Color_value* part, const Icc_store& out) noexcept
{
    store_four(out, 0, part->channels);
    if (out.size() == cval_packed_short_size) {
        return;
    }
    const std::string_view name = cval_name(part);
    const auto kind = static_cast<std::uint8_t>(cval_kind(part));
    const auto flags = static_cast<std::uint8_t>((part->next != nullptr ? flag_more : 0) |
                                                 ((cval_get_space(part) & space_bits) << space_shift));
    // The part's size is at most 64 + 256, names being cut at 255 bytes by the pool.
    static_cast<void>(out.u16_le(offset_length, static_cast<std::uint16_t>(out.size())));
    static_cast<void>(out.put(offset_kind, std::span<const std::uint8_t>(&kind, 1)));
    static_cast<void>(out.put(offset_flags, std::span<const std::uint8_t>(&flags, 1)));
    static_cast<void>(out.u32_le(offset_tint, util_float_to_vax(part->tint)));
    if (!name.empty()) {
        static_cast<void>(out.u16_le(offset_name_words, name_offset_words));
        static_cast<void>(out.u16_le(offset_name_length, static_cast<std::uint16_t>(name.size())));
        static_cast<void>(
            out.put(cval_packed_header_size,
                    std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(name.data()), name.size())));
    }
    store_four(out, offset_definition, part->definition);
    store_four(out, offset_secondary, part->secondary);
}

bool read_four(const Icc_reader& in, std::size_t offset, Cval_four& values) noexcept
{
    Cval_four read{};
    for (std::size_t i = 0; i < read.size(); ++i) {
        std::uint32_t word = 0;
        if (!in.u32_le(offset + i * word_size, word)) {
            return false;
        }
        read[i] = util_vax_to_float(word);
    }
    values = read;
    return true;
}

// What one long part says beyond its channels, checked against the bytes that remain (`in` begins at
// the part and ends at the buffer's last whole word).
struct Long_part {
    std::size_t length = 0;
    std::uint32_t kind = 0;
    std::uint8_t flags = 0;
    float tint = 0.0F;
    std::string_view name;
    Cval_four definition{};
    Cval_four secondary{};
};

bool read_long_part(const Icc_reader& in, Long_part& part) noexcept
{
    std::uint16_t length = 0;
    std::uint8_t kind = 0;
    std::uint32_t tint = 0;
    std::uint16_t name_words = 0;
    std::uint16_t name_length = 0;
    if (!in.u16_le(offset_length, length) || !in.u8(offset_kind, kind) || !in.u8(offset_flags, part.flags) ||
        !in.u32_le(offset_tint, tint) || !in.u16_le(offset_name_words, name_words) ||
        !in.u16_le(offset_name_length, name_length)) {
        return false;
    }
    // The length is also the next part's offset: shorter than the fixed bytes, the next part would
    // overlap this one.
    if (length < cval_packed_header_size || length % word_size != 0 || !in.has(0, length) || kind > highest_kind) {
        return false;
    }
    if (name_words != 0) {
        const std::size_t name_offset = std::size_t{name_words} * word_size;
        if (name_offset > length || name_length > length - name_offset) {
            return false;
        }
        const auto bytes = in.range(name_offset, name_length);
        if (!bytes) {
            return false;
        }
        part.name = std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
    if (!read_four(in, offset_definition, part.definition) || !read_four(in, offset_secondary, part.secondary)) {
        return false;
    }
    part.length = length;
    part.kind = kind;
    part.tint = util_vax_to_float(tint);
    return true;
}

void apply_long_part(const Long_part& part, Color_value* v) noexcept
{
    // The kind as written, then the name through the pool alone: a name keeps the kind (a named HSB
    // value stays HSB rather than turning into a spot), and no name turns a spot into process CMYK, so
    // that no spot comes back unnamed.
    v->flags = (v->flags & ~cval_kind_mask) | (part.kind << cval_kind_shift);
    cval_set_pool_name(v, part.name);
    v->tint = part.tint;
    v->definition = part.definition;
    v->secondary = part.secondary;
    v->flags &= ~reserved_flag_bits;
    const std::uint32_t space = (part.flags >> space_shift) & space_bits;
    v->flags = (v->flags & ~cval_space_mask) | (space << cval_space_shift);
}

}  // namespace

std::size_t cval_packed_size(const Color_value* v) noexcept
{
    std::size_t total = 0;
    for (const Color_value* part = v; part != nullptr; part = part->next) {
        total += part_size(part);
    }
    return total;
}

std::size_t cval_pack(const Color_value* v, std::span<std::uint8_t> buffer) noexcept
{
    const std::size_t total = cval_packed_size(v);
    if (buffer.size() < total) {
        return 0;
    }
    const Icc_store whole(buffer.first(total));
    static_cast<void>(whole.zero(0, total));
    std::size_t offset = 0;
    for (const Color_value* part = v; part != nullptr; part = part->next) {
        const std::size_t size = part_size(part);
        store_part(part, Icc_store(buffer.subspan(offset, size)));
        offset += size;
    }
    return total;
}

bool cval_unpack(std::span<const std::uint8_t> buffer, Color_value* v) noexcept
{
    // Only whole words count, as the size the format was given in.
    std::span<const std::uint8_t> rest = buffer.first(buffer.size() - buffer.size() % word_size);
    Color_value head;
    Color_value* part = &head;
    // A loop rather than recursion: a buffer of many small parts must not exhaust the stack.
    for (;;) {
        const Icc_reader in(rest);
        Cval_four channels{};
        if (!read_four(in, 0, channels)) {
            return false;
        }
        cval_set_cmyk(part, channels);
        if (rest.size() <= cval_packed_short_size) {
            break;
        }
        Long_part fields;
        if (!read_long_part(in, fields)) {
            return false;
        }
        apply_long_part(fields, part);
        if ((fields.flags & flag_more) == 0) {
            break;
        }
        auto* following = new (std::nothrow) Color_value;
        if (following == nullptr) {
            return false;
        }
        part->next = following;
        part = following;
        rest = rest.subspan(fields.length);
    }
    *v = std::move(head);
    return true;
}
