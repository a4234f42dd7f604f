// The command procedures outside a running plug-in: without a proof status or an open document every
// enable procedure answers 0, the marked procedures answer their tool's flag, and the label procedure
// turns string-table entries into viewer texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin/commands.h"
#include "plugin/host_binding.h"
#include "plugin/string_ids.h"
#include "plugin/tests/bound_viewer.h"

namespace {

class Commands : public Bound_viewer {};

TEST_F(Commands, WithoutADocumentNothingIsEnabledOrMarked)
{
    using Proc = std::int32_t (*)(void*);
    const Proc procs[] = {host_enable_if_document,   host_enable_approve_tool,      host_enable_approve_but_tool,
                          host_enable_reject_tool,   host_marked_approve_tool,      host_marked_approve_but_tool,
                          host_marked_reject_tool,   host_enable_if_unsent_stamps,  host_enable_if_unsent_state,
                          host_enable_if_server_url, host_enable_if_server_url_tool};
    for (Proc proc : procs) EXPECT_EQ(proc(nullptr), 0);
    // An open document alone does not enable anything while no proof status exists.
    open({{}});
    for (Proc proc : procs) EXPECT_EQ(proc(nullptr), 0);
}

TEST_F(Commands, UnknownIdsAndMissingClientDataDoNothing)
{
    const std::int32_t unknown = 7;
    host_execute_command(nullptr);
    host_execute_command(const_cast<std::int32_t*>(&unknown));
    EXPECT_EQ(host::state().alerts_shown, 0);
    EXPECT_EQ(command_id_word(7), nullptr);
    ASSERT_NE(command_id_word(command_send_status), nullptr);
    EXPECT_EQ(*command_id_word(command_send_status), 105);
}

TEST_F(Commands, AboutIsShownWithoutAProofStatus)
{
    host_execute_command(const_cast<std::int32_t*>(command_id_word(command_about)));
    EXPECT_EQ(host::state().alerts_shown, 1);
    EXPECT_NE(out.str().find("About Kelm Lumora"), std::string::npos) << out.str();
}

TEST_F(Commands, ButtonLabelsComeFromTheStringTable)
{
    EXPECT_EQ(host_button_label(nullptr), nullptr);                                        // id 0
    EXPECT_EQ(host_button_label(reinterpret_cast<void*>(std::uintptr_t{9999})), nullptr);  // no such entry
    host_abi::Host_text label = host_button_label(reinterpret_cast<void*>(std::uintptr_t{ids_status_button_label}));
    ASSERT_NE(label, nullptr);
    String_desc expected(dsc_type_w);
    ASSERT_TRUE(res_load_text16(ids_status_button_label, &expected));
    std::u16string text = host_call<host_abi::Table_id::ASExtra, host_abi::asextra_text_utf16>(label, 1);
    EXPECT_EQ(text, std::u16string(expected.text_w(), dsc_length_w(&expected)));
    host_call<host_abi::Table_id::ASExtra, host_abi::asextra_destroy_text>(label);
}

}  // namespace
