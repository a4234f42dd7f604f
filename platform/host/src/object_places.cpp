// Where a PDF file's objects stand, read two ways (see object_places.h).
#include "object_places.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "pdf_characters.h"
#include "viewer_internal.h"

namespace host {

namespace {

// The longest number the walk reads as an object's number or generation; longer runs of digits are
// no object header.
constexpr std::size_t header_number_digits = 10;

class Object_walk {
public:
    Object_walk(QPDF& pdf, Bytes_from_header& source) : pdf_(pdf), source_(source) {}

    Top_level walk()
    {
        Top_level found;
        for (skip_white_space_and_comments(); position_ < source_.size(); skip_white_space_and_comments()) {
            QPDFObjGen object;
            const qpdf_offset_t start = position_;
            if (read_header(object)) {
                found.objects[start] = read_object_body(object);
            } else if (take_keyword("trailer")) {
                Noted_entries trailer;
                skip_value(0, &trailer);
                found.trailers.push_back(trailer);
            } else {
                skip_line();
            }
        }
        return found;
    }

private:
    int peek(qpdf_offset_t ahead = 0) { return source_.byte_at(position_ + ahead); }

    // To the end of the line (its CR or LF), or of the file.
    void skip_to_line_end() { position_ = source_.find_line_end(position_); }

    void skip_white_space_and_comments()
    {
        for (;;) {
            const int c = peek();
            if (is_pdf_white_space(c)) {
                ++position_;
            } else if (c == '%') {
                skip_to_line_end();
            } else {
                return;
            }
        }
    }

    // Past the end of the line and the line ends that follow it.
    void skip_line()
    {
        skip_to_line_end();
        while (peek() == '\r' || peek() == '\n') ++position_;
    }

    // The regular characters from the position on (a name's, number's or keyword's), not taken.
    std::string_view word_here(std::string& held, std::size_t most)
    {
        held.clear();
        for (qpdf_offset_t i = 0; is_pdf_regular(peek(i)) && held.size() <= most; ++i) {
            held.push_back(static_cast<char>(peek(i)));
        }
        return held;
    }

    bool take_keyword(std::string_view keyword)
    {
        std::string held;
        if (word_here(held, keyword.size()) != keyword) return false;
        position_ += static_cast<qpdf_offset_t>(keyword.size());
        return true;
    }

    // A number of at most header_number_digits digits, with a sign as the PDF library takes one ("+2",
    // "-0"; not below 0), taken with the white space after it.
    bool take_number(long long& value)
    {
        std::string held;
        const std::string_view word = word_here(held, header_number_digits + 1);
        const std::string_view digits = word.empty() || (word[0] != '+' && word[0] != '-') ? word : word.substr(1);
        if (digits.empty() || digits.size() > header_number_digits ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        value = std::strtoll(std::string(digits).c_str(), nullptr, 10);
        if (word[0] == '-' && value != 0) return false;
        position_ += static_cast<qpdf_offset_t>(word.size());
        skip_white_space_and_comments();
        return true;
    }

    // "N G obj" at the position: taken, with the object's number and generation. Otherwise the position
    // stays.
    bool read_header(QPDFObjGen& object)
    {
        const qpdf_offset_t start = position_;
        long long number = 0;
        long long generation = 0;
        if (take_number(number) && take_number(generation) && take_keyword("obj") && number <= INT32_MAX &&
            generation <= INT32_MAX) {
            object = QPDFObjGen(static_cast<int>(number), static_cast<int>(generation));
            return true;
        }
        position_ = start;
        return false;
    }

    // After "N G obj": its value, its stream's data if it has one, and "endobj" where it stands.
    Top_level_object read_object_body(QPDFObjGen object)
    {
        Top_level_object found{object};
        Noted_entries entries;
        skip_value(0, &entries);
        skip_white_space_and_comments();
        if (take_keyword("stream")) {
            if (peek() == '\r') ++position_;
            if (peek() == '\n') ++position_;
            found.data_start = position_;
            position_ = stream_data_end(position_, entries.length, found.length_guessed);
            found.stream_end = position_;
            skip_white_space_and_comments();
        }
        (void)take_keyword("endobj");
        return found;
    }

    // Where the stream whose data starts at `start` ends: past its "endstream". `guessed` tells whether
    // its length did not lead there.
    qpdf_offset_t stream_data_end(qpdf_offset_t start, const Noted_entry& length, bool& guessed)
    {
        long long data = -1;
        if (length.kind == Noted_entry::Kind::direct) {
            data = length.value;
        } else if (length.kind == Noted_entry::Kind::reference) {
            data = length_from_object(length.object);
        }
        constexpr std::string_view end_word = "endstream";
        guessed = false;
        if (data >= 0 && data <= source_.size() - start) {
            position_ = start + data;
            skip_white_space_and_comments();
            if (take_keyword(end_word)) return position_;
        }
        guessed = true;
        const qpdf_offset_t found = source_.find(end_word, start);
        return found >= source_.size() ? source_.size() : found + static_cast<qpdf_offset_t>(end_word.size());
    }

    // The number the object holds, as the PDF library reads it; -1 when it holds none.
    long long length_from_object(QPDFObjGen object)
    {
        try {
            QPDFObjectHandle value = pdf_.getObjectByObjGen(object);
            if (value.isInteger()) return value.getIntValue();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            // What the library cannot read gives no length: the stream ends at its first "endstream".
            // Storage it ran short of, in its own words, is no damage.
            raise_if_pdf_storage_failure(e);
        }
        return -1;
    }

    // Passes over one value from the position on (its entries noted in `noted` when given and it is a
    // dictionary), up to `rebuilt_table_most_nesting` deep. A keyword that ends an object ends the value
    // too, so that an object whose dictionary is not closed does not swallow the next.
    void skip_value(int depth, Noted_entries* noted)
    {
        skip_white_space_and_comments();
        const int c = peek();
        if (c < 0) {
            // Past the end, or the file is shorter than at the open: nothing more to pass over.
            position_ = source_.size();
            return;
        }
        if (depth >= rebuilt_table_most_nesting) {
            skip_line();
            return;
        }
        if (c == '(') {
            skip_literal_string();
        } else if (c == '<' && peek(1) == '<') {
            position_ += 2;
            skip_dictionary(depth, noted);
        } else if (c == '<') {
            position_ = source_.find(">", position_) + 1;  // a hex string
        } else if (c == '[') {
            ++position_;
            for (;;) {
                skip_white_space_and_comments();
                if (peek() == ']') {
                    ++position_;
                    return;
                }
                if (position_ >= source_.size() || at_object_end()) return;
                skip_value(depth + 1, nullptr);
            }
        } else if (c == '/') {
            ++position_;
            while (is_pdf_regular(peek())) ++position_;
        } else if (is_pdf_regular(c)) {
            skip_word_or_reference(nullptr);
        } else {
            ++position_;  // a delimiter out of place: ")", ">", "]", "{" or "}"
        }
    }

    // A word ("true", a number), or a reference "N G R" taken whole; a reference's or number's value
    // goes to `noted` when given.
    void skip_word_or_reference(Noted_entry* noted)
    {
        const qpdf_offset_t start = position_;
        long long number = 0;
        long long generation = 0;
        if (take_number(number)) {
            const qpdf_offset_t after_number = position_;
            if (take_number(generation) && take_keyword("R")) {
                if (noted != nullptr && number <= INT32_MAX && generation <= INT32_MAX) {
                    *noted = {Noted_entry::Kind::reference, 0,
                              QPDFObjGen(static_cast<int>(number), static_cast<int>(generation))};
                }
                return;
            }
            position_ = after_number;
            if (noted != nullptr) *noted = {Noted_entry::Kind::direct, number, {}};
            return;
        }
        position_ = start;
        while (is_pdf_regular(peek())) ++position_;
    }

    bool at_object_end()
    {
        std::string held;
        const std::string_view word = word_here(held, 9);
        return word == "endobj" || word == "stream" || word == "endstream" || word == "obj";
    }

    void skip_dictionary(int depth, Noted_entries* noted)
    {
        for (;;) {
            skip_white_space_and_comments();
            if (peek() == '>' && peek(1) == '>') {
                position_ += 2;
                return;
            }
            if (position_ >= source_.size() || at_object_end()) return;
            if (peek() != '/') {
                skip_value(depth + 1, nullptr);  // no key: passed over, as a reader that recovers does
                continue;
            }
            std::string key;
            ++position_;
            while (is_pdf_regular(peek()) && key.size() <= 16) {
                key.push_back(static_cast<char>(peek()));
                ++position_;
            }
            while (is_pdf_regular(peek())) ++position_;
            skip_white_space_and_comments();
            Noted_entry* entry = noted == nullptr  ? nullptr
                                 : key == "Length" ? &noted->length
                                 : key == "Root"   ? &noted->root
                                 : key == "Info"   ? &noted->info
                                                   : nullptr;
            if (entry != nullptr && is_pdf_regular(peek())) {
                skip_word_or_reference(entry);
            } else {
                skip_value(depth + 1, nullptr);
            }
        }
    }

    // A literal string: parentheses inside it nest, and a backslash takes the next character with it.
    void skip_literal_string()
    {
        ++position_;
        int open = 1;
        while (position_ < source_.size() && open > 0) {
            const int c = peek();
            if (c < 0) {
                position_ = source_.size();
                return;
            }
            ++position_;
            if (c == '\\') {
                ++position_;
            } else if (c == '(') {
                ++open;
            } else if (c == ')') {
                --open;
            }
        }
    }

    QPDF& pdf_;
    Bytes_from_header& source_;
    qpdf_offset_t position_ = 0;
};


// White space that does not end a line.
bool is_blank(int c)
{
    return is_pdf_white_space(c) && c != '\r' && c != '\n';
}

// The number of the "N G obj" at `at`, its words apart by blanks on one line; -1 when none stands
// there. Reads no further than the line's end.
long long header_number_on_line(Bytes_from_header& source, qpdf_offset_t at)
{
    // Digits with a sign as the PDF library takes one ("+2", "-0"; not below 0).
    const auto take_digits = [&source, &at](long long& value) {
        const int sign = source.byte_at(at);
        if (sign == '+' || sign == '-') ++at;
        const qpdf_offset_t start = at;
        value = 0;
        for (int c = source.byte_at(at); c >= '0' && c <= '9'; c = source.byte_at(++at)) {
            if (static_cast<std::size_t>(at - start) >= header_number_digits) return false;
            value = value * 10 + (c - '0');
        }
        return at > start && !(sign == '-' && value != 0);
    };
    const auto take_blanks = [&source, &at] {
        const qpdf_offset_t start = at;
        while (is_blank(source.byte_at(at))) ++at;
        return at > start;
    };
    long long number = 0;
    long long generation = 0;
    if (!take_digits(number) || !take_blanks() || !take_digits(generation) || !take_blanks()) return -1;
    for (const char c : std::string_view("obj")) {
        if (source.byte_at(at++) != c) return -1;
    }
    if (is_pdf_regular(source.byte_at(at)) || number > INT32_MAX || generation > INT32_MAX) return -1;
    return number;
}

}  // namespace

std::string object_text(QPDFObjGen object)
{
    return "object " + std::to_string(object.getObj()) + " " + std::to_string(object.getGen());
}

Top_level walk_top_level(QPDF& pdf, Bytes_from_header& source)
{
    return Object_walk(pdf, source).walk();
}

std::map<int, std::set<qpdf_offset_t>> headers_at_line_starts(Bytes_from_header& source, const std::set<int>& numbers)
{
    std::map<int, std::set<qpdf_offset_t>> found;
    for (qpdf_offset_t line = 0; line < source.size();) {
        qpdf_offset_t at = line;
        while (is_blank(source.byte_at(at))) ++at;
        const long long number = header_number_on_line(source, at);
        if (number >= 0 && numbers.count(static_cast<int>(number))) found[static_cast<int>(number)].insert(at);
        line = source.find_line_end(at);
        while (source.byte_at(line) == '\r' || source.byte_at(line) == '\n') ++line;
    }
    return found;
}

}  // namespace host
