// The catalogue's searches read an index instead of walking every entry. They must answer exactly as
// the walk did: same entry, same score, same ties, whatever the start and the best score given. The
// walk is kept here as the reference and asked the same questions over a catalogue of a few thousand
// colours, and again after every kind of change to the entry list.
#include "color/spotlib/color_catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "color/spotlib/spotlib_text_internal.h"
#include "color/spotlib/tests/catalogue_support.h"
#include "rtl/system/data_folders.h"

namespace catalogue_search {
namespace {

using catalogue_test::cmyk_table;

// The searches as they were: a walk over every entry from the start on. (Names are compared as views:
// a string's own comparison walks the text even when the lengths differ, which made this test slow.)
std::int32_t scan_exact(std::string_view name, std::int32_t start)
{
    const std::u16string folded_name = spotlib_detail::fold_name(name);
    const std::u16string_view folded = folded_name;
    const auto& entries = book_catalogue().entries;
    for (std::size_t i = start > 0 ? static_cast<std::size_t>(start) : 0; i < entries.size(); ++i) {
        if (std::u16string_view(entries[i]->folded) == folded) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

bool scan_fuzzy(std::string_view name, std::int32_t* index, std::int32_t* score, std::int32_t start)
{
    const std::u16string folded = spotlib_detail::fold_name(name);
    Book_name query;
    book_parse_name(&query, folded);
    const auto& entries = book_catalogue().entries;
    bool found = false;
    for (std::size_t i = start > 0 ? static_cast<std::size_t>(start) : 0; i < entries.size(); ++i) {
        std::int32_t s = book_score_none;
        if (std::u16string_view(entries[i]->folded) == folded) {
            s = book_score_equal;
        } else if (query.book != book_none) {
            (void)book_compare(query, entries[i]->parsed, &s);
        }
        if (s > *score) {
            *score = s;
            *index = static_cast<std::int32_t>(i);
            found = true;
            if (s == book_score_equal) {
                break;
            }
        }
    }
    return found;
}

const Color_value* scan_by_exact_name(std::string_view name)
{
    for (const auto& entry : book_catalogue().entries) {
        if (cval_name(&entry->color) == name) {
            return &entry->color;
        }
    }
    return nullptr;
}

std::string rows(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += name + " : 10 20 30 40\n";
    }
    return text;
}

std::string swap_ascii_case(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Names around the numbers first..last: "<before><n><after>" for every n that `every` divides.
struct Spelling {
    const char* before;
    const char* after;
    int every = 1;
};

std::vector<std::string> spelled(int first, int last, std::initializer_list<Spelling> spellings)
{
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) {
        for (const Spelling& s : spellings) {
            if (n % s.every == 0) {
                names.push_back(s.before + std::to_string(n) + s.after);
            }
        }
    }
    return names;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> names;
    for (const auto& part : parts) {
        names.insert(names.end(), part.begin(), part.end());
    }
    return names;
}

// The first table: colour-book names in their many spellings (an unknown suffix joins the number, U is
// no HKS suffix), plain names.
std::vector<std::string> first_table()
{
    return joined({spelled(1, 400,
                           {{"PANTONE ", " C"},
                            {"PANTONE ", " U", 2},
                            {"Pantone ", "M", 5},
                            {"PANTONE_", "_CVC", 7},
                            {"PANTONE ", " XYZ", 11},
                            {"PANTONE 0", " EC", 13},
                            {"PANTONE S ", "", 17}}),
                   spelled(1, 100, {{"HKS ", " K"}, {"HKS ", "N", 3}, {"HKS_", "_U", 4}, {"Colour ", ""}}),
                   {"HEXACHROME Orange U", "HEXACHROME Orange C", "PANTONE Warm Red U", "PANTONE Warm Red"}});
}

// The second table: the first's names again, some in another case or with another suffix, and names
// beyond ASCII (UTF-8), among them the Greek small sigma that the comparison ignoring case matches
// with the final sigma while the folded names differ.
std::vector<std::string> second_table()
{
    return joined(
        {spelled(1, 400, {{"pantone ", " c", 4}, {"PANTONE ", " U", 6}, {"PANTONE ", " CVU", 9}, {"PANTONE ", "", 10}}),
         spelled(1, 30,
                 {{"PANTONE Gr\xC3\xBCn ", " C"},
                  {"Gr\xC3\xBCn ", ""},
                  {"PANTONE \xCF\x83", " C"},
                  {"HKS \xC3\x84", " K"}}),
         spelled(1, 100, {{"Colour ", "", 3}})});
}

// The third table: overlaps the end of the first and reaches past it.
std::vector<std::string> third_table()
{
    return spelled(380, 460, {{"PANTONE ", " C", 2}, {"PANTONE ", " M"}, {"COLOUR ", "", 3}});
}

// Names added one by one: texts no table row can hold, and a Windows-1252 name that folds like a
// UTF-8 one of the second table.
const std::array<std::string, 7> loose_names{"",    " PANTONE 5 C", "PANTONE 185 C ", "PANTONE",
                                             "HKS", "Gr\xFCn 7",    "PANTONE 5 C"};

// What is asked: every name of the catalogue and its other case, colour-book spellings of every fifth
// number, names beyond ASCII, and misses.
std::vector<std::string> questions()
{
    std::set<std::string> asked;
    for (const auto& entry : book_catalogue().entries) {
        const std::string name(cval_name(&entry->color));
        asked.insert(name);
        asked.insert(swap_ascii_case(name));
    }
    for (int n = 1; n <= 470; n += 5) {
        const std::string number = std::to_string(n);
        for (const std::string& name :
             {"PANTONE " + number + " C", "pantone " + number + "c", "PANTONE_" + number + "_U",
              "Pantone " + number + " M", "PANTONE  " + number + "   CVC", "PANTONE 00" + number + " U",
              "PANTONE " + number, "PANTONE S " + number, "PANTONE " + number + " CP", "HKS " + number + " Z",
              "hks_" + number + "_k", "HKS " + number, "PANTONE 9" + number + "99 C", "Nothing " + number}) {
            asked.insert(name);
        }
    }
    for (int n = 1; n <= 30; n += 2) {
        const std::string number = std::to_string(n);
        for (const std::string& name : {"PANTONE GR\xC3\x9CN " + number + " U", "PANTONE \xCF\x82" + number + " C",
                                        "PANTONE \xCE\xA3" + number + " U", "hks \xC3\xA4" + number + " k",
                                        "GR\xC3\x9CN " + number, "Gr\xFCn " + number}) {
            asked.insert(name);
        }
    }
    for (const char* name : {"HEXACHROME ORANGE U", "hexachrome orange", "Pantone Warm Red C", "PANTONE  ", "HKS_",
                             "PANTONE S", "pantone s 17 s", "Colour"}) {
        asked.insert(name);
    }
    return {asked.begin(), asked.end()};
}

// How often each outcome of the colour-book search came up, so that the comparison is known to have
// met every one of them.
struct Outcomes {
    std::array<int, 4> by_score{};  // none, 50, 75, 100
    void count(std::int32_t score)
    {
        ++by_score[score == book_score_equal         ? 3
                   : score == book_score_same_suffix ? 2
                   : score == book_score_same_number ? 1
                                                     : 0];
    }
};

// Every question from the start; each `every`-th one also from other starts (before the first entry,
// halfway, the last, past the end) and with other best scores given to the colour-book search.
Outcomes expect_answers_of_the_scan(const std::vector<std::string>& asked, std::size_t every)
{
    const auto count = static_cast<std::int32_t>(book_catalogue().entries.size());
    const std::vector<std::int32_t> all_starts{0, -3, count / 2, count - 1, count, count + 5};
    const std::vector<std::int32_t> all_given{book_score_none, -1, book_score_same_number, book_score_same_suffix,
                                              book_score_equal};
    Outcomes outcomes;
    for (std::size_t q = 0; q < asked.size(); ++q) {
        const std::string& name = asked[q];
        const bool all = q % every == 0;
        for (const std::int32_t start : all ? all_starts : std::vector<std::int32_t>{0}) {
            const std::int32_t exact = scan_exact(name, start);
            EXPECT_EQ(book_find_exact(name, start), exact) << name << " from " << start;
            for (const std::int32_t given : all ? all_given : std::vector<std::int32_t>{book_score_none}) {
                std::int32_t index = -7;
                std::int32_t score = given;
                std::int32_t scan_index = -7;
                std::int32_t scan_score = given;
                const bool scan_found = scan_fuzzy(name, &scan_index, &scan_score, start);
                EXPECT_EQ(book_find_fuzzy(name, &index, &score, start), scan_found)
                    << name << " from " << start << " above " << given;
                EXPECT_EQ(index, scan_index) << name << " from " << start << " above " << given;
                EXPECT_EQ(score, scan_score) << name << " from " << start << " above " << given;
                if (given != book_score_none) {
                    continue;
                }
                // The full search: the exact entry, else the best colour-book match from the same start.
                const std::int32_t found = exact >= 0 ? exact : scan_found ? scan_index : -1;
                EXPECT_EQ(book_find(name, start, false), found) << name << " from " << start;
                if (all) {
                    EXPECT_EQ(book_find(name, start, true), exact) << name << " from " << start;
                }
                if (start == 0) {
                    outcomes.count(scan_score);
                }
            }
        }
    }
    return outcomes;
}

class Catalogue_search : public catalogue_test::Catalogue_test {
protected:
    void read_table(const std::string& file, const std::vector<std::string>& names)
    {
        ASSERT_EQ(read(file, cmyk_table(file, rows(names))), 1U) << file;
    }
    void add_loose_names()
    {
        for (const std::string& name : loose_names) {
            (void)book_add_cmyk(name, Cval_four{1, 2, 3, 4});
        }
    }
};

TEST_F(Catalogue_search, AnswersAsTheScanOverEveryEntryDid)
{
    read_table("a.vkr", first_table());
    add_loose_names();
    read_table("b.vkr", second_table());
    read_table("c.vkr", third_table());
    ASSERT_GT(book_catalogue().entries.size(), 1500U);

    const std::vector<std::string> asked = questions();
    ASSERT_GT(asked.size(), 3000U);
    const Outcomes outcomes = expect_answers_of_the_scan(asked, 8);
    for (std::size_t i = 0; i < outcomes.by_score.size(); ++i) {
        EXPECT_GT(outcomes.by_score[i], 0) << "no question scored in class " << i;
    }
}

TEST_F(Catalogue_search, ExactNamesAreFoundByteForByte)
{
    add_loose_names();
    read_table("a.vkr", {"Blue", "blue", "Gr\xC3\xBCn 7", "Blue"});
    for (const char* name : {"Blue", "blue", "BLUE", "Gr\xC3\xBCn 7", "Gr\xFCn 7", "PANTONE 5 C", " PANTONE 5 C", ""}) {
        const Color_value* expected = scan_by_exact_name(name);
        const String_desc none = text_test::owned_w(path("missing.vkr"));
        EXPECT_EQ(book_read_file_lookup(&none, name), expected) << name;
    }
    // The Windows-1252 name and its UTF-8 twin fold alike but are different names.
    EXPECT_NE(scan_by_exact_name("Gr\xFCn 7"), scan_by_exact_name("Gr\xC3\xBCn 7"));
}

// The index follows the entry list through every change: appends from files and one by one, the list
// emptied by a reload, the catalogue emptied and loaded again from the colour-data folder.
TEST_F(Catalogue_search, FollowsEveryChangeOfTheEntryList)
{
    read_table("a.vkr", first_table());
    const std::vector<std::string> asked = [] {
        std::vector<std::string> all = questions();
        std::vector<std::string> some;
        for (std::size_t i = 0; i < all.size(); i += 5) {
            some.push_back(all[i]);
        }
        return some;
    }();
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        (void)expect_answers_of_the_scan(asked, 16);
    };
    check("read");

    folder_.write("c.vkr", cmyk_table("C", rows(third_table())));
    std::vector<const Color_value*> list;
    ASSERT_EQ(book_reload_file(&list, &text_test::W(path("c.vkr"))), 1U);
    ASSERT_EQ(list.size(), third_table().size());
    check("reloaded");

    read_table("b.vkr", second_table());
    add_loose_names();
    check("appended after the reload");

    spotlib_detail::catalogue_reset_for_tests();
    check("emptied");

    const Temp_drive drive('Q', "colour-data");
    dir_set_data_root(&text_test::W(u"Q:\\"));
    drive.write("CC/a.vkr", cmyk_table("A", rows(second_table())));
    drive.write("CC/b.vkr", cmyk_table("B", rows(third_table())));
    Color_value found;
    EXPECT_EQ(book_lookup("Pantone 400 C", &found, false, false), 1U);
    EXPECT_EQ(book_catalogue().entries.size(), second_table().size() + third_table().size());
    dir_set_data_root(&text_test::W(u""));
    check("loaded from the colour-data folder");
}

}  // namespace
}  // namespace catalogue_search
