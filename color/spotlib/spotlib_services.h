// What this library lends the colour values below it (color/values/color_value_services.h): the
// catalogue lookup of a colour by name, which cval_from_colorant_name reaches.
#ifndef LUMORA_COLOR_SPOTLIB_SPOTLIB_SERVICES_H
#define LUMORA_COLOR_SPOTLIB_SPOTLIB_SERVICES_H

// Registers book_lookup (fuzzy match allowed, no name cache) as the colour values' catalogue. Called
// once at library start-up (and by tests); calling it again does no harm. True when every record was
// taken.
bool spotlib_register_services() noexcept;

#endif  // LUMORA_COLOR_SPOTLIB_SPOTLIB_SERVICES_H
