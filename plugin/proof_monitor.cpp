/*
 * Finds the display's ICC profile, dates it, judges its age and words the result for reports and
 * stamps. Loading goes in one pass through path, profile block, description, creation time and age
 * state, with an early exit when the profile is missing or unreadable. The creation time kept in
 * the status lets the age be judged again later without reopening the profile. A creation time of
 * -1 stands for an unknown date, which the age check and the time text both handle.
 */
#include "plugin/proof_monitor.h"

#include <array>
#include <ctime>

#include "color/icc/display_profile.h"
#include "color/icc/profile_load.h"
#include "plugin/proof_status.h"
#include "plugin/resource_module.h"
#include "plugin/storage_watch.h"
#include "plugin/string_ids.h"
#include "rtl/text/text_encoding.h"

namespace {

constexpr double seconds_per_day = 86400.0;
// Years a creation date may name; outside them the header is taken for damage.
constexpr int earliest_year = 1970;
constexpr int latest_year = 3000;

// The report texts of monitor states 0 to 3.
constexpr std::array<win::UINT, 4> monitor_state_texts{ids_monitor_none, ids_monitor_unreadable, ids_monitor_outdated,
                                                       ids_monitor_usable};

// The text is loaded into a local first, so a string that cannot be loaded leaves `out` as it was.
bool append_string(win::UINT id, String_desc* out)
{
    String_desc text(dsc_type_w);
    if (!res_load_text16(id, &text)) {
        return false;
    }
    dsc_append_w(out, &text);
    return true;
}

bool begins_with(const String_desc* text, std::u16string_view prefix)
{
    // Checked first so that the loop never reads a unit past the end of a shorter text.
    const std::size_t length = dsc_length_w(text);
    if (length < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (dsc_unit_at_w(text, i) != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool report_append_monitor_paragraph(const Proof_status* status, const Monitor_paragraph_form& form, String_desc* out)
{
    if (status->color_management == 0) {
        // The append is tried in either mode, but its failure ends the paragraph only with
        // stop_at_missing. Otherwise the separator follows even where the text is missing.
        if (!append_string(ids_report_color_management_off, out) && form.stop_at_missing) {
            return false;
        }
        dsc_append_cstr_w(out, form.after_cms_off);
    }
    // A missing paper-white text does not end the paragraph, whatever stop_at_missing says.
    append_string(ids_report_paper_white_unknown, out);
    dsc_append_cstr_w(out, u"\r\n");
    const std::int16_t state = status->monitor_state;
    String_desc state_text(dsc_type_w);
    // The range tests run before the lookup, so a state outside 0 to 3 never indexes the array and
    // counts as a missing text. What was appended before stays in `out`.
    if (state < 0 || static_cast<std::size_t>(state) >= monitor_state_texts.size() ||
        !res_load_text16(monitor_state_texts[static_cast<std::size_t>(state)], &state_text)) {
        return !form.stop_at_missing;
    }
    dsc_append_cstr_w(out, form.before_state);
    dsc_append_w(out, &state_text);
    dsc_append_cstr_w(out, form.after_state);
    return true;
}

std::int16_t report_monitor_state_line(const Proof_status* status, String_desc* out)
{
    String_desc text(dsc_type_w);
    (void)report_append_monitor_paragraph(status, {u" ", u"", u"", false}, &text);
    dsc_assign_w(out, &text);
    return status->monitor_state;
}

bool report_is_copyright_text(const String_desc* text)
{
    return begins_with(text, u"Copyright") || begins_with(text, u"(c)") || begins_with(text, u"(C)");
}

void proof_profile_description(const Profile_block& block, String_desc* out)
{
    String_desc text(dsc_type_w);
    if (block.description(&text) && !report_is_copyright_text(&text)) {
        dsc_assign_w(out, &text);
        return;
    }
    String_desc copyright(dsc_type_w);
    if (block.copyright(&copyright) && !report_is_copyright_text(&copyright)) {
        dsc_assign_w(out, &copyright);
        return;
    }
    dsc_assign_cstr_w(out, u"?");
}

std::int64_t proof_profile_creation_time(const Profile_block& block) noexcept
{
    const auto [year, month, day, hours, minutes, seconds] = block.creation_date_time();
    // Tested before the conversion because mktime normalises instead of refusing: month 13 would
    // become January of the next year.
    if (year < earliest_year || year > latest_year || month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 ||
        minutes > 59 || seconds > 59) {
        return -1;
    }
    // Profile_block::creation_date reads the same fields as local time, as the profile's maker wrote
    // them; mktime then takes the daylight-saving flag it found.
    std::tm local = block.creation_date();
    const std::time_t converted = std::mktime(&local);
    return converted == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(converted);
}

void proof_monitor_time_text(std::int64_t created, String_desc* out)
{
    char buffer[64] = {};
    const auto seconds = static_cast<std::time_t>(created);
    std::tm local{};
    // asctime_r wants at least 26 bytes and fails for years it cannot print.
    if (created < 0 || localtime_r(&seconds, &local) == nullptr || asctime_r(&local, buffer) == nullptr) {
        dsc_assign_cstr_w(out, u"?\n");
        return;
    }
    dsc_decode_ansi_cstr_w(out, buffer);
}

std::int16_t proof_profile_age_state(std::int64_t created, std::uint32_t validity_days, std::int64_t now) noexcept
{
    // Comes before the unknown-date test, so under this validity even a profile without a known
    // date is usable.
    if (validity_days == proof_validity_forever) {
        return monitor_state_usable;
    }
    if (created < 0) {
        return monitor_state_outdated;
    }
    // With 30 days of validity, an age of exactly 2592000 seconds gives 30.0 and is usable; one
    // second more is outdated. A creation date in the future gives a negative age, which is
    // usable.
    const double days =
        std::difftime(static_cast<std::time_t>(now), static_cast<std::time_t>(created)) / seconds_per_day;
    return days <= static_cast<double>(validity_days) ? monitor_state_usable : monitor_state_outdated;
}

void proof_update_profile_age(Proof_status* status)
{
    // Overwrites states 0 and 1 too, so callers must know first that a profile was read.
    status->monitor_state = proof_profile_age_state(status->monitor_created, status->validity_days,
                                                    static_cast<std::int64_t>(std::time(nullptr)));
}

void proof_load_monitor_profile(Proof_status* status)
{
    // A profile not found, not read or not described for want of storage is no verdict on the
    // monitor: the status then cannot be made.
    const Storage_watch storage;
    String_desc path(dsc_type_w);
    if (!disp_get_monitor_profile(&path, nullptr)) {
        // Comes before the state is set, so running out of storage raises and no verdict is
        // stored.
        storage.raise_if_refused();
        status->monitor_state = monitor_state_none;
        return;
    }
    dsc_assign_w(&status->monitor_path, &path);
    const Profile_block_ptr block = prof_load_by_name(&path);
    if (!block) {
        storage.raise_if_refused();
        status->monitor_state = monitor_state_unreadable;
        return;
    }
    String_desc description(dsc_type_w);
    proof_profile_description(*block, &description);
    storage.raise_if_refused();
    // Stored before the age update, which reads it from the status.
    status->monitor_created = proof_profile_creation_time(*block);
    proof_update_profile_age(status);
    dsc_assign_w(&status->monitor_description, &description);
}
