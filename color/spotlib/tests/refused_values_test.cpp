// One table of values that no float holds, run through every text reader of the library: colour
// tables, the catalogue's files, library rows (.scg, .lab, .lcp), .scgx documents, CxF documents (their
// values, file tags and tint percentages) and measurement texts (data lines and keywords).
// Each reads its values through the one number reader (num_read_real), so each refuses them alike,
// naming the line, and keeps nothing of the file; the same files with a value a float holds read,
// unless the reader reckons with it and the result is beyond the float range.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "color/cxf/tests/cxf_test_support.h"
#include "color/measurement/meas_file.h"
#include "color/spotlib/catalogue_readers.h"
#include "color/spotlib/color_table.h"
#include "color/spotlib/tests/catalogue_support.h"
#include "color/spotlib/tests/library_file_support.h"
#include "tests/support/scoped_message_texts.h"

namespace refused_values_test {

using library_file_test::error_of;
using library_file_test::ink_summary;
using text_test::narrow;
using text_test::str_w;

// Beyond the float range either way, and the words the C library reads as infinity or NaN.
const std::vector<std::string> refused = {"1e999", "-1e999",   "1e39", "-3.5e38", "1e+308",
                                          "nan",   "NaN(123)", "inf",  "-INF",    "Infinity"};
// Values a float holds: the largest float as "%.8g" prints it (a little above it, within half its
// last place), a number too small to keep (read 0) and a negative zero.
const std::string largest_float = "3.4028235e38";
// The test loop compares each value with largest_float to choose the expected outcome, so that
// entry has to remain the same constant.
const std::vector<std::string> kept = {largest_float, "1e-999", "-0"};

// The phrase every reader but the measurement texts gives for a refused value.
const std::string refusal = "value beyond the float range or not a number";

// A reader over files holding the value on a known line: the message it gives ("" when the file
// read), whether it kept nothing of the file, and the line and text the message must hold.
struct Reader {
    const char* name;
    // The value goes into the file text exactly as spelled. A reader has to set the flag itself:
    // the loop starts it at false and demands true after each refusal.
    std::function<std::string(const std::string& value, bool* nothing_kept)> read;
    std::string expected;  // the part of the message that names the line and the reason
    // The reason the file is refused with the largest float, for readers that reckon with the value:
    // fractions stored as percent, spectra summed into a colour. Empty: that file reads.
    std::string largest_refused{};
};

// Supplies the table of readers and the helpers its entries share: load for files a library takes,
// catalogue for files the colour catalogue takes. The entries in readers() that need a file
// capture this, so they may only run while the fixture and its temporary folder exist.
class RefusedValues : public catalogue_test::Catalogue_test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        folder_.write(name, bytes);
        return name;
    }
    String_desc wide_path(const std::string& name) const { return text_test::owned_w(path(name)); }

    // A library holding one ink, loaded with the file: its message, and whether it is unchanged.
    std::string load(const std::string& name, const std::string& bytes, bool* nothing_kept)
    {
        // The library holds an ink of its own before the load, so a reader that clears the library
        // on failure shows up as well as one that leaves part of the file behind. Most files have
        // a good colour ahead of the bad value; if it stayed, the summary would list more than
        // "Kept: 100". The modified flag and the file path must be untouched too.
        write(name, bytes);
        CSpotcolorGradFileBase library;
        library.AppendSpotWithTint("Kept", 100.0F, nullptr);
        const bool loaded = library.LoadFile(&text_test::W(path(name)));
        *nothing_kept = ink_summary(library) == std::vector<std::string>{"Kept: 100"} && !library.IsModified() &&
                        dsc_is_empty_w(&library.file_path);
        return loaded ? std::string() : error_of(library);
    }

    // The catalogue reading the file: its message, and whether it took nothing.
    std::string catalogue(const std::string& name, const std::string& bytes, bool* nothing_kept)
    {
        // The catalogue is shared by all the calls, so without this reset the entries or path of
        // an earlier read would spoil the check that nothing was taken.
        spotlib_detail::catalogue_reset_for_tests();
        const Cond_value status = read(name, bytes);
        *nothing_kept = book_catalogue().entries.empty() && dsc_is_empty_w(&book_catalogue().path);
        // A status of 0 means the file was refused; the reason is then in the catalogue's own
        // messages.
        return status == 0 ? narrow(str_w(book_catalogue().messages)) : std::string();
    }

    // Builds one entry for each place where a text reader meets a number. The heads and tails
    // below are valid text around the value, so the value is the only reason to refuse the file,
    // and the line in each expected message follows from the number of lines in the head.
    std::vector<Reader> readers()
    {
        const std::string cxf_head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CxF xmlns=\"" + cxf_test::core_ns +
                                     "\">\n<Resources><ObjectCollection>\n"
                                     "<Object ObjectType=\"Standard\" Name=\"Gold\" Id=\"o1\"><ColorValues>\n";
        // Starts by closing the colour values and ends with the specification CS1, which the
        // spectra and Lab values refer to by name. It begins the spectrum at 400 in steps of 10.
        const std::string cxf_tail =
            "</ColorValues></Object>\n</ObjectCollection><ColorSpecificationCollection>\n"
            "<ColorSpecification Id=\"CS1\"><TristimulusSpec><Illuminant>D50</Illuminant>"
            "<Observer>2_Degree</Observer></TristimulusSpec><MeasurementSpec><MeasurementType>"
            "Spectrum_Reflectance</MeasurementType><WavelengthRange StartWL=\"400\" Increment=\"10\"/>"
            "</MeasurementSpec></ColorSpecification></ColorSpecificationCollection></Resources></CxF>\n";
        // Gives 31 samples, which CS1 places at 400 to 700; the tested value is number 15 counted
        // from 0, so it belongs to 550. The other samples are 0.5. The element fills one line, so
        // what follows it starts a new one.
        const auto spectrum = [](const std::string& value) {
            std::string samples;
            for (int i = 0; i < 31; ++i) {
                samples += i == 15 ? value + " " : "0.5 ";
            }
            return "<ReflectanceSpectrum ColorSpecification=\"CS1\">" + samples + "</ReflectanceSpectrum>\n";
        };
        const std::string scg_head =
            "Lib\nIccProfile:\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L LAB_A LAB_B\n"
            "END_DATA_FORMAT\nBEGIN_DATA\nGood_100 : 50 0 0\n";
        const std::string scgx_head =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kelm_spotcolor_color_correction Name=\"Lib\" "
            "IccProfile=\"\">\n<SpotcolorSCG>\n<Color ColorName=\"Good\"><Tint Value=\"100\">"
            "<ColorDefinition LAB_L=\"50\" LAB_A=\"0\" LAB_B=\"0\"/></Tint></Color>\n";
        const std::string scgx_tail = "</SpotcolorSCG>\n</Kelm_spotcolor_color_correction>\n";
        const std::string ai_head =
            "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n%%Title: (T)\n"
            "%%CMYKCustomColor: 0 0.5 1 0 (Good)\n";
        return {
            {"colour table",
             [this](const std::string& v, bool* nothing_kept) {
                 write("t.vkr",
                       "Values\nBEGIN_DATA_FORMAT\nSample_ID : CMYK_C CMYK_M CMYK_Y CMYK_K\n"
                       "END_DATA_FORMAT\nBEGIN_DATA\nGood : 1 2 3 4\nBig : 1 " +
                           v + " 3 4\nEND_DATA\n");
                 // This entry calls the table reader directly. A refused row leaves the good row
                 // before it in the table, so one row is the expected remainder here; the next
                 // entry reads a similar table through the catalogue, where no entry may remain.
                 const Ctab_ref table(ctab_new(&text_test::W(path("t.vkr"))));
                 const Cond_value status = ctab_read(table.get());
                 *nothing_kept = table->rows.size() == 1;  // the good row alone
                 // A colour table's messages are 8-bit text, hence str_n where the other readers'
                 // messages are wide.
                 return status == 1 ? std::string() : text_test::str_n(table->messages);
             },
             "(line 7):" + refusal},
            {"catalogue colour table",
             [this](const std::string& v, bool* nothing_kept) {
                 return catalogue("c.vkr", catalogue_test::cmyk_table("T", "Good : 1 2 3 4\nBig : 1 " + v + " 3 4\n"),
                                  nothing_kept);
             },
             "(line 7):" + refusal},
            {"catalogue .ai",
             [this, ai_head](const std::string& v, bool* nothing_kept) {
                 // These inks are fractions that get stored as percent, so 0.5 becomes 50. The
                 // largest float passes the number reader, but a hundred times that, about 3.4e40,
                 // is beyond the float range, so the same refusal is expected for it.
                 return catalogue("c.ai", ai_head + "%%+ 1 " + v + " 0 0.25 (Big)\n%%+\n", nothing_kept);
             },
             "line 5; " + refusal, "line 5; " + refusal},
            {"catalogue .lcp",
             [this](const std::string& v, bool* nothing_kept) {
                 return catalogue("c.lcp",
                                  "DeviceProfile {\n Name = \"x\"\n DevColors {\n  Count = 2\n  DataType = 1129142603\n"
                                  "  Colors = {\n   Good = \"0 1 2 3\"\n   Big = \"0 " +
                                      v + " 2 3\" }\n",
                                  nothing_kept);
             },
             "line 8; " + refusal},
            {"catalogue .acf",
             [this](const std::string& v, bool* nothing_kept) {
                 return catalogue("c.acf", "ACF\nTitle\nData\n0 0 0 1\nskip\nGood\n0 " + v + " 0 1\nskip\nBig\n",
                                  nothing_kept);
             },
             "line 7; " + refusal, "line 7; " + refusal},
            {".scg row",
             [this, scg_head](const std::string& v, bool* nothing_kept) {
                 // The value is in the first column, the lightness, of the second row.
                 return load("r.scg", scg_head + "Big_100 : " + v + " 0 0\nEND_DATA\n", nothing_kept);
             },
             "line 8; " + refusal},
            {".scg dot gain",
             [this, scg_head](const std::string& v, bool* nothing_kept) {
                 // The value comes after the colour rows have ended, so Good has been read in full
                 // by then and must still not reach the library.
                 return load("k.scg", scg_head + "END_DATA\nBEGIN_DOTGAIN\n50 : " + v + "\nEND_DOTGAIN\n",
                             nothing_kept);
             },
             "line 10; " + refusal},
            {".scg tolerance",
             [this, scg_head](const std::string& v, bool* nothing_kept) {
                 return load("o.scg", scg_head + "END_DATA\nBEGIN_TOLERANCE\nTOL_ERROR : " + v + "\nEND_TOLERANCE\n",
                             nothing_kept);
             },
             "line 10; " + refusal},
            {".lab row",
             [this](const std::string& v, bool* nothing_kept) {
                 return load("r.lab",
                             "Lib\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                             "Good : 50 0 0\nBig : 1 " +
                                 v + " 0\nEND_DATA\n",
                             nothing_kept);
             },
             "line 7; " + refusal},
            {".lcp colour",
             [this](const std::string& v, bool* nothing_kept) {
                 // The empty device block at the end is needed for the values that are kept: an
                 // .lcp file that stops after its Lab block is refused as ended too early.
                 return load("r.lcp",
                             "DeviceProfile = x\nCIEColors = {\nColors = {\n\"Good\" = 50 0 0\n\"Big\" = 50 " + v +
                                 " 0\n}\n}\nDevColors = {\n}\n",
                             nothing_kept);
             },
             "line 5; " + refusal},
            {"CxF3 spectrum",
             [this, cxf_head, cxf_tail, spectrum](const std::string& v, bool* nothing_kept) {
                 // With the largest float each sample reads, but the sum over the spectrum leaves
                 // the float range. The reader then gives a different message, which names the ink
                 // instead of a line.
                 return load("s.cxf", cxf_head + spectrum(v) + cxf_tail, nothing_kept);
             },
             refusal + ", line 5", "spot ink \"Gold\" give a colour beyond"},
            {"CxF3 Lab value",
             [this, cxf_head, cxf_tail, spectrum](const std::string& v, bool* nothing_kept) {
                 return load("l.cxf",
                             cxf_head + spectrum("0.5") + "<ColorCIELab ColorSpecification=\"CS1\"><L>50</L>\n<A>" + v +
                                 "</A><B>0</B></ColorCIELab>\n" + cxf_tail,
                             nothing_kept);
             },
             refusal + ", line 7"},
            {"CxF3 file tag",
             [this, cxf_head, cxf_tail, spectrum](const std::string& v, bool* nothing_kept) {
                 std::string text = cxf_head + spectrum("0.5") + cxf_tail;
                 text.insert(text.find("<Resources>"), "<FileInformation>\n<Tag Name=\"AllowedTolerance\" Value=\"" +
                                                           v +
                                                           "\"/>\n"
                                                           "</FileInformation>");
                 return load("f.cxf", text, nothing_kept);
             },
             refusal + ", line 4"},
            {"CxF3 tint percentage",
             [this, cxf_head, cxf_tail, spectrum](const std::string& v, bool* nothing_kept) {
                 const std::string end_values = "</ColorValues>";
                 return load("q.cxf",
                             cxf_head + spectrum("0.5") + end_values +
                                 "\n<PhysicalAttributes><Quantity Units=\"TINT PERCENT\">" + v +
                                 "</Quantity></PhysicalAttributes>" + cxf_tail.substr(end_values.size()),
                             nothing_kept);
             },
             refusal + ", line 7"},
            {".scgx tint value",
             [this, scgx_head, scgx_tail](const std::string& v, bool* nothing_kept) {
                 return load("v.scgx",
                             scgx_head +
                                 "<Color ColorName=\"Big\"><Tint Value=\"100\"><ColorDefinition LAB_L=\"50\" "
                                 "LAB_A=\"" +
                                 v + "\" LAB_B=\"0\"/></Tint></Color>\n" + scgx_tail,
                             nothing_kept);
             },
             refusal + ", line 5"},
            {".scgx spectrum",
             [this, scgx_head, scgx_tail](const std::string& v, bool* nothing_kept) {
                 return load("s.scgx",
                             scgx_head +
                                 "<Color ColorName=\"Big\"><Tint Value=\"100\"><ColorDefinition LAB_L=\"50\">\n"
                                 "<Spectral N=\"2\" First=\"400\" Step=\"10\">0.5 " +
                                 v + "</Spectral></ColorDefinition></Tint></Color>\n" + scgx_tail,
                             nothing_kept);
             },
             refusal + ", line 6"},
            {".scgx overprint table",
             [this, scgx_head, scgx_tail](const std::string& v, bool* nothing_kept) {
                 return load("m.scgx",
                             scgx_head + scgx_tail.substr(0, 16) + "<Merge>0.5 " + v + " 0.5</Merge>\n" +
                                 scgx_tail.substr(16),
                             nothing_kept);
             },
             refusal + ", line 6"},
            {"measurement text keyword",
             [](const std::string& v, bool* nothing_kept) {
                 const std::string text =
                     "CGATS.17\nLGOMCCHANNEL1 \"InkSample = '[0.5, " + v +
                     "]'\"\nBEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n50 0 0\nEND_DATA\n";
                 Meas_file file;
                 String_desc messages(dsc_type_w);
                 // The text is read from memory, so no file is written. Only a status of 1 means
                 // success, and after a refusal the object must hold no chart.
                 const Cond_value status = file.read_text(1, text.c_str(), nullptr, &messages, 0);
                 *nothing_kept = status != 1 && file.chart == nullptr;
                 return status == 1 ? std::string() : narrow(str_w(messages));
             },
             "line 2; Unreadable data"},
            {"measurement text",
             [](const std::string& v, bool* nothing_kept) {
                 const std::string text =
                     "CGATS.17\nBEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                     "BEGIN_DATA\n50 0 0\n" +
                     v + " 0 0\nEND_DATA\n";
                 Meas_file file;
                 String_desc messages(dsc_type_w);
                 const Cond_value status = file.read_text(1, text.c_str(), nullptr, &messages, 0);
                 *nothing_kept = status != 1;
                 return status == 1 ? std::string() : narrow(str_w(messages));
             },
             "line 7; Unreadable data"},
        };
    }
};

TEST_F(RefusedValues, EveryTextReaderRefusesThemWithTheirLine)
{
    // Fixes the two loaded messages for the length of the test, so the expected phrases do not
    // depend on the message language. The !AS is filled with the ink's name, which gives the part
    // with "Gold" that the CxF3 spectrum entry looks for.
    const Scoped_message_texts words{
        {zazo_err_meas_file_format, u"Unreadable data"},
        {zazo_cxf_spectrum_no_colour, u"The spectra of the spot ink \"!AS\" give a colour beyond the range"}};
    for (const Reader& reader : readers()) {
        // A part of the message is enough, since some messages also carry the file's path, which
        // changes with the temporary folder.
        for (const std::string& value : refused) {
            SCOPED_TRACE(std::string(reader.name) + " reading " + value);
            bool nothing_kept = false;
            const std::string message = reader.read(value, &nothing_kept);
            EXPECT_NE(message.find(reader.expected), std::string::npos) << message;
            EXPECT_TRUE(nothing_kept);
        }
        for (const std::string& value : kept) {
            SCOPED_TRACE(std::string(reader.name) + " reading " + value);
            bool nothing_kept = false;
            const std::string message = reader.read(value, &nothing_kept);
            // Only the entries with a second reason, the .ai, .acf and CxF3 spectrum ones, may
            // refuse the largest float. For them the file must again leave nothing behind.
            if (!reader.largest_refused.empty() && value == largest_float) {
                EXPECT_NE(message.find(reader.largest_refused), std::string::npos) << message;
                EXPECT_TRUE(nothing_kept);
            } else {
                // An empty message stands for a file that was read. The flag is not checked here,
                // because a file that was read does change what the library or catalogue holds.
                EXPECT_EQ(message, "");
            }
        }
    }
}

}  // namespace refused_values_test
