// The loaders over the resource module: string-table texts, bitmaps, the cursor, stamp appearances
// and the version strings of the About text.
#include "plugin/resource_module.h"

#include "rtl/system/version_info.h"
#include "rtl/text/text_encoding.h"

namespace {

void version_string(const char16_t* name, String_desc* out)
{
    dsc_clear_w(out);
    String_desc key(dsc_type_w);
    dsc_view_cstr_w(&key, name);
    ver_get_string(res_module(), &key, out);
}

}  // namespace

// An empty entry counts as missing, because LoadStringW returns 0 for both; `out` is then cleared.
// A text longer than the buffer is cut to res_text_units - 1 units.
bool res_load_text16(win::UINT id, String_desc* out)
{
    char16_t buffer[res_text_units];
    const int length = win::LoadStringW(res_module(), id, buffer, res_text_units);
    if (length <= 0) {
        dsc_clear_w(out);
        return false;
    }
    dsc_assign_buf_w(buffer, static_cast<std::size_t>(length), out);
    return true;
}

// Goes through the 16-bit loader, so its limits hold here too; `out` is assigned even when the
// entry is missing, and only the result tells.
bool res_load_text8(win::UINT id, String_desc* out)
{
    String_desc wide(dsc_type_w);
    const bool found = res_load_text16(id, &wide);
    String_desc ansi;
    dsc_init_encode_ansi_n(&ansi, &wide);
    dsc_assign_n(out, &ansi);
    return found;
}

int res_load_text8_into(win::UINT id, char* buffer, int size)
{
    return win::LoadStringA(res_module(), id, buffer, size);
}

// Only the low 16 bits of the id are used: 65637 would look up 101. The caller owns the bitmap and
// deletes it.
win::HBITMAP res_load_bitmap(win::UINT id)
{
    return win::LoadBitmapA(res_module(), win::MAKEINTRESOURCEA(static_cast<win::WORD>(id)));
}

win::HCURSOR res_load_cursor(win::UINT id)
{
    return win::LoadCursorA(res_module(), win::MAKEINTRESOURCEA(static_cast<win::WORD>(id)));
}

// A failed step passes null on to the next, so a missing stamp gives null data, size 0 and a null
// handle. The data lies in the module's own image and must not be used after the module is
// unloaded. `size` and `handle` may each be null.
const void* res_load_stamp(win::UINT id, std::uint32_t* size, win::HGLOBAL* handle)
{
    const win::HMODULE module = res_module();
    const win::HRSRC found =
        id <= 0xFFFF ? win::FindResourceA(module, win::MAKEINTRESOURCEA(static_cast<win::WORD>(id)), "STAMP") : nullptr;
    const win::HGLOBAL loaded = found != nullptr ? win::LoadResource(module, found) : nullptr;
    const void* data = win::LockResource(loaded);
    if (size != nullptr) {
        *size = data != nullptr ? win::SizeofResource(module, found) : 0;
    }
    if (handle != nullptr) {
        *handle = loaded;
    }
    return data;
}

void res_free_stamp(win::HGLOBAL handle)
{
    win::FreeResource(handle);
}

// The value is read from the module last given to res_set_module.
void res_product_version(String_desc* out)
{
    version_string(u"ProductVersion", out);
}

void res_special_build(String_desc* out)
{
    // A null `out` is accepted and nothing is looked up.
    if (out != nullptr) {
        version_string(u"SpecialBuild", out);
    }
}
