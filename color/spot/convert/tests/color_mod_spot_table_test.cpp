// The rule set's spot-table objects: the calibration action, the merger and its merge action, the split
// of colorant lists, the catalogue libraries and the in-place rectangle conversion.
#include "color/spot/convert/color_mod_spot_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "color/convert/setup/tests/qualifier_text_source.h"
#include "color/spot/convert/tests/spot_test_library.h"

namespace {

Cond_value read(Color_mod_rules* rules, const std::u16string& command)
{
    setup_test::Qualifier_text_source source(command);
    return cmod_read_settings(rules, source, nullptr);
}

TEST(ColorModCalibration, GivenOnlyWhileCalibrationIsOnAndCopiedByAssign)
{
    spot_test::Offset_action calibration(std::array<std::uint16_t, 8>{});
    Color_mod_rules rules;
    EXPECT_EQ(cmod_get_calibration_action(rules), nullptr) << "none handed in";

    cmod_set_calibration_action(&rules, &calibration);
    EXPECT_EQ(cmod_get_calibration_action(rules), nullptr) << "calibration is off";

    ASSERT_EQ(read(&rules, u"/MODIFY=(SPOCOTABLE=NONE,SC_CALIBRATE)"), 1);
    EXPECT_EQ(cmod_get_calibration_action(rules), &calibration);

    Color_mod_rules copy;
    ASSERT_EQ(cmod_assign(&copy, rules), 1);
    EXPECT_EQ(cmod_get_calibration_action(copy), &calibration) << "the copy borrows the same action";

    ASSERT_EQ(read(&rules, u"/MODIFY=(SPOCOTABLE=NONE)"), 1);
    EXPECT_EQ(cmod_get_calibration_action(rules), nullptr) << "a read without SC_CALIBRATE switches it off";

    cmod_set_calibration_action(&copy, nullptr);
    EXPECT_EQ(cmod_get_calibration_action(copy), nullptr);
}

}  // namespace
