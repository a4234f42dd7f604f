/*
 * Checks the XML form of a spot colour library in both directions, through files in a temporary
 * folder. A library filled in memory is written, read back and compared, and hand-written
 * documents then fix what the reader does with missing, misplaced or malformed parts. It returns
 * false only for documents it refuses as a whole; smaller faults leave a message in the error text
 * while the read succeeds. The tests share one process-wide automatic-test switch, which fixes the
 * creation text of written files, so a test that turns it off has to turn it on again.
 */
#include "color/spotlib/spot_library.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "win/registry.h"
#include "color/values/static_colors.h"
#include "rtl/system/install_key.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_shape.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"
#include "rtl/system/tests/scratch_registry.h"

namespace {

using text_test::str_n;
using text_test::str_w;
using text_test::W;

// The registration runs while statics are initialised, before the first test, and the test
// framework then owns the object. The pointer exists only to make that call happen.
[[maybe_unused]] const auto* const registry_environment = ::testing::AddGlobalTestEnvironment(
    new Scratch_registry_environment("scgx_registry", Scratch_registry_environment::Automatic_test::on));

constexpr char header[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// Puts documents into a folder and reads them from there, so the path that appears in messages is
// known to the tests. The framework builds a new fixture object for each test, and with it a new
// folder_.
class Scgx : public ::testing::Test {
protected:
    std::u16string path(const std::string& name) const { return text_test::wide_path(folder_ / name); }

    // Reads a fixture written into the folder; the reader's result.
    bool read(CSpotcolorGradFileBase& library, const std::string& bytes, const std::string& name = "lib.scgx")
    {
        folder_.write(name, bytes);
        return library.ReadScgx(&W(path(name)));
    }

    std::string error_text(const CSpotcolorGradFileBase& library) const
    {
        return text_test::narrow(str_w(library.error_text));
    }
    // The path in the form in which the reader's messages quote it, for building expected texts.
    std::string file(const std::string& name) const { return text_test::narrow(path(name)); }

    Temp_folder folder_{"scgx"};
};

// A root element around the given children, with the IccProfile the reader expects.
std::string document(const std::string& children, const std::string& root_attributes = "IccProfile=\"x.icc\"")
{
    // The default attribute keeps the error text empty: without an IccProfile the read succeeds
    // but leaves a message. A test that passes its own attributes has to include it or expect that
    // message.
    return std::string(header) + "<Kelm_spotcolor_color_correction Name=\"Lib\" " + root_attributes + ">" + children +
           "</Kelm_spotcolor_color_correction>";
}

// The four values rise by 0.1 from the offset, so 0.2 gives 0.2, 0.3, 0.4 and 0.5. Different
// offsets let a test tell the spectrum on the substrate from the one over black.
void fill_spectrum(Spectral_table& table, float offset)
{
    ASSERT_EQ(table.init(4, 400.0F, 20.0F, 1), 1);
    for (int i = 0; i < 4; ++i) {
        table.set_value(0, i, offset + 0.1F * static_cast<float>(i));
    }
}

// A library that uses every part of the format.
void build_full(CSpotcolorGradFileBase& library)
{
    dsc_assign_cstr_w(&library.name, u"Proof inks \u00e4");
    dsc_assign_cstr_n(&library.copyright, "\xA9 Kelm");  // Windows-1252 copyright sign
    dsc_assign_cstr_w(&library.icc_profile, u"press.icc");
    dsc_assign_cstr_w(&library.remarks, u"first line\r\nsecond line");
    // A new library starts with 1 here, so 0 shows that the value was really written and read
    // back.
    library.proportional_merge = 0;
    library.default_tol_caution = 1.5F;
    library.default_tol_error = 3.25F;
    (void)library.dotgain.add(0.0F, 0.0F);
    (void)library.dotgain.add(50.0F, 62.5F);
    (void)library.dotgain.add(100.0F, 100.0F);

    CSpotInk* ink = nullptr;
    CSpotTint* full = library.AppendSpotWithTint("Warm Red", 100.0F, &ink);
    full->SetChannel(slib_lab_l, 52.12345F);
    full->SetChannel(slib_lab_a, 66.5F);
    full->SetChannel(slib_lab_b, 40.25F);
    full->SetCmyk(0.0F, 80.0F, 75.0F, 0.0F);
    full->SetChannel(slib_cmyk_or, 12.0F);
    full->SetChannel(slib_cmyk_8th, 3.5F);
    full->SetOpacity(20.0F);
    fill_spectrum(full->Spectral(), 0.2F);
    // Each entry on the first ramp gets a partner at the same percentage on the second, so that
    // the two have equal length and can be compared by index.
    ink->NewTintSecondRamp(100.0F);
    CSpotTint* half = ink->NewTint(50.0F);
    half->SetChannel(slib_lab_l, 70.0F);
    ink->NewTintSecondRamp(50.0F);
    // The ramps are ordered by tint, so index 0 is the 50 % entry and index 1 the full tint,
    // though the full tint was added first. Only this one gets a spectrum over black.
    fill_spectrum(ink->tints_over_black[1].Spectral(), 0.05F);
    // Two knots are the least with which the reader switches an ink's dot gain on.
    ink->dotgain_on = 1;
    (void)ink->dotgain.add(0.0F, 0.0F);
    (void)ink->dotgain.add(100.0F, 100.0F);

    CSpotInk* live = nullptr;
    CSpotTint* live_full = library.AppendSpotWithTint("Live Blue", 100.0F, &live);
    live->live = 1;
    dsc_assign_cstr_n(&live->palette_id, "{palette-1}");
    String_desc id(dsc_type_n);
    dsc_assign_cstr_n(&id, "{colour-7}");
    live_full->SetName(&id);
    live->NewTintSecondRamp(100.0F);

    Colorant_list colorants;
    (void)colorants.add(&cval_static_colors().cyan);
    Color_value spot;
    // The channels run yellow, magenta, cyan, black, so this is 90 % yellow with 50 % magenta. The
    // colorant test further down finds C at index 2 and Y at index 0.
    cval_init_named_cmyk(&spot, "Orange", Cval_four{90.0F, 50.0F, 0.0F, 0.0F});
    (void)colorants.add(&spot);
    Float3_array colours;
    // One Lab triple for each colorant, in the same order, since the two lists are matched by
    // position.
    colours.add(Float3{55.0F, -37.0F, -50.0F});
    colours.add(Float3{63.0F, 51.0F, 70.0F});
    library.SetColorants(colorants, colours);

    ASSERT_EQ(library.AllocOverprintTable(), static_cast<std::int32_t>(CSpotcolorGradFileBase::overprint_floats));
    float* table = library.OverprintTable();
    for (std::size_t i = 0; i < CSpotcolorGradFileBase::overprint_floats; ++i) {
        // The values run from 0 to 999 * 0.125 = 124.875 and then repeat. None needs more than six
        // significant digits, so the seven kept by the text are enough to carry them.
        table[i] = static_cast<float>(i % 1000) * 0.125F;
    }
}

void expect_same_tint(const CSpotTint& a, const CSpotTint& b)
{
    EXPECT_FLOAT_EQ(a.GetTint(), b.GetTint());
    // The loop stops before the RGB channels, so these are not compared.
    for (int code = 0; code < slib_rgb_r; ++code) {
        EXPECT_NEAR(a.GetChannel(code), b.GetChannel(code), 1e-5F) << slib_channel_name(code);
    }
    EXPECT_EQ(str_n(a.GetName()), str_n(b.GetName()));
    // The rows are compared first, so an entry without a spectrum must come back without one. The
    // loop below then reads row 0 of both.
    ASSERT_EQ(a.Spectral().rows(), b.Spectral().rows());
    for (int i = 0; i < a.Spectral().samples(); ++i) {
        EXPECT_FLOAT_EQ(a.Spectral().value(0, i), b.Spectral().value(0, i));
    }
}

TEST_F(Scgx, RoundTripKeepsTheWholeLibrary)
{
    CSpotcolorGradFileBase original;
    build_full(original);
    original.SetModified(1);
    ASSERT_TRUE(original.WriteScgx(&W(path("full.scgx"))));
    // A successful write clears the modified flag; the last test shows that a failed one keeps it.
    EXPECT_FALSE(original.IsModified());

    CSpotcolorGradFileBase back;
    ASSERT_TRUE(back.ReadScgx(&W(path("full.scgx"))));
    EXPECT_EQ(error_text(back), "");
    EXPECT_EQ(str_w(back.name), u"Proof inks \u00e4");
    EXPECT_EQ(str_n(back.copyright), "\xA9 Kelm");
    EXPECT_EQ(str_w(back.icc_profile), u"press.icc");
    EXPECT_EQ(str_w(back.remarks), u"first line\r\nsecond line");
    EXPECT_EQ(back.proportional_merge, 0);  // written even when off
    EXPECT_FLOAT_EQ(back.default_tol_caution, 1.5F);
    EXPECT_FLOAT_EQ(back.default_tol_error, 3.25F);
    ASSERT_EQ(back.dotgain.count(), 3);
    EXPECT_FLOAT_EQ(back.dotgain.y[1], 62.5F);

    // The counts are asserted rather than expected, because the loops below index both libraries
    // by them.
    ASSERT_EQ(back.spots.size(), 2);
    for (std::int32_t s = 0; s < 2; ++s) {
        const CSpotInk& a = original.spots[s];
        const CSpotInk& b = back.spots[s];
        EXPECT_EQ(str_w(a.name), str_w(b.name));
        EXPECT_EQ(a.live, b.live);
        EXPECT_EQ(str_n(a.palette_id), str_n(b.palette_id));
        EXPECT_EQ(a.dotgain_on, b.dotgain_on);
        EXPECT_EQ(a.dotgain.count(), b.dotgain.count());
        ASSERT_EQ(a.tints.size(), b.tints.size());
        // The length is compared with the first ramp of the library read back: the reader has to
        // keep both ramps in step.
        ASSERT_EQ(b.tints_over_black.size(), b.tints.size());
        for (std::int32_t t = 0; t < a.tints.size(); ++t) {
            expect_same_tint(a.tints[t], b.tints[t]);
            EXPECT_EQ(a.tints_over_black[t].Spectral().rows(), b.tints_over_black[t].Spectral().rows());
        }
    }
    // The last sample of the over-black spectrum at full tint: 0.05 + 3 * 0.1 = 0.35.
    EXPECT_FLOAT_EQ(back.spots[0].tints_over_black[1].Spectral().value(0, 3), 0.35F);

    ASSERT_EQ(back.Colorants().count(), 2);
    EXPECT_TRUE(cval_equal(back.Colorants().item(0), &cval_static_colors().cyan));
    EXPECT_EQ(cval_name(back.Colorants().item(1)), "Orange");
    EXPECT_FLOAT_EQ(back.Colorants().item(1)->channels[0], 90.0F);
    ASSERT_EQ(back.ColorantColours().size(), 2);
    EXPECT_FLOAT_EQ(back.ColorantColours()[1].z, 70.0F);

    ASSERT_TRUE(back.HasOverprintTable());
    const float* a = original.OverprintTable();
    const float* b = back.OverprintTable();
    // All differences are counted but only the first five are printed, so a broken table does not
    // flood the log. The increment stands behind the tolerance test and so runs only for values
    // that differ. The tolerance is relative above 1, about 0.000125 for 124.875, and absolute
    // below.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < CSpotcolorGradFileBase::overprint_floats; ++i) {
        // The float-list text keeps seven significant digits.
        if (std::fabs(a[i] - b[i]) > 1e-6F * std::fmax(1.0F, std::fabs(a[i])) && differing++ < 5) {
            ADD_FAILURE() << i << ": " << a[i] << " read back as " << b[i];
        }
    }
    EXPECT_EQ(differing, 0U);
}

TEST_F(Scgx, AutomaticTestWritesIdenticalFilesWithFixedTexts)
{
    CSpotcolorGradFileBase library;
    build_full(library);
    // Without the table the writer leaves out the Merge element, which is checked below, and the
    // files stay small enough to compare as strings.
    library.FreeOverprintTable();
    ASSERT_TRUE(library.WriteScgx(&W(path("one.scgx"))));
    ASSERT_TRUE(library.WriteScgx(&W(path("two.scgx"))));
    const std::string one = folder_.read("one.scgx");
    EXPECT_EQ(one, folder_.read("two.scgx"));
    EXPECT_NE(one.find("Created=\"2017-11-11 11:11:11\""), std::string::npos);
    EXPECT_EQ(one.find("CP "), std::string::npos);
    EXPECT_EQ(one.find("<Merge"), std::string::npos);
    // The line break in the remarks becomes "; " in the file; the reader turns it back into a line
    // break.
    EXPECT_NE(one.find("Remarks=\"first line; second line\""), std::string::npos);
    // The extra-ink channels that are 0 are left out; those set are written.
    EXPECT_NE(one.find("CMYK_OR=\"12"), std::string::npos);
    EXPECT_EQ(one.find("CMYK_GR="), std::string::npos);
    EXPECT_NE(one.find("PantoneLIVEColorGUID=\"{colour-7}\""), std::string::npos);

    // The switch is off for this one write only. The file must then carry the real creation time
    // and the ", CP " part that the fixed form leaves out.
    set_automatic_test(false);
    ASSERT_TRUE(library.WriteScgx(&W(path("live.scgx"))));
    set_automatic_test(true);
    const std::string live = folder_.read("live.scgx");
    EXPECT_EQ(live.find("2017-11-11"), std::string::npos);
    EXPECT_NE(live.find(", CP "), std::string::npos);
    // The time is that of the run, so only its shape can be checked.
    EXPECT_TRUE(test_support::contains_shape(live, "Created=\"9999-99-99 99:99:99\""));
}

TEST_F(Scgx, RefusedDocumentsLeaveTheLibraryAndSayWhy)
{
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "<SpotcolorSCG>";
    }
    // The entities are expanded inside the root's start tag, so the parser has to stop before the
    // reader gets an element to look at.
    const std::string laughs =
        std::string(header) +
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
        "<Kelm_spotcolor_color_correction Name=\"&e;&e;&e;&e;&e;&e;&e;&e;\" IccProfile=\"x\"/>";
    // XML forbids a reference to an external entity in an attribute value, so this document is
    // already malformed for the parser.
    const std::string external = std::string(header) +
                                 "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
                                 "<Kelm_spotcolor_color_correction Name=\"&ext;\" IccProfile=\"x\"/>";
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;  // a part of the error text after the path
    } cases[] = {
        {"other root", std::string(header) + "<Kelm_spotcolor IccProfile=\"x\"/>",
         "the document element is not \"Kelm_spotcolor_color_correction\""},
        {"root differs in case", std::string(header) + "<kelm_spotcolor_color_correction IccProfile=\"x\"/>",
         "the document element is not"},
        {"not XML", "Name\tLab\r\n", "Error detected by XML parser"},
        {"truncated", document("<SpotcolorSCG><Color ColorName=\"A\">").substr(0, 90), "line 2, column"},
        {"entity expansion", laughs, "Error detected by XML parser"},
        {"external entity", external, "Error detected by XML parser"},
        {"deep nesting", document(deep), "elements nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSpotcolorGradFileBase library;
        // These members are set to something other than a new library's values, so a reader that
        // reset the library before failing would be noticed.
        library.proportional_merge = 0;
        (void)library.AppendSpotWithTint("Old", 100.0F, nullptr);
        dsc_assign_cstr_w(&library.file_path, u"before.scgx");
        EXPECT_FALSE(read(library, c.bytes));
        // Only the error text changes: the library is as it was before the read.
        EXPECT_EQ(library.spots.size(), 1);
        const std::string head = "file " + text_test::narrow(path("lib.scgx")) + ": ";
        EXPECT_EQ(error_text(library).substr(0, head.size()), head) << error_text(library);
        EXPECT_NE(error_text(library).find(c.reason), std::string::npos) << error_text(library);
        EXPECT_EQ(str_w(library.file_path), u"before.scgx");
        EXPECT_EQ(library.proportional_merge, 0);
    }
    CSpotcolorGradFileBase library;
    EXPECT_FALSE(library.ReadScgx(&W(path("absent.scgx"))));
    EXPECT_NE(error_text(library).find("absent.scgx: "), std::string::npos) << error_text(library);
}

TEST_F(Scgx, RootAttributes)
{
    CSpotcolorGradFileBase library;
    // A byte-order mark, no IccProfile, two remark lines, no ProportionalMerge.
    ASSERT_TRUE(read(library, "\xEF\xBB\xBF" + document("", "Copyright=\"\xC2\xA9 K\" Remarks=\"a; b\"")));
    // The missing profile is reported, yet the read counts as a success.
    EXPECT_EQ(error_text(library), "file " + file("lib.scgx") + " expected \"IccProfile:\"");
    EXPECT_EQ(str_w(library.remarks), u"a\r\nb");
    EXPECT_EQ(str_n(library.copyright), "\xA9 K");
    EXPECT_EQ(library.proportional_merge, 1);  // kept from construction

    library.proportional_merge = 0;
    ASSERT_TRUE(read(library, document("")));
    EXPECT_EQ(library.proportional_merge, 0);  // absent: left as it was
    // An IccProfile that is present but empty is enough to avoid the message, and a blank before
    // the number is accepted.
    ASSERT_TRUE(read(library, document("", "IccProfile=\"\" ProportionalMerge=\" 1\"")));
    EXPECT_EQ(library.proportional_merge, 1);
    // The message left by the first read is gone: a later read does not add to old text.
    EXPECT_EQ(error_text(library), "");
}

TEST_F(Scgx, ColorantsAreTakenByPositionUntilTheFirstSkip)
{
    // The colorants and their Lab triples are counted separately. In the last case "Gold" has no
    // Lab, so the triples end after the first although "Rose" has one, while all three colorants
    // are taken. A lone LAB_L is enough for a triple, as "Cyan" shows in the second case.
    const struct {
        const char* name;
        std::string colorants;
        std::int32_t count;
        std::int32_t labs;
    } cases[] = {
        {"all taken",
         "<Colorant Name=\"Cyan\" LAB_L=\"55\" LAB_A=\"-37\" LAB_B=\"-50\"/>"
         "<Colorant Name=\"Gold\" CMYK_C=\" 5 \" CMYK_Y=\"60\" CMYK_K=\"20\" LAB_L=\"70\" LAB_A=\"5\" LAB_B=\"60\"/>",
         2, 2},
        {"empty name stops the list",
         "<Colorant Name=\"Cyan\" LAB_L=\"55\"/><Colorant Name=\"\"/><Colorant Name=\"Gold\" LAB_L=\"1\"/>", 1, 1},
        {"another element stops the list", "<Colorant Name=\"Cyan\"/><Other/><Colorant Name=\"Gold\"/>", 1, 0},
        {"missing Lab stops the triples only",
         "<Colorant Name=\"Cyan\" LAB_L=\"55\"/><Colorant Name=\"Gold\"/><Colorant Name=\"Rose\" LAB_L=\"60\"/>", 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSpotcolorGradFileBase library;
        ASSERT_TRUE(read(library, document("<SpotcolorSCG><Colorants>" + c.colorants + "</Colorants></SpotcolorSCG>")));
        EXPECT_EQ(library.Colorants().count(), c.count);
        EXPECT_EQ(library.ColorantColours().size(), c.labs);
        // The document gives only a name and no ink values, so the built-in cyan must have been
        // found by that name.
        EXPECT_TRUE(cval_equal(library.Colorants().item(0), &cval_static_colors().cyan));
    }
    CSpotcolorGradFileBase library;
    ASSERT_TRUE(read(library, document("<SpotcolorSCG><Colorants>" + std::string(cases[0].colorants) +
                                       "</Colorants></SpotcolorSCG>")));
    const Color_value* gold = library.Colorants().item(1);
    EXPECT_EQ(cval_name(gold), "Gold");
    EXPECT_FLOAT_EQ(gold->channels[2], 5.0F);  // C, blanks around allowed
    EXPECT_FLOAT_EQ(gold->channels[0], 60.0F);
    EXPECT_FLOAT_EQ(gold->channels[1], 0.0F);  // missing: 0
}

TEST_F(Scgx, TintsBuildBothRamps)
{
    CSpotcolorGradFileBase library;
    // The tints come as 100, 25, one without a Value, and 10, while the ramps are expected in
    // rising order, so the checks below go by sorted index. The third one lands on the 25 % entry,
    // which is why that entry ends with 7 for CMYK_C.
    ASSERT_TRUE(
        read(library, document("<SpotcolorSCG><Color ColorName=\"Rot\" PantoneLIVE=\"TRUE\" "
                               "PantoneLIVEPaletteGUID=\"{p}\">"
                               "<Tint Value=\"100\" PantoneLIVEColorGUID=\"{c}\"><ColorDefinition LAB_L=\"50,5\" "
                               "cmyk_m=\"80\" CMYK_Y=\"x\" RGB_G=\"9\"><SpectralOverBlack N=\"2\" First=\"400\" "
                               "Step=\"10\">0.1 0.2 </SpectralOverBlack></ColorDefinition></Tint>"
                               "<Tint Value=\"25\"><Other CMYK_C=\"9\"/></Tint>"
                               "<Tint><ColorDefinition CMYK_C=\"7\"/></Tint>"
                               "<Tint Value=\"10\"><Other CMYK_C=\"9\"/><ColorDefinition CMYK_C=\"9\"/></Tint>"
                               "</Color><Color ColorName=\"Empty\"/></SpotcolorSCG>")));
    EXPECT_EQ(error_text(library), "");
    ASSERT_EQ(library.spots.size(), 1);  // a Color without Tint makes no ink
    const CSpotInk& ink = library.spots[0];
    // The attribute is written "TRUE" in capitals and still switches the flag on.
    EXPECT_EQ(ink.live, 1);
    EXPECT_EQ(str_n(ink.palette_id), "{p}");
    ASSERT_EQ(ink.tints.size(), 3);  // the Tint without Value replaced the 25 % entry
    ASSERT_EQ(ink.tints_over_black.size(), 3);
    EXPECT_FLOAT_EQ(ink.tints[0].GetTint(), 10.0F);
    EXPECT_FLOAT_EQ(ink.tints[0].GetChannel(slib_cmyk_c), 0.0F);  // first child not a ColorDefinition
    const CSpotTint& quarter = ink.tints[1];
    EXPECT_FLOAT_EQ(quarter.GetTint(), 25.0F);
    EXPECT_FLOAT_EQ(quarter.GetChannel(slib_cmyk_c), 7.0F);
    const CSpotTint& full = ink.tints[2];
    EXPECT_EQ(str_n(full.GetName()), "{c}");
    EXPECT_FLOAT_EQ(full.GetChannel(slib_lab_l), 50.5F);  // decimal comma
    EXPECT_FLOAT_EQ(full.GetChannel(slib_cmyk_m), 0.0F);  // names compare exactly
    EXPECT_FLOAT_EQ(full.GetChannel(slib_cmyk_y), 0.0F);  // not a number
    EXPECT_FLOAT_EQ(full.GetChannel(slib_rgb_g), 9.0F);
    EXPECT_FLOAT_EQ(full.GetChannel(slib_lab_a), 0.0F);  // absent: defaults
    // An absent RGB channel reads as -1 rather than 0, so it can be told from a real black value.
    EXPECT_FLOAT_EQ(full.GetChannel(slib_rgb_r), -1.0F);
    // The spectrum stood in SpectralOverBlack, so it belongs to the second ramp alone and the
    // first ramp's entry stays without one.
    EXPECT_EQ(full.Spectral().rows(), 0);
    EXPECT_EQ(ink.tints_over_black[2].Spectral().rows(), 1);
    // The second ramp has an entry at 25 % too, although the document gives no over-black data for
    // that tint.
    EXPECT_FLOAT_EQ(ink.tints_over_black[1].GetTint(), 25.0F);
}

TEST_F(Scgx, DotGainMessages)
{
    CSpotcolorGradFileBase library;
    ASSERT_TRUE(
        read(library, document("<SpotcolorSCG><Color ColorName=\"A\"><Dotgain><Tint Base=\"1\" Value=\"2\"/>"
                               "</Dotgain><Tint Value=\"100\"/><Dotgain><Tint Base=\"50\" Value=\"60\"/>"
                               "<Tint Base=\"50\"/></Dotgain></Color>"
                               "<Color ColorName=\"B\"><Tint Value=\"100\"/><Dotgain><Tint Base=\"0\" "
                               "Value=\"0\"/><Knot/><Tint Base=\"100\" Value=\"90\"/></Dotgain></Color>"
                               "</SpotcolorSCG><CommonDotgain><Tint Base=\"0\" Value=\"0\"/></CommonDotgain>")));
    // Messages are joined in reading order with nothing between them, so each starts again with
    // this prefix.
    const std::string at = "file " + file("lib.scgx") + " ";
    // Ink A's second Dotgain gives the first two messages: one knot lacks its Value, and the
    // single knot left is below the minimum. Ink B's Knot element gives the third, but two good
    // knots remain, so no message about the minimum follows. The fourth comes from the common
    // curve with its single knot.
    EXPECT_EQ(error_text(library),
              at + "\"Dotgain/Tints\" exspect 2 values" + at + "\"Dotgain\" exspect 2 knots minimum" + at +
                  "\"Dotgain/Tints\" exspect 2 values" + at + "\"CommonDotgain\" exspect 2 knots minimum");
    ASSERT_EQ(library.spots.size(), 2);
    EXPECT_EQ(library.spots[0].dotgain_on, 0);  // the Dotgain before the first Tint had no ink
    // The knot at 50 is kept although one knot is too few to switch the curve on. The knot of the
    // earlier Dotgain is not among them.
    EXPECT_EQ(library.spots[0].dotgain.count(), 1);
    EXPECT_EQ(library.spots[1].dotgain_on, 1);
    EXPECT_EQ(library.spots[1].dotgain.count(), 2);
    EXPECT_EQ(library.dotgain.count(), 1);
}

TEST_F(Scgx, ShortMergeTableIsZeroFilledAndReported)
{
    CSpotcolorGradFileBase library;
    ASSERT_EQ(library.AllocOverprintTable(), static_cast<std::int32_t>(CSpotcolorGradFileBase::overprint_floats));
    // Index 5 lies beyond the three values given below, so a reader that overwrote only what it
    // found would leave the 9 in place.
    library.OverprintTable()[5] = 9.0F;  // left from an earlier file
    // The third value is written with an exponent: "3e1" has to arrive as 30 at index 2.
    ASSERT_TRUE(read(library, document("<Tolerance Caution=\"2\"/><Merge>1 2.5 3e1 </Merge>")));
    ASSERT_TRUE(library.HasOverprintTable());
    const float* table = library.OverprintTable();
    EXPECT_FLOAT_EQ(table[2], 30.0F);
    EXPECT_FLOAT_EQ(table[3], 0.0F);
    EXPECT_FLOAT_EQ(table[5], 0.0F);
    EXPECT_FLOAT_EQ(library.default_tol_caution, 2.0F);
    // Only Caution is given, and the missing Error tolerance reads as 0.
    EXPECT_FLOAT_EQ(library.default_tol_error, 0.0F);
    // A short table is reported with both counts, but the read still succeeds and the zero-filled
    // table is in use.
    EXPECT_EQ(error_text(library), "file " + file("lib.scgx") + " \"Merge\" exspect 1562500 values, found 3");
}

TEST_F(Scgx, WriteFailureReportsFalseAndKeepsTheModifiedFlag)
{
    CSpotcolorGradFileBase library;
    library.SetModified(1);
    // The folder in this path was not created, so the file cannot be opened for writing.
    EXPECT_FALSE(library.WriteScgx(&W(path("missing-folder/lib.scgx"))));
    // The changes are still unsaved, so the flag has to stay up. A failed write is told by the
    // result alone, and the error text remains empty.
    EXPECT_TRUE(library.IsModified());
    EXPECT_EQ(error_text(library), "");
}

}  // namespace
