// Dat_record: the content of one conversion data file (".DAT") in memory: input curves as knot lists,
// the 64-cube RGB-to-CMYK table, the optional CMYK-to-CMYK correction (a CMY-64 table with its K table,
// or a 4-D table), the device model of the printing condition (CMY grid and K ramp in XYZ and Lab,
// matrices, corner colours), usage flags and the provenance text. The file readers (dat_file.h) fill
// it; the converter, the device model and the default conversions use it.
//
// The record owns every table, block, knot list and text it points to; a null table is an absent one.
// Blocks whose meaning this library does not know (the four auxiliary blocks, the 3993-byte table,
// the two opaque blocks, the three raw values) are carried as read.
//
// Allocations of the large blocks ask for storage without throwing and report zazo_vmgeterr; the
// small fields follow the library's allocator, which raises std::bad_alloc.
#ifndef LUMORA_COLOR_CONVDATA_DAT_RECORD_H
#define LUMORA_COLOR_CONVDATA_DAT_RECORD_H

#include <array>
#include <cstdint>
#include <memory>

#include "color/calib/grad_sampling.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// ---- Block sizes, in bytes unless named otherwise.

inline constexpr std::uint32_t dat_rgb_table_bytes = 0x100000;  // 64 x 64 x 64 nodes of Y, M, C, K bytes
inline constexpr std::int32_t dat_rgb_grid_points = 64;
inline constexpr std::int32_t dat_aux_block_count = 4;
inline constexpr std::uint32_t dat_aux_block_bytes = 4096;     // read from the file
inline constexpr std::uint32_t dat_aux_block_capacity = 4369;  // allocated
inline constexpr std::uint32_t dat_sample_reals = 4026;        // 1342 triples: 11 x 11 x 11 CMY, 11 K
inline constexpr std::uint32_t dat_sample_table_bytes = dat_sample_reals * 4;
inline constexpr std::uint32_t dat_sample_grid_steps = 11;
inline constexpr std::uint32_t dat_table3993_reals = 998;
inline constexpr std::uint32_t dat_table3993_bytes = 3993;       // the reals, then one byte as stored
inline constexpr std::uint32_t dat_cmyk_table_bytes = 0x100000;  // the CMY-64 correction table
inline constexpr std::uint32_t dat_k_table_bytes = 256;
inline constexpr std::uint32_t dat_opaque1_bytes = 0x40000;
inline constexpr std::uint32_t dat_opaque2_bytes = 143748;
inline constexpr std::int32_t dat_knot_list_count = 10;
inline constexpr std::int32_t dat_matrix_reals = 9;
inline constexpr std::int32_t dat_color_list_reals = 81;

// The 4-D table's points per axis: a stored 0 means dat_grid_default; a file's grid must lie in
// dat_grid_min..dat_grid_max, the range the 4-D interpolation serves.
inline constexpr std::int32_t dat_grid_default = 16;
inline constexpr std::int32_t dat_grid_min = 2;
inline constexpr std::int32_t dat_grid_max = 32;

// ---- Record flags. Bits 0-7 and 8-15 are header bytes 12 and 13, carried uninterpreted.

inline constexpr std::uint32_t dat_flag_dulvent = 1U << 16;       // made for the "DULVENT" usage
inline constexpr std::uint32_t dat_flag_corvane = 1U << 17;       // made for the "CORVANE" usage
inline constexpr std::uint32_t dat_flag_linear_input = 1U << 18;  // linear input curves
inline constexpr std::uint32_t dat_flag_chain_cmyk = 1U << 19;    // CMYK correction after RGB-to-CMYK
inline constexpr std::uint32_t dat_flag_utf8_info = 1U << 20;     // info text in UTF-8, else ANSI
// The flag bits a header sets (bits 0-20).
inline constexpr std::uint32_t dat_flag_header_bits = 0x1FFFFF;

// The 3993-byte table: 998 reals and its last byte as stored.
struct Dat_table3993 {
    std::array<float, dat_table3993_reals> reals{};
    std::uint8_t last = 0;
};

// Bytes of a 4-D table of n points per axis (2048 + 4·n⁴), 0 for n outside dat_grid_min..dat_grid_max.
std::uint32_t dat_4d_table_bytes(std::int32_t n) noexcept;
// The points per axis that a stored grid size stands for (0 means dat_grid_default).
constexpr std::int32_t dat_grid_points(std::int32_t stored) noexcept
{
    return stored == 0 ? dat_grid_default : stored;
}

class Dat_record {
public:
    // The provenance text (16-bit, owned); empty when the file has none.
    String_desc info_text{dsc_type_w};
    std::uint8_t version = 5;
    std::uint32_t flags = 2;
    std::uint8_t model_type = 0;

    // The block group: RGB-to-CMYK table (dat_rgb_table_bytes) and four auxiliary blocks
    // (dat_aux_block_capacity each, of which dat_aux_block_bytes come from the file).
    std::unique_ptr<std::uint8_t[]> rgb_table;
    std::array<std::unique_ptr<std::uint8_t[]>, dat_aux_block_count> aux_blocks;

    // Sample tables of dat_sample_reals each (XYZ with white Y about 1; Lab).
    std::unique_ptr<float[]> xyz_samples;
    std::unique_ptr<float[]> lab_samples;
    std::unique_ptr<Dat_table3993> table3993;

    // The CMYK correction: the CMY-64 table (dat_cmyk_table_bytes) with its K table in
    // k_or_4d_table, or no CMY-64 table and the 4-D table block in k_or_4d_table.
    std::unique_ptr<std::uint8_t[]> cmyk_table;
    std::unique_ptr<std::uint8_t[]> k_or_4d_table;
    std::uint32_t k_or_4d_bytes = 0;
    std::unique_ptr<std::uint8_t[]> opaque1;  // dat_opaque1_bytes
    std::unique_ptr<std::uint8_t[]> opaque2;  // dat_opaque2_bytes

    std::array<std::uint32_t, 3> raw_values{};
    std::int32_t grid_size = 0;  // of the 4-D table; 0 means 16

    std::array<Point_list, dat_knot_list_count> knot_lists;

    // Row-major 3 x 3 matrices and colour lists of up to 27 triples.
    std::array<float, dat_matrix_reals> xyz_to_rgb{};
    std::array<float, dat_matrix_reals> rgb_to_xyz{};
    std::array<float, dat_color_list_reals> xyz_colors{};
    std::array<float, dat_color_list_reals> rgb_colors{};
    std::array<float, dat_color_list_reals> extra_colors{};
    std::int32_t xyz_to_rgb_present = 0;
    std::int32_t rgb_to_xyz_present = 0;
    std::int32_t xyz_color_count = 0;  // reals, a multiple of 3
    std::int32_t rgb_color_count = 0;
    std::int32_t extra_color_count = 0;

    Dat_record() = default;
    ~Dat_record() = default;
    Dat_record(const Dat_record&) = delete;
    Dat_record& operator=(const Dat_record&) = delete;

    // The built-in content that stands in when no file is used (the "internally generated" preview),
    // applied to a freshly constructed record: a device model of a press with its sample tables,
    // curves, matrices and corner colours, and no tables or text.
    void set_builtin();

    // Allocates the RGB-to-CMYK table and the four auxiliary blocks where missing. When the table had
    // to be allocated and any allocation failed, all five are freed and zazo_vmgeterr comes back;
    // else 1.
    [[nodiscard]] Cond_value alloc_aux_blocks();
    // The CMY-64 table and a 256-byte K table where missing; 1, or zazo_vmgeterr with both freed.
    [[nodiscard]] Cond_value alloc_cmyk_table();
    // A 4-D table of n points per axis where missing (the grid size is stored, 16 as 0). 1;
    // zazo_vmgeterr; 0 for n outside dat_grid_min..dat_grid_max or a K table held instead.
    [[nodiscard]] Cond_value alloc_4d_table(std::int32_t n);

    // Derives the missing half of the device model's colorimetry: the missing matrix as the inverse
    // of the present one, the missing colour list as the present one times its matrix. Neither matrix
    // present: both get 1.0 on the diagonal and stay unmarked. 1; 0 when an inversion fails or
    // neither colour list has reals.
    [[nodiscard]] int complete_colorimetry();

    bool has_rgb_table() const noexcept { return rgb_table != nullptr; }
    // The CMY-64 correction table with its K table.
    bool has_cmyk_table() const noexcept { return cmyk_table != nullptr && k_or_4d_table != nullptr; }
    // A 4-D table and no CMY-64 table.
    bool has_4d_table() const noexcept { return cmyk_table == nullptr && k_or_4d_table != nullptr; }
};

// A new empty record in *out: 1 (the allocator raises std::bad_alloc when it cannot).
int dat_new_record(std::unique_ptr<Dat_record>* out);
// Destroys the record and clears the pointer.
void dat_delete_record(std::unique_ptr<Dat_record>* record) noexcept;

// Deep copy of a knot list, reusing the target's arrays when the counts agree.
void dat_copy_point_list(Point_list* target, const Point_list& source);

// A deep copy of the record without its block group (RGB-to-CMYK table and auxiliary blocks): 1 with
// the copy in *out; zazo_vmgeterr with *out untouched when storage runs out.
[[nodiscard]] Cond_value dat_clone_record(const Dat_record& source, std::unique_ptr<Dat_record>* out);
// Copies the block group of the source into the target, allocating where the target lacks a block
// and freeing the target's block where the source has none. 1, or zazo_vmgeterr (the target then
// holds what was copied before).
[[nodiscard]] Cond_value dat_copy_aux_blocks(const Dat_record& source, Dat_record* target);

#endif  // LUMORA_COLOR_CONVDATA_DAT_RECORD_H
