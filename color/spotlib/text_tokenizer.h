// Text_tokenizer: splits one 8-bit line of a library text file into words, and slib_write_line, the one
// way the line writers put an 8-bit line into a text stream.
//
// The tokenizer owns copies of the line and of the delimiter characters. A word is at most
// Text_tokenizer::max_token bytes: a longer run of non-delimiters comes back as several words.
#ifndef LUMORA_COLOR_SPOTLIB_TEXT_TOKENIZER_H
#define LUMORA_COLOR_SPOTLIB_TEXT_TOKENIZER_H

#include <cstdint>
#include <string_view>

#include "rtl/system/file_stream.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// The delimiters the library readers always pass: blank and tab.
inline constexpr const char* slib_word_delimiters = " \t";

class Text_tokenizer {
public:
    // The longest word handed out; the readers' line buffers hold 1024 bytes.
    static constexpr std::int32_t max_token = 1023;

    // Copies the 8-bit text (null: empty) and the zero-terminated delimiters (null: none).
    Text_tokenizer(const String_desc* text, const char* delimiters);
    Text_tokenizer(std::string_view text, const char* delimiters);

    // The next word into the 8-bit out text; false at the end, the out text then unchanged.
    [[nodiscard]] bool NextToken(String_desc* out);

private:
    [[nodiscard]] bool is_delimiter(char c) const noexcept;

    String_desc text_{dsc_type_n};
    String_desc delimiters_{dsc_type_n};
    std::int32_t size_ = 0;
    std::int32_t position_ = 0;
};

// Writes the 8-bit line's bytes as one record of the stream (the stream adds its line end). The
// stream's condition value.
[[nodiscard]] Cond_value slib_write_line(File_stream* stream, const String_desc* line);

#endif  // LUMORA_COLOR_SPOTLIB_TEXT_TOKENIZER_H
