// What a document may have lost while it was read (see document_losses.h).
#include "document_losses.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Constants.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "document_source.h"
#include "object_places.h"
#include "pdf_characters.h"
#include "reached_objects.h"
#include "rebuilt_table_check.h"
#include "stream_decoding.h"

namespace host {

namespace {

// The PDF library's words for the damage it repairs whole as it reads an object: a stream whose
// /Length does not end at "endstream" (it finds the stream's end itself, and reads all of its data
// when that end is the object's: see recovered_length_words), an object without "endobj" (it has read
// the object), an object that is not where the cross-reference table says (it rebuilds the table
// from the objects it finds in the file, and reads the object from there: whole, unless the table it
// rebuilt took an object from inside another's data, see rebuilt_table_check.h), and a "stream"
// keyword followed by a CR alone, or by spaces before its line end (the data starts after them; where
// it does not, its /Length no longer ends at "endstream", and the length found is judged). Any other
// warning of damage may have cost something.
constexpr std::string_view rebuilding_words = "Attempting to reconstruct cross-reference table";
constexpr std::string_view no_endobj_words = "expected endobj";
constexpr std::string_view repair_words[] = {
    "expected endstream",
    "attempting to recover stream length",
    no_endobj_words,
    "file is damaged",
    "expected n n obj",
    rebuilding_words,
    "stream keyword followed by carriage return only",
    "stream keyword followed by extraneous whitespace",
};
// The library's words for a cross-reference table it could not find or read as written: it reads the
// table leniently, or rebuilds it from the objects it finds in the file, and the table it rebuilt is
// judged on its own (rebuilt_table_check.h). A trailer without /Size is rebuilt too; the writer counts
// the objects itself.
constexpr std::string_view table_words[] = {
    "xref not found",
    "can't find startxref",
    "extraneous whitespace seen before xref",
    "xref syntax invalid",
    "trailer dictionary lacks /Size key",
};

// Whether a warning of damage tells of a repair that is whole, or judged on its own: any other, such as
// a key or a value the library made up for what it could not read as it parsed an object (a key it
// names /QPDFFake1, a word it takes for a string, a token it reads as null), may have cost something.
bool tells_of_whole_repair(std::string_view detail)
{
    const auto among = [detail](const auto& words) {
        return std::find(std::begin(words), std::end(words), detail) != std::end(words);
    };
    return among(repair_words) || among(table_words);
}

// The stream's length it found, a number of bytes after these words, counted from the start of the
// stream's data (the warning's file position). A stream whose end it could not find at all it reads as
// empty, in the other words: a length of 0, which is right for a stream that is empty.
constexpr std::string_view recovered_length_words = "recovered stream length: ";
constexpr std::string_view no_length_words = "unable to recover stream data; treating stream as empty";

// The most bytes read past a recovered stream's end to find its object's end: the keywords and the
// white space a writer puts around them.
constexpr std::size_t object_end_window = 256;

// The offsets in the file of the objects its cross-reference table lists, in order: where each object
// that follows a stream begins.
std::vector<qpdf_offset_t> listed_offsets(QPDF& pdf)
{
    std::vector<qpdf_offset_t> offsets;
    for (const auto& [object, entry] : pdf.getXRefTable()) {
        if (entry.getType() == 1) offsets.push_back(entry.getOffset());
    }
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

// Whether a stream whose data the library took to be `length` bytes from `data_start` ends where its
// object ends: nothing but "endstream" and "endobj" (and white space) lies between the end of that
// data and the next object the cross-reference table lists, or, past the last one, the table, the
// trailer or the end of the file. The library looks for the first "endstream" or "endobj" after the
// data's start: in a stream whose data holds the word (an embedded PDF file, a PostScript form, a page
// that shows it) that one ends the data early, and the rest of the object would be lost.
bool ends_where_its_object_ends(const Bytes_from_header& source, const std::vector<qpdf_offset_t>& listed,
                                qpdf_offset_t data_start, qpdf_offset_t length)
{
    if (data_start < 0 || length < 0 || data_start > source.size() - length) return false;
    const qpdf_offset_t end = data_start + length;
    const std::string after = source.bytes_at(end, object_end_window);
    std::string_view rest(after);
    const auto skip_white_space = [&rest] {
        while (!rest.empty() && is_pdf_white_space(rest.front())) rest.remove_prefix(1);
    };
    const auto skip_keyword = [&rest, &skip_white_space](std::string_view keyword) {
        if (rest.substr(0, keyword.size()) == keyword) rest.remove_prefix(keyword.size());
        skip_white_space();
    };
    skip_white_space();
    skip_keyword("endstream");
    skip_keyword("endobj");
    const qpdf_offset_t object_end = end + static_cast<qpdf_offset_t>(after.size() - rest.size());
    const auto next = std::upper_bound(listed.begin(), listed.end(), data_start);
    if (next != listed.end()) return object_end == *next;
    if (object_end == source.size()) return true;
    for (const std::string_view keyword : {"xref", "trailer", "startxref"}) {
        if (rest.substr(0, keyword.size()) == keyword) return true;
    }
    return false;
}

// The length a warning of a recovered stream length gives, when it is one.
std::optional<qpdf_offset_t> recovered_length(std::string_view detail)
{
    if (detail == no_length_words) return 0;
    if (detail.substr(0, recovered_length_words.size()) != recovered_length_words) return std::nullopt;
    const std::string_view number = detail.substr(recovered_length_words.size());
    qpdf_offset_t length = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), length);
    if (error != std::errc() || end != number.data() + number.size() || number.empty()) return std::nullopt;
    return length;
}

// The object a warning is about ("object 12 0"), when it names one.
std::optional<QPDFObjGen> object_named(const QPDFExc& warning)
{
    constexpr std::string_view lead = "object ";
    const std::string& text = warning.getObject();
    if (std::string_view(text).substr(0, lead.size()) != lead) return std::nullopt;
    int number = 0;
    int generation = 0;
    const char* const end = text.data() + text.size();
    auto [after_number, number_error] = std::from_chars(text.data() + lead.size(), end, number);
    if (number_error != std::errc() || after_number == end || *after_number != ' ') return std::nullopt;
    auto [after_generation, generation_error] = std::from_chars(after_number + 1, end, generation);
    if (generation_error != std::errc() || after_generation != end) return std::nullopt;
    return QPDFObjGen(number, generation);
}

// Counts the bytes it is given and keeps the first four: where an ICC profile states its own size
// (ICC.1, 7.2.2: bytes 0 to 3, big-endian); and tells whether every byte past that size is PDF white
// space.
class Size_and_head final : public Pipeline {
public:
    Size_and_head() : Pipeline("size and head", nullptr) {}
    void write(unsigned char const* data, size_t length) override
    {
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t at = size_ + i;
            if (at < head_.size()) {
                head_[at] = data[i];
            } else if (at >= head_value() && !is_pdf_white_space(data[i])) {
                only_white_space_past_stated_ = false;
            }
        }
        size_ += length;
    }
    void finish() override {}

    std::size_t size() const { return size_; }
    // The size the head states, as a profile's header states it; nothing for fewer than four bytes.
    std::optional<std::uint32_t> stated_size() const
    {
        if (size_ < head_.size()) return std::nullopt;
        return head_value();
    }
    // Whether the bytes past the stated size, if any, are all PDF white space.
    bool only_white_space_past_stated() const { return only_white_space_past_stated_; }

private:
    std::uint32_t head_value() const
    {
        return static_cast<std::uint32_t>(head_[0]) << 24 | static_cast<std::uint32_t>(head_[1]) << 16 |
               static_cast<std::uint32_t>(head_[2]) << 8 | head_[3];
    }

    std::size_t size_ = 0;
    std::array<unsigned char, 4> head_{};
    bool only_white_space_past_stated_ = true;
};

// The words for a profile whose data is not the size its header states.
std::string profile_size_words(const Size_and_head& read, std::string_view how)
{
    const std::optional<std::uint32_t> stated = read.stated_size();
    return "its data, a profile of " + std::to_string(read.size()) + " bytes, is " + std::string(how) +
           " the size its header states" + (stated ? " (" + std::to_string(*stated) + " bytes)" : std::string());
}

// Whether the stream's data is stored as it is read: no filter.
bool stored_unfiltered(QPDFObjectHandle stream)
{
    QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
    return filter.isNull() || (filter.isArray() && filter.getArrayNItems() == 0);
}

// Why the data of `stream`, whose length the library recovered, is not whole, read decoded with every
// filter the library decodes: it does not decode, or it is a profile (`profile`) whose size is not
// the one its header states. A transfer that made every line feed CR LF, or CR LF a line feed,
// changes a stream's data and its length alike; where the data has no filter that would no longer
// decode, the profile's own header still tells. A profile stored unfiltered that is longer than its
// header states only by white space is whole: the length the library found runs to "endstream", and
// takes in the line end a writer puts before it (ISO 32000-1, 7.3.8.1); it is cut back to the
// header's size here, so that the report and the save read the profile's bytes alike. Nothing when
// the data is whole, or is larger than the viewer reads of any stream, or has filters the library
// does not decode, which says nothing of damage.
std::optional<std::string> why_recovered_data_is_not_whole(QPDFObjectHandle stream, bool profile)
{
    if (!stream.isStream()) return std::nullopt;
    Size_and_head read;
    const Stream_read ended = read_stream_data(stream, qpdf_dl_all, read);
    if (ended == Stream_read::damaged) return "its data does not decode";
    if (ended != Stream_read::whole || !profile) return std::nullopt;
    const std::optional<std::uint32_t> stated = read.stated_size();
    if (stated && *stated == read.size()) return std::nullopt;
    if (stated && *stated < read.size() && read.only_white_space_past_stated() && stored_unfiltered(stream)) {
        const std::shared_ptr<Buffer> data = stream.getRawStreamData();
        if (data->getSize() == read.size()) {
            stream.replaceStreamData(std::string(reinterpret_cast<const char*>(data->getBuffer()), *stated),
                                     stream.getDict().getKey("/Filter"), stream.getDict().getKey("/DecodeParms"));
            return std::nullopt;
        }
    }
    return profile_size_words(read, "not");
}

// Why the data of the profile `stream` is not whole though the library recovered no length: stored
// without a filter, it is shorter than the size its header states, and more than a line end lies
// between the end its /Length gives and "endstream". A /Length short by bytes that the library takes
// for the white space before "endstream" gives no warning (a profile's last bytes are often NUL, which
// PDF counts as white space), and the profile would be read, and written, without them; a writer puts
// one line end there at most (ISO 32000-1, 7.3.8.1). A profile that ends there, short of its header's
// size, was stored so, as a filtered one that decodes whole was: the report tells that it cannot be
// read. Nothing when the data holds what its header states, or does not decode (the library's warning
// tells that), or is not read.
std::optional<std::string> why_profile_is_short(const Bytes_from_header& source, QPDFObjectHandle stream)
{
    if (!stream.isStream() || !stored_unfiltered(stream)) return std::nullopt;
    Size_and_head read;
    if (read_stream_data(stream, qpdf_dl_all, read) != Stream_read::whole) return std::nullopt;
    const std::optional<std::uint32_t> stated = read.stated_size();
    const qpdf_offset_t data_start = stream.getParsedOffset();
    if (!stated || *stated <= read.size() || data_start < 0) return std::nullopt;
    const std::string after = source.bytes_at(data_start + static_cast<qpdf_offset_t>(read.size()), 16);
    std::size_t line_end = 0;
    if (after.compare(0, 2, "\r\n") == 0) {
        line_end = 2;
    } else if (!after.empty() && (after[0] == '\r' || after[0] == '\n')) {
        line_end = 1;
    }
    if (after.compare(line_end, 9, "endstream") == 0) return std::nullopt;
    return profile_size_words(read, "shorter than");
}

// The references to the catalogue's output intents' profiles (/DestOutputProfile), which the report
// reads.
std::vector<QPDFObjectHandle> output_intent_profile_references(QPDF& pdf)
{
    std::vector<QPDFObjectHandle> profiles;
    QPDFObjectHandle intents = pdf.getRoot().getKey("/OutputIntents");
    if (!intents.isArray()) return profiles;
    for (QPDFObjectHandle& intent : intents.aitems()) {
        if (!intent.isDictionary()) continue;
        QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
        if (profile.isIndirect()) profiles.push_back(profile);
    }
    return profiles;
}

std::set<QPDFObjGen> output_intent_profiles(QPDF& pdf)
{
    std::set<QPDFObjGen> profiles;
    for (QPDFObjectHandle& profile : output_intent_profile_references(pdf)) profiles.insert(profile.getObjGen());
    return profiles;
}

// Why an object that `reference` names, which the report reads, is lost though the library said nothing:
// it reads as null, and the file's cross-reference table does not list it in use at the top level
// under its number and generation, where the library would have read it and warned of what it could
// not read. The table lists the number under another generation (one damaged digit of its entry), or
// in an object stream that did not give it, or not at all (a table whose section of it the library
// did not reach: a linearized file's first table without its /Prev); the library reads such a
// reference as null without a word. Nothing otherwise.
std::optional<std::string> why_reference_is_lost(QPDF& pdf, QPDFObjectHandle reference)
{
    if (!reference.isIndirect() || !reference.isNull()) return std::nullopt;
    const QPDFObjGen named = reference.getObjGen();
    const std::map<QPDFObjGen, QPDFXRefEntry>& table = pdf.getXRefTable();
    std::string listed_as;
    for (auto listed = table.lower_bound(QPDFObjGen(named.getObj(), 0));
         listed != table.end() && listed->first.getObj() == named.getObj(); ++listed) {
        const int type = listed->second.getType();
        if (type == 1 && listed->first.getGen() == named.getGen()) return std::nullopt;
        if (type == 1) {
            listed_as = "lists object " + std::to_string(named.getObj()) + " with generation " +
                        std::to_string(listed->first.getGen());
        } else if (type == 2) {
            listed_as = "lists it in object stream " + std::to_string(listed->second.getObjStreamNumber()) +
                        ", which did not give it";
        }
    }
    if (listed_as.empty()) listed_as = "does not list it";
    return object_text(named) + " cannot be read: the cross-reference table " + listed_as;
}

// What the library's warnings tell, read once per look: the objects the document reaches (what the
// report reads and the writer writes) and the offsets of the objects its table lists, each found
// when first needed.
struct Warning_context {
    std::optional<std::set<QPDFObjGen>> reached;
    std::optional<std::vector<qpdf_offset_t>> listed;
    std::optional<std::set<QPDFObjGen>> profiles;

    const std::set<QPDFObjGen>& reached_by(QPDF& pdf)
    {
        if (!reached) {
            reached = reached_objects(pdf, [](QPDFObjectHandle&) { return true; });
            add_object_streams_read(pdf.getXRefTable(), *reached);
        }
        return *reached;
    }
};

// What the library's warning of damage says was lost, where it tells of a loss: a kind of damage it
// does not repair whole, a stream length it recovered that does not end where the stream's object
// ends or whose data then is not whole (why_recovered_data_is_not_whole), an object it read without
// "endobj" as a dictionary that names a /Length (the line end after its "stream" keyword damaged: the
// library did not find the stream's data, and reads the object without it), or an object it repairs
// as it reads it that it gave up on all the same (read as null: after the table was rebuilt, the
// object was not found in the file). Told in the library's words, with the object and the offset it
// gives. Damage of an object the document does not reach (an edit's leftover in the table, which the
// report does not read nor the writer write) costs nothing; what it cost an object the document
// reaches, through a table rebuilt or an object stream, shows in that object.
std::optional<std::string> loss_told_by(Doc_object& doc, const QPDFExc& warning, Warning_context& context)
{
    const std::string& detail = warning.getMessageDetail();
    const std::optional<QPDFObjGen> object = object_named(warning);
    if (object && !context.reached_by(*doc.pdf).count(*object)) return std::nullopt;
    const auto told = [&] {
        return (object ? object_text(*object) + ", " : std::string()) + "at byte " +
               std::to_string(warning.getFilePosition()) + ": " + detail;
    };
    if (const std::optional<qpdf_offset_t> length = recovered_length(detail)) {
        if (!context.listed) context.listed = listed_offsets(*doc.pdf);
        if (!ends_where_its_object_ends(Bytes_from_header(*doc.source), *context.listed, warning.getFilePosition(),
                                        *length)) {
            return told() + ", short of where its object ends";
        }
        if (object) {
            if (!context.profiles) context.profiles = output_intent_profiles(*doc.pdf);
            if (const std::optional<std::string> why = why_recovered_data_is_not_whole(
                    doc.pdf->getObjectByObjGen(*object), context.profiles->count(*object) != 0)) {
                return told() + ", and " + *why;
            }
        }
    } else if (!tells_of_whole_repair(detail)) {
        return told();
    }
    if (!object) return std::nullopt;
    QPDFObjectHandle read = doc.pdf->getObjectByObjGen(*object);
    if (read.isNull()) return object_text(*object) + " cannot be read";
    if (detail == no_endobj_words && read.isDictionary() && read.hasKey("/Length")) {
        return told() + ": a dictionary that names a /Length, whose stream data was not found";
    }
    return std::nullopt;
}

// The first object the document has lost: one it reaches from its trailer (what the report reads and
// the writer writes) that reads as null where the document refers to it (one the library gave up on,
// or one that a cross-reference table it rebuilt no longer lists, which it reads as null without a
// word). Nothing when none is lost. An object that nothing reaches is no loss, however it reads.
std::optional<QPDFObjGen> first_lost_object(QPDF& pdf)
{
    std::optional<QPDFObjGen> lost;
    (void)reached_objects(pdf, [&lost](QPDFObjectHandle& object) {
        if (object.isNull()) lost = object.getObjGen();
        return !lost;
    });
    return lost;
}

// Notes what `warnings` tell: damage the library met, and the first damage that cost something.
void note_damage(Doc_object& doc, const std::vector<QPDFExc>& warnings)
{
    Warning_context context;
    // Warnings of damage only: a request of the wrong type on an object (the library answers it as
    // empty) loses nothing of the document.
    for (const QPDFExc& warning : warnings) {
        if (warning.getErrorCode() != qpdf_e_damaged_pdf) continue;
        doc.damage_met = true;
        doc.objects_read_since_damage = false;
        doc.table_rebuilt = doc.table_rebuilt || warning.getMessageDetail() == rebuilding_words;
        if (!doc.loss) doc.loss = loss_told_by(doc, warning, context);
    }
}

// Takes the library's warnings since it was last asked and notes what they tell.
void note_damage(Doc_object& doc)
{
    note_damage(doc, doc.pdf->getWarnings());
}

// Why the table the library rebuilt, once it did, does not repair the document whole; looked at once.
const std::optional<std::string>& rebuilt_table_fault(Doc_object& doc)
{
    if (doc.table_rebuilt && !doc.rebuilt_table_checked) {
        doc.rebuilt_table_fault = why_rebuilt_table_is_not_whole(*doc.pdf, doc.source);
        doc.rebuilt_table_checked = true;
    }
    return doc.rebuilt_table_fault;
}

}  // namespace

void check_read_whole_at_open(Doc_object& doc, std::uint64_t refused_before)
{
    const std::vector<QPDFExc> warnings = doc.pdf->getWarnings();
    const auto ran_out = [&] {
        return storage_refusals() != refused_before ||
               std::any_of(warnings.begin(), warnings.end(), [](const QPDFExc& warning) {
                   return tells_of_storage_running_out(warning.getMessageDetail());
               });
    };
    if (ran_out()) throw std::bad_alloc();
    // The library repairs what it meets at the open as it can, the catalogue and the page tree it reads
    // then included: a repair made on a guess (a key it made up for a value without one, a value it
    // made of what it could not read) is judged as one met later is, before the document is written or
    // anything read of it is shown. Judging may read the objects the document reaches: storage that
    // ran out there leaves a judgement that may be false, and the document is not opened.
    note_damage(doc, warnings);
    // What the report reads beyond the catalogue (the information dictionary, the output intents'
    // profiles) is looked at once here: a reference that reads as null where the table lists its number
    // under another generation is lost without a word from the library, and a profile whose /Length
    // stops short of its data is lost in part (an unfiltered profile is read whole for it); what reading
    // them met (a length recovered) is judged with the rest.
    QPDFObjectHandle intents = doc.pdf->getRoot().getKey("/OutputIntents");
    std::vector<QPDFObjectHandle> read_by_report = {doc.pdf->getTrailer().getKey("/Info"), intents};
    if (intents.isArray()) {
        for (QPDFObjectHandle& intent : intents.aitems()) read_by_report.push_back(intent);
    }
    for (QPDFObjectHandle& profile : output_intent_profile_references(*doc.pdf)) read_by_report.push_back(profile);
    for (QPDFObjectHandle& object : read_by_report) {
        if (doc.loss) break;
        doc.loss = why_reference_is_lost(*doc.pdf, object);
        if (doc.loss || !object.isStream()) continue;
        if (const std::optional<std::string> why = why_profile_is_short(Bytes_from_header(*doc.source), object)) {
            doc.loss = object_text(object.getObjGen()) + ": " + *why;
        }
    }
    note_damage(doc);
    if (ran_out()) throw std::bad_alloc();
    doc.refused_allocations_at_open = storage_refusals();
}

std::optional<std::string> why_objects_are_not_the_files_whole(Doc_object& doc)
{
    note_damage(doc);
    if (const std::optional<std::string>& fault = rebuilt_table_fault(doc)) return fault;
    // Once damage was met, the objects the document reaches are read (those the session had not read
    // yet too, and their damage counts as well): the null in place of one is a loss. Read whole once,
    // they are read again only after the library met more damage.
    if (doc.damage_met && !doc.loss && !doc.objects_read_since_damage) {
        const std::optional<QPDFObjGen> lost = first_lost_object(*doc.pdf);
        if (lost) doc.loss = object_text(*lost) + " cannot be read";
        doc.objects_read_since_damage = true;
        note_damage(doc);
    }
    if (doc.loss) return "parts of it are lost: " + *doc.loss;
    return std::nullopt;
}

std::optional<std::string> why_not_whole(Doc_object& doc)
{
    const bool lost = why_objects_are_not_the_files_whole(doc).has_value();
    if (storage_refusals() != doc.refused_allocations_at_open) {
        return "storage ran out while the document was in use, and it may have lost parts of it";
    }
    // What it read of its objects and streams since, the writer's reads included, may be what another
    // program put there: damage met there is no damage of the document.
    if (doc.source->file_written_since_open())
        return "its file was written over while the document was read from it, and parts of it may be lost";
    if (lost) return "the PDF library met damage in the document, and parts of it may be lost";
    return std::nullopt;
}

}  // namespace host
