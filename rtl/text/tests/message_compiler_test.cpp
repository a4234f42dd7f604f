/*
 * Tests the compiler that turns message source files into condition values, keys and texts.
 * compile writes a source to a file and runs msg_compile_file on it; the two callbacks gather the
 * messages and the status of the lines in a Collected, which the tests then inspect. The facility,
 * its prefix, the default severity and the counter outlive a single compile. The fixture therefore
 * resets them around each test, while several compiles within one test build on each other.
 */
#include "rtl/text/message_compiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "rtl/text/message_compiler_internal.h"
#include "rtl/text/tests/message_test_support.h"
#include "tests/support/desc_literals.h"

namespace {

using msg_test::Message_folder;
using text_test::str_n;
using text_test::str_w;
using text_test::view_w;

struct Message {
    Cond_value value;
    std::string prefix;
    std::string key;
    std::u16string text;
};

struct Line {
    Cond_value status;
    std::u16string file;
    std::uint32_t number;
    std::u16string text;
};

struct Collected {
    std::vector<Message> messages;
    std::vector<Line> lines;
    Cond_value answer = 1;  // what the message callback returns
};

Cond_value collect_message(void* context, Cond_value value, const String_desc* prefix, const String_desc* key,
                           std::span<const char16_t> text)
{
    auto* c = static_cast<Collected*>(context);
    // The descriptors and the span are copied into strings here, so the tests do not depend on how
    // long the compiler keeps them.
    c->messages.push_back({value, str_n(*prefix), str_n(*key), std::u16string(text.begin(), text.end())});
    return c->answer;
}

Cond_value collect_line(void* context, Cond_value status, const String_desc* file, std::uint32_t number,
                        std::span<const char16_t> line)
{
    static_cast<Collected*>(context)->lines.push_back({status, str_w(*file), number, {line.begin(), line.end()}});
    return 1;
}

// The units with a byte-order mark, in the byte order asked for.
std::string utf16_bytes(std::u16string_view text, bool little_endian)
{
    // The mark U+FEFF follows the same order as the text: FF FE when the low byte comes first.
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : text) {
        const auto low = static_cast<char>(u & 0xFF);
        const auto high = static_cast<char>(u >> 8);
        // Braces make a string of two characters; parentheses would take the first as a repeat
        // count. U+20AC gives AC 20 in little-endian order and 20 AC otherwise.
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

class MessageCompiler : public ::testing::Test {
protected:
    // The state belongs to no object, so it is cleared before a test to get known defaults and
    // again afterwards to leave nothing to tests outside this fixture.
    void SetUp() override { msg_compiler::reset_facility_state(); }
    void TearDown() override { msg_compiler::reset_facility_state(); }

    // Compiles the text as the file "main.msg"; the result of msg_compile_file goes to *result.
    Collected compile(std::string_view text, int* result = nullptr, String_desc* error = nullptr)
    {
        // write returns the path of the file. A later compile in the same test uses the same name
        // again, but the facility state runs on.
        return compile_file(folder_.write("main.msg", text), result, error);
    }

    static Collected compile_file(const std::u16string& path, int* result = nullptr, String_desc* error = nullptr)
    {
        Collected c;
        const String_desc name = view_w(path);
        // name is a view of path, which has to live through this call. The Collected travels as an
        // untyped context that both callbacks cast back.
        const int r = msg_compile_file(&name, error, collect_message, collect_line, &c);
        if (result != nullptr) {
            *result = r;
        }
        return c;
    }

    // The bare counter, without the bit that a facility adds to its message numbers: after .BASE
    // 16 it is 16.
    static std::uint32_t counter() { return msg_compiler::facility_state().counter; }

    Message_folder folder_;
};

TEST_F(MessageCompiler, MessageLineGivesItsValuePrefixKeyAndText)
{
    int result = 0;
    const Collected c = compile(
        ".FACILITY ZAZO,1 /PREFIX=ZAZO_\n.BASE 4227\nVMGETERR <Out of memory> /ERROR\n"
        "NEXT <Next one>\n",
        &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(c.messages.size(), 2U);
    // The upper half, 0x801, is facility 1 with bit 11 set. The lower half is message number 4227
    // (0x1083) shifted left by 3 bits, 0x8418, plus 2 for the severity ERROR.
    EXPECT_EQ(c.messages[0].value, 0x0801841AU);
    EXPECT_EQ(c.messages[0].prefix, "zazo_");
    EXPECT_EQ(c.messages[0].key, "vmgeterr");
    EXPECT_EQ(c.messages[0].text, u"Out of memory");
    EXPECT_EQ(cond_message_number(c.messages[1].value), 4228U);
    // Directives are reported as well as messages. The line end after the fourth line does not
    // begin a fifth.
    ASSERT_EQ(c.lines.size(), 4U);
    for (const Line& line : c.lines) {
        EXPECT_EQ(line.status, 1U);
    }
    EXPECT_EQ(c.lines[2].text, u"VMGETERR <Out of memory> /ERROR");
    EXPECT_EQ(c.lines[2].number, 3U);
}

TEST_F(MessageCompiler, SeverityComesFromTheQualifierElseTheDefault)
{
    const Collected c = compile(
        ".FACILITY T,2\n.SEVERITY ERROR\nA <a>\nB <b> /WARNING\n.SEV F\nC <c>\n"
        "D <d> /I\nE <e> /S\nF <f> /SE\n");
    ASSERT_EQ(c.messages.size(), 6U);
    // A takes the default ERROR (2), B its own warning (0), C the new default F (4), D information
    // (3), E success (1) and F severe (4). One more letter matters: /S gives 1 and /SE gives 4.
    const std::uint32_t expected[] = {2, 0, 4, 3, 1, 4};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(cond_severity(c.messages[i].value), expected[i]) << c.messages[i].key;
    }
}

TEST_F(MessageCompiler, MessageQualifiers)
{
    // Qualifiers can be shortened and can follow the text without a blank, as in /FAO=1/E. /IDENT
    // replaces the name as the key, and a ! behind the qualifiers begins a comment.
    const Collected c = compile(
        ".FACILITY T,2\nA <a> /FAO_COUNT=2 /USER_VALUE=7 /IDENT=OTHER_NAME ! note\n"
        "B \"b\"/FAO=1/E\n");
    ASSERT_EQ(c.messages.size(), 2U);
    EXPECT_EQ(c.messages[0].key, "other_name");
    EXPECT_EQ(c.messages[1].key, "b");
    EXPECT_EQ(cond_severity(c.messages[1].value), 2U);
    EXPECT_EQ(c.lines[1].status, 1U);
}

TEST_F(MessageCompiler, BaseExpressions)
{
    struct Case {
        const char* expression;
        std::uint32_t value;
    };
    // Values are signed and 32 bits wide: -1@4 is -16 or 0xFFFFFFF0, -7/2 is cut towards zero to
    // -3, and 4294967297 wraps to 1. @ shifts left, or right for a negative count, so 64@-2 is 16.
    const Case cases[] = {
        {"^X10", 16},
        {"^x1f", 31},  // read in upper case
        {"^O17", 15},
        {"^D12", 12},
        {"2*(3+4)", 14},
        {"-1@4", 0xFFFFFFF0},
        {"64@-2", 16},
        {"1@33", 2},     // the shift counts modulo 32
        {"10-2-3", 11},  // operators group to the right
        {"8/3", 2},
        {"-7/2", 0xFFFFFFFD},
        {"++5", 5},
        {"--5", 5},
        {" ( 1 + 2 ) * 3 ", 9},
        {"((((((((1))))))))", 1},
        {"4294967297", 1},
        {"-2147483648/1", 0x80000000},
    };
    for (const Case& c : cases) {
        const Collected collected = compile(std::string(".BASE ") + c.expression + "\n");
        ASSERT_EQ(collected.lines.size(), 1U);
        EXPECT_EQ(collected.lines[0].status, 1U) << c.expression;
        EXPECT_EQ(counter(), c.value) << c.expression;
    }
}

// A division by zero, or the one quotient that does not fit, would trap: the line is a syntax error
// instead and the counter stays.
TEST_F(MessageCompiler, BadBaseExpressionsAreSyntaxErrors)
{
    // Eight nested brackets parse in the test above; a hundred are refused.
    const std::string too_deep = std::string(100, '(') + "1" + std::string(100, ')');
    for (const std::string& expression : std::initializer_list<std::string>{
             "1/0", "5/(2-2)", "(-2147483648)/-1", "-2147483648/(0-1)", "1+", "(1", "^O8", "^X", "2 3", "", too_deep}) {
        // The first .BASE sets 77, so a refused second one that stored something all the same
        // would show in the counter.
        const Collected c = compile(std::string(".BASE 77\n.BASE ") + expression + "\n");
        ASSERT_EQ(c.lines.size(), 2U);
        EXPECT_EQ(c.lines[1].status, cond_parse_syntax) << expression.substr(0, 20);
        EXPECT_EQ(counter(), 77U) << expression.substr(0, 20);
    }
}

TEST_F(MessageCompiler, TextsKeepTheirCaseAndTheOtherDelimiter)
{
    // The delimiter that opens a text decides which one closes it, so the other kind is an
    // ordinary character inside. Blanks within the delimiters are kept, while the key is folded to
    // lower case.
    const Collected c = compile(".FACILITY T,2\nA \"a<b\"\nB <say \"hi\">\nc < x >\n");
    ASSERT_EQ(c.messages.size(), 3U);
    EXPECT_EQ(c.messages[0].text, u"a<b");
    EXPECT_EQ(c.messages[1].text, u"say \"hi\"");
    EXPECT_EQ(c.messages[2].key, "c");
    EXPECT_EQ(c.messages[2].text, u" x ");
}

TEST_F(MessageCompiler, FacilityPrefixAndValueBits)
{
    struct Case {
        const char* directive;
        const char* prefix;
        Cond_value value;  // of the first message after it, severity 0
    };
    // A plain facility sets bit 11 (0x800) in its number and bit 12 (0x1000) in its message
    // numbers. /SYSTEM leaves out the first and also the $ of the default prefix; /SHARED leaves
    // out the second. The number may come after a comma, a blank or empty fields.
    const Case cases[] = {
        {".FACILITY ABC,3", "abc$_", cond_make(0x803, 0x1001, 0)},
        {".FACILITY /SYSTEM ABC 3", "abc_", cond_make(3, 0x1001, 0)},
        {".FACILITY XYZ,,,5 /SHARED", "xyz$_", cond_make(0x805, 1, 0)},
        {".FAC /SYS /SHA /PREFIX=Q__ Q,0", "q__", cond_make(0, 1, 0)},
        {".FACILITY BIG,4097", "big$_", cond_make(0x801, 0x1001, 0)},  // the number modulo 2^12
    };
    for (const Case& c : cases) {
        // State runs on from case to case, so message number 1 in each of them also shows that
        // .FACILITY restarts the counter.
        const Collected collected = compile(std::string(c.directive) + "\nM <m>\n");
        ASSERT_EQ(collected.messages.size(), 1U) << c.directive;
        EXPECT_EQ(collected.messages[0].prefix, c.prefix) << c.directive;
        EXPECT_EQ(collected.messages[0].value, c.value) << c.directive;
    }
}

TEST_F(MessageCompiler, FacilityStateLivesOnAndFailedDirectivesChangeNothing)
{
    // Before any FACILITY: number 0 with bit 11, empty prefix.
    Collected c = compile("A <a>\n");
    ASSERT_EQ(c.messages.size(), 1U);
    EXPECT_EQ(c.messages[0].prefix, "");
    EXPECT_EQ(cond_facility(c.messages[0].value), 0x800U);

    // Run for what it leaves behind: facility 1, prefix one_, severity 2 and counter 10.
    compile(".FACILITY ONE,1 /PREFIX=ONE_\n.SEVERITY ERROR\n.BASE 10\n");
    // The first directive lacks a number, the second has an empty prefix and the third names an
    // unknown severity. Each is refused as a whole, the valid number 3 included, so B is still
    // number 10 (0x100A with bit 12) of facility 1.
    c = compile(".FACILITY TWO /PREFIX=TWO_\n.FACILITY THREE,3 /PREFIX=\n.SEVERITY LOUD\nB <b>\n");
    EXPECT_EQ(c.lines[0].status, cond_parse_syntax);
    EXPECT_EQ(c.lines[1].status, cond_parse_syntax);
    EXPECT_EQ(c.lines[2].status, cond_parse_syntax);
    ASSERT_EQ(c.messages.size(), 1U);
    EXPECT_EQ(c.messages[0].prefix, "one_");
    EXPECT_EQ(c.messages[0].value, cond_make(0x801, 0x100A, 2));
}

TEST_F(MessageCompiler, LinesThatDoNotParseAreSkipped)
{
    // Blank lines, comments and known directives count as accepted even where they produce
    // nothing. A missing name, a missing text, an unclosed text or junk behind the text makes the
    // line a syntax error, and so TRAIL gives no message although its text is complete.
    const Collected c = compile(
        "\n   \n! comment\n.IDENT 'x'\n.PAGE\n.TITLE Some title\n.LITERAL A=1, B C=2\n.FACILITY T,2\n"
        "<no name>\nNOTEXT\nOPEN <not closed\nAFTER < kept >\nTRAIL <t> junk\n.UNKNOWN\n\fFEED <f>\n");
    const Cond_value expected[] = {1,
                                   1,
                                   1,
                                   1,
                                   1,
                                   1,
                                   1,
                                   1,
                                   cond_parse_syntax,
                                   cond_parse_syntax,
                                   cond_parse_syntax,
                                   1,
                                   cond_parse_syntax,
                                   cond_parse_syntax,
                                   1};
    ASSERT_EQ(c.lines.size(), std::size(expected));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(c.lines[i].status, expected[i]) << "line " << i + 1;
    }
    ASSERT_EQ(c.messages.size(), 2U);
    // The unclosed text before does not leave blanks significant for the next line.
    EXPECT_EQ(c.messages[0].key, "after");
    EXPECT_EQ(c.messages[0].text, u" kept ");
    EXPECT_EQ(c.messages[1].key, "feed");
    // The form feed is skipped when the line is parsed but stays in the reported text.
    EXPECT_EQ(c.lines[14].text, u"\fFEED <f>");
}

TEST_F(MessageCompiler, CallbackStatusIsTheLineStatus)
{
    Collected c;
    // A status other than 1, which the two message lines can have only from the callback. The
    // compile goes on regardless and still returns 1.
    c.answer = 0x0801841A;
    const std::u16string path = folder_.write("main.msg", ".FACILITY T,2\nA <a>\nB <b> ! why\n");
    const String_desc name = view_w(path);
    EXPECT_EQ(msg_compile_file(&name, nullptr, collect_message, collect_line, &c), 1);
    ASSERT_EQ(c.lines.size(), 3U);
    EXPECT_EQ(c.lines[1].status, 0x0801841AU);
    EXPECT_EQ(c.lines[2].status, 0x0801841AU);
    EXPECT_EQ(c.messages.size(), 2U);  // one call per line, also when it refuses
}

TEST_F(MessageCompiler, LineEndsAndEncodings)
{
    struct Case {
        const char* name;
        // A std::string, because ASCII text in UTF-16 contains zero bytes, which would end a plain
        // C string.
        std::string bytes;
        std::u16string text;
    };
    // Each source has the same four lines, so a carriage return and line feed counted twice would
    // give a fifth, and a last line without a line end must still be read. Bytes without a mark
    // are read as Windows-1252, where 0x80 is the euro sign. With the UTF-8 mark C3 A4 becomes one
    // unit and F0 9F 98 80 a surrogate pair.
    const Case cases[] = {
        {"lf-crlf-cr", std::string(".FACILITY T,2\r\nA <x>\rB <y>\nC <\xE4>"), u"\u00E4"},
        {"ansi", std::string(".FACILITY T,2\nA <x>\nB <y>\nC <\xE4\x80>"), u"\u00E4\u20AC"},
        {"utf8 without mark reads as ansi", std::string(".FACILITY T,2\nA <x>\nB <y>\nC <\xC3\xA4>"), u"\u00C3\u00A4"},
        {"utf8", std::string("\xEF\xBB\xBF.FACILITY T,2\nA <x>\nB <y>\nC <\xC3\xA4\xF0\x9F\x98\x80>\n"),
         u"\u00E4\U0001F600"},
        {"utf16le", utf16_bytes(u".FACILITY T,2\nA <x>\r\nB <y>\nC <\u20AC>\r", true), u"\u20AC"},
        {"utf16be", utf16_bytes(u".FACILITY T,2\nA <x>\nB <y>\nC <\u20AC>", false), u"\u20AC"},
    };
    for (const Case& c : cases) {
        const Collected collected = compile(c.bytes);
        ASSERT_EQ(collected.lines.size(), 4U) << c.name;
        ASSERT_EQ(collected.messages.size(), 3U) << c.name;
        EXPECT_EQ(collected.messages[0].text, u"x") << c.name;
        EXPECT_EQ(collected.messages[1].text, u"y") << c.name;
        EXPECT_EQ(collected.messages[2].text, c.text) << c.name;
    }
}

// A line longer than the limit is one bad line: its tail is not read as lines of its own.
TEST_F(MessageCompiler, OverlongLineIsOneSyntaxError)
{
    // This begins with a real line end, so B is a line in its own right and must still be compiled
    // after the overlong one.
    const std::string tail = "\nB <b>";
    const std::string line = "A <" + std::string(msg_line_units_max, 'x') + ">" + tail;
    const Collected c = compile(".FACILITY T,2\n" + line + "\n");
    ASSERT_EQ(c.lines.size(), 3U);
    EXPECT_EQ(c.lines[1].status, cond_parse_syntax);
    // The line is 4 units longer than the limit, for the name, the blank and the two delimiters,
    // and is reported cut to the limit.
    EXPECT_EQ(c.lines[1].text.size(), msg_line_units_max);
    ASSERT_EQ(c.messages.size(), 1U);
    EXPECT_EQ(c.messages[0].key, "b");

    // Exactly the limit still parses.
    const std::string fits = "A <" + std::string(msg_line_units_max - 4, 'x') + ">";
    EXPECT_EQ(compile(".FACILITY T,2\n" + fits).messages.size(), 1U);
}

TEST_F(MessageCompiler, FileThatCannotBeOpened)
{
    String_desc error(dsc_type_w);
    // Starts at 1, so the 0 below must come from the failed open.
    int result = 1;
    const Collected c = compile_file(folder_.path("missing.msg"), &result, &error);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(c.lines.empty());
    EXPECT_EQ(str_w(error), u"Failed to open message file " + folder_.path("missing.msg") + u".\n");
}

TEST_F(MessageCompiler, IncludesAreRelativeToTheOutermostFile)
{
    // deeper.msg lies beside outer.msg and not in sub, and is found there although sub/inner.msg
    // asks for it. Its .END closes that file alone: NOT_READ is dropped, while AFTER_DEEPER in the
    // including file is still compiled.
    folder_.write("sub/inner.msg", "INNER <i>\n.INCLUDE \"deeper.msg\"\nAFTER_DEEPER <a>\n");
    folder_.write("deeper.msg", "DEEPER <d>\n.END\nNOT_READ <n>\n");
    // A missing include adds to the error text, but the compile goes on and succeeds. .INC is
    // short for INCLUDE, whereas .I is taken for an identification, so that line includes nothing.
    const std::u16string outer = folder_.write("outer.msg",
                                               ".FACILITY T,2\n.INCLUDE \"sub/inner.msg\"\n"
                                               ".INC \"missing.msg\"\n.I is an ident\nOUTER <o>\n.END\n"
                                               "GONE <g>\n");
    String_desc error(dsc_type_w);
    int result = 0;
    const Collected c = compile_file(outer, &result, &error);
    EXPECT_EQ(result, 1);
    std::vector<std::string> keys;
    for (const Message& m : c.messages) {
        keys.push_back(m.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"inner", "deeper", "after_deeper", "outer"}));
    EXPECT_EQ(str_w(error), u"Failed to open message file " + folder_.path("missing.msg") + u".\n");
    // Each line is counted in its own file.
    ASSERT_GE(c.lines.size(), 3U);
    EXPECT_EQ(c.lines[2].file, folder_.path("sub/inner.msg"));
    EXPECT_EQ(c.lines[2].number, 1U);
}

TEST_F(MessageCompiler, IncludeChainsStopAtTheDepthLimit)
{
    // Each file gives one message and includes the next, so the messages count the files that were
    // opened. f0 to f9 make ten; f10 exists too but is refused, and f9 alone reports the limit.
    for (int i = 0; i < 12; ++i) {
        folder_.write("f" + std::to_string(i) + ".msg",
                      "M" + std::to_string(i) + " <m>\n.INCLUDE \"f" + std::to_string(i + 1) + ".msg\"\n");
    }
    String_desc error(dsc_type_w);
    const Collected c = compile_file(folder_.path("f0.msg"), nullptr, &error);
    ASSERT_EQ(c.messages.size(), msg_include_depth_max);
    EXPECT_EQ(c.messages.back().key, "m9");
    std::size_t limited = 0;
    for (const Line& line : c.lines) {
        if (line.status == cond_include_limit) {
            ++limited;
            EXPECT_EQ(line.file, folder_.path("f9.msg"));
        }
    }
    EXPECT_EQ(limited, 1U);
    EXPECT_NE(str_w(error).find(u"f10.msg"), std::u16string::npos);
}

TEST_F(MessageCompiler, IncludeCyclesEnd)
{
    // A file that includes itself once nests to the depth limit, then unwinds.
    folder_.write("self.msg", ".INCLUDE \"self.msg\"\nM <m>\n");
    Collected c = compile_file(folder_.path("self.msg"));
    // The include stands before M, so the messages come while the nested copies return, one for
    // each level.
    EXPECT_EQ(c.messages.size(), msg_include_depth_max);

    // One that includes itself twice would double its work with every level: the total is bounded.
    folder_.write("twice.msg", ".INCLUDE \"twice.msg\"\n.INCLUDE \"twice.msg\"\nM <m>\n");
    c = compile_file(folder_.path("twice.msg"));
    // With the depth of ten as the sole bound, two includes per file would open 2 to the 10th less
    // 1, that is 1023 files. The added 1 makes room for the outermost file, which no include
    // opened.
    EXPECT_LE(c.messages.size(), msg_include_total_max + 1);
    EXPECT_GT(c.messages.size(), msg_include_depth_max);
}

}  // namespace
