// Helpers of the message-file tests: a folder of message files and the reset to a fresh process's
// state.
#ifndef LUMORA_RTL_TEXT_TESTS_MESSAGE_TEST_SUPPORT_H
#define LUMORA_RTL_TEXT_TESTS_MESSAGE_TEST_SUPPORT_H

#include <string>
#include <string_view>

#include "rtl/text/message_catalogue.h"
#include "rtl/text/message_compiler_internal.h"
#include "rtl/text/message_lookup.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace msg_test {

// A folder of message files, with paths as the file services take them.
class Message_folder {
public:
    // Writes the bytes to the file (folders made as needed) and returns its path.
    std::u16string write(const std::string& name, std::string_view bytes) const
    {
        folder_.write(name, bytes);
        return path(name);
    }

    // The folder with its final separator.
    std::u16string folder() const { return text_test::wide_path(folder_.path() + "/"); }
    std::u16string path(const std::string& name) const { return text_test::wide_path(folder_ / name); }

private:
    Temp_folder folder_{"lumora_msg"};
};

// Everything the catalogue and the compiler keep for the process, as a fresh process has it.
inline void reset_messages()
{
    msg_reset_catalogue();
    msg_set_catalogue(nullptr);
    msg_set_lookup_hook(nullptr);
    msg_set_application(0, 0);
    msg_compiler::reset_facility_state();
}

}  // namespace msg_test

#endif  // LUMORA_RTL_TEXT_TESTS_MESSAGE_TEST_SUPPORT_H
