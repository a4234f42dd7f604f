/*
 * Runs the formatting engines on small directive strings and compares status, written text and
 * reported length. run_n and run_w wrap the format in a descriptor, supply a buffer, call an
 * engine and pack the outcome; expect_cases sends table rows through run_n and requires success
 * from each. Formats that fail, run out of arguments or fill the buffer have tests of their own.
 * Many argument slots are built from addresses of local objects, which must live until the engine
 * returns.
 */
#include "rtl/text/fao_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/desc_literals.h"

namespace {

using text_test::view_n;
using text_test::view_w;

constexpr Cond_value not_run = 0xFFFFFFFF;

struct Engine_result {
    Cond_value status = not_run;
    std::string text;
    int length = -1;  // -1: the engine left the count alone
};

// Selects the entry point. The two differ on an empty argument list, where the cursor directives
// are copied literally by one and carried out by the other.
enum class Engine { argv, va };

Engine_result run_n(std::string_view format, Fao_arg_list args, std::int32_t capacity = 256, Engine kind = Engine::argv)
{
    const String_desc f = view_n(format);
    // At least one unit is allocated so that capacity 0 still comes with a real pointer; the
    // engine is given the unchanged capacity. The fill character shows up in the text if the count
    // covers units that were not written.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(capacity, 1)), '#');
    // A marker for "count not written", turned into length -1 below. A case must therefore not
    // produce exactly 48879 units, which would look the same.
    std::uint16_t length = 0xBEEF;
    Engine_result r;
    r.status = kind == Engine::argv ? fao_engine_argv(&f, &length, buffer.data(), capacity, args)
                                    : fao_engine_va(&f, &length, buffer.data(), capacity, args);
    if (length != 0xBEEF) {
        r.length = length;
        r.text.assign(buffer.data(), length);
    }
    return r;
}

struct Result_w {
    Cond_value status = not_run;
    std::u16string text;
};

Result_w run_w(std::u16string_view format, Fao_arg_list args, std::int32_t capacity = 256)
{
    const String_desc f = view_w(format);
    std::vector<char16_t> buffer(static_cast<std::size_t>(std::max(capacity, 1)), u'#');
    // Unlike run_n, this starts at 0, so a count the engine left alone reads as empty text and
    // only the status tells the two apart.
    std::uint16_t length = 0;
    Result_w r;
    r.status = fao_engine_argv_w(&f, &length, buffer.data(), capacity, args);
    r.text.assign(buffer.data(), length);
    return r;
}

struct Format_case {
    const char* format;
    std::vector<Fao_slot> args;
    const char* expected;
};

// Rows use the argv engine with the default capacity of 256 units.
void expect_cases(const std::vector<Format_case>& cases)
{
    for (const Format_case& c : cases) {
        const Engine_result r = run_n(c.format, c.args);
        EXPECT_EQ(r.status, cond_normal) << c.format;
        EXPECT_EQ(r.text, c.expected) << c.format;
    }
}

TEST(FaoEngine, Numbers)
{
    // Needs more than 32 bits, so a read of only the low half would print different digits. The
    // quad directives take its address, not its value.
    const std::uint64_t big = 0x123456789AULL;
    // B and W first cut the value to 8 or 16 bits: 0x1FF becomes 0xFF, printed as -1 signed and
    // 255 unsigned. In a field that is too narrow, hexadecimal and zero-filled numbers keep their
    // low digits (0x1A2 in 2 gives A2), while plain decimals turn into asterisks.
    expect_cases({
        {"!UL", {4294967295U}, "4294967295"},
        {"!SL", {-2147483647 - 1}, "-2147483648"},
        {"!XL", {26}, "0000001A"},
        {"!5XL", {26}, "0001A"},
        {"!10XL", {26}, "  0000001A"},
        {"!4XB", {0x1A}, "  1A"},
        {"!XW", {0xABCDEF}, "CDEF"},
        {"!2XL", {0x1A2}, "A2"},
        {"!2ZL", {7}, "07"},
        {"!ZL", {7}, "7"},
        {"!2ZL", {123}, "23"},
        {"!4SL", {-5}, "  -5"},
        {"!3SL", {12345}, "***"},
        {"!3UL", {12345}, "***"},
        {"!SB", {0x1FF}, "-1"},
        {"!UB", {0x1FF}, "255"},
        {"!SW", {0x18000}, "-32768"},
        {"!OL", {8}, "00000000010"},
        {"!OB", {8}, "010"},
        {"!XX", {&big}, "123456789A"},
        {"!UX", {&big}, "78187493530"},
        {"!6UL", {42}, "    42"},
    });
}

TEST(FaoEngine, TextDirectives)
{
    const String_desc abcdefg = view_n("abcdefg");
    const String_desc ab = view_n("ab");
    const String_desc wide = view_w(u"caf\u00e9");
    // The first byte is the count, so only "abc" is printed. The literal is split because a
    // hexadecimal escape would otherwise swallow the letters a to f as further digits.
    const char counted[] =
        "\x03"
        "abcdef";
    const char control[] = "a\xE9\x07\x7F\x80\xA0z";
    // AQ adds quotes when the text is empty or holds blanks, and picks single quotes when it holds
    // double ones. A width counts the quotes too: 6 leaves room for four units of "two words"
    // between them, and 1 leaves just the opening quote. AD, AF and AQ each use two slots, length
    // then text.
    expect_cases({
        {"!AS", {&abcdefg}, "abcdefg"},
        {"!5AS", {&abcdefg}, "abcde"},
        {"!5AS|", {&ab}, "ab   |"},
        {"!5RS", {&ab}, "   ab"},
        {"!AS", {&wide}, "caf\xE9"},
        {"!AZ", {"zero"}, "zero"},
        {"!AC", {counted}, "abc"},
        {"!AD", {3, "abcdef"}, "abc"},
        {"!AF", {7, control}, "a\xE9....z"},
        {"!AQ", {0, ""}, "\"\""},
        {"!AQ", {9, "two words"}, "\"two words\""},
        {"!AQ", {8, "say \"hi\""}, "'say \"hi\"'"},
        {"!AQ", {5, "plain"}, "plain"},
        {"!6AQ", {9, "two words"}, "\"two \""},
        {"!1AQ", {9, "two words"}, "\""},
        {"!3(4UL)", {1, 2, 3}, "   1   2   3"},
        {"!2(AS)", {&ab, &abcdefg}, "ababcdefg"},
    });
}

TEST(FaoEngine, RealsAndColours)
{
    // F drops trailing zeros and pads on the right; G keeps the requested decimals and pads on the
    // left. C uses four slots and leaves out zero parts: the first slot, 50.4, prints as Y50 after
    // the third, 100, as C100. Four zeros still print K0.
    expect_cases({
        {"!.2F", {3.0f}, "3"},
        {"!.2F", {12.5f}, "12.5"},
        {"!F", {50.0f}, "50"},
        {"!F", {0.333f}, "0.33"},
        {"!.F", {7.0f}, "7"},
        {"!6F|", {1.5f}, "1.5   |"},
        {"!G", {1.5f}, "1.5"},
        {"!6G", {1.5f}, "   1.5"},
        {"!7.3G", {1.5f}, "  1.500"},
        {"!7.3G", {-1.5f}, " -1.500"},
        {"!7.1G", {0.3f}, "    0.3"},
        {"!3.1G", {123.4f}, "***"},
        {"!.1G", {2.0f}, "2.0"},
        {"!F", {1.0e11f}, "********"},
        {"!C", {50.4f, 0.0f, 100.0f, 0.0f}, "C100Y50"},
        {"!C", {0.0f, 0.0f, 0.0f, 0.0f}, "K0"},
    });
}

TEST(FaoEngine, FixedAndLiteralDirectives)
{
    expect_cases({
        {"abc!", {}, "abc!"},
        {"!!", {}, "!"},
        {"!5*-", {}, "-----"},
        {"a!/b!_c!^d", {}, "a\r\nb\tc\fd"},
        {"!4_|", {}, "\t   |"},
        {"!10<abc!>|", {}, "abc       |"},
        {"!2<abcd!>", {}, "ab"},
        {"abc!>", {}, ""},
        {"!=UL !?UL", {1, 2}, "1 2"},
        {"!UL !-!UL !+!UL", {1, 2, 3}, "1 1 3"},
        {"!-!-!UL", {9}, "9"},
        {"!%I!UL", {1, 2}, "2"},
        {"!%Q!UL", {1}, "1"},
    });
}

TEST(FaoEngine, ChoiceDirectives)
{
    // The choice compares the number printed last: 1 selects the empty first branch, and other
    // values reach the else branch that adds the "s".
    const char* plural = "!UL file!1%C!%Es!%F.";
    EXPECT_EQ(run_n(plural, fao_slots(1)).text, "1 file.");
    EXPECT_EQ(run_n(plural, fao_slots(3)).text, "3 files.");
    EXPECT_EQ(run_n(plural, fao_slots(0)).text, "0 files.");
    const char* three = "!UL: !0%Cnone!1%Cone!%Emany!%F";
    EXPECT_EQ(run_n(three, fao_slots(0)).text, "0: none");
    EXPECT_EQ(run_n(three, fao_slots(1)).text, "1: one");
    EXPECT_EQ(run_n(three, fao_slots(7)).text, "7: many");
    // Directives run while literal text is suppressed.
    EXPECT_EQ(run_n("!UL!5%Cx!UL!%F", fao_slots(1, 2)).text, "12");
    // A negative number compares through its magnitude.
    EXPECT_EQ(run_n("!SL!5%C=5!%F", fao_slots(-5)).text, "-5=5");
}

TEST(FaoEngine, FileTimesAndMessages)
{
    // 5 March 2019 09:04:07.025 UTC.
    const std::uint64_t ticks = 131962502470250000ULL;
    // A FILETIME holds a 64-bit count of 100-nanosecond units in two halves, so the low 32 bits go
    // first and the high ones second.
    const win::FILETIME time{static_cast<win::DWORD>(ticks), static_cast<win::DWORD>(ticks >> 32)};
    // Sets the top bit of the 64-bit count, which is outside the range Windows converts to a date;
    // the directive then writes nothing.
    const win::FILETIME invalid{0, 0x80000000U};
    // Fields are printed day first and without leading zeros, the milliseconds included, so ".25"
    // stands for 25 milliseconds and not for a quarter of a second.
    expect_cases({
        {"!%D", {&time}, "5-3-2019 9:4:7.25"},
        {"!%T", {&time}, "9:4:7.25"},
        {"!12%T|", {&time}, "9:4:7.25    |"},
        {"[!%D]", {&invalid}, "[]"},
        {"[!%D]", {nullptr}, "[]"},
        {"!M", {zazo_vmgeterr}, "Message number 0801841A"},
        {"!10M|", {zazo_vmgeterr}, "Message nu|"},
    });
    EXPECT_EQ(run_w(u"!M", fao_slots(rms_fnf)).text, u"Message number 00018292");
}

TEST(FaoEngine, MissingArgumentsAreCopiedLiterally)
{
    // No argument list: directives that need one stay as they stand; the others still work.
    const Fao_arg_list none;
    EXPECT_EQ(run_n("!AS and !UL!/", none).text, "!AS and !UL\r\n");
    EXPECT_EQ(run_n("!-x!+", none).text, "!-x!+");
    // The number directive was copied, not printed, so there is no 1 to match and the else branch
    // adds the "s".
    EXPECT_EQ(run_n("!UL item!1%C!%Es!%F", none).text, "!UL items");
    // A list that runs out: only the directives without slots left are copied.
    EXPECT_EQ(run_n("!UL !UL", fao_slots(1)).text, "1 !UL");
    // AD needs two slots and has one; C below needs four and has three. Neither writes a part of
    // its output.
    EXPECT_EQ(run_n("!AD", fao_slots(3)).text, "!AD");
    EXPECT_EQ(run_n("!C", fao_slots(1.0f, 2.0f, 3.0f)).text, "!C");
    // The repeat needs three slots in total, so the whole group is copied even though two rounds
    // could have been filled.
    EXPECT_EQ(run_n("!3(UL)", fao_slots(1, 2)).text, "!3(UL)");
    // The variable-list engines always have a list, so the cursor directives work on an empty one.
    EXPECT_EQ(run_n("!-x!+", none, 256, Engine::va).text, "x");
    EXPECT_EQ(run_n("!UL", none, 256, Engine::va).text, "!UL");
}

TEST(FaoEngine, ArgumentsOfTheWrongKindReadAsNull)
{
    const std::uint64_t quad = 5;
    const String_desc desc = view_n("desc");
    // A slot knows what it was made from, and a directive does not reinterpret another kind: a
    // plain C string is no descriptor, wide text is no narrow text, and a pointer to a 64-bit
    // integer is no FILETIME despite the equal size. Texts and times then come out empty, numbers
    // as zero.
    expect_cases({
        {"[!AS]", {42}, "[]"},
        {"[!AS]", {"text"}, "[]"},
        {"[!AZ]", {&desc}, "[]"},
        {"[!AZ]", {u"wide"}, "[]"},
        {"[!AS]", {nullptr}, "[]"},
        {"[!XX]", {nullptr}, "[00000000]"},
        {"[!XX]", {7}, "[00000000]"},
        {"[!UL]", {&quad}, "[0]"},
        {"[!%D]", {&quad}, "[]"},
    });
}

TEST(FaoEngine, TerminatedTextsBoundEveryRead)
{
    // A length that runs past the terminator stops at it; a counted text is cut there too.
    expect_cases({
        {"[!AD]", {100, "abc"}, "[abc]"},
        {"[!AF]", {-1, "abc"}, "[abc]"},
        {"[!AC]",
         {"\x7F"
          "ab"},
         "[ab]"},
        {"[!AC]", {""}, "[]"},
    });
    // A buffer is trusted for its length, terminator or not.
    const char units[] = {'x', '\0', 'y'};
    // The zero in the middle is printed like other units. The expected string needs its explicit
    // length of 5, since construction from a plain literal would stop at that zero.
    EXPECT_EQ(run_n("[!AD]", fao_slots(3, Fao_slot::buffer(units))).text, std::string("[x\0y]", 5));
    // The count of 2 ends the text before 'r', and the array has no terminator to fall back on.
    const char counted[] = {2, 'p', 'q', 'r'};
    EXPECT_EQ(run_n("[!AC]", fao_slots(Fao_slot::buffer(counted))).text, "[pq]");
}

TEST(FaoEngine, MalformedDirectives)
{
    // Three slots are supplied because a missing argument merely copies a directive; the failure
    // here has to come from the form of the directive itself.
    for (const char* format : {"abc!12", "!5", "!%", "!(", "!5(UL", "!(4UL", "!Q", "!A", "!.5", "!*-", "!<", "!<x!>",
                               "bad!(", "!=", "!3(4UL]"}) {
        const Engine_result r = run_n(format, fao_slots(1, 2, 3));
        EXPECT_EQ(r.status, cond_bad_param) << format;
        // The count stays unwritten even when literal text such as "abc" comes first, so a caller
        // must check the status before using the length.
        EXPECT_EQ(r.length, -1) << format;
    }
}

TEST(FaoEngine, FullOutput)
{
    // What fitted stays written and is counted.
    Engine_result r = run_n("abcdefgh", {}, 5);
    EXPECT_EQ(r.status, cond_buffer_full);
    EXPECT_EQ(r.text, "abcde");
    // A width beyond the room fails before anything of the directive is written.
    r = run_n("ab!10AS", fao_slots("x"), 8);
    // Two of the 8 units are taken, which leaves 6 for a field of 10.
    EXPECT_EQ(r.status, cond_buffer_full);
    EXPECT_EQ(r.text, "ab");
    // A line break with room for one unit writes the carriage return.
    r = run_n("ab!/", {}, 3);
    EXPECT_EQ(r.status, cond_buffer_full);
    EXPECT_EQ(r.text, "ab\r");
    // A text without width writes what fits; a number is all or nothing.
    r = run_n("!AZ", fao_slots("abcdef"), 4);
    EXPECT_EQ(r.text, "abcd");
    // After "ab" two units are left for five digits. None is written, as a cut number would read
    // as a different value.
    r = run_n("ab!UL", fao_slots(12345), 4);
    EXPECT_EQ(r.status, cond_buffer_full);
    EXPECT_EQ(r.text, "ab");
    // Capacity 0 and a null buffer write nothing.
    std::uint16_t length = 7;
    const String_desc f = view_n("x");
    // A null buffer counts as no room whatever capacity is passed. The length starts at 7 so that
    // the 0 below must come from the engine.
    EXPECT_EQ(fao_engine_argv(&f, &length, nullptr, 10, {}), cond_buffer_full);
    EXPECT_EQ(length, 0);
    // An empty format needs no room, so capacity 0 is not an error by itself.
    r = run_n("", {}, 0);
    EXPECT_EQ(r.status, cond_normal);
}

TEST(FaoEngine, HugeCountsWidthsAndPrecisionsStayInBounds)
{
    // Counts saturate instead of overflowing and then fail the room test.
    Engine_result r = run_n("!99999999999999999999UL", fao_slots(1), 100);
    EXPECT_EQ(r.status, cond_buffer_full);
    // Wide real fields are right-aligned beyond the 1024-unit work buffer.
    r = run_n("!5000.3G", fao_slots(1.5f), 6000);
    ASSERT_EQ(r.status, cond_normal);
    // "1.500" takes the last 5 of 5000 units, hence the start at 4995.
    EXPECT_EQ(r.text.size(), 5000U);
    EXPECT_EQ(r.text.substr(4995), "1.500");
    EXPECT_EQ(r.text.find_first_not_of(' '), 4995U);
    r = run_n("!5000F|", fao_slots(2.5f), 6000);
    ASSERT_EQ(r.status, cond_normal);
    EXPECT_EQ(r.text.size(), 5001U);
    // A huge precision is clamped by the number routines, and the text still fits the work buffer.
    r = run_n("!.99999G", fao_slots(1.5f), 6000);
    // Only the start is compared, so the number of decimals left after clamping is not fixed here.
    ASSERT_EQ(r.status, cond_normal);
    EXPECT_EQ(r.text.substr(0, 4), "1.50");
    r = run_n("!.99999F", fao_slots(1.5f), 100);
    EXPECT_EQ(r.text, "1.5");
    // Repeats of directives that write nothing cost nothing.
    r = run_n("!2000000000(0*x)!2000000000(-)!2000000000(+)ok", fao_slots(1), 100);
    // The repeat counts are two thousand million each, so working through the rounds one by one
    // would show as a very long run.
    EXPECT_EQ(r.status, cond_normal);
    EXPECT_EQ(r.text, "ok");
    // Capacities above what a 16-bit count holds are clamped to it.
    std::vector<char> big(70000);
    std::uint16_t length = 0;
    const String_desc g = view_n("!65535*a");
    // 65535 is the largest value the 16-bit count can hold; a capacity of 70000 taken unclamped
    // into 16 bits would wrap to 4464.
    EXPECT_EQ(fao_engine_argv(&g, &length, big.data(), 70000, {}), cond_normal);
    EXPECT_EQ(length, 65535);
}

TEST(FaoEngine, WideEngine)
{
    const String_desc narrow = view_n("caf\xE9");
    // In wide text the count is one 16-bit unit: 3 selects "xyz" and leaves out the 'w' before the
    // terminator.
    const char16_t counted[] = {3, u'x', u'y', u'z', u'w', 0};
    Result_w r = run_w(u"!AS|!6RZ|!AC|!XL|!.2F", fao_slots(&narrow, u"\u20ac!", counted, 255, 0.5f));
    EXPECT_EQ(r.status, cond_normal);
    EXPECT_EQ(r.text, u"caf\u00e9|    \u20ac!|xyz|000000FF|0.5");
    // The wide form also replaces U+00FF with a dot, although the narrow form keeps a high byte
    // such as 0xE9.
    r = run_w(u"!AF", fao_slots(3, u"a\u0100\u00ff"));
    EXPECT_EQ(r.text, u"a..");
    r = run_w(u"!3*\u00e9!/", {});
    EXPECT_EQ(r.text, u"\u00e9\u00e9\u00e9\r\n");
    EXPECT_EQ(run_w(u"bad!(", {}).status, cond_bad_param);
}

TEST(FaoEngine, FormatOfTheWrongWidthIsRefused)
{
    const String_desc wide = view_w(u"!UL");
    char buffer[16];
    std::uint16_t length = 0;
    EXPECT_EQ(fao_engine_argv(&wide, &length, buffer, 16, fao_slots(1)), cond_bad_param);
    // A null format behaves like an empty one and succeeds, whereas a format of the other width is
    // refused.
    EXPECT_EQ(fao_engine_argv(nullptr, &length, buffer, 16, {}), cond_normal);
    EXPECT_EQ(length, 0);
}

TEST(FaoEngine, ReadCount)
{
    std::size_t position = 1;
    // Reading starts at the given position and leaves it on the first unit that is no digit, here
    // index 4. Called again there, it returns -1 and does not move.
    EXPECT_EQ(fao_read_count("x123y", 5, &position), 123);
    EXPECT_EQ(position, 4U);
    EXPECT_EQ(fao_read_count("x123y", 5, &position), -1);
    EXPECT_EQ(position, 4U);
    position = 0;
    // The value stops at the 32-bit maximum, but all 11 digits are still consumed, so parsing
    // resumes after the number and not inside it.
    EXPECT_EQ(fao_read_count("99999999999", 11, &position), 2147483647);
    EXPECT_EQ(position, 11U);
    position = 0;
    EXPECT_EQ(fao_read_count_w(u"2147483648", 10, &position), 2147483647);
    position = 0;
    // The length bounds the read: the 2 lies beyond it and is ignored.
    EXPECT_EQ(fao_read_count("12", 1, &position), 1);
}

TEST(FaoEngine, RunsOnSeveralThreadsAtOnce)
{
    // Every run keeps its state to itself: threads formatting at once each get their own text.
    std::vector<std::thread> threads;
    // One element per thread, so the threads never write the same object and need no lock. The
    // check runs on the main thread after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it; failures is shared by reference and
        // outlives the threads through the joins below.
        threads.emplace_back([t, &failures]() {
            const String_desc name = view_n("tile");
            for (int i = 0; i < 2000; ++i) {
                const float real = 0.5f * static_cast<float>(t);
                // The choice tests i, the number printed last before it, so " one" appears in the
                // round with i equal to 1 and does not depend on t.
                const Engine_result r = run_n("!AS_!UL_!UL!1%C one!%F !.2F", fao_slots(&name, t, i, real));
                const char* real_text = t == 0 ? "0" : t == 1 ? "0.5" : t == 2 ? "1" : "1.5";
                const std::string expected =
                    "tile_" + std::to_string(t) + "_" + std::to_string(i) + (i == 1 ? " one " : " ") + real_text;
                if (r.text != expected) {
                    ++failures[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // Joining makes the counts visible to the check, and a std::thread destroyed while still
        // joinable would end the program.
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
