// Proof_tolerance: the tolerances of the proof standard a measured chart is judged by: the standard's
// code, the name of the colour-difference formula the tolerances are given in, and 21 tolerances, each
// followed by its warning threshold. Every chart carries one; measurement files carry it as their
// "Tolerance_INFO" line of key=value pairs.
//
// The record keeps two formatter templates of 44 items each ("Key=directive", each item followed by
// one blank): `text_template` with "!AS" for every item, for callers that hold the values as texts,
// and `number_template` with "!AS" for the two names and "!G" for the 42 values, the form the record
// line carries.
#ifndef LUMORA_COLOR_MEASUREMENT_PROOF_TOLERANCE_H
#define LUMORA_COLOR_MEASUREMENT_PROOF_TOLERANCE_H

#include <array>
#include <cstddef>
#include <span>

#include "rtl/text/string_desc.h"

inline constexpr std::size_t proof_tolerance_value_count = 42;

// The 42 value keys in record and text order: each tolerance key followed by its warning key (the same
// key with "Warn" appended).
extern const std::array<const char*, proof_tolerance_value_count> proof_tolerance_keys;

class Proof_tolerance {
public:
    String_desc text_template;                 // 8-bit
    String_desc number_template;               // 8-bit
    String_desc proof_stand_code{dsc_type_w};  // "ProofStandCode"
    String_desc delta_e_type{dsc_type_w};      // "DeltaEType": held as text, not interpreted
    std::array<float, proof_tolerance_value_count> values{};

    // Both templates set, both names empty, the values 0.
    Proof_tolerance();
    Proof_tolerance(const Proof_tolerance&) = delete;
    Proof_tolerance& operator=(const Proof_tolerance&) = delete;
    ~Proof_tolerance() = default;

    // Empties both names and zeroes the values; the templates stay.
    void reset() noexcept;
    // True when the code and the formula name are both non-empty.
    bool is_set() const noexcept;
    // Copies both templates, both names and the values.
    void assign(const Proof_tolerance& other);
    // Exchanges both templates, both names and the values with the other record.
    void swap(Proof_tolerance& other) noexcept;

    // `out` (8-bit) becomes `text_template` filled with the code, the formula name and the 42 values as
    // the caller's texts, in key order.
    void format_texts(String_desc* out, std::span<const String_desc, proof_tolerance_value_count> value_texts) const;
    // `out` (8-bit) becomes the record line: "Tolerance_INFO", a tab and `number_template` filled with
    // the names and values, in double quotes.
    void write_info(String_desc* out) const;
    // Reads a line's body of key=value pairs (meas_info_pairs): "ProofStandCode" and "DeltaEType"
    // decoded from the system code page, the 42 value keys as whole reals (num_read_real). The record
    // is not cleared first: keys that are missing, and values that do not read, keep what they held; a
    // value no float holds (beyond the float range, "inf", "nan") is not taken and sets *refused when
    // `refused` is given. Returns 1.
    int parse_info(const String_desc* body, bool* refused = nullptr);
};

#endif  // LUMORA_COLOR_MEASUREMENT_PROOF_TOLERANCE_H
