// Patch classes: what kind of patch a patch is (paper, a tint or solid of one process ink, an
// overprint, a gray-balance patch, a step of the chromatic reference set), judged from its device
// values alone.
#include "color/measurement/meas_chart.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

// The enumerators are indexes into a patch's CMYK values, so their numbers must keep the order C,
// M, Y, K. A `Meas_ymck` record starts with yellow and must not be indexed with them.
enum Ink : std::size_t { cyan = 0, magenta = 1, yellow = 2, black = 3 };

// A full-tone ink value.
constexpr float solid = 100.0F;
// RGB device values run the other way from ink: 255 in all three channels is paper and 0 in all
// three is black.
constexpr float rgb_full = 255.0F;

// Gray balance: magenta and yellow within this of each other, and magenta 59 % (exclusive) to 100 %
// of cyan.
constexpr float gray_balance_my_spread = 3.0F;
constexpr float gray_balance_ratio_low = 59.0F;
constexpr float gray_balance_ratio_high = 100.0F;
// The colour kind whose equal truncated C, M and Y are no gray-balance patch.
constexpr std::int32_t gray_balance_excluded_kind = 72;

// Only ink `ink` is not 0 among the four, and the value passes `test`.
template <class Test>
bool only_ink(const float* v, Ink ink, Test test) noexcept
{
    // The other three inks are compared with exactly 0, so even a trace of 0.1 % in one of them
    // disqualifies the patch.
    for (std::size_t c = 0; c < 4; ++c) {
        if (c != ink && v[c] != 0.0F) {
            return false;
        }
    }
    // The test alone judges the ink itself. A test for 0 therefore turns the function into "all
    // four inks are 0", which is how `is_paper` uses it.
    return test(v[ink]);
}

// Accepts null and answers false for it, so callers can pass the result of `rgb_values` straight
// in.
bool rgb_is(const float* v, float r, float g, float b) noexcept
{
    return v != nullptr && v[0] == r && v[1] == g && v[2] == b;
}

void set_name(String_desc* name, const char16_t* text)
{
    if (name != nullptr) {
        dsc_assign_cstr_w(name, text);
    }
}

// Membership is exact float equality without tolerance: 40 is found in a set holding 40, 40.5 is
// not.
template <std::size_t N>
bool in_set(float value, const std::array<float, N>& set) noexcept
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The ink percentages of the chromatic reference steps: one ink alone, two inks, black with one solid
// ink, and black with one solid and one other ink (by that ink's value).
constexpr std::array<float, 14> single_ink_steps = {3, 7, 10, 15, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100};
constexpr std::array<float, 5> two_ink_steps = {10, 20, 40, 70, 100};
constexpr std::array<float, 6> solid_black_steps = {20, 40, 60, 70, 80, 100};
constexpr std::array<float, 3> black_steps_with_20 = {20, 40, 60};
constexpr std::array<float, 4> black_steps_with_40_70 = {20, 40, 60, 80};

// The black values that go with two inks, one of them solid and the other at `other`.
bool two_ink_black_step(float other, float k) noexcept
{
    // The lighter the second ink, the fewer black steps go with it. With cyan 100 and magenta 20,
    // black 60 is a step and black 80 is not; with magenta 40, both are.
    if (other == 10.0F) {
        return k == 20.0F;
    }
    if (other == 20.0F) {
        return in_set(k, black_steps_with_20);
    }
    if (other == 40.0F || other == 70.0F) {
        return in_set(k, black_steps_with_40_70);
    }
    // Two solid inks take the same black steps as one solid ink alone.
    if (other == solid) {
        return in_set(k, solid_black_steps);
    }
    return false;
}

// Needs a non-null array of four values. The non-zero values among C, M and Y are packed to the
// front of `inks`, which drops the information which ink each came from; the rules below therefore
// hold alike for every ink and every pair.
bool chromatic_step(const float* v) noexcept
{
    const float k = v[black];
    std::array<float, 3> inks{};
    std::size_t used = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        if (v[c] != 0.0F) {
            inks[used++] = v[c];
        }
    }
    switch (used) {
    // Paper counts as a step, while black without a chromatic ink does not.
    case 0:
        return k == 0.0F;
    case 1:
        // Without black the ink may take any of the 14 single steps; with black it must be solid.
        // Cyan 30 alone passes, cyan 30 with black 20 fails, cyan 100 with black 20 passes.
        return k == 0.0F ? in_set(inks[0], single_ink_steps) : inks[0] == solid && in_set(k, solid_black_steps);
    case 2:
        if (k == 0.0F) {
            return in_set(inks[0], two_ink_steps) && in_set(inks[1], two_ink_steps);
        }
        // Either ink may be the solid one, so both assignments are tried. Cyan 40, magenta 100,
        // black 80 fails the first and passes the second.
        return (inks[0] == solid && two_ink_black_step(inks[1], k)) ||
               (inks[1] == solid && two_ink_black_step(inks[0], k));
    default:
        return false;
    }
}

bool gray_balance_ratio(float c, float m, float y) noexcept
{
    // Written as a negated `<=` so that a NaN in magenta or yellow is rejected too; a plain `>`
    // would let it through to the ratio.
    if (!(std::fabs(m - y) <= gray_balance_my_spread)) {
        return false;
    }
    // A cyan of 0 gives ratio 0, which avoids the division and fails the lower limit. For C 50, M
    // 40, Y 42 the spread is 2 and the ratio 80, so the patch passes; M 29.5 with Y 30 gives
    // exactly 59 and fails, M 50 with Y 50 gives 100 and passes.
    const float ratio = c > 0.0F ? m * 100.0F / c : 0.0F;
    return ratio > gray_balance_ratio_low && ratio <= gray_balance_ratio_high;
}

}  // namespace

// ---- One ink alone.

bool Meas_chart::is_pure_cyan(std::int32_t i) const noexcept
{
    // CMYK values decide alone when there are any; RGB is consulted only when `cmyk_values` gives
    // null. The branches differ in reach: in CMYK a tint counts as well as the solid, in RGB just
    // the exact triple 0, 255, 255 does. The other `is_pure_` methods work the same way.
    const float* v = cmyk_values(i);
    return v != nullptr ? only_ink(v, cyan, [](float x) { return x != 0.0F; })
                        : rgb_is(rgb_values(i), 0, rgb_full, rgb_full);
}

bool Meas_chart::is_pure_magenta(std::int32_t i) const noexcept
{
    const float* v = cmyk_values(i);
    return v != nullptr ? only_ink(v, magenta, [](float x) { return x != 0.0F; })
                        : rgb_is(rgb_values(i), rgb_full, 0, rgb_full);
}

bool Meas_chart::is_pure_yellow(std::int32_t i) const noexcept
{
    const float* v = cmyk_values(i);
    return v != nullptr ? only_ink(v, yellow, [](float x) { return x != 0.0F; })
                        : rgb_is(rgb_values(i), rgb_full, rgb_full, 0);
}

bool Meas_chart::is_pure_black(std::int32_t i) const noexcept
{
    const float* v = cmyk_values(i);
    return v != nullptr ? only_ink(v, black, [](float x) { return x != 0.0F; }) : rgb_is(rgb_values(i), 0, 0, 0);
}

bool Meas_chart::is_paper(std::int32_t i) const noexcept
{
    const float* v = cmyk_values(i);
    // Cyan is an arbitrary choice here: `only_ink` checks the other three for 0 and the test
    // checks cyan.
    return v != nullptr ? only_ink(v, cyan, [](float x) { return x == 0.0F; })
                        : rgb_is(rgb_values(i), rgb_full, rgb_full, rgb_full);
}

namespace {

// Unlike the `is_pure_` methods this has no RGB branch, so the solid, mid, 98 % and 3 % questions
// are answered false for a patch without CMYK values.
template <class Test>
bool ink_test(const float* v, Ink ink, Test test) noexcept
{
    return v != nullptr && only_ink(v, ink, test);
}

// Passes the answer through and writes the name only when it is true. That lets `solid_channel`
// chain several questions on one descriptor without a failed one disturbing it.
bool named(bool answer, String_desc* name, const char16_t* text)
{
    if (answer) {
        set_name(name, text);
    }
    return answer;
}

constexpr auto is_solid = [](float x) { return x == solid; };
// Both ends belong to the range: 30 and 70 are mid-tones, 29.9 is not.
constexpr auto is_mid = [](float x) { return x >= 30.0F && x <= 70.0F; };
// Exact equality, so a device value of 97.9 or 98.1 is no 98 % patch.
constexpr auto is_98 = [](float x) { return x == 98.0F; };
constexpr auto is_3 = [](float x) { return x == 3.0F; };

}  // namespace

bool Meas_chart::is_solid_cyan(std::int32_t i, String_desc* class_name) const
{
    return named(ink_test(cmyk_values(i), cyan, is_solid), class_name, u"C");
}

bool Meas_chart::is_solid_magenta(std::int32_t i, String_desc* class_name) const
{
    return named(ink_test(cmyk_values(i), magenta, is_solid), class_name, u"M");
}

bool Meas_chart::is_solid_yellow(std::int32_t i, String_desc* class_name) const
{
    return named(ink_test(cmyk_values(i), yellow, is_solid), class_name, u"Y");
}

bool Meas_chart::is_solid_black(std::int32_t i, String_desc* class_name) const
{
    return named(ink_test(cmyk_values(i), black, is_solid), class_name, u"K");
}

bool Meas_chart::is_mid_cyan(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), cyan, is_mid);
}
bool Meas_chart::is_mid_magenta(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), magenta, is_mid);
}
bool Meas_chart::is_mid_yellow(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), yellow, is_mid);
}
bool Meas_chart::is_mid_black(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), black, is_mid);
}
bool Meas_chart::is_cyan_98(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), cyan, is_98);
}
bool Meas_chart::is_magenta_98(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), magenta, is_98);
}
bool Meas_chart::is_yellow_98(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), yellow, is_98);
}
bool Meas_chart::is_black_98(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), black, is_98);
}
bool Meas_chart::is_cyan_3(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), cyan, is_3);
}
bool Meas_chart::is_magenta_3(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), magenta, is_3);
}
bool Meas_chart::is_yellow_3(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), yellow, is_3);
}
bool Meas_chart::is_black_3(std::int32_t i) const noexcept
{
    return ink_test(cmyk_values(i), black, is_3);
}

// ---- Overprints.

namespace {

// The two inks at 100 and the other two at 0.
bool two_solids(const float* v, Ink a, Ink b) noexcept
{
    // All four channels are compared, so black and the third chromatic ink must be exactly 0.
    for (std::size_t c = 0; c < 4; ++c) {
        const bool wanted = c == a || c == b;
        if (v[c] != (wanted ? solid : 0.0F)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool Meas_chart::is_overprint_blue(std::int32_t i, String_desc* class_name) const
{
    const float* v = cmyk_values(i);
    // Blue is cyan over magenta in ink and the blue channel alone at 255 in RGB. The RGB form is
    // what makes this method usable as the solid-blue test in `solid_channel`.
    const bool answer = v != nullptr ? two_solids(v, cyan, magenta) : rgb_is(rgb_values(i), 0, 0, rgb_full);
    return named(answer, class_name, u"B");
}

bool Meas_chart::is_overprint_green(std::int32_t i, String_desc* class_name) const
{
    const float* v = cmyk_values(i);
    const bool answer = v != nullptr ? two_solids(v, cyan, yellow) : rgb_is(rgb_values(i), 0, rgb_full, 0);
    return named(answer, class_name, u"G");
}

bool Meas_chart::is_overprint_red(std::int32_t i, String_desc* class_name) const
{
    const float* v = cmyk_values(i);
    const bool answer = v != nullptr ? two_solids(v, magenta, yellow) : rgb_is(rgb_values(i), rgb_full, 0, 0);
    return named(answer, class_name, u"R");
}

bool Meas_chart::is_cmy_solid(std::int32_t i) const noexcept
{
    const float* v = cmyk_values(i);
    // There is no RGB equivalent here; a patch without CMYK values is never a CMY solid.
    return v != nullptr && v[cyan] == solid && v[magenta] == solid && v[yellow] == solid && v[black] == 0.0F;
}

// ---- Gray balance, the chromatic steps and equal CMYK.

bool Meas_chart::is_gray_balance(std::int32_t i, bool strict) const noexcept
{
    const float* v = cmyk_values(i);
    if (v == nullptr || v[black] != 0.0F) {
        return false;
    }
    // The strict form drops equal inks such as 50/50/50, which would otherwise pass with a ratio
    // of 100.
    if (strict && v[cyan] == v[magenta] && v[magenta] == v[yellow]) {
        return false;
    }
    return gray_balance_ratio(v[cyan], v[magenta], v[yellow]);
}

bool meas_is_gray_balance(const Meas_ymck& record, std::int32_t kind, std::int32_t mode) noexcept
{
    if (mode != 1) {
        return false;
    }
    // The record's order is Y, M, C, K, so yellow and cyan swap places compared with
    // `cmyk_values`.
    const float y = record[0];
    const float m = record[1];
    const float c = record[2];
    // Truncation makes a black of 0.9 count as 0, where `Meas_chart::is_gray_balance` demands
    // exactly 0.
    if (std::trunc(record[3]) != 0.0F) {
        return false;
    }
    // 50.2, 50.9 and 50.0 all truncate to 50 and are excluded for this kind. The ratio below works
    // on the untruncated values.
    if (kind == gray_balance_excluded_kind && std::trunc(c) == std::trunc(m) && std::trunc(m) == std::trunc(y)) {
        return false;
    }
    return gray_balance_ratio(c, m, y);
}

bool Meas_chart::is_chromatic_step(std::int32_t i) const noexcept
{
    // Here RGB is asked first, and one channel at 255 is enough; white passes as well.
    if (const float* rgb = rgb_values(i)) {
        return rgb[0] == rgb_full || rgb[1] == rgb_full || rgb[2] == rgb_full;
    }
    const float* v = cmyk_values(i);
    return v != nullptr && chromatic_step(v);
}

bool Meas_chart::is_equal_cmyk(std::int32_t i) const noexcept
{
    if (color_type != meas_color_ncolor) {
        return false;
    }
    const float* v = cmyk_values(i);
    // Testing cyan for 0 covers all four, because the chain of equalities makes them the same.
    return v != nullptr && v[cyan] != 0.0F && v[cyan] == v[magenta] && v[magenta] == v[yellow] && v[yellow] == v[black];
}

// ---- The solid of one channel.

bool Meas_chart::solid_channel(std::int32_t i, String_desc* channel_name, std::int32_t* channel_index) const
{
    switch (color_type) {
    case meas_color_cmyk:
        // At most one of these can hold, since each demands 0 in the other three inks, so their
        // order does not affect the result.
        return is_solid_cyan(i, channel_name) || is_solid_magenta(i, channel_name) ||
               is_solid_yellow(i, channel_name) || is_solid_black(i, channel_name);
    case meas_color_rgb:
        return is_overprint_red(i, channel_name) || is_overprint_green(i, channel_name) ||
               is_overprint_blue(i, channel_name);
    case meas_color_ncolor:
        break;
    default:
        return false;
    }
    // The n-colour path indexes `patches_` directly and so has to check the range itself.
    if (i < 0 || i >= patch_count_) {
        return false;
    }
    const auto& values = patches_[static_cast<std::size_t>(i)].values;
    std::int32_t found = -1;
    const std::int32_t count = channel_count();
    for (std::int32_t c = 0; c < count; ++c) {
        const float value = values[static_cast<std::size_t>(c)];
        // The first 100 is remembered; a second one falls into the next branch, being non-zero,
        // and rejects the patch. {0, 0, 0, 0, 100} finds channel 4, {100, 0, 100} fails at its
        // third value.
        if (value == solid && found < 0) {
            found = c;
        } else if (value != 0.0F) {
            return false;
        }
    }
    if (found < 0) {
        return false;
    }
    if (channel_name != nullptr) {
        const String_desc& own = channel_names[static_cast<std::size_t>(found)];
        // The chart's own channel name wins, widened from 8-bit to 16-bit text. Unnamed channels 0
        // to 3 fall back to the process letters.
        if (!dsc_is_empty_n(&own)) {
            dsc_decode_ansi_w(channel_name, &own);
        } else if (found <= static_cast<std::int32_t>(black)) {
            constexpr std::array<const char16_t*, 4> process = {u"C", u"M", u"Y", u"K"};
            dsc_assign_cstr_w(channel_name, process[static_cast<std::size_t>(found)]);
        } else {
            // Numbering of unnamed extra channels starts after black: channel 4 becomes "S1",
            // channel 5 "S2".
            fao_format_w(channel_name, u"S!UL", found - static_cast<std::int32_t>(black));
        }
    }
    if (channel_index != nullptr) {
        *channel_index = found;
    }
    return true;
}
