// Internal to the text run-time: the message grammar as the compiler's file loop drives it, and the
// facility state that lives on between compilations.
#ifndef LUMORA_RTL_TEXT_MESSAGE_COMPILER_INTERNAL_H
#define LUMORA_RTL_TEXT_MESSAGE_COMPILER_INTERNAL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rtl/text/message_compiler.h"

namespace msg_compiler {

// Values a BASE expression may hold at once; every pending operand of the nesting takes one.
inline constexpr std::size_t expression_stack_max = 2 * tpa_nesting_max;

// What one compilation hands the grammar, and what one line leaves behind for the file loop.
struct Line_context {
    Msg_message_callback on_message = nullptr;
    void* callback_context = nullptr;

    // Reset for every line.
    std::span<const char16_t> line;  // the line as parsed (upper-cased outside texts)
    std::string key;                 // message key, lower case
    std::size_t text_start = 0;      // offsets of the message text in the line
    std::size_t text_end = 0;
    std::int32_t severity = -1;    // severity qualifier, -1 when none
    std::uint32_t fao_count = 0;   // kept, not used
    std::uint32_t user_value = 0;  // kept, not used
    std::vector<std::uint32_t> stack;
    std::u16string include_name;   // the name between the quotation marks
    bool include_pending = false;  // the line was a complete INCLUDE directive
    bool end = false;              // the line was END

    // A FACILITY directive collects here and takes effect only when its line is complete.
    std::string pending_name;
    std::string pending_prefix;
    std::uint32_t pending_number = 0;
    bool pending_has_prefix = false;
    bool pending_shared = false;
    bool pending_system = false;
    std::uint32_t pending_severity = 0;
};

// Parses one line as read (a form feed as its first unit is dropped, and a-z outside message texts
// and quoted names are upper-cased first) and returns the parse status.
Cond_value parse_line(Line_context& context, std::span<const char16_t> line);

// The facility state as the last FACILITY, SEVERITY and BASE directives left it.
struct Facility_state {
    std::string prefix;        // lower case, "" before the first FACILITY
    std::uint32_t number = 0;  // facility number as written
    bool shared = false;
    bool system = false;
    std::uint32_t default_severity = 0;
    std::uint32_t counter = 0;  // number of the next message
};

const Facility_state& facility_state() noexcept;
// Back to the state of a fresh process (for tests).
void reset_facility_state();

// Reads a message file line by line. The encoding comes from a byte-order mark (UTF-16 either way,
// UTF-8), else the bytes are ANSI; LF, CR LF and a lone CR end lines. Bytes are read in blocks, so a
// file of any size costs one block and the longest line.
class Line_reader {
public:
    enum class Result { line, end, error };

    Line_reader() = default;
    ~Line_reader();
    Line_reader(const Line_reader&) = delete;
    Line_reader& operator=(const Line_reader&) = delete;

    // Opens the file for reading; false (the last error set by the file services) when it cannot.
    bool open(const String_desc* path);

    // The next line without its end: Result::line, with *overlong set (and the line cut to
    // msg_line_units_max units) when it was longer. Result::end when no unit is left, Result::error
    // when the file could not be read.
    Result next(std::u16string& line, bool& overlong);

private:
    enum class Encoding { ansi, utf8, utf16le, utf16be };
    static constexpr std::size_t block_bytes = 4096;
    // Bytes of one line kept for decoding: enough for msg_line_units_max units of UTF-8, and one more
    // unit so that an over-long line shows.
    static constexpr std::size_t raw_units_max = 3 * msg_line_units_max + 3;
    static constexpr std::int32_t no_unit = -1;
    static constexpr std::int32_t read_failed = -2;

    bool fill();
    std::int32_t next_byte();
    std::int32_t next_raw();  // a byte, or a UTF-16 unit; no_unit at the end, read_failed on error

    void* handle_ = nullptr;
    std::array<std::uint8_t, block_bytes> buffer_{};
    std::size_t position_ = 0;
    std::size_t count_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
    Encoding encoding_ = Encoding::ansi;
    std::int32_t pending_ = no_unit;  // a raw unit read past a CR
};

}  // namespace msg_compiler

#endif  // LUMORA_RTL_TEXT_MESSAGE_COMPILER_INTERNAL_H
