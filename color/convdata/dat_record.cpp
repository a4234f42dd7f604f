/*
 * Fills, allocates, completes and copies the in-memory content of a conversion data record.
 * set_builtin() writes a whole device model from the constants below, while complete_colorimetry()
 * works out an absent matrix or colour list from the one that is present. The two kinds of CMYK
 * correction share k_or_4d_table: beside a cmyk_table it holds the K table, without one the 4-D
 * table. Duplicating a record with its large blocks takes two calls, dat_clone_record() for the
 * main content and dat_copy_aux_blocks() for the RGB table and the auxiliary blocks.
 */
#include "color/convdata/dat_record.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "color/calib/cmyk_lut_block.h"
#include "color/convdata/dat_internal.h"
#include "color/colorimetry/dense_matrix.h"

using dat_detail::copy_bytes;
using dat_detail::new_bytes;

namespace {

// The built-in record's curves: the three CMY tone curves, the four curves of the K ramp family and
// three short curves, each as (x, y) knots.
constexpr float tone_x[] = {0.0F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 0.9F, 1.0F};
// Knot i pairs tone_x[i] with tone_y[i]. The curve runs below the diagonal between its ends, for
// example 0.5 gives about 0.248.
constexpr float tone_y[] = {0.0F,       0.01898551F, 0.04826087F, 0.09594203F, 0.1608696F, 0.2478261F,
                            0.3507246F, 0.4847826F,  0.6347826F,  0.8130435F,  1.0F};
// The x knots are unevenly spaced because y moves in even steps: 0.05 up to 0.5, then 0.1 up to 1.
constexpr float ramp_x[] = {0.0F,  0.09F, 0.15F, 0.23F, 0.3F,  0.37F, 0.42F, 0.47F,
                            0.51F, 0.57F, 0.65F, 0.74F, 0.83F, 0.88F, 0.95F, 1.0F};
constexpr float ramp_y[] = {0.0F, 0.05F, 0.1F, 0.15F, 0.2F, 0.25F, 0.3F, 0.35F,
                            0.4F, 0.45F, 0.5F, 0.6F,  0.7F, 0.8F,  0.9F, 1.0F};
constexpr float short_x[] = {0.0F, 0.55F, 0.83F, 1.0F};
// Unlike the other two curves, this one ends at 0.8 for an input of 1.
constexpr float short_y[] = {0.0F, 0.23F, 0.47F, 0.8F};

// The two matrices are inverses of each other up to rounding. Both are stored and marked present,
// so complete_colorimetry() never checks one against the other; a change to one needs the matching
// change here.
constexpr float builtin_xyz_to_rgb[dat_matrix_reals] = {2.824797F,   -1.165788F,  -0.4751099F, -0.9529399F, 1.873075F,
                                                        0.03234642F, 0.03391702F, -0.1775482F, 1.028464F};
constexpr float builtin_rgb_to_xyz[dat_matrix_reals] = {0.4531422F,  0.3009778F,  0.1998677F, 0.2301113F, 0.6851348F,
                                                        0.08475402F, 0.02478123F, 0.108352F,  0.9803637F};
// The printed corners CMY, CM, CY, C, MY, M, Y and paper, in XYZ and as linear monitor RGB.
constexpr float builtin_xyz_colors[] = {0.0313F, 0.0358F, 0.0266F, 0.0628F, 0.0378F, 0.1999F, 0.09F,   0.2F,
                                        0.0976F, 0.2056F, 0.2734F, 0.7476F, 0.3106F, 0.1699F, 0.0301F, 0.3602F,
                                        0.1877F, 0.2625F, 0.7554F, 0.8604F, 0.122F,  0.9493F, 0.999F,  1.0895F};
// The triples follow the order of builtin_xyz_colors and are held to 0..1. Red of the C corner,
// for example, is 2.8248 x 0.09 - 1.1658 x 0.2 - 0.4751 x 0.0976, about -0.025, and is stored as
// 0.
constexpr float builtin_rgb_colors[] = {0.03404301F, 0.03808948F, 0.02206253F, 0.03835598F, 0.01742367F, 0.2010087F,
                                        0.0F,        0.2920075F,  0.06792101F, 0.0F,        0.3403565F,  0.7273116F,
                                        0.6650138F,  0.02322592F, 0.01132596F, 0.673957F,   0.01681818F, 0.248863F,
                                        1.0F,        0.8956892F,  0.0F,        0.9993251F,  1.0F,        0.9753385F};
constexpr std::uint32_t builtin_flags_b = 2;
constexpr std::uint8_t builtin_model_type = 5;

// Replaces the list's arrays with copies of the constants. Both parameters share N, so x and y
// arrays of different lengths do not compile.
template <std::size_t N>
void set_points(Point_list* list, const float (&xs)[N], const float (&ys)[N])
{
    list->x = std::make_unique<float[]>(N);
    list->y = std::make_unique<float[]>(N);
    std::copy(std::begin(xs), std::end(xs), list->x.get());
    std::copy(std::begin(ys), std::end(ys), list->y.get());
    list->count = static_cast<std::int32_t>(N);
}

// The length is not passed: source must hold at least dat_sample_reals floats.
std::unique_ptr<float[]> copy_samples(const float* source)
{
    auto table = std::make_unique<float[]>(dat_sample_reals);
    std::copy_n(source, dat_sample_reals, table.get());
    return table;
}

// Each triple of the source list times the matrix into the target list.
void transform_colors(const float* matrix, const float* source, std::int32_t reals, float* target) noexcept
{
    // The bound is tested on the end of the triple, so an incomplete one at the tail is left out.
    // With 24 reals the last pass starts at 21.
    for (std::int32_t i = 0; i + 3 <= reals; i += 3) {
        mat_multiply_vector(3, source + i, matrix, target + i);
    }
}

}  // namespace

std::uint32_t dat_4d_table_bytes(std::int32_t n) noexcept
{
    // The range is tested before the size is computed, because the size grows with the fourth
    // power of n. At the upper limit of 32 it is 2048 + 4 x 1048576 = 4196352 bytes. The 0
    // returned here is what alloc_4d_table() takes as its sign of a bad n.
    if (n < dat_grid_min || n > dat_grid_max) {
        return 0;
    }
    return static_cast<std::uint32_t>(Cmyk_lut_block::byte_size(n));
}

void Dat_record::set_builtin()
{
    // Only bits 0-20 are replaced; higher bits keep their value. The new header bits are 3 in the
    // low byte and 2 in the next, 0x203 together, so none of the usage flags from bit 16 up is
    // set.
    flags = (flags & ~dat_flag_header_bits) | 3U | (builtin_flags_b << 8);
    model_type = builtin_model_type;
    dsc_free_w(&info_text);
    rgb_table.reset();
    for (auto& block : aux_blocks) {
        block.reset();
    }
    xyz_samples = copy_samples(dat_detail::builtin_xyz_samples());
    lab_samples = copy_samples(dat_detail::builtin_lab_samples());
    table3993.reset();
    cmyk_table.reset();
    k_or_4d_table.reset();
    // The byte count must go to 0 together with the table, since dat_clone_record() uses it as the
    // length to copy.
    k_or_4d_bytes = 0;
    opaque1.reset();
    opaque2.reset();
    raw_values = {};
    grid_size = 0;
    // Lists 0-2 get the tone curve, 3-6 the ramp and 7-9 the short curve.
    for (std::int32_t i = 0; i < dat_knot_list_count; ++i) {
        if (i < 3) {
            set_points(&knot_lists[i], tone_x, tone_y);
        } else if (i < 7) {
            set_points(&knot_lists[i], ramp_x, ramp_y);
        } else {
            set_points(&knot_lists[i], short_x, short_y);
        }
    }
    std::copy(std::begin(builtin_xyz_to_rgb), std::end(builtin_xyz_to_rgb), xyz_to_rgb.begin());
    std::copy(std::begin(builtin_rgb_to_xyz), std::end(builtin_rgb_to_xyz), rgb_to_xyz.begin());
    // The built-in lists fill only the first 24 of 81 reals; clearing first keeps older colours
    // from staying behind them.
    xyz_colors = {};
    rgb_colors = {};
    extra_colors = {};
    std::copy(std::begin(builtin_xyz_colors), std::end(builtin_xyz_colors), xyz_colors.begin());
    std::copy(std::begin(builtin_rgb_colors), std::end(builtin_rgb_colors), rgb_colors.begin());
    xyz_to_rgb_present = 1;
    rgb_to_xyz_present = 1;
    // The counts are in reals, not triples: 8 corners give 24.
    xyz_color_count = static_cast<std::int32_t>(std::size(builtin_xyz_colors));
    rgb_color_count = static_cast<std::int32_t>(std::size(builtin_rgb_colors));
    extra_color_count = 0;
}

Cond_value Dat_record::alloc_aux_blocks()
{
    const bool table_missing = rgb_table == nullptr;
    bool ok = true;
    if (table_missing) {
        rgb_table = new_bytes(dat_rgb_table_bytes);
        ok = rgb_table != nullptr;
    }
    // A failed block does not stop the loop, so the remaining ones are still tried and ok gathers
    // the outcome.
    for (auto& block : aux_blocks) {
        if (block == nullptr) {
            block = new_bytes(dat_aux_block_capacity);
            ok = ok && block != nullptr;
        }
    }
    if (!ok && table_missing) {
        rgb_table.reset();
        for (auto& block : aux_blocks) {
            block.reset();
        }
        return zazo_vmgeterr;
    }
    // When the table was there before the call, a failure frees nothing: blocks obtained so far
    // stay, and another call asks only for those still null.
    return ok ? 1 : zazo_vmgeterr;
}

Cond_value Dat_record::alloc_cmyk_table()
{
    if (cmyk_table == nullptr) {
        cmyk_table = new_bytes(dat_cmyk_table_bytes);
    }
    if (k_or_4d_table == nullptr) {
        k_or_4d_table = new_bytes(dat_k_table_bytes);
        k_or_4d_bytes = k_or_4d_table != nullptr ? dat_k_table_bytes : 0;
    }
    // One missing half discards the other, even if it was held before the call, so the record is
    // not left with half of this correction.
    if (cmyk_table == nullptr || k_or_4d_table == nullptr) {
        cmyk_table.reset();
        k_or_4d_table.reset();
        k_or_4d_bytes = 0;
        return zazo_vmgeterr;
    }
    return 1;
}

Cond_value Dat_record::alloc_4d_table(std::int32_t n)
{
    // A CMY-64 table blocks this call because k_or_4d_table then belongs to it as the K table.
    const std::uint32_t bytes = dat_4d_table_bytes(n);
    if (bytes == 0 || cmyk_table != nullptr) {
        return 0;
    }
    // The size grows with n, so an equal byte count means the same grid and the block is kept with
    // its content. A 256-byte K table left without its CMY-64 table matches no grid, the smallest
    // being 2048 + 4 x 16 = 2112 bytes, and is replaced.
    if (k_or_4d_table == nullptr || k_or_4d_bytes != bytes) {
        // The new block is obtained before the old one is released, so on failure the table, its
        // size and grid_size stay as they were.
        auto table = new_bytes(bytes);
        if (table == nullptr) {
            return zazo_vmgeterr;
        }
        k_or_4d_table = std::move(table);
        k_or_4d_bytes = bytes;
    }
    grid_size = n == dat_grid_default ? 0 : n;
    return 1;
}

int Dat_record::complete_colorimetry()
{
    // The matrices come first because the colour step below multiplies by them. A failed inversion
    // returns before the new matrix is marked present and before the colours are touched.
    if (rgb_to_xyz_present != 0 && xyz_to_rgb_present == 0) {
        if (mat_invert(rgb_to_xyz.data(), 3, xyz_to_rgb.data()) == 0) {
            return 0;
        }
        xyz_to_rgb_present = 1;
    } else if (xyz_to_rgb_present != 0 && rgb_to_xyz_present == 0) {
        if (mat_invert(xyz_to_rgb.data(), 3, rgb_to_xyz.data()) == 0) {
            return 0;
        }
        rgb_to_xyz_present = 1;
    } else if (xyz_to_rgb_present == 0 && rgb_to_xyz_present == 0) {
        for (std::size_t i = 0; i < 3; ++i) {
            // Index i * 4 walks the diagonal 0, 4, 8 of the row-major matrix. The other elements
            // are not written, so the result is the identity only if they were zero, as in a new
            // record.
            xyz_to_rgb[i * 4] = 1.0F;
            rgb_to_xyz[i * 4] = 1.0F;
        }
    }

    // If both lists have reals, neither branch runs and both stay as given, even where they
    // disagree with the matrices.
    if (rgb_color_count > 0 && xyz_color_count <= 0) {
        transform_colors(rgb_to_xyz.data(), rgb_colors.data(), rgb_color_count, xyz_colors.data());
        xyz_color_count = rgb_color_count;
    } else if (xyz_color_count > 0 && rgb_color_count <= 0) {
        transform_colors(xyz_to_rgb.data(), xyz_colors.data(), xyz_color_count, rgb_colors.data());
        rgb_color_count = xyz_color_count;
    } else if (xyz_color_count <= 0 && rgb_color_count <= 0) {
        return 0;
    }
    return 1;
}

int dat_new_record(std::unique_ptr<Dat_record>* out)
{
    *out = std::make_unique<Dat_record>();
    return 1;
}

void dat_delete_record(std::unique_ptr<Dat_record>* record) noexcept
{
    record->reset();
}

void dat_copy_point_list(Point_list* target, const Point_list& source)
{
    if (target == &source) {
        return;
    }
    // A negative count is treated as zero, and an empty or incomplete source empties the target.
    const std::int32_t n = std::max<std::int32_t>(source.count, 0);
    if (n == 0 || source.x == nullptr || source.y == nullptr) {
        target->free();
        return;
    }
    if (target->count != n || target->x == nullptr || target->y == nullptr) {
        // Both arrays are obtained before either is moved in, so std::bad_alloc leaves the
        // target's arrays and count matching.
        auto xs = std::make_unique<float[]>(static_cast<std::size_t>(n));
        auto ys = std::make_unique<float[]>(static_cast<std::size_t>(n));
        target->x = std::move(xs);
        target->y = std::move(ys);
        target->count = n;
    }
    std::copy_n(source.x.get(), n, target->x.get());
    std::copy_n(source.y.get(), n, target->y.get());
}

Cond_value dat_clone_record(const Dat_record& source, std::unique_ptr<Dat_record>* out)
{
    try {
        // The copy is built in a local owner and moved to *out only at the end; an early return or
        // an exception frees the partial copy and leaves *out alone.
        auto copy = std::make_unique<Dat_record>();
        dsc_assign_w(&copy->info_text, &source.info_text);
        copy->version = source.version;
        // Bits above the header bits are not taken from the source.
        copy->flags = (copy->flags & ~dat_flag_header_bits) | (source.flags & dat_flag_header_bits);
        copy->model_type = source.model_type;
        if (source.xyz_samples != nullptr) {
            copy->xyz_samples = copy_samples(source.xyz_samples.get());
        }
        if (source.lab_samples != nullptr) {
            copy->lab_samples = copy_samples(source.lab_samples.get());
        }
        if (source.table3993 != nullptr) {
            copy->table3993 = std::make_unique<Dat_table3993>(*source.table3993);
        }
        // The byte copies share this flag, which is tested once after the last of them.
        bool ok = true;
        copy->cmyk_table = copy_bytes(source.cmyk_table.get(), dat_cmyk_table_bytes, &ok);
        copy->k_or_4d_table = copy_bytes(source.k_or_4d_table.get(), source.k_or_4d_bytes, &ok);
        copy->k_or_4d_bytes = source.k_or_4d_table != nullptr ? source.k_or_4d_bytes : 0;
        copy->opaque1 = copy_bytes(source.opaque1.get(), dat_opaque1_bytes, &ok);
        copy->opaque2 = copy_bytes(source.opaque2.get(), dat_opaque2_bytes, &ok);
        if (!ok) {
            return zazo_vmgeterr;
        }
        copy->raw_values = source.raw_values;
        copy->grid_size = source.grid_size;
        for (std::int32_t i = 0; i < dat_knot_list_count; ++i) {
            dat_copy_point_list(&copy->knot_lists[i], source.knot_lists[i]);
        }
        copy->xyz_to_rgb = source.xyz_to_rgb;
        copy->rgb_to_xyz = source.rgb_to_xyz;
        copy->xyz_colors = source.xyz_colors;
        copy->rgb_colors = source.rgb_colors;
        copy->extra_colors = source.extra_colors;
        copy->xyz_to_rgb_present = source.xyz_to_rgb_present;
        copy->rgb_to_xyz_present = source.rgb_to_xyz_present;
        copy->xyz_color_count = source.xyz_color_count;
        copy->rgb_color_count = source.rgb_color_count;
        copy->extra_color_count = source.extra_color_count;
        *out = std::move(copy);
        return 1;
    } catch (const std::bad_alloc&) {
        return zazo_vmgeterr;
    }
}

Cond_value dat_copy_aux_blocks(const Dat_record& source, Dat_record* target)
{
    // Besides saving work, this keeps memcpy from being given the same block as source and
    // destination, which it does not allow.
    if (&source == target) {
        return 1;
    }
    const auto copy_block = [](const std::unique_ptr<std::uint8_t[]>& from, std::unique_ptr<std::uint8_t[]>& to,
                               std::size_t allocated, std::size_t used) {
        if (from == nullptr) {
            to.reset();
            return true;
        }
        // A block the target already has is overwritten without a size check, which relies on each
        // kind of block having one fixed size.
        if (to == nullptr) {
            to = new_bytes(allocated);
            if (to == nullptr) {
                return false;
            }
        }
        std::memcpy(to.get(), from.get(), used);
        return true;
    };
    if (!copy_block(source.rgb_table, target->rgb_table, dat_rgb_table_bytes, dat_rgb_table_bytes)) {
        return zazo_vmgeterr;
    }
    for (std::int32_t i = 0; i < dat_aux_block_count; ++i) {
        if (!copy_block(source.aux_blocks[i], target->aux_blocks[i], dat_aux_block_capacity, dat_aux_block_capacity)) {
            return zazo_vmgeterr;
        }
    }
    return 1;
}
