// The n-colorant preview table and its evaluation.
#include "color/convdata/ncolor_preview.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>
#include <vector>

#include "color/convdata/default_conversions.h"
#include "color/convdata/preview_table_internal.h"
#include "color/values/colorant_names.h"
#include "rtl/text/desc_compare.h"

namespace {

// The black colorant: the last entry named as black, else the first "Hexachrome Black" (any case).
std::int32_t find_black(const Colorant_list& colorants)
{
    // A real black name wins over "Hexachrome Black" wherever either stands, and a later black
    // name replaces an earlier one: the list Black, Cyan, Black gives index 2. Entries whose name
    // cannot be read are passed over.
    std::int32_t black = -1;
    bool named_black = false;
    String_desc name(dsc_type_n);
    for (std::int32_t i = 0; i < colorants.count(); ++i) {
        dsc_clear_n(&name);
        if (!colorants.item_name(i, &name)) {
            continue;
        }
        const std::string_view text(name.text_n(), dsc_length_n(&name));
        if (clr_is_black_name(text)) {
            black = i;
            named_black = true;
        } else if (!named_black && black < 0 && dsc_compare_nocase_cstr_n(&name, "Hexachrome Black") == 0) {
            black = i;
        }
    }
    dsc_free_n(&name);
    return black;
}

}  // namespace

// Channels stay in Y, M, C, K order from the list through to the model. A count of 0 leaves every
// sum at 0, which build uses for the corner without ink.
void ncolor_corner_rgb(std::int32_t count, const Colorant_list& colorants, const Device_model& model,
                       const std::int32_t* indices, std::span<float, 3> rgb) noexcept
{
    std::array<float, 4> ymck{};
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t index = indices[i];
        if (index < 0 || index >= colorants.count()) {
            continue;
        }
        const Cval_four& channels = colorants.item(index)->channels;
        for (std::size_t c = 0; c < ymck.size(); ++c) {
            ymck[c] += channels[c];
        }
    }
    // The limit applies to the sums, not to each colorant: two inks with 70 and 60 percent cyan
    // give 130, held to 100.
    cval_clamp_percent(ymck);
    model.cmyk_to_rgb(ymck, rgb);
}

// is_built looks only at coefficients_, so releasing that array is what makes evaluate return 0.
// The curve tables keep their old contents until the next successful build.
void Ncolor_preview::forget() noexcept
{
    coefficients_.reset();
    scratch_.reset();
    n_ = 0;
    black_index_ = -1;
    count_ = 0;
    map_.fill(0);
}

Cond_value Ncolor_preview::build(const Colorant_list& colorants)
{
    // The old table goes first, so that every failure return below leaves the preview empty
    // instead of holding a stale table.
    forget();
    const std::int32_t count = colorants.count();
    if (count == 0) {
        return zazo_paramerr;
    }
    // The coefficient and scratch arrays hold 2^slots triples, and the map one slot per colorant.
    if (count > ncolor_preview_colorants) {
        return zazo_dtblimout;
    }
    const Device_model& model = cc_preview_model();
    Cond_value status = model.black_factor_table(&black_);
    if (cond_ok(status)) {
        // Scaled to 4096 so that a curve value of 1.0 is cancelled exactly by the 12-bit shifts in
        // evaluate.
        status = model.input_curve_table(0, 4096.0F, &input_);
    }
    if (!cond_ok(status)) {
        return status;
    }

    // Black gives up its slot, except when it is the only entry: evaluate always reads slot 0, so
    // one slot must remain, and map_[0] is still 0 from forget.
    std::int32_t n = count;
    const std::int32_t black = find_black(colorants);
    for (std::int32_t i = 0; i < count; ++i) {
        if (i == black) {
            if (n != 1) {
                --n;
            }
        } else if (black < 0 || i < black) {
            map_[static_cast<std::size_t>(i)] = i;
        } else {
            // Colorants behind black move down one slot to close the gap: with black at index 1 of
            // three, slot 0 maps to colorant 0 and slot 1 to colorant 2.
            map_[static_cast<std::size_t>(i - 1)] = i;
        }
        // A spot's CMYK comes from outside and may hold anything: held to percent before it turns integer.
        Cval_four ymck = colorants.item(i)->channels;
        cval_clamp_percent(ymck);
        // Reordered from Y, M, C, K to C, M, Y, K; 50 percent becomes 128 and 100 percent 256.
        const std::array<float, 4> cmyk{ymck[2], ymck[1], ymck[0], ymck[3]};
        for (std::size_t c = 0; c < cmyk.size(); ++c) {
            channels_[static_cast<std::size_t>(i)][c] = static_cast<std::int32_t>(std::round(cmyk[c] * 2.56F));
        }
    }
    // This can be checked only now that black has been taken out: 17 entries pass with a black
    // among them and fail without one.
    if (n > ncolor_preview_slots) {
        forget();
        return zazo_dtblimout;
    }

    const std::size_t subsets = std::size_t{1} << n;
    try {
        // The overprint colour of every subset of the slots, through the R output curve forward.
        std::vector<std::array<double, 3>> mix(subsets);
        std::array<std::int32_t, ncolor_preview_slots> indices{};
        // Bit s of u stands for slot s at full coverage: u = 5 collects the colorants of slots 0
        // and 2.
        for (std::size_t u = 0; u < subsets; ++u) {
            std::int32_t used = 0;
            for (std::int32_t s = 0; s < n; ++s) {
                if ((u >> s) & 1U) {
                    indices[static_cast<std::size_t>(used++)] = map_[static_cast<std::size_t>(s)];
                }
            }
            std::array<float, 3> rgb{};
            ncolor_corner_rgb(used, colorants, model, indices.data(), rgb);
            for (std::size_t c = 0; c < 3; ++c) {
                mix[u][c] = static_cast<double>(model.out_curve_forward(rgb[c] / 255.0F));
            }
        }
        // Inclusion and exclusion: coef[u] = corner[u] minus the coefficients of u's proper subsets,
        // computed bit by bit (a Moebius transform over the subset lattice).
        for (std::int32_t s = 0; s < n; ++s) {
            // Each pass may work in place, because the entry subtracted has the bit clear and is
            // not changed in that pass. With two slots, entry 3 ends as corner 3 - corner 2 -
            // corner 1 + corner 0.
            const std::size_t bit = std::size_t{1} << s;
            for (std::size_t u = 0; u < subsets; ++u) {
                if ((u & bit) != 0) {
                    for (std::size_t c = 0; c < 3; ++c) {
                        mix[u][c] -= mix[u ^ bit][c];
                    }
                }
            }
        }
        coefficients_.reset(new (std::nothrow) Coefficient[subsets]);
        scratch_.reset(new (std::nothrow) std::array<std::int32_t, 3>[subsets]);
        // Both arrays or neither: is_built tests only the coefficients, while evaluate writes to
        // the scratch array without a check of its own.
        if (coefficients_ == nullptr || scratch_ == nullptr) {
            forget();
            return zazo_vmgeterr;
        }
        for (std::size_t u = 0; u < subsets; ++u) {
            for (std::size_t c = 0; c < 3; ++c) {
                coefficients_[u][c] = preview_fixed12(mix[u][c]);
            }
        }
    } catch (const std::bad_alloc&) {
        forget();
        return zazo_vmgeterr;
    }
    for (std::size_t i = 0; i < output_.size(); ++i) {
        // Dividing by 4095 puts the last entry at exactly 1.0. The self-comparison below turns a
        // NaN from the curve into 0 before the integer cast.
        const double v =
            std::round(static_cast<double>(model.out_curve_inverse(static_cast<float>(i) / 4095.0F)) * 255.0);
        output_[i] = v == v ? static_cast<std::int32_t>(std::clamp(v, 0.0, 255.0)) : 0;
    }
    n_ = n;
    black_index_ = black;
    count_ = count;
    return 1;
}

// Folds the coefficients one slot at a time, each pass halving the number of partial sums until
// scratch_[0] holds the mixed colour; black and the output table are applied last.
std::uint32_t Ncolor_preview::evaluate(std::span<const std::uint8_t> values) noexcept
{
    if (!is_built()) {
        return 0;
    }
    auto value_of = [&](std::int32_t colorant) -> std::uint8_t {
        return static_cast<std::size_t>(colorant) < values.size() ? values[static_cast<std::size_t>(colorant)] : 0;
    };
    auto slot_value = [&](std::int32_t s) { return value_of(map_[static_cast<std::size_t>(s)]); };

    // Slots at the top whose value is 0 add nothing: their subsets are skipped.
    std::int32_t top = n_ - 1;
    // Slot 0 is never dropped, since the first fold needs it. With four slots and the upper two at
    // 0, top becomes 1 and only four coefficients are read.
    while (top > 0 && slot_value(top) == 0) {
        --top;
    }
    const std::int32_t a = input_[slot_value(0)];
    const std::size_t first = std::size_t{1} << top;
    // Entries 2j and 2j + 1 differ only in slot 0, so j numbers the subsets of the remaining
    // slots. Results go to scratch_, which leaves the coefficients intact for the next pixel.
    for (std::size_t j = 0; j < first; ++j) {
        for (std::size_t c = 0; c < 3; ++c) {
            scratch_[j][c] = coefficients_[2 * j][c] + ((a * coefficients_[2 * j + 1][c]) >> 12);
        }
    }
    for (std::int32_t q = 1; q <= top; ++q) {
        const std::int32_t b = input_[slot_value(q)];
        const std::size_t half = std::size_t{1} << (top - q);
        // Folding in place works because j rises and entry j is written only after every read of
        // it: the sources 2j and 2j + 1 are never below j.
        for (std::size_t j = 0; j < half; ++j) {
            for (std::size_t c = 0; c < 3; ++c) {
                scratch_[j][c] = scratch_[2 * j][c] + ((b * scratch_[2 * j + 1][c]) >> 12);
            }
        }
    }
    std::uint32_t result = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        std::int32_t v = std::clamp(scratch_[0][c], 0, 4096);
        if (black_index_ < 0) {
            // Turns 4096 into 4095 and leaves smaller values alone; otherwise the mask below would
            // map full intensity to entry 0.
            v -= v >> 12;
        } else {
            // A black factor of 2048 halves the channel: 4096 becomes 2048.
            v = (black_[value_of(black_index_)] * v) >> 12;
        }
        result = (result << 8) | static_cast<std::uint32_t>(output_[static_cast<std::size_t>(v & 0xFFF)]);
    }
    return result;
}
