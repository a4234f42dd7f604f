// The default conversion data file: its name from the logical names, its loading with a report, and
// the set-up of the process-wide objects.
#include "color/convdata/default_conversions.h"

#include "rtl/system/data_folders.h"
#include "rtl/system/install_key.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"
#include "rtl/text/fao_format.h"

namespace {

constexpr char16_t default_dat_file[] = u"UCR.DAT";

// The path's device-and-directory, name and type joined again; false when the path does not parse.
bool rejoined(const String_desc* path, String_desc* out)
{
    String_desc name(dsc_type_w);
    String_desc folder(dsc_type_w);
    String_desc type(dsc_type_w);
    if (!cond_ok(path_split(path, &name, &folder, &type))) {
        return false;
    }
    dsc_assign_w(out, &folder);
    dsc_append_w(out, &name);
    dsc_append_w(out, &type);
    return true;
}

}  // namespace

void cc_default_dat_name(std::int32_t flag, String_desc* out)
{
    String_desc logical(dsc_type_w);
    dsc_view_cstr_w(&logical, flag == 1 ? os_name_cc4_euro_ymck : os_name_cc4_monitor);
    String_desc value(dsc_type_w);
    if (os_get_install_value(&logical, &value) == 0) {
        dir_get_cc_folder(out);
        dsc_append_cstr_w(out, default_dat_file);
        return;
    }
    // One level of prefix: "QVN_CC:PRESS.DAT" becomes QVN_CC's translation followed by "PRESS.DAT". A
    // colon in the first two places is a drive's ("C:\...", ":..."), not a prefix's.
    const int colon = dsc_find_char_w(&value, u':');
    if (colon > 1) {
        const String_desc prefix = dsc_left_w(&value, colon);
        String_desc translated(dsc_type_w);
        if (os_get_install_value(&prefix, &translated) != 0) {
            const String_desc rest = dsc_tail_w(&value, colon + 1);
            dsc_append_w(&translated, &rest);
            dsc_assign_w(out, &translated);
            return;
        }
    }
    dsc_assign_w(out, &value);
}

Cond_value cc_load_dat_with_report(Kelm_dat_converter* converter, const String_desc* name, String_desc* report)
{
    const Cond_value status = converter->load(name);
    if (cond_ok(status) || report == nullptr) {
        return status;
    }
    String_desc shown(dsc_type_w);
    dsc_assign_w(&shown, name);
    String_desc joined(dsc_type_w);
    if (rejoined(name, &joined) && dsc_compare_nocase_w(&joined, name) != 0) {
        dsc_append_cstr_w(&shown, u" (");
        dsc_append_w(&shown, &joined);
        dsc_append_cstr_w(&shown, u")");
    }
    fao_format_msg_w(report, status == zazo_nooutcctab ? zazo_nooutcctab : zazo_erropccfil, &shown);
    return status;
}

void cc_default_setup(String_desc* report)
{
    if (report != nullptr) {
        dsc_free_w(report);
    }
    String_desc name(dsc_type_w);
    cc_default_dat_name(0, &name);
    static_cast<void>(cc_load_dat_with_report(&cc_default_converter(), &name, report));
    Device_model& preview = cc_preview_model();
    if (cond_ok(preview.load_internal())) {
        static_cast<void>(cc_display_lut().build(preview.xyz_to_rgb_matrix()));
    }
}
