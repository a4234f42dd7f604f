// Color_value: the library's one record for a colour. A process CMYK colour, a Lab, HSB or RGB
// colour, a single-ink value, the registration colour, or a named spot colour with a tint and a
// definition in CMYK, Lab or RGB. A value may carry a chain of alternates, further parts that together
// with it describe one colour (a process colour overprinted by two spots, say); the head owns it.
//
// Percent values run 0..100, RGB 0..255. Four-channel CMYK is stored in the order Y, M, C, K.
//
// Ownership: a value owns its chain. Copying copies the chain, assignment of one part (cval_assign)
// drops the target's old chain, destruction frees it. Names live in the name pool
// (color_name_pool.h) and are never freed with a value.
//
// Conversions to other spaces and whole-chain operations: color_value_convert.h and
// color_value_chain_ops.h. Text form: color_value_format.h and color_value_parse.h.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_H

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "color/values/color_name_pool.h"
#include "rtl/text/string_desc.h"

class Icc_transform_set;

// Kinds (flag bits 16-19). Kinds 7-15 have no meaning and never equal anything.
inline constexpr std::uint32_t cval_kind_spot = 0;
inline constexpr std::uint32_t cval_kind_cmyk = 1;
inline constexpr std::uint32_t cval_kind_lab = 2;
inline constexpr std::uint32_t cval_kind_hsb = 3;
inline constexpr std::uint32_t cval_kind_rgb = 4;
inline constexpr std::uint32_t cval_kind_single = 5;  // written "X"
inline constexpr std::uint32_t cval_kind_registration = 6;

// Definition spaces (flag bits 21-23) of a named spot, or of a Lab or RGB value made through the named
// setters. Codes 4-7 have no meaning.
inline constexpr std::uint32_t cval_space_cmyk = 0;           // CMYK in the definition words
inline constexpr std::uint32_t cval_space_cmyk_channels = 1;  // CMYK held in the channels
inline constexpr std::uint32_t cval_space_lab = 2;
inline constexpr std::uint32_t cval_space_rgb = 3;

// Flag word layout.
inline constexpr std::uint32_t cval_kind_shift = 16;
inline constexpr std::uint32_t cval_kind_mask = 0xFU << cval_kind_shift;
inline constexpr std::uint32_t cval_flag_valid = 1U << 20;  // channels computed from the definition
inline constexpr std::uint32_t cval_space_shift = 21;
inline constexpr std::uint32_t cval_space_mask = 0x7U << cval_space_shift;
inline constexpr std::uint32_t cval_flag_derived = 1U << 24;  // added by the spot-table conversion

// The tint marker that the text form writes as "T".
inline constexpr float cval_tint_marker_t = -200.0F;
// Channel markers of process values in text: "*" and "T".
inline constexpr float cval_channel_marker_star = -100.0F;
inline constexpr float cval_channel_marker_t = -200.0F;

using Cval_four = std::array<float, 4>;

// Constructed as cval_init_default: process CMYK 0, 0, 0, 0 with valid channels, tint 100.
struct Color_value {
    Cval_four channels{};  // Y, M, C, K in percent, tint applied
    std::uint32_t flags = (cval_kind_cmyk << cval_kind_shift) | cval_flag_valid;
    const Cval_pool_entry* name = nullptr;  // pooled; null without a name
    float tint = 100.0F;                    // percent; cval_tint_marker_t is a marker
    Color_value* next = nullptr;            // next part of the chain, owned
    float reserved = 0.0F;                  // copied, never read
    Cval_four definition{};                 // the colour's own values at full tint (see cval_set_*)
    Cval_four secondary{};                  // copied and packed, never interpreted

    Color_value() noexcept = default;
    // Deep copies (cval_copy); a chain part that cannot be allocated ends the copied chain.
    Color_value(const Color_value& other) noexcept;
    Color_value& operator=(const Color_value& other) noexcept;
    // Takes the other's chain; the other keeps its own part and loses its alternates.
    Color_value(Color_value&& other) noexcept;
    Color_value& operator=(Color_value&& other) noexcept;
    // Frees the chain (cval_free_alternates).
    ~Color_value();
};

// ---- Flags.

[[nodiscard]] inline std::uint32_t cval_kind(const Color_value* v) noexcept
{
    return (v->flags & cval_kind_mask) >> cval_kind_shift;
}
[[nodiscard]] inline float cval_tint(const Color_value* v) noexcept
{
    return v->tint;
}
// The next part of the chain (owned by the value), or null.
[[nodiscard]] inline Color_value* cval_next(Color_value* v) noexcept
{
    return v->next;
}
[[nodiscard]] inline const Color_value* cval_next(const Color_value* v) noexcept
{
    return v->next;
}
[[nodiscard]] inline std::uint32_t cval_get_space(const Color_value* v) noexcept
{
    return (v->flags & cval_space_mask) >> cval_space_shift;
}
[[nodiscard]] inline bool cval_is_valid(const Color_value* v) noexcept
{
    return (v->flags & cval_flag_valid) != 0;
}
// A named spot whose definition is an RGB triple (0..255), or a Lab triple.
[[nodiscard]] inline bool cval_is_spot_with_rgb(const Color_value* v) noexcept
{
    return cval_kind(v) == cval_kind_spot && cval_get_space(v) == cval_space_rgb;
}
[[nodiscard]] inline bool cval_is_spot_with_lab(const Color_value* v) noexcept
{
    return cval_kind(v) == cval_kind_spot && cval_get_space(v) == cval_space_lab;
}
void cval_set_derived(Color_value* v, bool derived) noexcept;
[[nodiscard]] bool cval_is_derived(const Color_value* v) noexcept;

// ---- Lifecycle and copying. The init routines free a chain the value may hold.

void cval_init_default(Color_value* v) noexcept;
// Zero, then cval_set_named_cmyk(name, 100, ymck).
void cval_init_named_cmyk(Color_value* v, std::string_view name, const Cval_four& ymck) noexcept;
// Zero, then cval_set_cmyk.
void cval_init_cmyk(Color_value* v, const Cval_four& ymck) noexcept;
// Frees the chain behind the value; the value keeps its own part.
void cval_free_alternates(Color_value* v) noexcept;
// Frees the chain, then the value itself (allocated with new) when free_self is set.
void cval_delete(Color_value* v, bool free_self) noexcept;
// Copies one part: channels, all flag bits, tint, name, reserved, definition and secondary words. The
// target's old chain is freed and it is left without alternates. Self-assignment does nothing.
void cval_assign(Color_value* target, const Color_value* source) noexcept;
// cval_assign, then a deep copy of the source's chain; when storage for a copied part cannot be had,
// the copied chain ends there.
void cval_copy(Color_value* target, const Color_value* source) noexcept;
// Copy construction: builds a deep copy of source in storage that holds no live value (whatever the
// storage held is overwritten, not freed).
void cval_init_copy(Color_value* target, const Color_value* source) noexcept;

// ---- Setters. Each leaves the chain as it is. Columns: kind, name, tint, values, valid bit, space.

// 1, cleared, 100, definition = channels = ymck, set, 0.
void cval_set_cmyk(Color_value* v, const Cval_four& ymck) noexcept;
// Four integers (or bytes) 0..255 stored Y, M, C, K, each / 2.55, then cval_set_cmyk.
void cval_set_cmyk_255(Color_value* v, std::span<const std::int32_t, 4> ymck) noexcept;
void cval_set_cmyk_bytes(Color_value* v, std::span<const std::uint8_t, 4> ymck) noexcept;
// 6, cleared, t, definition 100 x 4 and channels that x t / 100, set, 0.
void cval_set_registration(Color_value* v, float tint) noexcept;
// 5, cleared, 100, definition = channels = (0, 0, 0, percent), set, 0.
void cval_set_single(Color_value* v, float percent) noexcept;
// 2 / 4 / 3, cleared (HSB: kept), 100, the triple in the definition's first three words, cleared, 0.
void cval_set_lab(Color_value* v, std::span<const float, 3> lab) noexcept;
void cval_set_rgb(Color_value* v, std::span<const float, 3> rgb) noexcept;
void cval_set_hsb(Color_value* v, std::span<const float, 3> hsb_degrees) noexcept;
// Kept, kept, kept, definition = ymck and channels = ymck x tint / 100, set, 0.
void cval_set_definition_cmyk(Color_value* v, const Cval_four& ymck) noexcept;
// Kept, kept, kept, the triple in the definition, cleared, 2 (Lab) or 3 (RGB).
void cval_set_lab_alternate(Color_value* v, std::span<const float, 3> lab) noexcept;
void cval_set_rgb_alternate(Color_value* v, std::span<const float, 3> rgb) noexcept;
// Only the definition space becomes 3 (RGB).
void cval_mark_rgb_alternate(Color_value* v) noexcept;
// Named setters: kind 0 with the name, or, for an empty name, kind 1 (CMYK), 2 (Lab) or 4 (RGB).
void cval_set_named_cmyk(Color_value* v, std::string_view name, float tint, const Cval_four& ymck) noexcept;
void cval_set_named_lab(Color_value* v, std::string_view name, float tint, std::span<const float, 3> lab) noexcept;
void cval_set_named_rgb(Color_value* v, std::string_view name, float tint, std::span<const float, 3> rgb) noexcept;
// Kind 0 (1 for an empty name), the name and tint, channels and definition stored as given (no
// scaling), valid set, the given space.
void cval_set_spot_full(Color_value* v, std::string_view name, float tint, const Cval_four& channels,
                        std::uint32_t space, const Cval_four& definition) noexcept;
// The named setter of space 0, 2 or 3 with the first three (Lab, RGB) or four (CMYK) values; any other
// space code sets as space 0 and then marks space 1.
void cval_set_named_in_space(Color_value* v, std::string_view name, float tint, std::uint32_t space,
                             const Cval_four& values) noexcept;
// cval_set_rgb, then cval_update_cmyk with the given set or, when none is given, the process-wide
// default set (icc_default_transform_set). The update's result.
bool cval_set_rgb_float(Color_value* v, std::span<const float, 3> rgb, Icc_transform_set* set) noexcept;
bool cval_set_rgb_int(Color_value* v, std::span<const std::int32_t, 3> rgb, Icc_transform_set* set) noexcept;
// cval_set_lab / cval_set_hsb, then cval_update_cmyk with the set exactly as given (none: the built-in
// conversions). The update's result.
bool cval_set_lab_and_update(Color_value* v, std::span<const float, 3> lab, Icc_transform_set* set) noexcept;
bool cval_set_hsb_and_update(Color_value* v, std::span<const float, 3> hsb_degrees, Icc_transform_set* set) noexcept;

// ---- Names (8-bit text).

// Nothing when the text is the value's own name text. A non-empty text gets its pool entry (none when
// no storage could be had); an empty one clears the name, and a spot then becomes process CMYK with its
// definition space cleared.
void cval_set_pool_name(Color_value* v, std::string_view name) noexcept;
// cval_set_pool_name; a non-empty name also makes the value a named spot.
void cval_set_name(Color_value* v, std::string_view name) noexcept;
// cval_set_name from a text terminated by a zero byte; a null text counts as empty.
void cval_set_name_cstr(Color_value* v, const char* name) noexcept;
// The name's text (terminated), or null. Borrowed from the pool.
[[nodiscard]] const char* cval_name_text(const Color_value* v) noexcept;
// The name as a view; empty without a name.
[[nodiscard]] std::string_view cval_name(const Color_value* v) noexcept;
// A spot's name; for other kinds "Cyan", "Magenta", "Yellow" or "Black" when the value equals that
// static process colour. True when a name was given; otherwise *out is untouched.
bool cval_get_name(const Color_value* v, String_desc* out);
// The text cval_get_name gives (empty when none), decoded from Windows-1252 into 16-bit text.
void cval_get_name_w(const Color_value* v, String_desc* out);

// ---- Comparison and the chain of alternates.

// Same kind, and: spot: same definition space, same name, equal tint; registration: equal tint; Lab,
// HSB, RGB: equal triples; process and single-ink: equal channels; kinds 7-15: never. Tints are equal
// within cval_tint_tolerance.
inline constexpr float cval_tint_tolerance = 0.0001F;
[[nodiscard]] bool cval_equal_part(const Color_value* a, const Color_value* b) noexcept;
// Without alternates on either side cval_equal_part; otherwise the same number of parts and every part
// of a has a partner in b equal by cval_equal_part (order does not matter; a partner may serve twice).
[[nodiscard]] bool cval_equal(const Color_value* a, const Color_value* b) noexcept;
// The negation of cval_equal.
[[nodiscard]] bool cval_differs(const Color_value* a, const Color_value* b) noexcept;
// False when the value's head is a registration colour; otherwise true when every part of other may
// join: a registration part never, a part that is not a spot only while the value's chain holds none,
// a spot only while no spot of the chain has its name.
[[nodiscard]] bool cval_can_add_alternate(const Color_value* v, const Color_value* other) noexcept;
// When cval_can_add_alternate: a deep copy of other (with its own chain) goes right behind the head
// (its chain then precedes the old alternates), or at the end of the chain when at_end is set. False
// when refused or out of storage, the value then unchanged.
[[nodiscard]] bool cval_add_alternate(Color_value* v, const Color_value* other, bool at_end) noexcept;
// The four channels summed over the value and its alternates, each sum capped at 100 (no lower bound).
void cval_sum_chain(const Color_value* v, Cval_four& out) noexcept;
// Number of parts: the head and its alternates.
[[nodiscard]] std::size_t cval_chain_length(const Color_value* v) noexcept;
// Kind 6, or a spot named exactly "All".
[[nodiscard]] bool cval_is_registration(const Color_value* v) noexcept;
// A spot named exactly "None".
[[nodiscard]] bool cval_is_none(const Color_value* v) noexcept;
// Pure black: no alternates, not the registration colour, and channels exactly Y 0, M 0, C 0, K 100.
[[nodiscard]] bool cval_is_pure_black(const Color_value* v) noexcept;

// ---- Tint and channels.

// Computes the channels from the definition: nothing for CMYK; Lab through the set's Lab-to-CMYK
// transform, or the built-in Lab-to-RGB and RGB-to-CMYK conversions; HSB as its RGB; RGB (rounded)
// through the set's RGB-to-CMYK transform or the built-in one; then x tint / 100 (not for tint 0) and
// the valid bit set. Single-ink, registration and meaningless kinds or spaces only clamp the channels
// to 0..100. A failed transform falls back on the built-in conversions; where those are not
// registered (color_value_services.h) the channels are clamped, the valid bit kept and the answer is
// false. True when the conversion that ran succeeded (or none was needed).
bool cval_update_cmyk(Color_value* v, Icc_transform_set* set) noexcept;
// The CMYK at 100 % tint: the definition words for definition space 0; otherwise the channels (first
// computed on a copy with the default transform set when the valid bit is clear) divided by tint / 100
// unless the tint is 0. Meant for named spots and the registration colour.
void cval_get_full_cmyk(const Color_value* v, Cval_four& ymck) noexcept;
// Channels = full CMYK x t / 100, tint = t.
void cval_set_tint(Color_value* v, float tint) noexcept;
void cval_clamp_percent(Cval_four& values) noexcept;

// ---- Small helpers.

void cval_scale4(Cval_four& values, float factor) noexcept;
// Each as int(x x 255 + 50) / 100, kept as its low 8 bits.
void cval_percent_to_bytes(const Cval_four& percent, std::span<std::uint8_t, 4> bytes) noexcept;
// Each / 2.55.
void cval_bytes_to_percent(std::span<const std::uint8_t, 4> bytes, Cval_four& percent) noexcept;
void cval_set_triple(std::span<float, 3> triple, float x, float y, float z) noexcept;
void cval_copy_triple(std::span<const float, 3> from, std::span<float, 3> to) noexcept;
// Half away from zero, saturated to the 32-bit range (NaN gives 0).
void cval_round_triple(std::span<const float, 3> from, std::span<std::int32_t, 3> to) noexcept;
void cval_clamp_rgb(std::span<float, 3> rgb) noexcept;
void cval_scale_triple(std::span<float, 3> triple, float factor) noexcept;
// The first three definition words.
[[nodiscard]] inline std::span<float, 3> cval_triple(Color_value* v) noexcept
{
    return std::span<float, 3>(v->definition.data(), 3);
}
[[nodiscard]] inline std::span<const float, 3> cval_triple(const Color_value* v) noexcept
{
    return std::span<const float, 3>(v->definition.data(), 3);
}

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_H
