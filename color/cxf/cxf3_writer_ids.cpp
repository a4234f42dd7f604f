/*
 * Composes the ids from one root: the built-in patch id of slot and side, to which the other
 * routines add a "CV_" prefix or a position. Nothing is stored between calls, so the same
 * arguments give the same id each time, and an id written in one element can be rebuilt for a
 * reference in another.
 */
#include "color/cxf/cxf3_writer_ids.h"

#include <cassert>

#include "rtl/system/version_info.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/message_lookup.h"

namespace {

// The level of a slot in percent, as the ids write it.
std::uint32_t slot_level(std::int32_t slot) noexcept
{
    return static_cast<std::uint32_t>(slot) * 10U;
}

// "<id>_<n>" when shared, else the id as it stands.
void append_position(String_desc* out, bool shared, std::uint32_t n)
{
    if (shared) {
        // The copy is needed because out is both the source and the target of the formatting: "C2"
        // with n 3 becomes "C2_3".
        String_desc id(dsc_type_w);
        dsc_assign_w(&id, out);
        fao_format_w(out, u"!AS_!UL", &id, n);
    }
}

}  // namespace

void cxf_builtin_patch_id(bool on_substrate, std::int32_t slot, String_desc* out)
{
    assert(slot >= 0 && slot <= 10);
    // Slot 3 over black gives 'A' + 3 and '2', so "D2"; the final 0 ends the string for the
    // assignment.
    const char16_t text[3] = {static_cast<char16_t>(u'A' + slot), on_substrate ? u'1' : u'2', 0};
    dsc_assign_cstr_w(out, text);
}

void cxf_patch_id(bool on_substrate, std::int32_t slot, const String_desc* base, String_desc* out)
{
    if (base == nullptr || dsc_is_empty_w(base)) {
        cxf_builtin_patch_id(on_substrate, slot, out);
        return;
    }
    String_desc stem(dsc_type_w);
    if (on_substrate) {
        dsc_assign_w(&stem, base);
    } else {
        fao_format_w(&stem, u"!AS_K", base);
    }
    // Slot 3 over black with base "Blue" has the stem "Blue_K" and level 30, padded to
    // "Blue_K_030". Slot 10 takes the stem alone.
    if (slot < 10) {
        fao_format_w(out, u"!AS_!3ZL", &stem, slot_level(slot));
    } else {
        dsc_assign_w(out, &stem);
    }
}

void cxf_patch_object_id(bool on_substrate, std::int32_t slot, bool shared, std::uint32_t n, String_desc* out)
{
    cxf_builtin_patch_id(on_substrate, slot, out);
    append_position(out, shared, n);
}

void cxf_reference_patch_name(bool on_substrate, std::int32_t slot, String_desc* out)
{
    String_desc id(dsc_type_w);
    cxf_builtin_patch_id(on_substrate, slot, &id);
    fao_format_w(out, u"CV_!AS", &id);
}

void cxf_reference_patch_id(bool on_substrate, std::int32_t slot, bool shared, std::uint32_t n, String_desc* out)
{
    cxf_reference_patch_name(on_substrate, slot, out);
    append_position(out, shared, n);
}

void cxf_color_spec_id(std::uint32_t n, bool shared, String_desc* out)
{
    if (shared) {
        fao_format_w(out, u"R_CS!UL", n);
    } else {
        dsc_assign_cstr_w(out, u"CS002");
    }
}

void cxf_creator_text(String_desc* out)
{
    String_desc version(dsc_type_w);
    // The !M directives draw on the message catalogue, so that format is used only once it is
    // loaded; the other branch needs no message text.
    if (msg_is_loaded()) {
        ver_get_product_version(&version, true);
        String_desc link_date(dsc_type_w);
        ver_get_link_date_text(&link_date);
        fao_format_w(out, u"!M, !AS, !M !AS", zazo_cxf_creator, &version, zazo_link_date, &link_date);
    } else {
        ver_get_product_version(&version, false);
        fao_format_w(out, u"Kelm Patchwell, !AS", &version);
    }
}
