// Running out of storage in the middle of a measurement read: every reader (measurement text in either
// mode, patch data, chart XML), after a good read and from a new record, is made to fail at each
// allocation it makes in turn. A read that fails must leave the whole record as it was, each part in
// the object it was, and where the read succeeds with storage to spare its failure must be
// std::bad_alloc, never a status; one that still succeeds must hold what it holds with storage to
// spare (in more or less room).
//
// This test program replaces the global allocator with one that can be told to refuse the n-th
// allocation from a point on, on the thread that asks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "color/measurement/meas_file.h"
#include "color/measurement/print_settings.h"
#include "color/measurement/tests/meas_whole_record.h"
#include "tests/support/replaced_allocator.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace meas_out_of_memory_test {

// The allocations counted since the failure point was armed, and the one that fails (0: none).
thread_local std::int64_t allocations_counted = 0;
thread_local std::int64_t failing_allocation = 0;

// While it lives, the n-th allocation of this thread fails, and only that one.
class Failing_allocation {
public:
    explicit Failing_allocation(std::int64_t n) noexcept
    {
        allocations_counted = 0;
        failing_allocation = n;
    }
    ~Failing_allocation() { failing_allocation = 0; }
    Failing_allocation(const Failing_allocation&) = delete;
    Failing_allocation& operator=(const Failing_allocation&) = delete;
    // Whether the read came as far as the failing allocation.
    bool reached() const noexcept { return allocations_counted >= failing_allocation; }
};

}  // namespace meas_out_of_memory_test

void* test_allocator::allocate(std::size_t size)
{
    namespace oom = meas_out_of_memory_test;
    if (oom::failing_allocation > 0 && ++oom::allocations_counted == oom::failing_allocation) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

namespace meas_out_of_memory_test {

using meas_test::Room;
using meas_test::whole_record;

// Far more allocations than any read here makes: a read refused this far on never ends.
constexpr std::int64_t most_allocations = 100000;

struct Refusals {
    std::int64_t points = 0;  // allocations the read makes
    std::int64_t failed = 0;  // of them, those after which the read failed
    bool succeeds = false;    // whether the read succeeds when no allocation fails
};

// Runs the read once per allocation it makes, on a record `prepare` made anew each time, that
// allocation failing, and last once more with none failing. The read answers whether it succeeded.
Refusals refuse_each_allocation(const std::string& what, const std::function<void(Meas_file&)>& prepare,
                                const std::function<bool(Meas_file&)>& read)
{
    Refusals refusals;
    // What the read gives with storage to spare.
    Meas_file spared(0);
    prepare(spared);
    const bool spared_succeeds = read(spared);
    const std::string spared_record = whole_record(spared, Room::left_out);
    for (std::int64_t n = 1; n < most_allocations; ++n) {
        // Without the default spectral room, which costs more under the sanitizers than the reads.
        Meas_file file(0);
        prepare(file);
        const std::string before = whole_record(file);
        const Meas_chart* chart = file.chart.get();
        const Meas_value_table* values = file.values.get();
        bool succeeded = false;
        bool raised = false;
        bool reached = false;
        {
            const Failing_allocation point(n);
            try {
                succeeded = read(file);
            } catch (const std::bad_alloc&) {
                raised = true;
            }
            reached = point.reached();
        }
        if (!reached) {
            refusals.succeeds = succeeded && !raised;
            return refusals;
        }
        ++refusals.points;
        if (succeeded && !raised) {
            // A refusal the read could do without, such as room it only wanted in advance.
            EXPECT_TRUE(spared_succeeds) << what << ", allocation " << n;
            EXPECT_EQ(whole_record(file, Room::left_out), spared_record) << what << ", allocation " << n << " passed";
            continue;
        }
        ++refusals.failed;
        // Storage running out reaches the caller as std::bad_alloc alone, not as a read that does not read.
        EXPECT_TRUE(raised || !spared_succeeds) << what << ", allocation " << n << " answered a status";
        EXPECT_EQ(whole_record(file), before) << what << ", allocation " << n << (raised ? " raised" : " refused");
        EXPECT_EQ(file.chart.get(), chart) << what << ", allocation " << n;
        EXPECT_EQ(file.values.get(), values) << what << ", allocation " << n;
    }
    ADD_FAILURE() << what << ": no end to the allocations";
    return refusals;
}

std::string block(const std::string& format, const std::string& rows)
{
    return "BEGIN_DATA_FORMAT\n" + format + "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + rows + "END_DATA\n";
}

std::u16string path_of(const Temp_folder& folder, const std::string& name)
{
    return text_test::wide_path(folder.path() + "/" + name);
}

TEST(Meas_read_out_of_memory, MeasurementTextPutsTheRecordBack)
{
    Temp_folder folder;
    std::string spectral_format = "SAMPLE_NAME GRAY LAB_L LAB_A LAB_B DENSITY";
    std::string spectral_row = " 1 2 0.7";
    for (int nm = 400; nm <= 700; nm += 50) {
        spectral_format += " NM_" + std::to_string(nm);
        spectral_row += " 0.5";
    }
    // A gray chart with spectra, density and a description.
    folder.write("first.txt", "CGATS.17\nORIGINATOR \"first lab\"\nDESCRIPTOR \"first\"\nLGOROWLENGTH 3\n" +
                                  block(spectral_format, "A1 0 95" + spectral_row + "\nA2 50 60" + spectral_row +
                                                             "\nA3 100 20" + spectral_row + "\n"));
    // A chart with a channel's ink spectrum.
    folder.write("inks.txt", "LGOMCCHANNEL1 \"InkName = 'Orange' InkSample = '[0.1, 0.2, 0.3]'\"\nTARGET_TYPE x\n" +
                                 block("SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K", "W 0 0 0 0\nC 100 0 0 0\n"));
    const std::string cmyk_lab = "SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B";
    folder.write("good.txt",
                 "ORIGINATOR \"second lab\"\nDESCRIPTOR \"second\"\nCREATED \"2020-01-02\"\n" +
                     block(cmyk_lab, "B1 0 0 0 0 95 0 0\nB2 100 0 0 0 55 -37 -50\nB3 0 100 0 0 48 74 -3\n"));
    folder.write("failing.txt",
                 "ORIGINATOR \"second lab\"\nDESCRIPTOR \"second\"\n" +
                     block(cmyk_lab, "B1 0 0 0 0 95 0 0\nB2 100 0 0 0 55 -37 -50\nB3 0 100 0 0 1e999 0 0\n"));
    folder.write("chart.txt", "TARGET_TYPE \"second\"\nLGOROWLENGTH 2\nLGOMCCHANNEL2 \"InkSample = '[0.4, 0.5]'\"\n" +
                                  block("SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K", "K 0 0 0 100\nY 0 0 100 0\n"));
    // Device values, spectra, density and gray, in rows of two.
    folder.write("full.txt", "CGATS.17\nORIGINATOR \"full lab\"\nLGOROWLENGTH 2\n" +
                                 block("SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B NM_500 NM_600 "
                                       "DENSITY GRAY",
                                       "F1 0 0 0 0 95 0 0 0.9 0.8 0.05 0\nF2 100 0 0 0 55 -37 -50 0.5 0.1 1.4 20\n"
                                       "F3 0 0 0 100 16 0 0 0.03 0.03 1.8 100\n"));
    // The same kinds of values in another file, so that what the read computes from the spectra is seen.
    folder.write("full_second.txt",
                 "CGATS.17\nORIGINATOR \"second lab\"\nLGOROWLENGTH 3\n" +
                     block("SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B NM_500 NM_600 "
                           "DENSITY GRAY",
                           "S1 0 0 0 0 90 1 2 0.8 0.7 0.06 0\nS2 0 100 0 0 50 70 -3 0.2 0.6 1.3 30\n"));
    folder.write("failing_chart.txt", "TARGET_TYPE \"second\"\n" + block("SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K",
                                                                         "K 0 0 0 100\nX 1e999 0 0 0\n"));

    auto read_file = [&](Meas_file& file, bool measurement_mode, const std::string& name, int reset_spectra) {
        dsc_assign_cstr_w(measurement_mode ? &file.value_file_name : &file.chart_file_name,
                          path_of(folder, name).c_str());
        return file.read_text(measurement_mode ? 1 : 0, nullptr, nullptr, nullptr, reset_spectra);
    };
    struct Case {
        const char* what;
        const char* earlier;        // read first in measurement mode, or null
        const char* earlier_chart;  // read first in chart mode, or null
        bool measurement_mode;
        const char* file;
        int reset_spectra;
        bool succeeds;  // with storage to spare
        // The read hands the caller print settings, as the plug-in's reads do: the last thing a read
        // that succeeds does, after which nothing can be put back.
        bool print_settings = false;
    };
    const Case cases[] = {
        {"a gray chart's measurements, then a file failing at its last row", "first.txt", nullptr, true, "failing.txt",
         1, false},
        {"a gray chart's measurements, then a good file", "first.txt", nullptr, true, "good.txt", 0, true},
        {"a chart with ink spectra, then a good chart", nullptr, "inks.txt", false, "chart.txt", 0, true},
        {"a chart with ink spectra, then a chart failing", nullptr, "inks.txt", false, "failing_chart.txt", 0, false},
        {"measurements and a chart, then a good chart", "first.txt", "inks.txt", false, "chart.txt", 0, true},
        {"device values, spectra, density and gray, then a good file", "full.txt", nullptr, true, "good.txt", 0, true},
        {"device values, spectra, density and gray, then a file failing", "full.txt", nullptr, true, "failing.txt", 1,
         false},
        {"device values, spectra, density and gray, then another such file", "full.txt", nullptr, true,
         "full_second.txt", 0, true},
        {"device values, spectra, density and gray, then another such file, with print settings", "full.txt", nullptr,
         true, "full_second.txt", 0, true, true},
        {"device values, spectra, density and gray, then a file failing, with print settings", "full.txt", nullptr,
         true, "failing.txt", 0, false, true},
        {"a new record, then a good file", nullptr, nullptr, true, "good.txt", 0, true},
    };
    for (const Case& c : cases) {
        const Refusals refusals = refuse_each_allocation(
            c.what,
            [&](Meas_file& file) {
                if (c.earlier_chart != nullptr) {
                    ASSERT_EQ(read_file(file, false, c.earlier_chart, 0), 1) << c.what;
                }
                if (c.earlier != nullptr) {
                    ASSERT_EQ(read_file(file, true, c.earlier, 0), 1) << c.what;
                }
                // The file names are the caller's: set before the read, they are no change of its.
                dsc_assign_cstr_w(c.measurement_mode ? &file.value_file_name : &file.chart_file_name,
                                  path_of(folder, c.file).c_str());
            },
            [&](Meas_file& file) {
                if (!c.print_settings) {
                    return cond_ok(
                        file.read_text(c.measurement_mode ? 1 : 0, nullptr, nullptr, nullptr, c.reset_spectra));
                }
                Print_settings settings;
                dsc_assign_cstr_w(&settings.printer, u"the caller's");
                const std::string callers = meas_test::text_of(settings.printer);
                const bool read = cond_ok(file.read_text(1, nullptr, &settings, nullptr, c.reset_spectra));
                // Only a read that succeeds hands its print settings over.
                EXPECT_EQ(meas_test::text_of(settings.printer) == callers, !read) << c.what;
                return read;
            });
        EXPECT_EQ(refusals.succeeds, c.succeeds) << c.what;
        EXPECT_GT(refusals.failed, 0) << c.what;
    }
}

TEST(Meas_read_out_of_memory, MeasurementTextOfTheCallerPutsTheRecordBack)
{
    // A caller's text extends the table the record holds: in a table that must grow (a read leaves
    // room for its rows only) and in one with room to spare. Spectra in the text bring the colorimetry,
    // which writes the records held too, and density the arrays.
    const std::string lab = "SAMPLE_NAME LAB_L LAB_A LAB_B";
    const std::string spectral = "SAMPLE_NAME LAB_L LAB_A LAB_B NM_500 NM_600 DENSITY";
    const std::string first = "DESCRIPTOR \"first\"\n" + block(lab, "a 90 0 0\nb 80 1 2\n");
    struct Case {
        const char* what;
        std::string text;
        bool succeeds;
    };
    const Case cases[] = {
        {"Lab", "ORIGINATOR \"other\"\nLGOROWLENGTH 5\n" + block(lab, "c 70 0 0\nd 60 0 0\n"), true},
        {"Lab failing", "ORIGINATOR \"other\"\n" + block(lab, "c 70 0 0\nd -1e999 0 0\n"), false},
        {"spectra", block(spectral, "c 70 0 0 0.5 0.4 0.3\nd 60 0 0 0.2 0.1 0.9\n"), true},
        {"spectra failing", block(spectral, "c 70 0 0 0.5 0.4 0.3\nd 60 0 0 0.2 1e999 0.9\n"), false},
    };
    for (const Case& c : cases) {
        for (const std::int32_t spare : {0, 64}) {
            const std::string what = std::string(c.what) + (spare > 0 ? ", room to spare" : ", the table grows");
            const Refusals refusals = refuse_each_allocation(
                what,
                [&](Meas_file& file) {
                    ASSERT_EQ(file.read_text(1, first.c_str(), nullptr, nullptr, 0), 1);
                    ASSERT_EQ(file.values->reserve(file.values->count() + spare), 1);
                },
                [&](Meas_file& file) { return cond_ok(file.read_text(1, c.text.c_str(), nullptr, nullptr, 0)); });
            EXPECT_EQ(refusals.succeeds, c.succeeds) << what;
            EXPECT_GT(refusals.failed, 0) << what;
        }
    }
}

// The allocations the read makes, none refused.
std::int64_t allocations_of(const std::function<bool(Meas_file&)>& read, Meas_file& file)
{
    const Failing_allocation point(most_allocations);
    EXPECT_TRUE(read(file));
    return allocations_counted;
}

TEST(Meas_read_out_of_memory, ATextAddedToManyRecordsTakesNoCopyOfThem)
{
    // A copy of the records held would take an allocation for each one's name at least.
    constexpr std::int32_t held = 2000;
    std::string rows;
    for (std::int32_t i = 0; i < held; ++i) {
        rows += "n" + std::to_string(i) + " 50 1 2\n";
    }
    const std::string lab = "SAMPLE_NAME LAB_L LAB_A LAB_B";
    const auto measurement_text = [](Meas_file& f, const std::string& t) {
        return cond_ok(f.read_text(1, t.c_str(), nullptr, nullptr, 0));
    };
    struct Case {
        const char* what;
        std::string text;
        std::function<bool(Meas_file&, const std::string&)> read;
    };
    const Case cases[] = {
        {"measurement text", block(lab, "x 60 0 0\ny 70 0 0\n"), measurement_text},
        {"patch data", "PATCH_HEADER\nCOLOR_SPACE_NAME\nCMYK\nPATCH_DATA\n60 0 0\n70 0 0\n",
         [](Meas_file& f, const std::string& t) { return f.read_patch_data(t.c_str()) == 1; }},
    };
    for (const Case& c : cases) {
        for (const bool room : {false, true}) {
            const std::string what = std::string(c.what) + (room ? ", room to spare" : ", the table grows");
            Meas_file file(0);
            ASSERT_TRUE(measurement_text(file, block(lab, rows)));
            if (room) {
                ASSERT_EQ(file.values->reserve(held + 16), 1);
            }
            const std::int64_t allocations = allocations_of([&](Meas_file& f) { return c.read(f, c.text); }, file);
            EXPECT_EQ(file.values->count(), held + 2) << what;
            EXPECT_LT(allocations, held / 10) << what;
        }
    }
}

TEST(Meas_read_out_of_memory, PatchDataPutsTheRecordBack)
{
    Temp_folder folder;
    const std::string head = "PATCH_HEADER\nCOLOR_SPACE_NAME\nCMYK\nPATCH_COUNT\n3\nPATCH_DATA\n";
    folder.write("first.txt", head + "95 0 0\n50 60 -70\n16 0 0\n");
    folder.write("good.txt", head + "90 1 2\n40 50 60\n");
    folder.write("failing.txt", head + "90 1 2\n40 1e999 60\n");
    folder.write("cut.txt", "PATCH_HEADER\nCOLOR_SPACE_NAME\nCMYK\n");
    for (const char* name : {"good.txt", "failing.txt", "cut.txt"}) {
        const Refusals refusals = refuse_each_allocation(
            name,
            [&](Meas_file& file) {
                dsc_assign_cstr_w(&file.value_file_name, path_of(folder, "first.txt").c_str());
                ASSERT_EQ(file.read_patch_data(nullptr), 1);
                dsc_assign_cstr_w(&file.value_file_name, path_of(folder, name).c_str());
            },
            [](Meas_file& file) { return file.read_patch_data(nullptr) == 1; });
        EXPECT_EQ(refusals.succeeds, std::string(name) == "good.txt") << name;
        EXPECT_GT(refusals.failed, 0) << name;
    }
    // A caller's text extends the table.
    const std::string text = head + "10 0 0\n20 0 0\n";
    const Refusals refusals = refuse_each_allocation(
        "patch data of the caller",
        [&](Meas_file& file) {
            dsc_assign_cstr_w(&file.value_file_name, path_of(folder, "first.txt").c_str());
            ASSERT_EQ(file.read_patch_data(nullptr), 1);
        },
        [&](Meas_file& file) { return file.read_patch_data(text.c_str()) == 1; });
    EXPECT_TRUE(refusals.succeeds);
    EXPECT_GT(refusals.failed, 0);
}

TEST(Meas_read_out_of_memory, ChartXmlPutsTheRecordBack)
{
    Temp_folder folder;
    auto chart = [](const std::string& color_space, int columns, int rows, const std::string& last_value) {
        std::string patches;
        for (int i = 1; i <= columns * rows; ++i) {
            patches += "<patchSpec Patch_ID=\"" + std::to_string(i) + "\" deviceValues=\"" +
                       (i == columns * rows ? last_value : std::to_string(i)) + " 1 2 3\"/>";
        }
        return "<?xml version=\"1.0\"?>\n<chart colorSpace=\"" + color_space +
               "\"><patchSpec patchWidth=\"7\" patchHeight=\"5\"><TargetConfiguration DeviceClass=\"iSis\"/>"
               "</patchSpec><pages><targetPage Columns=\"" +
               std::to_string(columns) + "\" Rows=\"" + std::to_string(rows) + "\">" + patches +
               "</targetPage></pages></chart>\n";
    };
    folder.write("first.xml", chart("cmyk", 4, 2, "50"));
    folder.write("good.xml", chart("rgb", 3, 2, "9"));
    folder.write("failing.xml", chart("rgb", 3, 2, "1e999"));
    for (const char* name : {"good.xml", "failing.xml"}) {
        // After a chart, also with a value table of more room than the chart's.
        for (const std::int32_t earlier : {1, 2, 0}) {
            const std::string what =
                std::string(name) + (earlier == 0   ? " into a new record"
                                     : earlier == 1 ? " after a chart"
                                                    : " after a chart, the table with room to spare");
            const Refusals refusals = refuse_each_allocation(
                what,
                [&](Meas_file& file) {
                    if (earlier > 0) {
                        dsc_assign_cstr_w(&file.chart_file_name, path_of(folder, "first.xml").c_str());
                        ASSERT_EQ(file.read_isis_xml(), 1);
                    }
                    if (earlier == 2) {
                        ASSERT_EQ(file.values->reserve(file.chart->capacity() + 32), 1);
                    }
                    dsc_assign_cstr_w(&file.chart_file_name, path_of(folder, name).c_str());
                },
                [](Meas_file& file) { return cond_ok(file.read_isis_xml()); });
            EXPECT_EQ(refusals.succeeds, std::string(name) == "good.xml") << what;
            EXPECT_GT(refusals.failed, 0) << what;
        }
    }
}

}  // namespace meas_out_of_memory_test
