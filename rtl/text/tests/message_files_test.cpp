/*
 * Tests how message files are chosen by language, read, and turned into texts. Tests write small
 * files to a folder of their own, load them with msg_init and read single messages back through
 * text(). The catalogue, the registered link year and the progress hook are shared by the whole
 * process, so the fixture sets them up before each test and takes them away afterwards. Another
 * test checks the shipped files against the program's own tables, and the last ones cover
 * placeholder expansion, text files read through callbacks and language modules.
 */
#include "rtl/text/message_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rtl/text/fao_format.h"
#include "rtl/text/message_files_internal.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/tests/message_test_support.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_tree.h"
#include "tests/support/wide_path.h"

namespace {

using msg_test::Message_folder;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;
using text_test::W;

// A fixed year, so that texts with a year in them come out the same whenever the tests run.
int year_2031()
{
    return 2031;
}

// Static storage keeps the record alive for as long as a test can have it registered.
constexpr Msg_link_year link_year_2031{year_2031};

// The files read, as the progress hook reports them.
std::vector<std::u16string> progress;

void record_progress(const String_desc* label, const String_desc* result, const String_desc* detail,
                     const String_desc* file_name)
{
    EXPECT_EQ(text_test::str_n(*label), "Reading messages: ");
    EXPECT_EQ(text_test::str_n(*detail), "");
    // Path and outcome are joined into one string, so a test can compare which files were read, in
    // what order and with what result in a single step.
    progress.push_back(str_w(*file_name) + u" " + text_test::widen(text_test::str_n(*result)));
}

// Where the library's own message files are kept in the source tree.
std::u16string shipped_folder()
{
    const auto folder = test_support::source_path("rtl/text/messages");
    return text_test::wide_path(folder.string() + "/");
}

class MessageFiles : public ::testing::Test {
protected:
    // The reset comes before the registration so that it cannot undo it, and progress is emptied
    // last so that a test sees just its own reads.
    void SetUp() override
    {
        msg_test::reset_messages();
        ASSERT_TRUE(msg_register_link_year(&link_year_2031));
        msg_set_progress_hook(record_progress);
        progress.clear();
    }

    // Null takes the hook and the year record away again, so later tests get neither calls into
    // progress nor the year 2031.
    void TearDown() override
    {
        msg_set_progress_hook(nullptr);
        EXPECT_TRUE(msg_register_link_year(nullptr));
        msg_test::reset_messages();
    }

    // Gives the bare text, or the words "Message number" with the value in hexadecimal when no
    // text is loaded for it.
    static std::u16string text(Cond_value value) { return str_w(msg_make_text_w(value, msg_flag_no_prefix)); }

    // Loads the folder's files for the language; the reported language goes to *language.
    int init(const std::u16string& folder, const std::u16string& language, std::u16string* error = nullptr)
    {
        String_desc error_text(dsc_type_w);
        const int loaded = msg_init(0, 0, &error_text, &W(folder), &W(language));
        if (error != nullptr) {
            *error = str_w(error_text);
        }
        return loaded;
    }

    static std::u16string language() { return str_w(msg_get_language()); }

    Message_folder folder_;
    // The user's language is German (de_DE) unless a test says otherwise.
    Scoped_env locale_{"LUMORA_LCID", "1031"};
};

// Facility 1 with bit 11 is 0x801, the upper half of zazo_vmgeterr. A .BASE 131 behind this line
// gives message number 0x1083 (131 is 0x83, plus bit 12), which is the number in the program's own
// value.
constexpr std::string_view zazo_header = ".FACILITY ZAZO,1 /PREFIX=ZAZO_\n";

TEST_F(MessageFiles, LanguageTextsWinAndEnglishFillsTheRest)
{
    folder_.write("vuduvi_deu.msg", std::string(zazo_header) + ".BASE 131\nVMGETERR <Kein Speicher>\n");
    folder_.write("vuduvi_enu.msg", std::string(zazo_header) +
                                        ".BASE 131\nVMGETERR <Out of memory>\n"
                                        "ERRWRIFIL <Error writing file>\n");
    EXPECT_EQ(init(folder_.folder(), u"de"), 1);
    EXPECT_TRUE(msg_is_loaded());
    EXPECT_EQ(language(), u"de");
    // Both files define VMGETERR, and the German one is read first and keeps it. ERRWRIFIL is in
    // the English file alone. ERRCREFIL is in neither, so its number is shown.
    EXPECT_EQ(text(zazo_vmgeterr), u"Kein Speicher");
    EXPECT_EQ(text(zazo_errwrifil), u"Error writing file");
    EXPECT_EQ(text(zazo_errcrefil), u"Message number 0801843A");
    EXPECT_EQ(progress, (std::vector<std::u16string>{folder_.path("vuduvi_deu.msg") + u" ok",
                                                     folder_.path("vuduvi_enu.msg") + u" ok"}));
}

TEST_F(MessageFiles, LanguageFallbacks)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::u16string asked;
        std::u16string reported;
        std::u16string text;  // of zazo_vmgeterr: the file it came from
    };
    // The text in each file is the file's own name, which shows where it came from. A language may
    // be asked for in two or three letters and in capitals, but it is reported in two small
    // letters, or as empty when just the plain file was found. A French request does not fall back
    // to German: the plain file is used instead.
    const Case cases[] = {
        {"two-letter form", {"vuduvi_de.msg", "vuduvi_enu.msg"}, u"deu", u"de", u"vuduvi_de.msg"},
        {"english stands in", {"vuduvi_en.msg"}, u"fr", u"en", u"vuduvi_en.msg"},
        {"english asked", {"vuduvi_enu.msg", "vuduvi_deu.msg"}, u"EN", u"en", u"vuduvi_enu.msg"},
        {"user's language", {"vuduvi_deu.msg", "vuduvi_enu.msg"}, u"", u"de", u"vuduvi_deu.msg"},
        {"no language file at all", {"vuduvi.msg"}, u"", u"", u"vuduvi.msg"},
        {"nothing for another language", {"vuduvi.msg", "vuduvi_deu.msg"}, u"fr", u"", u"vuduvi.msg"},
    };
    for (const Case& c : cases) {
        // Without this, a case that asks for the language already loaded would read nothing and
        // see the texts of the case before.
        msg_test::reset_messages();
        Message_folder folder;
        for (const std::string& file : c.files) {
            folder.write(file, std::string(zazo_header) + ".BASE 131\nVMGETERR <" + file + ">\n");
        }
        EXPECT_EQ(init(folder.folder(), c.asked), 1) << c.name;
        EXPECT_EQ(language(), c.reported) << c.name;
        EXPECT_EQ(text(zazo_vmgeterr), c.text) << c.name;
    }
}

TEST_F(MessageFiles, PrimaryLanguageDefaultWhenNoLanguageIsGiven)
{
    // Swiss German: "DES", whose primary language default is German, "DEU".
    const Scoped_env swiss("LUMORA_LCID", "2055");
    // 1031 is 0x407 and 2055 is 0x807. Both have 7, German, in their low ten bits, which is the
    // primary language that the search falls back to.
    folder_.write("vuduvi_deu.msg", std::string(zazo_header) + ".BASE 131\nVMGETERR <deu>\n");
    EXPECT_EQ(init(folder_.folder(), u""), 1);
    EXPECT_EQ(language(), u"de");
    EXPECT_EQ(text(zazo_vmgeterr), u"deu");
}

TEST_F(MessageFiles, NothingToLoad)
{
    std::u16string error;
    EXPECT_EQ(init(folder_.folder(), u"de", &error), 0);
    EXPECT_FALSE(msg_is_loaded());
    // The error names the plain file alone and not the language forms that were missing too.
    EXPECT_EQ(error, u"Failed to open message file " + folder_.path("vuduvi.msg") + u".\n");
    EXPECT_EQ(text(zazo_vmgeterr), u"Message number 0801841A");
}

TEST_F(MessageFiles, FirstDefinitionWinsWithinAndAcrossFiles)
{
    // The second .BASE 131 gives the repeated key the same number, so nothing but the order
    // decides between the two. The English file comes later still and replaces neither.
    folder_.write("vuduvi_deu.msg", std::string(zazo_header) +
                                        ".BASE 131\nVMGETERR <first>\n.BASE 131\n"
                                        "VMGETERR <second>\n");
    folder_.write("vuduvi_enu.msg", std::string(zazo_header) + ".BASE 131\nVMGETERR <english>\n");
    EXPECT_EQ(init(folder_.folder(), u"de"), 1);
    EXPECT_EQ(text(zazo_vmgeterr), u"first");
}

// The key decides where a text goes, whatever number the file gives it; keys no table lists are
// dropped.
TEST_F(MessageFiles, TextsAreStoredByKey)
{
    // Number 1000 and facility 9 both differ from the program's values, yet the texts arrive,
    // because the prefix and the key together make the name that is looked up.
    folder_.write("vuduvi_deu.msg", std::string(zazo_header) +
                                        ".BASE 1000\nVMGETERR <by key>\nNO_SUCH_KEY <x>\n"
                                        ".FACILITY OTHER,9 /PREFIX=ZAZO_\nERRWRIFIL <w>\n");
    EXPECT_EQ(init(folder_.folder(), u"de"), 1);
    EXPECT_EQ(text(zazo_vmgeterr), u"by key");
    EXPECT_EQ(text(zazo_errwrifil), u"w");
    Cond_value value = 0;
    EXPECT_EQ(msg_code_from_key(&W(u"zazo_vmgeterr"), &value), 1);
    // The code comes back without its severity: 0x0801841A less the 2 for ERROR. The compiler
    // folded the key to lower case and this lookup compares exactly, so the form in capitals on
    // the next line is not found.
    EXPECT_EQ(value, 0x08018418U);
    EXPECT_EQ(msg_code_from_key(&W(u"zazo_VMGETERR"), &value), 0);
}

TEST_F(MessageFiles, EscapesAndBuiltInPlaceholders)
{
    // In the file an escape is a backslash and a letter. Two backslashes and an n are not an
    // escaped backslash: the first stays as it is, and the second together with the n becomes a
    // line break.
    folder_.write("vuduvi_deu.msg", std::string(zazo_header) +
                                        ".BASE 131\nVMGETERR <one\\ntwo\\tthree \\\\n>\n"
                                        "ERRWRIFIL <(c) !{YEAR} !{company} !{product} !{PRODUCT} !{year}>\n");
    msg_set_application(0, 2);
    EXPECT_EQ(msg_init(1, 2, nullptr, &W(folder_.folder()), &W(u"de")), 1);
    EXPECT_EQ(text(zazo_vmgeterr), u"one\ntwo\tthree \\\n");
    // The built-in forms are exact: "!{year}" in lower case is not one of them.
    EXPECT_EQ(text(zazo_errwrifil), u"(c) 2031 Kelm Lumora Studio LUMORA STUDIO !{year}");
}

TEST_F(MessageFiles, WithoutARegisteredLinkYearItsPlaceholderStays)
{
    // A record without its entry is refused and changes nothing; null unregisters.
    constexpr Msg_link_year no_year{nullptr};
    // The refusal leaves the fixture's record in place; it is the null on the next line that
    // removes it.
    EXPECT_FALSE(msg_register_link_year(&no_year));
    ASSERT_TRUE(msg_register_link_year(nullptr));
    // The built-in placeholders alone, and beside placeholders the files define.
    folder_.write("vuduvi_deu.msg", std::string(zazo_header) + ".BASE 131\nERRWRIFIL <(c) !{YEAR} !{company}>\n");
    ASSERT_EQ(msg_init(0, 2, nullptr, &W(folder_.folder()), &W(u"de")), 1);
    EXPECT_EQ(text(zazo_errwrifil), u"(c) !{YEAR} Kelm");

    // German is already loaded, so without a reset the second msg_init would read nothing. The
    // reset does not bring the year back.
    msg_test::reset_messages();
    folder_.write("vuduvi_deu.msg", std::string(".FACILITY OEM,100 /PREFIX=OEM_\nVENDOR <Acme>\n") +
                                        std::string(zazo_header) + ".BASE 131\nERRWRIFIL <!{vendor} !{year}>\n");
    ASSERT_EQ(msg_init(0, 2, nullptr, &W(folder_.folder()), &W(u"de")), 1);
    // A year that nobody supplies is left as written, just like a placeholder that no file
    // defines, while the vendor before it is replaced.
    EXPECT_EQ(text(zazo_errwrifil), u"Acme !{year}");
}

TEST_F(MessageFiles, PlaceholdersDefinedByFiles)
{
    // The default edition's (facility low byte 100) and the current edition's (102) define
    // placeholders; another edition's do not.
    folder_.write("vuduvi_deu.msg", std::string(".FACILITY OEM,100 /PREFIX=OEM_\nVENDOR <Acme>\n"
                                                "PRODUCT_UC <ACME VIEW>\n"
                                                ".FACILITY OEM,102 /PREFIX=OEM_\nSTUDIO <Studio>\n"
                                                ".FACILITY OEM,103 /PREFIX=OEM_\nSERVER <Server>\n") +
                                        std::string(zazo_header) +
                                        ".BASE 131\nVMGETERR <!{VENDOR} !{PRODUCT} !{studio} !{server} !{vendor}>\n"
                                        "ERRWRIFIL <!{undefined} !{vendor}>\n"
                                        "ERRCREFIL <!{year}/!{YEAR}>\n");
    // The 2 selects facility 102 beside the default 100, so STUDIO is defined and SERVER from 103
    // is not. PRODUCT_UC supplies the form in capitals, !{PRODUCT}. Otherwise the names match in
    // either case: !{VENDOR} and !{studio} are both found.
    EXPECT_EQ(msg_init(0, 2, nullptr, &W(folder_.folder()), &W(u"de")), 1);
    // Left to right until the first placeholder the files did not define.
    EXPECT_EQ(text(zazo_vmgeterr), u"Acme ACME VIEW Studio !{server} !{vendor}");
    // The very first placeholder is undefined, so the defined vendor behind it stays unreplaced as
    // well.
    EXPECT_EQ(text(zazo_errwrifil), u"!{undefined} !{vendor}");
    // Once the files define placeholders of their own, the year in small letters is replaced too,
    // unlike with the built-in forms alone.
    EXPECT_EQ(text(zazo_errcrefil), u"2031/2031");
}

TEST_F(MessageFiles, LaterFilesUseButDoNotAddPlaceholders)
{
    folder_.write("vuduvi_deu.msg", std::string(".FACILITY OEM,100 /PREFIX=OEM_\nVENDOR <Acme>\n") +
                                        std::string(zazo_header) + ".BASE 131\nVMGETERR <!{vendor}>\n");
    // This file repeats VENDOR and adds EXTRA, and both are ignored, because the set of
    // placeholders is fixed by the file read first. Its own texts still use that set: ERRWRIFIL
    // gets Acme and then stops at !{extra}.
    folder_.write("vuduvi_enu.msg", std::string(".FACILITY OEM,100 /PREFIX=OEM_\nVENDOR <Other>\nEXTRA <x>\n") +
                                        std::string(zazo_header) + ".BASE 132\nERRWRIFIL <!{vendor} !{extra}>\n");
    EXPECT_EQ(init(folder_.folder(), u"de"), 1);
    EXPECT_EQ(text(zazo_vmgeterr), u"Acme");
    EXPECT_EQ(text(zazo_errwrifil), u"Acme !{extra}");
}

TEST_F(MessageFiles, SecondInitWithTheSameLanguageReadsNothing)
{
    folder_.write("vuduvi_deu.msg", std::string(zazo_header) + ".BASE 131\nVMGETERR <deutsch>\n");
    folder_.write("vuduvi_enu.msg", std::string(zazo_header) + ".BASE 131\nVMGETERR <english>\n");
    ASSERT_EQ(init(folder_.folder(), u"de"), 1);
    // Emptied here, so that an entry could come only from the two calls below. Neither the
    // capitals of DE nor an empty language counts as a change.
    progress.clear();
    EXPECT_EQ(init(folder_.folder(), u"DE"), 1);
    EXPECT_EQ(init(folder_.folder(), u""), 1);
    EXPECT_TRUE(progress.empty());
    // Another language starts over.
    EXPECT_EQ(init(folder_.folder(), u"en"), 1);
    EXPECT_EQ(language(), u"en");
    // The German text must have been dropped first; had it stayed, it would have won as the
    // earlier definition.
    EXPECT_EQ(text(zazo_vmgeterr), u"english");
}

TEST_F(MessageFiles, ResetEmptiesTheCatalogue)
{
    folder_.write("vuduvi.msg", std::string(zazo_header) + ".BASE 131\nVMGETERR <x>\n");
    ASSERT_EQ(init(folder_.folder(), u""), 1);
    msg_reset_catalogue();
    EXPECT_FALSE(msg_is_loaded());
    EXPECT_EQ(language(), u"");
    // The value is still a valid one after the reset; what is gone is its text, so the number is
    // shown instead.
    EXPECT_EQ(text(zazo_vmgeterr), u"Message number 0801841A");
}

TEST_F(MessageFiles, ReadIntoATableArrayOfItsOwn)
{
    const std::u16string path =
        folder_.write("own.msg", std::string(zazo_header) + ".BASE 131\nVMGETERR <own !{YEAR}>\n");
    Msg_table_array tables;
    // With a table array given, the texts go there and not to the catalogue. Placeholders are
    // expanded on this path too, so the stored text already has the year in it.
    EXPECT_EQ(msg_read_file(&W(path), nullptr, &tables), 1);
    EXPECT_EQ(tables.size(), static_cast<std::int32_t>(msg_facility_count));
    // find_text points at the stored descriptor, or gives null for a value the file did not
    // define. It does not make up a number text as the catalogue does.
    const String_desc* stored = tables.find_text(zazo_vmgeterr);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(str_w(*stored), u"own 2031");
    EXPECT_EQ(tables.find_text(zazo_errwrifil), nullptr);
    // The process-wide catalogue is untouched.
    EXPECT_EQ(text(zazo_vmgeterr), u"Message number 0801841A");
}

// The library's own files: every line parses, every key the program names has its text and its
// value agrees with the program's, in both languages; and a text formats with its arguments.
TEST_F(MessageFiles, ShippedFilesLoadAndFormat)
{
    // Filled by the two callbacks below. They capture nothing, so that they can be passed as plain
    // function pointers, and reach this record through the context.
    struct Check {
        std::map<std::string, Cond_value> values;
        std::vector<std::uint32_t> bad_lines;
    };
    for (const char* file : {"vuduvi_enu.msg", "vuduvi_deu.msg"}) {
        Check check;
        // Facility, severity and counter would otherwise run on from the English file into the
        // German one.
        msg_compiler::reset_facility_state();
        const std::u16string path = shipped_folder() + text_test::widen(file);
        ASSERT_EQ(msg_compile_file(
                      &W(path), nullptr,
                      [](void* context, Cond_value value, const String_desc* prefix, const String_desc* key,
                         std::span<const char16_t>) -> Cond_value {
                          // Prefix and key are joined into the full name, in the same form as the
                          // names built from the program's tables further down.
                          static_cast<Check*>(context)->values[text_test::str_n(*prefix) + text_test::str_n(*key)] =
                              value;
                          return 1;
                      },
                      [](void* context, Cond_value status, const String_desc*, std::uint32_t line,
                         std::span<const char16_t>) -> Cond_value {
                          if (!cond_ok(status)) {
                              static_cast<Check*>(context)->bad_lines.push_back(line);
                          }
                          return 1;
                      },
                      &check),
                  1)
            << file;
        // The streamed part is evaluated only when the check fails, which is just when the list
        // has a first element to show.
        EXPECT_TRUE(check.bad_lines.empty()) << file << " line " << check.bad_lines.front();
        std::size_t named = 0;
        for (const Msg_facility* table : msg_facilities()) {
            for (std::uint32_t j = 0; j < table->key_count; ++j) {
                const std::string key = std::string(table->prefix) + table->keys[j];
                if (key.find("msg_") != std::string::npos) {
                    continue;  // a key the program does not know by name
                }
                ++named;
                const auto found = check.values.find(key);
                if (found == check.values.end()) {
                    // Noted and passed over, so that one run lists the missing keys together
                    // instead of stopping at the first.
                    ADD_FAILURE() << file << " lacks " << key;
                    continue;
                }
                // The severity comes from the file and is no part of the table's value, so it is
                // masked off before the two are compared.
                EXPECT_EQ(cond_without_severity(found->second), msg_facility_value(*table, j)) << file << " " << key;
            }
        }
        // Guards against a loop that compares nothing: with empty tables, or with each key
        // skipped, the checks above would pass unnoticed.
        EXPECT_GT(named, 50U);
    }
    // The direct compiles above left the facility of the last file behind, and the load below
    // should not begin with it.
    msg_compiler::reset_facility_state();

    EXPECT_EQ(init(shipped_folder(), u"de"), 1);
    String_desc out(dsc_type_w);
    // The argument fills the place that the text leaves for it, so this checks the chosen language
    // and the formatting together.
    fao_format_msg_w(&out, zazo_iccprofdesc, &W(u"Monitor 1"));
    EXPECT_EQ(str_w(out), u"ICC-Profil \"Monitor 1\"");
    fao_format_msg_w(&out, zazo_cannot_open, &W(u"C:\\lib.scg"));
    EXPECT_EQ(str_w(out), u"Die Datei \"C:\\lib.scg\" kann nicht ge\u00F6ffnet werden");
    EXPECT_EQ(text(rms_fnf), u"Datei nicht gefunden");
    EXPECT_EQ(text(zazo_erropiccprof), u"Das ICC-Profil kann nicht ge\u00F6ffnet werden");
    EXPECT_EQ(text(zazo_copyright), u"Copyright (c) 2031 Kelm");
    EXPECT_EQ(text(zazo_cxf_creator), u"Kelm Patchwell");
    EXPECT_EQ(text(zazo_unknowncolor), u"Keine Farbe dieses Namens bekannt");
    EXPECT_EQ(text(zazo_cxf_no_substrate_patch), u"Die Sonderfarbe hat keine Messung auf dem Bedruckstoff");
    EXPECT_EQ(text(zazo_err_read_cxf_from_pdf),
              u"Die Sonderfarben eines CxF-Datenstroms k\u00F6nnen nicht gelesen werden");
    // The two flags put the application name and a severity letter in front of the text. E is
    // severity 2, held in the low three bits of 0x0801841A.
    EXPECT_EQ(str_w(msg_make_text_w(zazo_vmgeterr, msg_flag_severity | msg_flag_application)),
              u"-LUMORA-E, Speicheranforderung fehlgeschlagen");
    // Numbered in their place between the profile messages and FLOLEQZERO.
    EXPECT_EQ(text(zazo_errreadspococc), u"Die Sonderfarbenbibliothek kann nicht gelesen werden");
    EXPECT_EQ(text(zazo_nospococc), u"Keine Sonderfarbenbibliothek angegeben");
    EXPECT_EQ(text(zazo_floleqzero), u"Ein ben\u00F6tigter Wert fehlt oder ist null");

    // Another language in the same process starts over, so a German text left behind would show in
    // the checks that follow.
    EXPECT_EQ(init(shipped_folder(), u"en"), 1);
    fao_format_msg_w(&out, zazo_iccprofdesc, &W(u"Monitor 1"));
    EXPECT_EQ(str_w(out), u"ICC profile \"Monitor 1\"");
    fao_format_msg_w(&out, zazo_cannot_open, &W(u"C:\\lib.scg"));
    EXPECT_EQ(str_w(out), u"Cannot open the file \"C:\\lib.scg\"");
    EXPECT_EQ(text(ss_accvio), u"Access violation");
    EXPECT_EQ(text(zazo_unknowncolor), u"No colour of that name is known");
    EXPECT_EQ(text(zazo_cxf_creator), u"Kelm Patchwell");
    EXPECT_EQ(text(zazo_cxf_err_no_color_present), u"The CxF document holds no such spot colour");
    EXPECT_EQ(text(zazo_err_read_cxf_from_pdf), u"The spot colours of a CxF stream cannot be read");
    EXPECT_EQ(text(zazo_errreadspococc), u"The spot colour library cannot be read");
    EXPECT_EQ(text(zazo_nospococc), u"No spot colour library is given");
}

TEST_F(MessageFiles, ExpandPlaceholdersReportsChange)
{
    String_desc out(dsc_type_w);
    // The result tells whether something was replaced; the output is written in either case, here
    // as an unchanged copy.
    EXPECT_FALSE(msg_expand_placeholders(&W(u"plain"), &out));
    EXPECT_EQ(str_w(out), u"plain");
    EXPECT_TRUE(msg_expand_placeholders(&W(u"!{product}\\n"), &out));
    EXPECT_EQ(str_w(out), u"Lumora\n");
    // Neither an unknown name nor an opening without its closing brace counts as a change.
    EXPECT_FALSE(msg_expand_placeholders(&W(u"!{unknown} !{"), &out));

    // Replacing the product names one row after another ends only because no name holds a placeholder.
    for (const auto& row : msg_files::product_names) {
        for (const char16_t* name : row.names) {
            EXPECT_EQ(std::u16string_view(name).find(u"!{"), std::u16string_view::npos);
        }
    }
}

// Text files of the same language go through the compiler to the caller's callbacks.
TEST_F(MessageFiles, TextFilesReachTheCallersCallbacks)
{
    struct Seen {
        std::map<std::u16string, std::u16string> texts;
        std::size_t lines = 0;
    };
    // Unlike the compiler's own callback, this one gets neither a value nor a prefix, and its text
    // comes as a descriptor instead of a span.
    const auto on_key = [](void* context, const String_desc* key, const String_desc* text) -> Cond_value {
        static_cast<Seen*>(context)->texts[str_w(*key)] = str_w(*text);
        return 1;
    };
    const auto on_line = [](void* context, Cond_value, const String_desc*, std::uint32_t,
                            std::span<const char16_t>) -> Cond_value {
        ++static_cast<Seen*>(context)->lines;
        return 1;
    };
    folder_.write("help_deu.txt", "TITLE <Hilfe>\nBODY <Text>\n");
    folder_.write("help_enu.txt", "TITLE <Help>\n");
    folder_.write("tips_fra.txt", "TIP <Astuce>\n");

    Seen seen;
    // The result counts the files read. help_enu.txt exists as well but does not fill in, as an
    // English message file would: two lines were seen, not three.
    EXPECT_EQ(msg_load_text_files(&W(folder_.folder()), &W(u"help"), on_key, on_line, &seen, nullptr), 1U);
    EXPECT_EQ(seen.texts, (std::map<std::u16string, std::u16string>{{u"title", u"Hilfe"}, {u"body", u"Text"}}));
    EXPECT_EQ(seen.lines, 2U);

    // A base name with a language of its own is read as it is.
    seen = {};
    // The _fra at the end already names a language, so a German user gets the French file. A null
    // line callback is accepted.
    EXPECT_EQ(msg_load_text_files(&W(folder_.folder()), &W(u"tips_fra"), on_key, nullptr, &seen, nullptr), 1U);
    EXPECT_EQ(seen.texts, (std::map<std::u16string, std::u16string>{{u"tip", u"Astuce"}}));

    // French user, no French file: English.
    const Scoped_env french("LUMORA_LCID", "1036");
    seen = {};
    EXPECT_EQ(msg_load_text_files(&W(folder_.folder()), &W(u"help"), on_key, nullptr, &seen, nullptr), 1U);
    EXPECT_EQ(seen.texts, (std::map<std::u16string, std::u16string>{{u"title", u"Help"}}));

    String_desc error(dsc_type_w);
    EXPECT_EQ(msg_load_text_files(&W(folder_.folder()), &W(u"none"), on_key, nullptr, &seen, &error), 0U);
    // The user is French at this point, and the error names the English file, the one that stands
    // in when there is no French one.
    EXPECT_EQ(str_w(error), u"Failed to open message file " + folder_.path("none_enu.txt") + u".\n");
}

TEST_F(MessageFiles, LanguageModuleThatDoesNotExist)
{
    const String_desc base = view_n("/nonexistent/Module.");
    // Both values of the flag give null for a missing module, so a caller has to be ready for it
    // either way.
    EXPECT_EQ(msg_load_language_dll(&base, true), nullptr);
    EXPECT_EQ(msg_load_language_dll(&base, false), nullptr);
}

}  // namespace
