// The objects and procedures start-up builds: the proof status (plugin/proof_status.h), the toolbar
// (plugin/toolbar.h), the menus (plugin/menus.h), the stamp tools (plugin/stamp_tool.h, registered
// for the commands) and the command procedures (plugin/commands.h).
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/commands.h"
#include "plugin/menus.h"
#include "plugin/toolbar.h"
#include "plugin/tile_worker.h"
#include "plugin/host_binding.h"
#include "plugin/proof_status.h"
#include "plugin/resource_module.h"
#include "plugin/stamp_tool.h"
#include "plugin/startup_parts.h"
#include "plugin/startup_text.h"

using namespace host_abi;

namespace {

// Erases the function's type so that different signatures fit in one table. Whoever calls through
// the pointer must cast it back to the exact type, as start-up does with Draw_hook_fn.
template <typename Fn>
Proc proc(Fn fn)
{
    return reinterpret_cast<Proc>(fn);
}

}  // namespace

// Built once, on the first call, and shared afterwards; the factories make a new object each time
// they run. The enable list is matched by position with enable_entries in start-up: index 1,
// host_enable_if_unsent_stamps, becomes entry 9. Reordering one list without the other would
// attach procedures to the wrong commands.
Startup_parts& startup_parts()
{
    static Startup_parts parts{
        [] { return std::unique_ptr<Status_part>(std::make_unique<Proof_status>()); },
        [] { return std::unique_ptr<Toolbar_part>(std::make_unique<Plugin_toolbar>()); },
        [] { return std::unique_ptr<Menus_part>(std::make_unique<Plugin_menus>()); },
        [] { return command_make_stamp_tool(); },
        Startup_procs{
            proc(host_execute_command),
            // entries 2, 9, 10, 11, 12, 3, 4, 5 enable; 6, 7, 8 marked
            {proc(host_enable_if_document), proc(host_enable_if_unsent_stamps), proc(host_enable_if_unsent_state),
             proc(host_enable_if_server_url), proc(host_enable_if_server_url_tool), proc(host_enable_approve_tool),
             proc(host_enable_approve_but_tool), proc(host_enable_reject_tool), proc(host_marked_approve_tool),
             proc(host_marked_approve_but_tool), proc(host_marked_reject_tool)},
            proc(stamp_tool_click),
            proc(host_button_label),
            proc(tile_page_view_hook),
        },
    };
    return parts;
}

// A null result makes host_handshake keep the module set before.
void* startup_load_language_module()
{
    return res_load_language_module();
}

// The length comes from the descriptor, not from a search for a terminator, and a null text
// pointer is replaced by an empty literal. Callers such as menu_create_item take an empty result
// as a missing text.
std::u16string startup_text16(win::UINT id)
{
    String_desc text(dsc_type_w);
    res_load_text16(id, &text);
    return std::u16string(text.text_w() != nullptr ? text.text_w() : u"", dsc_length_w(&text));
}

std::string startup_text8(win::UINT id)
{
    String_desc text;
    res_load_text8(id, &text);
    return std::string(text.text_n() != nullptr ? text.text_n() : "", dsc_length_n(&text));
}

void startup_release_mail_library() {}
