// The plug-in's toolbar: About, Status, the three stamp tools and Send status. The Status button's
// icon follows the proof state of the active document. Names, labels and icons come from the resource
// module; every button runs the execute procedure with a pointer to its command id
// (plugin/commands.h).
#ifndef LUMORA_PLUGIN_TOOLBAR_H
#define LUMORA_PLUGIN_TOOLBAR_H

#include <cstdint>

#include "host/host_abi.h"
#include "plugin/startup_parts.h"

// Status icon bitmaps: proof state 1, and every other state.
inline constexpr int toolbar_icon_state_ok = 105;
inline constexpr int toolbar_icon_state_other = 110;

class Plugin_toolbar final : public Toolbar_part {
public:
    // Registers itself as the toolbar the commands update (command_register_toolbar).
    Plugin_toolbar();
    // Releases the buttons that were created; the toolbar itself stays the viewer's.
    ~Plugin_toolbar() override;
    Plugin_toolbar(const Plugin_toolbar&) = delete;
    Plugin_toolbar& operator=(const Plugin_toolbar&) = delete;

    // True when built; false without an execute procedure, for a missing name or title text, or when
    // a host error interrupted the building.
    [[nodiscard]] bool build(const Command_procs& procs) override;
    // host_update_status_button: sets the Status icon for the state and refreshes the toolbar; nothing
    // when the state is the one shown.
    void update_status_button(std::int32_t state) override;

    std::int32_t shown_state() const noexcept { return shown_; }

private:
    host_abi::Toolbar toolbar_ = nullptr;
    host_abi::Button about_ = nullptr;
    host_abi::Button status_ = nullptr;
    host_abi::Button approve_ = nullptr;
    host_abi::Button approve_but_ = nullptr;
    host_abi::Button reject_ = nullptr;
    host_abi::Button send_status_ = nullptr;
    std::int32_t shown_ = 0;
};

#endif  // LUMORA_PLUGIN_TOOLBAR_H
