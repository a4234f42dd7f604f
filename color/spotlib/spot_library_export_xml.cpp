// The XML exports of a spot-colour library for outside printing systems: a library of CMYK tint ramps
// (.oce) and a Lab or CMYK spot-colour library list (.spot). Both are written through the XML document
// model (UTF-8 with the XML header) and change nothing in the library.
#include <array>
#include <cmath>

#include "color/spotlib/library_export_internal.h"
#include "color/spotlib/library_xml_internal.h"
#include "color/spotlib/spot_library.h"
#include "rtl/text/fao_format.h"

using spotlib_detail::add_child;
using spotlib_detail::percent_to_byte;
using spotlib_detail::put_real;
using spotlib_detail::put_text;

namespace {

// The title the .oce root carries.
constexpr char16_t oce_library_title[] = u"Kelm Lumora Spot Colors";

// A percentage as a byte 0..255: x 2.55 in single precision, rounded half away from zero and kept to
// the two hex digits the format holds.
std::int32_t percent_byte(float value)
{
    const std::int32_t byte = slib_round_to_int(value * percent_to_byte);
    return byte < 0 ? 0 : (byte > 255 ? 255 : byte);
}

void write_oce_ink(Xml_element* root, const CSpotInk& ink)
{
    Xml_element* spot = add_child(root, u"spotcolor");
    const CSpotTint& lowest = ink.tints[0];
    String_desc lab(dsc_type_w);
    fao_format_w(&lab, u"!.2F !.2F !.2F", lowest.GetChannel(slib_lab_l), lowest.GetChannel(slib_lab_a),
                 lowest.GetChannel(slib_lab_b));
    put_text(spot, u"lab", &lab);
    put_text(spot, u"name", &ink.name);
    for (const CSpotTint& entry : ink.tints) {
        Xml_element* cmyk = add_child(spot, u"cmyk");
        put_text(cmyk, u"cmset", u"Coated");
        put_text(cmyk, u"halftone", u"gradation");
        put_real(cmyk, u"tint", u"!.5F", entry.GetTint() * percent_to_byte);
        String_desc value(dsc_type_w);
        fao_format_w(&value, u"!2XB!2XB!2XB!2XB", percent_byte(entry.GetChannel(slib_cmyk_c)),
                     percent_byte(entry.GetChannel(slib_cmyk_m)), percent_byte(entry.GetChannel(slib_cmyk_y)),
                     percent_byte(entry.GetChannel(slib_cmyk_k)));
        put_text(cmyk, u"value", &value);
    }
}

// The entry a .spot library gives an ink: the first at 100 % within the tint tolerance (the ramp is
// ascending, so the scan ends at the first tint above it), else the highest tint. Null for an empty
// ramp.
const CSpotTint* spot_entry(const CSpotInk& ink)
{
    if (ink.tints.size() == 0) {
        return nullptr;
    }
    for (const CSpotTint& entry : ink.tints) {
        if (std::fabs(entry.GetTint() - 100.0F) <= slib_tint_tolerance) {
            return &entry;
        }
        if (entry.GetTint() > 100.0F) {
            break;
        }
    }
    return &ink.tints[ink.tints.size() - 1];
}

struct Spot_value {
    const char16_t* element;
    int code;
};
constexpr std::array<Spot_value, 3> lab_values{{{u"L", slib_lab_l}, {u"a", slib_lab_a}, {u"b", slib_lab_b}}};
constexpr std::array<Spot_value, 4> cmyk_values{
    {{u"C", slib_cmyk_c}, {u"M", slib_cmyk_m}, {u"Y", slib_cmyk_y}, {u"K", slib_cmyk_k}}};

}  // namespace

bool CSpotcolorGradFileBase::WriteOce(const String_desc* path)
{
    Xml_element root;
    const String_desc root_key = spotlib_detail::lit(u"library");
    root.set_name(&root_key);
    put_text(&root, u"name", oce_library_title);
    for (const CSpotInk& ink : spots) {
        // An ink without entries has no Lab to give and no ramp to write.
        if (ink.tints.size() > 0) {
            write_oce_ink(&root, ink);
        }
    }
    return cond_ok(root.save_file(path));
}

bool CSpotcolorGradFileBase::WriteSpot(const String_desc* path, std::uint32_t mode)
{
    const bool lab = mode == slib_spot_mode_lab;
    Xml_element root;
    const String_desc root_key = spotlib_detail::lit(u"SpotColorLibraryList");
    root.set_name(&root_key);
    put_text(&root, u"strVersion", u"3.0.0.0");
    Xml_element* list = add_child(&root, lab ? u"LabSpotColorLibrary" : u"CMYK16SpotColorLibrary");
    const String_desc title = spotlib_detail::file_name_part(path);
    put_text(list, u"name", &title);
    (void)add_child(list, u"m_eMakerType", u"false");
    (void)add_child(list, u"m_bUseLibrary", u"true");
    for (const CSpotInk& ink : spots) {
        const CSpotTint* entry = spot_entry(ink);
        if (entry == nullptr) {
            continue;
        }
        Xml_element* colour = add_child(list, lab ? u"Lab16SpotColor" : u"CMYK16SpotColor");
        put_text(colour, u"name", &ink.name);
        if (!lab) {
            put_text(colour, u"flags", u"0");
        }
        const std::span<const Spot_value> values =
            lab ? std::span<const Spot_value>(lab_values) : std::span<const Spot_value>(cmyk_values);
        for (const Spot_value& value : values) {
            put_real(add_child(colour, value.element), u"VALUE", u"!F", entry->GetChannel(value.code));
        }
        put_text(colour, u"redirectLibraryName", u"");
        put_text(colour, u"redirectColorName", u"");
    }
    return cond_ok(root.save_file(path));
}
