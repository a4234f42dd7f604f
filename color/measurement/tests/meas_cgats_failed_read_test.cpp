// Measurement texts the reader refuses, and what a refused read leaves: texts that are not 8-bit text
// (a NUL byte, UTF-16) are refused naming their line, and a read that fails, in either mode, from a
// file or a caller's text, leaves the record as it was before the read, storage included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color/measurement/meas_file.h"
#include "color/measurement/print_settings.h"
#include "color/measurement/tests/meas_whole_record.h"
#include "tests/support/scoped_message_texts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

// A namespace of its own: the module's test sources are compiled together in batches.
namespace meas_failed_read_test {

using meas_test::whole_record;
using text_test::str_w;

constexpr Cond_value ok = 1;

Cond_value read(Meas_file& file, bool measurement_mode, const std::string& text, String_desc* messages = nullptr)
{
    return file.read_text(measurement_mode ? 1 : 0, text.c_str(), nullptr, messages, 0);
}

// Reads the bytes as a file of the given name in the folder.
Cond_value read_file(Meas_file& file, bool measurement_mode, const Temp_folder& folder, const std::string& name,
                     const std::string& bytes, String_desc* messages = nullptr)
{
    folder.write(name, bytes);
    const std::u16string path = text_test::wide_path(folder.path() + "/" + name);
    dsc_assign_cstr_w(measurement_mode ? &file.value_file_name : &file.chart_file_name, path.c_str());
    return file.read_text(measurement_mode ? 1 : 0, nullptr, nullptr, messages, 0);
}

std::string block(const std::string& format, const std::string& rows)
{
    return "BEGIN_DATA_FORMAT\n" + format + "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + rows + "END_DATA\n";
}

TEST(Meas_cgats_failed_read, TextThatIsNotEightBitIsRefusedNamingItsLine)
{
    const Scoped_message_texts words{{zazo_err_meas_file_not_text, u"Not 8-bit text"}};
    // A hundred Lab rows; row 50 is on line 55.
    const std::string head = "NUMBER_OF_SETS 100\nBEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    std::string rows_before;
    std::string rows_after;
    for (int i = 1; i <= 100; ++i) {
        (i < 50 ? rows_before : rows_after) += std::to_string(i) + " 0 0\n";
    }
    const std::string nul(1, '\0');
    auto utf16 = [](const std::string& text, bool big_endian, bool mark) {
        std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (const char c : text) {
            out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
        }
        return out;
    };
    const std::string chart = block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n100 0 0 0\n");
    struct Case {
        const char* what;
        bool measurement_mode;
        std::string bytes;
        std::uint32_t line;
    };
    const Case cases[] = {
        {"a NUL before row 50", true, head + rows_before + nul + rows_after + "END_DATA\n", 55},
        {"a NUL inside row 50", true, head + rows_before + "50" + nul + " 0 0\n" + rows_after.substr(7) + "END_DATA\n",
         55},
        {"a NUL after the data block", true, head + rows_before + rows_after + "END_DATA\n" + nul, 107},
        {"a NUL after CR LF and lone CR line ends", false, "CGATS.17\r\nDESCRIPTOR x\r\r" + nul + chart, 4},
        {"UTF-16 little-endian with its mark", true, utf16(head + rows_before, false, true), 1},
        {"UTF-16 little-endian without a mark", true, utf16(head + rows_before, false, false), 1},
        {"UTF-16 big-endian with its mark", false, utf16(chart, true, true), 1},
        {"UTF-16 big-endian without a mark", false, utf16(chart, true, false), 1},
        {"a UTF-16 mark before 8-bit text", false, "\xFF\xFE" + chart, 1},
    };
    Temp_folder folder;
    for (const Case& c : cases) {
        for (const bool earlier_read : {false, true}) {
            Meas_file file;
            if (earlier_read) {
                ASSERT_EQ(read(file, true, block("CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B", "0 0 0 0 95 0 0\n")),
                          ok);
            }
            const std::string before = whole_record(file);
            String_desc messages(dsc_type_w);
            EXPECT_EQ(read_file(file, c.measurement_mode, folder, "values.txt", c.bytes, &messages),
                      zazo_err_meas_file_not_text)
                << c.what;
            EXPECT_EQ(str_w(messages), u"line " + text_test::widen(std::to_string(c.line)) + u"; Not 8-bit text")
                << c.what;
            EXPECT_EQ(whole_record(file), before) << c.what;
        }
    }
    // A caller's text cannot hold a NUL, but it can begin with a UTF-16 mark.
    Meas_file file;
    EXPECT_EQ(read(file, false, "\xFE\xFF" + chart), zazo_err_meas_file_not_text);
    // The same rows without the NUL read whole.
    ASSERT_EQ(read_file(file, true, folder, "values.txt", head + rows_before + rows_after + "END_DATA\n"), ok);
    EXPECT_EQ(file.values->count(), 100);
}

TEST(Meas_cgats_failed_read, FailedReadLeavesTheRecordAsItWas)
{
    const std::string lab_format = "SAMPLE_NAME LAB_L LAB_A LAB_B";
    const std::string cmyk_format = "SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K";
    std::string spectral_format = "SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B DENSITY GRAY";
    std::string spectral_row = " 10 20 30 40 50 1 2 0.7 25";
    for (int nm = 380; nm <= 730; nm += 10) {
        spectral_format += " NM_" + std::to_string(nm);
        spectral_row += " 0.5";
    }
    std::string many_lab_rows;
    for (int i = 0; i < 600; ++i) {
        many_lab_rows += "r" + std::to_string(i) + " 50 0 0\n";
    }
    std::string many_cmyk_rows;
    for (int i = 0; i < 600; ++i) {
        many_cmyk_rows += "50 0 0 0\n";
    }
    std::string too_many;
    too_many.reserve(2 * static_cast<std::size_t>(Meas_value_table::max_records) + 2);
    for (std::int32_t i = 0; i <= Meas_value_table::max_records; ++i) {
        too_many += "1\n";
    }
    // What a record holds before the failing read.
    struct Earlier {
        bool measurement_mode;
        std::string text;
    };
    const std::vector<Earlier> nothing;
    const std::vector<Earlier> one_row{
        {true, block("CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B", "0 0 0 0 50 0 0\n")}};
    const std::vector<Earlier> chart_of_two{
        {false, "TARGET_TYPE \"strip\"\nLGOROWLENGTH 2\n" + block(cmyk_format, "W 0 0 0 0\nC 100 0 0 0\n")}};
    const std::vector<Earlier> chart_with_ink{
        {false, "LGOMCCHANNEL1 \"InkName = 'Orange' InkSample = '[0.1, 0.2]'\"\n" +
                    block(cmyk_format, "W 0 0 0 0\nC 100 0 0 0\n")}};
    const std::vector<Earlier> two_records{
        {true, "DESCRIPTOR \"first\"\n" + block(lab_format, "a 90 0 0\nb 80 1 2\n")}};
    const std::vector<Earlier> chart_then_spectra{
        chart_of_two[0],
        {true, "ILLUMINANT D65\n" + block(spectral_format, "W" + spectral_row + "\nC" + spectral_row + "\n")}};
    struct Case {
        const char* what;
        const std::vector<Earlier>& earlier;
        bool measurement_mode;
        const char* file;  // the file the failing read reads, or null for a caller's text
        std::string text;
        Cond_value status;
    };
    const Case cases[] = {
        // The failing Lab-only text of a chart's measurements: line 7 holds a value beyond the float
        // range.
        {"a chart, then Lab values failing on line 7", chart_of_two, true, nullptr,
         "DESCRIPTOR \"second\"\n" + block(lab_format, "W 95 0 0\nC 1e999 0 0\n"), zazo_err_meas_file_format},
        {"two records, then a caller's text failing", two_records, true, nullptr,
         "ORIGINATOR \"other\"\nLGOROWLENGTH 5\n" + block(lab_format, "c 70 0 0\nd -1e999 0 0\n"),
         zazo_err_meas_file_format},
        {"two records, then a file failing", two_records, true, "failing.txt",
         "ILLUMINANT D65\n" + block(lab_format, "c 70 0 0\nd 1e999 0 0\n"), zazo_err_meas_file_format},
        {"two records, then a caller's text failing after 600 rows", two_records, true, nullptr,
         "NUMBER_OF_SETS 999999999\n" + block(lab_format, many_lab_rows + "x 1e39 0 0\n"), zazo_err_meas_file_format},
        {"two records, then rows past the table's limit", two_records, true, nullptr, block(lab_format, too_many),
         zazo_dtblimout},
        {"two records, then a chart without data", two_records, false, nullptr, "DESCRIPTOR nothing\n",
         zazo_err_meas_file_empty},
        {"spectra, density and gray, then a file failing", chart_then_spectra, true, "failing.txt",
         block(spectral_format, "X" + spectral_row + "\nY 1 2 3 4 5 6 1e39\n"), zazo_err_meas_file_format},
        {"spectra, then measurements without a value column", chart_then_spectra, true, "failing.txt",
         "BEGIN_DATA_FORMAT\nNM_380 NM_390\nEND_DATA_FORMAT\nBEGIN_DATA_FORMAT\nCMYK_C\nEND_DATA_FORMAT\nBEGIN_DATA\n"
         "1\nEND_DATA\n",
         zazo_err_meas_file_format},
        {"spectra, then an instrument export failing", chart_then_spectra, true, "failing.csv",
         "Patch\t(M2)L*\t(M2)a*\t(M2)b*\t(M2)400\nA1\t50\t0\t0\t0.5\nA2\t1e999\t0\t0\t0.5\n",
         zazo_err_meas_file_format},
        {"a chart, then a chart failing", chart_of_two, false, "failing.txt",
         "LGOROWLENGTH 7\n" + block(cmyk_format, "K 0 0 0 100\nX 1e999 0 0 0\n"), zazo_err_meas_file_format},
        {"a chart with an ink spectrum, then a chart failing", chart_with_ink, false, nullptr,
         "LGOMCCHANNEL2 \"InkSample = '[0.3]'\"\n" + block(cmyk_format, "K 0 0 0 100\nX 1e999 0 0 0\n"),
         zazo_err_meas_file_format},
        {"a chart, then a chart whose values are out of range", chart_of_two, false, nullptr,
         block(cmyk_format, "K 0 0 0 100\nX 101 0 0 0\n"), zazo_err_meas_file_empty},
        {"a chart, then a chart missing a channel column", chart_of_two, false, nullptr,
         block("CMYK_C CMYK_M CMYK_Y", "1 2 3\n"), zazo_err_meas_file_format},
        {"nothing, then measurements failing", nothing, true, nullptr,
         "DESCRIPTOR \"new\"\n" + block(spectral_format, "X" + spectral_row + "\nY 1 2 3 4 5 6 1e39\n"),
         zazo_err_meas_file_format},
        {"nothing, then a chart failing", nothing, false, "failing.txt",
         block(cmyk_format, "K 0 0 0 100\nX 1e999 0 0 0\n"), zazo_err_meas_file_format},
        {"nothing, then a chart past the limit", nothing, false, nullptr,
         block("CMYK_C CMYK_M CMYK_Y CMYK_K", too_many), zazo_dtblimout},
        {"nothing, then measurements past the limit", nothing, true, nullptr, block("LAB_L LAB_A LAB_B", too_many),
         zazo_dtblimout},
        {"a row, then measurements with density failing after 600 rows", one_row, true, nullptr,
         "NUMBER_OF_SETS 999999999\n" +
             block("CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L DENSITY LAB_A LAB_B", many_cmyk_rows + "0 0 0 0 1e999 0 0 0\n"),
         zazo_err_meas_file_format},
        {"a row, then a chart failing after 600 rows", one_row, false, nullptr,
         block("CMYK_C CMYK_M CMYK_Y CMYK_K", many_cmyk_rows + "1e999 0 0 0\n"), zazo_err_meas_file_format},
    };
    Temp_folder folder;
    for (const Case& c : cases) {
        Meas_file file;
        for (const Earlier& e : c.earlier) {
            ASSERT_EQ(read(file, e.measurement_mode, e.text), ok) << c.what;
        }
        const Meas_chart* chart = file.chart.get();
        const Meas_value_table* values = file.values.get();
        const std::string before = whole_record(file);
        const Cond_value status = c.file != nullptr ? read_file(file, c.measurement_mode, folder, c.file, c.text)
                                                    : read(file, c.measurement_mode, c.text);
        ASSERT_EQ(status, c.status) << c.what;
        EXPECT_EQ(whole_record(file), before) << c.what;
        // The same chart and table, not copies of them.
        EXPECT_EQ(file.chart.get(), chart) << c.what;
        EXPECT_EQ(file.values.get(), values) << c.what;
    }
}

TEST(Meas_cgats_failed_read, RecordReadsOnAfterAFailedRead)
{
    // A chart, its measurements failing, then its measurements: the second read sees the record the
    // first one left, as if the failed one had never been.
    const std::string chart =
        "LGOROWLENGTH 2\n" + block("SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K", "W 0 0 0 0\nC 100 0 0 0\nM 0 100 0 0\n");
    const std::string good = block("SAMPLE_NAME LAB_L LAB_A LAB_B", "W 95 0 0\nC 55 -37 -50\nM 48 74 -3\n");
    const std::string bad = block("SAMPLE_NAME LAB_L LAB_A LAB_B", "W 95 0 0\nC 1e999 -37 -50\nM 48 74 -3\n");
    Meas_file straight;
    ASSERT_EQ(read(straight, false, chart), ok);
    ASSERT_EQ(read(straight, true, good), ok);
    Meas_file with_failure;
    ASSERT_EQ(read(with_failure, false, chart), ok);
    ASSERT_EQ(read(with_failure, true, bad), zazo_err_meas_file_format);
    ASSERT_EQ(read(with_failure, true, good), ok);
    EXPECT_EQ(whole_record(with_failure), whole_record(straight));
    EXPECT_EQ(with_failure.chart->patch_count(), 3);
    EXPECT_EQ(with_failure.values->count(), 3);
}

TEST(Meas_cgats_failed_read, InkSpectraOfEarlierChannelsStay)
{
    // A channel's ink spectrum, a failed read (which puts the chart back as a copy), then the next
    // channel's: the first channel keeps its spectrum, as it does after a copied chart.
    const std::string rows = block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n100 0 0 0\n");
    const std::string first = "LGOMCCHANNEL1 \"InkName = 'Orange' InkSample = '[0.1, 0.2, 0.3]'\"\n" + rows;
    const std::string failing = block("CMYK_C CMYK_M CMYK_Y CMYK_K", "1e999 0 0 0\n");
    const std::string second = "LGOMCCHANNEL2 \"InkName = 'Green' InkSample = '[0.4, 0.5]'\"\n" + rows;
    Meas_file straight;
    ASSERT_EQ(read(straight, false, first), ok);
    ASSERT_EQ(read(straight, false, second), ok);
    Meas_file with_failure;
    ASSERT_EQ(read(with_failure, false, first), ok);
    ASSERT_EQ(read(with_failure, false, failing), zazo_err_meas_file_format);
    ASSERT_EQ(read(with_failure, false, second), ok);
    Meas_file original;
    ASSERT_EQ(read(original, false, first), ok);
    Meas_file copied;
    ASSERT_EQ(copied.copy_chart_of(original), ok);
    ASSERT_EQ(read(copied, false, second), ok);
    for (const Meas_file* f : {&straight, &with_failure, &copied}) {
        const Spectral_table& inks = f->chart->ink_spectra;
        ASSERT_EQ(inks.rows(), 2);
        EXPECT_FLOAT_EQ(inks.value(0, 0), 0.1F);
        EXPECT_FLOAT_EQ(inks.value(0, 2), 0.3F);
        EXPECT_FLOAT_EQ(inks.value(1, 1), 0.5F);
    }
}

TEST(Meas_cgats_failed_read, KeywordValuesNoFloatHoldsAreRefusedNamingTheLine)
{
    // A value no float holds in a keyword whose number the read keeps refuses the file as one in a
    // data line does, naming its line (3), and the record and the caller's settings stay as they
    // were; the same line with a value a float holds reads. The layout records are checked whole in
    // their own tests; one field of each way they are read stands for them here. Column names are read for the wavelength
    // they give: a number no float holds there is refused too, while a word names no wavelength.
    const Scoped_message_texts words{{zazo_err_meas_file_format, u"Unreadable data"}};
    const std::vector<std::string> numbers = {"1e999", "-1e39", "3.5e38", std::string(40, '9') + "."};
    const std::vector<std::string> names = {"inf", "-Infinity", "nan", "NaN(1)"};
    struct Case {
        const char* what;
        std::string before;  // the lines up to the value, the third line holding it
        std::string after;   // the rest of the text
        bool settings;       // read only into print settings
        bool words_refused;  // false for a column name, where a word is no number
    };
    const std::string head = "CGATS.17\nORIGINATOR \"lab\"\n";
    const std::string lab_rows = block("LAB_L LAB_A LAB_B", "50 0 0\n");
    const Case cases[] = {
        {"maximum density", head + "Vrk_MAX_DENSITY_K ", "\n" + lab_rows, true, true},
        {"numbered maximum density", head + "Vrk_MAX_DENSITY_12 ", "\n" + lab_rows, true, true},
        {"scale", head + "Vrk_SCALE ", "\n" + lab_rows, true, true},
        {"white ink duty", head + "Vrk_WHITE_INK_DUTY ", "\n" + lab_rows, true, true},
        {"white ink amount", head + "Vrk_WHITE_INK PAGE=", "\n" + lab_rows, true, true},
        {"user raster angle", head + "Vrk_RASTER_ANGLE_USER \"15 ", "\"\n" + lab_rows, true, true},
        {"gradation knot", head + "Vrk_GRADATION_K \"0, 0, 0.5, ", ", 1, 1\"\n" + lab_rows, true, true},
        {"ink sample", head + "LGOMCCHANNEL1 \"InkSample = '[0.5, ", "]'\"\n" + lab_rows, false, true},
        {"ink substitute", head + "LGOMCCHANNEL1 \"InkSubstitution = 'c", " m0 y0 k0'\"\n" + lab_rows, false, true},
        {"isis layout", head + "iSis_INFO \"DensityStandard=ANSIA PatchSizeX=", " PatchSizeY=6\"\n" + lab_rows, false,
         true},
        {"tolerance", head + "Tolerance_INFO \"ProofStandCode=X TolPrimCol=", "\"\n" + lab_rows, false, true},
        {"printer layout", head + "HPDJZ_INFO \"Flags=1 OriginX=", " OriginY=2\"\n" + lab_rows, false, true},
        {"sheet layout", head + "KMFD9_INFO \"SheetWidth=210 SheetHeight=", "\"\n" + lab_rows, false, true},
        {"paper white", head + "Vrk_PAPER_WHITE L", "A0B0\n" + lab_rows, false, true},
        {"quoted paper white", head + "Vrk_PAPER_WHITE \"L", "A-1.5B2\"\n" + lab_rows, false, true},
        {"spectral column", "CGATS.17\nBEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_B NM_",
         "\nEND_DATA_FORMAT\nBEGIN_DATA\n50 0 0 0.5\nEND_DATA\n", false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, bool>> values;  // the value, and whether it is refused
        for (const std::string& v : numbers) {
            values.emplace_back(v, true);
        }
        for (const std::string& v : names) {
            values.emplace_back(v, c.words_refused);
        }
        values.emplace_back("12", false);
        for (const auto& [value, refused] : values) {
            SCOPED_TRACE(std::string(c.what) + " " + value);
            const std::string text = c.before + value + c.after;
            // A record holding a chart and two measurements, and settings of the caller's.
            Meas_file file;
            ASSERT_EQ(read(file, false, block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n100 0 0 0\n")), ok);
            ASSERT_EQ(read(file, true, block("LAB_L LAB_A LAB_B", "95 0 0\n55 -37 -50\n")), ok);
            const std::string before = whole_record(file);
            Print_settings settings;
            settings.scale = 0.5F;
            settings.max_density[3] = 1.5F;
            String_desc messages(dsc_type_w);
            const Cond_value status = file.read_text(1, text.c_str(), &settings, &messages, 0);
            if (!refused) {
                EXPECT_EQ(status, ok);
                EXPECT_TRUE(dsc_is_empty_w(&messages)) << text_test::narrow(str_w(messages));
                continue;
            }
            EXPECT_EQ(status, zazo_err_meas_file_format);
            EXPECT_EQ(str_w(messages), u"line 3; Unreadable data");
            EXPECT_EQ(whole_record(file), before);
            EXPECT_FLOAT_EQ(settings.scale, 0.5F);
            EXPECT_FLOAT_EQ(settings.max_density[3], 1.5F);
            // Without print settings the printer keywords are passed over, their values unread.
            Meas_file plain;
            EXPECT_EQ(plain.read_text(1, text.c_str(), nullptr, nullptr, 0) == ok, c.settings);
        }
    }
}

TEST(Meas_cgats_failed_read, InstrumentColumnNamesNoFloatHoldsAreRefused)
{
    // An instrument export's columns after the Lab block are wavelengths: one no float holds refuses
    // the export, a word is no wavelength.
    const Scoped_message_texts words{{zazo_err_meas_file_format, u"Unreadable data"}};
    Temp_folder folder;
    for (const auto& [column, refused] : std::vector<std::pair<std::string, bool>>{
             {"1e999", true}, {"-1e39", true}, {"Info", false}, {"nan", false}, {"400", false}}) {
        SCOPED_TRACE(column);
        Meas_file file;
        String_desc messages(dsc_type_w);
        const Cond_value status = read_file(
            file, true, folder, "export.csv",
            "Date & Time,3/4/2012,10:20:30\r\nPatch,(M2)L*,a*,b*," + column + "\r\nP1,50,0,0,0.5\r\n", &messages);
        if (refused) {
            EXPECT_EQ(status, zazo_err_meas_file_format);
            EXPECT_EQ(str_w(messages), u"line 2; Unreadable data");
            EXPECT_EQ(file.chart, nullptr);
        } else {
            EXPECT_EQ(status, ok);
            EXPECT_EQ(file.values->count(), 1);
        }
    }
}

TEST(Meas_cgats_failed_read, FailedReadLeavesTheCallersPrintSettings)
{
    // The printer keywords of a text that is then refused (a value beyond the float range, no data)
    // do not reach the caller's settings, nor does the reset a read starts from; a read that succeeds
    // replaces them.
    Print_settings settings;
    settings.pdpi = 1440;
    dsc_assign_cstr_w(&settings.printer, u"Kept");
    const std::string keywords = "Vrk_PRINTER \"Other\"\nVrk_PDPI 720\n";
    Meas_file file;
    for (const std::string& refused : {keywords + block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 1e999 0\n"), keywords}) {
        EXPECT_FALSE(cond_ok(file.read_text(0, refused.c_str(), &settings, nullptr, 0)));
        EXPECT_EQ(settings.pdpi, 1440);
        EXPECT_EQ(str_w(settings.printer), u"Kept");
    }
    const std::string good = keywords + block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n");
    ASSERT_EQ(file.read_text(0, good.c_str(), &settings, nullptr, 0), ok);
    EXPECT_EQ(settings.pdpi, 720);
    EXPECT_EQ(str_w(settings.printer), u"Other");
}

}  // namespace meas_failed_read_test
