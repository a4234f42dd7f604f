// Where a PDF file's objects stand, read two ways. A reader that follows PDF's syntax from the start of
// the file meets each object at its top level, passing over a stream's data by its length and a
// string's by its parentheses. The PDF library, rebuilding a cross-reference table, takes every
// "N G obj" it finds at the start of a line, inside another object's data too. Where the two differ,
// or either had to guess, the table rebuilt from them is no whole repair (rebuilt_table_check.h).
#ifndef LUMORA_PLATFORM_HOST_SRC_OBJECT_PLACES_H
#define LUMORA_PLATFORM_HOST_SRC_OBJECT_PLACES_H

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "document_source.h"

namespace host {

// The most arrays and dictionaries inside each other that the walk over the file follows; deeper, the
// rest of the line is passed over as the library's own rebuilding passes over what it cannot read.
inline constexpr int rebuilt_table_most_nesting = 500;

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

// An object the walk met at the file's top level.
struct Top_level_object {
    QPDFObjGen object;
    // A stream's data starts at `data_start` and the stream ends past its "endstream" at `stream_end`;
    // both -1 for an object that is no stream.
    qpdf_offset_t data_start = -1;
    qpdf_offset_t stream_end = -1;
    // The stream's /Length did not lead to "endstream" (or it has none the walk can read): its end is
    // the first "endstream" after its data's start, a guess.
    bool length_guessed = false;
};

// What the file holds at its top level, as a reader that follows its syntax meets it: each object by
// the offset of its "N G obj" (one that does not lie inside another object's data), and the /Root and
// /Info of each trailer. Offsets count from the file's header, as the PDF library's do
// (Bytes_from_header).
struct Top_level {
    std::map<qpdf_offset_t, Top_level_object> objects;
    std::vector<Noted_entries> trailers;
};

// An object as the viewer's messages name it: "object N G".
std::string object_text(QPDFObjGen object);

// Walks the file's top level once. Streams' data is passed over by its /Length where "endstream"
// follows it there (an indirect length read through `pdf`), else up to the first "endstream" (the PDF
// library may end such a stream sooner, at an "endobj": what lies between is then passed over here
// and still found by headers_at_line_starts, so the difference only refuses more). What cannot be read is passed over a line at a
// time, as the library's own rebuilding does. Raises std::bad_alloc when storage runs out, and what
// reading the file raises.
Top_level walk_top_level(QPDF& pdf, Bytes_from_header& source);

// The offsets of every "N G obj" at the start of a line (after spaces or tabs, its three words on that
// line) whose number is one of `numbers`, by number: the places where the library's rebuilding of a
// cross-reference table finds the object, inside other objects' data as well. Reads the file once, a
// line at a time. Raises std::bad_alloc when storage runs out, and what reading the file raises.
std::map<int, std::set<qpdf_offset_t>> headers_at_line_starts(Bytes_from_header& source, const std::set<int>& numbers);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_OBJECT_PLACES_H
