/*
 * Exercises SpocoMerger from the separation list to merged pixels. Setup flags each separation and
 * lays out the output channels, RegisterSpots or PrepareSpots makes a converter spot for the
 * separations to be merged, and the block calls or a created action then convert pixels. That
 * order matters, as each stage works on the flags and spot indices left by the one before. The
 * fixtures put ink lists and libraries on a temporary drive and load the message texts, both of
 * which are process-wide settings that have to be undone after each test.
 */
#include "color/spotconv/spot_merger.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "color/convdata/colorant_list.h"
#include "color/spotconv/spot_ink_lists.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "color/values/static_colors.h"
#include "rtl/system/data_folders.h"
#include "rtl/text/message_catalogue.h"
#include "rtl/text/message_files.h"
#include "rtl/text/message_lookup.h"
#include "tests/support/desc_literals.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

using spot_test::add_ink;
using spot_test::empty_library;
using spot_test::no_ink;
using spot_test::spot;
using text_test::str_w;
using text_test::W;

Colorant_list separations(std::initializer_list<Color_value> colours)
{
    Colorant_list list;
    list.unlimited = 1;
    for (const Color_value& c : colours) {
        list.add(&c);
    }
    return list;
}

// A special-ink list in the colour-table form.
std::string ink_table(const std::string& rows)
{
    return "Special inks\nBEGIN_DATA_FORMAT\nSample_ID : CMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\n"
           "BEGIN_DATA\n" +
           rows + "END_DATA\n";
}

// One call to the reporter. A status report has an empty `text`, and a text report has status 0.
struct Report {
    std::string source;
    std::int32_t line;
    Cond_value status;
    std::u16string text;
};

// Keeps what the merger reports, in call order, so that tests can check both the content and the
// number of reports. Values passed to `set_status` go into a list of their own and do not count as
// reports.
class Recorder : public Spoco_reporter {
public:
    void report_status(const char* source, std::int32_t line, Cond_value status, std::int32_t) override
    {
        reports.push_back({source, line, status, {}});
    }
    void report_text(const char* source, std::int32_t line, const String_desc* text, std::int32_t) override
    {
        reports.push_back({source, line, 0, str_w(*text)});
    }
    void set_status(Cond_value status) override { statuses.push_back(status); }

    std::vector<Report> reports;
    std::vector<Cond_value> statuses;
};

// The colour-data folder is "CC" on a drive of its own; the library's English messages are loaded.
class Merger : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The catalogue is shared by the whole process, so texts loaded by an earlier test are
        // dropped before the English ones are read.
        msg_reset_catalogue();
        const auto folder = test_support::source_path("rtl/text/messages");
        String_desc error(dsc_type_w);
        ASSERT_EQ(msg_init(0, 0, &error, &W(text_test::wide_path(folder.string() + "/")), &W(u"en")), 1);
        // Ink lists are looked up in "CC" below this root, which is why tests write "CC/white.vkr"
        // and the like to `drive_`. The letter has to match the one given to `drive_`.
        dir_set_data_root(&W(u"Q:\\"));
    }
    void TearDown() override
    {
        // Puts back the process-wide data root and catalogue; otherwise later tests would look for
        // files on a drive that no longer exists.
        dir_set_data_root(&W(u""));
        msg_reset_catalogue();
        msg_set_catalogue(nullptr);
    }

    // Writes the library to the drive; its 16-bit POSIX path.
    std::u16string write_library(const Spot_library_ptr& library, const std::string& name = "inks.scg")
    {
        const std::u16string path = text_test::wide_path(drive_ / name);
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a string.
        EXPECT_TRUE(library->WriteScg(&W(path.c_str())));
        return path;
    }

    // Red is solid magenta plus yellow with no cyan, which the threshold test relies on. The
    // "default" spot of 40 % black stands in for names the library lacks; without it such names
    // are reported. The two variants have different file names, so a test can write both.
    std::u16string red_library(bool with_default)
    {
        Spot_library_ptr library = empty_library();
        add_ink(*library, "Red", {{0, no_ink}, {100, {0, 100, 100, 0}}});
        add_ink(*library, "Blue", {{0, no_ink}, {100, {100, 60, 0, 0}}});
        if (with_default) {
            add_ink(*library, "default", {{0, no_ink}, {100, {0, 0, 0, 40}}});
        }
        return write_library(library, with_default ? "with_default.scg" : "without_default.scg");
    }

    Temp_drive drive_{'Q', "lumora_merger"};
};

TEST_F(Merger, ConstructionAndResetStartWithTheFourProcessSeparations)
{
    SpocoMerger merger;
    EXPECT_EQ(merger.SeparationCount(), 4);
    EXPECT_EQ(merger.SeparationName(0), "Cyan");
    EXPECT_EQ(merger.SeparationName(3), "Black");
    EXPECT_EQ(merger.OutputCount(), 4);
    // No spot has been registered yet, and -1 stands for a separation without one.
    EXPECT_EQ(merger.SpotIndex(0), -1);
    EXPECT_EQ(merger.GetLibrary().get(), nullptr);
    EXPECT_EQ(spoco_has_library_spots(merger), 0);

    // An empty name leaves that process separation as it is. The two names given replace Cyan and
    // Yellow and turn those separations into library spots, hence the count of 2 below.
    merger.SetProcessNames("C1", "", "Y1", "");
    EXPECT_EQ(merger.SeparationName(0), "C1");
    EXPECT_EQ(merger.SeparationName(1), "Magenta");
    EXPECT_EQ(merger.SeparationFlags(0), spot_sep_library);
    EXPECT_EQ(merger.SeparationFlags(1), 0U);
    EXPECT_EQ(merger.CountLibrarySpots(), 2);
    EXPECT_EQ(spoco_has_library_spots(merger), 1);
    // The search ignores case but looks just at library separations: "y1" finds "Y1", whereas
    // "Magenta" exists as a process separation and is not found.
    EXPECT_EQ(merger.FindLibrarySpot("y1"), 2);
    EXPECT_EQ(merger.FindLibrarySpot("Magenta"), -1);

    String_desc text(dsc_type_w);
    // The result is true when at least one process name is replaced. The messages are joined
    // without a separator.
    EXPECT_TRUE(merger.CheckNames(&text));
    EXPECT_EQ(str_w(text), u"Cyan is replaced by the separation \"C1\"Yellow is replaced by the separation \"Y1\"");

    merger.Reset();
    EXPECT_EQ(merger.CountLibrarySpots(), 0);
    // Gives the first separation its standard name back, so one replacement remains. The names
    // alone decide here, as the flags are already cleared, and the new text takes the place of the
    // old one.
    merger.SetProcessNames("Cyan", "", "", "");
    EXPECT_TRUE(merger.CheckNames(&text)) << "the names stay, only their flags go";
    EXPECT_EQ(str_w(text), u"Yellow is replaced by the separation \"Y1\"");
}

TEST_F(Merger, SetupFlagsSeparationsAndLaysOutTheOutputs)
{
    drive_.write("CC/white.vkr", ink_table("Opaque White : 0 0 0 0\n"));
    drive_.write("CC/silver.vkr", ink_table("Silber : 0 0 0 30\n"));
    drive_.write("CC/varnish.vkr", ink_table("Lack : 5 5 10 0\n"));
    drive_.write("CC/coldfoil.vkr", ink_table("Foil : 5 5 10 0\n"));
    Color_value process = cval_static_colors().cyan;
    // "OPAQUE WHITE" and "silber" differ in case from the list entries and still match. The
    // process cyan and the excluded spot keep their places in the list but get flag 0.
    const Colorant_list list = separations(
        {spot("Red"), spot("OPAQUE WHITE"), spot("silber"), process, spot("Excluded"), spot("Lack"), spot("Foil")});
    const Colorant_list excluded = separations({spot("Excluded")});

    struct Case {
        const char* what;
        std::int32_t process_count;
        bool white;
        bool silver;
        bool lists;  // varnish and cold-foil lists switched on
        // Flag 1 is a library spot, and special inks add a bit to it: 3 for white, 5 for varnish,
        // 9 for silver and 33 for cold foil.
        std::array<std::uint32_t, 7> flags;
        std::vector<std::int32_t> kinds;
    };
    // Process channels come first and special inks after them. Kinds 0 to 3 are the four process
    // inks, 4 to 7 white, varnish, silver and cold foil, and 8 upwards the further process inks.
    // With six inks, white and silver this gives 0 1 2 3, 8 9, 4 6. A process count of 0 lays out
    // the usual four.
    const Case cases[] = {
        {"no special handling", 4, false, false, false, {1, 1, 1, 0, 0, 1, 1}, {0, 1, 2, 3}},
        {"six inks with white and silver", 6, true, true, false, {1, 3, 9, 0, 0, 1, 1}, {0, 1, 2, 3, 8, 9, 4, 6}},
        {"every special ink", 0, true, true, true, {1, 3, 9, 0, 0, 5, 33}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"eight process inks", 8, false, false, false, {1, 1, 1, 0, 0, 1, 1}, {0, 1, 2, 3, 8, 9, 10, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpocoMerger merger;
        // The list switches are set before Setup, which assigns the flags. For white and silver
        // the switch is not enough: in the first case both are on, but Setup is told no white and
        // no silver, and the flags stay 1.
        merger.SetWhiteListSwitch();
        if (c.lists) {
            merger.SetVarnishListSwitch();
            merger.SetColdFoilListSwitch();
        }
        merger.SetSilverListSwitch();
        ASSERT_EQ(merger.Setup(&list, &excluded, nullptr, 0, nullptr, false, nullptr, c.process_count, c.white,
                               c.silver, false, false),
                  1);
        EXPECT_EQ(merger.SeparationCount(), 7);
        for (std::int32_t i = 0; i < 7; ++i) {
            EXPECT_EQ(merger.SeparationFlags(i), c.flags.at(static_cast<std::size_t>(i))) << i;
        }
        ASSERT_EQ(merger.OutputCount(), static_cast<std::int32_t>(c.kinds.size()));
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(merger.OutputKind(static_cast<std::int32_t>(i)), c.kinds[i]) << i;
        }
        // An index past the end gives -1, which is also the kind of the eighth process ink in the
        // last case. A caller has to use OutputCount to tell them apart.
        EXPECT_EQ(merger.OutputKind(merger.OutputCount()), -1);
    }
}

TEST_F(Merger, WhiteNameAloneDecidesWhiteAndTheListIsNotRead)
{
    drive_.write("CC/white.vkr", ink_table("Opaque White : 0 0 0 0\n"));
    const Colorant_list list = separations({spot("Opaque White"), spot("Unterdruck"), spot("Red")});
    SpocoMerger merger;
    // The given name matches without regard to case. "Opaque White" stays an ordinary library spot
    // although white.vkr lists it.
    merger.SetWhiteName(&W(u"UNTERDRUCK"));
    ASSERT_EQ(merger.Setup(&list, nullptr, nullptr, 0, nullptr, false, nullptr, 4, true, false, false, false), 1);
    EXPECT_EQ(merger.SeparationFlags(0), spot_sep_library);
    EXPECT_EQ(merger.SeparationFlags(1), spot_sep_library | spot_sep_white);
    std::int32_t white = 0;
    // The output pointers for the other special inks may be null.
    merger.GetSpecialPresence(&white, nullptr, nullptr, nullptr);
    EXPECT_EQ(white, 1);

    merger.SetWhiteName(&W(u""));
    ASSERT_EQ(merger.Setup(&list, nullptr, nullptr, 0, nullptr, false, nullptr, 4, true, false, false, false), 1);
    EXPECT_EQ(merger.SeparationFlags(1), spot_sep_library) << "an empty name switches white handling off";
}

TEST_F(Merger, SetupRefusesWhatItCannotHold)
{
    std::vector<Color_value> many;
    Colorant_list list;
    list.unlimited = 1;
    for (int i = 0; i < 40; ++i) {
        const Color_value v = spot("Spot " + std::to_string(i));
        list.add(&v);
    }
    SpocoMerger merger;
    // A list that is too long is not refused: Setup returns 1 and keeps the first 32 of the 40
    // separations, in its own list as well.
    ASSERT_EQ(merger.Setup(&list, nullptr, nullptr, 0, nullptr, false, nullptr, 4, false, false, false, false), 1);
    EXPECT_EQ(merger.SeparationCount(), 32);
    EXPECT_EQ(merger.Separations()->entries.size(), 32);

    for (const std::int32_t count : {-1, 9, 16}) {
        EXPECT_EQ(merger.Setup(&list, nullptr, nullptr, 0, nullptr, false, nullptr, count, false, false, false, false),
                  zazo_paramerr)
            << count;
    }
    // A refused Setup leaves the process count of the last successful one in place.
    EXPECT_EQ(merger.ProcessCount(), 4);

    Recorder recorder;
    // An empty library path is told apart from a file that cannot be read: it gives
    // `zazo_nospococc`, the missing file below `zazo_errreadspococc`. The first is checked
    // together with the report it sends; the second shows that the reporter may be null.
    EXPECT_EQ(merger.Setup(&list, nullptr, &W(u""), 0, nullptr, true, &recorder, 4, false, false, false, false),
              zazo_nospococc);
    ASSERT_EQ(recorder.reports.size(), 1U);
    EXPECT_EQ(recorder.reports[0].source, "SpocoMerger");
    EXPECT_EQ(recorder.reports[0].line, 1890);
    EXPECT_EQ(recorder.reports[0].status, zazo_nospococc);

    const std::u16string missing = text_test::wide_path(drive_ / "missing.scg");
    EXPECT_EQ(
        merger.Setup(&list, nullptr, &W(missing.c_str()), 0, nullptr, true, nullptr, 4, false, false, false, false),
        zazo_errreadspococc);
}

TEST_F(Merger, CheckLibraryKeepsOnlySpotsTheLibraryHas)
{
    const std::u16string path = red_library(false);
    const Colorant_list list = separations({spot("Red"), spot("Green")});
    SpocoMerger merger;
    // The last argument turns on the check against the library. "Green" is not in the file and
    // loses its library flag, so it would not be merged; without the check it would stay a library
    // spot and get a fallback recipe.
    ASSERT_EQ(merger.Setup(&list, nullptr, &W(path.c_str()), 1, nullptr, true, nullptr, 4, false, false, false, true),
              1);
    EXPECT_EQ(merger.SeparationFlags(0), spot_sep_library);
    EXPECT_EQ(merger.SeparationFlags(1), 0U);
    EXPECT_EQ(merger.Converter()->MergeMode(), CCcSpotColor::merge_neugebauer);
    ASSERT_NE(merger.GetLibrary().get(), nullptr);
}

// Registration with every fallback: the library's spot, its "default", the separation's own recipe, the
// special-ink lists, and the fixed recipes.
TEST_F(Merger, RegisterSpotsFallsBackAndReportsWhatIsMissing)
{
    drive_.write("CC/white.vkr", ink_table("Opaque White : 1 2 3 4\n"));
    const Colorant_list list = separations(
        {spot("Red"), spot("Orange 021", {0, 50, 100, 0}), spot("None"), spot("Opaque White"), spot("Green")});

    {
        // The library's "default" spot covers the names it lacks, so nothing is reported and each
        // of the five separations has a spot with its own index.
        SCOPED_TRACE("library with a default spot");
        const std::u16string path = red_library(true);
        SpocoMerger merger;
        ASSERT_EQ(
            merger.Setup(&list, nullptr, &W(path.c_str()), 0, nullptr, true, nullptr, 4, false, false, false, false),
            1);
        Recorder recorder;
        String_desc message(dsc_type_w);
        Colorant_list unresolved;
        EXPECT_EQ(merger.RegisterSpots(nullptr, &recorder, &message, nullptr, &unresolved, nullptr), 1);
        EXPECT_TRUE(recorder.reports.empty());
        EXPECT_EQ(str_w(message), u"");
        EXPECT_EQ(merger.Converter()->SpotCount(), 5);
        for (std::int32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(merger.SpotIndex(i), i);
        }
    }
    {
        // Without a default the missing spots are still made, and RegisterSpots still returns 1:
        // the status and the text are a warning, not a failure. "None" and "Opaque White" are left
        // out of the message, but "Opaque White" is among the three recipes collected.
        SCOPED_TRACE("library without a default spot");
        const std::u16string path = red_library(false);
        SpocoMerger merger;
        ASSERT_EQ(
            merger.Setup(&list, nullptr, &W(path.c_str()), 0, nullptr, true, nullptr, 4, false, false, false, false),
            1);
        Recorder recorder;
        String_desc message(dsc_type_w);
        Colorant_list unresolved;
        Colorant_list recipes;
        EXPECT_EQ(merger.RegisterSpots(nullptr, &recorder, &message, nullptr, &unresolved, &recipes), 1);
        const std::u16string expected =
            u"Spot colours Orange 021 (C0M50Y100K0), Green (C0M0Y0K0) not found in the "
            u"spot colour library \"" +
            path + u"\"";
        EXPECT_EQ(str_w(message), expected);
        EXPECT_EQ(recorder.statuses, (std::vector<Cond_value>{zazo_spoco_notfound}));
        ASSERT_EQ(recorder.reports.size(), 1U);
        EXPECT_EQ(recorder.reports[0].line, 2537);
        // The reporter gets the same text as the message argument, library path included.
        EXPECT_EQ(recorder.reports[0].text, expected);
        EXPECT_EQ(unresolved.entries.size(), 2);
        EXPECT_EQ(recipes.entries.size(), 3) << "the colours of the spots not found, but \"None\"";
        EXPECT_EQ(merger.Converter()->SpotCount(), 5);
    }
    {
        // With no library at all, "Red" joins the spots printed from their CMYK values, and both
        // the status and the wording differ from those for a spot that was not found.
        SCOPED_TRACE("no library");
        SpocoMerger merger;
        ASSERT_EQ(merger.Setup(&list, nullptr, nullptr, 0, nullptr, false, nullptr, 4, false, false, false, false), 1);
        Recorder recorder;
        String_desc message(dsc_type_w);
        EXPECT_EQ(merger.RegisterSpots(nullptr, &recorder, &message, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(recorder.statuses, (std::vector<Cond_value>{zazo_spoco_notgiven}));
        ASSERT_EQ(recorder.reports.size(), 1U);
        EXPECT_EQ(recorder.reports[0].line, 2554);
        EXPECT_EQ(str_w(message),
                  u"No spot colour library is given; spot colours printed from their CMYK values: "
                  u"Red (C0M0Y0K0), Orange 021 (C0M50Y100K0), Green (C0M0Y0K0)");
    }
}

// The fixed recipes apply only where no spot could be made from the separation's colour: a process
// separation gets its own ink, a spot the special-ink list's recipe or 50 % black.
TEST_F(Merger, GermanTextsTakeTheSameArguments)
{
    // SetUp has already loaded the English texts, so the catalogue is emptied before the German
    // ones are read.
    msg_reset_catalogue();
    const auto folder = test_support::source_path("rtl/text/messages");
    String_desc error(dsc_type_w);
    ASSERT_EQ(msg_init(0, 0, &error, &W(text_test::wide_path(folder.string() + "/")), &W(u"de")), 1);
    const std::u16string path = red_library(false);
    const Colorant_list list = separations({spot("Gold", {0, 20, 60, 10})});
    SpocoMerger merger;
    ASSERT_EQ(merger.Setup(&list, nullptr, &W(path.c_str()), 0, nullptr, true, nullptr, 4, false, false, false, false),
              1);
    String_desc message(dsc_type_w);
    EXPECT_EQ(merger.RegisterSpots(nullptr, nullptr, &message, nullptr, nullptr, nullptr), 1);
    // The German sentence continues after the library path, so the text has to place its arguments
    // itself and cannot rely on the path coming last.
    EXPECT_EQ(str_w(message),
              u"Sonderfarben Gold (C0M20Y60K10) nicht in der Sonderfarbenbibliothek \"" + path + u"\" gefunden");
}

TEST_F(Merger, FixedRecipesWhenTheSeparationHasNoColour)
{
    drive_.write("CC/contour.vkr", ink_table("CutContour : 10 20 30 40\n"));
    SpocoMerger merger;
    const Colorant_list list = separations({spot("A"), spot("B"), spot("C"), spot("D", {1, 2, 3, 4})});
    ASSERT_EQ(merger.Setup(&list, nullptr, nullptr, 0, nullptr, false, nullptr, 4, false, false, false, false), 1);
    // The separation list does not hold the new names, so only the fixed recipes remain for them.
    merger.SetProcessNames("Cyan X", "CutContour", "Mystery", "");
    String_desc message(dsc_type_w);
    // "Cyan X" and "Mystery" get the solid ink of their positions, the first being cyan and the
    // third yellow. "D" was not renamed and keeps its own 1 2 3 4. "CutContour" has an entry in
    // contour.vkr and does not appear in the message.
    EXPECT_EQ(merger.RegisterSpots(nullptr, nullptr, &message, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(str_w(message),
              u"No spot colour library is given; spot colours printed from their CMYK values: "
              u"Cyan X (C100M0Y0K0), Mystery (C0M0Y100K0), D (C1M2Y3K4)");
    ASSERT_EQ(merger.SpotIndex(1), 1);
    Spot_lut* contour = merger.Converter()->GetLut(1);
    // Checks that the listed ink has a spot record; the values of its recipe are not compared.
    ASSERT_NE(contour, nullptr);
}

// The merge set-up maps each separation to the spot registration recorded for it, also when an ignored
// name or an empty name leaves gaps; an empty name ends the registration.
TEST_F(Merger, RegistrationRecordsTheSpotOfEachSeparation)
{
    const std::u16string path = red_library(true);
    // A spot whose name is missing, as a damaged separation list may hold.
    Color_value unnamed = spot("Unnamed");
    unnamed.name = nullptr;
    const Colorant_list list = separations({spot("Skip me"), spot("Red"), spot("Blue"), unnamed, spot("Later")});
    SpocoMerger merger;
    Desc_array_n ignore;
    ignore.insert_at(0, text_test::N("Skip me").d);
    merger.SetIgnoreList(&ignore);
    ASSERT_EQ(merger.Setup(&list, nullptr, &W(path.c_str()), 0, nullptr, true, nullptr, 4, false, false, false, false),
              1);
    // Setup flags the nameless entry as a library spot like the others; it is the registration
    // that stops there, and it still returns 1.
    EXPECT_EQ(merger.SeparationFlags(3), spot_sep_library);
    EXPECT_EQ(merger.RegisterSpots(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    // The ignored name uses up no spot index, so from here on separation and spot numbers differ
    // by one: separation 1 has spot 0 and separation 2 has spot 1. Taking the position as the spot
    // index would merge the wrong inks.
    EXPECT_EQ(merger.SpotIndex(0), -1);
    EXPECT_EQ(merger.SpotIndex(1), 0);
    EXPECT_EQ(merger.SpotIndex(2), 1);
    EXPECT_EQ(merger.SpotIndex(4), -1) << "registration ended at the empty name";
    EXPECT_EQ(merger.Converter()->SpotCount(), 2);
}

// The paper pixel is the action's output for no ink; an action writing every channel of a pixel does
// not overrun it.
TEST_F(Merger, PrepareSpotsTakesThePaperFromTheAction)
{
    const std::u16string path = red_library(true);
    const Colorant_list list = separations({spot("Red")});
    SpocoMerger merger;
    ASSERT_EQ(merger.Setup(&list, nullptr, &W(path.c_str()), 0, nullptr, true, nullptr, 4, false, false, false, false),
              1);
    spot_test::Offset_action action({100, 200, 300, 400, 0, 0, 0, 0});
    // One call registers the spots and stores the paper pixel, as the spot index checked below
    // shows. The four values set in the action come back unchanged.
    EXPECT_EQ(merger.PrepareSpots(&action, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(merger.PaperPixel()[0], 100);
    EXPECT_EQ(merger.PaperPixel()[3], 400);
    EXPECT_EQ(merger.PaperPixel()[4], 0);
    EXPECT_EQ(merger.SpotIndex(0), 0);

    // A merger without Setup has its four process separations and no library spot, so the call
    // succeeds without touching the paper.
    SpocoMerger empty;
    EXPECT_EQ(empty.PrepareSpots(&action, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(empty.PaperPixel()[0], 0) << "nothing to register leaves the paper";
}

TEST_F(Merger, OutputColorantsFollowTheKinds)
{
    drive_.write("CC/white.vkr", ink_table("Opaque White : 0 0 0 0\n"));
    const Colorant_list list = separations({spot("Opaque White")});
    SpocoMerger merger;
    merger.SetWhiteListSwitch();
    ASSERT_EQ(merger.Setup(&list, nullptr, nullptr, 0, nullptr, false, nullptr, 6, true, false, false, false), 1);
    const Color_value hexa_orange = spot("Hexachrome Orange");
    Colorant_list extra;
    // The extra list starts with the four process colours, so that its fifth entry lines up with
    // output channel 4.
    extra.set_cmyk();
    extra.add(&hexa_orange);

    Colorant_list out;
    // Six process channels and white make seven colorants, returned in channel order.
    EXPECT_EQ(merger.GetOutputColorants(&out, &extra), 7);
    ASSERT_EQ(out.entries.size(), 7);
    EXPECT_TRUE(out.item_is_cyan(0));
    EXPECT_TRUE(out.item_is_black(3));
    EXPECT_EQ(cval_name(out.item(4)), "Hexachrome Orange");
    EXPECT_EQ(cval_name(out.item(5)), "Green") << "no fifth extra colour given";
    EXPECT_EQ(cval_name(out.item(6)), "White");
    EXPECT_TRUE(merger.IsProcessChannel(5));
    EXPECT_FALSE(merger.IsProcessChannel(6));
    EXPECT_TRUE(merger.IsChannelKind(6, spoco_kind_white));
    // Channel 7 is past the end. Its kind would read as -1, but a channel that does not exist
    // matches no kind, not even -1.
    EXPECT_FALSE(merger.IsChannelKind(7, -1));
}

TEST_F(Merger, CutMarkListsSkipTheirSeparations)
{
    drive_.write("CC/contour.vkr", ink_table("CutContour : 0 0 0 0\nThrucut : 0 0 0 0\n"));
    drive_.write("CC/perfcut.vkr", ink_table("Perf : 0 0 0 0\n"));
    const Colorant_list list = separations({spot("Red"), spot("thrucut"), spot("cutcontour")});
    SpocoMerger merger;
    ASSERT_EQ(merger.Setup(&list, nullptr, nullptr, 0, nullptr, false, nullptr, 4, false, false, false, false), 1);
    String_desc found(dsc_type_w);
    // Finding a name also changes the merger: the matching separation is marked as skipped. The
    // search follows the order of the list, so "CutContour" wins although "thrucut" comes earlier
    // among the separations, and the spelling returned is the list's.
    EXPECT_TRUE(merger.FindContourName(&found));
    EXPECT_EQ(str_w(found), u"CutContour") << "the first list name that a separation has";
    EXPECT_EQ(merger.SeparationFlags(2), spot_sep_library | spot_sep_skip);
    EXPECT_EQ(merger.SeparationFlags(1), spot_sep_library);
    // "Perf" is in its list but no separation has that name, so the search fails.
    EXPECT_FALSE(merger.FindPerfcutName(&found));

    Desc_array names;
    // This call goes through the separations instead: it returns their own spelling in their own
    // order, "thrucut" first, and marks each of them as skipped.
    EXPECT_EQ(merger.CollectContourNames(&names), 2);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(str_w(names[0]), u"thrucut");
    EXPECT_EQ(merger.SeparationFlags(1), spot_sep_library | spot_sep_skip);

    String_desc message(dsc_type_w);
    EXPECT_EQ(merger.RegisterSpots(nullptr, nullptr, &message, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(merger.Converter()->SpotCount(), 1) << "skipped separations are never registered";
}

TEST_F(Merger, InkListsReadNamesAndRecipes)
{
    drive_.write("CC/silver.vkr", ink_table("Silber 877 : 1 2 3 4\nAlu : 0 0 0 30\n"));
    // This table lacks the yellow and black columns, which makes its recipe unreadable further
    // down.
    drive_.write("CC/varnish.vkr",
                 "Lacke\nBEGIN_DATA_FORMAT\nSample_ID : CMYK_C CMYK_M\nEND_DATA_FORMAT\n"
                 "BEGIN_DATA\nLack : 1 2\nEND_DATA\n");
    Desc_array names;
    EXPECT_EQ(spot_read_silver_names(&names), 1);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(str_w(names[0]), u"Silber 877");
    // A missing list gives 0 and leaves the names read before in the array.
    EXPECT_EQ(spot_read_white_names(&names), 0) << "no white list";
    EXPECT_EQ(names.size(), 2);

    Cval_four ymck{-1, -1, -1, -1};
    EXPECT_EQ(spot_read_silver_cmyk("Silber 877", &ymck), 1);
    // The recipe is returned in the order Y, M, C, K, so the row 1 2 3 4 becomes 3, 2, 1, 4.
    EXPECT_EQ(ymck, (Cval_four{3, 2, 1, 4}));
    // Kept to show that the three failed reads below leave the output as it was.
    const Cval_four before = ymck;
    EXPECT_EQ(spot_read_silver_cmyk("silber 877", &ymck), 0) << "the row name matches exactly";
    EXPECT_EQ(spot_read_silver_cmyk("", &ymck), 0);
    EXPECT_EQ(spot_read_varnish_cmyk("Lack", &ymck), 0) << "a missing CMYK column";
    EXPECT_EQ(ymck, before);

    // Counting ignores case, unlike the recipe lookup above: "ALU" matches "Alu", which together
    // with "Silber 877" makes two.
    const Colorant_list colours = separations({spot("ALU"), spot("Red"), spot("Silber 877")});
    EXPECT_EQ(spot_count_silver(colours), 2);
    EXPECT_EQ(spot_count_white(colours), 0);
}

// A merger with the library's "Red" spot registered for the first separation.
class Merging : public Merger {
protected:
    void set_up(const Colorant_list& list, const Colorant_list* excluded = nullptr)
    {
        const std::u16string path = red_library(false);
        // A failed ASSERT leaves this helper but not the test that called it, so the test would go
        // on with a merger that is not ready.
        ASSERT_EQ(
            merger_.Setup(&list, excluded, &W(path.c_str()), 1, nullptr, true, nullptr, 4, false, false, false, false),
            1);
        // The action may be null here; the spots are registered all the same.
        ASSERT_EQ(merger_.PrepareSpots(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    }

    SpocoMerger merger_;
};

// The threshold: at 10 % an 8-bit value below 25 (16-bit below 25 x 257) is no ink. Inverted sources
// count 255 as no ink. The 8-bit and 16-bit blocks agree.
TEST_F(Merging, ThresholdInversionAndBothDepthsAgree)
{
    set_up(separations({spot("Red")}));
    // 24 and 25 lie on either side of the 10 % threshold, and 0 and 255 are the two ends that
    // inversion swaps.
    const std::array<std::uint8_t, 5> source{0, 24, 25, 128, 255};
    struct Case {
        bool inverted;
        float threshold;
        std::array<bool, 5> inked;
    };
    // Thresholds outside 0 to 100 are held at the nearer end: -20 acts like 0, and 250 like 100,
    // where just 255 passes. At threshold 0 a source of 0 still gives no ink, because its ink
    // amount is zero.
    const Case cases[] = {
        {false, 10.0F, {false, false, true, true, true}},
        {false, 0.0F, {false, true, true, true, true}},
        {false, -20.0F, {false, true, true, true, true}},
        {false, 250.0F, {false, false, false, false, true}},
        // The threshold reads the source as it stands, so an inverted source below it is full ink.
        {true, 10.0F, {true, true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "inverted " << c.inverted << ", threshold " << c.threshold);
        std::array<std::uint16_t, 5 * 4> wide{};
        std::array<std::uint8_t, 5 * 4> narrow{};
        // One row of five pixels, with one channel per pixel in the source and four in the output.
        ASSERT_EQ(merger_.MergeBlock8To16(source.data(), 1, 5, 5, wide.data(), 4, 20, 1, c.inverted, c.threshold), 1);
        ASSERT_EQ(merger_.MergeBlock8(source.data(), 1, 5, 5, narrow.data(), 4, 20, 1, c.inverted, c.threshold), 1);
        for (std::size_t p = 0; p < source.size(); ++p) {
            // Red consists of magenta and yellow, so channel 1 being above zero shows that the
            // pixel was inked.
            const std::uint16_t magenta = wide.at(p * 4 + 1);
            EXPECT_EQ(magenta > 0, c.inked.at(p)) << "pixel " << p;
            EXPECT_EQ(wide.at(p * 4), 0) << "red has no cyan";
            for (std::size_t ch = 0; ch < 4; ++ch) {
                // The two depths round separately, so they may differ by one 8-bit step.
                EXPECT_NEAR(narrow.at(p * 4 + ch), pixel_narrow16(wide.at(p * 4 + ch)), 1) << p << " " << ch;
            }
        }
    }
    std::array<std::uint16_t, 4> full{};
    const std::uint8_t solid = 255;
    ASSERT_EQ(merger_.MergeBlock8To16(&solid, 1, 1, 1, full.data(), 4, 4, 1, false, 0.0F), 1);
    EXPECT_GT(full[1], 65000);
    EXPECT_GT(full[2], 65000);
}

// Separations that are not merged are moved down to follow the output channels, the rest cleared.
TEST_F(Merging, UnmergedSeparationsFollowTheOutputs)
{
    const Colorant_list excluded = separations({spot("X1"), spot("X2"), spot("X3"), spot("X5")});
    set_up(separations({spot("Red"), spot("X1"), spot("X2"), spot("X3"), spot("Blue"), spot("X5")}), &excluded);
    ASSERT_EQ(merger_.SeparationFlags(4), spot_sep_library);
    ASSERT_EQ(merger_.SeparationFlags(5), 0U);
    // Two pixels of six channels: Red, X1, X2, X3, Blue, X5. The library spots are empty, so the
    // values that matter are the 77 and 99 of X5.
    std::array<std::uint8_t, 12> pixels{0, 11, 22, 33, 0, 77, 0, 1, 2, 3, 0, 99};
    // Source and destination are the same buffer. X5 is the one unmerged separation beyond the
    // four outputs; it moves from channel 5 to channel 4, and channel 5 is cleared so that its old
    // value does not remain there.
    ASSERT_EQ(merger_.MergeBlock8(pixels.data(), 6, 12, 2, pixels.data(), 6, 12, 1, false, 0.0F), 1);
    EXPECT_EQ(pixels[4], 77);
    EXPECT_EQ(pixels[5], 0);
    EXPECT_EQ(pixels[10], 99);
    EXPECT_EQ(pixels[11], 0);
}

// Each merge action holds its own spot records: a later set-up of the merger leaves it working.
TEST_F(Merging, ActionsOutliveTheMergersNextSetup)
{
    set_up(separations({spot("Red")}));
    std::unique_ptr<Merge_spots_with_scg> action;
    ASSERT_EQ(merger_.CreateMergeAction(false, 0.0F, &action, nullptr, nullptr), 1);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->input_count(), 1);
    EXPECT_EQ(action->output_count(), 4);
    // Clears the merger's own state between creating the action and using it; an action that still
    // read its spots from the merger would lose the red here.
    merger_.Reset();
    std::array<std::uint16_t, 4> out{};
    const std::uint16_t solid = 65535;
    action->convert16(&solid, out.data());
    EXPECT_GT(out[1], 65000);
}

}  // namespace
