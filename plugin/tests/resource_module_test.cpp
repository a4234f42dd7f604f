// Resource module and loaders: the plug-in's own English resources (linked into this test program,
// its own module here), the German module beside a plug-in path, the language choice by locale,
// stamp appearances as content streams, version strings, and the services beside the loaders.
#include "plugin/resource_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/string_ids.h"
#include "rtl/text/string_desc.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_shape.h"
#include "tests/support/wide_path.h"
#include "win/modules.h"

namespace {

// Braces pick the pointer-and-count constructor, because a pointer cannot become a char16_t
// element of an initializer list. The count comes from the descriptor, so a zero unit inside the
// text does not end the copy.
std::u16string text16(const String_desc& d)
{
    return {d.text_w(), dsc_length_w(&d)};
}

// The bytes are copied in whatever code page the load produced; nothing is converted here, so
// tests compare against raw byte values.
std::string text8(const String_desc& d)
{
    return {d.text_n(), dsc_length_n(&d)};
}

// Used to tell which module was loaded when several are copies of one another. When the path has
// no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::u16string file_name_of(win::HMODULE module)
{
    char16_t buffer[1024];
    const win::DWORD length = win::GetModuleFileNameW(module, buffer, 1024);
    const std::u16string path(buffer, length);
    return path.substr(path.find_last_of(u"\\/") + 1);
}

// Makes `module` the resource module for one scope, then the program's own resources again.
class Resource_module_scope {
public:
    explicit Resource_module_scope(win::HMODULE module) { res_set_module(module); }
    // This goes back to null, not to the module set before. Scopes therefore do not nest: when an
    // inner one ends, the outer one's module is no longer in force.
    ~Resource_module_scope() { res_set_module(nullptr); }
    Resource_module_scope(const Resource_module_scope&) = delete;
    Resource_module_scope& operator=(const Resource_module_scope&) = delete;
};

// A module loaded by absolute path for one test.
class Loaded_module {
public:
    explicit Loaded_module(const std::string& path) : module_(win::LoadLibraryW(text_test::wide_path(path).c_str())) {}
    // Takes over a handle that is already loaded, such as the result of res_load_language_module,
    // and frees it at the end of the scope. A null handle is accepted and simply means there is
    // nothing to free.
    explicit Loaded_module(win::HMODULE module) : module_(module) {}
    ~Loaded_module()
    {
        if (module_ != nullptr) {
            win::FreeLibrary(module_);
        }
    }
    // A copy would call FreeLibrary a second time for a single load.
    Loaded_module(const Loaded_module&) = delete;
    Loaded_module& operator=(const Loaded_module&) = delete;
    win::HMODULE get() const { return module_; }

private:
    win::HMODULE module_;
};

// ---- String tables.

// The names the code loads strings by, against the texts the English table holds under them.
TEST(ResourceTexts, EnglishTableHoldsTheQuotedTexts)
{
    // The texts are compared unit for unit, including leading and doubled spaces. Placeholders
    // such as !SL, !UL and !.2F appear as stored, since loading does not fill them in. Whoever
    // edits one of these table entries has to edit the expectation too.
    const std::map<win::UINT, std::u16string> quoted{
        {ids_plugin_name, u"Vrk:KelmLumora"},
        {ids_status_item, u"Vrk:KelmStatusMItem"},
        {ids_approve_but_button, u"Vrk:Button_StampOKBut"},
        {ids_submenu_title, u"&Kelm Lumora"},
        {ids_toolbar_window_title, u"Kelm Lumora"},
        {ids_key_version, u"Vrk_Lumora_Version"},
        {ids_key_original_title, u"Vrk_Lumora_OrigTitle"},
        {ids_key_signature, u"Vrk_Lumora_Signature"},
        {ids_key_profile_description, u"Vrk_Lumora_ProfileDesc"},
        {ids_key_valid_time, u"Vrk_Lumora_ValidTime"},
        {ids_key_minimum_gamut, u"Vrk_Lumora_MinimumGamut"},
        {ids_key_server_url, u"Vrk_Lumora_ColorServerURL"},
        {ids_key_server_approvals, u"Vrk_Lumora_ColorServerApprovals"},
        {ids_label_version, u"   Version: "},
        {ids_label_signature, u"   Signature : "},
        {ids_label_valid_time, u"   Monitor profile validation time in days: "},
        {ids_report_not_a_proof, u"This document is not an Kelm Lumora."},
        {ids_report_color_management_off, u"Acrobat has color management disabled.  "},
        {ids_monitor_none, u"Unable to find the monitor's profile from Windows."},
        {ids_monitor_unreadable, u"The monitor profile is not valid."},
        {ids_monitor_outdated, u"The monitor's profile has not been updated recently."},
        {ids_monitor_usable, u"The monitor's profile is OK."},
        {ids_report_gamut_ok, u"   Monitor and print profile match is !SL% (ok!!)"},
        {ids_gamut_failed_notice, u"   Profile match (monitor/print profile): Failed specified minimum!"},
        {ids_send_status_title, u"Send Lumora Status to Production System"},
        {ids_approve_but_item_title, u"Kelm Stamp: Approved despite uncalibrated color display"},
        {ids_page_counts,
         u"This document has !SL pages, !SL times state 'Approved', !SL times state 'Rejected', "
         u"!SL times state 'Approved but...'."},
        {ids_report_difference_failed, u"   Max. dE is !.2F (the tolerance of dE !.2F has been exceeded!!)"},
        {ids_tolerance_exceeded_notice, u"The tolerance of dE has been exceeded!"},
        {ids_unable_to_save, u"Unable to save file: "},
        {ids_about_version_label, u"Version:"},
        {ids_report_paper_white_unknown, u"Paperwhite simulation cannot be determined in this version of Acrobat DC."},
        {ids_http_status, u"HTTP status !UL"},
    };
    // One descriptor serves all the loads, so each load has to replace the previous text rather
    // than add to it.
    String_desc out(dsc_type_w);
    for (const auto& [id, expected] : quoted) {
        ASSERT_TRUE(res_load_text16(id, &out)) << id;
        EXPECT_EQ(text16(out), expected) << id;
    }
}

TEST(ResourceTexts, MissingEntriesClearTheOutput)
{
    // The table has no entry 7.
    String_desc out(dsc_type_w);
    // The old text is there so that a load which fails without touching its output is caught. The
    // same trick is used for the narrow descriptor and the plain buffer below.
    dsc_assign_cstr_w(&out, u"old");
    EXPECT_FALSE(res_load_text16(7, &out));
    EXPECT_TRUE(dsc_is_empty_w(&out));

    String_desc narrow;
    dsc_assign_cstr_n(&narrow, "old");
    EXPECT_FALSE(res_load_text8(7, &narrow));
    EXPECT_TRUE(dsc_is_empty_n(&narrow));

    char buffer[256] = "old";
    EXPECT_EQ(res_load_text8_into(7, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    // The return value counts the characters without the terminator: 4 for "Vrk:", 4 for "Kelm"
    // and 6 for "Lumora" make 14. A missing entry returns 0 and still leaves a terminated empty
    // string.
    EXPECT_EQ(res_load_text8_into(ids_plugin_name, buffer, sizeof buffer), 14);
    EXPECT_STREQ(buffer, "Vrk:KelmLumora");
}

// Ids with text in a module, and the texts.
std::map<win::UINT, std::u16string> string_table(win::HMODULE module)
{
    // The scope ends with the function, so the program's own resources are current again when the
    // caller goes on. A caller holding its own scope would lose it here.
    const Resource_module_scope scope(module);
    std::map<win::UINT, std::u16string> table;
    String_desc out(dsc_type_w);
    // Ids are found by trying each number from 0 to 200, and those that fail to load get no key.
    // An entry with a higher id would go unnoticed by the comparison of the two languages until
    // this bound is raised.
    for (win::UINT id = 0; id <= 200; ++id) {
        if (res_load_text16(id, &out)) {
            table[id] = text16(out);
        }
    }
    return table;
}

// Both tables are read completely into maps first, then compared in three steps: the same set of
// ids, equal texts for names that must not be translated, and a few labels that must be.
TEST(ResourceTexts, GermanModuleHasTheSameIdsAndTheSameAtomsAndKeys)
{
    const Loaded_module german(LUMORA_GERMAN_MODULE);
    ASSERT_NE(german.get(), nullptr);
    const auto english = string_table(nullptr);
    const auto deutsch = string_table(german.get());

    std::set<win::UINT> english_ids;
    std::set<win::UINT> german_ids;
    for (const auto& entry : english) {
        english_ids.insert(entry.first);
    }
    for (const auto& entry : deutsch) {
        german_ids.insert(entry.first);
    }
    // Comparing sets instead of sizes catches an id missing on one side and an extra one on the
    // other, even when the two cancel out in number.
    EXPECT_EQ(english_ids, german_ids);

    // Entries that must read identically in both modules. A new entry of this sort has to be added
    // here by hand, because the id comparison above says nothing about its text.
    const std::set<win::UINT> atoms_and_keys{ids_plugin_name,
                                             ids_menu_name,
                                             ids_toolbar_atom,
                                             ids_tools_atom,
                                             ids_stamp_tool_atom,
                                             ids_status_item,
                                             ids_about_item,
                                             ids_status_button,
                                             ids_about_button,
                                             ids_key_version,
                                             ids_key_original_file_name,
                                             ids_key_original_title,
                                             ids_key_original_creator,
                                             ids_key_original_author,
                                             ids_key_original_creation_date,
                                             ids_key_original_producer,
                                             ids_key_print_profile,
                                             ids_key_resolution_dpi,
                                             ids_key_width_pt,
                                             ids_key_height_pt,
                                             ids_key_hires_resolution_dpi,
                                             ids_key_hires_file_name,
                                             ids_key_hires_date,
                                             ids_key_print_hotfolder,
                                             ids_key_signature,
                                             ids_key_profile_description,
                                             ids_approve_item,
                                             ids_approve_button,
                                             ids_key_email,
                                             ids_key_valid_time,
                                             ids_delete_stamps_item,
                                             ids_key_minimum_gamut,
                                             ids_key_server_url,
                                             ids_send_status_item,
                                             ids_send_status_button,
                                             ids_key_server_approvals,
                                             ids_reject_item,
                                             ids_reject_button,
                                             ids_approve_but_item,
                                             ids_approve_but_button};
    for (const win::UINT id : atoms_and_keys) {
        // Checked before at() so that a missing id is reported by its number instead of surfacing
        // as an out_of_range exception.
        ASSERT_TRUE(english.contains(id)) << id;
        EXPECT_EQ(deutsch.at(id), english.at(id)) << id;
    }
    EXPECT_EQ(deutsch.at(ids_about_button_label), u"\u00DCber Kelm Lumora");
    EXPECT_EQ(deutsch.at(ids_report_gamut_failed),
              u"   Die Profil\u00FCbereinstimmung betr\u00E4gt !SL% (Grenzwert nicht eingehalten!!)");
    EXPECT_NE(deutsch.at(ids_report_color_management_off), english.at(ids_report_color_management_off));

    // The 8-bit loads give Windows-1252.
    const Resource_module_scope scope(german.get());
    String_desc narrow;
    ASSERT_TRUE(res_load_text8(ids_about_button_label, &narrow));
    // 0xDC is the capital U with umlaut in Windows-1252. The literal is in two pieces because a
    // hex escape takes in all hex digits that follow, so "\xDCber" would also swallow the b and
    // the e.
    EXPECT_EQ(text8(narrow),
              "\xDC"
              "ber Kelm Lumora");
}

// ---- Bitmaps, cursor, stamps.

TEST(ResourceImages, ToolbarBitmapsAndTheCursorLoadFromBothModules)
{
    const Loaded_module german(LUMORA_GERMAN_MODULE);
    // The cast gives both list elements the type HMODULE; a bare nullptr beside a handle would
    // leave the loop's list type impossible to deduce. Null stands for the program's own
    // resources.
    for (const win::HMODULE module : {static_cast<win::HMODULE>(nullptr), german.get()}) {
        const Resource_module_scope scope(module);
        // Each of these ids must exist in both modules, and with the same width of 20 pixels, so a
        // bitmap left out of the German module or redrawn at another width fails here.
        for (const win::UINT id : {105U, 108U, 110U, 123U, 132U, 134U, 320U}) {
            const win::HBITMAP bitmap = res_load_bitmap(id);
            ASSERT_NE(bitmap, nullptr) << id;
            win::BITMAP info{};
            ASSERT_NE(win::GetObjectW(bitmap, sizeof info, &info), 0);
            EXPECT_EQ(info.bmWidth, 20) << id;
        }
        EXPECT_NE(res_load_cursor(121), nullptr);
        // An id without a bitmap gives null, which shows that the non-null results above mean
        // something was really found.
        EXPECT_EQ(res_load_bitmap(106), nullptr);
    }
}

// Checks a stamp appearance as the viewer will read it: a PDF content stream in ASCII with CR LF
// line ends, naming only the graphics state /GS0, using DeviceRGB colour and path operators only,
// drawing inside the form's box 0..184.25 by 0..104.88.
struct Stamp_check {
    // Empty means the stream passed. Otherwise it holds the first problem met, since the checker
    // returns as soon as it finds one.
    std::string fault;
    // Counts path-ending operators, not only fills: f, f*, B, S and also n, which ends a path
    // without painting it.
    int fills = 0;
};

// Works in two passes. The first looks at raw bytes, for line ends and ASCII. The second splits
// the text at white space, collects operands until an operator arrives, checks their number, and
// gathers path points until a painting operator tests them against the box.
Stamp_check check_stamp(const std::string& stream)
{
    constexpr double width = 184.25;
    constexpr double height = 104.88;
    // Serves as both the list of permitted operators and their operand counts. The matrix operator
    // cm is absent, so no stream can move its coordinate system, and the numbers can be compared
    // directly with the form's box.
    static const std::map<std::string, std::size_t> operands{
        {"q", 0}, {"Q", 0},  {"gs", 1}, {"rg", 3}, {"RG", 3}, {"w", 1}, {"m", 2}, {"l", 2},
        {"c", 6}, {"re", 4}, {"h", 0},  {"f", 0},  {"f*", 0}, {"B", 0}, {"S", 0}, {"n", 0},
    };
    Stamp_check result;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // Plain char may be signed, and then a byte such as 0xE4 would be negative and never
        // satisfy the test for 0x80 and above.
        const auto c = static_cast<unsigned char>(stream[i]);
        if (c == '\n' && (i == 0 || stream[i - 1] != '\r')) {
            result.fault = "a line end without CR";
            return result;
        }
        // CR and LF are the only control characters let through, so a tab is refused even though a
        // PDF reader would take it as white space.
        if (c >= 0x80 || (c < 0x20 && c != '\r' && c != '\n')) {
            result.fault = "not ASCII text";
            return result;
        }
    }
    std::istringstream in(stream);
    std::vector<std::string> stack;
    std::string token;
    // 1 is the line width PDF itself starts with, so a stroke before the first w operator is still
    // measured correctly.
    double line_width = 1;
    int depth = 0;
    bool state_set = false;
    std::vector<std::pair<double, double>> points;
    // True when the point, widened by the margin on all four sides, stays in the box; touching the
    // edge exactly is allowed.
    const auto inside = [&](double x, double y, double margin) {
        return x - margin >= 0 && y - margin >= 0 && x + margin <= width && y + margin <= height;
    };
    while (in >> token) {
        if (!operands.contains(token)) {
            // An unknown token that starts with a letter can only be an operator outside the list.
            // Names begin with a slash and numbers with a digit, sign or point, so those go on to
            // the operand stack.
            if (std::isalpha(static_cast<unsigned char>(token[0])) != 0) {
                result.fault = "operator " + token;
                return result;
            }
            stack.push_back(token);
            continue;
        }
        // The count must match exactly. Because the stack is emptied after each operator, a
        // surplus operand is blamed on the operator right after it.
        if (stack.size() != operands.at(token)) {
            result.fault = "operand count of " + token;
            return result;
        }
        std::vector<double> v;
        for (const std::string& operand : stack) {
            // The operand of gs is a name such as /GS0, and stod would throw on it.
            if (token != "gs") {
                v.push_back(std::stod(operand));
            }
        }
        if (token == "q") {
            ++depth;
        } else if (token == "Q") {
            --depth;
        } else if (token == "gs") {
            if (stack[0] != "/GS0") {
                result.fault = "graphics state " + stack[0];
                return result;
            }
            state_set = true;
        } else if (token == "w") {
            line_width = v[0];
        } else if (token == "rg" || token == "RG") {
            for (const double component : v) {
                if (component < 0 || component > 1) {
                    result.fault = "colour component out of range";
                    return result;
                }
            }
        } else if (token == "re") {
            // Two opposite corners are enough for an upright rectangle, also when its width or
            // height is negative.
            points.emplace_back(v[0], v[1]);
            points.emplace_back(v[0] + v[2], v[1] + v[3]);
        } else if (token == "m" || token == "l" || token == "c") {
            // For c this takes the two control points as well as the end point. A Bézier curve
            // stays within the hull of its control points, so if all of them are in the box, the
            // curve is too. The start point was recorded by the operator before it.
            for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
                points.emplace_back(v[k], v[k + 1]);
            }
        } else if (token != "h") {
            // Painting: a stroke reaches half the line width past the path.
            const double margin = token == "B" || token == "S" ? line_width / 2 : 0;
            for (const auto& [x, y] : points) {
                if (!inside(x, y, margin)) {
                    result.fault = "point outside the form box";
                    return result;
                }
            }
            // The next path starts afresh; without this, its points would be tested along with
            // those already painted, using a different margin.
            points.clear();
            ++result.fills;
        }
        stack.clear();
    }
    // Three end conditions share one message: operands left without an operator, unequal numbers
    // of q and Q, and a stream that never selected /GS0.
    if (!stack.empty() || depth != 0 || !state_set) {
        result.fault = "unbalanced stream or no /GS0";
    }
    return result;
}

TEST(ResourceStamps, AppearancesAreContentStreamsInsideTheFormBox)
{
    const Loaded_module german(LUMORA_GERMAN_MODULE);
    for (const win::HMODULE module : {static_cast<win::HMODULE>(nullptr), german.get()}) {
        const Resource_module_scope scope(module);
        // A set drops equal streams, so the size of 3 checked below proves that the three stamps
        // differ from one another within a module.
        std::set<std::string> streams;
        for (const win::UINT id : {126U, 130U, 131U}) {
            std::uint32_t size = 0;
            win::HGLOBAL handle = nullptr;
            const void* data = res_load_stamp(id, &size, &handle);
            ASSERT_NE(data, nullptr) << id;
            ASSERT_GT(size, 0U);
            EXPECT_NE(handle, nullptr);
            // The bytes are copied before res_free_stamp is called, so the checks do not depend on
            // how long the resource stays available.
            const std::string stream(static_cast<const char*>(data), size);
            const Stamp_check check = check_stamp(stream);
            EXPECT_EQ(check.fault, "") << id;
            EXPECT_GE(check.fills, 4) << id;  // panel, square, symbol, lettering
            streams.insert(stream);
            res_free_stamp(handle);
        }
        EXPECT_EQ(streams.size(), 3U);
    }
    // The German appearances are their own.
    std::uint32_t size = 0;
    win::HGLOBAL handle = nullptr;
    const std::string english(static_cast<const char*>(res_load_stamp(126, &size, &handle)), size);
    const Resource_module_scope scope(german.get());
    const std::string deutsch(static_cast<const char*>(res_load_stamp(126, &size, &handle)), size);
    EXPECT_NE(english, deutsch);
}

TEST(ResourceStamps, MissingStampGivesNullAndSizeZero)
{
    std::uint32_t size = 99;
    // Any non-null pointer would do here; it has to be overwritten with null for the check below
    // to pass, just as 99 has to become 0.
    win::HGLOBAL handle = &size;
    EXPECT_EQ(res_load_stamp(127, &size, &handle), nullptr);
    EXPECT_EQ(size, 0U);
    EXPECT_EQ(handle, nullptr);
    // Resource ids have 16 bits, so 65535 is the largest; 70000 can never name one and has to fail
    // in the same way as an absent id.
    EXPECT_EQ(res_load_stamp(70000, &size, &handle), nullptr);
}

TEST(ResourceStamps, ContentCheckerCatchesFaults)
{
    // Each faulty stream breaks one rule and is otherwise well formed, so the expected message
    // shows that the intended check fired. In the rectangle case, 180 + 10 = 190 passes the width
    // of 184.25. In the stroke case, a width of 2 gives a margin of 1, and 0.5 - 1 falls below 0
    // although the path itself is inside.
    const struct {
        std::string stream;
        std::string fault;
    } cases[] = {
        {"q\r\n/GS0 gs\r\n0 0 1 1 re\r\nf\r\nQ\r\n", ""},
        {"q\n/GS0 gs\r\nQ\r\n", "a line end without CR"},
        {"q\r\n/GS0 gs\r\nBT\r\nQ\r\n", "operator BT"},
        {"q\r\n/GS1 gs\r\nQ\r\n", "graphics state /GS1"},
        {"q\r\n/GS0 gs\r\n0 0 1 0 k\r\nQ\r\n", "operator k"},
        {"q\r\n/GS0 gs\r\n180 100 10 1 re\r\nf\r\nQ\r\n", "point outside the form box"},
        {"q\r\n/GS0 gs\r\n2 w\r\n0.5 50 m\r\n10 50 l\r\nS\r\nQ\r\n", "point outside the form box"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_stamp(c.stream).fault, c.fault) << c.stream;
    }
}

// ---- Version strings.

TEST(ResourceVersion, StringsComeThroughEachModulesTranslation)
{
    // The plug-in's own block is U.S. English ("040904B0"), the German module's language neutral
    // ("000004B0"); both carry the same version.
    const Loaded_module german(LUMORA_GERMAN_MODULE);
    for (const win::HMODULE module : {static_cast<win::HMODULE>(nullptr), german.get()}) {
        const Resource_module_scope scope(module);
        String_desc version(dsc_type_w);
        res_product_version(&version);
        EXPECT_EQ(text16(version), u"3.0.8.0");
        String_desc build(dsc_type_w);
        res_special_build(&build);
        // The leading blank belongs to the returned text.
        EXPECT_EQ(text16(build), u" Build 1");
        // A null output is accepted; the call only has to return.
        res_special_build(nullptr);
    }
    // A module without a block leaves the outputs empty.
    win::HMODULE library = nullptr;
    // Finds the module containing the function LoadStringW, merely to have a valid handle with no
    // version block. The unchanged-refcount flag means no reference is taken, so this handle must
    // not be freed and is not put in a Loaded_module.
    ASSERT_TRUE(win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        reinterpret_cast<const void*>(&win::LoadStringW), &library));
    const Resource_module_scope scope(library);
    String_desc version(dsc_type_w);
    dsc_assign_cstr_w(&version, u"old");
    res_product_version(&version);
    EXPECT_TRUE(dsc_is_empty_w(&version));
}

// ---- The language module.

// A plug-in folder: a stand-in plug-in file (any loadable module will do) and language modules.
class Language_modules : public ::testing::Test {
protected:
    // The plug-in file has to be really loaded from the folder, because the search for a language
    // module starts from the path of the current resource module. The German module's contents do
    // not matter here, only where the file lies.
    void SetUp() override
    {
        std::filesystem::copy_file(LUMORA_GERMAN_MODULE, (folder_ / "Lumora.api").string());
        plugin_ = std::make_unique<Loaded_module>((folder_ / "Lumora.api").string());
        ASSERT_NE(plugin_->get(), nullptr);
        res_set_module(plugin_->get());
    }
    // Runs before the fixture's members are destroyed, so the plug-in module is no longer the
    // resource module when it is unloaded.
    void TearDown() override { res_set_module(nullptr); }

    // Whatever the extension says, the file is a copy of the German module. Tests can therefore
    // tell the modules apart only by file name, never by their texts.
    void add_module(const std::string& name) const
    {
        std::filesystem::copy_file(LUMORA_GERMAN_MODULE, (folder_ / name).string());
    }

    // The file name of the module chosen for the locale, or "" for none. The locale comes from the
    // override, or from the environment's locale name when the override is null.
    std::u16string chosen(const char* lcid, const char* locale_name = nullptr) const
    {
        const Scoped_env locale("LUMORA_LCID", lcid);
        const Scoped_env all("LC_ALL", locale_name);
        const Scoped_env lang("LANG", locale_name);
        // The search is run anew on each call, under the three variables just set. Ownership of
        // the result passes to this local, which unloads it after the file name has been read.
        const Loaded_module module(res_load_language_module());
        return module.get() != nullptr ? file_name_of(module.get()) : u"";
    }

    // Declared before the plug-in module so that it is destroyed after it: the module is unloaded
    // while its folder still exists.
    Temp_folder folder_;
    std::unique_ptr<Loaded_module> plugin_;
};

TEST_F(Language_modules, GermanLocalesFindTheGermanModule)
{
    // The low ten bits of a locale id are the primary language: 1031 is 0x0407 and 2055 is 0x0807,
    // both giving 7, German. With no module for 2055 itself, the default sublanguage gives 0x0400
    // + 7 = 1031, whose abbreviation is DEU.
    add_module("Lumora.DEU");
    EXPECT_EQ(chosen("1031"), u"Lumora.DEU");
    EXPECT_EQ(chosen("2055"), u"Lumora.DEU");  // no "DES" module: the primary language's default
    EXPECT_EQ(chosen("1033"), u"");            // an English user keeps the plug-in's own resources
    EXPECT_EQ(chosen(nullptr, "de_CH.UTF-8"), u"Lumora.DEU");
    EXPECT_EQ(chosen(nullptr, "en_US.UTF-8"), u"");
    // Added only after 2055 had settled for DEU, so the changed answer shows the order of
    // preference and not just that a file was found.
    add_module("Lumora.DES");
    EXPECT_EQ(chosen("2055"), u"Lumora.DES");  // the locale's own abbreviation first
}

TEST_F(Language_modules, EnglishUserWithAnEnglishModuleLoadsIt)
{
    // The locale asked for is French, which shows ENU to be the last resort for a language with no
    // module of its own.
    add_module("Lumora.ENU");
    EXPECT_EQ(chosen("1036"), u"Lumora.ENU");  // French: no FRA module, then U.S. English
}

TEST_F(Language_modules, NoPluginPathMeansNoLanguageModule)
{
    // A module of the bare fallback name in the current folder must not be picked up.
    add_module("LUMORA.DEU");
    // The current folder belongs to the whole process, so it is remembered and put back for the
    // tests that follow.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    // 16 is not the handle of a loaded module, so no path can be had from it. The file lying in
    // the current folder would be found only if the search went on with a bare name.
    res_set_module(reinterpret_cast<win::HMODULE>(16));
    EXPECT_EQ(chosen("1031"), u"");
    std::filesystem::current_path(previous);
}

// ---- Services.

TEST(ResourceServices, LocalAddressIsDottedOrLocalhost)
{
    String_desc address(dsc_type_w);
    res_local_host_address(&address);
    const std::u16string value = text16(address);
    // Copying unit by unit is enough because both accepted forms, "localhost" and a dotted
    // address, are plain ASCII.
    const std::string narrow(value.begin(), value.end());
    // The result depends on the network of the machine running the test, so the form is checked
    // and not a particular address.
    EXPECT_TRUE(narrow == "localhost" || test_support::is_dotted_quad(narrow)) << narrow;
}

TEST(ResourceServices, TextFileIsUtf16WithByteOrderMark)
{
    const Temp_folder folder("lumora_res");
    const std::u16string path = text_test::wide_path((folder / "report.txt").string());
    String_desc path_desc(dsc_type_w);
    dsc_view_cstr_w(&path_desc, path.c_str());
    String_desc text(dsc_type_w);
    dsc_assign_cstr_w(&text, u"A\u00E9\u20AC\r\n");
    ASSERT_TRUE(res_write_text_file(&path_desc, &text));
    // Opened as binary so that the stream cannot translate CR LF and the exact stored bytes are
    // compared.
    std::ifstream in((folder / "report.txt").string(), std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Two bytes of mark and two for each of the five characters make 12, low byte first: the euro
    // sign 0x20AC is stored as AC 20. No terminator is written.
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0xFF, 0xFE, 'A', 0, 0xE9, 0, 0xAC, 0x20, '\r', 0, '\n', 0}));

    // The folder "missing" does not exist; the write has to report failure and not create it.
    const std::u16string unwritable = text_test::wide_path((folder / "missing/report.txt").string());
    dsc_view_cstr_w(&path_desc, unwritable.c_str());
    EXPECT_FALSE(res_write_text_file(&path_desc, &text));
}

TEST(ResourceServices, ComparisonFoldsLettersOnly)
{
    // '[' is 0x5B and '{' is 0x7B, the same distance of 0x20 as between upper and lower case, and
    // so are 0xC4 and 0xE4. Folding by that bit alone would wrongly call both pairs equal. A null
    // string compares equal to an empty one.
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Vrk_Lumora_Version", "VRK_LUMORA_VERSION", 0},
        {"abc", "abd", -1},
        {"b", "A", 1},
        {"", "a", -1},
        {nullptr, "", 0},
        {"a[", "A{", -1},     // '[' and '{' are not letters
        {"\xE4", "\xC4", 1},  // only A to Z fold
    };
    for (const auto& c : cases) {
        const int result = res_compare_nocase(c.a, c.b);
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 first: a result
        // of 32 becomes 1 - 0 = 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << (c.a ? c.a : "(null)") << " / " << c.b;
    }
}

}  // namespace
