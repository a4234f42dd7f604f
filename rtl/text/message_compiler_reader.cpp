// Lines of message files: blocks of bytes from the file services, split at line ends and decoded.
#include "rtl/text/message_compiler_internal.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "rtl/text/text_encoding.h"
#include "rtl/text/text_ops_internal.h"
#include "win/files.h"

namespace msg_compiler {

// The reader owns the handle from a successful open on. After a failed open handle_ is still null,
// because INVALID_HANDLE_VALUE is not stored, so there is nothing to close.
Line_reader::~Line_reader()
{
    if (handle_ != nullptr) {
        win::CloseHandle(handle_);
    }
}

bool Line_reader::open(const String_desc* path)
{
    const auto units = text_ops::units<char16_t>(path);
    // The copy supplies the terminating zero that CreateFileW needs and a counted descriptor need
    // not have.
    const std::u16string name(units.begin(), units.end());
    void* handle = win::CreateFileW(name.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING,
                                    win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    handle_ = handle;
    // The mark needs up to three bytes; a short first read must not hide it.
    while (count_ < 3 && fill()) {
    }
    const auto has = [this](std::initializer_list<std::uint8_t> mark) {
        return count_ >= mark.size() && std::equal(mark.begin(), mark.end(), buffer_.begin());
    };
    // Starting behind the mark keeps it out of the first line. With no mark, position_ stays 0 and
    // the encoding ANSI, so the bytes just examined are read as text.
    if (has({0xFF, 0xFE})) {
        encoding_ = Encoding::utf16le;
        position_ = 2;
    } else if (has({0xFE, 0xFF})) {
        encoding_ = Encoding::utf16be;
        position_ = 2;
    } else if (has({0xEF, 0xBB, 0xBF})) {
        encoding_ = Encoding::utf8;
        position_ = 3;
    }
    return true;
}

// Appends the next block behind the unread bytes; false at the end of the file or on an error.
bool Line_reader::fill()
{
    if (at_end_ || failed_) {
        return false;
    }
    // Moving the unread bytes to the front makes room for the read. Both callers leave some: open
    // calls with fewer than three bytes held, next_byte with none unread. With no room ReadFile
    // would deliver 0 bytes, which is taken for the end of the file.
    if (position_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(position_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(count_), buffer_.begin());
        count_ -= position_;
        position_ = 0;
    }
    const auto room = static_cast<win::DWORD>(buffer_.size() - count_);
    win::DWORD read = 0;
    if (win::ReadFile(handle_, std::span(buffer_).subspan(count_).data(), room, &read, nullptr) == win::FALSE) {
        failed_ = true;
        return false;
    }
    if (read == 0) {
        at_end_ = true;
        return false;
    }
    count_ += std::min<std::size_t>(read, room);
    return true;
}

// Bytes come back as 0 to 255, so the negative no_unit and read_failed cannot be mistaken for
// data.
std::int32_t Line_reader::next_byte()
{
    if (position_ == count_ && !fill()) {
        return failed_ ? read_failed : no_unit;
    }
    return buffer_[position_++];
}

std::int32_t Line_reader::next_raw()
{
    if (pending_ != no_unit) {
        return std::exchange(pending_, no_unit);
    }
    const std::int32_t first = next_byte();
    if (first < 0 || encoding_ == Encoding::ansi || encoding_ == Encoding::utf8) {
        return first;
    }
    const std::int32_t second = next_byte();
    if (second < 0) {
        // An odd last byte is no unit.
        return second;
    }
    // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
    return encoding_ == Encoding::utf16le ? (first | second << 8) : (first << 8 | second);
}

// Collects raw units up to a line end, then decodes and trims them. A last line without a line end
// still counts as a line, and an empty line is a line too; the end is reported when not even one
// unit was read. On a read error the part collected so far is dropped.
Line_reader::Result Line_reader::next(std::u16string& line, bool& overlong)
{
    line.clear();
    overlong = false;
    std::u16string raw;
    bool any = false;
    for (;;) {
        const std::int32_t u = next_raw();
        if (u == read_failed) {
            return Result::error;
        }
        if (u == no_unit) {
            if (!any) {
                return Result::end;
            }
            break;
        }
        any = true;
        if (u == 0x0A) {
            break;
        }
        if (u == 0x0D) {
            // A CR may be the first half of CR LF, so one more unit is read. An LF is swallowed;
            // another unit waits in pending_ for the next call, and no_unit leaves pending_ empty.
            const std::int32_t after = next_raw();
            if (after == read_failed) {
                return Result::error;
            }
            if (after != 0x0A) {
                pending_ = after;
            }
            break;
        }
        if (raw.size() < raw_units_max) {
            raw.push_back(static_cast<char16_t>(u));
        } else {
            // Units past the limit are dropped but still read, so the next call starts at the next
            // line and not in the rest of this one.
            overlong = true;
        }
    }
    if (encoding_ == Encoding::utf16le || encoding_ == Encoding::utf16be) {
        line = std::move(raw);
    } else {
        // Bytes stand in the raw units one each; they are decoded as a whole line, since line ends
        // never fall inside a UTF-8 sequence.
        std::string bytes(raw.size(), '\0');
        std::transform(raw.begin(), raw.end(), bytes.begin(), [](char16_t b) { return static_cast<char>(b); });
        String_desc source(dsc_type_n);
        dsc_view_buf_n(&source, bytes.data(), bytes.size());
        String_desc decoded(dsc_type_w);
        if (encoding_ == Encoding::utf8) {
            dsc_decode_utf8_w(&decoded, &source);
        } else {
            dsc_decode_ansi_core_w(&decoded, &source);
        }
        const auto units = text_ops::units<char16_t>(&decoded);
        line.assign(units.begin(), units.end());
    }
    // Three bytes of UTF-8 make at most one unit, so a line cut at raw_units_max still decodes to
    // more than msg_line_units_max units when its text is well formed. Here it is trimmed to the
    // promised length.
    if (line.size() > msg_line_units_max) {
        overlong = true;
        line.resize(msg_line_units_max);
    }
    return Result::line;
}

}  // namespace msg_compiler
