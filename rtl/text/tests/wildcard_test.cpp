/*
 * Checks the wildcard matcher in three ways: fixed cases with known captures, a comparison with a
 * plain recursive matcher on random inputs, and a time bound on a pattern with many stars. The
 * fixed cases go through the descriptor entries, which report an offset and a length, and through
 * the core entries, which report a start and an end. The recursive matcher first scans the pattern
 * for its capture parentheses, then records the capture while it matches, so its result is read
 * only after a match.
 */
#include "rtl/text/wildcard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "tests/support/desc_literals.h"

namespace {

using text_test::view_n;
using text_test::view_w;

// The offset and length of a row with match 0 are fillers that are not compared.
struct Row {
    const char* pattern;
    const char* text;
    int match;
    int offset;  // of the capture, when matched
    int length;
};

TEST(Wildcard, Table)
{
    const Row rows[] = {
        {"*.(txt)", "name.txt", 1, 5, 3},
        {"*.(txt)", "name.TXT", 0, 0, 0},
        {"*.txt", "name.txt", 1, 8, 0},  // no capture: offset is the text's length
        {"{-0123456789}*", "abc", 1, 3, 0},
        {"{-0123456789}*", "1bc", 0, 0, 0},
        {"{-0123456789}*", "", 0, 0, 0},
        {"{abc}{-}", "bz", 1, 2, 0},
        {"{}", "a", 0, 0, 0},
        {"%%", "ab", 1, 2, 0},
        {"%%", "a", 0, 0, 0},
        {"%%", "abc", 0, 0, 0},
        {"", "", 1, 0, 0},
        {"", "a", 0, 0, 0},
        {"*", "", 1, 0, 0},
        {"a\\*b", "a*b", 1, 3, 0},
        {"a\\*b", "axb", 0, 0, 0},
        {"\\{x}", "{x}", 1, 3, 0},
        // A trailing backslash matches a backslash, and reads nothing past the pattern.
        {"dir\\", "dir\\", 1, 4, 0},
        {"dir\\", "dir", 0, 0, 0},
        {"a{bc", "ab", 0, 0, 0},  // a set without its closing brace never matches
        {"*{", "x{", 0, 0, 0},
        // Stars take the shortest run first, from the left.
        {"*(%)*", "abc", 1, 0, 1},
        {"*(a*)*", "xaya", 1, 1, 1},
        {"(*)-*", "a-b-c", 1, 0, 1},
        {"*-(*)", "a-b-c", 1, 2, 3},
        // The first '(' and the last ')' after it delimit the capture; both match nothing.
        {"(a)(b)", "ab", 1, 0, 2},
        {"a)b(c", "abc", 1, 3, 0},  // no ')' after the '(': no complete capture
        {"((x))", "x", 1, 0, 1},
        {"*a*a*a*b", "aaaaaaab", 1, 8, 0},
        {"*a*a*a*b", "aaaaaaaa", 0, 0, 0},
    };
    for (const auto& row : rows) {
        const String_desc pattern = view_n(row.pattern);
        const String_desc text = view_n(row.text);
        // No row expects a negative value, so a match that leaves either output unwritten fails
        // the comparison.
        int offset = -1;
        int length = -1;
        EXPECT_EQ(scan_match_wildcard(&pattern, &text, &offset, &length), row.match)
            << row.pattern << " ~ " << row.text;
        if (row.match != 0) {
            EXPECT_EQ(offset, row.offset) << row.pattern << " ~ " << row.text;
            EXPECT_EQ(length, row.length) << row.pattern << " ~ " << row.text;
        }
    }
}

TEST(Wildcard, SixteenBitTwinAndCoreRanges)
{
    const String_desc pattern = view_w(u"*\u00E9(%)");
    const String_desc text = view_w(u"caf\u00E9\u20AC");
    int offset = 0;
    int length = 0;
    ASSERT_EQ(scan_match_wildcard_w(&pattern, &text, &offset, &length), 1);
    // Offsets count 16-bit units: the accented letter is one unit at index 3, so the capture
    // begins at 4.
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(length, 1);

    const std::u16string p = u"{-\u00E9}";
    std::size_t start = 0;
    std::size_t end = 0;
    EXPECT_EQ(scan_wildcard_core_w(p, std::u16string_view(u"\u00E9"), &start, &end), 0);
    // The outputs may be null when only the answer is wanted.
    EXPECT_EQ(scan_wildcard_core_w(p, std::u16string_view(u"e"), nullptr, nullptr), 1);

    const std::string narrow_pattern = "x(*)y";
    EXPECT_EQ(scan_wildcard_core(narrow_pattern, std::string_view("xaby"), &start, &end), 1);
    EXPECT_EQ(start, 1u);
    // The end is exclusive: the capture "ab" covers 1 up to 3.
    EXPECT_EQ(end, 3u);
}

// The matching rules written down as directly as possible: every star tries its runs shortest first,
// by recursion. Only for short inputs.
class Reference_matcher {
public:
    // Stepping with next() keeps escaped parentheses and those inside sets from counting. For
    // "(a)(b)" open_ stays 0 while close_ moves from 2 to 5. The same walk sets broken_. Only
    // views are kept, so both strings must outlive the matcher.
    Reference_matcher(std::string_view pattern, std::string_view text) : pattern_(pattern), text_(text)
    {
        for (std::size_t p = 0; p < pattern_.size(); p = next(p)) {
            if (pattern_[p] == '(' && open_ == npos) {
                open_ = p;
            } else if (pattern_[p] == ')' && open_ != npos) {
                close_ = p;
            }
        }
    }

    // Without the broken_ test, "a{bc" would match "ab", because one() would read the unclosed set
    // as "bc".
    bool match() { return broken_ ? false : at(0, 0); }
    // Call after a successful match(); a failed one can leave positions from abandoned attempts.
    std::size_t start() const { return open_ != npos && close_ != npos ? start_ : text_.size(); }
    std::size_t end() const { return open_ != npos && close_ != npos ? end_ : text_.size(); }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    std::size_t next(std::size_t p)
    {
        if (pattern_[p] == '\\') {
            // The cut keeps a trailing backslash inside the pattern: in "dir\" p is 3, and 5
            // becomes 4.
            return std::min(p + 2, pattern_.size());
        }
        if (pattern_[p] == '{') {
            const std::size_t close = pattern_.find('}', p + 1 + (p + 1 < pattern_.size() && pattern_[p + 1] == '-'));
            if (close == npos) {
                broken_ = true;
                return pattern_.size();
            }
            return close + 1;
        }
        return p + 1;
    }

    // Tests one text character against the element at p. Stars and parentheses must not get here;
    // at() handles them first.
    bool one(std::size_t p, char c)
    {
        const char u = pattern_[p];
        if (u == '%') {
            return true;
        }
        if (u == '\\') {
            return c == (p + 1 < pattern_.size() ? pattern_[p + 1] : '\\');
        }
        if (u == '{') {
            const bool negated = p + 1 < pattern_.size() && pattern_[p + 1] == '-';
            const std::size_t first = p + 1 + (negated ? 1 : 0);
            const std::string_view set = pattern_.substr(first, pattern_.find('}', first) - first);
            // The second comparison inverts the answer for a negated set. An empty set "{}" thus
            // matches no character, and "{-}" matches any.
            return (set.find(c) != npos) != negated;
        }
        return u == c;
    }

    // True when the pattern from p matches the text from t through to its end.
    bool at(std::size_t p, std::size_t t)
    {
        if (p == pattern_.size()) {
            return t == text_.size();
        }
        const char u = pattern_[p];
        if (u == '*') {
            // k may equal the text's size, so a star can take an empty run at the end.
            for (std::size_t k = t; k <= text_.size(); ++k) {
                if (at(p + 1, k)) {
                    return true;
                }
            }
            return false;
        }
        if (u == '(' || u == ')') {
            // Retries overwrite these positions, and the successful path writes last. With
            // "*(a*)*" on "xaya", start_ is 0 in the first try, then 1.
            if (p == open_) {
                start_ = t;
            }
            if (p == close_) {
                end_ = t;
            }
            return at(p + 1, t);
        }
        return t < text_.size() && one(p, text_[t]) && at(next(p), t + 1);
    }

    std::string_view pattern_;
    std::string_view text_;
    std::size_t open_ = npos;
    std::size_t close_ = npos;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool broken_ = false;
};

TEST(Wildcard, AgreesWithShortestFirstBacktrackingOnRandomInputs)
{
    // Parentheses are separate pieces, so unbalanced ones occur. A lone backslash escapes the
    // first character of the next piece or ends the pattern.
    static const char* const pieces[] = {"a", "b", "*", "*", "%", "(", ")", "{ab}", "{-a}", "\\*", "\\"};
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string pattern;
        const int pattern_pieces = static_cast<int>(random() % 7);
        for (int i = 0; i < pattern_pieces; ++i) {
            pattern += pieces[random() % std::size(pieces)];
        }
        std::string text;
        const int text_length = static_cast<int>(random() % 7);
        for (int i = 0; i < text_length; ++i) {
            text += "ab*\\"[random() % 4];
        }
        Reference_matcher reference(pattern, text);
        const bool expected = reference.match();
        std::size_t start = 0;
        std::size_t end = 0;
        ASSERT_EQ(scan_wildcard_core(pattern, text, &start, &end), expected ? 1 : 0) << pattern << " ~ " << text;
        if (expected) {
            ASSERT_EQ(start, reference.start()) << pattern << " ~ " << text;
            ASSERT_EQ(end, reference.end()) << pattern << " ~ " << text;
        }
    }
}

TEST(Wildcard, ManyStarsOnALongTextStayFast)
{
    // Backtracking into every star would take exponential time here.
    const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*b";
    // The text has no 'b', so the match must fail after the stars have had their choices.
    const std::string text(20000, 'a');
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(scan_wildcard_core(pattern, text, nullptr, nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

}  // namespace
