// Registration of what the spot-colour conversion lends the conversion pipeline below it: the
// conversion context's spot merger and library cache (color/context/context_spot_services.h), the
// separation mappers' calibration action and spot gradations
// (color/pipeline/separation_rule_services.h), and the set-up's access to the colour-modification
// rules' settings and colour mapping (color/setup/spot_rule_services.h).
#ifndef LUMORA_COLOR_SPOT_CONVERT_SPOT_CONVERT_SERVICES_H
#define LUMORA_COLOR_SPOT_CONVERT_SPOT_CONVERT_SERVICES_H

#include <span>

#include "rtl/text/string_desc.h"

// The CxF streams a library is built from when the context asks for one by key: the ink-name
// overrides, the streams (8-bit bytes) and the colour names that order the spots (each may be empty).
// The context's three caller values for the library cache are, in order, pointers to the three spans
// (0: empty).
using Spot_cxf_names = std::span<const String_desc>;

// Registers the records. Called once at library start-up (and by tests); calling it again does no harm.
void spot_convert_register_services() noexcept;

#endif  // LUMORA_COLOR_SPOT_CONVERT_SPOT_CONVERT_SERVICES_H
