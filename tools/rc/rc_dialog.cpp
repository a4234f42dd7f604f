// DLGTEMPLATEEX: the extended dialog template, a header, the menu, class and caption, the font when
// DS_SETFONT is in the style, then each control on a 4-byte boundary.
#include <limits>

#include "tools/rc/rc_bytes.h"
#include "tools/rc/rc_formats.h"

namespace rc {

namespace {

void write_sz_or_ord(Byte_writer& out, const Sz_or_ord& value)
{
    if (value.is_ordinal) {
        out.u16(0xFFFF);
        out.u16(value.ordinal);
    } else {
        out.text(value.text, true);
    }
}

void write_i16(Byte_writer& out, std::int16_t value)
{
    out.u16(static_cast<std::uint16_t>(value));
}

}  // namespace

std::vector<std::uint8_t> build_dialog(const Dialog& dialog)
{
    if (dialog.controls.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw Rc_error("too many dialog controls");
    }
    Byte_writer out;
    out.u16(1);       // template version
    out.u16(0xFFFF);  // marks the extended form
    out.u32(dialog.help_id);
    out.u32(dialog.ex_style);
    out.u32(dialog.style);
    out.u16(static_cast<std::uint32_t>(dialog.controls.size()));
    write_i16(out, dialog.x);
    write_i16(out, dialog.y);
    write_i16(out, dialog.cx);
    write_i16(out, dialog.cy);
    write_sz_or_ord(out, dialog.menu);
    write_sz_or_ord(out, dialog.window_class);
    out.text(dialog.caption, true);
    if ((dialog.style & ds_setfont) != 0) {
        out.u16(dialog.point_size);
        out.u16(dialog.weight);
        out.u8(dialog.italic);
        out.u8(dialog.charset);
        out.text(dialog.typeface, true);
    }
    for (const Dialog_control& control : dialog.controls) {
        out.align(4);
        out.u32(control.help_id);
        out.u32(control.ex_style);
        out.u32(control.style);
        write_i16(out, control.x);
        write_i16(out, control.y);
        write_i16(out, control.cx);
        write_i16(out, control.cy);
        out.u32(control.id);
        write_sz_or_ord(out, control.window_class);
        write_sz_or_ord(out, control.title);
        out.u16(0);  // no creation data
    }
    return out.take();
}

}  // namespace rc
