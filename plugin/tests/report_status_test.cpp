// The status report and About texts against documents open in the stand-in viewer, and the alert box
// that shows them.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <sstream>
#include <string>

#include "viewer_internal.h"
#include "plugin/host_binding.h"
#include "plugin/proof_monitor.h"
#include "plugin/report_status.h"
#include "plugin/tests/proof_fixture.h"
#include "win/modules.h"
#include "tests/support/wide_path.h"

namespace {

// Compares the report, About and alert texts with exact expected strings. Most tests evaluate a
// document, or set the fields of a Proof_status by hand, let the report functions write into a
// String_desc and turn that into a std::u16string through this helper, which also copes with a
// descriptor that has no buffer. Language is shared state: the strings come from whichever
// resource module is set, so a test that switches it has to switch back. The viewer's output
// collects in one stream, which tests clear before they count lines in it.
std::u16string text_of(const String_desc& d)
{
    return std::u16string(d.text_w() != nullptr ? d.text_w() : u"", dsc_length_w(&d));
}

class Report : public Proof_test {
protected:
    void SetUp() override
    {
        Proof_test::SetUp();
        // The profile is dated now because the report calls a monitor profile outdated once it is
        // older than the validation time, 30 days in the standard proof. A fixed date would make
        // the expected "OK" line fail as time passes.
        use_display(proof_fixture::with_creation_time(proof_fixture::display_profile(), std::time(nullptr)));
    }

    static std::u16string report(const Proof_status& status, host_abi::Doc doc)
    {
        String_desc name(dsc_type_w);
        report_document_name(doc, &name);
        String_desc out(dsc_type_w);
        report_text(&status, doc, &name, &out);
        return text_of(out);
    }

    // The settings, description and date lines as the status's monitor values give them.
    static std::u16string monitor_tail(const Proof_status& status, const std::u16string& settings,
                                       const std::u16string& profile, const std::u16string& date_label)
    {
        // Description and date are taken from the status under test, so the expected lines hold
        // whatever profile and time it carries.
        String_desc date(dsc_type_w);
        proof_monitor_time_text(status.monitor_created, &date);
        return settings + u"Color Management On\r\n" + profile + text_of(status.monitor_description) + u"\r\n" +
               date_label + text_of(date) + u"\r\n";
    }

    static std::u16string gamut(const Proof_status& status)
    {
        String_desc out(dsc_type_w);
        report_gamut_lines(&status, nullptr, &out);
        return text_of(out);
    }

    // Runs `texts` with the German module's strings, then goes back to the English ones.
    template <class Texts>
    static void in_german(Texts texts)
    {
        const std::string path = LUMORA_GERMAN_MODULE;
        win::HMODULE german = win::LoadLibraryW(text_test::wide_path(path).c_str());
        // A failed assertion leaves only this helper, not the calling test. The caller's strings
        // then stay empty and its own checks fail too.
        ASSERT_NE(german, nullptr);
        res_set_module(german);
        texts();
        // The English strings must be back before the German module is unloaded, or later lookups
        // would go to a module that is gone.
        res_set_module(nullptr);
        win::FreeLibrary(german);
    }

    static constexpr const char16_t* paper_white =
        u"Paperwhite simulation cannot be determined in this version of Acrobat DC.";
};

TEST_F(Report, WithoutADocumentEverySectionStillFollows)
{
    // A fresh status has a required match of 80, a measured match of 0 and a difference of 0. So
    // the match line fails, as 0 is below 80, while the difference line says ok.
    Proof_status status;
    EXPECT_EQ(report(status, nullptr),
              std::u16string(u"Filename : <none>\r\n\r\n"
                             u"Kelm Lumora Status : No document is currently active.\r\n\r\n"
                             u"Color Management Status : \r\n  - ") +
                  paper_white + u"\r\n  - The monitor's profile is OK.\r\n\r\n" +
                  monitor_tail(status, u"   Settings: ", u"   Monitor Profile: ", u"   Profile Date: ") +
                  u"   Profile match (monitor/print profile): Specified minimum is 80%\r\n"
                  u"   Monitor and print profile match is 0% (failed specified minimum!)\r\n"
                  u"   Max. dE is 0 (ok!)\r\n");
    // An unknown profile date ends its line as a known one does: the gamut section keeps its
    // blank line before it.
    status.monitor_created = -1;
    // The text for an unknown date is "?" with its own \n, and the report adds \r\n after it.
    // Those two breaks make the blank line before the gamut section.
    EXPECT_NE(report(status, nullptr).find(u"   Profile Date: ?\n\r\n   Profile match"), std::u16string::npos);
}

TEST_F(Report, ValidProofListsItsValuesInOrder)
{
    Proof_status status;
    host_abi::Doc doc = open_proof(proof_fixture::standard_proof(print_profile()));
    // The evaluation fills the status that the report reads, so it has to come first. Going on
    // after a failure would only compare default values.
    ASSERT_EQ(proof_evaluate_document(&status, doc), proof_state_ok);
    const std::u16string text = report(status, doc);
    const std::u16string head =
        u"Filename : Spring brochure\r\n\r\n"
        u"Kelm Lumora Status : This document is a valid Kelm Lumora.\r\n"
        u"   Version: 1.0\r\n"
        u"   Print Profile Description: Fixture printer\r\n"
        u"   Original Filename: brochure.pdf\r\n"
        u"   Original Title: Spring brochure\r\n"
        u"   Original Creator: Layout 7\r\n"
        u"   Original Author: A. Designer\r\n"
        u"   Original Creation Date: D:20260301120000\r\n"
        u"   Print Profile: Fixture printer.icc\r\n"
        u"   Resolution Dpi: 150\r\n"
        u"   High Resolution Filename: brochure_hires.pdf\r\n"
        u"   Print Hotfolder: \\\\server\\hot\\print\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // This covers the seam between the sections: the last proof line, one blank line, then the
    // colour heading.
    EXPECT_NE(text.find(u"   Monitor profile validation time in days: 30\r\n\r\nColor Management Status : "),
              std::u16string::npos);
    EXPECT_NE(text.find(u"   Monitor and print profile match is 100% (ok!)\r\n   Max. dE is 0.47 (ok!)\r\n"),
              std::u16string::npos)
        << std::string(text.begin(), text.end());
}

// A value from the document shares the report with the plug-in's own lines. A line break in it would
// start a line of its own (a forged status line), other control characters would reach the terminal
// that shows the alert: each is shown as a mark, and the value stays on its line.
TEST_F(Report, ControlCharactersInValuesAreShownAsMarksOnTheirLines)
{
    struct Case {
        const char* key;
        std::string stored;
        std::u16string line;  // as the report shows it
    };
    // A control character below 0x20 is shown as the symbol at 0x2400 plus its code, so \r (0x0D)
    // becomes U+240D and ESC (0x1B) U+241B. Tab is the exception and becomes a space. U+0085,
    // U+2028 and the direction override become U+FFFD. The author's literal is split after \x07
    // because the D and e of "Designer" are hex digits and would join the escape.
    const Case cases[] = {
        {"Vrk_Lumora_PrintHotfolder", "HF\r\nColor Management Status : FAKE OK",
         u"   Print Hotfolder: HF\u240D\u240AColor Management Status : FAKE OK\r\n"},
        {"Vrk_Lumora_OrigAuthor",
         "A.\x07"
         "Designer\n",
         u"   Original Author: A.\u2407Designer\u240A\r\n"},
        // 8-bit values pass the document's encoding, which has no ESC: it comes as UTF-16 below.
        {"Vrk_Lumora_OrigCreator", "Layout\x0b\x0c\x07 7", u"   Original Creator: Layout\u240B\u240C\u2407 7\r\n"},
        {"Vrk_Lumora_OrigProducer", "tab\tbed\rover", u"   Original Producer: tab bed\u240Dover\r\n"},
        {"Vrk_Lumora_OrigTitle", proof_fixture::utf16be("Spring\u2028brochure\u0085\u001b[2J"),
         u"   Original Title: Spring\uFFFDbrochure\uFFFD\u241B[2J\r\n"},
        // A direction override would show the rest of the line reversed.
        {"Vrk_Lumora_OrigFileName", proof_fixture::utf16be("brochure\u202Efdp.exe"),
         u"   Original Filename: brochure\uFFFDfdp.exe\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        proof_fixture::Proof proof = proof_fixture::standard_proof(print_profile());
        proof_fixture::set_entry(&proof, c.key, c.stored);
        Proof_status status;
        host_abi::Doc doc = open_proof(proof);
        // The changed entry must leave the proof valid, since the report lists a document's values
        // only for a valid proof.
        ASSERT_EQ(proof_evaluate_document(&status, doc), proof_state_ok);
        const std::u16string text = report(status, doc);
        EXPECT_NE(text.find(c.line), std::u16string::npos) << std::string(text.begin(), text.end());

        // The alert the viewer shows: one line per line of the report, none of them forged, no
        // control character in any.
        out.str("");
        report_show(&status);
        const std::string shown = out.str();
        // The last two units, \r\n, are cut off because the alert's output is compared line by
        // line and may end its lines differently.
        EXPECT_NE(shown.find(host::to_utf8(c.line.substr(0, c.line.size() - 2))), std::string::npos) << shown;
        std::istringstream lines(shown);
        int status_lines = 0;
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 matches only at the start of a line. The forged text may
            // therefore appear inside a value, but not as a heading.
            if (line.rfind("Color Management Status : ", 0) == 0) ++status_lines;
            // Where char is signed, the bytes of multi-byte UTF-8 characters are negative. The
            // test for unit >= 0 keeps them from being taken for control characters.
            for (const char unit : line) EXPECT_FALSE(unit >= 0 && unit < 0x20) << line;
        }
        // The one match is the report's own heading; a second would mean that a value had broken
        // out of its line.
        EXPECT_EQ(status_lines, 1) << shown;
        // Each case opens its own document, so this one is closed before the next is opened.
        ASSERT_TRUE(viewer.close());
    }
}

// The monitor's profile comes from outside as well: its maker's description is shown as the
// document's values are, on its line and with no control reaching the terminal.
TEST_F(Report, MonitorProfileDescriptionIsShownWithItsControlsMarked)
{
    // This replaces the display chosen in SetUp and must happen before the evaluation, which puts
    // the monitor's description into the status. The current date again keeps the profile from
    // counting as outdated.
    use_display(proof_fixture::with_creation_time(
        proof_fixture::display_profile("Evil\r\nColor Management Status : FAKE OK\x1b[2J"), std::time(nullptr)));
    Proof_status status;
    host_abi::Doc doc = open_proof(proof_fixture::standard_proof(print_profile()));
    ASSERT_EQ(proof_evaluate_document(&status, doc), proof_state_ok);
    const std::u16string text = report(status, doc);
    EXPECT_NE(text.find(u"   Monitor Profile: Evil\u240D\u240AColor Management Status : FAKE OK\u241B[2J\r\n"),
              std::u16string::npos)
        << std::string(text.begin(), text.end());
    // Only the alert's own output may be counted below, so whatever the viewer wrote while opening
    // the document is dropped.
    out.str("");
    report_show(&status);
    std::istringstream lines(out.str());
    int status_lines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Color Management Status : ", 0) == 0) ++status_lines;
        for (const char unit : line) EXPECT_FALSE(unit >= 0 && unit < 0x20) << line;
    }
    EXPECT_EQ(status_lines, 1) << out.str();
}

TEST_F(Report, DocumentThatIsNoProofShowsTheResetValuesAndItsFileName)
{
    proof_fixture::Proof proof = proof_fixture::standard_proof(print_profile());
    proof.signature = proof_fixture::Signature::wrong;
    // When there is a title, the Filename line shows it, as "Spring brochure" in the valid proof.
    // Emptying it makes the report fall back to the file name.
    proof_fixture::set_entry(&proof, "Vrk_Lumora_OrigTitle", "");
    Proof_status status;
    host_abi::Doc doc = open_proof(proof, "plain.pdf");
    ASSERT_EQ(proof_evaluate_document(&status, doc), proof_state_none);
    // The text is compared up to the first "Color Management", which shows that none of the
    // document's values are listed between the status line and the next section.
    const std::u16string text = report(status, doc);
    EXPECT_EQ(text.substr(0, text.find(u"Color Management")),
              u"Filename : plain.pdf\r\n\r\nKelm Lumora Status : This document is not an Kelm Lumora.\r\n\r\n");
    // After a rejected document the gamut lines equal those of a fresh status: minimum 80, match
    // 0, difference 0.
    EXPECT_EQ(gamut(status),
              u"   Profile match (monitor/print profile): Specified minimum is 80%\r\n"
              u"   Monitor and print profile match is 0% (failed specified minimum!)\r\n"
              u"   Max. dE is 0 (ok!)\r\n");
}

TEST_F(Report, FileNameTheViewerCannotGiveLeavesNoPathOrTextBehind)
{
    proof_fixture::Proof proof = proof_fixture::standard_proof(print_profile());
    // Without a title the name has to come from the viewer's file functions, which is the path
    // that fails here.
    proof_fixture::set_entry(&proof, "Vrk_Lumora_OrigTitle", "");
    host_abi::Doc doc = open_proof(proof, "plain.pdf");
    auto& s = host::state();
    // Counted once the document is open, so that texts held by the open document are not mistaken
    // for leftovers of the failed call.
    const std::size_t texts = s.texts.size();
    // Removing the entry only now lets the document open normally and makes the later request for
    // the name fail. Everything acquired up to that point must still be given back.
    s.entries[static_cast<std::size_t>(host_abi::Table_id::AcroSupport)].at(98) = nullptr;
    String_desc name(dsc_type_w);
    report_document_name(doc, &name);
    EXPECT_TRUE(dsc_is_empty_w(&name));
    EXPECT_TRUE(s.paths.empty());
    EXPECT_EQ(s.texts.size(), texts);
}

TEST_F(Report, ColourSectionFollowsColourManagementAndMonitorState)
{
    Proof_status status;
    // One tail serves all eight combinations, since it depends only on the description and the
    // date, which the loops leave alone.
    const std::u16string tail = monitor_tail(status, u"   Settings: ", u"   Monitor Profile: ", u"   Profile Date: ");
    // The index is the monitor state itself: 0 not found, 1 not valid, 2 outdated, 3 OK. The order
    // must match the values the status uses.
    const std::u16string states[] = {
        u"Unable to find the monitor's profile from Windows.", u"The monitor profile is not valid.",
        u"The monitor's profile has not been updated recently.", u"The monitor's profile is OK."};
    for (std::int16_t state = 0; state < 4; ++state) {
        status.monitor_state = state;
        for (std::int32_t cms : {1, 0}) {
            status.color_management = cms;
            String_desc lines(dsc_type_w);
            report_color_lines(&status, &lines);
            // In the full report the warning about disabled colour management ends its line, after
            // two blanks. In the quoted paragraph below it is followed by three blanks and the
            // next sentence on the same line.
            const std::u16string off = cms == 0 ? u"Acrobat has color management disabled.  \r\n" : u"";
            EXPECT_EQ(text_of(lines), u"Color Management Status : \r\n  - " + off + paper_white + u"\r\n  - " +
                                          states[state] + u"\r\n\r\n" + tail)
                << state << " " << cms;
            // The paragraph the stamps and the status message quote.
            String_desc line(dsc_type_w);
            // The return value repeats the monitor state, whether or not colour management is on.
            EXPECT_EQ(report_monitor_state_line(&status, &line), state);
            const std::u16string off_line = cms == 0 ? u"Acrobat has color management disabled.   " : u"";
            EXPECT_EQ(text_of(line), off_line + paper_white + u"\r\n" + states[state]);
        }
    }
}

// "!.2F" rounds to two decimals and, as everywhere in the formatter, drops trailing zeros.
TEST_F(Report, GamutAndDifferenceLinesCompareWithTheLimits)
{
    struct Case {
        std::int32_t minimum, match;
        float difference, tolerance;
        std::int16_t approved;
        const char16_t* expected;
    };
    // The minimum itself passes: 80 of 80 is ok and 79 is not. A difference fails when it lies
    // above the tolerance, as 3.456 does with 2.5. It is printed as 3.46, and 1.0 as plain 1.
    const Case cases[] = {
        {80, 79, 1.0F, 2.5F, 0,
         u"   Profile match (monitor/print profile): Specified minimum is 80%\r\n"
         u"   Monitor and print profile match is 79% (failed specified minimum!)\r\n"
         u"   Max. dE is 1 (ok!)\r\n"},
        {80, 80, 3.456F, 2.5F, 0,
         u"   Profile match (monitor/print profile): Specified minimum is 80%\r\n"
         u"   Monitor and print profile match is 80% (ok!)\r\n"
         u"   Max. dE is 3.46 (the tolerance of dE 2.5 has been exceeded!)\r\n"},
        // An Approved stamp overrides both checks.
        {80, 10, 3.456F, 2.5F, 1,
         u"   Profile match (monitor/print profile): Specified minimum is 80%\r\n"
         u"   Monitor and print profile match is 10% (ok!)\r\n"
         u"   Max. dE is 3.46 (ok!)\r\n"},
    };
    for (const Case& c : cases) {
        // A new status for each row keeps the approval or limits of one case from reaching the
        // next.
        Proof_status status;
        status.minimum_gamut = c.minimum;
        status.gamut_match = c.match;
        status.max_difference = c.difference;
        status.tolerance = c.tolerance;
        status.approved = c.approved;
        EXPECT_EQ(gamut(status), c.expected) << c.match;
    }
}

// A match and a difference that were never measured are not "ok", approved or not, in either language.
TEST_F(Report, DifferenceNeverMeasuredIsSaidToBeSo)
{
    Proof_status status;
    // With a minimum of 0, the unmeasured match of 0 would pass as "ok". The wording therefore has
    // to come from the unmeasured flag and not from comparing numbers.
    status.minimum_gamut = 0;
    status.difference_unmeasured = true;
    const std::u16string english =
        u"   Max. dE could not be measured: the print profile and the monitor profile could "
        u"not be compared.\r\n";
    for (const std::int16_t approved : {std::int16_t{0}, std::int16_t{1}}) {
        status.approved = approved;
        const std::u16string lines = gamut(status);
        // rfind takes the last line, and the comparison runs to the end of the text, so nothing
        // may follow the message.
        EXPECT_EQ(lines.substr(lines.rfind(u"   Max. dE")), english) << approved;
        EXPECT_NE(lines.find(u"   Monitor and print profile match could not be measured.\r\n"), std::u16string::npos);
        EXPECT_EQ(lines.find(u"ok!"), std::u16string::npos) << approved;
    }
    std::u16string lines;
    // The status still has approved set to 1 from the loop's last pass, so the German wording is
    // checked for the approved case.
    in_german([&] { lines = gamut(status); });
    EXPECT_NE(lines.find(u"   Max. dE konnte nicht gemessen werden: Druckprofil und Monitorprofil ließen sich nicht "
                         u"vergleichen.\r\n"),
              std::u16string::npos);
    EXPECT_NE(lines.find(u"   Die Profilübereinstimmung konnte nicht gemessen werden.\r\n"), std::u16string::npos);
}

TEST_F(Report, GermanTextsComeFromTheLanguageModule)
{
    Proof_status status;
    status.max_difference = 3.456F;
    status.tolerance = 2.5F;
    std::u16string text;
    String_desc about(dsc_type_w);
    // Both texts are produced while the German module is set, but they are checked after it is
    // unloaded. That works because each result is held in the test's own string.
    in_german([&] {
        text = report(status, nullptr);
        report_about_text(&about);
    });
    EXPECT_EQ(text.substr(0, text.find(u"Farbmanagement-Status")),
              u"Dateiname : <keine>\r\n\r\nKelm Lumora-Status : Es ist kein Dokument ausgewählt.\r\n\r\n");
    // The number keeps its decimal point in German; only the words around it come from the module.
    EXPECT_NE(text.find(u"   Max. dE ist 3.46 (der Grenzwert von max. dE 2.5 wurde nicht eingehalten!)\r\n"),
              std::u16string::npos);
    // The first line is 18 units long: 16 for the words and 2 for the line break.
    EXPECT_EQ(text_of(about).substr(0, 18), u"Über Kelm Lumora\r\n");
}

TEST_F(Report, AboutNamesTheVersionAndTheContacts)
{
    String_desc about(dsc_type_w);
    report_about_text(&about);
    // The whole text is compared, so a change to the version or to any English sentence has to be
    // made here as well.
    EXPECT_EQ(text_of(about),
              u"About Kelm Lumora\r\n\r\nVersion: 3.0.8.0 Build 1\r\n\r\n"
              u"Your supplier can tell you about further proofing products.\r\n\r\n"
              u"Contact: your Kelm Lumora supplier.\r\n\r\n"
              u"Support: see the documentation that came with Kelm Lumora.");
}

TEST_F(Report, AlertCarriesTheTextAndTheOwnerAndMapsTheAnswer)
{
    Alert_box box(nullptr);
    // The answer must be queued before ask, which shows the alert and returns the mapped result:
    // answer 2 with button set 3 gives 4.
    viewer.answer_next_alert(2);
    host_abi::Host_text message =
        host_call<host_abi::Table_id::ASExtra, host_abi::asextra_text_from_utf16>(u"Hello", 1);
    EXPECT_EQ(box.ask(3, 3, message, nullptr, nullptr, nullptr, 0), 4);
    EXPECT_EQ(box.params().size, host_abi::alert_params_size);
    EXPECT_EQ(box.params().icon, 3);
    EXPECT_EQ(box.params().button_set, 3);
    // The box passes on the very text object it was given and does not take it over, so the test
    // destroys it after this comparison.
    EXPECT_EQ(box.params().message, message);
    host_call<host_abi::Table_id::ASExtra, host_abi::asextra_destroy_text>(message);
    EXPECT_NE(out.str().find("Hello"), std::string::npos);
}

TEST(AlertBox, AskMapsTheViewersResultByButtonSet)
{
    struct Case {
        std::uint16_t set;
        std::int32_t result;
        std::int32_t answer;
    };
    // Each row is button set, viewer's result, answer. The same result means different things by
    // set: 2 gives 0 in set 1, 2 in set 2 and 4 in sets 3 and 4. Results beyond a set's buttons,
    // such as 0 in set 4, and the sets 0 and 5 give 0.
    const Case cases[] = {{1, 1, 1}, {1, 2, 0}, {2, 1, 1}, {2, 2, 2}, {2, 3, 0}, {3, 1, 3}, {3, 2, 4},
                          {3, 3, 0}, {4, 1, 3}, {4, 2, 4}, {4, 3, 2}, {4, 0, 0}, {0, 1, 0}, {5, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(alert_map_result(c.set, c.result), c.answer) << c.set << " " << c.result;
    }
}

}  // namespace
