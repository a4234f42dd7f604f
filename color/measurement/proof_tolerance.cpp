/*
 * Turns a tolerance record into its key=value text and back. The key table sets the order for
 * everything: the constructor builds both templates from it, the format methods fill their slots
 * by the same index, and `parse_info` binds each key to the value at that index. The two names
 * come ahead of the 42 values throughout.
 */
#include "color/measurement/proof_tolerance.h"

#include <string>
#include <utility>
#include <vector>

#include "color/measurement/meas_record_text.h"
#include "color/measurement/meas_scan_internal.h"
#include "rtl/text/fao_format.h"

// A tolerance sits at an even index and its warning at the next odd one: "TolAverage" is 4,
// "TolAverageWarn" 5. Moving a key changes the meaning of that index in `values` and in the texts
// callers pass.
const std::array<const char*, proof_tolerance_value_count> proof_tolerance_keys = {
    "TolPaperSimul",
    "TolPaperSimulWarn",
    "TolPrimCol",
    "TolPrimColWarn",
    "TolAverage",
    "TolAverageWarn",
    "TolAbsMax",
    "TolAbsMaxWarn",
    "Tol95Quantile",
    "Tol95QuantileWarn",
    "TolMaxGray",
    "TolMaxGrayWarn",
    "TolMeanGray",
    "TolMeanGrayWarn",
    "TolSkin",
    "TolSkinWarn",
    "TolMeanSkin",
    "TolMeanSkinWarn",
    "TolHue",
    "TolHueWarn",
    "TolGrayHue",
    "TolGrayHueWarn",
    "TolGrayChroma",
    "TolGrayChromaWarn",
    "TolSpot",
    "TolSpotWarn",
    "TolMeanSpot",
    "TolMeanSpotWarn",
    "ToleranceMeanOuterGamut",
    "ToleranceMeanOuterGamutWarn",
    "ToleranceMeanGrayChroma",
    "ToleranceMeanGrayChromaWarn",
    "TolerancePaperWhiteL",
    "TolerancePaperWhiteLWarn",
    "TolerancePaperWhiteA",
    "TolerancePaperWhiteAWarn",
    "TolerancePaperWhiteB",
    "TolerancePaperWhiteBWarn",
    "TolerancePriaSecColor",
    "TolerancePriaSecColorWarn",
    "TolerancePriaSecHue",
    "TolerancePriaSecHueWarn",
};

namespace {

constexpr const char* code_key = "ProofStandCode";
constexpr const char* formula_key = "DeltaEType";

// The 44 items, each "Key=directive" and a blank: the two names with "!AS", the values with
// `value_directive`.
std::string make_template(const char* value_directive)
{
    // With "!G" the result begins "ProofStandCode=!AS DeltaEType=!AS TolPaperSimul=!G " and also
    // ends in a blank.
    std::string text = std::string(code_key) + "=!AS " + formula_key + "=!AS ";
    for (const char* key : proof_tolerance_keys) {
        text += key;
        text += '=';
        text += value_directive;
        text += ' ';
    }
    return text;
}

}  // namespace

Proof_tolerance::Proof_tolerance()
{
    meas_set_text(&text_template, make_template("!AS"));
    meas_set_text(&number_template, make_template("!G"));
}

void Proof_tolerance::reset() noexcept
{
    dsc_clear_w(&proof_stand_code);
    dsc_clear_w(&delta_e_type);
    values.fill(0.0F);
}

bool Proof_tolerance::is_set() const noexcept
{
    return !dsc_is_empty_w(&proof_stand_code) && !dsc_is_empty_w(&delta_e_type);
}

void Proof_tolerance::assign(const Proof_tolerance& other)
{
    if (&other == this) {
        return;
    }
    dsc_assign_n(&text_template, &other.text_template);
    dsc_assign_n(&number_template, &other.number_template);
    dsc_assign_w(&proof_stand_code, &other.proof_stand_code);
    dsc_assign_w(&delta_e_type, &other.delta_e_type);
    values = other.values;
}

void Proof_tolerance::swap(Proof_tolerance& other) noexcept
{
    std::swap(text_template, other.text_template);
    std::swap(number_template, other.number_template);
    std::swap(proof_stand_code, other.proof_stand_code);
    std::swap(delta_e_type, other.delta_e_type);
    std::swap(values, other.values);
}

void Proof_tolerance::format_texts(String_desc* out,
                                   std::span<const String_desc, proof_tolerance_value_count> value_texts) const
{
    // The formatter takes slots by position, so they must follow the template: code, formula name,
    // then the values from slot 2 on.
    std::array<Fao_slot, 2 + proof_tolerance_value_count> slots{};
    slots[0] = &proof_stand_code;
    slots[1] = &delta_e_type;
    for (std::size_t i = 0; i < proof_tolerance_value_count; ++i) {
        slots[2 + i] = &value_texts[i];
    }
    fao_format_va(out, &text_template, slots);
}

void Proof_tolerance::write_info(String_desc* out) const
{
    std::array<Fao_slot, 2 + proof_tolerance_value_count> slots{};
    slots[0] = &proof_stand_code;
    slots[1] = &delta_e_type;
    for (std::size_t i = 0; i < proof_tolerance_value_count; ++i) {
        // The values go in as numbers to suit the "!G" directives; `format_texts` passes
        // descriptors for "!AS" instead.
        slots[2 + i] = values[i];
    }
    // The C string is taken from a local copy, which leaves the template of this const record
    // alone and lives until the line is written.
    String_desc body_format = number_template;
    meas_record_line(out, "Tolerance_INFO", dsc_cstr_n(&body_format), slots);
}

int Proof_tolerance::parse_info(const String_desc* body, bool* refused)
{
    // Each field pairs a key with the address of its member, so reading writes straight into the
    // record.
    std::vector<Meas_pair_field> fields;
    fields.reserve(2 + proof_tolerance_value_count);
    fields.push_back({code_key, &proof_stand_code});
    fields.push_back({formula_key, &delta_e_type});
    for (std::size_t i = 0; i < proof_tolerance_value_count; ++i) {
        fields.push_back({proof_tolerance_keys[i], &values[i]});
    }
    // The flag is only ever raised here, so the caller must set it to false beforehand.
    if (!meas_read_pairs(body, fields) && refused != nullptr) {
        *refused = true;
    }
    return 1;
}
