// The message-definition compiler over any file: every directive, expression, text and qualifier,
// include chains (the input is also the file "inc.msg" beside it, so it may include itself), and the
// catalogue storing what it defines, placeholders included. The first byte picks the edition; the
// rest is the file. The directive words are in fuzz_message_compiler.dict.
//
// Only work that depends on the input is done per input: the catalogue's tables (a slot for every
// message of every facility) are made once and emptied again after each input, which leaves them as
// a fresh set would be.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_scratch.h"
#include "rtl/text/message_catalogue.h"
#include "rtl/text/message_compiler_internal.h"
#include "rtl/text/message_files.h"
#include "rtl/text/message_lookup.h"

namespace {

// Empties the slots an input filled, so that the next input stores into tables as fresh as new ones.
void empty_stored_texts(Msg_table_array& tables)
{
    for (std::int32_t t = 0; t < tables.size(); ++t) {
        Msg_text_table& table = tables[t];
        for (std::int32_t i = 0; i < table.present.size(); ++i) {
            if (table.present[i] != 0) {
                dsc_clear_w(&table.texts[i]);
                table.present[i] = 0;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The file the compiler reads, its bytes replaced by each input; "inc.msg" links to it.
    static const fuzz_scratch::File input = [] {
        std::error_code ignored;
        std::filesystem::create_symlink("main.msg", fuzz_scratch::folder("msg") + "inc.msg", ignored);
        return fuzz_scratch::File(fuzz_scratch::folder("msg") + "main.msg");
    }();
    const std::uint8_t* file = size > 1 ? data + 1 : data;
    const std::size_t file_size = size - 1;
    if (!input.replace(file, file_size)) {
        return 0;
    }
    msg_set_application(0, data[0] % msg_edition_count);
    // Each input starts from a fresh facility state, so that a crash replays on its own.
    msg_compiler::reset_facility_state();

    const std::string& main_path = input.path();
    const std::u16string wide(main_path.begin(), main_path.end());
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, wide.c_str());
    String_desc error(dsc_type_w);
    static Msg_table_array tables;
    const int read = msg_read_file(&name, &error, &tables);
    empty_stored_texts(tables);
    if (read != 1) {
        __builtin_trap();  // the file is there
    }

    // The same bytes as a message text: escapes and placeholders.
    std::u16string units;
    for (std::size_t i = 0; i < file_size && i < 4096; ++i) {
        units.push_back(static_cast<char16_t>(file[i] < 0x80 ? file[i] : 0xFF00 | file[i]));
    }
    String_desc text(dsc_type_w);
    dsc_view_buf_w(&text, units.data(), units.size());
    String_desc expanded(dsc_type_w);
    msg_expand_placeholders(&text, &expanded);
    return 0;
}
