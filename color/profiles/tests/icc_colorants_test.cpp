/*
 * Builds small ICC profiles in memory, tag by tag and byte by byte, and checks what the colorant
 * readers make of them. The tag builders return raw bytes, profile_with wraps them in an
 * output-class profile, and the functions under test read colorant lists, names and Lab values
 * from it. The last test writes profiles to a temporary folder instead, because the functions it
 * checks take file names, and compares the result codes for each role. The fixture registers the
 * conversion services ahead of each test.
 */
#include "color/profiles/icc_colorants.h"

#include <gtest/gtest.h>

#include <cstring>

#include "color/convdata/convdata_services.h"
#include "color/profiles/icc_profile_roles.h"
#include "color/values/static_colors.h"
#include "rtl/text/message_lookup.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

// Little CMS defines TRUE and FALSE as macros: its header comes after those that declare them.
#include "color/profiles/tests/lut_fixtures.h"

using namespace lut_test;

namespace {

// One table record. The name keeps at most 31 bytes when written, and the three words are encoded
// Lab: L is word / 65535 x 100, a and b are word / 257 - 128.
struct Colorant {
    std::string name;
    std::array<std::uint16_t, 3> pcs;
};

// A colorantTableType tag; `swapped` writes every number little-endian, as some writers did.
Bytes colorant_table(const std::vector<Colorant>& colorants, bool swapped = false)
{
    Bytes b;
    // The signature is a number too, so the swapped form reverses its letters. The reserved word
    // after it is zero and reads the same both ways.
    put_sig(b, swapped ? "trlc" : "clrt");
    put32(b, 0);
    // A count of 6 becomes 00 00 00 06, or 06 00 00 00 when swapped.
    const auto word32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<std::uint8_t>(swapped ? v >> (8 * i) : v >> (24 - 8 * i)));
        }
    };
    word32(static_cast<std::uint32_t>(colorants.size()));
    for (const Colorant& c : colorants) {
        // The name field has a fixed width of 32 bytes, and copying at most 31 keeps a closing
        // NUL. With the three words behind it a record takes 38 bytes.
        Bytes name(32, 0);
        std::memcpy(name.data(), c.name.data(), std::min<std::size_t>(c.name.size(), 31));
        b.insert(b.end(), name.begin(), name.end());
        for (std::uint16_t w : c.pcs) {
            b.push_back(static_cast<std::uint8_t>(swapped ? w : w >> 8));
            b.push_back(static_cast<std::uint8_t>(swapped ? w >> 8 : w));
        }
    }
    return b;
}

// A namedColor2 tag. After signature and reserved word come the flags at byte 8, the colour count
// at byte 12 and the device coordinate count at byte 16. Prefix and suffix follow once for the
// whole tag, then the records.
Bytes ncl2_tag(const std::string& prefix, const std::vector<std::string>& roots, const std::string& suffix, int coords)
{
    Bytes b;
    put_sig(b, "ncl2");
    put32(b, 0);
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(roots.size()));
    put32(b, static_cast<std::uint32_t>(coords));
    const auto field = [&](const std::string& text) {
        Bytes f(32, 0);
        std::memcpy(f.data(), text.data(), std::min<std::size_t>(text.size(), 31));
        b.insert(b.end(), f.begin(), f.end());
    };
    field(prefix);
    field(suffix);
    for (const std::string& root : roots) {
        field(root);
        // Three Lab words, then one word per device coordinate, all zero because the tests compare
        // only names. With two coordinates that is 10 bytes behind each root.
        b.insert(b.end(), 6 + 2 * static_cast<std::size_t>(coords), 0);
    }
    return b;
}

Profile_block_ptr profile_with(cmsColorSpaceSignature space, const std::vector<std::pair<std::string, Bytes>>& tags,
                               cmsColorSpaceSignature pcs = cmsSigLabData)
{
    return Profile_block::from_memory(make_profile(cmsSigOutputClass, space, pcs, tags), nullptr);
}

// Takes each text by its descriptor's length, so comparing the result covers count, order and
// exact length of the names.
std::vector<std::string> names_of(const Desc_array_n& names)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < names.size(); ++i) {
        out.emplace_back(names[i].text_n(), dsc_length_n(&names[i]));
    }
    return out;
}

}  // namespace

class IccColorants : public ::testing::Test {
protected:
    // Runs once per test, so registration must also succeed when repeated in one process. A failed
    // assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(convdata_register_services()); }
};

TEST_F(IccColorants, SixColourListRecognisesInksByName)
{
    // Lower case, upper case and German names are mixed on purpose: recognition has to ignore case
    // and language. The last name matches no known ink.
    const std::vector<Colorant> table = {{"cyan", {0x8000, 0x5000, 0x4000}},   {"MAGENTA", {0x8000, 0xC000, 0x8000}},
                                         {"Gelb", {0xE000, 0x8000, 0xE000}},   {"Schwarz", {0x1000, 0x8080, 0x8080}},
                                         {"Orange", {0xA000, 0xB000, 0xD000}}, {"Spot Six", {0x9000, 0x3000, 0x9000}}};
    const Profile_block_ptr profile = profile_with(cmsSig6colorData, {{"clrt", colorant_table(table)}});
    Colorant_list list;
    Float3_array lab;
    ASSERT_TRUE(colorant_list(*profile, &list, &lab));
    ASSERT_EQ(list.count(), 6);
    EXPECT_TRUE(list.item_is_cyan(0));
    EXPECT_TRUE(list.item_is_magenta(1));
    EXPECT_TRUE(list.item_is_yellow(2));
    EXPECT_TRUE(list.item_is_black(3));
    EXPECT_TRUE(list.item_equals(4, &cval_static_colors().orange));
    EXPECT_STREQ(cval_name_text(list.item(5)), "Spot Six");
    // Without tables there is no transform to Lab: the sixth colorant's preview is the static Green.
    EXPECT_FLOAT_EQ(list.item(5)->channels[0], 55.0F);
    EXPECT_FLOAT_EQ(list.item(5)->channels[2], 100.0F);
    ASSERT_EQ(lab.size(), 6);
    // 0x8000 / 65535 x 100 is 50.0008, hence the tolerance. The a value 0x5000 / 257 - 128 comes
    // to about -48.3.
    EXPECT_NEAR(lab[0].x, 50.0F, 0.01F);
    EXPECT_NEAR(lab[0].y, 0x5000 / 257.0F - 128.0F, 0.01F);
}

TEST_F(IccColorants, NameSourcesAndByteOrder)
{
    // Written little-endian: the big-endian reading is wildly saturated, so the little-endian values
    // replace every colorant's Lab.
    const std::vector<Colorant> table = {{"Black", {0x1000, 0x8080, 0x8080}}, {"Grey", {0x8000, 0x8200, 0x7E00}}};
    Desc_array_n names;
    Float3_array lab;
    ASSERT_TRUE(colorant_names(*profile_with(cmsSigMCH2Data, {{"clrt", colorant_table(table, true)}}), &names, &lab));
    EXPECT_EQ(names_of(names), (std::vector<std::string>{"Black", "Grey"}));
    ASSERT_EQ(lab.size(), 2);
    // Stored swapped, 0x8200 would read as 0x0082 in big-endian order and give a = -127.5. The
    // right order gives about 1.5, close to neutral as a grey should be.
    EXPECT_NEAR(lab[1].x, 50.0F, 0.01F);
    EXPECT_NEAR(lab[1].y, 0x8200 / 257.0F - 128.0F, 0.01F);

    // 17 colorants are not a colorant table: the named colours supply the names.
    std::vector<Colorant> many(17, Colorant{"Ink", {0, 0, 0}});
    // Prefix, root and suffix are joined with single spaces. The null Lab argument shows that
    // names can be asked for alone.
    ASSERT_TRUE(colorant_names(*profile_with(cmsSig2colorData, {{"clrt", colorant_table(many)},
                                                                {"ncl2", ncl2_tag("Kelm", {"Blue", "Gold"}, "C", 2)}}),
                               &names, nullptr));
    EXPECT_EQ(names_of(names), (std::vector<std::string>{"Kelm Blue C", "Kelm Gold C"}));

    // The older named-colour type: NUL-terminated texts, one byte per channel behind each root.
    Bytes ncol;
    put_sig(ncol, "ncol");
    put32(ncol, 0);
    put32(ncol, 0);
    put32(ncol, 2);
    for (const char* text : {"", "X"}) {
        // The + 1 copies the terminating NUL, which is the only thing that separates one text from
        // the next in this type.
        ncol.insert(ncol.end(), text, text + std::strlen(text) + 1);
    }
    for (const char* root : {"First", "Second"}) {
        ncol.insert(ncol.end(), root, root + std::strlen(root) + 1);
        ncol.insert(ncol.end(), 2, 0);
    }
    ASSERT_TRUE(colorant_names(*profile_with(cmsSig2colorData, {{"ncol", ncol}}), &names, nullptr));
    EXPECT_EQ(names_of(names), (std::vector<std::string>{"First X", "Second X"}));

    // Hostile counts end at the tag's end.
    Bytes huge = ncl2_tag("", {"Only"}, "", 0);
    // Byte 16 holds the coordinate count, so the single record now claims far more bytes than the
    // tag has. The call still succeeds, but with no names.
    set32(huge, 16, 0xFFFFFFF);
    EXPECT_TRUE(colorant_names(*profile_with(cmsSig2colorData, {{"ncl2", huge}}), &names, nullptr));
    EXPECT_EQ(names.size(), 0);
    // The second record is "Second", its NUL and two channel bytes, 9 in all. Cutting 4 leaves
    // "Secon" without a terminator, so that name is dropped although the count still says 2.
    ncol.resize(ncol.size() - 4);
    ASSERT_TRUE(colorant_names(*profile_with(cmsSig2colorData, {{"ncol", ncol}}), &names, nullptr));
    EXPECT_EQ(names_of(names), (std::vector<std::string>{"First X"}));
    // Having no name source at all is a failure, unlike the damaged tag above, which yields an
    // empty list and true.
    EXPECT_FALSE(colorant_names(*profile_with(cmsSig2colorData, {}), &names, nullptr));
}

TEST_F(IccColorants, FilesAndRoles)
{
    Temp_folder folder("icc-colorants");
    // The profiles carry no tables, so their headers must be enough for the checks below. The
    // returned path is kept in a local whose buffer outlives the descriptors built over it.
    const auto file = [&](const std::string& leaf, cmsColorSpaceSignature space) {
        const Bytes image = make_profile(cmsSigOutputClass, space, cmsSigLabData, {});
        folder.write(leaf, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
        return text_test::wide_path(folder / leaf);
    };
    const std::u16string cmyk = file("cmyk.icc", cmsSigCmykData);
    const std::u16string gray = file("gray.icc", cmsSigGrayData);
    const std::u16string rgb = file("rgb.icc", cmsSigRgbData);
    const std::u16string four = file("four.icc", cmsSig4colorData);
    const std::u16string six = file("six.icc", cmsSig6colorData);
    const std::u16string missing = text_test::wide_path(folder / "missing.icc");
    const auto desc = [](const std::u16string& text) {
        String_desc d{dsc_type_w};
        dsc_view_buf_w(&d, text.data(), text.size());
        return d;
    };

    Colorant_list list;
    String_desc cmyk_name = desc(cmyk);
    // The two calls report success differently: 0 here, 1 from icc_file_colorant_list, which
    // otherwise returns an error code.
    EXPECT_EQ(icc_file_colorants(&cmyk_name, &list), 0);
    EXPECT_TRUE(list.is_process_cmyk());
    EXPECT_EQ(icc_file_colorant_list(&cmyk_name, &list), 1);
    String_desc missing_name = desc(missing);
    EXPECT_EQ(icc_file_colorant_list(&missing_name, &list), zazo_erropiccprof);
    // Without a list to fill, the answer is 1 even for a missing file.
    EXPECT_EQ(icc_file_colorant_list(&missing_name, nullptr), 1);

    struct Case {
        const std::u16string* file;
        std::int32_t role;
        Cond_value expected;
    };
    // 0 means accepted. The error code depends on the role as well as the file: a missing file
    // gives the output role's own code, while the unknown role 99 gives the general one whether or
    // not the file exists.
    const Case cases[] = {
        {&gray, icc_role_proof, 0},
        {&cmyk, icc_role_input_gray, 0},
        {&four, icc_role_input_cmyk_multi, zazo_erriccprof_nocmykmulti},
        {&rgb, icc_role_input_cmyk_multi, zazo_erriccprof_nocmykmulti},
        {&six, icc_role_input_cmyk_multi, 0},
        {&rgb, icc_role_monitor, 0},
        {&cmyk, icc_role_monitor, zazo_erriccprof_norgb},
        {&rgb, icc_role_output, zazo_erriccprof_nocmyk},
        {&rgb, icc_role_input_gray, zazo_erriccprof_nogray},
        {&cmyk, icc_role_input_multi, zazo_erriccprof_inmulti},
        {&missing, icc_role_output, zazo_erriccprof_output},
        {&missing, 99, zazo_erropiccprof},
        {&cmyk, 99, zazo_erropiccprof},
    };
    for (const Case& c : cases) {
        String_desc name = desc(*c.file);
        EXPECT_EQ(icc_validate_for_role(&name, c.role, nullptr), c.expected) << c.role;
    }
    // A caller's list of colour spaces decides in place of the role's own rule. Gray passes as
    // output, and CMYK fails with the role's general code, not with one naming a colour space.
    const std::uint32_t spaces[] = {cmsSigGrayData};
    const std::span<const std::uint32_t> allowed(spaces);
    String_desc gray_name = desc(gray);
    EXPECT_EQ(icc_validate_for_role(&gray_name, icc_role_output, &allowed), 0);
    EXPECT_EQ(icc_validate_for_role(&cmyk_name, icc_role_output, &allowed), zazo_erriccprof_output);
    // The text standing for an embedded profile needs no file.
    String_desc embedded{dsc_type_w};
    msg_get_text_w(zazo_iccprofembedded, &embedded, 0);
    EXPECT_EQ(icc_validate_for_role(&embedded, icc_role_output, nullptr), 0);
}
