// How text from outside is shown: every control and invisible format character as a visible mark,
// one unit for one, everything else as it came.
#include <gtest/gtest.h>

#include <string>

#include "plugin/shown_text.h"

namespace {

std::u16string shown(std::u16string text)
{
    String_desc d(dsc_type_w);
    dsc_assign_buf_w(text.data(), text.size(), &d);
    shown_text_mark_controls(&d);
    return std::u16string(d.text_w() != nullptr ? d.text_w() : u"", dsc_length_w(&d));
}

// Each range is marked whole, and the characters on either side of it are kept: a range cut one
// short or reaching one too far shows here.
TEST(Shown_text, InvisibleFormatCharactersAreMarkedAndTheirNeighboursKept)
{
    struct Range {
        const char* what;
        char16_t first, last;
    };
    const Range ranges[] = {
        {"Arabic letter mark", 0x061C, 0x061C},
        {"zero-width space, joiners and the direction marks", 0x200B, 0x200F},
        {"line and paragraph separators, embeddings and overrides", 0x2028, 0x202E},
        {"word joiner and invisible operators", 0x2060, 0x2064},
        {"direction isolates", 0x2066, 0x2069},
        {"zero-width no-break space", 0xFEFF, 0xFEFF},
        {"interlinear annotation marks", 0xFFF9, 0xFFFB},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.what);
        for (char32_t unit = r.first; unit <= r.last; ++unit) {
            const auto c = static_cast<char16_t>(unit);
            EXPECT_EQ(shown(std::u16string{u'a', c, u'b'}), u"a\uFFFDb") << std::hex << static_cast<int>(unit);
        }
        for (const char16_t neighbour : {static_cast<char16_t>(r.first - 1), static_cast<char16_t>(r.last + 1)}) {
            const std::u16string text{u'a', neighbour, u'b'};
            EXPECT_EQ(shown(text), text) << std::hex << static_cast<int>(neighbour);
        }
    }
}

TEST(Shown_text, ControlCharactersBecomeTheirPictures)
{
    const std::u16string text{u'\t', u'\r', u'\n', 0x07, 0x1B, 0x00, 0x7F, u'~', 0x0080, 0x009F, 0x00A0};
    EXPECT_EQ(shown(text),
              (std::u16string{u' ', 0x240D, 0x240A, 0x2407, 0x241B, 0x2400, 0x2421, u'~', 0xFFFD, 0xFFFD, 0x00A0}));
    // A reversed file name stays in the order it was given.
    EXPECT_EQ(shown(u"invoice\u202Efdp.exe"), u"invoice\uFFFDfdp.exe");
    EXPECT_EQ(shown(u""), u"");
    shown_text_mark_controls(nullptr);
}

}  // namespace
