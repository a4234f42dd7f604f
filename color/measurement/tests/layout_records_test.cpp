// The device layout records and the tolerance record: their line forms, the key=value reading with
// its one-separator rule, each parser's clearing and field-count rules, and write-then-read round trips.
#include "color/measurement/device_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "color/measurement/meas_record_text.h"
#include "color/measurement/proof_tolerance.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::N;
using text_test::str_n;
using text_test::str_w;

// The body of a record line: the text between its double quotes, after the tag and the tab.
std::string body_of(const std::string& line, const std::string& tag)
{
    // The 2 stands for the tab and the opening quote after the tag. The cut below takes off 3,
    // which adds the closing quote.
    EXPECT_EQ(line.substr(0, tag.size() + 2), tag + "\t\"");
    EXPECT_EQ(line.back(), '"');
    return line.substr(tag.size() + 2, line.size() - tag.size() - 3);
}

// Works for records that have a write method. Proof_tolerance names its method write_info and
// therefore has its own helper further down.
template <class Record>
std::string written(const Record& record)
{
    String_desc line;
    record.write(&line);
    return str_n(line);
}

TEST(Meas_info_pairs, PairsAreSeparatedByExactlyOneBlankOrTab)
{
    struct Case {
        const char* body;
        std::vector<std::string> pairs;  // "key|value"
    };
    // A key runs up to the first '=', blanks included, and its value runs up to the next blank or
    // tab. So "lead A=1" has the key "lead A", "A=x=y" keeps the second '=' in the value, and "A=
    // B=2" gives A an empty value. A tail without '=' is dropped.
    const Case cases[] = {
        {"A=1 B=2\tC=3", {"A|1", "B|2", "C|3"}},
        {"A=1  B=2", {"A|1", " B|2"}},  // a second blank joins the next key
        {"A= B=2", {"A|", "B|2"}},
        {"A=x=y B", {"A|x=y"}},
        {"lead A=1", {"lead A|1"}},
        {"no pairs here", {}},
        {"", {}},
        {"=5", {"|5"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pairs;
        meas_info_pairs(&N(c.body), [&pairs](const String_desc& key, const String_desc& value) {
            pairs.push_back(str_n(key) + "|" + str_n(value));
        });
        EXPECT_EQ(pairs, c.pairs) << c.body;
    }
}

TEST(Isis_info, WritesCentreLineDistancesAndReadsTheGapsBack)
{
    Isis_info info;
    info.set_from_layout(20, 12, 6.0F, 6.0F, 6.0F, 6.0F, 15.0F, 32.0F);
    EXPECT_TRUE(info.is_set());
    const std::string line = written(info);
    // The line holds distances between centre lines, not the gaps that were set: 3 + 6 + 3 = 12
    // from the bar to the first line, 32 + 3 = 35 from the paper edge to the bar, and 15 / 2 + 6 /
    // 2 = 10.5 from the marker to the patch.
    EXPECT_EQ(line,
              "iSis_INFO\t\"DensityStandard=ANSIA Illumination=D50 Observer=TwoDegree ColorSpace=CIELab Type=0 "
              "NumberOfRows=20 NumberOfColumns=12 PatchSizeX=6 PatchSizeY=6 BarSizeX=72 BarSizeY=6 "
              "DistBarToFirstLine=12 MarkersDistance=87 MarkerPatchDistance=10.5 DistancePaperEdgeToBar=35 "
              "ChartSizeX=102\"");

    Isis_info read;
    // The old Type and gap must give way to what the line says; if parse left either as it was,
    // the line written below would differ.
    dsc_assign_cstr_n(&read.Type, "stale");
    read.edge_gap = 99.0F;
    const std::string body = body_of(line, "iSis_INFO");
    ASSERT_EQ(read.parse(&N(body.c_str())), 1);
    EXPECT_EQ(written(read), line);
    // The three gaps are not named in the line and have to be worked out again. The bar gap, for
    // example, is the distance of 12 less half the bar and half a patch, 12 - 3 - 3 = 6, and the
    // edge gap is 35 - 3 = 32.
    EXPECT_EQ(read.side_margin, 15.0F);
    EXPECT_EQ(read.bar_gap, 6.0F);
    EXPECT_EQ(read.edge_gap, 32.0F);
    EXPECT_EQ(read.NumberOfColumns, 12U);
    EXPECT_EQ(str_n(read.Observer), "TwoDegree");
}

TEST(Isis_info, ParsingClearsFirstAndSkipsWhatDoesNotRead)
{
    Isis_info info;
    // The record is filled first, so that the empty and zero fields below prove that parse cleared
    // them.
    info.set_defaults(2, 60);
    ASSERT_EQ(info.parse(&N("DensityStandard=ANSIA  Observer=TwoDegree NumberOfRows=7x PatchSizeX=abc "
                            "numberofcolumns=9 Unknown=1")),
              1);
    EXPECT_EQ(str_n(info.DensityStandard), "ANSIA");
    EXPECT_EQ(str_n(info.Observer), "");  // two blanks: the key became " Observer"
    EXPECT_EQ(str_n(info.Illumination), "");
    // A value has to be a number to its end: "7x" is not taken as 7, and the field stays at the 0
    // it was cleared to.
    EXPECT_EQ(info.NumberOfRows, 0U);
    EXPECT_EQ(info.NumberOfColumns, 9U);  // keys ignore case
    EXPECT_EQ(info.PatchSizeX, 0.0F);

    Isis_info empty;
    EXPECT_FALSE(empty.is_set());
    // An empty body is no error. The result 1 does not say that anything was read; is_set tells
    // that.
    ASSERT_EQ(empty.parse(&N("")), 1);
    EXPECT_FALSE(empty.is_set());
}

TEST(Isis_info, DefaultLayoutsFromRowsAndPatchCount)
{
    struct Case {
        std::int32_t rows;
        std::int32_t patches;
        std::uint32_t out_rows;
        std::uint32_t out_columns;
        float patch_size;
    };
    // The columns are the patches divided by the rows, 60 / 2 = 30. Patches are 8 wide unless
    // there are more than 26 columns or more than 500 patches, when they are 6. For 20 rows and 40
    // patches the 2 columns are fewer than the rows, so the two are exchanged.
    const Case cases[] = {
        {2, 60, 2, 30, 6.0F},                                                    // more than 26 columns
        {20, 40, 2, 20, 8.0F},                                                   // 2 columns for 20 rows: exchanged
        {10, 600, 10, 60, 6.0F}, {4, 100, 4, 25, 8.0F}, {3, 501, 3, 167, 6.0F},  // more than 500 patches
    };
    for (const Case& c : cases) {
        Isis_info info;
        info.set_defaults(c.rows, c.patches);
        EXPECT_EQ(info.NumberOfRows, c.out_rows) << c.rows << "/" << c.patches;
        EXPECT_EQ(info.NumberOfColumns, c.out_columns) << c.rows << "/" << c.patches;
        EXPECT_EQ(info.PatchSizeX, c.patch_size) << c.rows << "/" << c.patches;
        EXPECT_EQ(info.PatchSizeY, c.patch_size);
        EXPECT_EQ(info.BarSizeY, 6.0F);
        EXPECT_EQ(info.side_margin, 15.0F);
        EXPECT_EQ(info.edge_gap, 32.0F);
        EXPECT_EQ(str_n(info.ColorSpace), "CIELab");
    }
    // No rows: nothing to divide by, the record stays.
    Isis_info info;
    info.set_defaults(2, 60);
    info.set_defaults(0, 60);
    info.set_defaults(-3, 60);
    EXPECT_EQ(info.NumberOfColumns, 30U);
}

TEST(Hpdjz_info, ItsLineWithTwoBlanksBeforeDeltaXReadsBack)
{
    Hpdjz_info info;
    EXPECT_FALSE(info.is_set());
    info.Flags = 0x1A;
    info.OriginX = 10.0F;
    info.OriginY = 20.5F;
    info.PatchSizeX = 6.0F;
    info.PatchSizeY = 6.0F;
    info.DeltaX = 6.5F;
    info.DeltaY = 7.0F;
    info.AlignerX = 1.25F;
    info.Spacing = 0.125F;
    const std::string line = written(info);
    // Flags are written as eight hex digits and lengths with three decimals, padded with blanks to
    // seven characters. The two blanks before DeltaX belong to the form and must stay.
    EXPECT_EQ(line,
              "HPDJZ_INFO\t\"Flags=0000001A OriginX= 10.000 OriginY= 20.500 PatchSizeX=  6.000 PatchSizeY=  6.000  "
              "DeltaX=  6.500 DeltaY=  7.000 AlignerX=  1.250 AlignerY=  0.000 Spacing=  0.125\"");
    Hpdjz_info read;
    // The padding puts blanks right after '='. Under the one-blank rule of meas_info_pairs they
    // would end the value, so this line has to be read in a way that skips them.
    ASSERT_EQ(read.parse(&N(body_of(line, "HPDJZ_INFO").c_str())), 1);
    EXPECT_EQ(written(read), line);

    // Fields after the first that does not read keep their values.
    ASSERT_EQ(read.parse(&N("Flags=ff OriginX=1 OriginY=oops PatchSizeX=3")), 1);
    // Flags are read as hex, with or without leading zeros. The record still holds the values of
    // the line read above, which is why OriginY stays 20.5 and PatchSizeX stays 6 although the
    // text names 3 for it. The result is 1 even so.
    EXPECT_EQ(read.Flags, 0xFFU);
    EXPECT_EQ(read.OriginX, 1.0F);
    EXPECT_EQ(read.OriginY, 20.5F);
    EXPECT_EQ(read.PatchSizeX, 6.0F);
}

TEST(Epsonsp_info, DeviceIsWrittenOnlyWhenNamedAndSevenNumbersAreNeeded)
{
    Epsonsp_info info;
    info.Flags = 3;
    info.StartPositionX = 12.0F;
    info.PatchSizeX = 7.5F;
    EXPECT_TRUE(info.is_set());
    const std::string plain = written(info);
    // An empty device name leaves out the whole Device entry, not just its value.
    EXPECT_EQ(plain.find("Device="), std::string::npos);
    dsc_assign_cstr_n(&info.Device, "SpectroProofer");
    const std::string with_device = written(info);
    EXPECT_EQ(with_device, plain.substr(0, plain.size() - 1) + " Device=SpectroProofer\"");

    Epsonsp_info read;
    ASSERT_EQ(read.parse(&N(body_of(with_device, "EPSONSP_INFO").c_str())), 1);
    EXPECT_EQ(written(read), with_device);
    ASSERT_EQ(read.parse(&N(body_of(plain, "EPSONSP_INFO").c_str())), 1);
    EXPECT_EQ(str_n(read.Device), "SpectroProofer");  // not named: kept

    const std::string long_device(80, 'd');
    // The name is longer than the field allows. It is cut to epsonsp_device_max characters and the
    // parse still succeeds, so a long name is not treated as an error.
    const std::string body = body_of(plain, "EPSONSP_INFO") + " Device=" + long_device;
    ASSERT_EQ(read.parse(&N(body.c_str())), 1);
    EXPECT_EQ(str_n(read.Device), long_device.substr(0, epsonsp_device_max));

    Epsonsp_info untouched;
    untouched.LineSpace = 4.0F;
    // LineSpace, the seventh number, is missing. The six that were read are not stored either:
    // Flags stays 0, so the record changes as a whole or not at all.
    EXPECT_EQ(untouched.parse(&N("Flags=1 StartPositionX=1 StartPositionY=2 PatchSizeX=3 PatchSizeY=4 "
                                 "PatchSpace=5")),
              0);
    EXPECT_EQ(untouched.Flags, 0U);
    EXPECT_EQ(untouched.LineSpace, 4.0F);
}

TEST(Canonspm_info, AllTenFieldsOrNothing)
{
    Canonspm_info info;
    info.Flags = 0xC0;
    info.StartPositionX = 5.0F;
    info.StartPosbarY = 2.5F;
    info.StartPos = 0x10;
    info.BwsHeight = 0xABCDEF;
    const std::string line = written(info);
    EXPECT_EQ(line,
              "CANONSPM_INFO\t\"Flags=000000C0 StartPositionX=  5.000 StartPositionY=  0.000 PatchSizeX=  0.000 "
              "PatchSizeY=  0.000 StartPosbarX=  0.000 StartPosbarY=  2.500 StartPos=00000010 DirectPos=00000000 "
              "BwsHeight=00ABCDEF\"");
    Canonspm_info read;
    ASSERT_EQ(read.parse(&N(body_of(line, "CANONSPM_INFO").c_str())), 1);
    EXPECT_EQ(written(read), line);

    const std::string body = body_of(line, "CANONSPM_INFO");
    // Cuts off the tenth field and leaves nine that read well.
    const std::string nine_fields = body.substr(0, body.find(" BwsHeight"));
    Canonspm_info kept;
    // The nine fields name DirectPos as 0, so the 7 that remains shows that fields which did read
    // were not stored.
    kept.DirectPos = 7;
    EXPECT_EQ(kept.parse(&N(nine_fields.c_str())), 0);
    EXPECT_EQ(kept.Flags, 0U);
    EXPECT_EQ(kept.DirectPos, 7U);
    EXPECT_FALSE(Canonspm_info{}.is_set());
}

TEST(Kmfd9_info, ParsingStartsFromZeroAndValidityNeedsAllEight)
{
    Kmfd9_info info;
    info.set(300, 200, 10, 12, 6, 6, 1, 1.5F);
    EXPECT_TRUE(info.is_valid());
    const std::string line = written(info);
    EXPECT_EQ(line,
              "KMFD9_INFO\t\"SheetWidth=300 SheetHeight=200 LeftTopX=10 LeftTopY=12 PatchWidth=6 PatchHeight=6 "
              "PatchGapWidth=1 PatchGapHeight=1.5\"");
    Kmfd9_info read;
    ASSERT_EQ(read.parse(&N(body_of(line, "KMFD9_INFO").c_str())), 1);
    EXPECT_EQ(written(read), line);

    // The record still holds all eight values of the line above. Only the named one is left after
    // this parse, unlike Hpdjz_info, where fields that are not reached keep their values. The
    // result is 1 for such a partial record, so is_valid has to be asked separately.
    ASSERT_EQ(read.parse(&N("SheetWidth=300")), 1);
    EXPECT_EQ(read.SheetWidth, 300.0F);
    EXPECT_EQ(read.SheetHeight, 0.0F);
    EXPECT_EQ(read.PatchGapHeight, 0.0F);
    EXPECT_FALSE(read.is_valid());
}

TEST(Layout_records, LengthsNoFloatHoldsAreNotTakenAndSaySo)
{
    // Every record reads its numbers by the one reader of data values: a length no float holds is not
    // taken and sets the refused flag; the same body with a length a float holds reads it. `length`
    // gives the field the value lands in.
    struct Case {
        const char* what;
        std::string before;  // the body up to the value
        std::string after;
        std::function<int(const String_desc*, bool*)> parse;
        std::function<float()> length;
    };
    // The records live outside the table because its functions refer to them. Each keeps its state
    // through all the values tried on it, and starts with lengths of 0.
    Isis_info isis;
    Hpdjz_info hpdjz;
    Epsonsp_info epsonsp;
    Canonspm_info canonspm;
    Kmfd9_info kmfd9;
    Proof_tolerance tolerance;
    // The text before and after the value completes the fields a record insists on, seven numbers
    // for epsonsp and ten for canonspm. Without them the good value further down would be refused
    // for the field count and not for its size.
    const Case cases[] = {
        {"isis", "NumberOfRows=2 PatchSizeX=", " PatchSizeY=6", [&](auto b, auto r) { return isis.parse(b, r); },
         [&] { return isis.PatchSizeX; }},
        {"hpdjz", "Flags=1 OriginX=", " OriginY=2", [&](auto b, auto r) { return hpdjz.parse(b, r); },
         [&] { return hpdjz.OriginX; }},
        {"epsonsp", "Flags=1 StartPositionX=1 StartPositionY=2 PatchSizeX=", " PatchSizeY=4 PatchSpace=5 LineSpace=6",
         [&](auto b, auto r) { return epsonsp.parse(b, r); }, [&] { return epsonsp.PatchSizeX; }},
        {"canonspm", "Flags=1 StartPositionX=1 StartPositionY=2 PatchSizeX=3 PatchSizeY=4 StartPosbarX=",
         " StartPosbarY=6 StartPos=1 DirectPos=2 BwsHeight=3", [&](auto b, auto r) { return canonspm.parse(b, r); },
         [&] { return canonspm.StartPosbarX; }},
        {"kmfd9", "SheetWidth=", " SheetHeight=200", [&](auto b, auto r) { return kmfd9.parse(b, r); },
         [&] { return kmfd9.SheetWidth; }},
        {"tolerance", "ProofStandCode=X TolPrimCol=", " TolAverage=3",
         [&](auto b, auto r) { return tolerance.parse_info(b, r); }, [&] { return tolerance.values[2]; }},
    };
    for (const Case& c : cases) {
        // 1e999 is too large even for a double, but -1e39 and 3.5e38 fit a double and exceed the
        // largest float, about 3.4e38, so a check on the double alone would let them through. The
        // words for infinity and not-a-number are forms that the standard number readers accept.
        for (const std::string value : {"1e999", "-1e39", "3.5e38", "inf", "-Infinity", "nan", "NaN(1)"}) {
            const std::string body = c.before + value + c.after;
            bool refused = false;
            // The result is left out of the check here, since the records differ in whether a
            // field that was not taken makes the whole parse fail. The flag and the stored length
            // are what they have in common.
            static_cast<void>(c.parse(&N(body.c_str()), &refused));
            EXPECT_TRUE(refused) << c.what << " " << value;
            EXPECT_TRUE(std::isfinite(c.length())) << c.what << " " << value;
        }
        const std::string body = c.before + "12.5" + c.after;
        bool refused = false;
        EXPECT_EQ(c.parse(&N(body.c_str()), &refused), 1) << c.what;
        EXPECT_FALSE(refused) << c.what;
        // 12.5 has an exact float value, so it can be compared without a tolerance.
        EXPECT_EQ(c.length(), 12.5F) << c.what;
        // Without a flag to set, a refused length is simply not taken: the length read before stays,
        // or the record's parse starts from zero.
        const std::string refused_body = c.before + "1e999" + c.after;
        static_cast<void>(c.parse(&N(refused_body.c_str()), nullptr));
        EXPECT_TRUE(c.length() == 12.5F || c.length() == 0.0F) << c.what << " " << c.length();
    }
}

std::string tolerance_text(const Proof_tolerance& record)
{
    String_desc line;
    record.write_info(&line);
    return str_n(line);
}

TEST(Proof_tolerance, TemplatesHoldFortyFourItemsEachFollowedByABlank)
{
    const Proof_tolerance record;
    const std::string text = str_n(record.text_template);
    const std::string numbers = str_n(record.number_template);
    EXPECT_EQ(text.rfind("ProofStandCode=!AS DeltaEType=!AS TolPaperSimul=!AS TolPaperSimulWarn=!AS ", 0), 0U);
    EXPECT_TRUE(text.ends_with("TolerancePriaSecHue=!AS TolerancePriaSecHueWarn=!AS "));
    EXPECT_EQ(numbers.rfind("ProofStandCode=!AS DeltaEType=!AS TolPaperSimul=!G TolPaperSimulWarn=!G ", 0), 0U);
    EXPECT_TRUE(numbers.ends_with("TolerancePriaSecHue=!G TolerancePriaSecHueWarn=!G "));
    // Counting blanks counts items because no item has a blank inside it and each ends with one.
    // The 44 are the two names and 42 numbers; in the number template the names keep !AS while the
    // numbers have !G.
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 44);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), '='), 44);
}

TEST(Proof_tolerance, NewAndResetRecordsWriteEveryKeyWithEmptyNamesAndZeros)
{
    Proof_tolerance record;
    EXPECT_FALSE(record.is_set());
    // The two names are written without a value and the numbers as 0, with a blank after the last
    // one, before the closing quote.
    std::string expected = "Tolerance_INFO\t\"ProofStandCode= DeltaEType= ";
    for (const char* key : proof_tolerance_keys) {
        expected += std::string(key) + "=0 ";
    }
    expected += "\"";
    EXPECT_EQ(tolerance_text(record), expected);

    dsc_assign_cstr_w(&record.proof_stand_code, u"PSO Coated v3");
    EXPECT_FALSE(record.is_set());  // a code without a formula name
    dsc_assign_cstr_w(&record.delta_e_type, u"dE2000");
    EXPECT_TRUE(record.is_set());
    // Index 41 is the last of the 42 numbers, so a reset that stopped short would show in the text
    // compared below.
    record.values[41] = 3.0F;
    record.reset();
    EXPECT_FALSE(record.is_set());
    EXPECT_EQ(tolerance_text(record), expected);
}

TEST(Proof_tolerance, InfoLineReadsBackAndKeepsWhatItDoesNotName)
{
    Proof_tolerance record;
    dsc_assign_cstr_w(&record.proof_stand_code, u"Fogra51");
    dsc_assign_cstr_w(&record.delta_e_type, u"dE2000");
    for (std::size_t i = 0; i < record.values.size(); ++i) {
        // Quarters are exact in a float and short as decimals, so writing and reading lose
        // nothing. Value 5 becomes 1.25 and value 18 becomes 4.5.
        record.values[i] = static_cast<float>(i) / 4.0F;
    }
    const std::string line = tolerance_text(record);
    Proof_tolerance read;
    const std::string body = body_of(line, "Tolerance_INFO");
    ASSERT_EQ(read.parse_info(&N(body.c_str())), 1);
    EXPECT_EQ(tolerance_text(read), line);
    EXPECT_EQ(read.values[5], 1.25F);

    // One value that does not read does not stop the ones after it. Names are held as wide text
    // while the line is narrow: the byte B0 becomes the character U+00B0 on reading and the same
    // byte again when written below.
    ASSERT_EQ(read.parse_info(&N("TolHue=x tolhuewarn=9 DeltaEType=dE\xB0")), 1);
    EXPECT_EQ(read.values[18], 4.5F);  // did not read: kept
    EXPECT_EQ(read.values[19], 9.0F);
    EXPECT_EQ(str_w(read.delta_e_type), u"dE\u00B0");
    EXPECT_EQ(str_w(read.proof_stand_code), u"Fogra51");

    // The span used below has a fixed length, so the vector must hold exactly that many texts; a
    // different size would be undefined behaviour.
    std::vector<String_desc> texts(proof_tolerance_value_count);
    for (String_desc& t : texts) {
        dsc_assign_cstr_n(&t, "t");
    }
    String_desc formatted;
    read.format_texts(&formatted,
                      std::span<const String_desc, proof_tolerance_value_count>(texts.data(), texts.size()));
    // The two names come from the record, while the texts passed in take the place of its numbers.
    EXPECT_EQ(str_n(formatted).rfind("ProofStandCode=Fogra51 DeltaEType=dE\xB0 TolPaperSimul=t ", 0), 0U);

    Proof_tolerance copy;
    copy.assign(read);
    EXPECT_EQ(tolerance_text(copy), tolerance_text(read));
}

}  // namespace
