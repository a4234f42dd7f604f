// Helpers of the message-file tests: a folder of message files, a key map standing in for
// the hash map a higher subsystem lends the catalogue, and the reset to a fresh process's state.
#ifndef LUMORA_RTL_TEXT_TESTS_MESSAGE_TEST_SUPPORT_H
#define LUMORA_RTL_TEXT_TESTS_MESSAGE_TEST_SUPPORT_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "rtl/text/message_catalogue.h"
#include "rtl/text/message_catalogue_keys.h"
#include "rtl/text/message_compiler_internal.h"
#include "rtl/text/message_lookup.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"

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
    std::u16string folder() const { return text_test::widen(folder_.path() + "/"); }
    std::u16string path(const std::string& name) const { return text_test::widen((folder_ / name).string()); }

private:
    Temp_folder folder_{"lumora_msg"};
};

// ---- A key map over std::map: enough to run the catalogue without the colour-value subsystem.

struct Stand_in_map {
    std::uint8_t type;
    std::map<std::u16string, std::uintptr_t> entries;
};

inline std::u16string key_text(const String_desc* key)
{
    std::u16string text;
    const std::size_t n = key->type == dsc_type_w ? dsc_length_w(key) : dsc_length_n(key);
    for (std::size_t i = 0; i < n; ++i) {
        text.push_back(key->type == dsc_type_w ? key->text_w()[i]
                                               : static_cast<char16_t>(static_cast<unsigned char>(key->text_n()[i])));
    }
    return text;
}

inline Stand_in_map* as_map(Msg_key_map* map) { return reinterpret_cast<Stand_in_map*>(map); }
inline const Stand_in_map* as_map(const Msg_key_map* map) { return reinterpret_cast<const Stand_in_map*>(map); }

inline constexpr Msg_key_map_ops stand_in_ops{
    [](std::uint8_t type, std::int32_t, std::uint32_t, bool) {
        return reinterpret_cast<Msg_key_map*>(new Stand_in_map{type, {}});
    },
    [](Msg_key_map* map) noexcept { delete as_map(map); },
    [](const Msg_key_map* map, const String_desc* key, std::uintptr_t* value) noexcept {
        const auto& entries = as_map(map)->entries;
        const auto found = key->type == as_map(map)->type ? entries.find(key_text(key)) : entries.end();
        if (found == entries.end()) {
            return 0;
        }
        *value = found->second;
        return 1;
    },
    [](Msg_key_map* map, const String_desc* key, std::uintptr_t value) { as_map(map)->entries[key_text(key)] = value; },
    [](const Msg_key_map* map, Msg_key_visitor visit, void* context) {
        for (const auto& [text, value] : as_map(map)->entries) {
            String_desc key(as_map(map)->type);
            if (key.type == dsc_type_w) {
                dsc_view_buf_w(&key, text.data(), text.size());
                visit(context, &key, value);
            } else {
                const std::string narrow(text.begin(), text.end());
                dsc_view_buf_n(&key, narrow.data(), narrow.size());
                visit(context, &key, value);
            }
        }
    },
};

// Everything the catalogue and the compiler keep for the process, as a fresh process has it, with
// the stand-in map registered.
inline void reset_messages()
{
    msg_register_key_index(&stand_in_ops);
    msg_reset_catalogue();
    msg_set_catalogue(nullptr);
    msg_set_lookup_hook(nullptr);
    msg_set_application(0, 0);
    msg_compiler::reset_facility_state();
}

}  // namespace msg_test

#endif  // LUMORA_RTL_TEXT_TESTS_MESSAGE_TEST_SUPPORT_H
