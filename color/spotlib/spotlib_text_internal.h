// Stream owner, line reader and text helpers shared by the colour-book names, the colour tables, the
// catalogue and the library texts: views of descriptors, descriptors of views, the decoding of 8-bit
// names and comparisons without regard to case.
#ifndef LUMORA_COLOR_SPOTLIB_SPOTLIB_TEXT_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_SPOTLIB_TEXT_INTERNAL_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rtl/system/file_stream.h"
#include "rtl/text/string_desc.h"

namespace spotlib_detail {

struct Stream_closer {
    void operator()(File_stream* stream) const noexcept { (void)file_stream_close(stream); }
};
// The one owner of an open stream: closed on every path.
using Stream_owner = std::unique_ptr<File_stream, Stream_closer>;

// The lines of a text stream opened for reading, each one whole: a line is one line whatever its
// length, so a line longer than the reader's longest is refused, never read piece by piece as several
// lines (which would let the rest of a long name or comment pass for a row of its own). Every
// line-oriented reader of the module (colour tables, the catalogue's text files, library texts) reads
// through it, each with its own longest line.
class Record_lines {
public:
    // Lines of at most buffer.size() - 1 bytes are read into the buffer, which is borrowed for the
    // reader's life and holds at least 2 bytes.
    Record_lines(File_stream* stream, std::span<char> buffer) noexcept : stream_(stream), buffer_(buffer) {}
    // 1 with the next line, without its line end (a view into the buffer until the next call), the
    // line counted; rms_rtb, the line counted, for a line longer than longest() (the rest of it is not
    // read); rms_eof at the end; any other failure of the stream as it comes.
    [[nodiscard]] Cond_value next(std::string_view* line);
    // The lines counted so far: the number of the line last read.
    [[nodiscard]] std::uint32_t number() const noexcept { return number_; }
    [[nodiscard]] std::size_t longest() const noexcept { return buffer_.size() - 1; }

private:
    File_stream* stream_;
    std::span<char> buffer_;
    std::uint32_t number_ = 0;
};

// The messages of a refused text file, after its path and line: a line longer than the reader's
// longest (which follows), and a value no float holds.
inline constexpr const char16_t* msg_line_too_long = u"file !AS; line !UL; line longer than !UL bytes";
inline constexpr const char16_t* msg_number_refused =
    u"file !AS; line !UL; value beyond the float range or not a number";

[[nodiscard]] std::string_view view_of(const String_desc& d) noexcept;
[[nodiscard]] std::u16string_view view_of_w(const String_desc& d) noexcept;
// The target becomes an owned copy of the units.
void assign(String_desc* target, std::string_view text);
void assign_w(String_desc* target, std::u16string_view text);

// An ASCII letter in upper case; every other unit as it stands.
[[nodiscard]] constexpr char16_t upper_ascii(char16_t c) noexcept
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// White space as the descriptor trims know it: TAB, LF, VT, FF, CR and blank.
[[nodiscard]] constexpr bool is_white(char16_t c) noexcept
{
    return c == u' ' || (c >= 9 && c <= 13);
}
[[nodiscard]] std::string_view trim(std::string_view text) noexcept;
// Appends a line (16-bit) to the lines, after CR LF when they are not empty: remarks, messages.
void append_line(String_desc* lines, const String_desc& line);

// An 8-bit name as 16-bit text: UTF-8 when well-formed, else Windows-1252.
[[nodiscard]] std::u16string decode_name(std::string_view name);
// A 16-bit name as 8-bit bytes that decode_name gives back unchanged: the ANSI bytes where they do
// (files and lookups keep the ANSI form other tools expect), else UTF-8 (a name ANSI cannot hold, or
// whose ANSI bytes happen to be valid UTF-8). Never question marks for what ANSI lacks.
[[nodiscard]] std::string encode_name(const String_desc& wide);
// The decoded name in lower case (the run-time's case tables).
[[nodiscard]] std::u16string fold_name(std::string_view name);
// The text in upper case by the run-time's tables, unit by unit as the comparison ignoring case maps
// them: two texts are equal_nocase_w exactly when these are equal.
[[nodiscard]] std::u16string upper_name(std::u16string_view text);
// Equal ignoring case, by the run-time's comparison.
[[nodiscard]] bool equal_nocase_w(std::u16string_view a, std::u16string_view b);
[[nodiscard]] bool equal_nocase_n(std::string_view a, std::string_view b);

}  // namespace spotlib_detail

#endif  // LUMORA_COLOR_SPOTLIB_SPOTLIB_TEXT_INTERNAL_H
