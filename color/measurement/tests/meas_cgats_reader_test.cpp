// Reading CGATS / IT8.7 measurement files and instrument CSV exports into a measurement file: chart
// and measurement mode, header keywords, the data format's column forms, spot columns, the printer
// keywords into print settings, instrument exports, and the statuses of files the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "color/measurement/meas_dates.h"
#include "color/measurement/tests/meas_date_fixtures.h"
#include "color/measurement/meas_file.h"
#include "color/measurement/meas_text_scanner.h"
#include "color/measurement/print_settings.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_message_texts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

using text_test::str_n;
using text_test::str_w;

// Success is the single value 1. Tests compare with it for equality instead of testing for
// nonzero, so an error status can't pass for success.
constexpr Cond_value ok = 1;

// Reads a text held in memory instead of a named file. It doesn't reset the record first, so a
// second call on the same file extends it, and a test that wants independent results needs a new
// Meas_file. Without a settings record or a message descriptor, null goes to the reader.
Cond_value read(Meas_file& file, bool measurement_mode, const std::string& text, Print_settings* settings = nullptr,
                String_desc* messages = nullptr)
{
    // The mode travels as a number: 1 reads measurements, 0 reads a chart. The text is handed over
    // as a zero-terminated string, so nothing after an embedded zero character would be seen.
    return file.read_text(measurement_mode ? 1 : 0, text.c_str(), settings, messages, 0);
}

// A CGATS data block of the given format line and data lines.
std::string block(const std::string& format, const std::string& rows)
{
    // The format comes without a line end and gets one here, while the rows must bring their own,
    // since END_DATA follows them directly. The closing "END_DATA\n" is nine characters long, and
    // tests that imitate a cut file drop exactly those nine.
    return "BEGIN_DATA_FORMAT\n" + format + "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + rows + "END_DATA\n";
}

// The sample is built so that mix-ups show: the third id is 7 and not 3, the date's day and month
// differ, one Lab value has a decimal comma, and three patches don't fill two rows of two.
const std::string cmyk_chart =
    "IT8.7/4\n"
    "ORIGINATOR \"Proof lab\"\n"
    "DESCRIPTOR \"Control strip\"  # a remark\n"
    "CREATED \"3/4/2012\" \"10:20:30\"\n"
    "LGOROWLENGTH 2\n"
    "NUMBER_OF_SETS 3\n" +
    block("SAMPLE_ID SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B",
          "1 W 0 0 0 0 95 0,5 -2\n"
          "2 C 100 0 0 0 55 -37 -50\n"
          "7 K 0 0 0 100 16 0 0\n");

// Chart mode takes the device values, names and header from a text that also has Lab columns. The
// Lab columns don't stop the read, they are just not stored.
TEST(Meas_cgats_reader, ChartModeReadsPatchesAndHeader)
{
    // CREATED names no time zone, so the zone is fixed before the read to keep the computed time
    // independent of the machine's own setting.
    Scoped_time_zone zone("Europe/Berlin");
    Meas_file file;
    // This has to stop the test on failure: a refused read can leave file.chart null, and the next
    // line dereferences it.
    ASSERT_EQ(read(file, false, cmyk_chart), ok);
    const Meas_chart& chart = *file.chart;
    EXPECT_EQ(str_n(chart.target_type), "IT8.7/4");
    EXPECT_EQ(str_w(file.originator), u"Proof lab");
    EXPECT_EQ(str_w(file.descriptor), u"Control strip");
    EXPECT_EQ(str_n(file.created_text), "3/4/2012 10:20:30");
    // The date is day first: "3/4/2012" is 3 April, given here as year 2012, month 4, day 3. A
    // month-first reading would give 4 March.
    EXPECT_EQ(file.created_time, local_time_of(2012, 4, 3, 10, 20, 30));
    EXPECT_EQ(chart.color_type, meas_color_cmyk);
    EXPECT_EQ(chart.row_length, 2);
    ASSERT_EQ(chart.patch_count(), 3);
    const Meas_patch& k = *chart.patch_at(2);
    EXPECT_EQ(k.id, 7);
    EXPECT_EQ(str_n(k.name), "K");
    // Row and position count from 1 and follow from LGOROWLENGTH 2: the patch at index 2 is in row
    // 2 / 2 + 1 = 2, at position 2 % 2 + 1 = 1.
    EXPECT_EQ(k.row, 2);
    EXPECT_EQ(k.position, 1);
    EXPECT_FLOAT_EQ(k.values[3], 100.0F);
    EXPECT_FLOAT_EQ(chart.patch_at(1)->values[0], 100.0F);
    // Chart mode keeps no measured values.
    EXPECT_EQ(file.values->count(), 0);
}

// The text is the same as in the chart test, but the Lab columns now become value records beside
// the patches, so both views of one file can be compared.
TEST(Meas_cgats_reader, MeasurementModeReadsValuesAndPatches)
{
    Meas_file file;
    ASSERT_EQ(read(file, true, cmyk_chart), ok);
    ASSERT_EQ(file.values->count(), 3);
    const Meas_value& w = *file.values->record_at(0);
    EXPECT_EQ(str_n(w.name), "W");
    EXPECT_FLOAT_EQ(w.lab.x, 95.0F);
    EXPECT_FLOAT_EQ(w.lab.y, 0.5F);  // the decimal comma
    EXPECT_FLOAT_EQ(w.lab.z, -2.0F);
    // Value records get their place from the same row length as patches: index 2 with two to a row
    // falls in row 2.
    EXPECT_EQ(file.values->record_at(2)->row, 2);
    // The format names every channel, so the chart's patches come along.
    ASSERT_EQ(file.chart->patch_count(), 3);
    // Index 1 is patch "C", whose CMYK_C is 100. Patch and value record share their index, which
    // ties a measured value to its device values.
    EXPECT_FLOAT_EQ(file.chart->patch_at(1)->values[0], 100.0F);
    // Without a measurement description the reader writes one naming the conditions.
    EXPECT_NE(str_w(file.measurement).find(u"D50"), std::u16string::npos) << text_test::narrow(str_w(file.measurement));
}

TEST(Meas_cgats_reader, DescriptionFromTheConditions)
{
    // The message texts are replaced for this test so that the expected sentence doesn't depend on
    // installed wording. "!UL" and "!AS" are places for a number and a text: "Observer !UL degree"
    // with 10 gives "Observer 10 degree".
    const Scoped_message_texts words{
        {tqm_observer, u"Observer !UL degree"},
        {tqm_illuminant, u"Illuminant:"},
        {tqm_meas_illu_mode, u"Measuring mode !AS"},
        {tqm_filter, u"Filter !AS"},
    };
    const std::string rows = block("LAB_L LAB_A LAB_B", "50 0 0\n");
    Meas_file file;
    // One quoted string holds four conditions as name=value pairs. They stand in another order
    // than in the expected description, so the result can't be a copy of the input.
    ASSERT_EQ(
        read(file, true,
             "MEASUREMENT_SOURCE \"Illumination=D65 ObserverAngle=10 Filter=Pol MeasurementCondition=M2\"\n" + rows),
        ok);
    // The parts come as observer, illuminant, mode and filter, joined by commas. "Illuminant:"
    // loses its colon when D65 is put after it.
    EXPECT_EQ(str_w(file.measurement), u"Observer 10 degree, Illuminant D65, Measuring mode M2, Filter Pol");
    // A file's own description is kept.
    Meas_file described;
    // Here the words are still replaced, so a generated description would begin with "Observer"
    // and differ from the one in the file.
    ASSERT_EQ(read(described, true, "MEASUREMENT \"M1, D50\"\n" + rows), ok);
    EXPECT_EQ(str_w(described.measurement), u"M1, D50");
}

TEST(Meas_cgats_reader, ChartFamilyLines)
{
    struct Case {
        const char* line;
        const char* target_type;
    };
    // IT8.7/3 is accepted as a first line but leaves the target type empty. The other two family
    // lines are stored as they are written.
    const Case cases[] = {{"IT8.7/3", ""}, {"IT8.7/4", "IT8.7/4"}, {"LOGO_ECI2002", "LOGO_ECI2002"}};
    for (const Case& c : cases) {
        Meas_file file;
        // The format has neither names nor a row length, so both must be derived: three rows give
        // the labels A1, A2 and A3, and 3 is the largest number among them.
        const std::string text =
            std::string(c.line) + "\n" + block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n1 1 1 1\n5 5 5 5\n");
        ASSERT_EQ(read(file, false, text), ok) << c.line;
        EXPECT_EQ(str_n(file.chart->target_type), c.target_type) << c.line;
        // Patches are labelled along one row; closing takes the largest label number as row length.
        EXPECT_EQ(str_n(file.chart->patch_at(2)->name), "A3") << c.line;
        EXPECT_EQ(file.chart->row_length, 3) << c.line;
    }
}

TEST(Meas_cgats_reader, SampleIdIsTheIdColumn)
{
    Meas_file file;
    // The column keyword is in small letters and must still be recognised. The ids 12 and 13 can't
    // be confused with row numbers, and without a SAMPLE_NAME column the name is generated instead
    // of being taken from the id.
    ASSERT_EQ(read(file, false, block("sample_id RGB_R RGB_G RGB_B", "12 255 0 0\n13 0 255 0\n")), ok);
    EXPECT_EQ(file.chart->color_type, meas_color_rgb);
    EXPECT_EQ(file.chart->patch_at(0)->id, 12);
    EXPECT_EQ(str_n(file.chart->patch_at(0)->name), "A1");
    EXPECT_FLOAT_EQ(file.chart->patch_at(1)->values[1], 255.0F);  // RGB charts run to 255
}

TEST(Meas_cgats_reader, RefusedFiles)
{
    struct Case {
        const char* what;
        bool measurement_mode;
        std::string text;
        Cond_value expected;
    };
    std::string many_spots;
    std::string spot_columns = "SAMPLE_ID";
    std::string spot_row = "1";
    // The count of 33 has to stay above the number of channels a chart holds, or the last case
    // would no longer be refused. Each spot gets an id that matches its column, so the only thing
    // wrong with the text is their number.
    for (int i = 1; i <= 33; ++i) {
        many_spots += "SPOT_ID \"" + std::to_string(i) + " Ink" + std::to_string(i) + "\"\n";
        spot_columns += " SPOT_" + std::to_string(i);
        spot_row += " 10";
    }
    // Two statuses are kept apart: a format error when the columns or their number can't be used,
    // and an empty file when no data is there or none is left after the range check. The third
    // entry is used again by its index below, so a new case belongs after it.
    const Case cases[] = {
        {"a chart whose only device column is gray", false, block("SAMPLE_ID GRAY", "1 50\n"),
         zazo_err_meas_file_format},
        {"a chart missing a channel column", false, block("CMYK_C CMYK_M CMYK_Y", "1 2 3\n"),
         zazo_err_meas_file_format},
        {"a device value of 101 empties the chart", false, block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n101 0 0 0\n"),
         zazo_err_meas_file_empty},
        {"measurements without Lab, XYZ or spectra", true,
         block("CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A", "0 0 0 0 1 2\n"), zazo_err_meas_file_format},
        {"wavelengths off their step", true, block("NM_380 NM_390 NM_395", "1 2 3\n"), zazo_err_meas_file_format},
        {"a text without data", false, "DESCRIPTOR nothing\n", zazo_err_meas_file_empty},
        {"an empty text", true, "", zazo_err_meas_file_empty},
        {"more spot columns than a chart has channels", false, many_spots + block(spot_columns, spot_row + "\n"),
         zazo_err_meas_file_format},
    };
    // Each case gets a new record, because a read adds to what the record already holds.
    for (const Case& c : cases) {
        Meas_file file;
        EXPECT_EQ(read(file, c.measurement_mode, c.text), c.expected) << c.what;
    }
    // A refused read leaves a new record as new: without a chart.
    Meas_file file;
    // The 101 case is the telling one: its first row is valid, so the refusal comes after usable
    // data was seen, and still no partly filled chart may remain.
    EXPECT_EQ(read(file, false, cases[2].text), zazo_err_meas_file_empty);
    EXPECT_EQ(file.chart, nullptr);
}

// The same kind of column that is refused as the only device column of a chart is accepted with
// measurements. It then serves twice, as the patch's single channel and as the record's gray list.
// The spelling GREY counts as well as GRAY.
TEST(Meas_cgats_reader, GrayServesAsTheChannelOfMeasurements)
{
    Meas_file file;
    ASSERT_EQ(read(file, true, "NUMBER_OF_SETS 2\n" + block("GREY LAB_L LAB_A LAB_B", "25 70 0 0\n75 30 0 0\n")), ok);
    EXPECT_EQ(file.chart->color_type, meas_color_gray);
    ASSERT_EQ(file.chart->patch_count(), 2);
    EXPECT_FLOAT_EQ(file.chart->patch_at(1)->values[0], 75.0F);
    ASSERT_EQ(file.gray.size(), 2U);
    EXPECT_FLOAT_EQ(file.gray[0], 25.0F);
}

TEST(Meas_cgats_reader, SpectraInPercentBecomeReflectance)
{
    std::string format = "SAMPLE_NAME";
    std::string half = "Half";
    std::string zero = "Dark";
    // From 380 to 730 in steps of 10 there are (730 - 380) / 10 + 1 = 36 columns. The names and
    // both rows grow together so that the fields stay matched.
    for (int nm = 380; nm <= 730; nm += 10) {
        format += " SPECTRAL_NM" + std::to_string(nm);
        half += " 50";
        zero += " -0,001";
    }
    Meas_file file;
    // DENSITY follows the 36 spectral fields, so its value is right only if each spectral column
    // has taken exactly one field.
    ASSERT_EQ(read(file, true, "NUMBER_OF_SETS 2\n" + block(format + " DENSITY", half + " 0.3\n" + zero + " 1.2\n")),
              ok);
    ASSERT_EQ(file.spectra.samples(), 36);
    EXPECT_FLOAT_EQ(file.spectra.first(), 380.0F);
    // Row 0, sample 7 is 380 + 7 * 10 = 450 nm. The 50 in the text is a percentage and is stored
    // as 0.5.
    EXPECT_FLOAT_EQ(file.spectra.value(0, 7), 0.5F);
    EXPECT_FLOAT_EQ(file.spectra.value(1, 0), 0.0F);  // small negative readings are cleared
    // Lab comes from the spectra: a flat 50 % reflector has L* 76.07 and no hue.
    const Meas_value& v = *file.values->record_at(0);
    // The figure follows from the CIE formula for Y/Yn = 0.5: 116 * cbrt(0.5) - 16 = 116 * 0.7937
    // - 16 = 76.07. The tolerance leaves room for rounding in the summation over the wavelengths.
    EXPECT_NEAR(v.lab.x, 76.07F, 0.05F);
    EXPECT_NEAR(v.lab.y, 0.0F, 0.05F);
    EXPECT_NEAR(v.lab.z, 0.0F, 0.05F);
    ASSERT_EQ(file.density.size(), 2U);
    EXPECT_FLOAT_EQ(file.density[1], 1.2F);
}

// Two data blocks within one text replace each other, unlike two texts read one after the other,
// which add up. The second block has no format of its own and is read with the columns of the
// first.
TEST(Meas_cgats_reader, LastDataBlockRemains)
{
    const std::string text = block("SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B",
                                   "a 0 0 0 0 90 0 0\nb 1 0 0 0 80 0 0\nc 2 0 0 0 70 0 0\n") +
                             "BEGIN_DATA\nz 9 9 9 9 10 0 0\nEND_DATA\n";
    Meas_file file;
    // With a null text the reader turns to the file named in the record. An empty name and a name
    // that leads to no file give the same status, and the record stays usable for the later read.
    ASSERT_EQ(file.read_text(1, nullptr, nullptr, nullptr, 0), zazo_errreafil);  // no file name
    dsc_assign_cstr_w(&file.value_file_name, u"/nonexistent/values.txt");
    EXPECT_EQ(file.read_text(1, nullptr, nullptr, nullptr, 0), zazo_errreafil);
    Temp_folder folder;
    folder.write("values.txt", text);
    const std::u16string path = text_test::wide_path(folder.path() + "/values.txt");
    // Measurement mode takes its path from value_file_name. Chart mode uses chart_file_name
    // instead, as the export test shows.
    dsc_assign_cstr_w(&file.value_file_name, path.c_str());
    ASSERT_EQ(file.read_text(1, nullptr, nullptr, nullptr, 0), ok);
    // One record and not four: the three rows a, b and c of the first block are gone, and so are
    // their patches, which keeps values and chart the same length.
    ASSERT_EQ(file.values->count(), 1);
    EXPECT_EQ(str_n(file.values->record_at(0)->name), "z");
    ASSERT_EQ(file.chart->patch_count(), 1);
    EXPECT_FLOAT_EQ(file.chart->patch_at(0)->values[3], 9.0F);
    // Reading from disk also names the value set after the path it came from.
    EXPECT_EQ(str_n(file.values->name), text_test::narrow(path));
}

// NUMBER_OF_SETS speaks for one text only: the second read announces 2 again and must still keep
// the two records already there.
TEST(Meas_cgats_reader, CallersTextExtendsTheRecord)
{
    const std::string rows = block("SAMPLE_NAME LAB_L LAB_A LAB_B", "a 90 0 0\nb 80 0 0\n");
    Meas_file file;
    ASSERT_EQ(read(file, true, "NUMBER_OF_SETS 2\n" + rows), ok);
    ASSERT_EQ(read(file, true, "NUMBER_OF_SETS 2\n" + rows), ok);
    EXPECT_EQ(file.values->count(), 4);
    // Positions run on across texts. With no row length given, the second row of the second text
    // is position 2 + 2 = 4.
    EXPECT_EQ(file.values->record_at(3)->position, 4);
}

// A caller feeding a record text by text pays for the rows it adds: the records held move into a
// larger block now and then, not for every text, which made a run of texts cost the records held times
// the texts.
TEST(Meas_cgats_reader, TextsAddedOneByOneRarelyMoveTheRecords)
{
    std::string held;
    for (int i = 0; i < 2000; ++i) {
        held += "n" + std::to_string(i) + " 50 1 2\n";
    }
    const std::string lab = "SAMPLE_NAME LAB_L LAB_A LAB_B";
    Meas_file file;
    ASSERT_EQ(read(file, true, block(lab, held)), ok);
    const std::string text = block(lab, "x 60 0 0\ny 70 0 0\n");
    int moves = 0;
    for (int i = 0; i < 100; ++i) {
        // The address of the first record is taken before each read and only compared afterwards.
        // It must not be dereferenced then, as the read may have moved the records and released
        // the old block.
        const Meas_value* first = file.values->record_at(0);
        ASSERT_EQ(read(file, true, text), ok);
        moves += file.values->record_at(0) != first ? 1 : 0;
    }
    EXPECT_EQ(file.values->count(), 2200);
    EXPECT_EQ(str_n(file.values->record_at(2199)->name), "y");
    // The 100 texts add 200 rows to 2000, a tenth of what is held. Growth by a share of the
    // contents needs a move or two for that, while growth to the exact size would move the block
    // with nearly every text.
    EXPECT_LE(moves, 2);
}

// What a read reserved, in bytes: value records, patches, spectral rows, density and gray.
std::size_t bytes_reserved(const Meas_file& file)
{
    // Counts are widened before they are multiplied, so the products are formed in size_t and
    // can't overflow 32 bits.
    const auto n = [](std::int32_t count) { return static_cast<std::size_t>(count); };
    // The chart must exist, as it is dereferenced. Spectral capacity counts rows, so it is
    // multiplied by the samples per row. Density and gray are vectors and enter with their size,
    // not their capacity.
    return n(file.values->capacity()) * sizeof(Meas_value) + n(file.chart->capacity()) * sizeof(Meas_patch) +
           n(file.spectra.capacity()) * n(file.spectra.samples()) * sizeof(float) +
           (file.density.size() + file.gray.size()) * sizeof(float);
}

TEST(Meas_cgats_reader, ReservationsFollowTheRowsPresent)
{
    // Device values, density, gray and 36 spectral fields: every kind of storage a row takes.
    std::string format = "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K DENSITY GRAY";
    // The row starts with a space because the sample id is put in front of it below, which gives
    // three rows that differ only in their id.
    std::string row = " 10 20 30 40 1.5 50";
    for (int nm = 380; nm <= 730; nm += 10) {
        format += " NM_" + std::to_string(nm);
        row += " 0.5";
    }
    const std::string rows = "1" + row + "\n2" + row + "\n3" + row + "\n";
    const std::string data = block(format, rows);
    // The count is far beyond anything the text contains. Storage reserved on the strength of it
    // would show up at once in the byte comparison.
    const std::string lie = "NUMBER_OF_SETS 999999999\n";
    std::string megabyte_of_header;
    std::string megabyte_of_comments;
    // More than a million bytes that hold no data row: an estimate of the rows from the length of
    // the text would reserve far too much. One filler stands outside the data block and the other
    // inside it, since either could mislead such an estimate.
    while (megabyte_of_header.size() < (1U << 20)) {
        megabyte_of_header += "KEYWORD \"a header line the reader passes over\"\n";
        megabyte_of_comments += "# a remark inside the data block\n";
    }
    struct Case {
        const char* what;
        std::string text;
    };
    // The variants differ in the count, the filler and the end of the block, but each holds the
    // same three rows, so they must all need the same storage. The last one cuts off the nine
    // characters of the closing line.
    const Case cases[] = {
        {"no count", data},
        {"a lying count", lie + data},
        {"a lying count, then a megabyte of header lines", lie + data + megabyte_of_header},
        {"a lying count, with a megabyte of comments among the rows", lie + block(format, rows + megabyte_of_comments)},
        {"a lying count and no end of the data block", lie + data.substr(0, data.size() - 9)},
    };
    for (const int mode : {1, 0}) {
        Meas_file honest;
        // A text that announces its three rows correctly sets the measure, so the test needs no
        // fixed byte figures and survives a change in the size of the records.
        ASSERT_EQ(read(honest, mode == 1, "NUMBER_OF_SETS 3\n" + data), ok);
        const std::size_t needed = bytes_reserved(honest);
        for (const Case& c : cases) {
            Meas_file file;
            ASSERT_EQ(read(file, mode == 1, c.text), ok) << c.what;
            EXPECT_EQ(mode == 1 ? file.values->count() : file.chart->patch_count(), 3) << c.what;
            // Equality is asked for, not an upper bound, so reserving too little and growing later
            // would be noticed as well as reserving too much.
            EXPECT_EQ(bytes_reserved(file), needed) << c.what << ", measurement mode " << mode;
        }
    }

    // Without a count the rows get their room at once; past a count that announced too few, storage
    // grows with the rows, by a part of what it holds.
    std::string many;
    for (int i = 0; i < 3000; ++i) {
        many += "50 0 0\n";
    }
    Meas_file counted;
    ASSERT_EQ(read(counted, true, block("LAB_L LAB_A LAB_B", many)), ok);
    EXPECT_EQ(counted.values->count(), 3000);
    EXPECT_EQ(counted.values->capacity(), 3000);
    Meas_file grown;
    // The limit is 3000 + 750 = 3750 records. Doubling from the announced 10 would pass 2560 and
    // end at 5120, so this rules it out.
    ASSERT_EQ(read(grown, true, "NUMBER_OF_SETS 10\n" + block("LAB_L LAB_A LAB_B", many)), ok);
    EXPECT_EQ(grown.values->count(), 3000);
    EXPECT_LT(grown.values->capacity(), 3000 + 3000 / 4);
}

TEST(Meas_cgats_reader, CutAndOverflowingFiles)
{
    // A file cut inside a data line keeps the rows it has; missing fields read 0.
    Meas_file cut;
    // The header announces 1539 rows and the text has two. The second stops after five of its
    // seven fields, without a line end or END_DATA, so X is 74 while Y and Z have no field at all.
    ASSERT_EQ(read(cut, true,
                   "NUMBER_OF_SETS 1539\nBEGIN_DATA_FORMAT\nCMYK_C CMYK_M CMYK_Y CMYK_K XYZ_X XYZ_Y XYZ_Z\n"
                   "END_DATA_FORMAT\nBEGIN_DATA\n0 0 0 0 82.6 85.7 75.1\n10 0 0 0 74"),
              ok);
    ASSERT_EQ(cut.values->count(), 2);
    EXPECT_FLOAT_EQ(cut.values->record_at(1)->xyz.x, 74.0F);
    EXPECT_FLOAT_EQ(cut.values->record_at(1)->xyz.z, 0.0F);
    EXPECT_EQ(cut.chart->patch_count(), 2);
}

TEST(Meas_cgats_reader, EachModeReservesOnlyWhatItFills)
{
    // A lying count and no end of the data block, as a measurement file cut off by its writer: rows
    // of `id L a b` fill value records only, rows of device values in chart mode patches only. The
    // range check is skipped so that the chart keeps what the read reserved.
    const std::int32_t rows = 1000;
    std::string lab_rows;
    std::string cmyk_rows;
    std::string cmyk_lab_rows;
    for (std::int32_t i = 1; i <= rows; ++i) {
        lab_rows += std::to_string(i) + " 50.25 -3.5 12.75\n";
        cmyk_rows += std::to_string(i) + " 10 20 30 40\n";
        cmyk_lab_rows += std::to_string(i) + " 10 20 30 40 50.25 -3.5 12.75\n";
    }
    const std::string lie = "NUMBER_OF_SETS 999999999\n";
    const std::string lab_text = lie + block("SAMPLE_ID LAB_L LAB_A LAB_B", lab_rows);
    const std::string cmyk_text = lie + block("SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K", cmyk_rows);
    const std::string cmyk_lab_text =
        lie + block("SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B", cmyk_lab_rows);
    struct Case {
        const char* what;
        bool measurement_mode;
        std::string text;
        std::int32_t value_room;
        std::int32_t patch_room;
    };
    // The last two figures are the expected room for values and for patches. The first two cases
    // lose their nine-character end line; the third keeps it and needs both kinds of storage.
    const Case cases[] = {
        {"measurement mode", true, lab_text.substr(0, lab_text.size() - 9), rows, 0},
        {"chart mode", false, cmyk_text.substr(0, cmyk_text.size() - 9), 0, rows},
        {"measurement mode with device values", true, cmyk_lab_text, rows, rows},
    };
    for (const Case& c : cases) {
        Meas_file file;
        file.skip_range_check = 1;
        ASSERT_EQ(read(file, c.measurement_mode, c.text), ok) << c.what;
        // Capacity is compared and not the count, because room that was reserved and never filled
        // would leave the count unchanged. The kind a mode doesn't fill must stay at 0.
        EXPECT_EQ(file.values->capacity(), c.value_room) << c.what;
        EXPECT_EQ(file.chart->capacity(), c.patch_room) << c.what;
    }
}

TEST(Meas_cgats_reader, DensityAndGrayOfEveryRowRead)
{
    // Whatever the header announces, every row keeps its density and gray, as it keeps its values.
    auto rows_of = [](int n) {
        std::string rows;
        for (int i = 0; i < n; ++i) {
            // Density and gray differ from row to row, so a shifted, lost or overwritten row is
            // noticed. Row index 2, for example, is "50 0 0 2.5 4".
            rows += "50 0 0 " + std::to_string(i) + ".5 " + std::to_string(2 * i) + "\n";
        }
        return rows;
    };
    struct Case {
        const char* header;
        int rows;
    };
    // The announced counts are missing, negative, too small, right and too large. The last case
    // has 600 rows against 2 announced, so the lists must grow well beyond their first size.
    const Case cases[] = {
        {"", 3},
        {"NUMBER_OF_SETS -5\n", 3},
        {"NUMBER_OF_SETS 1\n", 3},
        {"NUMBER_OF_SETS 3\n", 3},
        {"NUMBER_OF_SETS 999\n", 3},
        {"NUMBER_OF_SETS 2\n", 600},
    };
    for (const Case& c : cases) {
        const std::string text = c.header + block("LAB_L LAB_A LAB_B DENSITY GRAY", rows_of(c.rows));
        // Each case runs on a new record and on one that already holds a row without density or
        // gray. In the second run the lists must still line up with the value records.
        for (const bool extending : {false, true}) {
            Meas_file file;
            if (extending) {
                ASSERT_EQ(read(file, true, block("LAB_L LAB_A LAB_B", "50 0 0\n")), ok);
            }
            // With one earlier record the new rows start at index 1, so density[1] belongs to
            // value record 1 although record 0 had no density to store.
            const auto first = static_cast<std::size_t>(extending ? 1 : 0);
            ASSERT_EQ(read(file, true, text), ok) << c.header << c.rows;
            ASSERT_EQ(file.values->count(), c.rows + static_cast<int>(first)) << c.header << c.rows;
            // The lists may be longer than the rows, so only a lower bound is asked for. It has to
            // stop the test, because the loop below indexes up to that bound.
            ASSERT_GE(file.density.size(), first + static_cast<std::size_t>(c.rows)) << c.header << c.rows;
            ASSERT_GE(file.gray.size(), first + static_cast<std::size_t>(c.rows)) << c.header << c.rows;
            for (int i = 0; i < c.rows; ++i) {
                const std::size_t at = first + static_cast<std::size_t>(i);
                EXPECT_FLOAT_EQ(file.density[at], static_cast<float>(i) + 0.5F) << c.header << c.rows << " row " << i;
                EXPECT_FLOAT_EQ(file.gray[at], static_cast<float>(2 * i)) << c.header << c.rows << " row " << i;
            }
        }
    }
}

// A number that doesn't fit the stored float refuses the whole read, in whichever column it
// stands, and the message names the line so that the user can find it in the file.
TEST(Meas_cgats_reader, ValuesBeyondTheirRangeAreRefusedNamingTheLine)
{
    // The wording is fixed here so that the complete message can be compared.
    const Scoped_message_texts words{{zazo_err_meas_file_format, u"Unreadable data"}};
    struct Case {
        const char* format;
        const char* good;  // a row that reads
        const char* row;
        bool measurement_mode;
        Cond_value status;
        float l;  // L* of the row, when it reads
    };
    const char* lab = "LAB_L LAB_A LAB_B";
    // The largest float is about 3.4028e38. So 1e999 is too large even for a double, 1e+308 fits a
    // double but not a float, and 3.5e38 is just over the limit while 3.4e38 still reads. An
    // exponent without digits is dropped: "5e+" is 5, and "1e+-2" is 1, not 0.01.
    const Case cases[] = {
        {lab, "50 0 0", "1e999 0 0", true, zazo_err_meas_file_format, 0},
        {lab, "50 0 0", "-1e999 0 0", true, zazo_err_meas_file_format, 0},
        {lab, "50 0 0", "50 1e+308 0", true, zazo_err_meas_file_format, 0},
        {lab, "50 0 0", "50 0 3.5e38", true, zazo_err_meas_file_format, 0},
        {"LAB_L LAB_A LAB_B DENSITY", "50 0 0 1", "50 0 0 1e39", true, zazo_err_meas_file_format, 0},
        {"LAB_L LAB_A LAB_B GRAY", "50 0 0 1", "50 0 0 1e39", true, zazo_err_meas_file_format, 0},
        {"XYZ_X XYZ_Y XYZ_Z", "50 50 50", "1e39 0 0", true, zazo_err_meas_file_format, 0},
        {"NM_380 NM_390", "0.5 0.5", "0.5 1e39", true, zazo_err_meas_file_format, 0},
        {"LAB_L LAB_A LAB_B TARGET_LAB_L", "50 0 0 50", "50 0 0 1e39", true, zazo_err_meas_file_format, 0},
        {"LAB_L LAB_A LAB_B TOL_CAUTION", "50 0 0 1", "50 0 0 1e39", true, zazo_err_meas_file_format, 0},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0", "1e999 0 0 0", false, zazo_err_meas_file_format, 0},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B", "0 0 0 0 50 0 0", "0 0 1e39 0 50 0 0", true,
         zazo_err_meas_file_format, 0},
        // The largest float, a number too small to keep, and numbers cut after their exponent's letter
        // or sign read as before.
        {lab, "50 0 0", "3.4e38 0 0", true, ok, 3.4e38F},
        {lab, "50 0 0", "1e-999 0 0", true, ok, 0.0F},
        {lab, "50 0 0", "5e+ 0 0", true, ok, 5.0F},
        {lab, "50 0 0", "1e 0 0", true, ok, 1.0F},
        {lab, "50 0 0", "1e+-2 0 0", true, ok, 1.0F},
    };
    for (const std::string line_end : {"\n", "\r\n", "\r"}) {
        for (const Case& c : cases) {
            // The row after the good one is line 9, after a blank line and a remark.
            std::string text;
            for (const std::string& line :
                 {std::string("CGATS.17"), std::string(), std::string("# measured twice"),
                  std::string("BEGIN_DATA_FORMAT"), std::string(c.format), std::string("END_DATA_FORMAT"),
                  std::string("BEGIN_DATA"), std::string(c.good), std::string(c.row), std::string("END_DATA")}) {
                text += line + line_end;
            }
            Meas_file file;
            String_desc messages(dsc_type_w);
            ASSERT_EQ(read(file, c.measurement_mode, text, nullptr, &messages), c.status) << c.row;
            if (c.status == ok) {
                // Record 0 is the good row in front, so the row under test is record 1.
                EXPECT_FLOAT_EQ(file.values->record_at(1)->lab.x, c.l) << c.row;
                EXPECT_TRUE(dsc_is_empty_w(&messages));
            } else {
                // The whole text is compared, so a second message or a repeated one would fail
                // here too.
                EXPECT_EQ(str_w(messages), u"line 9; Unreadable data") << c.row;
            }
        }
    }
}

TEST(Meas_cgats_reader, ConditionKeywords)
{
    struct Case {
        std::string lines;
        std::int32_t illuminant;
        std::int32_t observer;
        std::int32_t filter;
        const char* condition;
    };
    // With nothing usable given, the illuminant is 5, the observer 2 and the filter 1. Observer 12
    // isn't accepted and gives 2, and an OBSERVER line without a value takes an earlier 10 back to
    // 2. D65 is stored as 7 and D55 as 6. In the last case D65 comes after 300 other characters
    // and has no effect.
    const Case cases[] = {
        {"OBSERVER 10\n", 5, 10, 1, ""},
        {"OBSERVER 12\n", 5, 2, 1, ""},
        {"OBSERVER_ANGLE 10\nOBSERVER\n", 5, 2, 1, ""},
        {"MEASUREMENT_SOURCE \"Illumination=D65 ObserverAngle=10 Filter=UVCut MeasurementCondition=M2\"\n", 7, 10, 4,
         "M2"},
        {"ILLUMINATION_NAME \"D65 (daylight)\"\nMEASUREMENT_CONDITION M1\n", 7, 2, 1, "M1"},
        {"WEIGHTING_FUNCTION \"ILLUMINANT, D55\"\nWEIGHTING_FUNCTION \"OBSERVER, 10 degree\"\n", 6, 10, 1, ""},
        {"WEIGHTING_FUNCTION \"ILLUMINANT," + std::string(300, 'x') + " D65\"\n", 5, 2, 1, ""},
    };
    for (const Case& c : cases) {
        Meas_file file;
        ASSERT_EQ(read(file, false, c.lines + block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n")), ok) << c.lines;
        EXPECT_EQ(file.illuminant, c.illuminant) << c.lines;
        EXPECT_EQ(file.observer, c.observer) << c.lines;
        EXPECT_EQ(file.filter, c.filter) << c.lines;
        EXPECT_EQ(str_n(file.condition), c.condition) << c.lines;
    }
}

// The keywords count channels in two ways. INKNAME_5 and LGOMCCHANNEL7 count from 1 and fill
// indices 4 and 6, while ChannelInfo5 counts from 0 and fills index 5. ChannelInfo4 therefore
// meets the channel that INKNAME_5 has named, and the earlier name stays.
TEST(Meas_cgats_reader, ChannelAndPrinterDescriptions)
{
    const std::string text =
        "INKNAME_5 Orange\n"
        "ChannelInfo5 \"Green,extra\"\n"
        "ChannelInfo4 \"Ignored,named already\"\n"
        "LGOMCCHANNEL7 \"InkName = 'Violet' InkSample = '[10, 20,30]' "
        "InkSubstitution = 'c80 m90 y0 k5'\"\n"
        "PRINTER_MODEL \"Proofer 9000\"\n"
        "PRINTER_FINISHER Cutter 3 4\n"
        "PRINTER_INK 23 LightBlack 1 2\n"
        "PRINTER_INK 24 Nothing 5 6\n"
        "DONTVERIFY\n"
        "MEDIA_RELATIV_WP \"D50 paper\"\n" +
        block("PC7_1 PC7_2 PC7_3 PC7_4 PC7_5 PC7_6 PC7_7", "1 2 3 4 5 6 7\n");
    Meas_file file;
    ASSERT_EQ(read(file, false, text), ok);
    const Meas_chart& chart = *file.chart;
    EXPECT_EQ(chart.color_type, meas_color_ncolor);
    EXPECT_EQ(chart.channel_count(), 7);
    EXPECT_FLOAT_EQ(chart.patch_at(0)->values[6], 7.0F);
    EXPECT_EQ(str_n(chart.channel_names[4]), "Orange");
    // A ChannelInfo name ends at the comma: "Green,extra" gives "Green".
    EXPECT_EQ(str_n(chart.channel_names[5]), "Green");
    EXPECT_EQ(str_n(chart.channel_names[6]), "Violet");
    // InkSample fills the channel's row of ink spectra. Index 1 is the second number of "[10,
    // 20,30]", with or without a space after the comma.
    EXPECT_FLOAT_EQ(chart.ink_spectra.value(6, 1), 20.0F);
    // InkSubstitution gives the channel's CMYK equivalent by letter: "c80 m90 y0 k5" becomes 80,
    // 90, 0 and 5.
    EXPECT_FLOAT_EQ(chart.channel_cmyk[6][1], 90.0F);
    EXPECT_FLOAT_EQ(chart.channel_cmyk[6][3], 5.0F);
    EXPECT_EQ(file.has_printer_info, 1);
    EXPECT_EQ(str_w(file.printer_info.printer_model), u"Proofer 9000");
    EXPECT_EQ(str_w(file.printer_info.finisher), u"Cutter");
    EXPECT_EQ(file.printer_info.finisher_values[1], 4);
    // Ink numbers count from 0, so ink 23 makes the count 24. The line for ink 24 would need a
    // 25th place and is passed over without failing the read.
    EXPECT_EQ(file.printer_info.ink_count, 24);
    EXPECT_EQ(str_w(file.printer_info.inks[23].name), u"LightBlack");
    EXPECT_EQ(file.printer_info.inks[23].values[0], 1);
    EXPECT_EQ(file.dont_verify, 1);
    EXPECT_EQ(file.media_relative_d50, 1);
}

TEST(Meas_cgats_reader, NColorColumns)
{
    struct Case {
        const char* format;
        std::int32_t channels;
    };
    // Even four "CLR_" columns make an n-colour chart.
    const Case cases[] = {{"4CLR_1 4CLR_2 4CLR_3 4CLR_4", 4}, {"6CLR_1 6CLR_2 6CLR_3 6CLR_4 6CLR_5 6CLR_6", 6}};
    for (const Case& c : cases) {
        Meas_file file;
        // Both cases use the same row of six values. With four columns the last two values have no
        // column and are left out.
        ASSERT_EQ(read(file, false, block(c.format, "10 20 30 40 50 60\n")), ok) << c.format;
        EXPECT_EQ(file.chart->color_type, meas_color_ncolor) << c.format;
        EXPECT_EQ(file.chart->channel_count(), c.channels) << c.format;
        EXPECT_FLOAT_EQ(file.chart->patch_at(0)->values[3], 40.0F) << c.format;
    }
}

// In "S1 Reflex Blue" the first word is the id that leads to column SPOT_S1 and the rest is the
// ink's name. "Green" has no id and serves column SPOT_2 as the second SPOT_ID line. A spot value
// of 0 means no spot, as row c shows.
TEST(Meas_cgats_reader, SpotColumns)
{
    const std::string text =
        "SPOT_ID \"S1 Reflex Blue\"\n"
        "SPOT_ID Green\n" +
        block("SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K SPOT_S1 SPOT_2 IS_SPOT",
              "a 0 0 0 0 50 0 0\n"
              "b 0 0 0 0 20 30 0\n"
              "c 0 0 0 0 0 0 0\n"
              "d 0 0 0 0 0 0 1\n");
    Meas_file file;
    ASSERT_EQ(read(file, false, text), ok);
    const Meas_chart& chart = *file.chart;
    EXPECT_EQ(str_n(chart.patch_at(0)->spot_name), "Reflex Blue");
    EXPECT_FLOAT_EQ(chart.patch_at(0)->spot_value, 50.0F);
    EXPECT_EQ(str_n(chart.patch_at(1)->spot_name), "Green");  // a later spot column wins
    EXPECT_FLOAT_EQ(chart.patch_at(1)->spot_value, 30.0F);
    EXPECT_EQ(str_n(chart.patch_at(2)->spot_name), "");
    // Row d has no spot value, but IS_SPOT is 1: the sample's own name becomes the spot name, at
    // the full amount of 100.
    EXPECT_EQ(str_n(chart.patch_at(3)->spot_name), "d");
    EXPECT_FLOAT_EQ(chart.patch_at(3)->spot_value, 100.0F);
    EXPECT_EQ(file.has_spot_values, 1);

    // Four spot columns and no process channel: the spots are the channels.
    const std::string spots_only =
        "SPOT_ID \"1 Cyan Ink\"\nSPOT_ID \"2 Magenta Ink\"\nSPOT_ID \"3 Yellow Ink\"\n"
        "SPOT_ID \"4 Black Ink\"\n" +
        block("SAMPLE_ID SPOT_1 SPOT_2 SPOT_3 SPOT_4", "1 10 20 30 40\n");
    Meas_file spot_file;
    ASSERT_EQ(read(spot_file, false, spots_only), ok);
    // The four spots take the place of C, M, Y and K. They are stored as channel values under
    // their ink names, which is why the patch has no spot name of its own.
    EXPECT_EQ(spot_file.chart->color_type, meas_color_cmyk);
    EXPECT_EQ(str_n(spot_file.chart->channel_names[3]), "Black Ink");
    EXPECT_FLOAT_EQ(spot_file.chart->patch_at(0)->values[2], 30.0F);
    EXPECT_EQ(str_n(spot_file.chart->patch_at(0)->spot_name), "");
}

// One header covers the forms a value can take: small-letter channel suffixes, a decimal comma,
// UTF-8, and doubled quotes for a quote inside a quoted text. The comment literal is split before
// its last "e" because C++ would otherwise read that letter as part of the hex escape before it.
TEST(Meas_cgats_reader, PrinterKeywordsFillPrintSettings)
{
    const std::string text =
        "Vrk_PRINTER \"Proof Printer\"\n"
        "Vrk_MEDIUM Gloss\n"
        "Vrk_PDPI 720\n"
        "Vrk_NUM_INKS 8\n"
        "Vrk_MAX_DENSITY_k 1,8\n"
        "Vrk_MAX_DENSITY_6 1.2\n"
        "Vrk_INK_LIMIT_16 CMYK320\n"
        "Vrk_INK_LIMIT CMYK280\n"
        "Vrk_COMMENT \"Gr\xC3\xBC\xC3\x9F"
        "e\"\n"
        "Vrk_PRINT_PARAMERTER \"mode=\"\"fine\"\"\"\n"
        "Vrk_RASTER_ANGLE_USER \"15 75 0\"\n"
        "Vrk_ENGINE 3 4\n"
        "Vrk_WHITE_INK BACKGROUND=150\n"
        "Vrk_GRADATION_C \"0, 0, 0.5, 0.4, 1, 1\"\n" +
        block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n");
    Print_settings settings;
    // Both fields start with values that must not survive. A keyword replaces pdpi with 720, while
    // no keyword mentions quality, so only a reset can bring it to 0.
    settings.pdpi = 99;
    settings.quality = 5;  // reset before the read
    Meas_file file;
    ASSERT_EQ(read(file, false, text, &settings), ok);
    EXPECT_EQ(str_w(settings.printer), u"Proof Printer");
    EXPECT_EQ(str_n(settings.medium), "Gloss");
    EXPECT_EQ(settings.pdpi, 720);
    EXPECT_EQ(settings.quality, 0);
    EXPECT_EQ(settings.num_inks, 8);
    EXPECT_FLOAT_EQ(settings.max_density[3], 1.8F);
    // The suffix 6 counts from 1 and fills index 5. The density count then reaches 6 although
    // nothing was given for the fifth channel.
    EXPECT_FLOAT_EQ(settings.max_density[5], 1.2F);
    EXPECT_EQ(settings.density_count, 6);
    EXPECT_EQ(settings.nclr_flag, 1);
    EXPECT_FLOAT_EQ(settings.ink_limit[0], 320.0F);  // the 16-bit limit holds against the later one
    EXPECT_EQ(str_w(settings.comment), u"Gr\u00FC\u00DFe");
    EXPECT_EQ(str_w(settings.print_parameter), u"mode=\"fine\"");
    EXPECT_FLOAT_EQ(settings.raster_angle_user[1], 75.0F);
    // The text gives three angles, so the fourth keeps the marker for unset and can be told from a
    // real angle of 0, such as the third one.
    EXPECT_FLOAT_EQ(settings.raster_angle_user[3], Print_settings::unset_raster_angle);
    EXPECT_EQ(settings.engine[1], 4);
    EXPECT_EQ(settings.white_ink_mode, Print_settings::white_ink_background);
    // BACKGROUND=150 sets the mode, and its amount is limited to 100.
    EXPECT_FLOAT_EQ(settings.white_ink_amount, 100.0F);
    // The six numbers are pairs of x and y, so they make three knots: (0, 0), (0.5, 0.4) and (1,
    // 1).
    EXPECT_EQ(settings.gradation[0].count(), 3);
    EXPECT_EQ(settings.gradation_changed, 1);
    EXPECT_EQ(settings.settings_seen, 1);
    EXPECT_EQ(settings.calibration_settings_seen, 1);

    // Without a settings record the keywords are passed over.
    Meas_file plain;
    EXPECT_EQ(read(plain, false, text), ok);
    EXPECT_EQ(plain.chart->patch_count(), 1);
}

TEST(Meas_cgats_reader, SignedExponentsReadOnEveryNumberPath)
{
    // Writers that print with "%e" sign every exponent.
    const std::string text =
        "Vrk_MAX_DENSITY_K 1.800000e+00\n"
        "Vrk_SCALE 9.800000e-01\n"
        "Vrk_WHITE_INK PAGE=8.000000e+01\n"
        "Vrk_WHITE_INK_DUTY 2.500000E+01\n"
        "Vrk_RASTER_ANGLE_USER \"1.500000e+01 7.500000e+01\"\n"
        "Vrk_GRADATION_C \"0.0e+00, 0.0e+00, 5.0e-01, 4.0e-01, 1.0e+00, 1.0e+00\"\n"
        "LGOMCCHANNEL1 \"InkSample = '[1.0e+01, 2.5e+01]' InkSubstitution = 'c8.0e+01 m9.0e+01 y0 k5.0e+00'\"\n"
        "NUMBER_OF_SETS 1\n" +
        block("CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B XYZ_X DENSITY TARGET_LAB_L TOL_ERROR",
              "1.0e+01 0 0 0 5.0e+01 -1.25e+01 2.5E+00 4.2e-01 1.5e+00 5.1e+01 3.0e+00\n");
    Print_settings settings;
    Meas_file file;
    // Measurement mode with a settings record takes the text through the print settings, the
    // channel descriptions and the data columns in one read.
    ASSERT_EQ(read(file, true, text, &settings), ok);
    EXPECT_FLOAT_EQ(settings.max_density[3], 1.8F);
    EXPECT_FLOAT_EQ(settings.scale, 0.98F);
    // If reading stopped at the exponent's sign, 8.000000e+01 would come out as 8 and not 80.
    // Values with e+00 alone wouldn't reveal that, so larger exponents are used as well.
    EXPECT_FLOAT_EQ(settings.white_ink_amount, 80.0F);
    EXPECT_FLOAT_EQ(settings.white_ink_duty, 25.0F);
    EXPECT_FLOAT_EQ(settings.raster_angle_user[1], 75.0F);
    float x = 0.0F;
    float y = 0.0F;
    ASSERT_EQ(settings.gradation[0].count(), 3);
    // Knots count from 0, so index 1 is the middle pair 5.0e-01, 4.0e-01.
    settings.gradation[0].get_knot(1, &x, &y);
    EXPECT_FLOAT_EQ(y, 0.4F);
    const Meas_chart& chart = *file.chart;
    EXPECT_FLOAT_EQ(chart.ink_spectra.value(0, 1), 25.0F);
    // Here the numbers follow a channel letter directly: in "c8.0e+01" the c names the channel and
    // the e belongs to the number.
    EXPECT_FLOAT_EQ(chart.channel_cmyk[0][0], 80.0F);
    EXPECT_FLOAT_EQ(chart.channel_cmyk[0][3], 5.0F);
    EXPECT_FLOAT_EQ(chart.patch_at(0)->values[0], 10.0F);
    const Meas_value& v = *file.values->record_at(0);
    EXPECT_FLOAT_EQ(v.lab.x, 50.0F);
    EXPECT_FLOAT_EQ(v.lab.y, -12.5F);
    EXPECT_FLOAT_EQ(v.lab.z, 2.5F);
    EXPECT_FLOAT_EQ(v.xyz.x, 0.42F);
    EXPECT_FLOAT_EQ(file.density[0], 1.5F);
    EXPECT_FLOAT_EQ(v.target_lab.x, 51.0F);
    EXPECT_FLOAT_EQ(v.tol_error, 3.0F);
}

TEST(Meas_cgats_reader, UnreadableInkLimitReportsItsError)
{
    Print_settings settings;
    String_desc messages(dsc_type_w);
    Meas_file file;
    // Four channels at 100 each add up to 400, so a limit of 401 is out of reach. The bad setting
    // is reported in the messages, but the patches are still read and the status stays ok.
    ASSERT_EQ(read(file, false, "Vrk_INK_LIMIT CMYK401\n" + block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n"),
                   &settings, &messages),
              ok);
    EXPECT_FALSE(str_w(messages).empty());
    // The keyword counts as seen even though its value was refused.
    EXPECT_EQ(settings.settings_seen, 1);
}

TEST(Meas_cgats_reader, WhiteInkForms)
{
    struct Case {
        const char* value;
        std::int32_t mode;
        float amount;
    };
    // An amount below 0 is raised to 0, a bare number sets the amount without choosing a mode, and
    // "PAGE=" chooses the mode and keeps the default amount.
    const Case cases[] = {
        {"PAGE=80", Print_settings::white_ink_page, 80.0F},
        {"BACKGROUND=-5", Print_settings::white_ink_background, 0.0F},
        {"40", Print_settings::white_ink_none, 40.0F},
        {"PAGE=", Print_settings::white_ink_page, Print_settings::default_white_ink_amount},
    };
    for (const Case& c : cases) {
        Print_settings settings;
        Meas_file file;
        const std::string text =
            std::string("Vrk_WHITE_INK ") + c.value + "\n" + block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n");
        ASSERT_EQ(read(file, false, text, &settings), ok) << c.value;
        // White ink is switched on by the keyword itself, so it is on even with an amount of 0 or
        // without a mode.
        EXPECT_EQ(settings.white_ink, 1) << c.value;
        EXPECT_EQ(settings.white_ink_mode, c.mode) << c.value;
        EXPECT_FLOAT_EQ(settings.white_ink_amount, c.amount) << c.value;
    }
}

// An instrument export: header lines, a "Patch" column header with one block of columns per
// measuring condition, and the data rows right after it.
const char* const instrument_export =
    "Date & Time,3/4/2012,10:20:30\r\n"
    "Instrument Configuration,Spectro 2,\"SN,123\"\r\n"
    "Measurement Parameters,Reflectance,Absolute,2 mm,UV,D65_10\r\n"
    "Patch,(M0)L*,a*,b*,(M2)L*,a*,b*,380,390\r\n"
    "P1,90,1,2,91,-1,-2,40,60\r\n"
    "P2,20,1,2,21,3,4,10,20\r\n";

// The two conditions have different values in each row, so a read of the wrong block is noticed.
// The file also has "\r\n" line ends, a quoted field with a comma in it and an extension in
// capitals.
TEST(Meas_cgats_reader, InstrumentExportReadsItsM2Block)
{
    Scoped_time_zone zone("Europe/Berlin");
    Temp_folder folder;
    folder.write("strip.CSV", instrument_export);
    Meas_file file;
    dsc_assign_cstr_w(&file.value_file_name, text_test::wide_path(folder.path() + "/strip.CSV").c_str());
    ASSERT_EQ(file.read_text(1, nullptr, nullptr, nullptr, 1), ok);
    EXPECT_EQ(file.created_time, local_time_of(2012, 4, 3, 10, 20, 30));
    EXPECT_EQ(str_n(file.created_text), "");
    // The device text joins the model and the serial number. The quotes around "SN,123" keep its
    // comma from starting a new field.
    EXPECT_EQ(str_n(file.device), "Spectro 2 ; Serial number SN,123");
    // Both conditions come from the one field "D65_10": 7 is the stored form of D65, and 10 is the
    // observer angle.
    EXPECT_EQ(file.illuminant, 7);
    EXPECT_EQ(file.observer, 10);
    EXPECT_EQ(str_n(file.condition), "M2");
    ASSERT_EQ(file.values->count(), 2);
    EXPECT_EQ(str_n(file.values->record_at(1)->name), "P2");
    ASSERT_EQ(file.spectra.samples(), 2);
    EXPECT_FLOAT_EQ(file.spectra.wavelength(1), 390.0F);
    // Row 0, sample 1 is the 60 in column 390 of P1, stored as 0.6.
    EXPECT_FLOAT_EQ(file.spectra.value(0, 1), 0.6F);  // percent scaled by 0.01
    EXPECT_FLOAT_EQ(file.spectra.value(1, 0), 0.1F);

    // Without spectral columns the M2 block's L*a*b* stays as read.
    Temp_folder lab_folder;
    lab_folder.write("lab.csv", "Patch,(M0)L*,a*,b*,(M2)L*,a*,b*\nP1,90,1,2,91,-1,-2\n");
    Meas_file lab_file;
    dsc_assign_cstr_w(&lab_file.value_file_name, text_test::wide_path(lab_folder.path() + "/lab.csv").c_str());
    ASSERT_EQ(lab_file.read_text(1, nullptr, nullptr, nullptr, 0), ok);
    // The M0 block has 90 here and the M2 block 91, so this tells which of the two was taken.
    EXPECT_FLOAT_EQ(lab_file.values->record_at(0)->lab.x, 91.0F);
    EXPECT_FLOAT_EQ(lab_file.values->record_at(0)->lab.z, -2.0F);

    // A chart read from an export stores nothing.
    Meas_file chart_file;
    dsc_assign_cstr_w(&chart_file.chart_file_name, text_test::wide_path(folder.path() + "/strip.CSV").c_str());
    // The file is the one that was read successfully above, but chart mode finds no patches to
    // take from it, so it counts as empty.
    EXPECT_EQ(chart_file.read_text(0, nullptr, nullptr, nullptr, 0), zazo_err_meas_file_empty);

    // A column header of more columns than a line keeps is refused, not read in part.
    std::string wide_header = "Patch,(M2)L*,a*,b*";
    // The header starts with four columns, and the loop adds max_tokens - 3 more. That makes
    // max_tokens + 1, exactly one more than a line keeps.
    for (std::int32_t c = 4; c <= Meas_text_scanner::max_tokens; ++c) {
        wide_header += ",X" + std::to_string(c);
    }
    lab_folder.write("wide.csv", wide_header + "\nP1,90,1,2\n");
    Meas_file wide;
    dsc_assign_cstr_w(&wide.value_file_name, text_test::wide_path(lab_folder.path() + "/wide.csv").c_str());
    EXPECT_EQ(wide.read_text(1, nullptr, nullptr, nullptr, 0), zazo_err_meas_file_format);
}

// Two other kinds of block stand before the real data and must not add patches. The emission block
// even has its own BEGIN_DATA and no plain END_DATA, so it has to be passed over up to
// END_DATA_EMISSION.
TEST(Meas_cgats_reader, ActualValuesAndEmissionBlocks)
{
    const std::string text =
        "BEGIN_DATA_ACTUAL_VALUES\nID 42\nCMYK_C 5\nEND_DATA_ACTUAL_VALUES\n"
        "BEGIN_DATA_EMISSION\nBEGIN_DATA\n1 2 3\nEND_DATA_EMISSION\n" +
        block("CMYK_C CMYK_M CMYK_Y CMYK_K", "0 0 0 0\n");
    Meas_file file;
    ASSERT_EQ(read(file, false, text), ok);
    // The id in the actual-values block goes to the record itself and not to a patch.
    EXPECT_EQ(file.data_id, 42);
    // Only the row of the ordinary block counts. Neither "CMYK_C 5" nor the emission row "1 2 3"
    // has become a patch.
    EXPECT_EQ(file.chart->patch_count(), 1);
}

}  // namespace
