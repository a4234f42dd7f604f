/*
 * Decides whether a named profile may fill a role, answering 0 for acceptance and a message status
 * for refusal. Names that need no file are let through before any loading. After loading, a
 * caller's list of colour spaces replaces the rules by role altogether; without one, the role's
 * own rule judges the profile's colour space.
 */
#include "color/profiles/icc_profile_roles.h"

#include <algorithm>

#include "color/profiles/icc_cmyk_link.h"
#include "color/icc/icc_read.h"
#include "rtl/text/message_lookup.h"

namespace {

constexpr int min_multi_channels = 5;

Cond_value role_status(std::int32_t role) noexcept
{
    switch (role) {
    case icc_role_monitor:
        return zazo_erriccprof_monitor;
    case icc_role_proof:
        return zazo_erriccprof_lumora;
    case icc_role_output:
        return zazo_erriccprof_output;
    case icc_role_input_cmyk:
        return zazo_erriccprof_incmyk;
    case icc_role_input_rgb:
        return zazo_erriccprof_inrgb;
    case icc_role_input_gray:
        return zazo_erriccprof_ingray;
    case icc_role_input_multi:
        return zazo_erriccprof_inmulti;
    case icc_role_input_cmyk_multi:
        return zazo_erriccprof_incmykmulti;
    default:
        return zazo_erropiccprof;
    }
}

bool is_embedded_marker(const String_desc* name)
{
    String_desc marker{dsc_type_w};
    msg_get_text_w(zazo_iccprofembedded, &marker, 0);
    const std::size_t length = dsc_length_w(name);
    // The lengths are compared first, so std::equal cannot run past the marker. The match is
    // exact, with no case folding or trimming.
    return length == dsc_length_w(&marker) && std::equal(name->text_w(), name->text_w() + length, marker.text_w());
}

}  // namespace

Cond_value icc_validate_for_role(const String_desc* name, std::int32_t role,
                                 const std::span<const std::uint32_t>* allowed_spaces)
{
    if (name == nullptr || dsc_length_w(name) == 0 || is_embedded_marker(name)) {
        return 0;
    }
    // Picked before loading because it answers both a failed load and a space outside the list.
    const Cond_value refused = role_status(role);
    const Profile_block_ptr profile = prof_load(name);
    if (!profile) {
        return refused;
    }
    const std::uint32_t space = profile->color_space();
    if (allowed_spaces != nullptr) {
        // An empty list refuses every loaded profile, and with a list even a role outside the enum
        // can pass.
        return std::find(allowed_spaces->begin(), allowed_spaces->end(), space) != allowed_spaces->end() ? 0 : refused;
    }
    const bool cmyk = space == icc_space_cmy || space == icc_space_cmyk;
    switch (role) {
    case icc_role_monitor:
    case icc_role_input_rgb:
        return space == icc_space_rgb ? 0 : zazo_erriccprof_norgb;
    case icc_role_proof:
        return 0;
    case icc_role_output:
    case icc_role_input_cmyk:
        return cmyk ? 0 : zazo_erriccprof_nocmyk;
    case icc_role_input_gray:
        return cmyk || space == icc_space_gray ? 0 : zazo_erriccprof_nogray;
    case icc_role_input_multi:
        return icc_nclr_channels(space) > 0 ? 0 : refused;
    case icc_role_input_cmyk_multi:
        // Reads as (cmyk || channels >= 5) ? 0 : status.
        return cmyk || icc_nclr_channels(space) >= min_multi_channels ? 0 : zazo_erriccprof_nocmykmulti;
    default:
        return refused;
    }
}
