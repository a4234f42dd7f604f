// Registration of the services this subsystem lends to the lower colorimetry subsystem, which cannot
// call up into it directly (color/measure/cie_services.h).
#ifndef LUMORA_COLOR_SPOT_SPOT_SERVICES_H
#define LUMORA_COLOR_SPOT_SPOT_SERVICES_H

// Registers the degree trigonometry with colorimetry. Called once at library start-up (and by tests);
// calling it again does no harm.
void spot_register_services() noexcept;

#endif  // LUMORA_COLOR_SPOT_SPOT_SERVICES_H
