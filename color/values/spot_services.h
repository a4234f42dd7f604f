// Registration of the services this subsystem lends to lower subsystems, which cannot call up into it
// directly: the text run-time's reverse formatter (rtl/text/fao_scan.h).
#ifndef LUMORA_COLOR_SPOT_SPOT_SERVICES_H
#define LUMORA_COLOR_SPOT_SPOT_SERVICES_H

// Registers the colour-text parser with the reverse formatter. Called once at library start-up (and by tests); calling it again does no harm.
void spot_register_services() noexcept;

#endif  // LUMORA_COLOR_SPOT_SPOT_SERVICES_H
