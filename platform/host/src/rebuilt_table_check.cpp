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
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "object_places.h"
#include "object_stream_numbers.h"
#include "reached_objects.h"
#include "viewer_internal.h"

namespace host {

namespace {

using Xref_table = std::map<QPDFObjGen, QPDFXRefEntry>;

// The table the file itself gives (every section, newest first), read by the PDF library without
// repairing anything, when first asked for; nothing when it cannot be read so.
class Table_of_the_file {
public:
    explicit Table_of_the_file(std::shared_ptr<Document_source> source) : source_(std::move(source)) {}

    const std::optional<Xref_table>& get()
    {
        if (!read_) {
            table_ = read();
            read_ = true;
        }
        return table_;
    }

private:
    std::optional<Xref_table> read() const
    {
        // Its reader allocates as it is destroyed, also while storage that ran out unwinds the read.
        struct Reader {
            std::unique_ptr<QPDF> pdf = std::make_unique<QPDF>();
            ~Reader() { destroy_pdf(pdf, "reading", "the file's own cross-reference table"); }
        } reader;
        QPDF& file_table = *reader.pdf;
        file_table.setSuppressWarnings(true);
        file_table.setAttemptRecovery(false);
        try {
            file_table.processInputSource(source_);
            return file_table.getXRefTable();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            // A table that cannot be read is no table to hold the rebuilt one to; storage running out
            // is no such table.
            raise_if_pdf_storage_failure(e);
            return std::nullopt;
        }
    }

    std::shared_ptr<Document_source> source_;
    std::optional<Xref_table> table_;
    bool read_ = false;
};

// Where no table can be read, the library takes the first trailer it finds at the start of a line,
// an attached PDF file's too: the document's catalogue and information dictionary must still be those
// of one of the file's own trailers. Of trailers that name other ones (an incremental update that
// replaced the catalogue), only the file's own table can say which is meant. A trailer that names no
// catalogue or information dictionary names no other one (the last trailer of a file laid out for
// reading over a network names neither, the first names both), unless the library took it: the
// document would then lack what another trailer names.
std::optional<std::string> trailer_fault(QPDF& pdf, const Top_level& file, Table_of_the_file& own)
{
    if (file.trailers.empty()) return std::nullopt;
    QPDFObjectHandle trailer = pdf.getTrailer();
    const auto names = [&trailer](const Noted_entry& entry, const char* key) {
        QPDFObjectHandle value = trailer.getKey(key);
        if (entry.kind == Noted_entry::Kind::reference) {
            return value.isIndirect() && value.getObjGen() == entry.object;
        }
        return entry.kind == Noted_entry::Kind::none && !value.isIndirect() && value.isNull();
    };
    const auto taken =
        std::find_if(file.trailers.begin(), file.trailers.end(), [&names](const Noted_entries& own_trailer) {
            return names(own_trailer.root, "/Root") && names(own_trailer.info, "/Info");
        });
    if (taken == file.trailers.end()) {
        return std::string(
            "the trailer the PDF library found for it is none of the file's own: it lies inside another object's "
            "data");
    }
    const auto same = [](const Noted_entry& a, const Noted_entry& b) {
        return a.kind == b.kind && a.value == b.value && a.object == b.object;
    };
    // A value another trailer names where the one taken names another or none.
    const auto names_other = [&same](const Noted_entry& named, const Noted_entry& in_taken) {
        return named.kind != Noted_entry::Kind::none && !same(named, in_taken);
    };
    const bool differ = std::any_of(file.trailers.begin(), file.trailers.end(), [&](const Noted_entries& other) {
        return names_other(other.root, taken->root) || names_other(other.info, taken->info);
    });
    if (differ && !own.get()) {
        return "the file has " + std::to_string(file.trailers.size()) +
               " trailers that name other catalogues or information dictionaries, and no cross-reference table "
               "of its own that can be read says which is meant";
    }
    return std::nullopt;
}

// An object the document reaches that the rebuilt table takes from elsewhere than where the walk met
// it at the top level: from inside another object's data.
std::optional<std::string> object_inside_data(const Xref_table& rebuilt, const std::set<QPDFObjGen>& reached,
                                              const Top_level& file)
{
    for (const auto& [object, entry] : rebuilt) {
        if (entry.getType() != 1 || !reached.count(object)) continue;
        const auto found = file.objects.find(entry.getOffset());
        if (found == file.objects.end() || found->second.object != object) {
            return "the cross-reference table rebuilt for it takes " + object_text(object) + " from byte " +
                   std::to_string(entry.getOffset()) + ", inside another object's data";
        }
    }
    return std::nullopt;
}

// Where an object's number stands: at the file's top level (`stream` 0, `at` the offset of its
// "N G obj") or in an object stream (`stream` its number, `at` the object's index in its header, or
// unknown_index where the header cannot be read and may hold it anywhere).
struct Object_place {
    int stream = 0;
    qpdf_offset_t at = 0;
    bool operator<(const Object_place& other) const { return std::tie(stream, at) < std::tie(other.stream, other.at); }
};
constexpr qpdf_offset_t unknown_index = -1;
using Object_places = std::map<int, std::set<Object_place>>;

// The places in object streams that `table` gives the numbers of `numbers`.
void add_places_in_object_streams(const Xref_table& table, const std::set<int>& numbers, Object_places& places)
{
    for (const auto& [object, entry] : table) {
        if (entry.getType() == 2 && numbers.count(object.getObj())) {
            places[object.getObj()].insert({entry.getObjStreamNumber(), entry.getObjStreamIndex()});
        }
    }
}

// The places of the numbers of `numbers` that the object streams the rebuilt table takes list in their
// headers: where no table of the file's own can be read, the part of it the library read before it
// gave up (the places it gave objects in object streams, which the rebuilding keeps unless it finds
// the number at the top level) is known only from the streams themselves. A stream whose header cannot
// be read may hold any of them: each gets a place there, at an unknown index, unless it has one there.
void add_places_listed_by_object_streams(QPDF& pdf, const Xref_table& rebuilt, const std::set<int>& numbers,
                                         Object_places& places)
{
    for (const auto& [object, entry] : rebuilt) {
        if (entry.getType() != 1) continue;
        const Object_stream_numbers held = object_stream_numbers(pdf.getObjectByObjGen(object));
        if (held.kind == Object_stream_numbers::Kind::unreadable) {
            for (const int number : numbers) {
                std::set<Object_place>& at = places[number];
                const auto in_stream = at.lower_bound({object.getObj(), unknown_index});
                if (number != object.getObj() && (in_stream == at.end() || in_stream->stream != object.getObj())) {
                    at.insert({object.getObj(), unknown_index});
                }
            }
        }
        for (std::size_t index = 0; index < held.numbers.size(); ++index) {
            const int number = held.numbers[index];
            if (numbers.count(number)) places[number].insert({object.getObj(), static_cast<qpdf_offset_t>(index)});
        }
    }
}

// An object the document reaches whose number stands at two places (at the start of a line, where the
// rebuilding finds it, at the top level, where the walk met it, or in an object stream), of which only
// the file's own table can say which is meant: an appended copy, a copy inside data the walk took for
// the top level, the older version an incremental update replaced, a copy at the top level of an
// object the file keeps in an object stream. The rebuilt table takes the last it found at the start of
// a line over every other; that is a guess unless the file's table names that one.
std::optional<std::string> object_at_two_places(QPDF& pdf, const Xref_table& rebuilt,
                                                const std::set<QPDFObjGen>& reached, const Top_level& file,
                                                Bytes_from_header& source, Table_of_the_file& own)
{
    std::set<int> numbers;
    for (const QPDFObjGen& object : reached) numbers.insert(object.getObj());
    Object_places places;
    for (const auto& [number, offsets] : headers_at_line_starts(source, numbers)) {
        for (const qpdf_offset_t offset : offsets) places[number].insert({0, offset});
    }
    for (const auto& [offset, met] : file.objects) {
        if (numbers.count(met.object.getObj())) places[met.object.getObj()].insert({0, offset});
    }
    const std::optional<Xref_table>& table = own.get();
    add_places_in_object_streams(rebuilt, numbers, places);
    if (table) {
        add_places_in_object_streams(*table, numbers, places);
    } else {
        add_places_listed_by_object_streams(pdf, rebuilt, numbers, places);
    }
    for (const auto& [object, entry] : rebuilt) {
        if (entry.getType() == 0 || !reached.count(object)) continue;
        const auto at = places.find(object.getObj());
        const std::size_t count = at == places.end() ? 0 : at->second.size();
        if (count < 2) continue;
        const auto unknown = std::find_if(at->second.begin(), at->second.end(),
                                          [](const Object_place& place) { return place.at == unknown_index; });
        const std::string held =
            unknown == at->second.end()
                ? "the file holds " + object_text(object) + " at " + std::to_string(count) + " places, and "
                : "the file may hold " + object_text(object) + " at " + std::to_string(count) + " places (" +
                      object_text(QPDFObjGen(unknown->stream, 0)) +
                      " is an object stream whose header cannot be read), and ";
        if (!table) return held + "no cross-reference table of its own that can be read says which is meant";
        const auto named = table->find(object);
        if (named == table->end() || named->second.getType() == 0) {
            return held + "its own cross-reference table does not name it";
        }
        const std::string other = held +
                                  "the cross-reference table rebuilt for it takes another than the file's own "
                                  "table names";
        if (named->second.getType() == 2) {
            // The library takes an object from the stream its table names, wherever the stream's header
            // lists it.
            if (entry.getType() != 2 || entry.getObjStreamNumber() != named->second.getObjStreamNumber()) {
                return other;
            }
            continue;
        }
        if (entry.getType() != 1) return other;
        // The place the file's table names, give or take the few bytes a damaged entry is off by.
        const qpdf_offset_t wanted = named->second.getOffset();
        const auto distance = [wanted](const Object_place& place) {
            return place.at > wanted ? place.at - wanted : wanted - place.at;
        };
        std::optional<qpdf_offset_t> nearest;
        for (const Object_place& place : at->second) {
            if (place.stream == 0 && (!nearest || distance(place) < distance({0, *nearest}))) nearest = place.at;
        }
        if (nearest != entry.getOffset()) return other;
    }
    return std::nullopt;
}

// A stream whose /Length does not lead to its "endstream", whose data could end at more than one: the
// walk, like the library, ends it at the first, and what follows may be its data or the file's next
// objects, which the walk cannot tell apart. Only an "endstream" that a stream the document reads
// whole ends with or holds (reached, where the rebuilt table takes it, its own /Length leading to its
// end) is no other end. Each guessed stream is looked at up to the next one's data, so that the file
// is searched once.
std::optional<std::string> guessed_stream_end(const Xref_table& rebuilt, const std::set<QPDFObjGen>& reached,
                                              const Top_level& file, Bytes_from_header& source)
{
    const auto read_whole = [&rebuilt, &reached](qpdf_offset_t offset, const Top_level_object& met) {
        if (met.data_start < 0 || met.length_guessed || !reached.count(met.object)) return false;
        const auto entry = rebuilt.find(met.object);
        return entry != rebuilt.end() && entry->second.getType() == 1 && entry->second.getOffset() == offset;
    };
    std::vector<std::map<qpdf_offset_t, Top_level_object>::const_iterator> guessed;
    for (auto met = file.objects.begin(); met != file.objects.end(); ++met) {
        if (met->second.length_guessed) guessed.push_back(met);
    }
    constexpr std::string_view end_word = "endstream";
    for (std::size_t i = 0; i < guessed.size(); ++i) {
        const qpdf_offset_t to = i + 1 < guessed.size() ? guessed[i + 1]->second.data_start : source.size();
        int ends = 0;
        for (qpdf_offset_t at = source.find(end_word, guessed[i]->second.data_start); at < to;) {
            // The top-level object that holds the word: the guessed stream or one the walk met after it.
            const auto holder = std::prev(file.objects.upper_bound(at));
            if (holder != guessed[i] && at < holder->second.stream_end && read_whole(holder->first, holder->second)) {
                at = source.find(end_word, holder->second.stream_end);
                continue;
            }
            if (++ends > 1) {
                return object_text(guessed[i]->second.object) +
                       " is a stream whose /Length does not lead to its end, and its data could end at more than "
                       "one \"endstream\"";
            }
            at = source.find(end_word, at + static_cast<qpdf_offset_t>(end_word.size()));
        }
    }
    return std::nullopt;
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

    Bytes_from_header bytes(*source);
    const Top_level file = walk_top_level(pdf, bytes);
    Table_of_the_file own(source);
    if (std::optional<std::string> fault = trailer_fault(pdf, file, own)) return fault;
    // Only what the document reaches is read or written: an attached file's own objects that the table
    // took in beside the document's harm nothing.
    std::set<QPDFObjGen> reached = reached_objects(pdf, [](QPDFObjectHandle&) { return true; });
    const Xref_table rebuilt = pdf.getXRefTable();
    add_object_streams_read(rebuilt, reached);
    if (std::optional<std::string> fault = object_inside_data(rebuilt, reached, file)) return fault;
    if (std::optional<std::string> fault = object_at_two_places(pdf, rebuilt, reached, file, bytes, own)) return fault;
    return guessed_stream_end(rebuilt, reached, file, bytes);
}

}  // namespace host
