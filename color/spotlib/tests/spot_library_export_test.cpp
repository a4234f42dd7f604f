// The exports for other systems against golden text: the CMYK lists, the colour table, the two XML
// libraries and the separations report.
#include <gtest/gtest.h>

#include <cerrno>

#include <array>
#include <string>
#include <vector>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/transform_handle.h"
#include "color/values/static_colors.h"
#include "color/spotlib/color_table.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/tests/library_file_support.h"
#include "color/spotlib/tests/device_profile_support.h"
#include "rtl/system/fs_errors.h"
#include "tests/support/scoped_message_texts.h"

namespace {

using library_file_test::error_of;
using text_test::str_n;
using text_test::str_w;
using text_test::W;

// Sets C, M, Y, K and L, a, b of an entry.
void set_values(CSpotTint* entry, std::array<float, 4> cmyk, std::array<float, 3> lab = {0, 0, 0})
{
    entry->SetCmyk(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    // Leaving out the last argument still stores Lab 0 0 0, which is not the same as an entry
    // whose Lab was never set: the OCE test shows such an entry as -1 0 0.
    entry->SetLab(lab);
}

// Red: a 50 % and a solid entry; Pale: no solid; Negative: values that round away from zero; Empty:
// no entries at all.
void fill_sample(CSpotcolorGradFileBase* library)
{
    dsc_assign_cstr_w(&library->name, u"Sample inks");
    dsc_assign_cstr_n(&library->copyright, "Own 2031");
    // The profile name reaches the exports in two forms: whole, as Coated.icc, in a comment of the
    // colour table, and without its extension, as cmset "Coated", in the OCE library.
    dsc_assign_cstr_w(&library->icc_profile, u"Coated.icc");
    CSpotInk* red = nullptr;
    // The solid goes in before the 50 % entry, yet the OCE golden text lists 50 % first, so that
    // test also covers the ascending order of a ramp. The values 12.5 and 99.5 sit on a half so
    // that rounding to whole percent shows: they become 13 and 100.
    set_values(library->AppendSpotWithTint("Red 032", 100.0F, &red), {12.5F, 0.0F, 99.5F, 3.0F},
               {52.25F, 70.5F, 40.0F});
    set_values(red->NewTint(50.0F), {6.0F, 0.0F, 50.0F, 1.0F}, {75.0F, 35.0F, 20.0F});
    CSpotInk* pale = nullptr;
    // With tints of 40 % and 80 % but no 100 %, this ink tells the writers apart: the solid-based
    // lists drop it, the spot library falls back to 80 %, and OCE writes both tints.
    set_values(library->AppendSpotWithTint("Pale", 40.0F, &pale), {4.0F, 4.0F, 0.0F, 0.0F}, {90.0F, 1.0F, -2.0F});
    set_values(pale->NewTint(80.0F), {8.0F, 8.0F, 0.0F, 0.0F}, {85.0F, 2.0F, -4.0F});
    set_values(library->AppendSpotWithTint("Negative", 100.0F, nullptr), {0.5F, -0.5F, 2.5F, -2.5F});
    CSpotInk* empty = nullptr;
    library->AppendSpotWithTint("Empty", 100.0F, &empty);
    // Appending a spot brings an entry with it, so the ink has to be emptied afterwards. The entry
    // pointer returned by the append is deliberately not kept, because this call ends the entry's
    // life in the list.
    empty->tints.set_size(0);
}

}  // namespace

// TEST_F takes the suite name from the fixture class, so this empty subclass exists to give the
// export tests their own suite on top of the shared file helpers.
class LibraryExports : public library_file_test::LibraryFiles {};

TEST_F(LibraryExports, CmykListsHoldOneRowPerSolidRoundedHalfAwayFromZero)
{
    CSpotcolorGradFileBase library;
    fill_sample(&library);
    // The flag is raised first so that the check at the end can tell a writer that leaves it alone
    // from one that clears it.
    library.SetModified(1);

    // Values are whole percents, halves going away from zero: 0.5 gives 1 and -2.5 gives -3. The
    // 0,0,0 group is not the entry's Lab, since Red has 52.25, 70.5, 40 and still gets zeros here.
    ASSERT_TRUE(library.WriteXff(&W(path("inks.xff")))) << error_of(library);
    EXPECT_EQ(read("inks.xff"),
              "Red 032|13,0,100,3|0,0,0|2\r\n"
              "Negative|1,-1,3,-3|0,0,0|2\r\n");

    // This list scales percent to 255 before rounding: 12.5 * 2.55 = 31.875 gives 32, and 99.5 *
    // 2.55 = 253.725 gives 254. Rounding to whole percent first would turn 12.5 into 13 and then
    // 33. Negative values pass through with their sign, -2.5 becoming -6.
    ASSERT_TRUE(library.WriteXkn(&W(path("inks.xkn")))) << error_of(library);
    EXPECT_EQ(read("inks.xkn"),
              "Red 032\r\n32 0 254 8\r\n"
              "Negative\r\n1 -1 6 -6\r\n");

    // Neither list changes the library.
    EXPECT_TRUE(library.IsModified());
    EXPECT_EQ(str_n(library.copyright), "Own 2031");
}

TEST_F(LibraryExports, ColourTableCarriesTheMakersLineAndKeepsTheLibrarysCopyright)
{
    CSpotcolorGradFileBase library;
    fill_sample(&library);
    // A remark of two lines checks that each line gets its own semicolon; without it the second
    // would be read as data. The break inside the remark comes out as a bare line feed, while the
    // end of the remark has the full CR LF.
    dsc_assign_cstr_w(&library.remarks, u"first\r\nsecond");
    dsc_assign_cstr_w(&library.file_path, u"before.scg");
    // Unlike the two CMYK lists, this writer is expected to clear the flag, so it must be set
    // beforehand for the later check to mean anything.
    library.SetModified(1);

    ASSERT_TRUE(library.WriteVkr(&W(path("inks.vkr")))) << error_of(library);
    EXPECT_EQ(read("inks.vkr"),
              "Sample inks\r\n"
              "Copyright: Kelm Lumora\r\n"
              "; Used Icc profile for conversion: Coated.icc\r\n"
              ";first\n"
              ";second\r\n"
              "BEGIN_DATA_FORMAT\r\n"
              "Sample_ID\t:\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\r\n"
              "END_DATA_FORMAT\r\n"
              "BEGIN_DATA\r\n"
              "Red 032\t:\t13 0 100 3\r\n"
              "Negative\t:\t1 -1 3 -3\r\n"
              "END_DATA\r\n");
    EXPECT_EQ(str_n(library.copyright), "Own 2031");
    EXPECT_EQ(str_w(library.file_path), u"before.scg");
    EXPECT_FALSE(library.IsModified());

    // An empty path has to be refused with a plain false.
    EXPECT_FALSE(library.WriteVkr(&W(u"")));
}

// The export is a colour table: the colour-table reader takes it back, names with blanks included.
TEST_F(LibraryExports, ColourTableReadsBackAsOne)
{
    CSpotcolorGradFileBase library;
    fill_sample(&library);
    // A name with blanks that ends in digits is the hard case for the reader: splitting at blanks
    // would take 871 for the first value. The colon between tabs marks where the name stops,
    // leaving 5 25 90 10 as the values.
    library.AppendSpotWithTint("Rich Gold 871", 100.0F, nullptr)->SetCmyk(5.0F, 25.0F, 90.0F, 10.0F);
    ASSERT_TRUE(library.WriteVkr(&W(path("inks.vkr")))) << error_of(library);

    Color_table* table = ctab_new(&W(path("inks.vkr")));
    const Cond_value read_status = ctab_read(table);
    // A failed read must not end the test here, because the table still has to be released at the
    // bottom; hence EXPECT and not ASSERT. The table's collected messages explain the failure.
    EXPECT_TRUE(cond_ok(read_status)) << str_n(table->messages);
    EXPECT_EQ(str_n(table->title), "Sample inks");
    EXPECT_EQ(str_n(table->copyright), "Kelm Lumora");
    std::vector<std::string> rows;
    for (const auto& row : table->rows) {
        std::string text = str_n(row->name);
        for (const float value : row->values) {
            // The cast cuts off decimals, which loses nothing here because the export has already
            // rounded the values to whole percents.
            text += " " + std::to_string(static_cast<int>(value));
        }
        rows.push_back(text);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Red 032 13 0 100 3", "Negative 1 -1 3 -3", "Rich Gold 871 5 25 90 10"}));
    ctab_release(&table);
}

// Columns grow cumulatively and not one by one: orange brings the green column along, violet
// brings both of those, and the eighth ink brings all four. A file therefore has four, six, seven
// or eight ink columns, and inks skipped on the way are filled with 0.0.
TEST_F(LibraryExports, CsvColumnsFollowTheExtraInksTheSolidsUse)
{
    struct Case {
        const char* name;
        int extra_code;  // an extra ink above 0 on the solid, or -1
        std::string expected;
    };
    const Case cases[] = {
        {"process only", -1, "Plates,Cyan,Magenta,Yellow,Black\r\nRed,12.5,0.0,99.5,3.0\r\nPale,1.0,2.0,3.0,4.0\r\n"},
        {"orange", slib_cmyk_or,
         "Plates,Cyan,Magenta,Yellow,Black,HPIndigoOrange,HPIndigoGreen\r\n"
         "Red,12.5,0.0,99.5,3.0,7.5,0.0\r\nPale,1.0,2.0,3.0,4.0,0.0,0.0\r\n"},
        {"violet", slib_cmyk_violet,
         "Plates,Cyan,Magenta,Yellow,Black,HPIndigoOrange,HPIndigoGreen,HPIndigoViolet\r\n"
         "Red,12.5,0.0,99.5,3.0,0.0,0.0,7.5\r\nPale,1.0,2.0,3.0,4.0,0.0,0.0,0.0\r\n"},
        {"eighth", slib_cmyk_8th,
         "Plates,Cyan,Magenta,Yellow,Black,HPIndigoOrange,HPIndigoGreen,HPIndigoViolet,HPIndigoMagentaC\r\n"
         "Red,12.5,0.0,99.5,3.0,0.0,0.0,0.0,7.5\r\nPale,1.0,2.0,3.0,4.0,0.0,0.0,0.0,0.0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSpotcolorGradFileBase library;
        CSpotTint* red = library.AppendSpotWithTint("Red", 100.0F, nullptr);
        red->SetCmyk(12.5F, 0.0F, 99.5F, 3.0F);
        if (c.extra_code >= 0) {
            red->SetChannel(c.extra_code, 7.5F);
        }
        // This second solid has no extra ink, so it shows that columns opened by Red are padded
        // with 0.0 in the other rows and the rows stay equally long.
        library.AppendSpotWithTint("Pale", 100.0F, nullptr)->SetCmyk(1.0F, 2.0F, 3.0F, 4.0F);
        // Extra inks of entries that are not solids do not count.
        library.FindSpot("Pale", true, nullptr)->NewTint(50.0F)->SetChannel(slib_cmyk_gr, 50.0F);
        // The library has no name set, so the first header cell, Plates, comes from the file name.
        // Renaming the file changes the expected text.
        ASSERT_TRUE(library.WriteCsv(&W(path("Plates.csv")))) << error_of(library);
        EXPECT_EQ(read("Plates.csv"), c.expected);
    }
}

TEST_F(LibraryExports, OceWritesWholeRampsAsHexCmyk)
{
    CSpotcolorGradFileBase library;
    fill_sample(&library);
    // Full cyan pins the upper end of the scale, 100 % to FF. Its Lab is left unset on purpose,
    // which the file shows as -1 0 0.
    library.AppendSpotWithTint("Cyan solid", 100.0F, nullptr)->SetCmyk(100.0F, 0.0F, 0.0F, 0.0F);

    // Tints and inks are both scaled to 255, but tints keep their fraction: 50 % is 127.5, while
    // an ink of 50 rounds to 128, hex 80. Negative inks become 00 here, where the XKN list keeps
    // the sign. Each ink's Lab is that of its lowest tint, so Red 032 shows 75 35 20 from the 50 %
    // entry and not the solid's. The ink without entries is left out.
    ASSERT_TRUE(library.WriteOce(&W(path("inks.oce"))));
    EXPECT_EQ(read("inks.oce"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<library name=\"Kelm Lumora Spot Colors\">\r\n"
              "\t<spotcolor lab=\"75 35 20\" name=\"Red 032\">\r\n"
              "\t\t<cmyk cmset=\"Coated\" halftone=\"gradation\" tint=\"127.5\" value=\"0F008003\"/>\r\n"
              "\t\t<cmyk cmset=\"Coated\" halftone=\"gradation\" tint=\"255\" value=\"2000FE08\"/>\r\n"
              "\t</spotcolor>\r\n"
              "\t<spotcolor lab=\"90 1 -2\" name=\"Pale\">\r\n"
              "\t\t<cmyk cmset=\"Coated\" halftone=\"gradation\" tint=\"102\" value=\"0A0A0000\"/>\r\n"
              "\t\t<cmyk cmset=\"Coated\" halftone=\"gradation\" tint=\"204\" value=\"14140000\"/>\r\n"
              "\t</spotcolor>\r\n"
              "\t<spotcolor lab=\"0 0 0\" name=\"Negative\">\r\n"
              "\t\t<cmyk cmset=\"Coated\" halftone=\"gradation\" tint=\"255\" value=\"01000600\"/>\r\n"
              "\t</spotcolor>\r\n"
              "\t<spotcolor lab=\"-1 0 0\" name=\"Cyan solid\">\r\n"
              "\t\t<cmyk cmset=\"Coated\" halftone=\"gradation\" tint=\"255\" value=\"FF000000\"/>\r\n"
              "\t</spotcolor>\r\n"
              "</library>\r\n");
}

TEST_F(LibraryExports, SpotLibraryTakesTheSolidOrElseTheHighestTint)
{
    CSpotcolorGradFileBase library;
    fill_sample(&library);

    // Values are written unrounded, 52.25 staying 52.25. Pale has no solid and gives its 80 %
    // entry, Lab 85 2 -4; Empty has nothing to offer and is skipped. The name attribute is Sample,
    // matching the file and not the library's own name, Sample inks.
    ASSERT_TRUE(library.WriteSpot(&W(path("Sample.spot")), slib_spot_mode_lab));
    EXPECT_EQ(read("Sample.spot"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<SpotColorLibraryList strVersion=\"3.0.0.0\">\r\n"
              "\t<LabSpotColorLibrary name=\"Sample\">\r\n"
              "\t\t<m_eMakerType>false</m_eMakerType>\r\n"
              "\t\t<m_bUseLibrary>true</m_bUseLibrary>\r\n"
              "\t\t<Lab16SpotColor name=\"Red 032\" redirectLibraryName=\"\" redirectColorName=\"\">\r\n"
              "\t\t\t<L VALUE=\"52.25\"/>\r\n"
              "\t\t\t<a VALUE=\"70.5\"/>\r\n"
              "\t\t\t<b VALUE=\"40\"/>\r\n"
              "\t\t</Lab16SpotColor>\r\n"
              "\t\t<Lab16SpotColor name=\"Pale\" redirectLibraryName=\"\" redirectColorName=\"\">\r\n"
              "\t\t\t<L VALUE=\"85\"/>\r\n"
              "\t\t\t<a VALUE=\"2\"/>\r\n"
              "\t\t\t<b VALUE=\"-4\"/>\r\n"
              "\t\t</Lab16SpotColor>\r\n"
              "\t\t<Lab16SpotColor name=\"Negative\" redirectLibraryName=\"\" redirectColorName=\"\">\r\n"
              "\t\t\t<L VALUE=\"0\"/>\r\n"
              "\t\t\t<a VALUE=\"0\"/>\r\n"
              "\t\t\t<b VALUE=\"0\"/>\r\n"
              "\t\t</Lab16SpotColor>\r\n"
              "\t</LabSpotColorLibrary>\r\n"
              "</SpotColorLibraryList>\r\n");
    // Mode 0 selects CMYK elements, which also carry a flags attribute that the Lab form lacks.
    // Writing to the same path again checks that the earlier content is replaced and not appended
    // to.
    ASSERT_TRUE(library.WriteSpot(&W(path("Sample.spot")), 0));
    EXPECT_EQ(read("Sample.spot"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<SpotColorLibraryList strVersion=\"3.0.0.0\">\r\n"
              "\t<CMYK16SpotColorLibrary name=\"Sample\">\r\n"
              "\t\t<m_eMakerType>false</m_eMakerType>\r\n"
              "\t\t<m_bUseLibrary>true</m_bUseLibrary>\r\n"
              "\t\t<CMYK16SpotColor name=\"Red 032\" flags=\"0\" redirectLibraryName=\"\" redirectColorName=\"\">\r\n"
              "\t\t\t<C VALUE=\"12.5\"/>\r\n"
              "\t\t\t<M VALUE=\"0\"/>\r\n"
              "\t\t\t<Y VALUE=\"99.5\"/>\r\n"
              "\t\t\t<K VALUE=\"3\"/>\r\n"
              "\t\t</CMYK16SpotColor>\r\n"
              "\t\t<CMYK16SpotColor name=\"Pale\" flags=\"0\" redirectLibraryName=\"\" redirectColorName=\"\">\r\n"
              "\t\t\t<C VALUE=\"8\"/>\r\n"
              "\t\t\t<M VALUE=\"8\"/>\r\n"
              "\t\t\t<Y VALUE=\"0\"/>\r\n"
              "\t\t\t<K VALUE=\"0\"/>\r\n"
              "\t\t</CMYK16SpotColor>\r\n"
              "\t\t<CMYK16SpotColor name=\"Negative\" flags=\"0\" redirectLibraryName=\"\" redirectColorName=\"\">\r\n"
              "\t\t\t<C VALUE=\"0.5\"/>\r\n"
              "\t\t\t<M VALUE=\"-0.5\"/>\r\n"
              "\t\t\t<Y VALUE=\"2.5\"/>\r\n"
              "\t\t\t<K VALUE=\"-2.5\"/>\r\n"
              "\t\t</CMYK16SpotColor>\r\n"
              "\t</CMYK16SpotColorLibrary>\r\n"
              "</SpotColorLibraryList>\r\n");
}

TEST_F(LibraryExports, TextWritersReportFilesThatCannotBeOpenedOrWritten)
{
    using Writer = bool (CSpotcolorGradFileBase::*)(const String_desc*);
    // The four writers share one signature, so pointers to members let a single loop hold them to
    // the same error behaviour. A writer added here must report both failures below in the same
    // way.
    const std::array<std::pair<const char*, Writer>, 4> writers{{
        {"vkr", &CSpotcolorGradFileBase::WriteVkr},
        {"xff", &CSpotcolorGradFileBase::WriteXff},
        {"xkn", &CSpotcolorGradFileBase::WriteXkn},
        {"csv", &CSpotcolorGradFileBase::WriteCsv},
    }};
    // The expected reason is built from ENOSPC through the message formatter, so the test does not
    // hard-code wording that may differ between systems.
    String_desc reason(dsc_type_w);
    fao_format_msg_w(&reason, file_status_from_errno(ENOSPC, 0));
    const std::string no_space = text_test::narrow(str_w(reason));
    for (const auto& [kind, writer] : writers) {
        SCOPED_TRACE(kind);
        // A fresh library for each writer keeps an error text left by the previous one from
        // satisfying the checks.
        CSpotcolorGradFileBase library;
        fill_sample(&library);
        const std::u16string missing = path("no/such/folder/x.txt");
        // The parentheses around library.*writer are required, since a call binds tighter than the
        // member-pointer operator.
        EXPECT_FALSE((library.*writer)(&W(missing)));
        EXPECT_EQ(error_of(library), library_file_test::cannot_open_text(missing));

        // A device that takes no bytes: a record or the close fails, and the export must say so, with
        // the reason the system gave rather than a bare status.
        dsc_clear_w(&library.error_text);
        // On Linux this device opens normally and then answers writes with ENOSPC. Output this
        // short may stay in a buffer until the close, so a writer that ignores the result of
        // closing would wrongly return true.
        EXPECT_FALSE((library.*writer)(&W(u"/dev/full")));
        EXPECT_NE(error_of(library).find("/dev/full"), std::string::npos) << error_of(library);
        EXPECT_NE(error_of(library).find(no_space), std::string::npos) << error_of(library);
    }
}

namespace {

// The actual Lab of the test callback: the target's for "Red", none for any other ink.
int actual_of_red(void* context, const CSpotInk* ink, const CSpotTint* entry, float* lab)
{
    // The context pointer carries the caller's counter, raised before the ink is looked at so that
    // calls answered with "none" are counted too.
    ++*static_cast<int*>(context);
    if (str_w(ink->name) != u"Red") {
        return 0;
    }
    std::array<float, 3> target{};
    entry->GetLab(target);
    // Raising L by 1 and keeping a and b makes the expected difference easy to check: a target of
    // 3 gives an actual of 4 and a dE of 1.
    lab[0] = target[0] + 1.0F;
    lab[1] = target[1];
    lab[2] = target[2];
    return 1;
}

}  // namespace

class SeparationsReport : public library_file_test::LibraryFiles {
protected:
    // The gamut cells are filled from message texts. Fixing them to "in" and "out" keeps the
    // golden text independent of the texts otherwise installed.
    Scoped_message_texts texts_{{prlm_gamut_in, u"in"}, {prlm_gamut_out, u"out"}};
};

// The estimate is 0 0 0 whatever the CMYK values are, so plain dE equals the target's L. dE2000
// weighs lightness by its distance from 50: for L 3 the mean is 1.5, the divisor about 1.724, and
// 3 / 1.724 gives 1.74. For L 12 it gives 7.24. The fallback tolerance of 5 lies between them,
// hence one "in" and one "out".
TEST_F(SeparationsReport, WithoutTransformOrCallbackTheEstimateIsBlack)
{
    CSpotcolorGradFileBase library;
    set_values(library.AppendSpotWithTint("Red", 100.0F, nullptr), {12.5F, 0.0F, 99.5F, 3.0F}, {3.0F, 0.0F, 0.0F});
    set_values(library.AppendSpotWithTint("Deep", 100.0F, nullptr), {1.0F, 2.0F, 3.0F, 4.0F}, {12.0F, 0.0F, 0.0F});
    ASSERT_TRUE(library.WriteSeparationsReport(&W(path("report.csv")), nullptr, nullptr)) << error_of(library);
    EXPECT_EQ(
        read("report.csv"),
        "sep=\t\r\n"
        "Name\tCyan\tMagenta\tYellow\tBlack\tL trg.\ta trg.\tb trg.\tL est.\ta est.\tb est.\tdE est.\tdE00 est.\tGamut est.\r\n"
        "\"Red\"\t12.5\t0\t99.5\t3\t3\t0\t0\t0\t0\t0\t3\t1.74\tin\r\n"
        "\"Deep\"\t1\t2\t3\t4\t12\t0\t0\t0\t0\t0\t12\t7.24\tout\r\n");
}

TEST_F(SeparationsReport, CallbackAddsActualColumnsAndRowsWithoutActualLabStayAligned)
{
    CSpotcolorGradFileBase library;
    set_values(library.AppendSpotWithTint("Red", 100.0F, nullptr), {12.5F, 0.0F, 99.5F, 3.0F}, {3.0F, 0.0F, 0.0F});
    set_values(library.AppendSpotWithTint("Deep", 100.0F, nullptr), {1.0F, 2.0F, 3.0F, 4.0F}, {12.0F, 0.0F, 0.0F});
    library.AppendSpotWithTint("Deep", 50.0F, nullptr);  // not a solid: no row, no call
    int calls = 0;
    // Passing a callback is what adds the six actual columns. Deep gets no actual Lab, so its row
    // ends in six empty cells; dropping them would make its length differ from the header's.
    ASSERT_TRUE(library.WriteSeparationsReport(&W(path("report.csv")), actual_of_red, &calls)) << error_of(library);
    // One call for each solid, including Deep, for which the callback returns 0.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(
        read("report.csv"),
        "sep=\t\r\n"
        "Name\tCyan\tMagenta\tYellow\tBlack\tL trg.\ta trg.\tb trg.\tL est.\ta est.\tb est.\tdE est.\tdE00 est.\tGamut est.\tL act.\ta act.\tb act.\tdE act.\tdE00 act.\tGamut act.\r\n"
        "\"Red\"\t12.5\t0\t99.5\t3\t3\t0\t0\t0\t0\t0\t3\t1.74\tin\t4\t0\t0\t1\t0.59\tin\r\n"
        "\"Deep\"\t1\t2\t3\t4\t12\t0\t0\t0\t0\t0\t12\t7.24\tout\t\t\t\t\t\t\r\n");
}

// The tolerance dE2000 is held against: the entry's TOL_ERROR, else the library's, else 5.
TEST_F(SeparationsReport, GamutFollowsTheEntryThenLibraryThenFallbackTolerance)
{
    struct Case {
        float entry_tolerance;
        float library_tolerance;
        float lightness;  // dE2000 from black: L 3 gives 1.74, L 12 gives 7.24
        const char* gamut;
    };
    // Zero and negative tolerances count as not set: taken literally, 0 or -1 would put L 3 with
    // its 1.74 out of gamut, but the fallback of 5 lets it in. A library tolerance of 1.5 is just
    // below 1.74 and gives "out"; 8 is above 7.24 and gives "in".
    const Case cases[] = {
        {1.0F, 0.0F, 3.0F, "out"}, {0.0F, 0.0F, 3.0F, "in"},  {0.0F, 0.0F, 12.0F, "out"},
        {0.0F, 1.5F, 3.0F, "out"}, {0.0F, 8.0F, 12.0F, "in"}, {-1.0F, 0.0F, 3.0F, "in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry_tolerance << " " << c.library_tolerance << " " << c.lightness);
        CSpotcolorGradFileBase library;
        CSpotTint* solid = library.AppendSpotWithTint("Ink", 100.0F, nullptr);
        set_values(solid, {0, 0, 0, 0}, {c.lightness, 0.0F, 0.0F});
        solid->SetChannel(slib_tol_error, c.entry_tolerance);
        library.default_tol_error = c.library_tolerance;
        ASSERT_TRUE(library.WriteSeparationsReport(&W(path("report.csv")), nullptr, nullptr));
        const std::string text = read("report.csv");
        // Without a callback the gamut cell is the last one, so the text after the final tab is
        // that cell plus the line end. Adding a column behind it would break this lookup.
        EXPECT_EQ(text.substr(text.rfind('\t') + 1), std::string(c.gamut) + "\r\n");
    }
}

TEST_F(SeparationsReport, EstimateComesThroughTheDeviceTransform)
{
    // The colour management module has to be set up before the profile below can be turned into a
    // transform.
    ASSERT_TRUE(cond_ok(cmm_init_default()));
    {
        const device_profile_test::Device_transform transform(device_profile_test::printer_profile(4));
        ASSERT_NE(transform.get(), nullptr);
        CSpotcolorGradFileBase library;
        // The library is declared after the transform and so is destroyed before it, which keeps
        // the handle valid for as long as the library holds it.
        library.SetDeviceTransform(transform.get());
        // C 50, M 0, Y 100, K 0 in the model printer: 95 - 10 - 10, -15 - 5, -17.5 + 60.
        set_values(library.AppendSpotWithTint("Green", 100.0F, nullptr), {50.0F, 0.0F, 100.0F, 0.0F},
                   {75.0F, -20.0F, 42.5F});
        ASSERT_TRUE(library.WriteSeparationsReport(&W(path("report.csv")), nullptr, nullptr));
        EXPECT_EQ(
            read("report.csv"),
            "sep=\t\r\n"
            "Name\tCyan\tMagenta\tYellow\tBlack\tL trg.\ta trg.\tb trg.\tL est.\ta est.\tb est.\tdE est.\tdE00 est.\tGamut est.\r\n"
            "\"Green\"\t50\t0\t100\t0\t75\t-20\t42.5\t75\t-20\t42.5\t0\t0\tin\r\n");
    }
    // The inner block ends first, so the transform and the library using it are gone before the
    // cache is cleared.
    icc_clear_transform_cache();
}

TEST_F(SeparationsReport, ChannelColumnsStopAtTheEightValuesAnEntryHolds)
{
    CSpotcolorGradFileBase library;
    CSpotTint* solid = library.AppendSpotWithTint("Ink", 100.0F, nullptr);
    const std::array<float, 8> channels{1, 2, 3, 4, 5, 6, 7, 8};
    solid->SetChannels(channels.data(), 8);
    // White is stored under its own code and not among the eight channels set above. The value 9
    // continues the count, so a column taken from the wrong place would show at once in the row.
    solid->SetChannel(slib_cmyk_wt, 9.0F);
    solid->SetLab(std::array<float, 3>{2.0F, 0.0F, 0.0F});
    Colorant_list colorants;
    colorants.set_cmyk();
    Float3_array colours;
    // Six named inks on top of the four process inks make ten colorants, two more than an entry
    // has channel values for. The report must stop at Eighth and not read past them.
    for (const char* name : {"Orange", "Green", "Violet", "Eighth", "Ninth", "Tenth"}) {
        Color_value spot;
        cval_init_named_cmyk(&spot, name, Cval_four{10.0F, 10.0F, 10.0F, 10.0F});
        (void)colorants.add(&spot);
    }
    // The colour array needs one item for each colorant, process inks included, so the loop runs
    // over the full count of ten and not just the six added names.
    for (int i = 0; i < colorants.count(); ++i) {
        colours.add(Float3{50.0F, 0.0F, 0.0F});
    }
    library.SetColorants(colorants, colours);
    ASSERT_TRUE(library.WriteSeparationsReport(&W(path("report.csv")), nullptr, nullptr));
    // Ninth and Tenth have no column; White follows the eight.
    EXPECT_EQ(read("report.csv"),
              "sep=\t\r\n"
              "Name\tCyan\tMagenta\tYellow\tBlack\tOrange\tGreen\tViolet\tEighth\tWhite\tL trg.\ta trg.\tb trg.\t"
              "L est.\ta est.\tb est.\tdE est.\tdE00 est.\tGamut est.\r\n"
              "\"Ink\"\t1\t2\t3\t4\t5\t6\t7\t8\t9\t2\t0\t0\t0\t0\t0\t2\t1.15\tin\r\n");
}
