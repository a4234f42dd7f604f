// Print_settings: its reset values, the channel count of n-colour prints, and the print-scale levels.
#include "color/measurement/print_settings.h"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/desc_literals.h"
#include "tests/support/scoped_message_texts.h"

namespace {

using text_test::str_w;

// Moves the fields away from their defaults, resets, and then holds the result and a newly
// constructed object to the same expectations. This ties reset() and the constructor together: a
// default changed in only one of them fails.
TEST(PrintSettings, ResetRestoresEveryField)
{
    Print_settings settings;
    settings.print_method = 3;
    dsc_assign_cstr_w(&settings.printer, u"Printer");
    dsc_assign_cstr_w(&settings.comment, u"Comment");
    dsc_assign_cstr_n(&settings.medium, "Gloss");
    // Single elements at different positions are changed in the arrays, and the loops below look
    // at all elements, so a reset that stops early is noticed.
    settings.max_density[33] = 1.5F;
    settings.ink_limit[0] = 250.0F;
    // Must succeed, otherwise the channel count of 0 expected after the reset would prove nothing.
    ASSERT_EQ(settings.nclr_ink_limit.FillFromSimple(6, nullptr), 1U);
    settings.density_count = 6;
    settings.nclr_flag = 1;
    settings.white_ink_mode = Print_settings::white_ink_background;
    settings.white_ink_amount = 40.0F;
    settings.raster_angle = 4;
    settings.raster_angle_user[7] = 15.0F;
    (void)settings.gradation[33].add_knot(0.5F, 0.4F);
    settings.scale = 0.5F;
    settings.engine = {1, 2};
    settings.settings_seen = 1;
    settings.calibration_settings_seen = 1;
    settings.gradation_changed = 1;

    settings.reset();
    const Print_settings fresh;
    // The cast gives both pointers the same type, which the braced list needs to be deduced. A
    // failure does not say which of the two objects it came from.
    for (const Print_settings* s : {static_cast<const Print_settings*>(&settings), &fresh}) {
        EXPECT_EQ(s->print_method, 0);
        EXPECT_TRUE(dsc_is_empty_w(&s->printer));
        EXPECT_TRUE(dsc_is_empty_w(&s->comment));
        EXPECT_TRUE(dsc_is_empty_n(&s->medium));
        for (const float d : s->max_density) {
            EXPECT_EQ(d, 2.0F);
        }
        // The expected block is taken from a new CInkLimit instead of being spelled out, so the
        // test follows that class when its defaults change.
        Ink_limit_params default_block{};
        CInkLimit().GetParameters(default_block);
        EXPECT_EQ(s->ink_limit, default_block);
        EXPECT_EQ(s->nclr_ink_limit.GetChannelCount(), 0);
        EXPECT_EQ(s->density_count, 0);
        EXPECT_EQ(s->nclr_flag, 0);
        EXPECT_EQ(s->white_ink_mode, 0);
        EXPECT_EQ(s->white_ink_amount, 100.0F);
        EXPECT_EQ(s->raster_angle, 1);
        for (const float a : s->raster_angle_user) {
            EXPECT_EQ(a, -1.0F);
        }
        for (const Knot_curve& curve : s->gradation) {
            EXPECT_TRUE(curve.is_identity());
        }
        EXPECT_EQ(s->scale, 0.99F);
        // The outer parentheses keep the macro from splitting its arguments at the comma inside
        // the template list.
        EXPECT_EQ(s->engine, (std::array<std::int32_t, 2>{0, 0}));
        EXPECT_EQ(s->settings_seen, 0);
        EXPECT_EQ(s->calibration_settings_seen, 0);
        EXPECT_EQ(s->gradation_changed, 0);
    }
}

TEST(PrintSettings, ChannelCountOfNColourPrints)
{
    struct Case {
        std::int32_t nclr_flag;
        std::int32_t density_count;
        int expected;
    };
    // Without the flag the count of 7 is ignored and the result is 4. With it, counts from 1 to 33
    // are taken as they are, and 0, 34 and -2 fall back to 4.
    const Case cases[] = {
        {0, 7, 4}, {1, 0, 4}, {1, 1, 1}, {1, 7, 7}, {1, 33, 33}, {1, 34, 4}, {1, -2, 4},
    };
    for (const Case& c : cases) {
        Print_settings settings;
        settings.nclr_flag = c.nclr_flag;
        settings.density_count = c.density_count;
        EXPECT_EQ(settings.channel_count(), c.expected) << c.nclr_flag << " " << c.density_count;
    }
}

TEST(PrintSettings, ScaleLevels)
{
    // Supplies the texts the levels are looked up with. It is a named object so that it lasts
    // until the cases below have run.
    const Scoped_message_texts names{
        {prlm_rfp_create_limit0, u"99 %"}, {prlm_rfp_create_limit1, u"98 %"}, {prlm_rfp_create_limit2, u"95 %"}};
    struct Case {
        int level;
        float value;
        bool has_text;
        std::u16string_view text;
    };
    // Levels other than 0 to 2, on either side, give the full scale 1.0 and no text.
    const Case cases[] = {
        {0, 0.99F, true, u"99 %"}, {1, 0.98F, true, u"98 %"},  {2, 0.95F, true, u"95 %"},
        {3, 1.0F, false, u"kept"}, {-1, 1.0F, false, u"kept"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(print_scale_level_value(c.level), c.value) << c.level;
        String_desc text(dsc_type_w);
        // Filled beforehand so that a text left alone can be told from one that was emptied.
        dsc_assign_cstr_w(&text, u"kept");
        EXPECT_EQ(print_scale_level_text(c.level, &text), c.has_text) << c.level;
        EXPECT_EQ(str_w(text), c.text) << c.level;
    }
    // Level 0 has a text, so the false comes from the null destination.
    EXPECT_FALSE(print_scale_level_text(0, nullptr));
}

}  // namespace
