// Registration of what the spot-colour conversion lends the conversion pipeline below it: the
// separation mappers' calibration action and spot gradations
// (color/pipeline/separation_rule_services.h), and the set-up's access to the colour-modification
// rules' settings and colour mapping (color/setup/spot_rule_services.h).
#ifndef LUMORA_COLOR_SPOT_CONVERT_SPOT_CONVERT_SERVICES_H
#define LUMORA_COLOR_SPOT_CONVERT_SPOT_CONVERT_SERVICES_H

// Registers the records. Called once at library start-up (and by tests); calling it again does no harm.
void spot_convert_register_services() noexcept;

#endif  // LUMORA_COLOR_SPOT_CONVERT_SPOT_CONVERT_SERVICES_H
