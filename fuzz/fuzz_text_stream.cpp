// The text-stream reader: byte-order marks, the four encodings, every line end and lines longer than
// the buffer. The first byte picks the flags and the buffer size; the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rtl/system/file_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const std::string path = "/tmp/lumora_fuzz_text_" + std::to_string(getpid()) + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    const std::uint8_t control = data[0];
    const std::uint32_t flags = (control & 1) != 0 ? file_flag_utf8_default : 0;
    const std::size_t capacity = 1 + (control >> 2);  // 1 to 64: short lines come in pieces
    std::u16string name(path.begin(), path.end());
    String_desc text(dsc_type_w);
    dsc_view_cstr_w(&text, name.c_str());
    File_stream* stream = nullptr;
    if (!cond_ok(file_stream_open_read(&stream, &text, flags))) {
        return 0;
    }
    std::vector<char16_t> wide(capacity);
    std::vector<char> narrow(capacity);
    std::size_t length = 0;
    for (int lines = 0; lines < 100000; ++lines) {
        const Cond_value status = (control & 2) != 0
                                      ? file_stream_read_line_wide(stream, capacity, wide.data(), &length)
                                      : file_stream_read_record(stream, capacity, narrow.data(), &length);
        if (!cond_ok(status)) {
            break;
        }
        if (length >= capacity) {
            __builtin_trap();  // a line never fills more than the buffer less its terminator
        }
    }
    file_stream_close(stream);
    return 0;
}
