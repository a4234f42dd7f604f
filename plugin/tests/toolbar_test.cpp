// The toolbar built in a stand-in viewer bound to this program: the status icon follows the proof
// state and a repeated state costs the viewer nothing.
#include <gtest/gtest.h>

#include "plugin/commands.h"
#include "plugin/host_binding.h"
#include "plugin/tests/bound_viewer.h"
#include "plugin/toolbar.h"

namespace {

class Toolbar : public Bound_viewer {
protected:
    Command_procs procs()
    {
        Command_procs made;
        auto make = [](auto fn) {
            return host_call<host_abi::Table_id::Core, host_abi::core_new_callback>(
                host_binding().extension, reinterpret_cast<host_abi::Proc>(fn));
        };
        made[1] = make(host_execute_command);
        made[2] = make(host_enable_if_document);
        made[13] = make(host_button_label);
        return made;
    }
};

TEST_F(Toolbar, StatusIconFollowsTheProofState)
{
    Plugin_toolbar toolbar;
    ASSERT_TRUE(toolbar.build(procs()));
    // Without the stamp-tool procedures only About and Status are made.
    auto& built = *host::state().toolbars.back();
    ASSERT_EQ(built.buttons.size(), 2U);
    EXPECT_TRUE(built.placed);
    host_abi::Button status = built.buttons[1];
    const host_abi::Bitmap other = status->icon;
    ASSERT_NE(other, nullptr);
    const int refreshes = built.refreshes;

    toolbar.update_status_button(1);
    EXPECT_NE(status->icon, other);
    EXPECT_EQ(built.refreshes, refreshes + 1);
    toolbar.update_status_button(1);  // the state shown: no call
    EXPECT_EQ(built.refreshes, refreshes + 1);
    toolbar.update_status_button(3);
    EXPECT_EQ(status->icon, other);
    toolbar.update_status_button(0);
    EXPECT_EQ(status->icon, other);
    EXPECT_EQ(built.refreshes, refreshes + 3);
    EXPECT_EQ(toolbar.shown_state(), 0);
}

TEST_F(Toolbar, WithoutAnExecuteProcedureNothingIsBuilt)
{
    Plugin_toolbar toolbar;
    const std::size_t before = host::state().toolbars.size();
    EXPECT_FALSE(toolbar.build(Command_procs{}));
    EXPECT_EQ(host::state().toolbars.size(), before);
}

}  // namespace
