// The pieces the CxF 1 and CxF 2 readers share.
#include "color/cxf/cxf_legacy_internal.h"

#include "color/cxf/cxf3_handlers_internal.h"
#include "color/cxf/cxf_entry_completion.h"
#include "color/cxf/cxf_reading.h"
#include "rtl/system/xml/xml_dispatcher.h"
#include "rtl/text/desc_hash.h"

namespace cxf_legacy {

namespace {

// The tint at which a sample or colour enters its ink entry: the full tone.
constexpr float full_tint = 100.0F;

// A null `local` selects the root's own name, taken without the prefix. Otherwise the result is
// joined from both parts, so prefix "cc:" and local name "Object" give "cc:Object". The output is
// overwritten either way, which lets `walk` reuse one descriptor for all its rows.
void element_name(const char16_t* local, const String_desc* prefix, const String_desc* root_name, String_desc* out)
{
    if (local == nullptr) {
        dsc_assign_w(out, root_name);
        return;
    }
    dsc_assign_w(out, prefix);
    dsc_append_cstr_w(out, local);
}

}  // namespace

void walk(Cxf_document& document, Xml_element* root_element, std::span<const Row> rows, const String_desc* prefix)
{
    Xml_dispatcher dispatcher(&document, nullptr, false);
    String_desc parent(dsc_type_w);
    String_desc child(dsc_type_w);
    for (const Row& row : rows) {
        element_name(row.parent, prefix, &root_element->name, &parent);
        element_name(row.child, prefix, &root_element->name, &child);
        if (row.skip) {
            dispatcher.add_skip(&parent, &child);
        } else {
            dispatcher.add_handler(&parent, &child, row.enter, row.leave, false);
        }
    }
    dispatcher.walk(root_element);
}

void append_value(Cxf_document& d, const Xml_element* element, Cxf_spectrum& spectrum)
{
    // The limit is tested before the text is read, so the text of a value passed over is not
    // converted and cannot be refused as a bad number.
    if (spectrum.values.size() >= cxf_spectrum_read_limit) {
        spectrum.cut = true;
        return;
    }
    // An empty text leaves the new value at 0.
    float value = 0.0F;
    cxf3_detail::read_number(d, element, &element->text, &value);
    spectrum.values.add(value);
}

void end_object(Cxf_document& document, Cxf_object& object)
{
    if (dsc_is_empty_w(&object.object_type)) {
        dsc_assign_cstr_w(&object.object_type, u"Standard");
    }
    // The ink entry is taken before `store_object` receives the object by mutable reference, so it
    // is made from the object as it was read.
    cxf_ink_entry_from_object(document, object, full_tint, 0);
    cxf3_detail::store_object(document, object);
}

}  // namespace cxf_legacy

void cxf_color_spec_apply_defaults(Cxf_color_spec& spec)
{
    if (dsc_is_empty_w(&spec.measurement_type)) {
        dsc_assign_cstr_w(&spec.measurement_type, u"Spectrum_Reflectance");
    }
    // Two zero angles count as angles not given: 0/0 becomes 45/0, while 0/45 or 8/0 has one angle
    // set and is kept.
    if (spec.illumination_angle == 0.0F && spec.measurement_angle == 0.0F) {
        spec.illumination_angle = 45.0F;
        spec.measurement_angle = 0.0F;
    }
}
