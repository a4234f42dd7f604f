// The plug-in's menus: a submenu in the viewer's "Advanced" menu, placed directly before its
// "endToolsGroup1" item, holding the Status, stamp-tool, Send status and Delete stamp commands, and an
// About item in the viewer's "AboutExtensions" menu. Names and titles come from the string table;
// every item runs the execute procedure with a pointer to its command id (plugin/commands.h).
#ifndef LUMORA_PLUGIN_MENUS_H
#define LUMORA_PLUGIN_MENUS_H

#include "host/host_abi.h"
#include "plugin/startup_parts.h"
#include "win/types.h"

class Plugin_menus final : public Menus_part {
public:
    Plugin_menus() = default;
    // Removes the items that were created.
    ~Plugin_menus() override;
    Plugin_menus(const Plugin_menus&) = delete;
    Plugin_menus& operator=(const Plugin_menus&) = delete;

    // True when built. Fails without the viewer's menu bar or an execute procedure, for a missing
    // name or title, an item the viewer does not make, or a host error. A viewer without
    // "AboutExtensions" only loses the About item.
    [[nodiscard]] bool build(host_abi::Extension extension, const Command_procs& procs) override;

private:
    host_abi::Menu_item submenu_item_ = nullptr;
    host_abi::Menu_item status_ = nullptr;
    host_abi::Menu_item approve_ = nullptr;
    host_abi::Menu_item approve_but_ = nullptr;
    host_abi::Menu_item reject_ = nullptr;
    host_abi::Menu_item about_ = nullptr;
    host_abi::Menu_item delete_stamps_ = nullptr;
    host_abi::Menu_item send_status_ = nullptr;
};

// A menu item titled with string `title_id` and named with string `name_id`, holding `submenu` (may
// be null); null when a text is missing. Raises the viewer's error when the viewer fails.
host_abi::Menu_item menu_create_item(win::UINT name_id, win::UINT title_id, host_abi::Extension extension,
                                     host_abi::Menu submenu);

#endif  // LUMORA_PLUGIN_MENUS_H
