/*
 * Saves a text the caller hands over as a file chosen in the viewer's save dialog. The proposed
 * name is prepared first and turned into a host text, then the dialog runs, and its path is copied
 * into a descriptor of our own. Host calls run inside host_guarded, and the file is written after
 * the last guard has ended. The holders and descriptors are locals, so each return releases them.
 */
#include "plugin/report_export.h"

#include <cstddef>

#include "host/host_abi.h"
#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/resource_module.h"
#include "plugin/string_ids.h"
#include "rtl/text/text_encoding.h"

using namespace host_abi;

namespace {

// The proposed name as 16-bit text; a name ending in ".pdf" (any letter case) ends in ".txt".
void proposed_name(String_desc* out)
{
    // The name "debug_messages.txt" fails the comparison below and stays as it is; "proof.PDF"
    // would become "proof.txt", the dot kept because only the last three units are overwritten.
    dsc_decode_ansi_cstr_w(out, report_default_file_name);
    dsc_copy_w(out, out);  // owned and terminated, so its end can be changed in place
    const std::size_t length = dsc_length_w(out);
    // A shorter name cannot hold the ending, and `end` would point before its first unit.
    if (length < 4) return;
    char16_t* end = out->text_w() + (length - 4);
    const char16_t pdf[] = u".pdf";
    for (std::size_t i = 0; i < 4; ++i) {
        char16_t unit = end[i];
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
        if (unit != pdf[i]) return;
    }
    end[1] = u't';
    end[2] = u'x';
    end[3] = u't';
}

void show_failure(const String_desc* name)
{
    String_desc message(dsc_type_w);
    res_load_text16(ids_unable_to_save, &message);
    dsc_append_w(&message, name);
    // The holder must outlive the alert, because the parameters only borrow its text.
    host_guarded([&] {
        Host_text_holder text(host_call<Table_id::ASExtra, asextra_text_from_utf16>(dsc_cstr_w(&message), 1));
        Alert_params params{};
        params.size = alert_params_size;
        params.message = text.get();
        params.check_flag = 1;
        params.button_set = 1;
        host_call<Table_id::AcroView, acroview_alert>(&params);
    });
}

}  // namespace

void report_save_text(String_desc* text)
{
    String_desc owned(dsc_type_w);
    if (text != nullptr) dsc_swap_w(&owned, text);  // taken over: freed on every way out

    String_desc name(dsc_type_w);
    proposed_name(&name);
    // Declared outside the guard because `params` borrows this text until the dialog closes.
    Host_text_holder initial;
    if (!host_guarded([&] {
            initial.reset(host_call<Table_id::ASExtra, asextra_new_text>());
            host_call<Table_id::ASExtra, 13>(initial.get(), dsc_cstr_w(&name), 1);
        })) {
        return;
    }

    Save_dialog_params params{};
    params.size = save_dialog_params_size;
    params.flags = 1;
    params.initial_name = initial.get();

    Host_text_holder description;
    String_desc chosen(dsc_type_w);
    bool picked = false;
    const bool ok = host_guarded([&] {
        description.reset(host_call<Table_id::ASExtra, asextra_new_text>());
        host_call<Table_id::ASExtra, 15>(description.get(), "text files", host_call<Table_id::ASExtra, 1>(0));
        Host_path chosen_path = nullptr;
        const std::int32_t answered = host_call<Table_id::AcroView, 490>(&params, nullptr, &chosen_path, nullptr);
        // This leaves only the lambda: the guard still succeeds and `picked` stays false, so a
        // cancelled dialog brings neither an alert nor a file.
        if (answered == 0 || chosen_path == nullptr) return;
        // The dialog's path is ours to give back.
        const Host_path_holder path(chosen_path);
        picked = true;
        const Host_text_holder path_text(host_call<Table_id::ASExtra, asextra_new_text>());
        host_call<Table_id::AcroSupport, acrosupport_full_path>(nullptr, path.get(), path_text.get());
        dsc_assign_cstr_w(&chosen, host_call<Table_id::ASExtra, asextra_text_utf16>(path_text.get(), 1));
        dsc_copy_w(&chosen, &chosen);  // owned: the host text goes first
    });
    if (!ok) {
        // The alert gives the proposed name, since the error may have come before a path was
        // known.
        show_failure(&name);
        return;
    }
    // A file that cannot be written is not reported.
    if (picked && !dsc_is_empty_w(&chosen)) res_write_text_file(&chosen, &owned);
}
