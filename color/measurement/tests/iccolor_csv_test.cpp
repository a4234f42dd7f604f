// The chart-export description (written, carried in its record line and read back) and the check of a
// chart-export reference text.
#include "color/measurement/iccolor_csv.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/desc_literals.h"

namespace {

using text_test::N;
using text_test::str_n;
using text_test::str_w;

// Checks that a chart-export description survives being written as text, wrapped in a record line
// and parsed again, and how extract_csv_from_ref judges a reference text. Both description tests
// start from the texts set here, which are stored by index and not in the order they are written.
// The reference tests go through check, which pairs the status with the message. That status is 1
// for an accepted text, 0 for one that is readable but not complete enough for the strict mode,
// and an error code with a message for one that cannot be used.
Iccolor_csv_info sample_description()
{
    Iccolor_csv_info info;
    const char* texts[csv_text_count] = {"ANSIA", "TwoDegree", "D50", "",   "",    "210", "297", "10",
                                         "5",     "190",       "3",   "10", "280", "190", "6",   "A30",
                                         "30",    "20",        "20",  "20", "190", "140", "6",   "6"};
    for (std::size_t i = 0; i < csv_text_count; ++i) {
        dsc_assign_cstr_n(&info.texts[i], texts[i]);
    }
    return info;
}

TEST(Iccolor_csv_info, TheDescriptionReadsBackTextForText)
{
    const Iccolor_csv_info info = sample_description();
    EXPECT_TRUE(info.is_set());
    String_desc description;
    info.export_text(&description);
    // A bar stands between entries, so the whole description fits in one line. D50 is the third
    // text but is written before TwoDegree, the second, and the two empty texts of the sample
    // leave no trace in the result.
    EXPECT_EQ(str_n(description),
              "[File]|Application=CSVMaker|Version=1|ChartType=Spectral|MeasurementOptics=Remission|"
              "DensityStandard=ANSIA|Illumination=D50|Observer=TwoDegree|Export format file extension=it8|"
              "Export-Format=SampleID SampleName Spectrum|ID=CSVChart|ChartSize=210 297|[PositionBars]|"
              "SmallBarPos=10 5|SmallBarSize=190 3|LargeBarPos=10 280|LargeBarSize=190 6|[InvalidPatch]|"
              "LastValidPatch=A30|[PatchArray]|PatchArray=30 20|FirstPatchPos=20 20|LastPatchPos=190 140|"
              "PatchSize=6 6");
    String_desc line;
    info.write(&line);
    EXPECT_EQ(str_n(line), "ICCOLOR_CSV\t\"" + str_n(description) + "\"");

    Iccolor_csv_info read;
    // The parser takes the bare description, without the tag, the tab and the quotes that write
    // adds around it.
    ASSERT_EQ(read.parse(&description), 1);
    for (std::size_t i = 0; i < csv_text_count; ++i) {
        EXPECT_EQ(str_n(read.texts[i]), str_n(info.texts[i])) << i;
    }
    read.set_raw_line(&line);
    // A reset empties the texts but leaves the raw line, so a record can keep its original line
    // while holding no values.
    read.reset();
    EXPECT_FALSE(read.is_set());
    EXPECT_EQ(str_n(read.raw_line), str_n(line));
}

TEST(Iccolor_csv_info, ParsingStopsWhereTheFormDiffersAndCutsLongWords)
{
    Iccolor_csv_info info = sample_description();
    dsc_assign_cstr_n(&info.texts[csv_chart_size_x], "12345678901234567890");
    String_desc description;
    info.export_text(&description);
    Iccolor_csv_info read;
    ASSERT_EQ(read.parse(&description), 1);
    EXPECT_EQ(str_n(read.texts[csv_chart_size_x]), "123456789012345");
    // The last text still reads correctly, so the characters beyond the fifteenth are skipped and
    // not taken for the start of the next word.
    EXPECT_EQ(str_n(read.texts[csv_patch_size_y]), "6");

    // A fixed word that does not match: the texts from there on are empty, those before it kept.
    std::string changed = str_n(description);
    changed.replace(changed.find("[PositionBars]"), 14, "[Bars]");
    // The same record was filled by the parse above, so the empty texts below also show that old
    // values are cleared. The result stays 1 after an early stop; a caller has to look at the
    // texts to notice it.
    ASSERT_EQ(read.parse(&N(changed.c_str())), 1);
    EXPECT_EQ(str_n(read.texts[csv_chart_size_y]), "297");
    EXPECT_EQ(str_n(read.texts[csv_small_bar_pos_x]), "");
    EXPECT_EQ(str_n(read.texts[csv_patch_size_y]), "");

    ASSERT_EQ(read.parse(&N("")), 1);
    EXPECT_FALSE(read.is_set());
}

struct Check {
    Cond_value status;
    std::u16string message;
};

// The message starts as "stale" so that a call which reports nothing is seen to clear it, on
// success as well as on a strict refusal.
Check check(const char* reference, std::uint8_t strict)
{
    String_desc messages(dsc_type_w);
    dsc_assign_cstr_w(&messages, u"stale");
    const Cond_value status = extract_csv_from_ref(&N(reference), strict, &messages);
    return {status, str_w(messages)};
}

TEST(Extract_csv_from_ref, StrictNeedsEveryValueAndPatches)
{
    const char* minimal = "Export-Format=SampleID SampleName Spectrum\nDensityStandard=ANSIA\n";
    EXPECT_EQ(check(minimal, 0).status, 1U);
    // The two values are enough for the loose check. The strict check turns them down with 0 and
    // an empty message, not with an error code.
    EXPECT_EQ(check(minimal, 1).status, 0U);
    EXPECT_EQ(check(minimal, 1).message, u"");

    const char* complete =
        "[File]\r\nChartType=Spectral\r\nMeasurementOptics=Remission\r\nDensityStandard=ANSIA\r\n"
        "Illumination=D50\r\nObserver=TwoDegree\r\nExport format file extension=it8\r\n"
        "Export-Format=SampleID SampleName Spectrum\r\nPatchArray=30 20\r\n";
    // This text ends its lines with CR LF and the minimal one with LF alone; both are read.
    EXPECT_EQ(check(complete, 1).status, 1U);
    const std::string without_patches = std::string(complete).substr(0, std::string(complete).find("PatchArray"));
    EXPECT_EQ(check(without_patches.c_str(), 1).status, 0U);
    // ID lines count as patches when there is no PatchArray.
    const std::string with_ids = without_patches + "ID=A1\nID=A2\n";
    EXPECT_EQ(check(with_ids.c_str(), 1).status, 1U);
    // A strip type stands in for the chart type.
    std::string strip = without_patches + "PatchArray=1 2\n";
    strip.replace(strip.find("ChartType"), 9, "StripType");
    EXPECT_EQ(check(strip.c_str(), 1).status, 1U);
    // A PatchArray with a zero side holds no patches, so it is treated as if the entry were
    // absent.
    EXPECT_EQ(check((without_patches + "PatchArray=1 0\n").c_str(), 1).status, 0U);
}

TEST(Extract_csv_from_ref, ExportFormatsAndDensityStandards)
{
    struct Case {
        const char* reference;
        Cond_value status;
        const char16_t* message;
    };
    // The third word of the export format picks the kind of data; the first two may be anything,
    // but leaving one out is a bad format. The density standard must be present in all cases, yet
    // its value matters only for Density: "x" passes with XYZ, while ISO fails with Density. Names
    // in small letters are accepted.
    const Case cases[] = {
        {"Export-Format=SampleID SampleName cie-lch\nDensityStandard=DIN\n", 1, u""},
        {"Export-Format=a b XYZ\nDensityStandard=x\n", 1, u""},
        {"Export-Format=a b Density\nDensityStandard=dinnb\n", 1, u""},
        {"Export-Format=a b Density\nDensityStandard=ISO\n", zazo_erriccprof_norgb,
         u"extract_csv_from_ref unknown density standard ISO"},
        {"Export-Format=a b Reflectance\nDensityStandard=ANSIT\n", zazo_erriccprof_norgb,
         u"extract_csv_from_ref unknown export format Reflectance"},
        {"Export-Format=SampleID Spectrum\nDensityStandard=ANSIT\n", zazo_erriccprof_norgb,
         u"extract_csv_from_ref bad CSV format"},
        {"Export-Format=a b Spectrum\n", zazo_erriccprof_norgb, u"extract_csv_from_ref bad CSV format"},
        {"", zazo_erriccprof_norgb, u"extract_csv_from_ref bad CSV format"},
    };
    for (const Case& c : cases) {
        const Check result = check(c.reference, 0);
        EXPECT_EQ(result.status, c.status) << c.reference;
        EXPECT_EQ(result.message, c.message) << c.reference;
    }
    // Without a message text the result is the same.
    EXPECT_EQ(extract_csv_from_ref(&N("Export-Format=a b Density\nDensityStandard=ISO"), 0, nullptr),
              zazo_erriccprof_norgb);
}

}  // namespace
