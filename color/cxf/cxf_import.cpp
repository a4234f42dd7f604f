/*
 * Turns one ink entry of a CxF document into a Cxf_spot_ink record. The entry's names and the
 * document's texts and tags go in first. The tint slots follow from the solid down, each taking a
 * spectrum, or Lab values where those are allowed, on the substrate and over black.
 * Quality-control data and the solid object's own tags are applied along the way, so they come
 * after the file-level tags. The instrument is read last, from the first ColorSpecification id
 * that the slots yielded. A strict import then checks which patches are left.
 */
#include "color/cxf/cxf_import.h"

#include <array>
#include <cmath>

#include "color/cxf/cxf3_handlers_internal.h"
#include "color/cxf/cxf_instrument.h"
#include "color/cxf/cxf_queries.h"
#include "color/cxf/cxf_spot_ink_ops.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/fao_scan.h"
#include "rtl/text/number_text.h"
#include "rtl/text/param_text.h"

namespace {

using cxf3_detail::view;

// A document whose description was left at the tool's placeholder has no comment to give.
constexpr char16_t placeholder_description[] = u"No description supplied";

// Creator texts of the tool versions that wrote the LRatio of a tolerance wrongly.
constexpr std::array<const char16_t*, 2> wrong_lratio_versions{{u"Version 1.0.0.64", u"Version 1.0.0.65"}};

// The calibration date some instruments append to their model text as a parameter.
constexpr char16_t calibration_date_parameter[] = u"DeviceCalibrationDate";
constexpr char16_t gloss_angle_pattern[] = u"GlossAngle:!UL";

const Cxf_measurement_set* find_set(const Cxf_ink_entry& entry, const char16_t* background) noexcept
{
    const String_desc name = view(background);
    return cxf_ink_entry_find_set(entry, &name);
}

// The measurement of a tint level in the set, the first thing each slot looks for: its object and
// spectrum name.
bool find_measurement(const Cxf_measurement_set* set, float level, String_desc* object_id, String_desc* spectrum_name)
{
    // A null set counts as "not measured", so an entry without a black set needs no special case
    // in import_slot.
    return set != nullptr && cxf_measurement_set_find_tint(*set, level, object_id, spectrum_name) == 1;
}

// The record's illuminant, observer and method come from the first ColorSpecification met.
void take_conditions(const Cxf_document& document, const String_desc* spec_id, Cxf_spot_ink& ink)
{
    // The illuminant doubles as the "already taken" mark: import_texts empties it, and the first
    // specification with a non-empty illuminant closes the gate for the slots that follow. One
    // whose illuminant is empty leaves the gate open, and a later specification then overwrites
    // all three texts.
    const Cxf_color_spec* spec = nullptr;
    if (!dsc_is_empty_w(&ink.illuminant) || cxf_document_find_color_spec(document, spec_id, &spec) == 0) {
        return;
    }
    dsc_assign_w(&ink.illuminant, &spec->illuminant);
    dsc_assign_w(&ink.observer, &spec->observer);
    dsc_assign_w(&ink.method, &spec->method);
}

void apply_file_tag(const String_desc& name, const String_desc& value, Cxf_spot_ink& ink)
{
    // Names are compared exactly, an unknown name is passed over, and of two tags with the same
    // name the later one is applied last. This runs before the slots are read, so the solid's
    // tolerance set can still replace the tolerance given here, and a gloss method in the
    // ColorSpecification can replace the gloss value.
    if (dsc_equals_cstr_w(&name, u"BrandOwner") != 0) {
        dsc_assign_w(&ink.brand_owner, &value);
    } else if (dsc_equals_cstr_w(&name, u"BrandOwnerContact") != 0) {
        dsc_assign_w(&ink.brand_owner_contact, &value);
    } else if (dsc_equals_cstr_w(&name, u"Swkit_IgnorePatches") != 0) {
        // A mask of the slots the tool was told to ignore. A value that begins with no integer gives
        // no mask, and the flags stay as they are.
        std::int32_t mask = 0;
        // Bit i stands for slot i, and a set bit takes the certification away. A mask of 5 (binary
        // 101) leaves slots 0 and 2 uncertified and marks the other slots certified, whatever
        // their flags were before. A Swkit_Certify tolerance found later for a slot overrides its
        // bit.
        if (num_parse_int_w(&value, &mask, nullptr) == 1) {
            for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
                ink.set_certified(i, ((static_cast<std::uint32_t>(mask) >> i) & 1U) == 0);
            }
        }
    } else if (dsc_equals_cstr_w(&name, u"AllowedTolerance") != 0) {
        static_cast<void>(cxf3_detail::read_number_text(&value, &ink.tolerance));
    } else if (dsc_equals_cstr_w(&name, u"AllowedToleranceDe") != 0) {
        dsc_assign_w(&ink.tolerance_key, &value);
    } else if (dsc_equals_cstr_w(&name, u"AllowedMetamericIndex") != 0) {
        static_cast<void>(cxf3_detail::read_number_text(&value, &ink.metameric_index));
    } else if (dsc_equals_cstr_w(&name, u"GlossValue") != 0) {
        static_cast<void>(cxf3_detail::read_number_text(&value, &ink.gloss));
    } else if (dsc_equals_cstr_w(&name, u"GlossAngle") != 0) {
        static_cast<void>(num_parse_int_whole_w(&value, &ink.gloss_angle));
    }
}

// Everything an ink takes before its slots are read: its names, its substrate, and the document's texts
// and FileInformation tags.
void import_texts(const Cxf_document& document, const Cxf_ink_entry& entry, std::uint32_t group, Cxf_spot_ink& ink)
{
    String_desc name(dsc_type_w);
    std::int32_t entry_number = 0;
    // An entry made from one of several spectra carries a numbered suffix in its name. When the
    // name parses that way, the ink gets the bare name and the number; any other name is kept
    // whole with entry number 0.
    if (cxf_spot_ink_entry_name_parse(&entry.spot_ink_name, &name, &entry_number)) {
        dsc_assign_w(&ink.name, &name);
        ink.entry_number = entry_number;
    } else {
        dsc_assign_w(&ink.name, &entry.spot_ink_name);
        ink.entry_number = 0;
    }
    ink.spare_before_entry = 0;
    ink.group = group;

    dsc_assign_w(&ink.substrate_name, &entry.substrate_name);
    dsc_assign_w(&ink.substrate_type, &entry.substrate_type);
    dsc_assign_w(&ink.inventory_id, &entry.inventory_id);
    dsc_assign_w(&ink.print_process, &entry.print_process);
    dsc_assign_w(&ink.surface_finish, &entry.surface_finish);

    // The record may still hold an earlier ink, so these texts are emptied before anything is
    // read. The illuminant matters most: take_conditions does nothing while it is filled, and old
    // conditions would stay. The clearing has to come before the tag loop below, which fills some
    // of the same fields.
    for (String_desc* text :
         {&ink.measurement_date, &ink.measurement_comment, &ink.brand_owner, &ink.brand_owner_contact,
          &ink.tolerance_key, &ink.manufacturer, &ink.illuminant, &ink.observer, &ink.method}) {
        dsc_clear_w(text);
    }
    // These values stand when neither a file tag nor a tolerance set supplies others. No file tag
    // sets the LRatio, so 1 stays unless the solid's tolerance set changes it.
    ink.tolerance = 0.0F;
    ink.metameric_index = 0.0F;
    ink.lratio = 1.0F;

    dsc_assign_w(&ink.creator, &document.creator);
    dsc_assign_w(&ink.creation_date, &document.creation_date);
    dsc_assign_w(&ink.description, &document.description);
    dsc_assign_w(&ink.comment, &document.comment);
    // The description stands in for a missing comment unless it is the placeholder. An empty
    // comment with the description "Spring range" gives the comment "Spring range"; with the
    // placeholder the comment stays empty.
    if (dsc_is_empty_w(&ink.comment) && dsc_equals_cstr_w(&document.description, placeholder_description) == 0) {
        dsc_assign_w(&ink.comment, &document.description);
    }

    // A tag's name and value share a position in two separate arrays. Stopping at the shorter one
    // keeps every read within both.
    const std::int32_t tags =
        document.tag_names.size() < document.tag_values.size() ? document.tag_names.size() : document.tag_values.size();
    for (std::int32_t t = 0; t < tags; ++t) {
        apply_file_tag(document.tag_names[t], document.tag_values[t], ink);
    }
}

// What the solid's object says of the whole ink.
void import_solid_object(const Cxf_object* object, Cxf_spot_ink& ink)
{
    String_desc value(dsc_type_w);
    cxf_object_tool_tag(object, u"MeasurementCount", &value);
    static_cast<void>(num_parse_int_whole_w(&value, &ink.measurement_count));
    // The ink counts as measured at least once, so a count of 0 becomes 1.
    if (ink.measurement_count == 0) {
        ink.measurement_count = 1;
    }
    cxf_object_tool_tag(object, u"BrandOwner", &ink.brand_owner);
    cxf_object_tool_tag(object, u"BrandOwnerContact", &ink.brand_owner_contact);
    // The tag reads above accept a null object, but the calls below need a real one. Without an
    // object the comment and date are emptied and the recipe is left as it was.
    if (object == nullptr) {
        dsc_clear_w(&ink.measurement_comment);
        dsc_clear_w(&ink.measurement_date);
        return;
    }
    cxf_object_comment(*object, &ink.measurement_comment);
    cxf_object_creation_date(*object, &ink.measurement_date);
    cxf_object_recipe_import(*object, ink.recipe);
}

// The Lab values of an object without spectrum, and their ColorSpecification as the slot's id.
// false when there is no object or it carries no Lab values.
bool take_lab(const Cxf_object* object, String_desc* slot_id, Float3* lab)
{
    if (object == nullptr) {
        return false;
    }
    return cxf_object_lab_values(*object, slot_id, lab) == 1;
}

// A spectrum the measurement names that is there but cannot give a colour refuses the whole ink.
bool refuses_ink(Cond_value spectrum) noexcept
{
    // 1 means the spectrum was taken and 0 lets the caller turn to Lab values. Any other status
    // ends the import of the ink and is handed to the caller unchanged.
    return spectrum != 1 && spectrum != 0;
}

// A colour reckoned from a spectrum of values so large that the sums leave the float range is
// infinite or not a number: no colour at all.
bool holds_colour(const Float3& lab, const Float3& xyz) noexcept
{
    return std::isfinite(lab.x) && std::isfinite(lab.y) && std::isfinite(lab.z) && std::isfinite(xyz.x) &&
           std::isfinite(xyz.y) && std::isfinite(xyz.z);
}

// One tint slot, on the substrate and on black. The slot's ColorSpecification id goes to `slot_id`. 1, or the status of a
// spectrum that refuses the ink (the slot then left as far as it got).
Cond_value import_slot(const Cxf_document& document, const Cxf_measurement_set& substrate_set,
                       const Cxf_measurement_set* black_set, std::int32_t slot, bool strict, bool lab_fallback,
                       Cxf_spot_ink& ink, String_desc* slot_id)
{
    const float level = ink.tint_levels[slot];
    String_desc substrate_spectrum(dsc_type_w);
    String_desc black_spectrum(dsc_type_w);
    const bool on_substrate =
        find_measurement(&substrate_set, level, ink.object_id_substrate(slot), &substrate_spectrum);
    const bool over_black = find_measurement(black_set, level, ink.object_id_black(slot), &black_spectrum);
    // The flags first say only that the set lists a measurement at this level. They are withdrawn
    // further down when that measurement yields neither a spectrum nor usable Lab values, so after
    // the call a set flag means the slot has a colour.
    ink.set_on_substrate(slot, on_substrate);
    ink.set_over_black(slot, over_black);
    const Cxf_object* substrate_object = cxf_document_find_object(document, ink.object_id_substrate(slot));
    const Cxf_object* black_object = cxf_document_find_object(document, ink.object_id_black(slot));
    // A non-strict import may always fall back to Lab values; a strict one may do so only when the
    // caller asked for it through lab_fallback.
    const bool may_take_lab = !strict || lab_fallback;

    if (on_substrate) {
        const Cond_value spectrum = cxf_document_measurement_spectrum(
            document, ink.object_id_substrate(slot), &substrate_spectrum, slot_id, ink.spectrum_substrate(slot));
        if (refuses_ink(spectrum)) {
            return spectrum;
        }
        if (spectrum == 1) {
            take_conditions(document, slot_id, ink);
            static_cast<void>(cxf_spot_ink_compute_substrate(ink, slot));
            // The check has to follow the computation, because finite spectrum values can still
            // add up to an infinite result. One component that is not finite is enough to refuse
            // the ink.
            if (!holds_colour(ink.lab_substrate[slot], ink.xyz_substrate[slot])) {
                return zazo_cxf_spectrum_no_colour;
            }
        } else {
            Float3 lab;
            if (may_take_lab && take_lab(substrate_object, slot_id, &lab)) {
                ink.set_lab_substrate(slot, lab.x, lab.y, lab.z);
                // This records the caller's choice and not just the use of Lab values: a
                // non-strict import with lab_fallback false takes them too, yet writes 0 here. The
                // black branch does not touch the flag.
                ink.lab_only = lab_fallback ? 1U : 0U;
            } else {
                ink.set_on_substrate(slot, false);
            }
        }
        // The flag is tested again, not the local on_substrate, because the branch above may just
        // have dropped the patch. The step also has to wait until slot_id is filled, since the
        // tolerance set is looked up by that ColorSpecification id.
        if (ink.on_substrate[slot]) {
            static_cast<void>(
                cxf_document_apply_qc(document, &ink.name, ink.object_id_substrate(slot), slot_id, ink, slot));
        }
        String_desc prediction(dsc_type_w);
        cxf_object_tool_tag(substrate_object, u"HalftonePrediction", &prediction);
        // This comparison gives 0 for equal texts, unlike the dsc_equals calls, which give
        // nonzero. A missing tag leaves the text empty, so the slot counts as measured. The tag
        // and the solid's object are read even when the patch itself was dropped above.
        ink.set_predicted(slot, dsc_compare_nocase_cstr_w(&prediction, u"true") == 0);
        if (slot == cxf_solid_slot) {
            import_solid_object(substrate_object, ink);
        }
    }

    // The black patch follows the same path, but takes no quality-control data and no object tags.
    // It shares slot_id with the substrate patch, so an id written here replaces the one found
    // there.
    if (over_black) {
        const Cond_value spectrum = cxf_document_measurement_spectrum(
            document, ink.object_id_black(slot), &black_spectrum, slot_id, ink.spectrum_black(slot));
        if (refuses_ink(spectrum)) {
            return spectrum;
        }
        if (spectrum == 1) {
            take_conditions(document, slot_id, ink);
            static_cast<void>(cxf_spot_ink_compute_black(ink, slot));
            if (!holds_colour(ink.lab_black[slot], ink.xyz_black[slot])) {
                return zazo_cxf_spectrum_no_colour;
            }
        } else {
            Float3 lab;
            if (may_take_lab && take_lab(black_object, slot_id, &lab)) {
                ink.set_lab_black(slot, lab.x, lab.y, lab.z);
            } else {
                ink.set_over_black(slot, false);
            }
        }
    }
    return 1;
}

// The instrument and measuring conditions of the ColorSpecification that the highest measured slot
// names, taken once every slot is read.
void import_instrument(const Cxf_color_spec& spec, Cxf_spot_ink& ink)
{
    dsc_assign_w(&ink.manufacturer, &spec.manufacturer);
    dsc_assign_w(&ink.model, &spec.model);
    dsc_assign_w(&ink.serial_number, &spec.serial_number);
    dsc_assign_w(&ink.device_illumination, &spec.device_illumination);
    ink.device_polarization = spec.device_polarization;

    const String_desc parameter = view(calibration_date_parameter);
    int position = -1;
    // The date is cut out of the model text before that text is used to find the serial number,
    // manufacturer or geometry, which would otherwise see the parameter as part of the model. A
    // position of 12 keeps the first 12 characters; -1 means there is no parameter and the model
    // stays whole.
    static_cast<void>(util_get_param_value_w(&ink.calibration_date, &ink.model, &parameter, &position));
    if (position >= 0) {
        ink.model = dsc_left_w(&ink.model, position);
    }
    // Without a serial number of its own, the specification may have packed several details into
    // the model text. The model is both input and output here, so the manufacturer and geometry
    // lookups below work on the result of this split.
    if (dsc_is_empty_w(&ink.serial_number)) {
        cxf_instrument_parse(&ink.model, &ink.manufacturer, &ink.model, &ink.serial_number);
    }
    if (dsc_is_empty_w(&ink.manufacturer)) {
        cxf_instrument_manufacturer(&ink.model, &ink.manufacturer);
    }
    dsc_assign_w(&ink.device_filter, &spec.device_filter);
    dsc_assign_w(&ink.backing, &spec.backing);

    if (!dsc_is_empty_w(&spec.sphere_geometry)) {
        dsc_assign_cstr_w(&ink.geometry, u"d/8");
        dsc_assign_w(&ink.sphere_geometry, &spec.sphere_geometry);
    } else {
        cxf_instrument_geometry(&ink.model, &ink.geometry);
        // The angles replace the geometry derived from the model unless that is already d/8. One
        // nonzero angle is enough: 0 for measurement and 45 for illumination still describe a real
        // geometry, while two zeros mean no angles were given. The measurement angle is written
        // first.
        if (dsc_equals_cstr_w(&ink.geometry, u"d/8") == 0 &&
            (spec.measurement_angle != 0.0F || spec.illumination_angle != 0.0F)) {
            fao_format_w(&ink.geometry, u"!.1G/!.1G", spec.measurement_angle, spec.illumination_angle);
        }
    }
    dsc_assign_w(&ink.aperture, &spec.aperture);

    const Cxf_physical_attributes& physical = spec.physical_attributes;
    // This runs after the file tags, so a gloss method here overrides the GlossValue tag. The
    // angle changes only when the scan succeeds: "GlossAngle:60" gives 60, while other text leaves
    // the earlier angle in place.
    if (!dsc_is_empty_w(&physical.gloss_method)) {
        ink.gloss = physical.gloss;
        const String_desc pattern = view(gloss_angle_pattern);
        std::array<Fao_slot, 1> angle{};
        if (cond_ok(fao_scan_w(&pattern, &physical.gloss_method, angle))) {
            ink.gloss_angle = static_cast<std::int32_t>(angle[0].value());
        }
    }
}

// The checks of a strict import, made last, on the record as the slots left it.
Cond_value strict_result(const Cxf_spot_ink& ink) noexcept
{
    // The checks run from the broadest lack to the narrowest, so the status names the most basic
    // one: no patch at all, then patches over black only, then no solid. Lab patches accepted
    // through lab_fallback count, as their flags are still set. The negated comparison also
    // rejects a solid level that is not a number.
    const bool on_substrate = cxf_spot_ink_substrate_mask(ink);
    if (!on_substrate && !cxf_spot_ink_black_mask(ink)) {
        return zazo_cxf_no_spectral_data;
    }
    if (!on_substrate) {
        return zazo_cxf_no_substrate_patch;
    }
    if (!ink.on_substrate[cxf_solid_slot] || !(ink.tint_levels[cxf_solid_slot] > cxf_solid_min_level)) {
        return zazo_cxf_no_solid_on_substrate;
    }
    return 1;
}

}  // namespace

Cond_value cxf_document_import_spot_ink(const Cxf_document& document, std::int32_t index, std::uint32_t group,
                                        Cxf_spot_ink& ink, bool strict, bool lab_fallback)
{
    // Only the index is checked here; the import itself is the same for an entry in the list and
    // for one the caller holds elsewhere.
    if (index < 0 || index >= document.ink_entries.size()) {
        return zazo_cxf_err_no_color_present;
    }
    return cxf_ink_entry_import(document, document.ink_entries[index], group, ink, strict, lab_fallback);
}

Cond_value cxf_ink_entry_import(const Cxf_document& document, const Cxf_ink_entry& entry, std::uint32_t group,
                                Cxf_spot_ink& ink, bool strict, bool lab_fallback)
{
    // The substrate set is required even when the import is not strict. The check comes before
    // import_texts, so the caller's record is untouched on this return.
    const Cxf_measurement_set* substrate_set = find_set(entry, cxf_background_substrate);
    if (substrate_set == nullptr) {
        return zazo_cxf_no_substrate_patch;
    }
    const Cxf_measurement_set* black_set = find_set(entry, cxf_background_black);
    import_texts(document, entry, group, ink);

    // The highest slot measured names the ColorSpecification of the instrument.
    String_desc import_spec_id(dsc_type_w);
    // The solid goes first because the first usable ColorSpecification sets both the measuring
    // conditions and the instrument. Counting upwards would let the lightest measured tint decide
    // them.
    for (std::int32_t slot = cxf_solid_slot; slot >= 0; --slot) {
        String_desc slot_id(dsc_type_w);
        const Cond_value refused =
            import_slot(document, *substrate_set, black_set, slot, strict, lab_fallback, ink, &slot_id);
        // The record already holds the texts and the slots read so far, so after a refusal it is
        // only partly filled.
        if (!cond_ok(refused)) {
            return refused;
        }
        if (dsc_is_empty_w(&import_spec_id) && !dsc_is_empty_w(&slot_id)) {
            dsc_assign_w(&import_spec_id, &slot_id);
        }
    }
    const Cxf_color_spec* spec = nullptr;
    if (cxf_document_find_color_spec(document, &import_spec_id, &spec) == 1) {
        import_instrument(*spec, ink);
    }
    // A non-strict import succeeds even if every slot ended up without a colour; the caller has to
    // look at the slot flags.
    return strict ? strict_result(ink) : Cond_value{1};
}

int cxf_document_apply_qc(const Cxf_document& document, const String_desc* ink_name, const String_desc* object_id,
                          const String_desc* spec_id, Cxf_spot_ink& ink, std::int32_t slot)
{
    const Cxf_qc_set* qc_set = nullptr;
    const Cxf_tolerance_set* tolerance_set = nullptr;
    // Finding no set is a normal result and returns 1. The return is 0 only when the first
    // tolerance is a range, and the custom tolerances are then skipped as well.
    if (cxf_document_find_qc_set(document, ink_name, object_id, &qc_set) == 0 ||
        cxf_qc_set_find_tolerance_set(*qc_set, spec_id, &tolerance_set) == 0) {
        return 1;
    }
    if (!tolerance_set->tolerances.empty()) {
        const Cxf_tolerance& first = tolerance_set->tolerances[0];
        if (first.kind == cxf_tolerance_range) {
            return 0;
        }
        // Tolerance, key and LRatio belong to the whole ink, so only the solid's set supplies
        // them, and only from its first tolerance.
        if (slot == cxf_solid_slot) {
            dsc_assign_w(&ink.tolerance_key, &first.name);
            ink.tolerance = first.first;
            ink.lratio = first.second;
            for (const char16_t* version : wrong_lratio_versions) {
                const String_desc text = view(version);
                // The version is searched for anywhere in the creator text, and a position of 0 or
                // more is a hit. An LRatio of 2 from such a file becomes 1, the default from
                // import_texts.
                if (dsc_find_text_w(&document.creator, &text, 0) >= 0) {
                    ink.lratio = 1.0F;
                    break;
                }
            }
        }
    }
    // The metameric index is taken for the solid only, while certification applies to whichever
    // slot is being read: a max of 0 withdraws it and any other value grants it. If a label occurs
    // twice, the later one wins.
    for (const Cxf_custom_tolerance& tolerance : tolerance_set->custom_tolerances) {
        if (dsc_equals_cstr_w(&tolerance.label, u"MetamerismIndex") != 0 && slot == cxf_solid_slot) {
            ink.metameric_index = tolerance.max;
        } else if (dsc_equals_cstr_w(&tolerance.label, u"Swkit_Certify") != 0) {
            ink.set_certified(slot, tolerance.max != 0.0F);
        }
    }
    return 1;
}

void cxf_object_recipe_import(const Cxf_object& object, Cxf_recipe& recipe)
{
    const Cxf_recipe& source = object.device_values.recipe;
    // An object without colorants leaves the recipe the ink already has.
    if (source.colorants.empty()) {
        return;
    }
    // The copy brings the recipe's other fields along, and its colorant list is then emptied and
    // refilled with scaled values. The target is assigned only once the copy is complete.
    Cxf_recipe copy = source;
    copy.colorants.set_size(0);
    const double tint = cxf_object_tint_percent(object);
    for (const Cxf_colorant& colorant : source.colorants) {
        Cxf_colorant scaled = colorant;
        // Dividing by the tint undoes its share in each amount: a value of 20 at a tint of 50
        // becomes 0.4. With a tint of 0 the values are taken unscaled, which avoids a division by
        // zero.
        if (tint != 0.0) {
            scaled.value = static_cast<float>(static_cast<double>(colorant.value) / tint);
        }
        static_cast<void>(cxf_recipe_add_colorant(copy, scaled));
    }
    recipe = copy;
}

void cxf_object_tool_tag(const Cxf_object* object, const char16_t* tag, String_desc* out)
{
    // Clearing first means that the output is empty whenever the object is null or has no such
    // tag, so callers need no status.
    dsc_clear_w(out);
    if (object == nullptr) {
        return;
    }
    for (const Cxf_tag_collection& collection : object->tag_collections) {
        // Collections under either name are searched in list order, and one that lacks the tag
        // does not end the search. The first tag with the name does, even if its value is empty.
        if (dsc_equals_cstr_w(&collection.name, u"Swkit") == 0 &&
            dsc_equals_cstr_w(&collection.name, u"Swatchkit") == 0) {
            continue;
        }
        for (const Cxf_tag& candidate : collection.tags) {
            if (dsc_equals_cstr_w(&candidate.name, tag) != 0) {
                dsc_assign_w(out, &candidate.value);
                return;
            }
        }
    }
}

bool cxf_ink_refused(Cond_value status) noexcept
{
    // These statuses concern the spectral data itself. The results of the strict checks, such as a
    // missing solid, are not among them and give false.
    return status == zazo_cxf_bad_wavelengths || status == zazo_cxf_spectrum_too_long ||
           status == zazo_cxf_spectrum_no_colour;
}

int cxf_document_object_spot_name(const Cxf_document& document, std::int32_t i, std::int32_t k, String_desc* out)
{
    // Either index out of range returns 0 and leaves the output as it was.
    if (i < 0 || i >= document.objects.count()) {
        return 0;
    }
    const Cxf_list<Cxf_spot_percentage>& spots = document.objects.objects[i].device_values.spot_percentages;
    if (k < 0 || k >= spots.size()) {
        return 0;
    }
    dsc_assign_w(out, &spots[k].name);
    return 1;
}
