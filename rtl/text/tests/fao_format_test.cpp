#include "rtl/text/fao_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rtl/text/fao_date_text.h"
#include "rtl/text/message_lookup.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::owned_n;
using text_test::str_n;
using text_test::str_w;
using text_test::view_n;

TEST(FaoFormat, ArgumentsOrNone)
{
    String_desc out;
    EXPECT_EQ(str_n(*fao_format(&out, "!UL items")), "!UL items");
    EXPECT_EQ(str_n(*fao_format(&out, "!UL items", 7)), "7 items");
    const String_desc base = view_n("B");
    EXPECT_EQ(str_n(*fao_format(&out, "!AS_t_!UL_!UL.jpg", &base, 3, 5)), "B_t_3_5.jpg");
    EXPECT_EQ(str_n(*fao_format(&out, "!AS!5XL!UL", base, 0x1F2, 4U)), "B001F24");
    String_desc wide(dsc_type_w);
    EXPECT_EQ(str_w(*fao_format_w(&wide, u"P!UL R!UL C!UL", 1, 2, 3)), u"P1 R2 C3");
    EXPECT_EQ(str_w(*fao_format_noargs_w(&wide, u"!_tab")), u"\ttab");
    const String_desc format = view_n("!SL pages, !.2F done");
    EXPECT_EQ(str_n(*fao_format_desc(&out, &format, -3, 12.5f)), "-3 pages, 12.5 done");
    EXPECT_EQ(str_n(*fao_format_desc_noargs(&out, &format)), "!SL pages, !.2F done");
}

TEST(FaoFormat, MalformedFormatGivesTheFormatItself)
{
    String_desc out = owned_n("old");
    EXPECT_EQ(str_n(*fao_format(&out, "bad!(", 1)), "bad!(");
    EXPECT_EQ(str_n(*fao_format(&out, "abc!12")), "abc!12");
    String_desc wide(dsc_type_w);
    EXPECT_EQ(str_w(*fao_format_w(&wide, u"!Q", 1)), u"!Q");
    // A format of the other width is never copied as if it were of this one.
    const String_desc narrow = view_n("!Q");
    EXPECT_EQ(str_w(*fao_format_desc_w(&wide, &narrow, 1)), u"");
}

TEST(FaoFormat, BufferGrowsUpTo32768Units)
{
    String_desc out;
    for (const int n : {1023, 1024, 1025, 4097, 32768}) {
        const std::string format = "!" + std::to_string(n) + "*x";
        fao_format(&out, format.c_str(), 0);
        EXPECT_EQ(str_n(out), std::string(static_cast<std::size_t>(n), 'x')) << n;
    }
    // Longer than the largest buffer: the format text itself, not a cut result.
    fao_format(&out, "!32769*x", 0);
    EXPECT_EQ(str_n(out), "!32769*x");
    fao_format(&out, "!32768*xy", 0);
    EXPECT_EQ(str_n(out), "!32768*xy");
}

TEST(FaoFormat, LongFormatsAndAliasedOutput)
{
    // A terminated format beyond 65535 units rides in a long-text descriptor; its result would exceed
    // the largest buffer, so the format comes back whole.
    const std::string huge(70000, 'a');
    String_desc out;
    fao_format(&out, huge.c_str(), 1);
    EXPECT_EQ(dsc_length_n(&out), 70000U);
    // The output may be the format, or an argument.
    String_desc self = owned_n("<!AS>");
    fao_format_desc(&self, &self, &self);
    EXPECT_EQ(str_n(self), "<<!AS>>");
    String_desc bad = owned_n("x!(");
    fao_format_desc(&bad, &bad, 1);
    EXPECT_EQ(str_n(bad), "x!(");
}

TEST(FaoFormat, MessageFrontEnds)
{
    String_desc out;
    String_desc wide(dsc_type_w);
    // Nothing is loaded: the fallback text is the format, and it holds a directive of its own.
    EXPECT_EQ(str_n(*fao_format_msg(&out, zazo_vmgeterr)), "Message number 0801841A");
    EXPECT_EQ(str_w(*fao_format_msg_w(&wide, zazo_errcrefil, 1)), u"Message number 0801843A");
    EXPECT_EQ(str_w(*fao_format_msg_2args_w(&wide, rms_fnf, 1, 2)), u"Message number 00018292");
    EXPECT_EQ(str_n(*fao_format_msg_noargs(&out, 1)), "Message number 00000001");
}

Cond_value test_hook(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity)
{
    std::u16string text;
    if (value == zazo_errcrefil) {
        text = u"cannot create !AS (!UL)";
    } else if (value == zazo_link_date) {
        text = u"!AS!AS!AS!AS!AS!AS!AS!AS";
    } else {
        return 0;
    }
    const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity));
    std::copy_n(text.begin(), n, buffer);
    *length = static_cast<std::uint16_t>(n);
    return 1;
}

class FaoFormatWithTexts : public ::testing::Test {
protected:
    void SetUp() override { msg_set_lookup_hook(test_hook); }
    void TearDown() override
    {
        msg_set_lookup_hook(nullptr);
        msg_set_application(0, 0);
    }
};

TEST_F(FaoFormatWithTexts, MessageTextIsTheFormat)
{
    const String_desc path = view_n("C:\\x");
    String_desc out;
    String_desc wide(dsc_type_w);
    EXPECT_EQ(str_n(*fao_format_msg(&out, zazo_errcrefil, &path, 5)), "cannot create C:\\x (5)");
    EXPECT_EQ(str_w(*fao_format_msg_4args_w(&wide, zazo_errcrefil, &path, 6, 0, 0)), u"cannot create C:\\x (6)");
    EXPECT_EQ(str_n(*fao_format_msg_8args(&out, zazo_errcrefil, &path, 7, 0, 0, 0, 0, 0, 0)),
              "cannot create C:\\x (7)");
    // Too few arguments for the message: the directives without one stay as they are.
    EXPECT_EQ(str_n(*fao_format_msg(&out, zazo_errcrefil, &path)), "cannot create C:\\x (!UL)");
    // A message text that asks for slots the caller never gave reads none of them.
    EXPECT_EQ(str_n(*fao_format_msg_2args(&out, zazo_link_date, &path, &path)), "C:\\xC:\\x!AS!AS!AS!AS!AS!AS");
    // The argv form passes the caller's flags: the prefix becomes part of the format.
    msg_set_application(1, 0);
    EXPECT_EQ(str_w(*fao_format_msg_argv_w(&wide, zazo_errcrefil, 12, fao_slots(&path, 8))),
              u"-KELMCMS-E, cannot create C:\\x (8)");
    EXPECT_EQ(str_n(*fao_format_msg_argv(&out, zazo_errcrefil, 4, {})), "-E, cannot create !AS (!UL)");
}

TEST(FaoDateText, Fields)
{
    const auto filetime = [](std::uint64_t ticks) {
        return win::FILETIME{static_cast<win::DWORD>(ticks), static_cast<win::DWORD>(ticks >> 32)};
    };
    const win::FILETIME new_year = filetime(132223104000000000ULL);
    String_desc out;
    fao_date_text(&out, &new_year, false);
    EXPECT_EQ(str_n(out), "1-1-2020 0:0:0.0");
    fao_date_text(&out, &new_year, true);
    EXPECT_EQ(str_n(out), "0:0:0.0");
    const win::FILETIME march = filetime(131962502470250000ULL);
    String_desc wide(dsc_type_w);
    fao_date_text_w(&wide, &march, false);
    EXPECT_EQ(str_w(wide), u"5-3-2019 9:4:7.25");
    // Refused conversions and null give an empty text, never stale or undefined fields.
    const win::FILETIME invalid = filetime(0x8000000000000000ULL);
    fao_date_text(&out, &invalid, false);
    EXPECT_EQ(str_n(out), "");
    fao_date_text_w(&wide, nullptr, true);
    EXPECT_EQ(str_w(wide), u"");
}

}  // namespace
