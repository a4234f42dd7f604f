/*
 * Limits the inks of a 16-bit pixel by interpolating a table that holds one row for each subset of
 * the inks, bit i of the row number standing for channel i. The factory at the end picks the
 * interpolation from the method bits, and the chosen object's setup checks the counts, prepares
 * its own copy of the table and only then takes over the next action. Each convert16 works from
 * that copy, builds its sums in buffers that belong to the object, turns them into words in a
 * local pixel and leaves through finish, which adds the unlimited channels and passes the pixel
 * on.
 */
#include "color/calib/nclr_ink_limit_action.h"

#include <bit>
#include <cmath>
#include <memory>
#include <new>

#include "rtl/system/os_services.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// 1 / 65535 rounded to single precision: exactly 65537 / 2^32.
constexpr float word_to_unit = 65537.0F / 4294967296.0F;

// The channels by value, largest first; equal values keep their channel order, so that both simplex
// variants walk the same path.
void order_descending(const float* x, int count, int* order) noexcept
{
    // An insertion sort whose strict comparison keeps ties in channel order: 0.2, 0.7, 0.7 gives
    // the order 1, 2, 0.
    for (int k = 0; k < count; ++k) {
        int at = k;
        while (at > 0 && x[order[at - 1]] < x[k]) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = k;
    }
}

}  // namespace

std::uint16_t nclr_limit_word(float value) noexcept
{
    // Infinity becomes 0 here too, not full ink.
    return std::isfinite(value) ? pixel_unit_to16(value) : std::uint16_t{0};
}

NClr_inklimit_pixel_action_base::~NClr_inklimit_pixel_action_base() = default;

bool NClr_inklimit_pixel_action_base::counts_fit(int inks, int pixel_channels) noexcept
{
    return inks >= 0 && pixel_channels >= inks && pixel_channels <= pixel_max_channels;
}

void NClr_inklimit_pixel_action_base::adopt(int inks, int pixel_channels, Pixel_action* next) noexcept
{
    inks_ = static_cast<std::uint16_t>(inks);
    pixel_channels_ = static_cast<std::uint16_t>(pixel_channels);
    next_.reset(next);
}

void NClr_inklimit_pixel_action_base::finish(const std::uint16_t* in, std::uint16_t* work, std::uint16_t* out)
{
    // The input is read to its end before out is written, so a pixel may be converted in place.
    for (int k = inks_; k < pixel_channels_; ++k) {
        work[k] = in[k];
    }
    if (next_) {
        next_->convert16(work, out);
        return;
    }
    for (int k = 0; k < pixel_channels_; ++k) {
        out[k] = work[k];
    }
}

// ---- Simplex.

template <int Sse2>
NClr_inklimit_pixel_action<Sse2>::~NClr_inklimit_pixel_action() = default;

template <int Sse2>
Cond_value NClr_inklimit_pixel_action<Sse2>::setup(const CNClrInkLimit& limit, int pixel_channels, Pixel_action* next)
{
    const int inks = limit.GetChannelCount();
    // This has to precede the shift and the table reads; it also bounds x, order and acc_ in
    // convert16, which hold eight entries.
    if (inks > nclr_simplex_max_channels || !counts_fit(inks, pixel_channels)) {
        return 0;
    }
    const std::size_t rows = std::size_t{1} << inks;
    // One row more than the table: room to move its start to a 32-byte boundary.
    const std::size_t floats = (rows + 1) * nclr_simplex_row_floats;
    // The zero fill matters for rows padded to eight floats: lanes past the last ink stay 0 in
    // each row and so add nothing to the sum.
    std::unique_ptr<float[]> storage(new (std::nothrow) float[floats]());
    if (!storage) {
        return zazo_vmgeterr;
    }
    void* start = storage.get();
    std::size_t space = floats * sizeof(float);
    // For 4 inks the table takes 16 rows of 32 bytes, 512 of the 544 allocated. Alignment moves
    // the start by less than 32 bytes, so it fits.
    float* table = static_cast<float*>(std::align(32, rows * nclr_simplex_row_floats * sizeof(float), start, space));
    const auto stride = static_cast<std::size_t>(row_stride(inks));
    for (std::size_t c = 0; c < rows; ++c) {
        const float* row = limit.GetCombination(static_cast<std::uint32_t>(c));
        for (int i = 0; i < inks; ++i) {
            table[c * stride + static_cast<std::size_t>(i)] = row[i];
        }
    }
    // The members change only after the last possible refusal. Moving the pointer does not move
    // the floats, so table stays valid inside storage_.
    storage_ = std::move(storage);
    table_ = table;
    combinations_ = static_cast<std::int32_t>(rows);
    adopt(inks, pixel_channels, next);
    return 1;
}

template <int Sse2>
void NClr_inklimit_pixel_action<Sse2>::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    const int inks = ink_count();
    if (table_ == nullptr) {
        return;
    }
    float x[nclr_simplex_max_channels];
    int order[nclr_simplex_max_channels];
    for (int i = 0; i < inks; ++i) {
        // Full ink comes out as exactly 1: 65535 × 65537 / 2^32 is 1 - 2^-32, which rounds to 1 in
        // single precision.
        x[i] = static_cast<float>(in[i]) * word_to_unit;
    }
    order_descending(x, inks, order);
    const auto stride = static_cast<std::size_t>(row_stride(inks));
    // The sum starts at the row without ink. Lanes past the inks must be set to 0 by hand, since
    // in packed rows table_[inks] already belongs to row 1.
    for (int i = 0; i < nclr_simplex_row_floats; ++i) {
        acc_[i] = i < inks ? table_[i] : 0.0F;
    }
    std::uint32_t mask = 0;
    // Inks join the mask from the largest down, and each adds its row difference times its amount.
    // With x = (0.25, 0.75) the rows are 0, 2, 3 and the sum is 0.25 × row 0 + 0.5 × row 2 + 0.25
    // × row 3. The descending order is what keeps these weights from going negative.
    for (int step = 0; step < inks; ++step) {
        const int k = order[step];
        const float* prev = table_ + mask * stride;
        mask |= std::uint32_t{1} << k;
        const float* next_row = table_ + mask * stride;
        if constexpr (Sse2 != 0) {
#if defined(__SSE2__)
            const __m128 weight = _mm_set1_ps(x[k]);
            for (int half = 0; half < nclr_simplex_row_floats; half += 4) {
                // The aligned loads rely on the 32-byte start and stride of the table and on the
                // alignment of acc_. Subtract, multiply and add stay separate, in the order of the
                // plain loop, so that the rounding matches.
                const __m128 delta = _mm_sub_ps(_mm_load_ps(next_row + half), _mm_load_ps(prev + half));
                _mm_store_ps(acc_ + half, _mm_add_ps(_mm_load_ps(acc_ + half), _mm_mul_ps(delta, weight)));
            }
#else
            for (int i = 0; i < nclr_simplex_row_floats; ++i) {
                const float delta = next_row[i] - prev[i];
                const float term = delta * x[k];
                acc_[i] = acc_[i] + term;
            }
#endif
        } else {
            for (int i = 0; i < inks; ++i) {
                const float delta = next_row[i] - prev[i];
                const float term = delta * x[k];
                acc_[i] = acc_[i] + term;
            }
        }
    }
    std::uint16_t work[pixel_max_channels];
    for (int i = 0; i < inks; ++i) {
        work[i] = nclr_limit_word(acc_[i]);
    }
    finish(in, work, out);
}

template class NClr_inklimit_pixel_action<0>;
template class NClr_inklimit_pixel_action<1>;

// ---- Legacy (multilinear).

NClr_inklimit_legacy_pixel_action::~NClr_inklimit_legacy_pixel_action() = default;

Cond_value NClr_inklimit_legacy_pixel_action::setup(const CNClrInkLimit& limit, int pixel_channels, Pixel_action* next)
{
    const int inks = limit.GetChannelCount();
    if (inks > nclr_max_channels || !counts_fit(inks, pixel_channels)) {
        return 0;
    }
    const std::size_t rows = std::size_t{1} << inks;
    // Each ink is in half of the masks: 3 inks give 3 × 8 / 2 = 12 coefficients.
    const std::size_t coef_count = static_cast<std::size_t>(inks) * rows / 2;
    std::unique_ptr<float[]> coef(new (std::nothrow) float[coef_count + 1]);
    std::unique_ptr<float[]> products(new (std::nothrow) float[rows]());
    std::unique_ptr<float[]> acc(new (std::nothrow) float[static_cast<std::size_t>(inks) + 1]());
    // Where each mask's coefficients start.
    std::unique_ptr<std::uint32_t[]> offset(new (std::nothrow) std::uint32_t[rows]);
    if (!coef || !products || !acc || !offset) {
        return zazo_vmgeterr;
    }
    std::uint32_t next_offset = 0;
    for (std::size_t c = 0; c < rows; ++c) {
        // A running sum of the mask sizes: for 2 inks the offsets are 0, 0, 1, 2.
        offset[c] = next_offset;
        next_offset += static_cast<std::uint32_t>(std::popcount(c));
    }
    // The coefficient of channel j at mask c: the row's value less the coefficients of j at every
    // smaller mask inside c that holds j, taken in increasing order, each difference in double and
    // rounded to single precision.
    auto coef_at = [&](std::uint32_t mask, int j) -> float& {
        // The rank counts the channels of the mask below j: mask 1101 (binary) and j = 2 give 1,
        // the second slot of that mask.
        const auto rank = std::popcount(mask & ((std::uint32_t{1} << j) - 1U));
        return coef[offset[mask] + static_cast<std::uint32_t>(rank)];
    };
    // Masks go upwards because a coefficient needs those of its subsets. If ink 0 is 1.0 in row 1
    // and 0.6 in row 3, its coefficients are 1.0 and -0.4. Row 0 is not read, so a pixel without
    // ink gives 0.
    for (std::uint32_t c = 1; c < rows; ++c) {
        const float* row = limit.GetCombination(c);
        for (int j = 0; j < inks; ++j) {
            if ((c >> j & 1U) == 0) {
                continue;
            }
            float value = row[j];
            // The subsets of c in increasing order: d = (d - c) & c steps to the next one.
            for (std::uint32_t d = (0U - c) & c; d != c; d = (d - c) & c) {
                if ((d >> j & 1U) != 0) {
                    value = static_cast<float>(static_cast<double>(value) - coef_at(d, j));
                }
            }
            coef_at(c, j) = value;
        }
    }
    coef_ = std::move(coef);
    products_ = std::move(products);
    acc_ = std::move(acc);
    combinations_ = static_cast<std::int32_t>(rows);
    adopt(inks, pixel_channels, next);
    return 1;
}

void NClr_inklimit_legacy_pixel_action::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (!coef_) {
        return;
    }
    const int inks = ink_count();
    float* product = products_.get();
    // product[c] is the product of the channels of c.
    for (int j = 0; j < inks; ++j) {
        const std::uint32_t bit = std::uint32_t{1} << j;
        const auto x = static_cast<float>(in[j] / 65535.0);
        product[bit] = x;
        // Masks below bit are complete from the earlier channels, so product[7] is product[3]
        // times channel 2.
        for (std::uint32_t d = 1; d < bit; ++d) {
            product[bit + d] = product[d] * x;
        }
    }
    float* acc = acc_.get();
    for (int j = 0; j < inks; ++j) {
        acc[j] = 0.0F;
    }
    const float* coef = coef_.get();
    // coef only moves forward, so these loops must visit masks and channels in the order in which
    // setup laid them out.
    for (std::uint32_t c = 1; c < static_cast<std::uint32_t>(combinations_); ++c) {
        for (int j = 0; j < inks; ++j) {
            if ((c >> j & 1U) != 0) {
                acc[j] = static_cast<float>(acc[j] + static_cast<double>(*coef++) * product[c]);
            }
        }
    }
    std::uint16_t work[pixel_max_channels];
    for (int j = 0; j < inks; ++j) {
        work[j] = nclr_limit_word(acc[j]);
    }
    finish(in, work, out);
}

// ---- Choice.

Cond_value ink_create_nclr_action(const CNClrInkLimit& limit, int pixel_channels, Pixel_action* next,
                                  Pixel_action** out)
{
    std::unique_ptr<NClr_inklimit_pixel_action_base> action;
    const std::int32_t method = limit.GetMethod();
    if ((method & nclr_method_simplex) == 0) {
        action.reset(new (std::nothrow) NClr_inklimit_legacy_pixel_action);
    } else {
        Cpu_info cpu;
        os_get_cpu_info(&cpu);
        if ((method & nclr_method_no_sse2) != 0 || cpu.sse2 == 0) {
            action.reset(new (std::nothrow) NClr_inklimit_pixel_action<0>);
        } else {
            action.reset(new (std::nothrow) NClr_inklimit_pixel_action<1>);
        }
    }
    if (!action) {
        return zazo_vmgeterr;
    }
    // On failure the action is deleted without having adopted next, which therefore stays with the
    // caller.
    const Cond_value status = action->setup(limit, pixel_channels, next);
    if (!cond_ok(status)) {
        return status;
    }
    *out = action.release();
    return 1;
}
