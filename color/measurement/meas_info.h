// Meas_info: the printer-information block that a measurement file carries, describing the printer,
// inks and paper the measured chart was printed with.
//
// The block belongs to the spot-colour libraries, which describe printers with it; it sits in this
// small library below the measurement files so that both hold the one record by value. The CGATS
// reader fills it from the "PRINTER_" keywords; the measurement file constructs, resets and frees it,
// and its reader copies it with the rest of the record's description to put back after a failed read.
//
// Texts are 16-bit. The block owns its texts; one thread at a time.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_INFO_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_INFO_H

#include <array>
#include <cstdint>

#include "rtl/text/string_desc.h"

// Inks a block describes, numbered 0 .. meas_info_max_inks - 1.
inline constexpr std::int32_t meas_info_max_inks = 24;

struct Meas_info_ink {
    String_desc name{dsc_type_w};
    std::array<std::int32_t, 2> values{};
};

struct Meas_info {
    String_desc printer_model{dsc_type_w};
    String_desc serial_number{dsc_type_w};
    String_desc state{dsc_type_w};
    String_desc time{dsc_type_w};
    String_desc paper{dsc_type_w};
    String_desc icc_target{dsc_type_w};
    String_desc conversion_table{dsc_type_w};
    String_desc finisher{dsc_type_w};
    std::array<std::int32_t, 2> finisher_values{};
    std::array<Meas_info_ink, meas_info_max_inks> inks{};
    std::int32_t ink_count = 0;
    // Set to 1 by every reset; the block's users own its meaning.
    std::int32_t enabled = 1;

    // meas_info_init.
    Meas_info() noexcept;
    // Copies every text and number (the description of a measurement record is copied whole).
    Meas_info(const Meas_info&) = default;
    Meas_info& operator=(const Meas_info&) = default;
    Meas_info(Meas_info&&) noexcept = default;
    Meas_info& operator=(Meas_info&&) noexcept = default;
    ~Meas_info() = default;
};

// Construction and reset in one: every text empty (its storage freed), every number 0, `enabled` 1.
void meas_info_init(Meas_info* block) noexcept;
// Frees the block's texts; the block stays usable as an empty one.
void meas_info_destroy(Meas_info* block) noexcept;

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_INFO_H
