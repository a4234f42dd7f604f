// The callbacks behind every menu item and toolbar button: one execute procedure that dispatches on
// the command id its client data points at, the enable procedures that decide when a command may
// run, the marked procedures that show which stamp tool is active, and the button-label procedure.
//
// Start-up makes the callbacks from these procedures and hands them to the menus and the toolbar in
// a `Command_procs` record. The procedures read the proof status of start-up (proof_status()) and
// reach the stamp tools and the toolbar through the registrations below; none of them changes the
// document except through the command it starts. User-interface thread only, one at a time.
#ifndef LUMORA_PLUGIN_COMMANDS_H
#define LUMORA_PLUGIN_COMMANDS_H

#include <cstdint>
#include <memory>

#include "host/host_abi.h"
#include "plugin/startup_parts.h"

// ---- Command ids: string-table entries that name the commands; menu items and buttons carry a
// pointer to a word holding one of them.
inline constexpr std::int32_t command_status = 6;
inline constexpr std::int32_t command_about = 8;
inline constexpr std::int32_t command_approve_tool = 74;
inline constexpr std::int32_t command_delete_stamps = 94;
inline constexpr std::int32_t command_send_status = 105;
inline constexpr std::int32_t command_reject_tool = 109;
inline constexpr std::int32_t command_approve_but_tool = 113;

// The words the client data points at, one per command; they live as long as the plug-in.
const std::int32_t* command_id_word(std::int32_t id);
// The same word as the client data of a menu item or button, which the viewer's interface types as
// a mutable pointer (the viewer only hands it back).
inline void* command_data(std::int32_t id)
{
    return const_cast<std::int32_t*>(command_id_word(id));
}

// ---- Registrations. The objects register themselves for their lifetime; the procedures find them
// here and do nothing for a slot that is empty.
enum class Command_tool { approve = 0, reject = 1, approve_but = 2 };
// A stamp tool that registers under the slot its type suffix names ("_ok", "_failed", "_ok_but")
// once set up, and leaves it when destroyed.
std::unique_ptr<Stamp_tool_part> command_make_stamp_tool();
// The toolbar whose status button the re-evaluating commands set (null to clear).
void command_register_toolbar(Toolbar_part* toolbar);

// ---- Enable and marked procedures: 1 (enabled or marked) or 0. Client data is unused.
std::int32_t host_enable_if_document(void*);
std::int32_t host_enable_approve_tool(void*);
std::int32_t host_enable_approve_but_tool(void*);
std::int32_t host_enable_reject_tool(void*);
std::int32_t host_marked_approve_tool(void*);
std::int32_t host_marked_approve_but_tool(void*);
std::int32_t host_marked_reject_tool(void*);
std::int32_t host_enable_if_unsent_stamps(void*);
std::int32_t host_enable_if_unsent_state(void*);
std::int32_t host_enable_if_server_url(void*);
std::int32_t host_enable_if_server_url_tool(void*);

// The execute procedure: `client_data` points at the command id word; an unknown id does nothing.
void host_execute_command(void* client_data);
// The button-label procedure: the client data is a string-table id; a new host text made from that
// entry (the viewer owns it), or null for id 0 or a missing entry.
host_abi::Host_text host_button_label(void* client_data);

#endif  // LUMORA_PLUGIN_COMMANDS_H
