/*
 * Checks how condition values are packed into bits and how the facility tables map them to text
 * keys. The tests take values apart into severity, message number and facility, then check the
 * tables for size, order and uniqueness. Last, known constants are looked up through locate and
 * turned back into values by msg_facility_value. The tables are shared data that the tests only
 * read, so the tests do not depend on their order.
 */
#include "rtl/text/cond_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

// The severity sits in the low three bits, the message number starts at bit 3 and the facility at
// bit 16. Without its severity zazo_vmgeterr is 0x08018418: the upper half gives 0x801, and 0x8418
// >> 3 gives 0x1083.
TEST(CondValue, Layout)
{
    EXPECT_TRUE(cond_ok(cond_normal));
    EXPECT_TRUE(cond_ok(cond_buffer_full));
    EXPECT_FALSE(cond_ok(cond_bad_param));
    EXPECT_EQ(cond_bad_param, cond_make(0, 2, cond_severity_severe));
    EXPECT_EQ(cond_buffer_full, cond_make(0, 0xC0, cond_severity_success));
    EXPECT_EQ(cond_facility(zazo_vmgeterr), 0x801U);
    EXPECT_EQ(cond_severity(zazo_vmgeterr), cond_severity_error);
    EXPECT_EQ(cond_message_number(zazo_vmgeterr), 0x1083U);
    EXPECT_EQ(cond_without_severity(zazo_vmgeterr), 0x08018418U);
    EXPECT_EQ(cond_facility(rms_rer), 1U);
    EXPECT_EQ(rms_rer, 0x0001C0F4U);
    const std::string letters = "WSEIFM?P";
    for (Cond_value s = 0; s < 8; ++s) {
        EXPECT_EQ(cond_severity_letter(0x08010000 | s), letters[s]);
    }
}

// A facility table position and key of a value, found by walking the list as the key index does.
std::pair<const Msg_facility*, std::uint32_t> locate(Cond_value value)
{
    // The severity bits are cleared first, since a key belongs to a value whatever its severity.
    // The test against base must come before the subtraction, which would otherwise give a
    // meaningless offset for a value below the table. Neighbouring keys are 8 apart, hence the
    // shift by 3.
    for (const Msg_facility* table : msg_facilities()) {
        const Cond_value v = cond_without_severity(value);
        if (v >= table->base && ((v - table->base) >> 3) < table->key_count) {
            return {table, (v - table->base) >> 3};
        }
    }
    return {nullptr, 0};
}

TEST(CondValue, FacilityTablesHaveTheirCountsAndOrder)
{
    ASSERT_EQ(msg_facilities().size(), msg_facility_count);
    // A null entry ends the list; the count and msg_facilities() leave it out.
    EXPECT_EQ(msg_facility_list[msg_facility_count], nullptr);
    std::uint32_t total = 0;
    std::map<std::string, std::set<std::string>> keys_by_prefix;
    for (const Msg_facility* table : msg_facilities()) {
        total += table->key_count;
        for (std::uint32_t j = 0; j < table->key_count; ++j) {
            const std::string key = table->keys[j];
            EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos) << key;
            // The key index maps prefix and key to one entry, so keys must be unique per prefix.
            EXPECT_TRUE(keys_by_prefix[table->prefix].insert(key).second) << table->prefix << key;
        }
    }
    EXPECT_EQ(total, 9084U);
    EXPECT_STREQ(msg_facility_list[0]->prefix, "zazo_");
    EXPECT_STREQ(msg_facility_list[1]->prefix, "prlm_");
    EXPECT_STREQ(msg_facility_list[2]->prefix, "tqm_");
    EXPECT_STREQ(msg_facility_list[3]->prefix, "prlp_");
    EXPECT_STREQ(msg_facility_list[4]->prefix, "ss__");
    EXPECT_STREQ(msg_facility_list[6]->prefix, "rms__");
    // No two tables of one facility share a number.
    std::set<Cond_value> values;
    for (const Msg_facility* table : msg_facilities()) {
        for (std::uint32_t j = 0; j < table->key_count; ++j) {
            // The set spans all tables, so a number shared by any two of them fails here, not just
            // a repeat within one table.
            EXPECT_TRUE(values.insert(msg_facility_value(*table, j)).second);
        }
    }
}

TEST(CondValue, KnownValuesSitUnderTheirKeys)
{
    // A synthesised key ends in the low 16 bits of the value in hexadecimal: 0x08088008 + (254 <<
    // 3) is 0x080887F8, hence 87f8.
    const std::pair<Cond_value, const char*> known[] = {
        {zazo_version_prefix, "zazo_version_prefix"},
        {zazo_link_date, "zazo_link_date"},
        {zazo_vmgeterr, "zazo_vmgeterr"},
        {zazo_illcnf, "zazo_illcnf"},
        {zazo_dtblimout, "zazo_dtblimout"},
        {zazo_cxf_creator, "zazo_cxf_creator"},
        {zazo_cxf_no_substrate_patch, "zazo_cxf_no_substrate_patch"},
        {zazo_floleqzero, "zazo_floleqzero"},
        {zazo_errreafil, "zazo_errreafil"},
        {zazo_paramerr, "zazo_paramerr"},
        {prlm_failed_load_cc, "prlm_failed_load_cc"},
        {zazo_erriccprof_nocmykmulti, "zazo_erriccprof_nocmykmulti"},
        {zazo_transform_failed, "zazo_msg_8408"},
        {prlm_status_init_icc_cmm, "prlm_status_init_icc_cmm"},
        {prlm_gamut_in, "prlm_gamut_in"},
        {prlm_gamut_out, "prlm_gamut_out"},
        {tqm_no_standard_profile, "tqm_no_standard_profile"},
        {ss_accvio, "ss__accvio"},
        {ss_endoffile, "ss__endoffile"},
        {rms_rtb, "rms__rtb"},
        {rms_fnf, "rms__fnf"},
        {rms_prv, "rms__prv"},
        {rms_syn, "rms__syn"},
        {rms_rer, "rms__rer"},
        // Unnamed positions carry synthesised keys of their value.
        {0x08019DB8, "zazo_msg_9db8"},
        {0x08088008 + (254 << 3), "cxfs_msg_87f8"},
    };
    for (const auto& [value, full_key] : known) {
        const auto [table, index] = locate(value);
        // This has to stop the test, because the next lines read through the table pointer.
        ASSERT_NE(table, nullptr) << full_key;
        EXPECT_EQ(std::string(table->prefix) + table->keys[index], full_key);
        EXPECT_EQ(msg_facility_value(*table, index), cond_without_severity(value));
    }
    // One step of 8 past the last row above, no table covers the value, so the lookup gives null.
    EXPECT_EQ(locate(0x08088008 + (255 << 3)).first, nullptr);
}

}  // namespace
