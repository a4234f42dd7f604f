/*
 * Builds, searches, compares and edits an ordered list of channel colours. New entries go one at a
 * time through add, which applies the limit and records a refusal in the overflow flag; assign
 * instead copies the whole array together with the source's flags. Searching rests on two tests,
 * equality of colour values and lookup by name, and index_of picks between them by the kind of the
 * colour sought. contains, contains_all, add_missing and intersect all follow that choice. Process
 * inks are recognised by comparison with the library's static colours, under the ink numbers 0 to
 * 3 for cyan, magenta, yellow and black.
 */
#include "color/convdata/colorant_list.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "color/convdata/colorant_list_internal.h"
#include "color/values/colorant_names.h"
#include "color/values/static_colors.h"

namespace clr_detail {

// The ink number must be 0 to 3, as it indexes the array unchecked. The array is local but holds
// only pointers, so the reference returned is to the static colour and outlives the call.
const Color_value& process_ink(int ink) noexcept
{
    const Cval_static_colors& s = cval_static_colors();
    const std::array<const Color_value*, ink_count> inks{&s.cyan, &s.magenta, &s.yellow, &s.black};
    return *inks[static_cast<std::size_t>(ink)];
}

// Goes by value equality with the static inks, so an entry found by name alone, such as a spot
// with an ink's name, is for find_name to match. Callers use the -1 as "not a process ink" and
// must test it before indexing with it.
int ink_of_entry(const Colorant_list& list, std::int32_t i) noexcept
{
    for (int ink = 0; ink < ink_count; ++ink) {
        if (list.item_equals(i, &process_ink(ink))) {
            return ink;
        }
    }
    return -1;
}

bool is_spot(const Color_value* v) noexcept
{
    return cval_kind(v) == cval_kind_spot;
}

// Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, hence the range
// test. Entry 31 gives 0x80000000 and entry 32 gives 0, so or-ing in the result for a far entry
// leaves a mask as it was.
std::uint32_t mask_bit(std::int32_t i) noexcept
{
    return i >= 0 && i < colorant_list_mask_bits ? std::uint32_t{1} << i : 0;
}

}  // namespace clr_detail

using clr_detail::is_spot;
using clr_detail::process_ink;

namespace {

// Compares the RGB definition exactly and ignores the CMYK channels, so the answer does not depend
// on which conversion produced them. The fourth definition value is not looked at.
bool is_rgb_primary(const Color_value* v, const Cval_four& rgb) noexcept
{
    return cval_kind(v) == cval_kind_rgb && v->definition[0] == rgb[0] && v->definition[1] == rgb[1] &&
           v->definition[2] == rgb[2];
}

constexpr Cval_four rgb_red{255.0F, 0.0F, 0.0F, 0.0F};
constexpr Cval_four rgb_green{0.0F, 255.0F, 0.0F, 0.0F};
constexpr Cval_four rgb_blue{0.0F, 0.0F, 255.0F, 0.0F};

Color_value rgb_primary(const std::array<std::int32_t, 3>& rgb) noexcept
{
    Color_value v;
    // The CMYK comes from the default conversions; without them the value keeps clamped channels.
    static_cast<void>(cval_set_rgb_int(&v, rgb, nullptr));
    return v;
}

}  // namespace

// The members start from their defaults, an empty limited list, before assign replaces them.
Colorant_list::Colorant_list(const Colorant_list& other)
{
    assign(other);
}

Colorant_list& Colorant_list::operator=(const Colorant_list& other)
{
    assign(other);
    return *this;
}

// ---- Adding.

int Colorant_list::add(const Color_value* colour)
{
    // With 32 entries in a limited list the next append is refused. A later append that succeeds
    // does not clear the flag, so a caller can make several and ask overflowed once at the end.
    if (unlimited == 0 && count() >= colorant_list_limit) {
        overflow = 1;
        return 0;
    }
    return entries.add(*colour) >= 0 ? 1 : 0;
}

int Colorant_list::add_none()
{
    Color_value none;
    cval_set_name(&none, "None");
    return add(&none);
}

// Zero has two causes here, a list that already had entries and a refused append; only the second
// sets the overflow flag.
int Colorant_list::add_registration_if_empty()
{
    if (count() != 0) {
        return 0;
    }
    Color_value registration;
    cval_set_registration(&registration, 100.0F);
    return add(&registration);
}

int Colorant_list::add_rgb_red()
{
    const Color_value v = rgb_primary({255, 0, 0});
    return add(&v);
}

int Colorant_list::add_rgb_green()
{
    const Color_value v = rgb_primary({0, 255, 0});
    return add(&v);
}

int Colorant_list::add_rgb_blue()
{
    const Color_value v = rgb_primary({0, 0, 255});
    return add(&v);
}

// Emptying first means four appends can never meet the limit of 32, so their results need no
// check. The same holds for the other set_ methods.
void Colorant_list::set_cmyk()
{
    entries.remove_all();
    overflow = 0;
    for (int ink = 0; ink < clr_detail::ink_count; ++ink) {
        add(&process_ink(ink));
    }
}

void Colorant_list::set_ymck()
{
    entries.remove_all();
    overflow = 0;
    // Ink numbers in the order yellow, magenta, cyan, black; only cyan and yellow change places
    // compared with set_cmyk.
    for (const int ink : {2, 1, 0, 3}) {
        add(&process_ink(ink));
    }
}

void Colorant_list::set_black()
{
    entries.remove_all();
    overflow = 0;
    add(&process_ink(3));
}

void Colorant_list::set_rgb()
{
    entries.remove_all();
    overflow = 0;
    add_rgb_red();
    add_rgb_green();
    add_rgb_blue();
}

// Entries are looked up in the list as it grows, so a named spot that occurs twice in the other
// list is appended once. Those appended before a refusal stay.
int Colorant_list::add_missing(const Colorant_list& other)
{
    // Appending to itself finds every entry, so other may be this list.
    for (std::int32_t i = 0; i < other.count(); ++i) {
        if (index_of(other.item(i)) < 0 && add(other.item(i)) == 0) {
            return 0;
        }
    }
    return 1;
}

void Colorant_list::assign(const Colorant_list& other)
{
    // Keeps the array from being assigned to itself; the flags would be unchanged anyway.
    if (this == &other) {
        return;
    }
    entries.assign(other.entries);
    unlimited = other.unlimited;
    overflow = other.overflow;
}

// ---- Queries.

bool Colorant_list::item_name(std::int32_t i, String_desc* out) const
{
    return cval_get_name(item(i), out);
}

bool Colorant_list::item_equals(std::int32_t i, const Color_value* colour) const noexcept
{
    return cval_equal(item(i), colour);
}

bool Colorant_list::item_is_process(std::int32_t i) const noexcept
{
    return cval_kind(item(i)) == cval_kind_cmyk;
}

bool Colorant_list::item_is_registration(std::int32_t i) const noexcept
{
    return cval_is_registration(item(i));
}

bool Colorant_list::item_is_none(std::int32_t i) const noexcept
{
    return cval_is_none(item(i));
}

bool Colorant_list::item_is_rgb_red(std::int32_t i) const noexcept
{
    return is_rgb_primary(item(i), rgb_red);
}

bool Colorant_list::item_is_rgb_green(std::int32_t i) const noexcept
{
    return is_rgb_primary(item(i), rgb_green);
}

bool Colorant_list::item_is_rgb_blue(std::int32_t i) const noexcept
{
    return is_rgb_primary(item(i), rgb_blue);
}

bool Colorant_list::item_is_cyan(std::int32_t i) const noexcept
{
    return item_equals(i, &process_ink(0));
}

bool Colorant_list::item_is_magenta(std::int32_t i) const noexcept
{
    return item_equals(i, &process_ink(1));
}

bool Colorant_list::item_is_yellow(std::int32_t i) const noexcept
{
    return item_equals(i, &process_ink(2));
}

bool Colorant_list::item_is_black(std::int32_t i) const noexcept
{
    return item_equals(i, &process_ink(3));
}

// A registration colour of its own kind already fails is_spot, so the flag for registration
// matters only for the spot named "All".
bool Colorant_list::is_named_spot(std::int32_t i, bool allow_none, bool allow_registration) const noexcept
{
    const Color_value* v = item(i);
    return is_spot(v) && (allow_none || !cval_is_none(v)) && (allow_registration || cval_name(v) != "All");
}

bool Colorant_list::has_named_spot(bool allow_none, bool allow_registration) const noexcept
{
    for (std::int32_t i = 0; i < count(); ++i) {
        if (is_named_spot(i, allow_none, allow_registration)) {
            return true;
        }
    }
    return false;
}

bool Colorant_list::has_process() const noexcept
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const Color_value& v) { return cval_kind(&v) == cval_kind_cmyk; });
}

bool Colorant_list::has_registration() const noexcept
{
    return std::any_of(entries.begin(), entries.end(), [](const Color_value& v) { return cval_is_registration(&v); });
}

bool Colorant_list::has_none() const noexcept
{
    return std::any_of(entries.begin(), entries.end(), [](const Color_value& v) { return cval_is_none(&v); });
}

// Counts by kind alone, so "None" and "All" are included. A list holding just "None" counts 1
// here, while has_named_spot(false, false) answers false.
std::int32_t Colorant_list::count_named_spots() const noexcept
{
    return static_cast<std::int32_t>(
        std::count_if(entries.begin(), entries.end(), [](const Color_value& v) { return is_spot(&v); }));
}

bool Colorant_list::is_process_cmyk() const noexcept
{
    return count() == clr_detail::ink_count && starts_with_process_cmyk();
}

bool Colorant_list::starts_with_process_cmyk() const noexcept
{
    // item has no range check, so the size must be tested before the first four entries are read.
    if (count() < clr_detail::ink_count) {
        return false;
    }
    for (int ink = 0; ink < clr_detail::ink_count; ++ink) {
        if (!item_equals(ink, &process_ink(ink))) {
            return false;
        }
    }
    return true;
}

// Uses equality rather than find_name, so an ink must be present as a process colour in its own
// right and not through a name lookup.
bool Colorant_list::has_all_process() const noexcept
{
    for (int ink = 0; ink < clr_detail::ink_count; ++ink) {
        if (first_equal(&process_ink(ink)) < 0) {
            return false;
        }
    }
    return true;
}

bool Colorant_list::is_rgb() const noexcept
{
    return count() == 3 && item_is_rgb_red(0) && item_is_rgb_green(1) && item_is_rgb_blue(2);
}

bool Colorant_list::is_gray() const noexcept
{
    // The count test must come first, since it keeps item(0) from being read on an empty list.
    return count() == 1 && (item_is_black(0) || cval_kind(item(0)) == cval_kind_single);
}

// Order matters: the same inks in the orders of set_cmyk and set_ymck make different lists. Two
// empty lists are equal, and the flags are not compared.
bool Colorant_list::equals(const Colorant_list& other) const noexcept
{
    if (count() != other.count()) {
        return false;
    }
    for (std::int32_t i = 0; i < count(); ++i) {
        if (!item_equals(i, other.item(i))) {
            return false;
        }
    }
    return true;
}

bool Colorant_list::differs(const Colorant_list& other) const noexcept
{
    return !equals(other);
}

std::int32_t Colorant_list::find_name(std::string_view name) const noexcept
{
    // Without this, an empty name would equal the name of an unnamed spot in the exact comparison
    // below.
    if (name.empty()) {
        return -1;
    }
    const std::optional<Colorant_family> family = clr_family_of_name(name);
    // The kind is tested before the name, so entries that are not spots never match through their
    // name.
    const auto is_spot_named = [this](std::int32_t i, auto&& accepts) {
        return is_spot(item(i)) && accepts(cval_name(item(i)));
    };
    for (std::int32_t i = 0; i < count(); ++i) {
        // The comparisons rely on the order of Colorant_family: the process families come first
        // with the values 0 to 3 in ink order, as the cast to an ink number needs, and the other
        // families matched by spelling end at blue. Families after blue fall through to the exact
        // comparison. The first entry accepted wins, even if a later one bears exactly the name
        // sought.
        if (family && *family <= Colorant_family::black) {
            if (item_equals(i, &process_ink(static_cast<int>(*family))) ||
                is_spot_named(i, [&](std::string_view n) { return clr_is_family_name(*family, n); })) {
                return i;
            }
        } else if (family && *family <= Colorant_family::blue) {
            if (is_spot_named(i, [&](std::string_view n) { return clr_is_family_name(*family, n); })) {
                return i;
            }
        } else if (is_spot_named(i, [&](std::string_view n) { return n == name; })) {
            return i;
        }
    }
    return -1;
}

// For a spot only the name counts, so one with another tint or CMYK definition is still found, and
// a spot named in a process family can find the process ink. Any other colour must be equal as a
// whole.
std::int32_t Colorant_list::index_of(const Color_value* colour) const noexcept
{
    if (is_spot(colour)) {
        return find_name(cval_name(colour));
    }
    return first_equal(colour);
}

std::int32_t Colorant_list::first_equal(const Color_value* colour) const noexcept
{
    for (std::int32_t i = 0; i < count(); ++i) {
        if (item_equals(i, colour)) {
            return i;
        }
    }
    return -1;
}

bool Colorant_list::contains(const Color_value* colour) const noexcept
{
    return index_of(colour) >= 0;
}

// True for an empty other list.
bool Colorant_list::contains_all(const Colorant_list& other) const noexcept
{
    return std::all_of(other.entries.begin(), other.entries.end(),
                       [this](const Color_value& v) { return contains(&v); });
}

bool Colorant_list::is_full() const noexcept
{
    return unlimited == 0 && count() >= colorant_list_limit;
}

// The field may still be 1 from a time when the list was limited; an unlimited list reports 0
// regardless.
std::int32_t Colorant_list::overflowed() const noexcept
{
    return unlimited == 0 ? overflow : 0;
}

// ---- Changing entries.

void Colorant_list::remove(std::int32_t i) noexcept
{
    if (i >= 0 && i < count()) {
        entries.remove_at(i);
    }
}

void Colorant_list::set_item(std::int32_t i, const Color_value* colour) noexcept
{
    if (i >= 0 && i < count()) {
        cval_copy(item(i), colour);
    }
}

// Renamed entries become spots, so item_is_process and is_process_cmyk no longer accept them,
// although find_name may still find them through their new name.
void Colorant_list::name_process(std::string_view cyan, std::string_view magenta, std::string_view yellow,
                                 std::string_view black)
{
    const std::array<std::string_view, clr_detail::ink_count> names{cyan, magenta, yellow, black};
    for (std::int32_t i = 0; i < count(); ++i) {
        const int ink = clr_detail::ink_of_entry(*this, i);
        if (ink >= 0 && !names[static_cast<std::size_t>(ink)].empty()) {
            cval_set_name(item(i), names[static_cast<std::size_t>(ink)]);
            item(i)->tint = 100.0F;
        }
    }
}

// Each entry is classified before it is overwritten and visited once, so passing magenta for cyan
// and cyan for magenta swaps the two instead of replacing one twice.
void Colorant_list::replace_process(const Color_value* cyan, const Color_value* magenta, const Color_value* yellow,
                                    const Color_value* black)
{
    const std::array<const Color_value*, clr_detail::ink_count> colours{cyan, magenta, yellow, black};
    for (std::int32_t i = 0; i < count(); ++i) {
        const int ink = clr_detail::ink_of_entry(*this, i);
        if (ink >= 0 && colours[static_cast<std::size_t>(ink)] != nullptr) {
            cval_copy(item(i), colours[static_cast<std::size_t>(ink)]);
        }
    }
}

void Colorant_list::intersect(const Colorant_list& other, Colorant_list* out) const
{
    // Built apart, so that the output may be either list.
    Colorant_list common;
    // The flag must be set before the first add, or the common list would stop at 32 entries even
    // for an unlimited list. Repeated entries of the other list are kept as often as they occur.
    common.unlimited = unlimited;
    for (std::int32_t i = 0; i < other.count(); ++i) {
        if (contains(other.item(i))) {
            common.add(other.item(i));
        }
    }
    out->assign(common);
}
