// What the colour values lend the text run-time below them, which cannot call up into them: the
// colour-text parsers behind the reverse formatter's "!C" (rtl/text/fao_scan.h).
#ifndef LUMORA_COLOR_VALUES_VALUES_SERVICES_H
#define LUMORA_COLOR_VALUES_VALUES_SERVICES_H

// Registers cval_parse_ymck8 and cval_parse_ymck16 with the reverse formatter. Called once at library
// start-up (and by tests); calling it again does no harm. True when every record was taken.
bool values_register_services() noexcept;

#endif  // LUMORA_COLOR_VALUES_VALUES_SERVICES_H
