// The monitor profile check: finding the display's profile, its age against the validity period
// (local time, in the zone the test sets), its description and a damaged creation date.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "color/icc/profile_block.h"
#include "plugin/proof_monitor.h"
#include "plugin/proof_status.h"
#include "plugin/tests/profile_fixture.h"
#include "plugin/tests/proof_fixture.h"
#include "tests/support/scoped_env.h"

namespace {

// Checks how the age of a monitor profile turns into a state and how that state reaches
// Proof_status. The Profile_age and Profile_description tests call the single steps directly: a
// creation date becomes seconds or -1 for unknown, and the age is then held against a validity
// period. The Monitor tests go through the whole path. They must name the display's profile before
// they make a Proof_status, since its construction looks the profile up; evaluating a document
// afterwards derives the age state again from that proof's own period.
constexpr std::int64_t day = 86400;

std::u16string terminated_text(String_desc* text)
{
    // Converts up to the first zero unit, so these comparisons do not look at the descriptor's
    // length.
    return dsc_cstr_w(text);
}

TEST(Profile_age, ValidityPeriodInDays)
{
    // 2024-03-31 02:30 in Berlin lies in a daylight-saving change: ages count in real seconds.
    const std::int64_t now = 1711848600;
    struct Case {
        std::int64_t age;
        std::uint32_t validity;
        std::int16_t state;
    };
    // The end of the period is inclusive: 30 days are 2,592,000 seconds and still usable, one
    // second more is outdated. A period of 0 therefore accepts only ages of zero or less, which is
    // why the profile dated a day ahead passes.
    const Case cases[] = {
        {0, 30, monitor_state_usable},
        {30 * day, 30, monitor_state_usable},
        {30 * day + 1, 30, monitor_state_outdated},
        {31 * day, 30, monitor_state_outdated},
        {31 * day, 0, monitor_state_outdated},
        {3650 * day, proof_validity_forever, monitor_state_usable},
        {3650 * day, 3649, monitor_state_outdated},
        {-day, 0, monitor_state_usable},  // a profile dated in the future is young
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proof_profile_age_state(now - c.age, c.validity, now), c.state) << c.age << ' ' << c.validity;
    }
    // An unknown date fails every limited period but passes the unlimited one, where age plays no
    // part.
    EXPECT_EQ(proof_profile_age_state(-1, 30, now), monitor_state_outdated);
    EXPECT_EQ(proof_profile_age_state(-1, proof_validity_forever, now), monitor_state_usable);
}

TEST(Profile_age, CreationDateIsLocalTime)
{
    // Must stay in force for the whole test, since the date is read and printed in local time. The
    // moment is 22:13:20 in UTC, so a conversion that ignored the zone would be an hour off.
    const Scoped_time_zone zone("Europe/Berlin");
    const std::int64_t when = 1700000000;  // 2023-11-14 23:13:20 in Berlin
    const auto profile = proof_fixture::with_creation_time(proof_fixture::display_profile(), when);
    EXPECT_EQ(proof_profile_creation_time(*block_of(profile)), when);
    String_desc text(dsc_type_w);
    proof_monitor_time_text(when, &text);
    // The text has the layout of ctime, including its closing newline.
    EXPECT_EQ(terminated_text(&text), u"Tue Nov 14 23:13:20 2023\n");
}

TEST(Profile_age, DamagedCreationDatesAreUnknown)
{
    // The first seven rows break a single field each, just outside its range, such as month 13 or
    // second 60. The rows for 1969 and 3001 are real calendar dates and are refused for their year
    // alone.
    const std::uint16_t damaged[][6] = {
        {2023, 13, 1, 0, 0, 0}, {2023, 0, 1, 0, 0, 0},
        {2023, 1, 32, 0, 0, 0}, {2023, 1, 0, 0, 0, 0},
        {2023, 1, 1, 24, 0, 0}, {2023, 1, 1, 0, 60, 0},
        {2023, 1, 1, 0, 0, 60}, {65535, 65535, 65535, 65535, 65535, 65535},
        {0, 0, 0, 0, 0, 0},     {1969, 12, 31, 0, 0, 0},
        {3001, 1, 1, 0, 0, 0},
    };
    for (const auto& fields : damaged) {
        const auto profile = proof_fixture::with_creation_fields(proof_fixture::display_profile(), fields);
        EXPECT_EQ(proof_profile_creation_time(*block_of(profile)), -1) << fields[0] << '-' << fields[1];
    }
    String_desc text(dsc_type_w);
    proof_monitor_time_text(-1, &text);
    EXPECT_EQ(terminated_text(&text), u"?\n");
}

TEST(Profile_description, CopyrightLikeTextsAreSkipped)
{
    struct Case {
        const char* description;
        const char* copyright;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"Office monitor", "Copyright 2024 Someone", u"Office monitor"},
        {"Copyright 2024 Someone", "Office monitor", u"Office monitor"},
        {"(c) Someone", "(C) Someone else", u"?"},
        {"copyright is lower case", "x", u"copyright is lower case"},
        {"Copyrigh", "x", u"Copyrigh"},
    };
    for (const auto& c : cases) {
        String_desc out(dsc_type_w);
        proof_profile_description(*block_of(proof_fixture::display_profile(c.description, c.copyright)), &out);
        EXPECT_EQ(terminated_text(&out), c.shown) << c.description;
    }
}

class Monitor : public Proof_test {};

TEST_F(Monitor, StateFollowsTheDisplaysProfile)
{
    // Proof_status measures age against the running clock, so the dates must be relative to now.
    const std::int64_t today = std::time(nullptr);
    struct Case {
        const char* name;
        proof_fixture::Bytes profile;
        std::int16_t state;
    };
    // No proof is open here, so the default period of 30 days applies. The 600 seconds of slack
    // keep the "almost 30 days old" profile within it while the test runs. A damaged date counts
    // as unknown and so as outdated, not as unreadable.
    const Case cases[] = {
        {"none", {}, monitor_state_none},
        {"not a profile", proof_fixture::Bytes(300, 7), monitor_state_unreadable},
        {"made now", proof_fixture::with_creation_time(proof_fixture::display_profile(), today), monitor_state_usable},
        {"almost 30 days old",
         proof_fixture::with_creation_time(proof_fixture::display_profile(), today - 30 * day + 600),
         monitor_state_usable},
        {"31 days old", proof_fixture::with_creation_time(proof_fixture::display_profile(), today - 31 * day),
         monitor_state_outdated},
        {"damaged date", proof_fixture::with_creation_fields(proof_fixture::display_profile(), {2023, 13, 1, 0, 0, 0}),
         monitor_state_outdated},
    };
    for (const auto& c : cases) {
        if (c.profile.empty()) {
            use_display({});
        } else {
            use_display(c.profile);
        }
        Proof_status status;
        EXPECT_EQ(status.monitor_state, c.state) << c.name;
        // The path is kept even for a file that turns out to be no profile; it is empty only when
        // no profile is named.
        EXPECT_EQ(dsc_is_empty_w(&status.monitor_path), c.profile.empty()) << c.name;
        // Leans on the numeric order of the state constants: renumbering them changes which cases
        // have their description checked.
        if (c.state >= monitor_state_outdated) {
            EXPECT_EQ(terminated_text(&status.monitor_description), u"Fixture display") << c.name;
        }
    }
    // A FIFO named as the profile does not hold the start-up: it is no readable profile.
    const std::string fifo = (folder / "display.fifo").string();
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Scoped_env named("LUMORA_DISPLAY_PROFILE", fifo.c_str());
    Proof_status status;
    EXPECT_EQ(status.monitor_state, monitor_state_unreadable);
}

TEST_F(Monitor, ValidityOfTheProofRederivesTheAge)
{
    const std::int64_t today = std::time(nullptr);
    use_display(proof_fixture::with_creation_time(proof_fixture::display_profile(), today - 40 * day));
    Proof_status status;
    EXPECT_EQ(status.monitor_state, monitor_state_outdated);

    auto proof = proof_fixture::standard_proof(proof_fixture::linear_rgb_profile(3, 25.0));
    // Gives this proof a period that a profile 40 days old still meets.
    proof_fixture::set_entry(&proof, "Vrk_Lumora_ValidTime", "434753");
    host_abi::Doc lasting = open_proof(proof, "lasting.pdf");
    // Uses the same print profile without the entry, so only the validity period tells the two
    // proofs apart.
    host_abi::Doc ordinary = open_proof(proof_fixture::standard_proof(proof.profile), "ordinary.pdf");
    EXPECT_EQ(proof_evaluate_document(&status, lasting), proof_state_ok);
    EXPECT_EQ(status.monitor_state, monitor_state_usable);
    EXPECT_EQ(proof_evaluate_document(&status, ordinary), proof_state_attention);
    EXPECT_EQ(status.monitor_state, monitor_state_outdated);
    // Returning to the first proof with the same status shows that the outdated state of the
    // second does not stick.
    EXPECT_EQ(proof_evaluate_document(&status, lasting), proof_state_ok);
}

TEST_F(Monitor, StateLineNamesColourManagementAndTheMonitor)
{
    use_display({});
    Proof_status status;
    String_desc line(dsc_type_w);
    EXPECT_EQ(report_monitor_state_line(&status, &line), monitor_state_none);
    EXPECT_EQ(terminated_text(&line),
              u"Paperwhite simulation cannot be determined in this version of Acrobat DC.\r\n"
              u"Unable to find the monitor's profile from Windows.");
    // Set by hand, because the line is built from the status fields and needs no new lookup. The
    // second text replaces the first, and the sentence on colour management goes in front.
    status.color_management = 0;
    status.monitor_state = monitor_state_usable;
    report_monitor_state_line(&status, &line);
    EXPECT_EQ(terminated_text(&line),
              u"Acrobat has color management disabled.   "
              u"Paperwhite simulation cannot be determined in this version of Acrobat DC.\r\n"
              u"The monitor's profile is OK.");
}

}  // namespace
