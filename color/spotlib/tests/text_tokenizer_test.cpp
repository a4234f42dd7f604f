/*
 * Checks how a line is cut into words: at which characters, at what length, and what the caller's
 * string holds once the words run out. words_of drains a tokenizer by calling NextToken until it
 * returns false, so the table cases compare whole word lists.
 */
#include "color/spotlib/text_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/desc_literals.h"

namespace {

std::vector<std::string> words_of(const std::string& line, const char* delimiters = slib_word_delimiters)
{
    Text_tokenizer words(line, delimiters);
    std::vector<std::string> out;
    String_desc word;
    while (words.NextToken(&word)) {
        out.push_back(text_test::str_n(word));
    }
    return out;
}

}  // namespace

TEST(TextTokenizer, SplitsAtTheDelimitersAndCutsLongWords)
{
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    const std::string long_word(1500, 'x');
    const std::vector<Case> cases{
        {" a\t\tbc  ", {"a", "bc"}},
        {"", {}},
        {"    ", {}},
        {"Sample_ID\t:\tLAB_L", {"Sample_ID", ":", "LAB_L"}},
        // No delimiter is needed to end a word at 1023 bytes.
        {long_word, {std::string(1023, 'x'), std::string(477, 'x')}},
        {std::string(1023, 'y') + " z", {std::string(1023, 'y'), "z"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(words_of(c.line), c.words) << c.line.substr(0, 40);
    }
    EXPECT_EQ(words_of("a,b;c", ",;"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TextTokenizer, LeavesTheOutputAloneAtTheEndAndOwnsItsCopy)
{
    std::string line = "only";
    Text_tokenizer words(line, slib_word_delimiters);
    // The tokenizer must still yield the old text, so it cannot be reading from the caller's
    // string.
    line = "changed after construction";
    text_test::N out("before");
    String_desc word;
    ASSERT_TRUE(words.NextToken(&word));
    EXPECT_EQ(text_test::str_n(word), "only");
    EXPECT_FALSE(words.NextToken(&out));
    EXPECT_EQ(text_test::str_n(out.d), "before");
}
