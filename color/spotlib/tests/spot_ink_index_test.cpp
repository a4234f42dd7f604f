// The index beside a library's inks against the walk over the inks that it replaced: a few thousand
// random and colour-book names, with case variants, suffixes, CxF suffixes, names beyond ASCII and
// duplicates, looked up through both, before and after renames, removals, merges and copies.
#include "color/spotlib/spot_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "color/spotlib/book_name.h"
#include "rtl/text/desc_compare.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"

namespace ink_index_test {

using text_test::W;

std::u16string_view view(const String_desc& text)
{
    const std::size_t n = dsc_length_w(&text);
    return n == 0 ? std::u16string_view{} : std::u16string_view(text.text_w(), n);
}

// ---- The walk: every ink scored in list order, the first of the best score kept.

Slib_ink_match walk_pass(const Slib_ink_list& inks, std::u16string_view candidate)
{
    Slib_ink_match best;
    const Book_candidate wanted(candidate);
    for (std::int32_t i = 0; i < inks.size() && best.score < book_score_equal; ++i) {
        const std::int32_t score = wanted.score(view(inks[i].name));
        if (score > best.score) {
            best = {i, score};
        }
    }
    return best;
}

char16_t upper_ascii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

// The name without "(CXFX)" or "(CXF)" at its end (any case) and the white space before it.
bool strip_cxf(std::u16string_view name, std::u16string_view* rest)
{
    for (const std::u16string_view suffix : {std::u16string_view(u"(CXFX)"), std::u16string_view(u"(CXF)")}) {
        if (name.size() < suffix.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < suffix.size(); ++i) {
            same = same && upper_ascii(name[name.size() - suffix.size() + i]) == suffix[i];
        }
        if (same) {
            std::u16string_view left = name.substr(0, name.size() - suffix.size());
            while (!left.empty() && (left.back() == u' ' || (left.back() >= 9 && left.back() <= 13))) {
                left.remove_suffix(1);
            }
            *rest = left;
            return true;
        }
    }
    return false;
}

// FindSpotIndex by walking: both passes, then the strict rule.
std::int32_t walk_find_spot_index(const Slib_ink_list& inks, std::u16string_view name, std::uint32_t strict)
{
    Slib_ink_match match = walk_pass(inks, name);
    std::u16string_view candidate;
    if (match.index < 0 && strip_cxf(name, &candidate)) {
        match = walk_pass(inks, candidate);
    }
    return match.score == book_score_same_number && strict == 1 ? -1 : match.index;
}

std::int32_t walk_nocase(const CSpotcolorGradFileBase& library, const String_desc& name)
{
    for (std::int32_t i = 0; i < library.spots.size(); ++i) {
        if (dsc_compare_nocase_w(&library.spots[i].name, &name) == 0) {
            return i;
        }
    }
    return -1;
}

std::int32_t walk_exact(const CSpotcolorGradFileBase& library, std::u16string_view name)
{
    for (std::int32_t i = 0; i < library.spots.size(); ++i) {
        if (view(library.spots[i].name) == name) {
            return i;
        }
    }
    return -1;
}

// The inks marked with their places, so that inks of the same name can be told apart.
std::vector<std::string> marked(CSpotcolorGradFileBase& library)
{
    std::vector<std::string> marks;
    for (std::int32_t i = 0; i < library.spots.size(); ++i) {
        marks.push_back(std::to_string(i));
        dsc_assign_cstr_n(&library.spots[i].palette_id, marks.back().c_str());
    }
    return marks;
}

std::vector<std::string> marks_of(const CSpotcolorGradFileBase& library)
{
    std::vector<std::string> marks;
    for (const CSpotInk& ink : library.spots) {
        marks.emplace_back(ink.palette_id.text_n(), dsc_length_n(&ink.palette_id));
    }
    return marks;
}

// ---- Names.

std::u16string pick(std::mt19937& random, const std::vector<std::u16string>& from)
{
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

// Colour-book names written in their many ways: books in any case, numbers with leading zeros or the
// S of the PANTONE S series, known and unknown suffixes, blanks, underscores or nothing between.
std::u16string book_name(std::mt19937& random)
{
    static const std::vector<std::u16string> books{u"PANTONE", u"Pantone",    u"pantone",   u"HKS",
                                                   u"hks",     u"HEXACHROME", u"Hexachrome"};
    static const std::vector<std::u16string> numbers{u"185", u"0185", u"186", u"2", u"02", u"S 123", u"s123", u"7"};
    static const std::vector<std::u16string> suffixes{u"C", u"c", u"U", u"CVC", u"K", u"n", u"", u"XYZ", u"PC"};
    static const std::vector<std::u16string> gaps{u" ", u"_", u"", u"  "};
    std::u16string name = pick(random, books) + pick(random, gaps) + pick(random, numbers);
    const std::u16string suffix = pick(random, suffixes);
    return suffix.empty() ? name : name + pick(random, gaps) + suffix;
}

// Short words of a small alphabet, so that the same word comes back in other cases.
std::u16string random_word(std::mt19937& random)
{
    static const std::u16string letters = u"aAbB cC1\u00fc\u00dc";
    std::u16string word;
    const int length = std::uniform_int_distribution<int>(1, 4)(random);
    for (int i = 0; i < length; ++i) {
        word += letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
    }
    return word;
}

// Letters beyond ASCII whose cases the run-time's tables map (the dotless i and the long s upper-case
// to ASCII letters).
const std::vector<std::u16string> wide_names{
    u"Gr\u00fcn",   u"GR\u00dcN", u"gr\u00fcn", u"\u0131nk", u"INK", u"\u017fun", u"SUN",
    u"Stra\u00dfe", u"\u03a9",    u"\u03c9",    u"\u212a",   u"k",   u"",         u" "};

std::u16string any_name(std::mt19937& random)
{
    std::u16string name;
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:
    case 1:
        name = book_name(random);
        break;
    case 2:
        name = random_word(random);
        break;
    case 3:
        name = pick(random, wide_names);
        break;
    default:
        name = u"Ink " + random_word(random);
        break;
    }
    // Some carry the suffixes the CxF imports append, as the inks or as the names asked for.
    static const std::vector<std::u16string> cxf{u" (CXF)", u"(cxfx)", u" (Cxf)\t", u"(CXF) tail", u"  (CXFX)"};
    if (std::uniform_int_distribution<int>(0, 5)(random) == 0) {
        name += pick(random, cxf);
    }
    return name;
}

// The name with the case of its ASCII letters changed at random.
std::u16string case_variant(std::mt19937& random, std::u16string name)
{
    for (char16_t& c : name) {
        if (std::uniform_int_distribution<int>(0, 1)(random) == 1) {
            if (c >= u'a' && c <= u'z') {
                c = static_cast<char16_t>(c - 32);
            } else if (c >= u'A' && c <= u'Z') {
                c = static_cast<char16_t>(c + 32);
            }
        }
    }
    return name;
}

class SpotInkIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 1500; ++i) {
            pool_.push_back(any_name(random_));
        }
        for (int i = 0; i < 1000; ++i) {
            // Many names twice or more, so that the earliest of equals is what is asked for.
            library_.AppendSpotWithTint(&W(pick(random_, pool_)), 100.0F, nullptr);
        }
        for (const std::u16string& name : pool_) {
            queries_.push_back(name);
            queries_.push_back(case_variant(random_, name));
        }
        for (int i = 0; i < 300; ++i) {
            queries_.push_back(any_name(random_));
        }
    }

    // Every `stride`-th query through the index and the walk: the same ink and score in each pass,
    // with the strict book match off and on.
    static void expect_same_answers(CSpotcolorGradFileBase& library, const std::vector<std::u16string>& queries,
                                    std::size_t stride)
    {
        for (std::size_t q = 0; q < queries.size(); q += stride) {
            const std::u16string& name = queries[q];
            SCOPED_TRACE(text_test::hex_w(name));
            const Slib_ink_match indexed = library.spots.best_match(name);
            const Slib_ink_match walked = walk_pass(library.spots, name);
            ASSERT_EQ(indexed.index, walked.index);
            ASSERT_EQ(indexed.score, walked.score);
            for (const std::uint32_t strict : {0U, 1U}) {
                library.strict_book_match = strict;
                ASSERT_EQ(library.FindSpotIndex(&W(name)), walk_find_spot_index(library.spots, name, strict));
            }
            library.strict_book_match = 0;
            ASSERT_EQ(library.FindSpotExactIndex(&W(name)), walk_exact(library, name));
            ASSERT_EQ(library.spots.find_nocase(name), walk_nocase(library, text_test::owned_w(name)));
        }
    }

    std::u16string pool_name() { return pick(random_, pool_); }
    std::u16string new_name() { return any_name(random_); }

    std::mt19937 random_{20260301};
    std::vector<std::u16string> pool_;
    std::vector<std::u16string> queries_;
    CSpotcolorGradFileBase library_;
};

}  // namespace ink_index_test

using ink_index_test::marked;
using ink_index_test::marks_of;
using ink_index_test::SpotInkIndex;

TEST_F(SpotInkIndex, AnswersAsTheWalkOverTheInks)
{
    expect_same_answers(library_, queries_, 1);
    // The table reaches every kind of answer.
    int scores[4] = {};
    for (const std::u16string& name : queries_) {
        const std::int32_t score = library_.spots.best_match(name).score;
        ++scores[score == book_score_equal         ? 3
                 : score == book_score_same_suffix ? 2
                 : score == book_score_same_number ? 1
                                                   : 0];
    }
    for (const int count : scores) {
        EXPECT_GT(count, 0);
    }
}

// Removing at many positions in one call leaves the inks that removing each, from the highest down,
// leaves; the index answers as the walk over them.
TEST_F(SpotInkIndex, RemovalAtManyPositionsLeavesWhatOneByOneRemovalLeaves)
{
    const std::vector<std::string> marks = marked(library_);
    const auto n = library_.spots.size();
    std::vector<std::int32_t> all(static_cast<std::size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    std::vector<std::int32_t> every_second;
    for (std::int32_t i = 0; i < n; i += 2) {
        every_second.push_back(i);
    }
    std::vector<std::int32_t> scattered;
    for (int i = 0; i < 400; ++i) {
        scattered.push_back(std::uniform_int_distribution<std::int32_t>(0, n - 1)(random_));
    }
    struct Case {
        const char* what;
        std::vector<std::int32_t> positions;
    };
    const std::vector<Case> cases{
        {"none", {}},
        {"all", all},
        {"the first", {0}},
        {"the last", {n - 1}},
        {"every second", every_second},
        {"repeated", {5, 5, 5, 17, 17, n - 1, n - 1}},
        {"out of order", {n - 100, 3, n / 2, 3, 0, 1}},
        {"outside the list", {-5, 10, n, n + 100}},
        {"scattered, out of order, repeated", scattered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int32_t> highest_first;
        for (const std::int32_t at : c.positions) {
            if (at >= 0 && at < n) {
                highest_first.push_back(at);
            }
        }
        std::sort(highest_first.rbegin(), highest_first.rend());
        highest_first.erase(std::unique(highest_first.begin(), highest_first.end()), highest_first.end());
        std::vector<std::string> expected = marks;
        for (const std::int32_t at : highest_first) {
            expected.erase(expected.begin() + at);
        }

        CSpotcolorGradFileBase library(library_);
        library.spots.remove_at(c.positions);
        ASSERT_EQ(marks_of(library), expected);
        expect_same_answers(library, queries_, 17);
    }
}

// A range removed in one call, clipped at the end as Dyn_array::remove_range clips it.
TEST_F(SpotInkIndex, RangeRemovalLeavesWhatOneByOneRemovalLeaves)
{
    const std::vector<std::string> marks = marked(library_);
    const auto n = library_.spots.size();
    struct Case {
        std::int32_t index;
        std::int32_t count;
    };
    for (const Case& c : {Case{0, n}, Case{0, 1}, Case{n - 1, 1}, Case{n - 3, 10}, Case{400, 250}, Case{-1, 5},
                          Case{n, 1}, Case{10, 0}}) {
        SCOPED_TRACE(std::to_string(c.index) + ", " + std::to_string(c.count));
        std::vector<std::string> expected = marks;
        for (std::int32_t k = 0; c.index >= 0 && k < c.count && c.index < static_cast<std::int32_t>(expected.size());
             ++k) {
            expected.erase(expected.begin() + c.index);
        }
        CSpotcolorGradFileBase library(library_);
        library.spots.remove_range(c.index, c.count);
        ASSERT_EQ(marks_of(library), expected);
        expect_same_answers(library, queries_, 17);
    }
}

TEST_F(SpotInkIndex, StaysInStepWithRenamesRemovalsMergesAndCopies)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 200; ++i) {
            const auto at = std::uniform_int_distribution<std::int32_t>(0, library_.spots.size() - 1)(random_);
            library_.spots.rename(at, text_test::owned_w(pool_name()));
        }
        // An ink renamed to its own name, and to the name of another ink of the list.
        library_.spots.rename(0, library_.spots[0].name);
        library_.spots.rename(1, library_.spots[2].name);
        expect_same_answers(library_, queries_, 11);

        for (int i = 0; i < 20; ++i) {
            const auto at = std::uniform_int_distribution<std::int32_t>(0, library_.spots.size() - 1)(random_);
            library_.spots.remove_range(at, 1 + i % 3);
        }
        // A rename of an ink that the removals moved.
        library_.spots.rename(3, text_test::owned_w(pool_name()));
        expect_same_answers(library_, queries_, 11);

        // A merge removes the inks of the other's names and appends the other's inks: a reordering.
        CSpotcolorGradFileBase other;
        for (int i = 0; i < 100; ++i) {
            other.AppendSpotWithTint(&W(pool_name()), 100.0F, nullptr);
        }
        library_.MergeSpotsFrom(other);
        // A library merged into itself keeps its inks as they are, duplicates included.
        const std::vector<std::string> before = marked(library_);
        library_.MergeSpotsFrom(library_);
        ASSERT_EQ(marks_of(library_), before);
        expect_same_answers(library_, queries_, 11);

        CSpotcolorGradFileBase copy(library_);
        expect_same_answers(copy, queries_, 11);
        for (int i = 0; i < 50; ++i) {
            static_cast<void>(library_.FindOrAppendSpot(text_test::narrow(new_name()).c_str()));
            static_cast<void>(library_.AppendSpotCopy(library_.spots.element(i)));
        }
        expect_same_answers(library_, queries_, 11);
    }
    library_.ClearContents();
    EXPECT_EQ(library_.FindSpotIndex(&W(queries_.front())), -1);
    library_.AppendSpotWithTint(&W(queries_.front()), 100.0F, nullptr);
    EXPECT_EQ(library_.FindSpotIndex(&W(queries_.front())), 0);
}
