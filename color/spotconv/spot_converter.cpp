/*
 * Computes one lookup record of 65536 tints for each spot colour, from a library ink or a CMYK
 * recipe, and keeps it in a numbered slot beside the spot's key, opacity, tolerances and Lab. Both
 * add methods fill slot count_ and raise the count only once the record is complete, so a failed
 * add changes no slot. SetDefaultDotGain has to follow AttachLibrary and precede the adds, because
 * attaching does not resample the table and the adds read it as it stands. The keys then drive
 * GetMergeOrder.
 */
#include "color/spotconv/spot_converter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "color/actions/pixel_action.h"
#include "color/spotlib/cmyk_merge_action.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library_cache.h"
#include "color/spotlib/spot_tint.h"
#include "rtl/text/desc_compare.h"

namespace {

// A lightness of -1 lies outside the Lab range of 0..100, so it cannot be mistaken for a measured
// colour, as (0, 0, 0), black, could.
constexpr std::array<float, 3> no_lab{-1.0F, 0.0F, 0.0F};

// A real in 16-bit units rounded half away from zero and held within 0..65535 (NaN 0): a negative value
// rounds to 0 or below, which the hold makes 0 either way.
std::uint16_t round16(double v) noexcept
{
    return pixel_trunc16(v + 0.5);
}

// Tests the array bounds, not the number of spots held, so a key can be set or read in a slot that
// has no record.
bool valid_index(std::int32_t i) noexcept
{
    return i >= 0 && i < CCcSpotColor::max_spots;
}

// The paper's output taken out of one plane: mode 1 divides by what the paper leaves (Neugebauer), mode 0
// subtracts; other modes keep the plane.
void remove_paper(std::uint16_t* plane, std::uint16_t paper, std::int32_t removal_mode) noexcept
{
    if (paper == 0) {
        return;
    }
    if (removal_mode == slib_removal_neugebauer) {
        // Paper at full ink would make the divisor below zero, so the plane is kept.
        if (paper == 65535) {
            return;
        }
        // With paper 13107 (0.2 of full) rest is 0.8: an entry of 65535 gives 52428 / 0.8 = 65535,
        // so full ink stays full, and 26214 gives 13107 / 0.8 = 16383.75, stored as 16384.
        const double rest = 1.0 - static_cast<double>(paper) / 65535.0;
        for (std::size_t t = 0; t < spot_lut_entries; ++t) {
            plane[t] = round16((static_cast<double>(plane[t]) - paper) / rest);
        }
    } else if (removal_mode == slib_removal_subtractive) {
        for (std::size_t t = 0; t < spot_lut_entries; ++t) {
            // The comparison comes first because a negative difference would wrap in the cast: 100
            // - 300 would be stored as 65336.
            plane[t] = plane[t] > paper ? static_cast<std::uint16_t>(plane[t] - paper) : std::uint16_t{0};
        }
    }
}

}  // namespace

std::int32_t spot_order_kind(float order) noexcept
{
    // ORDER 2.5 rounds to 3 and gives 4, while -6 stays -6. The result is never 0, the value an
    // unused slot's key has.
    const std::int32_t rounded = slib_round_to_int(order);
    // The saturated top stays where it is rather than wrapping round.
    return rounded >= 0 && rounded < INT32_MAX ? rounded + 1 : rounded;
}

bool spot_ramp_has_own_curve(const CSpotInk& ink) noexcept
{
    const std::int32_t n = ink.tints.size();
    if (n > 2) {
        return true;
    }
    // Tints at 0 and 100 only fix the two ends, so the default curve still shapes what lies
    // between; tints at 50 and 100 count as a curve of their own.
    return n == 2 && ink.tints.element(0)->GetTint() != 0.0F && ink.tints.element(1)->GetTint() != 0.0F;
}

bool spot_process_ink_index(std::string_view name, std::int32_t* index) noexcept
{
    // Four names per row, in the order cyan, magenta, yellow, black.
    static constexpr std::array<const char*, 28> names = {
        "Cyan",   "Magenta", "Yellow", "Black", "Cyan", "Magenta", "Gelb", "Schwarz", "Cyan", "Magenta",
        "Giallo", "Nero",    "C",      "M",     "Y",    "K",       "C",    "M",       "Y",    "B",
        "Cya",    "Mag",     "Yel",    "Key",   "Cya",  "Mag",     "Yel",  "Blk"};
    if (name.empty()) {
        return false;
    }
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view entry = names[i];
        // The sizes are compared first because std::equal reads as many characters from name as
        // entry has. The position modulo 4 is the ink: "Gelb" is entry 6 and gives 2, yellow.
        if (entry.size() == name.size() && std::equal(entry.begin(), entry.end(), name.begin(),
                                                      [&](char a, char b) { return upper(a) == upper(b); })) {
            *index = static_cast<std::int32_t>(i % 4);
            return true;
        }
    }
    return false;
}

CCcSpotColor::CCcSpotColor() noexcept
{
    labs_.fill(no_lab);
}

// Defined here rather than in the header because deleting overprint_ needs the complete
// Cmyk_merge_action, which the header only forward-declares.
CCcSpotColor::~CCcSpotColor() = default;

// Leaves keys, opacities, tolerances and Labs in place; the zero count makes the next add start
// again at slot 0.
void CCcSpotColor::release_luts() noexcept
{
    for (Spot_lut_ptr& lut : luts_) {
        lut.reset();
    }
    count_ = 0;
}

Cond_value CCcSpotColor::SetLibrary(const String_desc* path, Pixel_action* calibration, bool strict)
{
    release_luts();
    if (path == nullptr || dsc_length_w(path) == 0) {
        return zazo_nospococc;
    }
    return AttachLibrary(slib_cache_open(path), calibration, strict);
}

Cond_value CCcSpotColor::AttachLibrary(Spot_library_ptr library, Pixel_action* calibration, bool strict)
{
    release_luts();
    library_ = std::move(library);
    // Cleared before the library is examined, so one without an overprint table does not keep the
    // previous library's action.
    overprint_.reset();
    Cond_value status = zazo_errreadspococc;
    if (library_) {
        status = 1;
        if (library_->HasOverprintTable()) {
            overprint_.reset(library_->NewCmykMergeAction());
        }
        // The switch lives in the library object, not in the converter, so other holders of the
        // same object see it too.
        library_->strict_book_match = strict ? 1 : 0;
    }
    calibration_ = calibration;
    return status;
}

void CCcSpotColor::SetDefaultDotGain()
{
    if (!library_) {
        default_dotgain_.reset();
        return;
    }
    if (!default_dotgain_) {
        default_dotgain_.reset(new (std::nothrow) float[spot_lut_entries]);
    }
    // The null test comes first, so nothing is sampled into a table that could not be allocated;
    // both failures share the message.
    if (!default_dotgain_ ||
        !slib_dotgain_sample(&library_->dotgain, default_dotgain_.get(), static_cast<std::int32_t>(spot_lut_entries))) {
        std::fputs("CCcSpotColor::AddSpoco: cannot CalcLut for default dot gain\n", stderr);
    }
}

const float* CCcSpotColor::gradation_for(const CSpotInk& ink) const noexcept
{
    return spot_ramp_has_own_curve(ink) ? nullptr : default_dotgain_.get();
}

// Reads the library's default tolerances, so it may only run while a library is held; AddSpoco
// checks that first.
void CCcSpotColor::take_tint_values(std::int32_t i, const CSpotTint& tint) noexcept
{
    kinds_[i] = spot_order_kind(tint.GetOrder());
    const float opacity = tint.GetOpacity() / 100.0F;
    opacities_[i] = std::isnan(opacity) ? 0.0F : opacity;
    const float caution = tint.GetTolCaution();
    const float error = tint.GetTolError();
    // A zero, negative or NaN tolerance fails the comparison and takes the library's default.
    tol_caution_[i] = caution > 0.0F ? caution : library_->default_tol_caution;
    tol_error_[i] = error > 0.0F ? error : library_->default_tol_error;
    tint.GetLab(labs_[i]);
}

std::int32_t CCcSpotColor::AddSpoco(const char* name, Pixel_action* action, std::int32_t n, bool white_on,
                                    bool silver_on, std::int32_t removal_mode)
{
    if (!library_ || count_ >= max_spots) {
        return -1;
    }
    const char* looked_up = name;
    CSpotInk* ink = library_->FindSpot(name, false, nullptr);
    if (ink == nullptr) {
        looked_up = default_spot_name;
        ink = library_->FindSpot(looked_up, false, nullptr);
        if (ink == nullptr) {
            return -1;
        }
    }
    Spot_lut_ptr lut(new (std::nothrow) Spot_lut());
    if (!lut) {
        return -1;
    }
    // The computation may complete the ramp with a solid; the library's own ink stays as it is.
    CSpotInk spot(*ink);
    // A copy, so the values stored later do not depend on what CalcLut does to the ramp. If the
    // solid was added here, gradation_for already counts it: a lone 50 % tint becomes two nonzero
    // tints and so has its own curve.
    const CSpotTint solid(*spot.GetOrAddTint(100.0F));
    if (!spot.CalcLut(library_, lut.get(), gradation_for(spot), 0.0F, action, n, white_on, silver_on, removal_mode)) {
        std::fprintf(stderr, "CCcSpotColor::AddSpoco: cannot CalcLut for %s\n", looked_up);
        // The slot stays empty, so the indices of later spots still match their separations.
        return -1;
    }
    const std::int32_t index = count_;
    take_tint_values(index, solid);
    luts_[index] = std::move(lut);
    ++count_;
    return index;
}

std::int32_t CCcSpotColor::AddSpotFromAction(const char* /*name*/, std::span<const float, 4> cmyk, Pixel_action* action,
                                             std::int32_t n, std::int32_t removal_mode)
{
    if (count_ >= max_spots) {
        return -1;
    }
    Spot_lut_ptr lut(new (std::nothrow) Spot_lut());
    if (!lut) {
        return -1;
    }
    const std::int32_t outputs = std::clamp(n, 0, pixel_max_channels);
    const float* dotgain = default_dotgain_.get();
    for (std::size_t i = 0; i < spot_lut_entries; ++i) {
        // The tint in 16-bit units, bent by the default dot gain when there is a table. Without
        // one, the last entry of a 50 % ink is 65535 * 50 / 100 = 32767.5, stored as 32768.
        const double t = dotgain != nullptr ? static_cast<double>(dotgain[i]) * 65535.0 : static_cast<double>(i);
        std::uint16_t recipe[4];
        for (int c = 0; c < 4; ++c) {
            recipe[c] = round16(t * cmyk[c] / 100.0);
        }
        if (action == nullptr) {
            for (int c = 0; c < 4; ++c) {
                lut->planes[c][i] = recipe[c];
            }
            continue;
        }
        std::uint16_t in[pixel_max_channels] = {recipe[0], recipe[1], recipe[2], recipe[3]};
        std::uint16_t out[pixel_max_channels] = {};
        action->convert16(in, out);
        for (int p = 0; p < spot_lut_ink_planes; ++p) {
            // The first four planes are stored whatever n is, and the others only below n: with n
            // = 6, planes 0 to 5 take the output and the rest are 0.
            lut->planes[p][i] = p < 4 || p < outputs ? out[p] : std::uint16_t{0};
        }
    }
    if (action != nullptr) {
        // Converting zero ink yields what the action puts out for bare paper, which would
        // otherwise be part of every tint in the record.
        const std::uint16_t in[pixel_max_channels] = {};
        std::uint16_t paper[pixel_max_channels] = {};
        action->convert16(in, paper);
        if (std::any_of(paper, paper + outputs, [](std::uint16_t v) { return v != 0; })) {
            for (int p = 0; p < spot_lut_ink_planes; ++p) {
                if (p < 4 || p < outputs) {
                    remove_paper(lut->planes[p], paper[p], removal_mode);
                }
            }
        }
    }
    luts_[count_] = std::move(lut);
    return count_++;
}

// Attaching a library empties only the records. This also clears the keys, which matters before
// AddSpotFromAction, as that writes none and would inherit a slot's earlier mark.
void CCcSpotColor::Reset() noexcept
{
    release_luts();
    kinds_.fill(0);
    opacities_.fill(0.0F);
    labs_.fill(no_lab);
}

std::int32_t CCcSpotColor::GetSpotKind(std::int32_t i) const noexcept
{
    return valid_index(i) ? kinds_[i] : 0;
}

// Returns even an invalid index unchanged, so the -1 of a failed add passes through. Mark after
// AddSpoco, which overwrites the slot's key.
std::int32_t CCcSpotColor::mark(std::int32_t i, std::int32_t kind) noexcept
{
    if (valid_index(i)) {
        kinds_[i] = kind;
    }
    return i;
}

void CCcSpotColor::GetMergeOrder(std::int32_t* indices, std::int32_t n) const noexcept
{
    n = std::clamp(n, 0, max_spots);
    std::array<std::int32_t, max_spots> keys{};
    for (std::int32_t i = 0; i < n; ++i) {
        indices[i] = i;
        // The sort moves copies of the keys, so the slots themselves keep their order.
        keys[i] = kinds_[i];
    }
    for (std::int32_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::int32_t i = gap; i < n; ++i) {
            const std::int32_t key = keys[i];
            const std::int32_t index = indices[i];
            std::int32_t j = i;
            // Equal keys do not pass each other within one gap, but a wider gap can carry one over
            // another: kinds 2, 2, 1, 2 come out as indices 2, 1, 0, 3.
            for (; j >= gap && keys[j - gap] > key; j -= gap) {
                keys[j] = keys[j - gap];
                indices[j] = indices[j - gap];
            }
            keys[j] = key;
            indices[j] = index;
        }
    }
}

// Unlike AddSpoco, this does not fall back to the "default" spot, so an unknown name answers
// false.
bool CCcSpotColor::spot_uses(const char* name, Slib_channel_getter get) const
{
    if (!library_) {
        return false;
    }
    const CSpotInk* ink = library_->FindSpot(name, false, nullptr);
    if (ink == nullptr) {
        return false;
    }
    return std::any_of(ink->tints.begin(), ink->tints.end(),
                       [&](const CSpotTint& tint) { return (tint.*get)() > 0.0F; });
}

bool CCcSpotColor::SpotUsesWhite(const char* name) const
{
    return spot_uses(name, &CSpotTint::GetWhite);
}

bool CCcSpotColor::SpotUsesSilver(const char* name) const
{
    return spot_uses(name, &CSpotTint::GetSilver);
}

float CCcSpotColor::GetOpacity(std::int32_t i) const noexcept
{
    return valid_index(i) ? opacities_[i] : 0.0F;
}

float CCcSpotColor::GetTolCaution(std::int32_t i) const noexcept
{
    return valid_index(i) ? tol_caution_[i] : 0.0F;
}

float CCcSpotColor::GetTolError(std::int32_t i) const noexcept
{
    return valid_index(i) ? tol_error_[i] : 0.0F;
}

std::array<float, 3> CCcSpotColor::GetLab(std::int32_t i) const noexcept
{
    return valid_index(i) ? labs_[i] : no_lab;
}

Spot_lut* CCcSpotColor::GetLut(std::int32_t i) const noexcept
{
    // Bounded by the count, unlike the accessors above: with two spots, index 5 gives null here,
    // while GetOpacity(5) still reads its slot.
    return i >= 0 && i < count_ ? luts_[i].get() : nullptr;
}
