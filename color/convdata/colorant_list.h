// Colorant_list: the channels of a device, a separation set or a colour, as an ordered list of
// colour values; an entry's position is its channel number. Entries are process inks (the library's
// static Cyan, Magenta, Yellow and Black, color/values/static_colors.h), named spot colours, RGB
// primaries, a registration colour or the spot "None".
//
// A list is limited to colorant_list_limit entries unless its unlimited flag is set. Every operation
// that appends checks the limit before each single append: a refused append leaves the list as it
// was, sets the overflow flag and makes the operation answer 0.
//
// Names are the colour values' 8-bit names; a missing (empty) name never matches. The process inks
// are also found under their other spellings (color/values/colorant_names.h).
//
// Channel masks carry bit i for entry i; entries from colorant_list_mask_bits on get no bit.
//
// Ownership: the list owns its entries and their chains of alternates; every add copies deeply. A
// pointer from item() is valid until the list next changes size. Storage failures raise
// std::bad_alloc.
#ifndef LUMORA_COLOR_CONVDATA_COLORANT_LIST_H
#define LUMORA_COLOR_CONVDATA_COLORANT_LIST_H

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "color/values/color_value.h"
#include "color/values/color_value_array.h"
#include "rtl/text/string_desc.h"

// The most entries a limited list holds.
inline constexpr std::int32_t colorant_list_limit = 32;
// The entries a channel mask or a channel-value output of add_color_channels covers.
inline constexpr std::int32_t colorant_list_mask_bits = 32;

class Colorant_list {
public:
    std::int32_t unlimited = 0;  // 0: at most colorant_list_limit entries
    std::int32_t overflow = 0;   // 1 once an append was refused at the limit
    Color_value_array entries;

    Colorant_list() noexcept = default;
    // Deep copies (assign).
    Colorant_list(const Colorant_list& other);
    Colorant_list& operator=(const Colorant_list& other);
    ~Colorant_list() = default;

    // ---- Adding. 1, or 0 when the limit refused an append.

    int add(const Color_value* colour);
    // The named spot "None".
    int add_none();
    // A registration colour of tint 100 on an empty list; 0 when the list was not empty.
    int add_registration_if_empty();
    // RGB (255, 0, 0), (0, 255, 0) or (0, 0, 255), tint 100, its CMYK from the default conversions.
    int add_rgb_red();
    int add_rgb_green();
    int add_rgb_blue();
    // Each empties the list, clears the overflow flag (the unlimited flag stays) and appends: Cyan,
    // Magenta, Yellow, Black; Yellow, Magenta, Cyan, Black; Black; RGB red, green, blue.
    void set_cmyk();
    void set_ymck();
    void set_black();
    void set_rgb();
    // Appends, in order, every entry of the other list that index_of does not find here; stops at
    // the first refused append.
    int add_missing(const Colorant_list& other);
    // Both flags and deep copies of all entries.
    void assign(const Colorant_list& other);

    // ---- Queries. An entry index must lie inside the list.

    [[nodiscard]] std::int32_t count() const noexcept { return entries.size(); }
    // Entry i, borrowed; no range check.
    [[nodiscard]] Color_value* item(std::int32_t i) noexcept { return entries.element(i); }
    [[nodiscard]] const Color_value* item(std::int32_t i) const noexcept { return entries.element(i); }
    // cval_get_name of entry i: a spot's name, or "Cyan", "Magenta", "Yellow", "Black" for the
    // process inks; false with the output untouched otherwise.
    bool item_name(std::int32_t i, String_desc* out) const;
    // cval_equal of entry i and the colour (alternates included).
    [[nodiscard]] bool item_equals(std::int32_t i, const Color_value* colour) const noexcept;
    // Kind 1; registration (kind 6 or the spot "All"); the spot "None".
    [[nodiscard]] bool item_is_process(std::int32_t i) const noexcept;
    [[nodiscard]] bool item_is_registration(std::int32_t i) const noexcept;
    [[nodiscard]] bool item_is_none(std::int32_t i) const noexcept;
    // Kind 4 with the definition (255, 0, 0), (0, 255, 0) or (0, 0, 255).
    [[nodiscard]] bool item_is_rgb_red(std::int32_t i) const noexcept;
    [[nodiscard]] bool item_is_rgb_green(std::int32_t i) const noexcept;
    [[nodiscard]] bool item_is_rgb_blue(std::int32_t i) const noexcept;
    // Equal to the static process ink.
    [[nodiscard]] bool item_is_cyan(std::int32_t i) const noexcept;
    [[nodiscard]] bool item_is_magenta(std::int32_t i) const noexcept;
    [[nodiscard]] bool item_is_yellow(std::int32_t i) const noexcept;
    [[nodiscard]] bool item_is_black(std::int32_t i) const noexcept;
    // Kind 0, and not "None" unless allowed, and not the spot "All" unless allowed.
    [[nodiscard]] bool is_named_spot(std::int32_t i, bool allow_none, bool allow_registration) const noexcept;
    [[nodiscard]] bool has_named_spot(bool allow_none, bool allow_registration) const noexcept;
    // Some entry of kind 1; some registration entry; some "None" entry; the number of kind-0 entries.
    [[nodiscard]] bool has_process() const noexcept;
    [[nodiscard]] bool has_registration() const noexcept;
    [[nodiscard]] bool has_none() const noexcept;
    [[nodiscard]] std::int32_t count_named_spots() const noexcept;
    // Exactly Cyan, Magenta, Yellow, Black in that order; at least four entries starting so; each of
    // the four somewhere.
    [[nodiscard]] bool is_process_cmyk() const noexcept;
    [[nodiscard]] bool starts_with_process_cmyk() const noexcept;
    [[nodiscard]] bool has_all_process() const noexcept;
    // Exactly RGB red, green, blue in that order.
    [[nodiscard]] bool is_rgb() const noexcept;
    // Exactly one entry, Black or of kind 5.
    [[nodiscard]] bool is_gray() const noexcept;
    // Same size and entry i equal to entry i for every i (cval_equal); differs is the negation.
    [[nodiscard]] bool equals(const Colorant_list& other) const noexcept;
    [[nodiscard]] bool differs(const Colorant_list& other) const noexcept;
    // The index of a colorant by name, or -1 (a missing name gives -1). The families are tried in the
    // order Cyan, Magenta, Yellow, Black, Green, Orange, Red, Blue and the first that accepts the name
    // decides: for a process family the first entry that is the static ink or a spot named in the
    // family; for the others the first spot named in the family. Any other name (Violet and Pink
    // included) finds the first spot of exactly that name.
    [[nodiscard]] std::int32_t find_name(std::string_view name) const noexcept;
    // A named spot by find_name on its name (an unnamed one gives -1); any other colour by the first
    // entry equal to it; -1 when absent.
    [[nodiscard]] std::int32_t index_of(const Color_value* colour) const noexcept;
    [[nodiscard]] bool contains(const Color_value* colour) const noexcept;
    // Every entry of the other list is contained here.
    [[nodiscard]] bool contains_all(const Colorant_list& other) const noexcept;
    // Limited and at least colorant_list_limit entries; the overflow flag of a limited list (0 for an
    // unlimited one).
    [[nodiscard]] bool is_full() const noexcept;
    [[nodiscard]] std::int32_t overflowed() const noexcept;
    // The suffix of entry i's channel replaces the output text: "." and the entry's 1-based number
    // among the named spots up to it for a named spot, ".c", ".m", ".y", ".k" for the process inks.
    // 1, or 0 with the output untouched for any other entry.
    int channel_suffix(std::int32_t i, String_desc* out) const;

    // ---- Changing entries.

    // Ignored unless 0 <= i < count().
    void remove(std::int32_t i) noexcept;
    void set_item(std::int32_t i, const Color_value* colour) noexcept;
    // Each process-ink entry whose text (cyan, magenta, yellow, black) is not empty gets that name
    // and tint 100, which makes it a named spot with the ink's CMYK definition.
    void name_process(std::string_view cyan, std::string_view magenta, std::string_view yellow, std::string_view black);
    // Each process-ink entry becomes a copy of the colour given (not null) for its ink.
    void replace_process(const Color_value* cyan, const Color_value* magenta, const Color_value* yellow,
                         const Color_value* black);
    // The output becomes, in the other list's order and under its own limit, every entry of the other
    // list that this list contains; its overflow flag starts cleared and its unlimited flag is this
    // list's. The output may be either list.
    void intersect(const Colorant_list& other, Colorant_list* out) const;
    // Rebuilds the list as a limited one: a process ink becomes the reference's "Hexachrome Cyan" (or
    // Magenta, Yellow, Black) entry when the reference has one; a spot named exactly "Hexachrome Cyan"
    // (and so on) becomes the process ink when the reference has no entry of that name; an entry the
    // new list already holds (index_of) is dropped; the rest are appended under the limit.
    void map_hexachrome(const Colorant_list& reference);

    // Spreads the colour over the entries and returns the mask of those that received a value (each
    // written into values[i] while i lies inside the span). A registration colour gives every entry
    // its tint. Otherwise each part of the colour's chain: a part that is not a named spot gives each
    // process-ink entry the part's percent value of that ink; a named spot gives its tint to the entry
    // find_name finds, and the answer is 0 (values already written stay) when there is none.
    std::uint32_t channel_values(const Color_value* colour, std::span<float> values) const noexcept;
    // channel_values, but 0 unless some named-spot entry received a value (a registration colour keeps
    // its full mask).
    std::uint32_t spot_channel_values(const Color_value* colour, std::span<float> values) const noexcept;
    // The colour the 16-bit channel values (one per entry; empty: none; entries past the span's end
    // take 0) describe. An RGB list gives the RGB colour of the values / 257 (white without values),
    // its CMYK from the default conversions. Any other list gives a process colour of its process
    // inks' values / 655.35, with each named-spot entry, its tint the value / 655.35 when values are
    // given, as an alternate; other entries are ignored.
    void to_color_value(std::span<const std::uint16_t> values, Color_value* out) const noexcept;
    // Adds the channels a colour needs. With set_cmyk_if_empty an empty list first becomes CMYK. The
    // output (when given) is zeroed and a process colour's cyan, magenta, yellow and black x 655.35
    // (nearest, halves away from zero) go to outputs 0-3. Each named-spot part of the colour that the
    // list lacks, other than "None", is appended as a named CMYK colour of tint 100 with the part's
    // full-tint CMYK; its output (when its index is below colorant_list_mask_bits) receives the part's
    // tint x 655.35. 1, or 0 when a refused append ended the operation.
    int add_color_channels(const Color_value* colour, std::array<std::uint16_t, colorant_list_mask_bits>* values,
                           bool set_cmyk_if_empty);
    // set_cmyk, then for each entry i of the other list whose mask bit i is clear (entries from
    // colorant_list_mask_bits on count as clear): appended under the limit when this list lacks it,
    // else bit k of a result word that starts as 15 is cleared for its index k here. The result (bits
    // 0-3: Cyan, Magenta, Yellow, Black still wanted) goes to *mask_out when given.
    void set_cmyk_plus(const Colorant_list& other, std::uint32_t mask, std::uint32_t* mask_out);

private:
    // The first entry equal to the colour (cval_equal), or -1.
    [[nodiscard]] std::int32_t first_equal(const Color_value* colour) const noexcept;
};

#endif  // LUMORA_COLOR_CONVDATA_COLORANT_LIST_H
