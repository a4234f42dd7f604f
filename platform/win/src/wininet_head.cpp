// Reading an answer's head line by line, as the transfer back end hands the lines over. Built into
// the platform library and into the back end alike (the back end links nothing of the platform
// library), so that the head's limits are checked by this one routine.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wininet_internal.h"

namespace win::inet {

namespace {

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Takes the values of one Content-Length line, a list separated by commas, into the head's length:
// false when one is no decimal length, is longer than answer_max_content_length or differs from the
// length the head already has.
bool take_content_length(Head_reader& reader, std::string_view values)
{
    for (;;) {
        const std::size_t comma = values.find(',');
        // Blanks and tabs around a value are white space (RFC 9110, 5.6.3); anything else is part of it.
        std::string_view value = values.substr(0, comma);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        // libcurl drops a length its length type cannot hold and reads the body to the close, so an
        // answer cut off would pass for a whole one: such a length frames no body we can check.
        // Leading zeros are no part of the number ("006" is 6, "000...0007" fits).
        std::uint64_t length = 0;
        const char* const end = value.data() + value.size();
        if (const auto [stop, error] = std::from_chars(value.data(), end, length);
            error != std::errc() || stop != end || length > answer_max_content_length) {
            return false;
        }
        std::optional<std::uint64_t>& stated = reader.answer->content_length;
        if (!stated) {
            stated = length;
        } else if (*stated != length) {
            return false;
        }
        if (comma == std::string_view::npos) return true;
        values.remove_prefix(comma + 1);
    }
}

}  // namespace

bool header_names_equal(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// libcurl hands over each line whole: a line or a head past the limits ends the transfer before it
// is kept (and before libcurl's own, far larger, limit reports it as out of memory).
bool read_head_line(Head_reader& reader, std::string_view data)
{
    if (data.size() > internet_max_header_line_bytes) {
        reader.too_large = true;
        return false;
    }
    if (data.empty()) return true;
    const std::string_view line = trim(data);
    // A line that begins with a blank or a tab continues the field before it (obs-fold): it is no
    // status line, whatever follows the blanks, and no end of the head, blanks alone included. The head
    // ends at the line that begins with its line end, where libcurl ends it.
    const bool continues = reader.in_head && (data.front() == ' ' || data.front() == '\t');
    if (!continues && line.starts_with("HTTP/")) {
        reader.header_bytes = 0;
        reader.in_head = true;
    } else if (data.front() == '\r' || data.front() == '\n') {
        reader.in_head = false;
    }
    if (data.size() > internet_max_header_bytes - reader.header_bytes) {
        reader.too_large = true;
        return false;
    }
    reader.header_bytes += data.size();
    const bool field_before = reader.field_open;
    reader.field_open = false;
    if (continues) {
        // RFC 9112, 5.2: the fold is read as a blank within the field's value, for every field. Lines
        // that continue no field (after the status line) are passed over, as that section allows.
        if (!field_before) return true;
        reader.field_open = true;
        auto& [name, value] = reader.answer->headers.back();
        if (line.empty()) return true;
        if (!value.empty()) value += ' ';
        value += line;
        // The joined value frames the body as a whole: a length continued by another length (or by
        // anything) is checked as one list.
        if (header_names_equal(name, "Content-Length") && !take_content_length(reader, value)) {
            reader.framing_invalid = true;
            return false;
        }
        return true;
    }
    if (line.starts_with("HTTP/")) {
        reader.answer->headers.clear();
        reader.answer->status_text.clear();
        reader.answer->content_length.reset();
        // "HTTP/1.1 200 OK": the text after the code.
        const std::size_t code = line.find(' ');
        const std::size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
        if (text != std::string_view::npos) reader.answer->status_text = std::string(trim(line.substr(text + 1)));
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trim(line.substr(colon + 1));
        // libcurl goes by the last length it reads, or by the digits that begin a list: a body framed
        // by one length and taken by another is not the answer the peer sent.
        if (reader.in_head && header_names_equal(name, "Content-Length") && !take_content_length(reader, value)) {
            reader.framing_invalid = true;
            return false;
        }
        reader.answer->headers.emplace_back(std::string(name), std::string(value));
        reader.field_open = reader.in_head;
    }
    return true;
}

std::optional<std::uint64_t> body_length_framed(const Answer& answer, bool bodiless_request)
{
    if (!answer.content_length || bodiless_request || answer.status == 204 || answer.status == 304) {
        return std::nullopt;
    }
    for (const auto& [name, value] : answer.headers) {
        if (header_names_equal(name, "Transfer-Encoding") || header_names_equal(name, "Content-Encoding")) {
            return std::nullopt;
        }
    }
    return answer.content_length;
}

bool body_coding_not_taken(const Answer& answer, bool codings_named, bool bodiless_request)
{
    if (codings_named || bodiless_request || answer.status == 204 || answer.status == 304) return false;
    for (const auto& [name, value] : answer.headers) {
        if (!header_names_equal(name, "Content-Encoding")) continue;
        std::string_view codings(value);
        for (;;) {
            const std::size_t comma = codings.find(',');
            const std::string_view coding = trim(codings.substr(0, comma));
            if (!coding.empty() && !header_names_equal(coding, "identity")) return true;
            if (comma == std::string_view::npos) break;
            codings.remove_prefix(comma + 1);
        }
    }
    return false;
}

}  // namespace win::inet
