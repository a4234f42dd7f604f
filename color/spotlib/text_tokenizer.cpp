/*
 * Cuts an 8-bit line into words at delimiter bytes, and writes a line out as one stream record.
 * Both constructors take over the text and delimiters and fix the length once. After that
 * NextToken only moves the position forward, so a tokenizer serves a single pass over its line and
 * has no way back to the start.
 */
#include "color/spotlib/text_tokenizer.h"

#include <array>
#include <cstring>
#include <limits>

namespace {

// Lines longer than an int can count are cut there; no record of a text stream comes near it.
std::int32_t clamp_size(std::size_t n) noexcept
{
    constexpr auto most = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(n < most ? n : most);
}

}  // namespace

Text_tokenizer::Text_tokenizer(const String_desc* text, const char* delimiters)
{
    if (text != nullptr) {
        dsc_assign_n(&text_, text);
    }
    if (delimiters != nullptr) {
        dsc_assign_cstr_n(&delimiters_, delimiters);
    }
    size_ = clamp_size(dsc_length_n(&text_));
}

Text_tokenizer::Text_tokenizer(std::string_view text, const char* delimiters)
{
    String_desc view;
    dsc_view_buf_n(&view, text.data(), text.size());
    dsc_assign_n(&text_, &view);
    if (delimiters != nullptr) {
        dsc_assign_cstr_n(&delimiters_, delimiters);
    }
    size_ = clamp_size(dsc_length_n(&text_));
}

bool Text_tokenizer::is_delimiter(char c) const noexcept
{
    const std::size_t n = dsc_length_n(&delimiters_);
    // The search covers the stored length alone, so the zero that ends the delimiter string is no
    // delimiter itself.
    return n > 0 && std::memchr(delimiters_.text_n(), c, n) != nullptr;
}

bool Text_tokenizer::NextToken(String_desc* out)
{
    const char* text = text_.text_n();
    while (position_ < size_ && is_delimiter(text[position_])) {
        ++position_;
    }
    if (position_ >= size_) {
        return false;
    }
    std::array<char, max_token + 1> buffer{};
    std::int32_t collected = 0;
    // When the cap stops the loop, the position rests on the first byte not taken: a run of 1500
    // bytes comes back as 1023, then 477.
    while (position_ < size_ && collected < max_token && !is_delimiter(text[position_])) {
        buffer[static_cast<std::size_t>(collected++)] = text[position_++];
    }
    String_desc word;
    dsc_view_buf_n(&word, buffer.data(), static_cast<std::size_t>(collected));
    dsc_assign_n(out, &word);
    return true;
}

Cond_value slib_write_line(File_stream* stream, const String_desc* line)
{
    const std::size_t n = line == nullptr ? 0 : dsc_length_n(line);
    // A null line still writes a record, an empty one.
    return file_stream_write_record(stream, n, n == 0 ? "" : line->text_n());
}
