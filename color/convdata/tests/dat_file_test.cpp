/*
 * Checks the reader of binary DAT files by writing synthetic files to a test folder and reading
 * them back. A test describes a file in a Dat_spec, build() turns it into a byte image, put16()
 * and put32() may then overwrite single header or directory fields, and the written path goes to
 * one of the readers or to the usage probe. The four readers share one signature and differ in how
 * many blocks they load. They return 1 on success, whereas the probe returns 0. A failed read may
 * still hand back a record, so the tests check status and record separately.
 */
#include "color/convdata/dat_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "color/convdata/tests/dat_test_support.h"

using dat_fixture::Dat_layout;
using dat_fixture::Dat_spec;
using dat_fixture::put16;
using dat_fixture::put32;
using namespace dat_test;

namespace {

// Each element is its index times the scale, so one element read back shows that the block was
// read at the right offset: with a scale of 0.001, element 4025 is 4.025.
std::vector<float> ramp(std::size_t n, float scale)
{
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = scale * static_cast<float>(i);
    }
    return values;
}

// The values count up and wrap after 255, hence the cast. Different first values tell the blocks
// apart.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first)
{
    std::vector<std::uint8_t> block(n);
    for (std::size_t i = 0; i < n; ++i) {
        block[i] = static_cast<std::uint8_t>(first + i);
    }
    return block;
}

// A version-5 file with every block: knot lists, sample tables, the 3993-byte table, the RGB table,
// auxiliary and opaque blocks, a CMY-64 correction and an info text.
Dat_spec full_spec()
{
    Dat_spec spec;
    spec.knot_lists = {{{0.0F, 0.5F, 1.0F}, {0.0F, 0.25F, 1.0F}}};
    spec.xyz_samples = ramp(4026, 0.001F);
    spec.lab_samples = ramp(4026, 0.01F);
    // 998 reals of four bytes are 3992 bytes. The single byte set next makes up the 3993.
    spec.table3993 = ramp(998, 0.5F);
    spec.table3993_last = 0xAB;
    spec.rgb_table = bytes(0x100000, 1);
    // The second block is left empty so that a gap between present blocks is covered too.
    spec.aux_blocks = {bytes(4096, 2), {}, bytes(4096, 4), bytes(4096, 5)};
    spec.opaque1 = bytes(0x40000, 6);
    spec.opaque2 = bytes(143748, 7);
    spec.cmyk_table = bytes(0x100000, 8);
    // Next to a CMY-64 table this block is the 256-byte K table. Without one, the reader takes the
    // same block for a 4D table.
    spec.k_or_4d_table = bytes(256, 9);
    spec.info_text = "CC_TYPE=STD";
    return spec;
}

using Reader = Cond_value (*)(const String_desc*, std::unique_ptr<Dat_record>*);

}  // namespace

TEST(Dat_read, VaxWordsOfTheFile)
{
    // The half with sign and exponent sits in the low 16 bits, and the exponent field is 2 higher
    // than in IEEE. 100.0 is 0x42C80000 in IEEE, so its upper half 0x42C8 becomes 0x43C8 here.
    EXPECT_EQ(dat_vax_to_float(0x00004080), 1.0F);
    EXPECT_EQ(dat_vax_to_float(0), 0.0F);
    EXPECT_EQ(dat_float_to_vax(100.0F), 0x000043C8U);
}

TEST(Dat_read, SmallestFileReadsAsAnEmptyRecord)
{
    const Dat_folder files;
    std::string image = dat_fixture::build(minimal_spec());
    // The size is checked before the fixed field offsets below are overwritten.
    ASSERT_EQ(image.size(), 1332U);
    // No directory and no float blocks; the table-offset block stays where the header is zero.
    for (const std::size_t field : {20, 28, 32, 36, 40, 64}) {
        put16(image, field, 0);
    }
    const String_desc path = files.write("plain.dat", image);
    std::unique_ptr<Dat_record> record;
    ASSERT_EQ(dat_read_full(&path, &record), 1U);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->version, 3);
    EXPECT_FALSE(record->has_rgb_table());
    EXPECT_EQ(record->xyz_samples, nullptr);
    EXPECT_EQ(record->cmyk_table, nullptr);
    EXPECT_EQ(record->k_or_4d_table, nullptr);
    for (const Point_list& list : record->knot_lists) {
        EXPECT_EQ(list.count, 0);
    }
    EXPECT_TRUE(dsc_is_empty_w(&record->info_text));
    EXPECT_EQ(record->xyz_to_rgb_present, 0);
    EXPECT_EQ(record->xyz_color_count, 0);
}

TEST(Dat_read, HeaderFieldsGoIntoTheRecord)
{
    const Dat_folder files;
    Dat_spec spec = minimal_spec(4);
    spec.flags_a = 0x5A;
    spec.flags_b = 0xC3;
    spec.model_type = 4;
    spec.usage = 0xFF;  // bits 5-7 are not read
    spec.raw_values = {0x11223344, 0xFFFFFFFF, 7};
    spec.grid_size = 9;
    spec.rgb_to_xyz = {0.5F, 0.25F, 0.125F, 1, 2, 3, 4, 5, -6};
    spec.rgb_colors = {0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F};
    std::string image = dat_fixture::build(spec);
    // A float block of 3 bytes holds no real.
    put16(image, 30, 3);
    const String_desc path = files.write("header.dat", image);

    std::unique_ptr<Dat_record> record;
    ASSERT_EQ(dat_read_info(&path, &record), 1U);
    EXPECT_EQ(record->version, 4);
    // The three bytes are packed into one word, with only the low five bits of usage: 0x5A, 0xC3
    // and 0x1F give 0x1FC35A.
    EXPECT_EQ(record->flags, 0x5AU | (0xC3U << 8) | (0x1FU << 16));
    EXPECT_EQ(record->model_type, 4);
    EXPECT_EQ(record->raw_values, (std::array<std::uint32_t, 3>{0x11223344, 0xFFFFFFFF, 7}));
    EXPECT_EQ(record->grid_size, 9);
    // Three bytes cannot hold one four-byte real, so the matrix counts as absent and the read
    // still succeeds. A length of 40 in the same field is refused in HostileFilesAreRefused.
    EXPECT_EQ(record->xyz_to_rgb_present, 0);
    EXPECT_EQ(record->rgb_to_xyz_present, 1);
    EXPECT_EQ(record->rgb_to_xyz[8], -6.0F);
    EXPECT_EQ(record->rgb_to_xyz[1], 0.25F);
    // The count is in reals, not in colours of three components.
    EXPECT_EQ(record->rgb_color_count, 6);
    EXPECT_EQ(record->rgb_colors[5], 0.6F);
    EXPECT_EQ(record->xyz_color_count, 0);
}

TEST(Dat_read, LargerHeaderHoldsBlocksPast1332)
{
    const Dat_folder files;
    Dat_spec spec = minimal_spec(5);
    // Each list of 81 reals takes 324 bytes, 972 for the three, and the larger header makes room
    // for them.
    spec.header_size = 2000;
    spec.xyz_colors = ramp(81, 0.01F);
    spec.rgb_colors = ramp(81, 0.02F);
    spec.extra_colors = ramp(81, 0.03F);
    const String_desc path = files.write("large.dat", dat_fixture::build(spec));
    std::unique_ptr<Dat_record> record;
    ASSERT_EQ(dat_read_model(&path, &record), 1U);
    EXPECT_EQ(record->extra_color_count, 81);
    EXPECT_FLOAT_EQ(record->extra_colors[80], 2.4F);
    EXPECT_FLOAT_EQ(record->rgb_colors[80], 1.6F);
}

TEST(Dat_read, DirectoryFillsTheFirstTenKnotLists)
{
    const Dat_folder files;
    Dat_spec spec = minimal_spec(3);
    for (int i = 0; i < 14; ++i) {
        // Sixteenths are exact in binary, so the values can be compared with EXPECT_EQ. List 5
        // carries 0.3125 in both x and y, which would expose a list stored under the wrong index.
        const auto v = static_cast<float>(i) / 16.0F;
        spec.knot_lists.push_back(i == 2 ? dat_fixture::Knots{} : dat_fixture::Knots{{0.0F, v, 1.0F}, {v, 0.5F, 1.0F}});
    }
    const String_desc path = files.write("knots.dat", dat_fixture::build(spec));
    std::unique_ptr<Dat_record> record;
    ASSERT_EQ(dat_read_model(&path, &record), 1U);
    for (int i = 0; i < dat_knot_list_count; ++i) {
        const Point_list& list = record->knot_lists[static_cast<std::size_t>(i)];
        // The empty list keeps its place: the lists after it must not move up by one.
        if (i == 2) {
            EXPECT_EQ(list.count, 0);
            continue;
        }
        ASSERT_EQ(list.count, 3) << i;
        EXPECT_EQ(list.x[1], static_cast<float>(i) / 16.0F);
        EXPECT_EQ(list.y[0], static_cast<float>(i) / 16.0F);
        EXPECT_EQ(list.y[2], 1.0F);
    }
}

TEST(Dat_read, ReadersReadTheirBlocks)
{
    const Dat_folder files;
    const String_desc path = files.write("full.dat", dat_fixture::build(full_spec()));
    struct Case {
        const char* name;
        Reader reader;
        bool knots, samples, table3993, rgb, opaque, cmyk;
    };
    // The flags say which groups of blocks each reader loads. The auxiliary blocks go with the RGB
    // table, and the info text is read by all four.
    const Case cases[] = {
        {"full", dat_read_full, true, true, true, true, true, true},
        {"with rgb table", dat_read_with_rgb_table, true, true, false, true, false, false},
        {"model", dat_read_model, true, true, false, false, false, false},
        {"info", dat_read_info, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Dat_record> record;
        ASSERT_EQ(c.reader(&path, &record), 1U);
        EXPECT_EQ(record->knot_lists[0].count, c.knots ? 3 : 0);
        EXPECT_EQ(record->lab_samples != nullptr, c.samples);
        EXPECT_EQ(record->table3993 != nullptr, c.table3993);
        EXPECT_EQ(record->has_rgb_table(), c.rgb);
        EXPECT_EQ(record->aux_blocks[0] != nullptr, c.rgb);
        // The spec leaves this block empty, so it is null whichever reader ran.
        EXPECT_EQ(record->aux_blocks[1], nullptr);
        EXPECT_EQ(record->opaque2 != nullptr, c.opaque);
        EXPECT_EQ(record->has_cmyk_table(), c.cmyk);
        EXPECT_EQ(text_of(record->info_text), u"CC_TYPE=STD");
    }

    std::unique_ptr<Dat_record> record;
    ASSERT_EQ(dat_read_full(&path, &record), 1U);
    EXPECT_FLOAT_EQ(record->xyz_samples[4025], 4.025F);
    EXPECT_FLOAT_EQ(record->lab_samples[1], 0.01F);
    EXPECT_EQ(record->table3993->reals[997], 498.5F);
    EXPECT_EQ(record->table3993->last, 0xAB);
    // The expected bytes follow the wrap in bytes(): 1 + 0xFFFFF is 0x100000, whose low byte is 0.
    // The last byte of opaque2 is likewise 138, and that of the K table 8.
    EXPECT_EQ(record->rgb_table[0x100000 - 1], static_cast<std::uint8_t>(1 + 0xFFFFF));
    EXPECT_EQ(record->aux_blocks[3][4095], static_cast<std::uint8_t>(5 + 4095));
    EXPECT_EQ(record->opaque1[0], 6);
    EXPECT_EQ(record->opaque2[143747], static_cast<std::uint8_t>(7 + 143747));
    EXPECT_EQ(record->cmyk_table[5], 13);
    EXPECT_EQ(record->k_or_4d_table[255], static_cast<std::uint8_t>(9 + 255));
}

TEST(Dat_read, CorrectionTablesOnlyFromVersionFive)
{
    const Dat_folder files;
    struct Case {
        std::uint8_t version;
        bool cmyk_offset, second_offset;
        bool cmy64, table_4d;
    };
    // In version 5 both offsets together mean a CMY-64 table with its K table, and the second
    // alone means a 4D table. The first alone yields neither. Version 4 ignores both offsets.
    const Case cases[] = {
        {5, true, true, true, false},   {5, false, true, false, true}, {5, true, false, false, false},
        {4, false, true, false, false}, {4, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int{c.version} << " offsets " << c.cmyk_offset
                                        << c.second_offset);
        Dat_spec spec = minimal_spec(c.version);
        spec.grid_size = 3;
        if (c.cmyk_offset) {
            spec.cmyk_table = bytes(0x100000, 1);
        }
        if (c.second_offset) {
            // A 4D table is 2048 bytes plus four bytes for each grid node. With grid size 3 that
            // is 3 to the fourth power, 81 nodes, so 2372 bytes in all.
            spec.k_or_4d_table = bytes(c.cmyk_offset ? 256 : 2048 + 4 * 81, 2);
        }
        const String_desc path = files.write("gate.dat", dat_fixture::build(spec));
        std::unique_ptr<Dat_record> record;
        ASSERT_EQ(dat_read_full(&path, &record), 1U);
        EXPECT_EQ(record->has_cmyk_table(), c.cmy64);
        EXPECT_EQ(record->has_4d_table(), c.table_4d);
        if (c.table_4d) {
            EXPECT_EQ(record->k_or_4d_bytes, 2048U + 4 * 81);
            EXPECT_EQ(record->grid_size, 3);
        }
        // A CMY-64 table without its partner is not kept: both pointers stay null and the read
        // still succeeds.
        if (!c.cmy64 && !c.table_4d) {
            EXPECT_EQ(record->cmyk_table, nullptr);
            EXPECT_EQ(record->k_or_4d_table, nullptr);
        }
    }
}

TEST(Dat_read, InfoTextIsUtf8OrAnsiByFlag)
{
    const Dat_folder files;
    for (const bool utf8 : {true, false}) {
        Dat_spec spec = minimal_spec(3);
        // Bit 0x10 of the usage byte selects UTF-8 and appears in the record's flags as
        // dat_flag_utf8_info.
        spec.usage = utf8 ? 0x10 : 0;
        // The bytes C3 BC are one letter in UTF-8 and two in Windows-1252, so the result shows
        // which decoding ran.
        spec.info_text = "Gr\xC3\xBCn \x80";
        const String_desc path = files.write("text.dat", dat_fixture::build(spec));
        std::unique_ptr<Dat_record> record;
        ASSERT_EQ(dat_read_info(&path, &record), 1U);
        // Windows-1252 reads 0x80 as the euro sign; the lone 0x80 in UTF-8 is a stray byte.
        EXPECT_EQ(text_of(record->info_text), utf8 ? std::u16string(u"Gr\u00fcn \uff80") : u"Gr\u00c3\u00bcn \u20ac")
            << utf8;
        EXPECT_EQ((record->flags & dat_flag_utf8_info) != 0, utf8);
    }
}

TEST(Dat_read, HostileFilesAreRefused)
{
    const Dat_folder files;
    Dat_spec base = full_spec();
    base.knot_lists.push_back({{0.0F, 1.0F}, {0.0F, 1.0F}});
    Dat_layout layout;
    // The layout receives the offsets at which build() placed the directory and the table offsets,
    // so the damage below hits the intended fields.
    const std::string good = dat_fixture::build(base, &layout);
    const auto size = static_cast<std::uint32_t>(good.size());

    struct Case {
        const char* defect;
        std::function<void(std::string&)> damage;
        Cond_value status;
        bool record;
    };
    // Status 0 means that fields contradict each other or lie outside the allowed range. rms_eof
    // means that a read starts at or past the end of the file, and rms_rer that it starts inside
    // but runs over the end. The record is missing when the header itself was refused, and
    // present, though incomplete, when a later block failed.
    const std::vector<Case> cases = {
        {"empty file", [](std::string& f) { f.clear(); }, rms_eof, false},
        {"shorter than a header", [](std::string& f) { f.resize(1000); }, rms_rer, false},
        {"size word past the file",
         [](std::string& f) {
             // The file is longer than the smallest header but shorter than the 2000 bytes its
             // size word claims.
             f.resize(1500);
             put16(f, 8, 2000);
         },
         rms_rer, false},
        {"version 2", [](std::string& f) { f[11] = 2; }, 0, false},
        {"version 6", [](std::string& f) { f[11] = 6; }, 0, false},
        {"matrix block of 40 bytes", [](std::string& f) { put16(f, 30, 40); }, 0, false},
        {"colour list of 328 bytes", [](std::string& f) { put16(f, 42, 328); }, 0, false},
        {"float block across the header end",
         [](std::string& f) {
             // The block would end at 1320 + 36 = 1356, past the header's 1332 bytes.
             put16(f, 32, 1320);
             put16(f, 34, 36);
         },
         0, false},
        {"directory across the header end",
         [](std::string& f) {
             put16(f, 20, 1328);
             put16(f, 22, 24);
         },
         0, true},
        {"table offsets across the header end", [](std::string& f) { put16(f, 24, 1320); }, 0, true},
        {"negative knot count", [&](std::string& f) { put32(f, layout.directory + 8, 0xFFFFFFFF); }, 0, true},
        {"knot count past the file", [&](std::string& f) { put32(f, layout.directory + 8, 0x10000000); }, rms_rer,
         true},
        {"knot offset past the file", [&](std::string& f) { put32(f, layout.directory, size + 4); }, rms_eof, true},
        {"sample table across the end", [&](std::string& f) { put32(f, 68, size - 100); }, rms_rer, true},
        {"rgb table across the end", [&](std::string& f) { put32(f, layout.table_offsets, size - 10); }, rms_rer, true},
        {"opaque block past the end", [&](std::string& f) { put32(f, 92, size); }, rms_eof, true},
        {"info text longer than the file", [](std::string& f) { put32(f, 4, 0x7FFFFFFF); }, rms_rer, true},
        {"truncated in the K table", [](std::string& f) { f.resize(f.size() - 20); }, rms_rer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defect);
        // Each case damages a fresh copy, so defects do not add up from one case to the next.
        std::string image = good;
        c.damage(image);
        const String_desc path = files.write("hostile.dat", image);
        std::unique_ptr<Dat_record> record;
        EXPECT_EQ(dat_read_full(&path, &record), c.status);
        EXPECT_EQ(record != nullptr, c.record);
    }
}

TEST(Dat_read, FourDimensionalGridSizeIsChecked)
{
    const Dat_folder files;
    struct Case {
        std::uint32_t stored;
        std::size_t block_bytes;
        Cond_value status;
    };
    // The block is 2048 bytes plus four for each node, and the node count is the grid size to the
    // fourth power: 2 gives 16 and 32 gives 1048576. Sizes from 2 to 32 are accepted. 33 comes
    // with too short a block, yet the status is 0 and not rms_rer, so it is the grid size that is
    // refused and not the read.
    const Case cases[] = {
        {0, 2048 + 4 * 65536, 1},  // 0 means 16
        {2, 2048 + 4 * 16, 1},    {32, 2048 + 4 * 1048576, 1}, {1, 2048 + 4, 0},
        {33, 2048 + 4 * 16, 0},   {0x80000000U, 2048, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Dat_spec spec = minimal_spec(5);
        spec.grid_size = c.stored;
        spec.k_or_4d_table.assign(c.block_bytes, 3);
        const String_desc path = files.write("grid.dat", dat_fixture::build(spec));
        std::unique_ptr<Dat_record> record;
        EXPECT_EQ(dat_read_full(&path, &record), c.status);
        // A refused table fails the read but leaves the record in place, without the 4D table.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->has_4d_table(), c.status == 1);
    }
}

TEST(Dat_probe, ReadableFilesAnswerZeroWithTheirUsage)
{
    const Dat_folder files;
    Dat_spec spec = minimal_spec(4);
    spec.usage = 0x01;
    files.write("dulvent.DAT", dat_fixture::build(spec));
    spec.usage = 0x02;
    files.write("corvane.dat", dat_fixture::build(spec));
    // The content is valid, so only the extension can make the probe refuse this file.
    files.write("corvane.txt", dat_fixture::build(spec));
    spec.version = 6;
    files.write("six.dat", dat_fixture::build(spec));

    struct Case {
        const char* name;
        Cond_value status;
        std::int32_t dulvent, corvane;
    };
    const Case cases[] = {
        {"dulvent.DAT", 0, 1, 0},
        {"corvane.dat", 0, 0, 1},
        {"corvane.txt", zazo_not_kelm_dat, 0, 0},
        {"six.dat", zazo_not_kelm_dat, 0, 0},
        {"missing.DAT", zazo_not_kelm_dat, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const String_desc path = files.path(c.name);
        // Neither 0 nor 1, so the checks below prove that both outputs are written even when the
        // probe refuses the file.
        std::int32_t dulvent = 7;
        std::int32_t corvane = 7;
        EXPECT_EQ(dat_probe_usage(&path, &dulvent, &corvane), c.status);
        EXPECT_EQ(dulvent, c.dulvent);
        EXPECT_EQ(corvane, c.corvane);
    }
    // The extension test ignores case, and outputs are optional.
    const String_desc mixed = files.path("CORVANE.dAt");
    files.write("CORVANE.dAt", dat_fixture::build(minimal_spec(3)));
    EXPECT_EQ(dat_probe_usage(&mixed, nullptr, nullptr), 0U);
    // The name is shorter than the four characters of the extension with its dot, so the
    // comparison must not reach before its start.
    const String_desc short_name = wide("DAT");
    EXPECT_EQ(dat_probe_usage(&short_name, nullptr, nullptr), zazo_not_kelm_dat);
}
