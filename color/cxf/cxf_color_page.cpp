// The spectrum of a measurement, and the resolution of a colour page into spot-ink entries.
#include "color/cxf/cxf_queries.h"

#include <cstdint>

#include "color/measurement/spectral_table.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_hash.h"

namespace {

// The sampling of a spectrum whose spectrum and ColorSpecification give none, nm.
constexpr float fallback_start_nm = 380.0F;
constexpr float fallback_step_nm = 10.0F;

// The document name of the colour pages that carry target and substrate patches as objects.
constexpr const char16_t* ifs_palettes = u"IFS Palettes";

bool is_ifs_palettes(const Cxf_document& document)
{
    return dsc_compare_nocase_cstr_w(&document.name, ifs_palettes) == 0;
}

// The spectrum a measurement names: the only one, else the last one of that name, else the first.
const Cxf_spectrum& choose_spectrum(const Cxf_list<Cxf_spectrum>& spectra, const String_desc* name) noexcept
{
    const Cxf_spectrum* chosen = &spectra[0];
    if (spectra.size() > 1) {
        for (const Cxf_spectrum& spectrum : spectra) {
            if (dsc_equals_w(&spectrum.name, name) != 0) {
                chosen = &spectrum;
            }
        }
    }
    return *chosen;
}

// Rule of an "IFS Palettes" row of one target patch: the substrate object of the same Name joins the
// row at tint 0. True when it was added.
bool add_substrate_patch(const Cxf_document& document, Cxf_measurement_set& row, const Cxf_object& target)
{
    String_desc substrate_type(dsc_type_w);
    dsc_view_cstr_w(&substrate_type, u"Substrate");
    const Cxf_object* substrate = document.objects.find_by_name_and_type(&target.name, &substrate_type);
    if (substrate == nullptr) {
        return false;
    }
    Cxf_measurement patch;
    dsc_assign_w(&patch.object_ref, &substrate->id);
    row.measurements.add(patch);
    return true;
}

}  // namespace

Cond_value cxf_document_measurement_spectrum(const Cxf_document& document, const String_desc* object_ref,
                                             const String_desc* spectrum_name, String_desc* color_spec_id,
                                             Spectral_table* table)
{
    const Cxf_object* object = document.objects.find(object_ref);
    if (object == nullptr || object->color_values.spectra.empty()) {
        return 0;
    }
    const Cxf_spectrum& spectrum = choose_spectrum(object->color_values.spectra, spectrum_name);
    if (color_spec_id != nullptr) {
        dsc_assign_w(color_spec_id, &spectrum.color_specification);
    }
    const Cxf_color_spec* spec = nullptr;
    if (cxf_document_find_color_spec(document, &spectrum.color_specification, &spec) == 0) {
        return 0;
    }
    float first = spectrum.start_wl;
    if (first == 0.0F) {
        first = spec->start_wl != 0.0F ? spec->start_wl : fallback_start_nm;
    }
    float step = spectrum.increment;
    if (step == 0.0F) {
        step = spec->increment != 0.0F || spec->increment_given ? spec->increment : fallback_step_nm;
    }
    // Refused rather than read in part or under wavelengths that give no colour.
    if (spectrum.cut) {
        return zazo_cxf_spectrum_too_long;
    }
    if (!cxf_sampling_usable(spectrum.values.size(), first, step)) {
        return zazo_cxf_bad_wavelengths;
    }
    return cxf_spectrum_to_table(spectrum, first, step, table);
}

int cxf_document_resolve_color_page(Cxf_document& document)
{
    const bool ifs = is_ifs_palettes(document);
    String_desc target_type(dsc_type_w);
    dsc_view_cstr_w(&target_type, u"Target");

    for (Cxf_ink_entry& page : document.ink_entries) {
        for (Cxf_measurement_set& row : page.measurement_sets) {
            // The row may grow while it is walked (a substrate patch joins it): it is walked by index
            // over the patches it held at the start, and no patch is held by address across a growth.
            const std::int32_t patches = row.measurements.size();
            for (std::int32_t k = 0; k < patches; ++k) {
                Cxf_measurement& patch = row.measurements[k];
                if (const Cxf_pl_color* live = document.pl_colors.find(&patch.object_ref)) {
                    patch.tint_level = live->tint;
                    if (live->tint == 100.0F) {
                        dsc_assign_w(&page.spot_ink_name, &live->master_standard);
                        dsc_assign_w(&page.substrate_name, &live->substrate);
                        dsc_assign_w(&page.print_process, &live->printing_condition);
                        dsc_assign_w(&page.surface_finish, &live->finish);
                    }
                    continue;
                }
                const Cxf_object* object = document.objects.find(&patch.object_ref);
                if (!ifs) {
                    if (patch.tint_level == 0.0F) {
                        patch.tint_level = object != nullptr ? cxf_object_tint_percent(*object) : 0.0F;
                    }
                    continue;
                }
                patch.tint_level = 100.0F;
                if (patches == 1 && object != nullptr && dsc_equals_w(&object->object_type, &target_type) != 0 &&
                    add_substrate_patch(document, row, *object)) {
                    break;  // the next row; the substrate patch just added is not visited
                }
            }
        }
    }
    document.import_mode = cxf_import_objects;
    return 1;
}
