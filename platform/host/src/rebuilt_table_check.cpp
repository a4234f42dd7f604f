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

#include "object_places.h"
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
        QPDF file_table;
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

std::string object_text(QPDFObjGen object)
{
    return "object " + std::to_string(object.getObj()) + " " + std::to_string(object.getGen());
}

// Where no table can be read, the library takes the first trailer it finds at the start of a line,
// an attached PDF file's too: the document's catalogue and information dictionary must still be those
// of one of the file's own trailers. Of trailers that name other ones (an incremental update that
// replaced the catalogue), only the file's own table can say which is meant.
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
    if (std::none_of(file.trailers.begin(), file.trailers.end(), [&names](const Noted_entries& own_trailer) {
            return names(own_trailer.root, "/Root") && names(own_trailer.info, "/Info");
        })) {
        return std::string(
            "the trailer the PDF library found for it is none of the file's own: it lies inside another object's "
            "data");
    }
    const auto same = [](const Noted_entry& a, const Noted_entry& b) {
        return a.kind == b.kind && a.value == b.value && a.object == b.object;
    };
    const Noted_entries& first = file.trailers.front();
    const bool differ = std::any_of(file.trailers.begin(), file.trailers.end(), [&](const Noted_entries& other) {
        return !same(other.root, first.root) || !same(other.info, first.info);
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

// An object the document reaches whose number stands at two places (at the start of a line, where the
// rebuilding finds it, or at the top level, where the walk met it), of which only the file's own table
// can say which is meant: an appended copy, a copy inside data the walk took for the top level, the
// older version an incremental update replaced. The rebuilt table takes the last; that is a guess
// unless the file's table names that one.
std::optional<std::string> object_at_two_places(const Xref_table& rebuilt, const std::set<QPDFObjGen>& reached,
                                                const Top_level& file, Document_source& source, Table_of_the_file& own)
{
    std::set<int> numbers;
    for (const QPDFObjGen& object : reached) numbers.insert(object.getObj());
    std::map<int, std::set<qpdf_offset_t>> places = headers_at_line_starts(source, numbers);
    for (const auto& [offset, met] : file.objects) {
        if (numbers.count(met.object.getObj())) places[met.object.getObj()].insert(offset);
    }
    for (const auto& [object, entry] : rebuilt) {
        if (entry.getType() == 0 || !reached.count(object)) continue;
        const auto at = places.find(object.getObj());
        // An object in an object stream is at one place more.
        const std::size_t count = (at == places.end() ? 0 : at->second.size()) + (entry.getType() == 2 ? 1 : 0);
        if (count < 2) continue;
        const std::optional<Xref_table>& table = own.get();
        const std::string held =
            "the file holds " + object_text(object) + " at " + std::to_string(count) + " places, and ";
        if (!table) return held + "no cross-reference table of its own that can be read says which is meant";
        const auto named = table->find(object);
        if (named == table->end() || named->second.getType() == 0) {
            return held + "its own cross-reference table does not name it";
        }
        const std::string other = held +
                                  "the cross-reference table rebuilt for it takes another than the file's own "
                                  "table names";
        if (named->second.getType() == 2) {
            if (entry.getType() != 2 || entry.getObjStreamNumber() != named->second.getObjStreamNumber() ||
                entry.getObjStreamIndex() != named->second.getObjStreamIndex()) {
                return other;
            }
            continue;
        }
        if (entry.getType() != 1) return other;
        // The place the file's table names, give or take the few bytes a damaged entry is off by.
        const qpdf_offset_t wanted = named->second.getOffset();
        const auto distance = [wanted](qpdf_offset_t offset) {
            return offset > wanted ? offset - wanted : wanted - offset;
        };
        const qpdf_offset_t nearest =
            *std::min_element(at->second.begin(), at->second.end(),
                              [&distance](qpdf_offset_t a, qpdf_offset_t b) { return distance(a) < distance(b); });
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
                                              const Top_level& file, Document_source& source)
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

    const Top_level file = walk_top_level(pdf, *source);
    Table_of_the_file own(source);
    if (std::optional<std::string> fault = trailer_fault(pdf, file, own)) return fault;
    // Only what the document reaches is read or written: an attached file's own objects that the table
    // took in beside the document's harm nothing.
    const std::set<QPDFObjGen> reached = reached_objects(pdf, [](QPDFObjectHandle&) { return true; });
    const Xref_table rebuilt = pdf.getXRefTable();
    if (std::optional<std::string> fault = object_inside_data(rebuilt, reached, file)) return fault;
    if (std::optional<std::string> fault = object_at_two_places(rebuilt, reached, file, *source, own)) return fault;
    return guessed_stream_end(rebuilt, reached, file, *source);
}

}  // namespace host
