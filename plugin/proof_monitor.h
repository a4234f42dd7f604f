// The monitor profile check: which ICC profile the colour system uses for the primary display, how
// old it is against the proof's validity period, and how it describes itself.
//
// The profile is found and dated once, when the proof status is made; the age state is derived again
// whenever a document's validity period is read or restored. Dates are local time (TZ honoured).
#ifndef LUMORA_PLUGIN_PROOF_MONITOR_H
#define LUMORA_PLUGIN_PROOF_MONITOR_H

#include <cstdint>

#include "color/icc/profile_block.h"
#include "rtl/text/string_desc.h"

class Proof_status;

// A validity period with which no profile counts as too old.
inline constexpr std::uint32_t proof_validity_forever = 434753;

// Finds the monitor profile and sets the status's monitor state (0 none, 1 not an ICC profile, else
// by age), path, description and creation time. Raises std::bad_alloc when storage runs out along the
// way (storage_watch.h): a profile not found or not read for that reason is neither state 0 nor 1.
void proof_load_monitor_profile(Proof_status* status);
// Re-derives state 2 or 3 from the stored creation time and the status's validity days.
void proof_update_profile_age(Proof_status* status);

// 3 (usable) when the profile created at `created` is at most `validity_days` days old at `now`
// (seconds since 1970, days counted in seconds / 86400 as a real number) or the validity is
// proof_validity_forever; 2 (outdated) otherwise. An unknown creation time (-1) is outdated.
std::int16_t proof_profile_age_state(std::int64_t created, std::uint32_t validity_days, std::int64_t now) noexcept;

// The header's creation date (ICC.1 clause 7.2.1, dateTimeNumber) as local time in seconds since
// 1970; -1 when the date is no date (a month outside 1..12, a day outside 1..31, a time outside the
// day, a year before 1970 or after 3000) or cannot be converted.
std::int64_t proof_profile_creation_time(const Profile_block& block) noexcept;

// The creation time as the C library's ctime renders it (with its line end) in 16-bit text, or "?"
// with the same line end for an unknown time, so that the report's layout does not depend on it.
void proof_monitor_time_text(std::int64_t created, String_desc* out);

// The description: the 'desc' text unless it looks like a copyright, else the 'cprt' text unless it
// does, else "?". `out` is a 16-bit descriptor.
void proof_profile_description(const Profile_block& block, String_desc* out);

// How the monitor-state paragraph is laid out: the stamps and the status message take it as one
// paragraph, the status report as items of its colour section.
struct Monitor_paragraph_form {
    const char16_t* after_cms_off;  // after the colour-management-off text
    const char16_t* before_state;   // around the monitor state's text
    const char16_t* after_state;
    bool stop_at_missing;  // a missing colour-management-off or state text ends it
};
// Appends to the 16-bit `out`: the colour-management-off text (string 64) and `after_cms_off` when
// the viewer's colour management is off; the paper-white text (string 134) and "\r\n"; then the text
// of the monitor state (string 65, 73, 66 or 67 for states 0 to 3) between `before_state` and
// `after_state`. False when it stopped at a missing text (`stop_at_missing`), else true.
bool report_append_monitor_paragraph(const Proof_status* status, const Monitor_paragraph_form& form, String_desc* out);

// The monitor-state paragraph of the stamps and the status message, in place of `out`: as
// report_append_monitor_paragraph with a blank after string 64, nothing around the state text, and
// missing texts passed over. Answers the monitor state.
std::int16_t report_monitor_state_line(const Proof_status* status, String_desc* out);

// True when the 16-bit text begins with "Copyright" or with "(c)" or "(C)" (exact case).
bool report_is_copyright_text(const String_desc* text);

#endif  // LUMORA_PLUGIN_PROOF_MONITOR_H
