// The message-definition compiler over any file: every directive, expression, text and qualifier,
// include chains (the input is also the file "inc.msg" beside it, so it may include itself), and the
// catalogue storing what it defines, placeholders included. The first byte picks the edition; the
// rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "color/spot/values/spot_services.h"
#include "rtl/text/message_catalogue.h"
#include "rtl/text/message_compiler_internal.h"
#include "rtl/text/message_files.h"
#include "rtl/text/message_lookup.h"

namespace {

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const std::string folder = [] {
        spot_register_services();
        const std::string name = "/tmp/lumora_fuzz_msg_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(name);
        return name;
    }();
    const std::uint8_t* file = size > 1 ? data + 1 : data;
    const std::size_t file_size = size - 1;
    if (!write_file(folder + "main.msg", file, file_size) || !write_file(folder + "inc.msg", file, file_size)) {
        return 0;
    }
    msg_set_application(0, data[0] % msg_edition_count);
    // Each input starts from a fresh facility state, so that a crash replays on its own.
    msg_compiler::reset_facility_state();

    const std::string main_path = folder + "main.msg";
    const std::u16string wide(main_path.begin(), main_path.end());
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, wide.c_str());
    String_desc error(dsc_type_w);
    Msg_table_array tables;
    if (msg_read_file(&name, &error, &tables) != 1) {
        __builtin_trap();  // the file was just written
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
