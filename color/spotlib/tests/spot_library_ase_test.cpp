// Swatch exchange files: hand-made files of every block kind, damaged ones, device swatches with and
// without a transform, and the writer read back.
#include "color/spotlib/spot_library.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "color/convdata/default_conversions.h"
#include "color/icc/cmm_dispatch.h"
#include "color/icc/transform_handle.h"
#include "color/spotlib/tests/device_profile_support.h"
#include "color/spotlib/tests/library_file_support.h"

namespace {

using library_file_test::error_of;
using library_file_test::ink_summary;

// Builds swatch exchange bytes block by block; the header's count is what the test says it is.
class Ase_bytes {
public:
    Ase_bytes& colour(const std::u16string& name, const std::string& model, std::vector<float> values,
                      std::uint16_t type = 2)
    {
        std::string data = name_field(name) + model;
        for (const float v : values) {
            data += u32(std::bit_cast<std::uint32_t>(v));
        }
        data += u16(type);
        return block(0x0001, data);
    }
    Ase_bytes& group(const std::u16string& name) { return block(0xC001, name_field(name)); }
    Ase_bytes& group_end() { return block(0xC002, ""); }
    // A block whose stored length is the data's size plus `extra` (negative: shorter than its data).
    Ase_bytes& block(std::uint16_t type, const std::string& data, std::int64_t extra = 0)
    {
        blocks_ += u16(type) + u32(static_cast<std::uint32_t>(static_cast<std::int64_t>(data.size()) + extra)) + data;
        ++count_;
        return *this;
    }
    std::string file(std::uint32_t count) const { return "ASEF" + u16(1) + u16(0) + u32(count) + blocks_; }
    std::string file() const { return file(count_); }

    static std::string u16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
    static std::string u32(std::uint32_t v)
    {
        return u16(static_cast<std::uint16_t>(v >> 16)) + u16(static_cast<std::uint16_t>(v));
    }
    static std::string name_field(const std::u16string& name)
    {
        std::string out = u16(static_cast<std::uint16_t>(name.size() + 1));
        for (const char16_t c : name) {
            out += u16(static_cast<std::uint16_t>(c));
        }
        return out + u16(0);
    }

private:
    std::string blocks_;
    std::uint32_t count_ = 0;
};

std::array<float, 3> lab_of(const CSpotTint& entry)
{
    std::array<float, 3> lab{};
    entry.GetLab(lab);
    return lab;
}

std::array<float, 4> cmyk_of(const CSpotTint& entry)
{
    std::array<float, 8> channels{};
    entry.GetChannels(channels.data(), 8);
    return {channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace

class SpotLibraryAse : public library_file_test::LibraryFiles {
protected:
    // Reads the bytes from a file into the library; the reader's answer.
    bool read_ase(const std::string& bytes, const std::string& name = "swatches.ase")
    {
        const std::u16string file = file_with(bytes, name);
        return library_.ReadAse(&text_test::W(file));
    }
    const CSpotInk* ink(const std::u16string& name)
    {
        for (const CSpotInk& spot : library_.spots) {
            if (text_test::str_w(spot.name) == name) {
                return &spot;
            }
        }
        return nullptr;
    }

    CSpotcolorGradFileBase library_;
};

// Lab swatches in and out of a group: L scaled from 0..1, the group's name before the colour's, the
// same name twice going into the same ink's one 100 % entry.
TEST_F(SpotLibraryAse, LabSwatchesGroupsAndRepeatedNames)
{
    library_.AppendSpotWithTint("Kept", 50.0F, nullptr);
    Ase_bytes ase;
    ase.group(u"Brand")
        .colour(u"Red", "LAB ", {0.5F, 10.0F, -20.0F}, 0)
        .group_end()
        .colour(u"Red", "LAB ", {0.25F, 1.0F, 2.0F})
        .colour(u"Red", "LAB ", {0.75F, 3.0F, 4.0F})
        .group(u"")
        .colour(u"Caf\u00E9", "LAB ", {0.9F, 0.0F, 0.0F});
    ASSERT_TRUE(read_ase(ase.file()));

    EXPECT_EQ(ink_summary(library_),
              (std::vector<std::string>{"Kept: 50", "Brand: Red: 100", "Red: 100", "Caf\xE9: 100"}));
    EXPECT_EQ(lab_of(ink(u"Brand: Red")->tints[0]), (std::array<float, 3>{50.0F, 10.0F, -20.0F}));
    EXPECT_EQ(lab_of(ink(u"Red")->tints[0]), (std::array<float, 3>{75.0F, 3.0F, 4.0F}));
    EXPECT_EQ(text_test::str_w(library_.file_path), path("swatches.ase"));
    EXPECT_EQ(error_of(library_), "");  // the walk ended with the file (an open group is no fault)
}

// Whatever ends the walk early refuses the file, saying why: the swatches read before it are not
// kept, and the library stays as it was.
TEST_F(SpotLibraryAse, DamagedOrUnknownBlocksEndTheWalkWithAMessage)
{
    const auto first = [] { return Ase_bytes().colour(u"First", "LAB ", {0.5F, 0.0F, 0.0F}); };
    const std::string name_past_block = Ase_bytes::u16(200) + "ab";
    struct Case {
        const char* label;
        std::string bytes;
        std::string message;  // after "file <path>; "
    };
    const Case cases[] = {
        {"group in a group", first().group(u"A").group(u"B").colour(u"X", "LAB ", {1, 0, 0}).file(),
         "block 2: a group starts inside group \"A\""},
        {"group end outside a group", first().group_end().colour(u"X", "LAB ", {1, 0, 0}).file(),
         "block 1: a group ends outside a group"},
        {"unknown block type", first().block(0x0002, "xyz").colour(u"X", "LAB ", {1, 0, 0}).file(),
         "block 1: unknown block type 00000002"},
        {"unknown model", first().colour(u"X", "HSB ", {1, 0, 0}).file(), "block 1: unknown colour model \"HSB \""},
        {"block longer than the file", first().block(0x0001, "short", 100).file(), "block 1 does not fit in the file"},
        {"more blocks announced than held", first().file(5), "block 1 does not fit in the file"},
        {"length word cut off", first().file(2) + std::string("\x00\x01\x00", 3), "block 1 does not fit in the file"},
        {"name past its block", first().block(0x0001, name_past_block).file(),
         "block 1: its name or values run past its length"},
        {"values past their block",
         first().block(0x0001, Ase_bytes::name_field(u"V") + "LAB " + std::string(8, '\0')).file(),
         "block 1: its name or values run past its length"},
        {"group name past its block", first().block(0xC001, name_past_block).file(),
         "block 1: its name or values run past its length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        library_.spots.remove_all();
        library_.AppendSpotWithTint("Kept", 50.0F, nullptr);
        dsc_clear_w(&library_.error_text);
        dsc_clear_w(&library_.file_path);
        ASSERT_FALSE(read_ase(c.bytes));
        EXPECT_EQ(ink_summary(library_), std::vector<std::string>{"Kept: 50"});
        EXPECT_TRUE(dsc_is_empty_w(&library_.file_path));
        EXPECT_EQ(error_of(library_), "file " + text_test::narrow(path("swatches.ase")) + "; " + c.message);
    }
}

// A block is left by its stored length: bytes a writer adds after the colour type are passed over.
TEST_F(SpotLibraryAse, BlocksAreLeftByTheirStoredLength)
{
    Ase_bytes ase;
    const std::string padded = Ase_bytes::name_field(u"Padded") + "LAB " +
                               Ase_bytes::u32(std::bit_cast<std::uint32_t>(0.5F)) + std::string(8, '\0') +
                               Ase_bytes::u16(2) + "trailing bytes";
    ase.block(0x0001, padded).block(0xC001, Ase_bytes::name_field(u"G") + "pad").colour(u"Next", "LAB ", {0.1F, 0, 0});
    ASSERT_TRUE(read_ase(ase.file()));
    EXPECT_EQ(ink_summary(library_), (std::vector<std::string>{"Padded: 100", "G: Next: 100"}));
    EXPECT_EQ(error_of(library_), "");
}

TEST_F(SpotLibraryAse, FilesThatAreNotSwatchExchangeOrCannotBeRead)
{
    library_.AppendSpotWithTint("Kept", 100.0F, nullptr);
    // Another file, a header cut short or nothing at all: refused, nothing read, the path as it was.
    for (const std::string& bytes : {std::string("ASEX") + std::string(8, '\0'), std::string("ASEF\0\1", 6),
                                     std::string("hello"), std::string()}) {
        dsc_clear_w(&library_.error_text);
        ASSERT_FALSE(read_ase(bytes));
        EXPECT_EQ(ink_summary(library_), std::vector<std::string>{"Kept: 100"});
        EXPECT_TRUE(dsc_is_empty_w(&library_.file_path));
        EXPECT_EQ(error_of(library_),
                  "file " + text_test::narrow(path("swatches.ase")) + " is not a swatch exchange file");
    }
    // An empty swatch file (no blocks) reads, giving nothing.
    ASSERT_TRUE(read_ase(std::string("ASEF\0\1\0\0", 8) + std::string(4, '\0')));
    EXPECT_EQ(ink_summary(library_), std::vector<std::string>{"Kept: 100"});

    // A file that cannot be read leaves the library as it was, its path included.
    dsc_assign_cstr_w(&library_.file_path, u"before.ase");
    const std::u16string missing = path("absent.ase");
    EXPECT_FALSE(library_.ReadAse(&text_test::W(missing)));
    String_desc expected(dsc_type_w);
    fao_format_msg_w(&expected, zazo_errreafil);
    EXPECT_EQ(error_of(library_), text_test::narrow(text_test::str_w(expected)));
    EXPECT_EQ(text_test::str_w(library_.file_path), u"before.ase");
    EXPECT_EQ(library_.spots.size(), 1);
}

// Without a device transform every device swatch is passed over by name, and reading goes on.
TEST_F(SpotLibraryAse, DeviceSwatchesWithoutATransformAreSkippedByName)
{
    Ase_bytes ase;
    ase.colour(u"Cyan", "CMYK", {1, 0, 0, 0})
        .colour(u"Screen", "RGB ", {1, 0, 0})
        .group(u"Greys")
        .colour(u"Mid", "Gray", {0.5F})
        .group_end()
        .colour(u"NaN", "LAB ", {std::nanf(""), 0, 0})
        .colour(u"Lab", "LAB ", {0.5F, 0, 0});
    ASSERT_TRUE(read_ase(ase.file()));
    EXPECT_EQ(ink_summary(library_), std::vector<std::string>{"Lab: 100"});
    const std::string head = "file " + text_test::narrow(path("swatches.ase")) + "; swatch ";
    EXPECT_EQ(error_of(library_), head + "\"Cyan\" skipped: no device transform for its CMYK values\r\n" + head +
                                      "\"Screen\" skipped: no device transform for its RGB values\r\n" + head +
                                      "\"Greys: Mid\" skipped: no device transform for its Gray values\r\n" + head +
                                      "\"NaN\" skipped: a value is not a finite number");
}

// With a printer profile's transform the device values become the entry's CMYK and the profile's Lab.
TEST_F(SpotLibraryAse, DeviceSwatchesThroughATransform)
{
    ASSERT_TRUE(cond_ok(cmm_init_default()));
    {
        const device_profile_test::Device_transform transform(device_profile_test::printer_profile(4));
        ASSERT_NE(transform.get(), nullptr);
        library_.SetDeviceTransform(transform.get());

        std::array<float, 4> ymck{};
        cc_default_rgb_to_cmyk(std::array<float, 3>{255.0F, 0.0F, 0.0F}, ymck);
        const std::array<float, 4> red = {ymck[2], ymck[1], ymck[0], ymck[3]};
        Ase_bytes ase;
        ase.colour(u"Ink", "CMYK", {0.1F, 0.2F, 0.3F, 0.4F})
            .colour(u"Red", "RGB ", {1, 0, 0})
            .colour(u"Grey", "Gray", {0.25F});
        ASSERT_TRUE(read_ase(ase.file()));
        EXPECT_EQ(error_of(library_), "");
        struct Expected {
            const char16_t* name;
            std::array<float, 4> cmyk;
        };
        for (const Expected& e :
             {Expected{u"Ink", {10, 20, 30, 40}}, Expected{u"Red", red}, Expected{u"Grey", {0, 0, 0, 75}}}) {
            SCOPED_TRACE(text_test::narrow(e.name));
            const CSpotInk* spot = ink(e.name);
            ASSERT_NE(spot, nullptr);
            ASSERT_EQ(spot->tints.size(), 1);
            const CSpotTint& entry = spot->tints[0];
            EXPECT_EQ(entry.GetTint(), 100.0F);
            const std::array<float, 4> cmyk = cmyk_of(entry);
            double fractions[4] = {};
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_NEAR(cmyk[i], e.cmyk[i], 1e-3) << i;
                fractions[i] = cmyk[i] / 100.0;
            }
            const std::array<double, 3> want = device_profile_test::model_lab(fractions, 4);
            const std::array<float, 3> lab = lab_of(entry);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(lab[k], want[k], 0.05) << k;
            }
        }
        library_.SetDeviceTransform(nullptr);
    }
    icc_clear_transform_cache();
}

// A value a float holds that does not once scaled as the library keeps it (L x 100, CMYK x 100, RGB
// x 255) is passed over as a value that is not a finite number is, and the rest of the file is read.
TEST_F(SpotLibraryAse, ValuesBeyondTheFloatRangeOnceScaledAreSkipped)
{
    ASSERT_TRUE(cond_ok(cmm_init_default()));
    {
        const device_profile_test::Device_transform transform(device_profile_test::printer_profile(4));
        ASSERT_NE(transform.get(), nullptr);
        library_.SetDeviceTransform(transform.get());
        Ase_bytes ase;
        ase.colour(u"Bright", "LAB ", {3e37F, 0, 0})
            .colour(u"Deep", "CMYK", {0, 0, 0, 3e37F})
            .colour(u"Glare", "RGB ", {0, 2e36F, 0})
            .colour(u"Kept", "LAB ", {0.5F, 0, 0})
            .colour(u"Ink", "CMYK", {0.1F, 0.2F, 0.3F, 0.4F});
        ASSERT_TRUE(read_ase(ase.file()));
        EXPECT_EQ(ink_summary(library_), (std::vector<std::string>{"Kept: 100", "Ink: 100"}));
        const std::string head = "file " + text_test::narrow(path("swatches.ase")) + "; swatch \"";
        const std::string tail = "\" skipped: a value is not a finite number";
        EXPECT_EQ(error_of(library_),
                  head + "Bright" + tail + "\r\n" + head + "Deep" + tail + "\r\n" + head + "Glare" + tail);
        library_.SetDeviceTransform(nullptr);
    }
    icc_clear_transform_cache();
}

// Only inks with a 100 % entry are written, as Lab spot swatches; reading the file back gives them again.
TEST_F(SpotLibraryAse, WrittenFilesReadBack)
{
    CSpotcolorGradFileBase source;
    source.AppendSpotWithTint("Gold", 100.0F, nullptr)->SetLab(std::array<float, 3>{80.0F, 5.0F, 60.0F});
    source.AppendSpotWithTint("Tint only", 50.0F, nullptr)->SetLab(std::array<float, 3>{1.0F, 2.0F, 3.0F});
    CSpotInk* blue = nullptr;
    source.AppendSpotWithTint("Blue", 40.0F, &blue);
    blue->GetOrAddTint(100.0F)->SetLab(std::array<float, 3>{30.0F, 10.0F, -50.0F});
    dsc_assign_cstr_w(&source.file_path, u"kept.scg");
    source.SetModified(1);

    const std::u16string file = path("out.ase");
    ASSERT_TRUE(source.WriteAse(&text_test::W(file)));
    EXPECT_EQ(text_test::str_w(source.file_path), u"kept.scg");
    EXPECT_TRUE(source.IsModified());

    const auto f = [](float v) { return Ase_bytes::u32(std::bit_cast<std::uint32_t>(v)); };
    const std::string gold_block = Ase_bytes::u16(1) + Ase_bytes::u32(2 * 4 + 22) + Ase_bytes::name_field(u"Gold") +
                                   "LAB " + f(0.8F) + f(5.0F) + f(60.0F) + Ase_bytes::u16(1);
    const std::string bytes = read("out.ase");
    EXPECT_EQ(bytes.substr(0, 12), "ASEF" + Ase_bytes::u16(1) + Ase_bytes::u16(0) + Ase_bytes::u32(2));
    EXPECT_EQ(bytes.substr(12, gold_block.size()), gold_block);
    EXPECT_EQ(bytes.size(), 12 + (6 + 30) + (6 + 30));

    ASSERT_TRUE(library_.ReadAse(&text_test::W(file)));
    EXPECT_EQ(ink_summary(library_), (std::vector<std::string>{"Gold: 100", "Blue: 100"}));
    // L goes through L / 100 and back in single precision.
    for (const auto& [name, want] : {std::pair{u"Gold", std::array<float, 3>{80.0F, 5.0F, 60.0F}},
                                     std::pair{u"Blue", std::array<float, 3>{30.0F, 10.0F, -50.0F}}}) {
        const std::array<float, 3> lab = lab_of(ink(name)->tints[0]);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(lab[k], want[k], 1e-4) << k;
        }
    }

    EXPECT_FALSE(source.WriteAse(&text_test::W(path("no_such_folder/out.ase"))));
}

TEST_F(SpotLibraryAse, NamesBeyondAsciiReadBackAsWritten)
{
    // Names ANSI holds, names it cannot hold, one whose ANSI bytes would read as UTF-8, and names
    // ending in a letter whose ANSI byte leads a UTF-8 sequence; 10,000 of them.
    const std::vector<std::u16string> samples{u"Ros\u00E9",        u"Wei\u00DF",    u"\u65E5\u672C", u"\u00C3\u00A9",
                                              u"Rot \u0420\u043E", u"\xD83D\xDE00", u"Gold"};
    CSpotcolorGradFileBase source;
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < 10000; ++i) {
        const std::u16string& sample = samples[i % samples.size()];
        names.push_back(i < samples.size() ? sample : text_test::widen(std::to_string(i)) + u" " + sample);
        source.AppendSpotWithTint(&text_test::W(names.back()), 100.0F, nullptr)
            ->SetLab(std::array<float, 3>{50.0F, 0.0F, 0.0F});
    }
    const std::u16string file = path("names.ase");
    ASSERT_TRUE(source.WriteAse(&text_test::W(file)));
    ASSERT_TRUE(library_.ReadAse(&text_test::W(file)));
    ASSERT_EQ(library_.spots.size(), static_cast<std::int32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(text_test::str_w(library_.spots[static_cast<std::int32_t>(i)].name), names[i]) << i;
    }
}
