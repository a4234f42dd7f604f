// Whether a profile file may serve in a role the user picks it for.
#ifndef LUMORA_COLOR_PROFILES_ICC_PROFILE_ROLES_H
#define LUMORA_COLOR_PROFILES_ICC_PROFILE_ROLES_H

#include <cstdint>
#include <span>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

enum Icc_profile_role : std::int32_t {
    icc_role_monitor = 1,
    icc_role_proof = 2,
    icc_role_output = 3,
    icc_role_input_cmyk = 4,
    icc_role_input_rgb = 5,
    icc_role_input_gray = 6,
    icc_role_input_multi = 7,
    icc_role_input_cmyk_multi = 8,
};

// 0 when the profile may serve: an empty name, or the text that stands for a profile embedded in a
// document (the message text of zazo_iccprofembedded), needs no check. Otherwise the role's status
// (zazo_erriccprof_monitor, _lumora, _output, _incmyk, _inrgb, _ingray, _inmulti, _incmykmulti; any
// other role zazo_erropiccprof) when the profile cannot be loaded, or, with a list of allowed colour
// spaces, when its space is not in it. Without a list, by role: 1 and 5 need 'RGB '
// (zazo_erriccprof_norgb); 2 takes any space; 3 and 4 'CMY ' or 'CMYK' (zazo_erriccprof_nocmyk); 6
// 'CMY ', 'CMYK' or 'GRAY' (zazo_erriccprof_nogray); 7 an n-colour space (the role's status); 8 'CMY ',
// 'CMYK' or n-colour spaces of 5 channels or more (zazo_erriccprof_nocmykmulti); others keep
// zazo_erropiccprof. The device class is not examined.
[[nodiscard]] Cond_value icc_validate_for_role(const String_desc* name, std::int32_t role,
                                               const std::span<const std::uint32_t>* allowed_spaces);

#endif  // LUMORA_COLOR_PROFILES_ICC_PROFILE_ROLES_H
