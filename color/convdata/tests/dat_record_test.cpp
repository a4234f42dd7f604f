/*
 * Checks the record that holds a conversion data file in memory: its built-in content, the
 * derivation of missing colorimetry, copying and table allocation. The built-in content serves as
 * a source with known values for the other tests. Copying takes two steps, because a clone leaves
 * out the RGB table and the auxiliary blocks, which a separate call brings over. The calls report
 * success as 1 and refusal as 0.
 */
#include "color/convdata/dat_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "color/convdata/tests/dat_test_support.h"

using namespace dat_test;

TEST(Dat_record, ConstructionAndBuiltinContent)
{
    Dat_record record;
    EXPECT_EQ(record.version, 5);
    EXPECT_EQ(record.flags, 2U);
    EXPECT_EQ(record.model_type, 0);

    record.set_builtin();
    // The 2 set at construction is still there: 0x203 is 0x200 + 2 + 1.
    EXPECT_EQ(record.flags, 0x203U);
    EXPECT_EQ(record.model_type, 5);
    EXPECT_FALSE(record.has_rgb_table());
    EXPECT_EQ(record.table3993, nullptr);
    EXPECT_EQ(record.cmyk_table, nullptr);
    EXPECT_EQ(record.grid_size, 0);

    // First and last rows of the sample tables: paper white and 100 % K.
    ASSERT_NE(record.xyz_samples, nullptr);
    ASSERT_NE(record.lab_samples, nullptr);
    // Samples are triples in 1342 rows: 11 x 11 x 11 = 1331 steps of CMY, then 11 of K. Row 1330
    // is therefore full CMY, row 1331 paper again, and the last row, 1341, starts at 3 x 1341 =
    // 4023.
    const float* xyz = record.xyz_samples.get();
    const float* lab = record.lab_samples.get();
    EXPECT_EQ(xyz[0], 0.9493F);
    EXPECT_EQ(xyz[1], 0.999F);
    EXPECT_EQ(xyz[2], 1.0895F);
    EXPECT_EQ(lab[0], 99.96F);
    EXPECT_EQ(lab[1], -0.11F);
    EXPECT_EQ(lab[2], -0.16F);
    EXPECT_EQ(xyz[4023], 0.0227F);
    EXPECT_EQ(xyz[4025], 0.0306F);
    EXPECT_EQ(lab[4023], 17.37F);
    EXPECT_EQ(lab[4025], -3.17F);
    // Cyan steps slowest, yellow fastest: the 100 % CMY colour and 100 % yellow are the built-in
    // corner colours, and the K ramp starts again from paper.
    EXPECT_NEAR(xyz[3 * 1330 + 1], 0.0358F, 1e-6F);
    EXPECT_NEAR(xyz[3 * 1331 + 1], 0.999F, 1e-6F);
    EXPECT_NEAR(xyz[3 * 10 + 2], 0.122F, 1e-6F);  // 100 % yellow
    // Steps by triples and so looks at L alone, which must lie within 0 to 100.
    for (std::size_t i = 0; i < dat_sample_reals; i += 3) {
        ASSERT_TRUE(std::isfinite(lab[i]) && lab[i] >= 0.0F && lab[i] <= 100.0F) << i;
    }

    EXPECT_EQ(record.knot_lists[0].count, 11);
    EXPECT_EQ(record.knot_lists[2].y[1], 0.01898551F);
    EXPECT_EQ(record.knot_lists[6].count, 16);
    EXPECT_EQ(record.knot_lists[3].x[1], 0.09F);
    EXPECT_EQ(record.knot_lists[9].count, 4);
    EXPECT_EQ(record.knot_lists[9].y[3], 0.8F);
    EXPECT_EQ(record.xyz_to_rgb[0], 2.824797F);
    EXPECT_EQ(record.rgb_to_xyz[8], 0.9803637F);
    // The counts are of single values, not of colours: 24 stands for 8 triples, with index 23 the
    // last.
    EXPECT_EQ(record.xyz_color_count, 24);
    EXPECT_EQ(record.rgb_color_count, 24);
    EXPECT_EQ(record.extra_color_count, 0);
    EXPECT_EQ(record.xyz_colors[23], 1.0895F);
    EXPECT_EQ(record.rgb_colors[21], 0.9993251F);
    EXPECT_EQ(record.xyz_to_rgb_present, 1);
    EXPECT_EQ(record.rgb_to_xyz_present, 1);
}

TEST(Dat_record, CompleteColorimetryDerivesTheMissingHalf)
{
    // Only RGB-to-XYZ and only RGB colours: the inverse matrix and the XYZ colours follow, each triple
    // a column vector times the row-major matrix.
    Dat_record record;
    // Row-major, so the rows are (1, 2, 0), (0, 1, 0) and (0, 0, 4).
    record.rgb_to_xyz = {1, 2, 0, 0, 1, 0, 0, 0, 4};
    record.rgb_to_xyz_present = 1;
    // Two colours, (1, 1, 1) and (0, 0, 0.5); the values not set here rely on the record starting
    // with zeros.
    record.rgb_colors[0] = record.rgb_colors[1] = record.rgb_colors[2] = 1.0F;
    record.rgb_colors[5] = 0.5F;
    record.rgb_color_count = 6;
    ASSERT_EQ(record.complete_colorimetry(), 1);
    EXPECT_EQ(record.xyz_to_rgb_present, 1);
    const std::array<float, 9> inverse = {1, -2, 0, 0, 1, 0, 0, 0, 0.25F};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(record.xyz_to_rgb[i], inverse[i], 1e-6F) << i;
    }
    EXPECT_EQ(record.xyz_color_count, 6);
    // Row by column: (1, 1, 1) gives 1 + 2 = 3, 1 and 4, and (0, 0, 0.5) gives 0, 0 and 4 x 0.5 =
    // 2.
    EXPECT_EQ((std::array<float, 6>{record.xyz_colors[0], record.xyz_colors[1], record.xyz_colors[2],
                                    record.xyz_colors[3], record.xyz_colors[4], record.xyz_colors[5]}),
              (std::array<float, 6>{3, 1, 4, 0, 0, 2}));

    // Only XYZ-to-RGB and XYZ colours: the other way.
    Dat_record reverse;
    // Runs the first case backwards: with the inverse, (3, 1, 4) gives 3 - 2 x 1 = 1, 1 and 4 x
    // 0.25 = 1.
    reverse.xyz_to_rgb = inverse;
    reverse.xyz_to_rgb_present = 1;
    reverse.xyz_colors[0] = 3.0F;
    reverse.xyz_colors[1] = 1.0F;
    reverse.xyz_colors[2] = 4.0F;
    reverse.xyz_color_count = 3;
    ASSERT_EQ(reverse.complete_colorimetry(), 1);
    EXPECT_NEAR(reverse.rgb_to_xyz[1], 2.0F, 1e-6F);
    EXPECT_NEAR(reverse.rgb_to_xyz[8], 4.0F, 1e-6F);
    EXPECT_EQ(reverse.rgb_color_count, 3);
    EXPECT_NEAR(reverse.rgb_colors[0], 1.0F, 1e-6F);
    EXPECT_NEAR(reverse.rgb_colors[2], 1.0F, 1e-6F);

    // Both present: nothing changes.
    Dat_record both;
    both.set_builtin();
    const auto xyz_before = both.xyz_colors;
    ASSERT_EQ(both.complete_colorimetry(), 1);
    EXPECT_EQ(both.xyz_colors, xyz_before);

    // Neither matrix: identity diagonals, unmarked; neither list: 0.
    Dat_record empty;
    // A value off the diagonal, to show that only the diagonal is filled in and the rest of the
    // matrix is left as it was.
    empty.xyz_to_rgb[1] = 5.0F;
    EXPECT_EQ(empty.complete_colorimetry(), 0);
    EXPECT_EQ(empty.xyz_to_rgb[0], 1.0F);
    EXPECT_EQ(empty.xyz_to_rgb[1], 5.0F);
    EXPECT_EQ(empty.rgb_to_xyz[8], 1.0F);
    EXPECT_EQ(empty.xyz_to_rgb_present, 0);

    // A singular matrix cannot be inverted.
    Dat_record singular;
    // Marks the matrix as present but leaves its initial values, which have no inverse. The
    // colours cannot be derived either, so the call returns 0 and the other matrix stays unmarked.
    singular.rgb_to_xyz_present = 1;
    singular.rgb_color_count = 3;
    EXPECT_EQ(singular.complete_colorimetry(), 0);
    EXPECT_EQ(singular.xyz_to_rgb_present, 0);
}

TEST(Dat_record, CloneIsDeepAndLeavesTheBlockGroup)
{
    Dat_record source;
    source.set_builtin();
    const String_desc text = wide("CC_TYPE=STD");
    dsc_assign_w(&source.info_text, &text);
    source.version = 4;
    source.flags |= dat_flag_chain_cmyk | (1U << 25);
    source.raw_values = {1, 2, 3};
    // Also allocates the RGB table, which the built-in content lacks; the write below depends on
    // it.
    ASSERT_EQ(source.alloc_aux_blocks(), 1U);
    source.rgb_table[7] = 77;
    source.aux_blocks[2][4368] = 9;
    // Possible because the record holds no CMY-64 table, which would occupy the same place.
    ASSERT_EQ(source.alloc_4d_table(3), 1U);
    source.k_or_4d_table[100] = 42;
    source.table3993 = std::make_unique<Dat_table3993>();
    source.table3993->last = 5;

    std::unique_ptr<Dat_record> copy;
    ASSERT_EQ(dat_clone_record(source, &copy), 1U);
    EXPECT_EQ(text_of(copy->info_text), u"CC_TYPE=STD");
    EXPECT_EQ(copy->version, 4);
    // Flag bits above 20 are not the file's: the copy keeps its own.
    EXPECT_EQ(copy->flags, (source.flags & dat_flag_header_bits) | 2U);
    EXPECT_EQ(copy->model_type, 5);
    // The source has an RGB table by now, so this shows that the clone leaves it out on purpose.
    EXPECT_FALSE(copy->has_rgb_table());
    EXPECT_EQ(copy->aux_blocks[2], nullptr);
    ASSERT_TRUE(copy->has_4d_table());
    EXPECT_EQ(copy->grid_size, 3);
    // Different addresses with equal content prove a deep copy: changing or freeing one record
    // cannot reach the other.
    EXPECT_NE(copy->k_or_4d_table.get(), source.k_or_4d_table.get());
    EXPECT_EQ(copy->k_or_4d_table[100], 42);
    EXPECT_NE(copy->knot_lists[0].x.get(), source.knot_lists[0].x.get());
    EXPECT_EQ(copy->knot_lists[9].y[2], 0.47F);
    EXPECT_EQ(copy->lab_samples[4025], -3.17F);
    EXPECT_EQ(copy->table3993->last, 5);
    EXPECT_EQ(copy->raw_values[2], 3U);
    EXPECT_EQ(copy->xyz_color_count, 24);

    // The block group goes separately; a block the source lacks is freed in the target.
    copy->aux_blocks[0] = std::make_unique<std::uint8_t[]>(dat_aux_block_capacity);
    source.aux_blocks[0].reset();
    ASSERT_EQ(dat_copy_aux_blocks(source, copy.get()), 1U);
    EXPECT_EQ(copy->rgb_table[7], 77);
    EXPECT_EQ(copy->aux_blocks[2][4368], 9);
    EXPECT_EQ(copy->aux_blocks[0], nullptr);
}

TEST(Dat_record, AllocationHelpers)
{
    Dat_record record;
    ASSERT_EQ(record.alloc_cmyk_table(), 1U);
    EXPECT_TRUE(record.has_cmyk_table());
    EXPECT_EQ(record.k_or_4d_bytes, dat_k_table_bytes);
    // The 4-D table shares the K table's place: not while a CMY-64 table is held.
    EXPECT_EQ(record.alloc_4d_table(16), 0U);

    Dat_record grid;
    // A grid needs at least 2 points per axis and at most dat_grid_max.
    for (const std::int32_t n : {1, 33, -4}) {
        EXPECT_EQ(grid.alloc_4d_table(n), 0U) << n;
    }
    ASSERT_EQ(grid.alloc_4d_table(16), 1U);
    // Size 16 is stored as 0, whereas the size 3 of the clone test is stored as 3. Code that reads
    // grid_size must take 0 with a table present as 16.
    EXPECT_EQ(grid.grid_size, 0);
    // 2048 bytes plus 4 for each node of the n x n x n x n grid: 16 gives 4 x 65536, and 2 gives 4
    // x 16 = 64.
    EXPECT_EQ(grid.k_or_4d_bytes, 2048U + 4 * 65536);
    EXPECT_EQ(dat_4d_table_bytes(2), 2048U + 64);
    EXPECT_EQ(dat_4d_table_bytes(dat_grid_max + 1), 0U);

    // Knot lists copy deeply, reusing arrays of the same count.
    Point_list a;
    Point_list b;
    Dat_record builtin;
    builtin.set_builtin();
    dat_copy_point_list(&a, builtin.knot_lists[7]);
    // The address is remembered to show that the second copy writes into the same array. A pointer
    // taken from a list stays good only while the counts match.
    const float* kept = a.x.get();
    dat_copy_point_list(&a, builtin.knot_lists[8]);
    EXPECT_EQ(a.x.get(), kept);
    EXPECT_EQ(a.count, 4);
    // Copying an empty list frees the arrays of the target.
    dat_copy_point_list(&a, b);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.x, nullptr);

    std::unique_ptr<Dat_record> made;
    EXPECT_EQ(dat_new_record(&made), 1);
    ASSERT_NE(made, nullptr);
    dat_delete_record(&made);
    EXPECT_EQ(made, nullptr);
}
