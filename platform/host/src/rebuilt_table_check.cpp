// Whether a rebuilt cross-reference table repairs the document whole (see rebuilt_table_check.h).
#include "rebuilt_table_check.h"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_characters.h"
#include "reached_objects.h"
#include "viewer_internal.h"

namespace host {

namespace {

// The bytes of the file the walk holds at a time.
constexpr std::size_t walk_window_bytes = 64 * 1024;
// The longest number the walk reads as an object's number or generation; longer runs of digits are
// no object header.
constexpr std::size_t header_number_digits = 10;

// The file's bytes, read a window at a time, by offset.
class File_bytes {
public:
    explicit File_bytes(const Document_source& source) : source_(source) {}

    qpdf_offset_t size() const noexcept { return source_.size(); }

    // The byte at `offset`, or -1 past the end.
    int at(qpdf_offset_t offset)
    {
        if (offset < 0 || offset >= size()) return -1;
        if (offset < start_ || offset - start_ >= static_cast<qpdf_offset_t>(window_.size())) {
            start_ = offset;
            window_ = source_.bytes_at(offset, walk_window_bytes);
            if (window_.empty()) return -1;
        }
        return static_cast<unsigned char>(window_[static_cast<std::size_t>(offset - start_)]);
    }

    // The first offset from `from` on where `word` starts, or size() when there is none.
    qpdf_offset_t find(std::string_view word, qpdf_offset_t from)
    {
        for (qpdf_offset_t start = from; start < size();) {
            const std::string piece = source_.bytes_at(start, walk_window_bytes);
            const std::size_t found = piece.find(word);
            if (found != std::string::npos) return start + static_cast<qpdf_offset_t>(found);
            // Only the end of the file gives fewer bytes; a word may start in the last bytes of a piece.
            if (piece.size() < walk_window_bytes) break;
            start += static_cast<qpdf_offset_t>(piece.size() - word.size() + 1);
        }
        return size();
    }

private:
    const Document_source& source_;
    std::string window_;
    qpdf_offset_t start_ = 0;
};

// A dictionary entry the walk notes: a number, or a reference to an object; none when the dictionary
// has no such key (or another kind of value under it).
struct Noted_entry {
    enum class Kind { none, direct, reference } kind = Kind::none;
    long long value = 0;
    QPDFObjGen object;
};

// The entries the walk notes of a dictionary: an object's stream /Length, a trailer's /Root and /Info.
struct Noted_entries {
    Noted_entry length;
    Noted_entry root;
    Noted_entry info;
};

// What the file holds at its top level, as a reader that follows its syntax meets it: where each
// object starts ("N G obj" that does not lie inside another object's data), with its number and
// generation, and the /Root and /Info of each trailer.
struct Top_level {
    std::map<qpdf_offset_t, QPDFObjGen> objects;
    std::vector<Noted_entries> trailers;
};

// Walks the file's top level. Streams' data is passed over by its /Length where "endstream" follows it
// there, else up to the first "endstream" (as the PDF library reads a stream whose length is wrong).
// What cannot be read is passed over a line at a time, as the library's own rebuilding does.
class Object_walk {
public:
    Object_walk(QPDF& pdf, const Document_source& source) : pdf_(pdf), bytes_(source) {}

    Top_level walk()
    {
        Top_level found;
        for (skip_white_space_and_comments(); position_ < bytes_.size(); skip_white_space_and_comments()) {
            QPDFObjGen object;
            const qpdf_offset_t start = position_;
            if (read_header(object)) {
                found.objects[start] = object;
                read_object_body();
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
    int peek(qpdf_offset_t ahead = 0) { return bytes_.at(position_ + ahead); }

    void skip_white_space_and_comments()
    {
        for (;;) {
            const int c = peek();
            if (is_pdf_white_space(c)) {
                ++position_;
            } else if (c == '%') {
                while (position_ < bytes_.size() && peek() != '\r' && peek() != '\n') ++position_;
            } else {
                return;
            }
        }
    }

    // Past the end of the line and the line ends that follow it.
    void skip_line()
    {
        while (position_ < bytes_.size() && peek() != '\r' && peek() != '\n') ++position_;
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

    // An unsigned number of at most header_number_digits digits, taken with the white space after it.
    bool take_number(long long& value)
    {
        std::string held;
        const std::string_view word = word_here(held, header_number_digits);
        if (word.empty() || word.size() > header_number_digits ||
            word.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        value = std::strtoll(held.c_str(), nullptr, 10);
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
    void read_object_body()
    {
        Noted_entries entries;
        skip_value(0, &entries);
        skip_white_space_and_comments();
        if (take_keyword("stream")) {
            if (peek() == '\r') ++position_;
            if (peek() == '\n') ++position_;
            position_ = stream_data_end(position_, entries.length);
            skip_white_space_and_comments();
        }
        (void)take_keyword("endobj");
    }

    // Where the stream whose data starts at `start` ends: past its "endstream".
    qpdf_offset_t stream_data_end(qpdf_offset_t start, const Noted_entry& length)
    {
        long long data = -1;
        if (length.kind == Noted_entry::Kind::direct) {
            data = length.value;
        } else if (length.kind == Noted_entry::Kind::reference) {
            data = length_from_object(length.object);
        }
        constexpr std::string_view end_word = "endstream";
        if (data >= 0 && data <= bytes_.size() - start) {
            position_ = start + data;
            skip_white_space_and_comments();
            if (take_keyword(end_word)) return position_;
        }
        const qpdf_offset_t found = bytes_.find(end_word, start);
        return found >= bytes_.size() ? bytes_.size() : found + static_cast<qpdf_offset_t>(end_word.size());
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
        if (c < 0) return;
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
            while (position_ < bytes_.size() && peek() != '>') ++position_;
            ++position_;
        } else if (c == '[') {
            ++position_;
            for (;;) {
                skip_white_space_and_comments();
                if (peek() == ']') {
                    ++position_;
                    return;
                }
                if (position_ >= bytes_.size() || at_object_end()) return;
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
            if (position_ >= bytes_.size() || at_object_end()) return;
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
        while (position_ < bytes_.size() && open > 0) {
            const int c = peek();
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
    File_bytes bytes_;
    qpdf_offset_t position_ = 0;
};

// The table the file itself gives (every section, newest first), read by the PDF library without
// repairing anything; nothing when it cannot be read so.
std::optional<std::map<QPDFObjGen, QPDFXRefEntry>> table_of_the_file(const std::shared_ptr<Document_source>& source)
{
    QPDF file_table;
    file_table.setSuppressWarnings(true);
    file_table.setAttemptRecovery(false);
    try {
        file_table.processInputSource(source);
        return file_table.getXRefTable();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // A table that cannot be read is no table to hold the rebuilt one to; storage running out is
        // no such table.
        raise_if_pdf_storage_failure(e);
        return std::nullopt;
    }
}

std::string object_text(QPDFObjGen object)
{
    return "object " + std::to_string(object.getObj()) + " " + std::to_string(object.getGen());
}

}  // namespace

std::optional<std::string> why_rebuilt_table_is_not_whole(QPDF& pdf, const std::shared_ptr<Document_source>& source)
{
    const qpdf_offset_t position = source->tell();
    struct Position_kept {
        Document_source& source;
        qpdf_offset_t position;
        ~Position_kept() { source.seek(position, SEEK_SET); }
    } const keep{*source, position};

    const Top_level file = Object_walk(pdf, *source).walk();
    const std::map<qpdf_offset_t, QPDFObjGen>& top_level = file.objects;
    std::map<QPDFObjGen, std::vector<qpdf_offset_t>> places;
    for (const auto& [offset, object] : top_level) places[object].push_back(offset);

    // Where no table can be read, the library takes the first trailer it finds at the start of a line,
    // an attached PDF file's too: the document's catalogue and information dictionary must still be
    // those of one of the file's own trailers.
    if (!file.trailers.empty()) {
        QPDFObjectHandle trailer = pdf.getTrailer();
        const auto names = [&trailer](const Noted_entry& entry, const char* key) {
            QPDFObjectHandle value = trailer.getKey(key);
            if (entry.kind == Noted_entry::Kind::reference) {
                return value.isIndirect() && value.getObjGen() == entry.object;
            }
            return entry.kind == Noted_entry::Kind::none && !value.isIndirect() && value.isNull();
        };
        if (std::none_of(file.trailers.begin(), file.trailers.end(), [&names](const Noted_entries& own) {
                return names(own.root, "/Root") && names(own.info, "/Info");
            })) {
            return std::string(
                "the trailer the PDF library found for it is none of the file's own: it lies inside "
                "another object's data");
        }
    }

    // Only what the document reaches is read or written: an attached file's own objects that the table
    // took in beside the document's harm nothing.
    const std::set<QPDFObjGen> reached = reached_objects(pdf, [](QPDFObjectHandle&) { return true; });
    const std::map<QPDFObjGen, QPDFXRefEntry> rebuilt = pdf.getXRefTable();
    for (const auto& [object, entry] : rebuilt) {
        if (entry.getType() != 1 || !reached.count(object)) continue;
        const auto found = top_level.find(entry.getOffset());
        if (found == top_level.end() || found->second != object) {
            return "the cross-reference table rebuilt for it takes " + object_text(object) + " from byte " +
                   std::to_string(entry.getOffset()) + ", inside another object's data";
        }
    }
    std::optional<std::map<QPDFObjGen, QPDFXRefEntry>> own;
    for (const auto& [object, entry] : rebuilt) {
        const auto at = places.find(object);
        if (entry.getType() != 1 || !reached.count(object) || at == places.end() || at->second.size() < 2) continue;
        if (!own) {
            own = table_of_the_file(source);
            if (!own) return std::nullopt;
        }
        const auto named = own->find(object);
        if (named == own->end() || named->second.getType() != 1) continue;
        // The place the file's table names, give or take the few bytes a damaged entry is off by.
        const qpdf_offset_t wanted = named->second.getOffset();
        const auto distance = [wanted](qpdf_offset_t offset) {
            return offset > wanted ? offset - wanted : wanted - offset;
        };
        const qpdf_offset_t nearest =
            *std::min_element(at->second.begin(), at->second.end(),
                              [&distance](qpdf_offset_t a, qpdf_offset_t b) { return distance(a) < distance(b); });
        if (nearest != entry.getOffset()) {
            return "the file holds " + object_text(object) + " at " + std::to_string(at->second.size()) +
                   " places, and the cross-reference table rebuilt for it takes another than the file's own "
                   "table names";
        }
    }
    return std::nullopt;
}

}  // namespace host
