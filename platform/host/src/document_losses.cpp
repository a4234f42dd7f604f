// What a document may have lost while it was read (see document_losses.h).
#include "document_losses.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjGen.hh>

#include <algorithm>
#include <charconv>
#include <new>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

namespace {

// The PDF library's words for the damage it repairs whole as it reads an object: a stream whose
// /Length does not end at "endstream" (it finds the stream's end itself and reads all of its data), an
// object without "endobj" (it has read the object), and an object that is not where the
// cross-reference table says (it rebuilds the table from the objects it finds in the file, and reads
// the object from there). Any other warning of damage may have cost something.
constexpr std::string_view repair_words[] = {
    "expected endstream", "attempting to recover stream length",
    "expected endobj",    "file is damaged",
    "expected n n obj",   "Attempting to reconstruct cross-reference table",
};
// The stream's length it found, a number of bytes after these words; a stream whose end it could not
// find it reads as empty, in other words.
constexpr std::string_view recovered_length_words = "recovered stream length: ";

bool tells_of_repair(std::string_view detail)
{
    if (std::find(std::begin(repair_words), std::end(repair_words), detail) != std::end(repair_words)) return true;
    if (detail.substr(0, recovered_length_words.size()) != recovered_length_words) return false;
    const std::string_view number = detail.substr(recovered_length_words.size());
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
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

// Whether the library's warning of damage tells of something lost: a kind of damage it does not repair
// whole, or an object it repairs as it reads it that it gave up on all the same (read as null: after
// the table was rebuilt, the object was not found in the file).
bool tells_of_loss(QPDF& pdf, const QPDFExc& warning)
{
    if (!tells_of_repair(warning.getMessageDetail())) return true;
    const std::optional<QPDFObjGen> object = object_named(warning);
    return object && pdf.getObjectByObjGen(*object).isNull();
}

// Whether an object that the document reaches from its trailer (what the writer writes) reads as null
// where the document refers to it: one the library gave up on, or one that a cross-reference table it
// rebuilt no longer lists, which it reads as null without a word.
bool reaches_a_lost_object(QPDF& pdf)
{
    std::vector<QPDFObjectHandle> to_visit{pdf.getTrailer()};
    std::set<QPDFObjGen> seen;
    while (!to_visit.empty()) {
        QPDFObjectHandle object = std::move(to_visit.back());
        to_visit.pop_back();
        if (object.isIndirect()) {
            if (!seen.insert(object.getObjGen()).second) continue;
            if (object.isNull()) return true;
        }
        if (object.isStream()) {
            to_visit.push_back(object.getDict());
        } else if (object.isArray()) {
            for (QPDFObjectHandle& item : object.getArrayAsVector()) to_visit.push_back(std::move(item));
        } else if (object.isDictionary()) {
            // Every entry, those whose value reads as null too (which the library's other ways of
            // walking a dictionary pass over as absent).
            for (auto& [key, value] : object.getDictAsMap()) to_visit.push_back(std::move(value));
        }
    }
    return false;
}

// Takes the library's warnings since it was last asked: damage it met, and damage that cost something.
void note_damage(Doc_object& doc)
{
    // Warnings of damage only: a request of the wrong type on an object (the library answers it as
    // empty) loses nothing of the document.
    for (const QPDFExc& warning : doc.pdf->getWarnings()) {
        if (warning.getErrorCode() != qpdf_e_damaged_pdf) continue;
        doc.damage_met = true;
        if (tells_of_loss(*doc.pdf, warning)) doc.lost_objects = true;
    }
}

}  // namespace

void check_read_whole_at_open(Doc_object& doc, std::uint64_t refused_before)
{
    bool ran_out = storage_refusals() != refused_before;
    for (const QPDFExc& warning : doc.pdf->getWarnings()) {
        ran_out = ran_out || tells_of_storage_running_out(warning.getMessageDetail());
    }
    if (ran_out) throw std::bad_alloc();
    doc.refused_allocations_at_open = storage_refusals();
}

std::optional<std::string> why_not_whole(Doc_object& doc)
{
    note_damage(doc);
    // Once damage was met, the objects the document reaches are read (those the session had not read
    // yet too, and their damage counts as well): the null in place of one is a loss.
    if (doc.damage_met && !doc.lost_objects) {
        if (reaches_a_lost_object(*doc.pdf)) doc.lost_objects = true;
        note_damage(doc);
    }
    if (storage_refusals() != doc.refused_allocations_at_open) {
        return "storage ran out while the document was in use, and it may have lost parts of it";
    }
    if (doc.lost_objects)
        return "the PDF library met damage in the document after it was opened, and parts of it may be lost";
    // What it reads of its objects and streams from now on, the writer's reads included, may be what
    // another program put there; damage met there is no damage repaired.
    if (doc.source->file_written_since_open())
        return "its file was written over while the document was read from it, and parts of it may be lost";
    return std::nullopt;
}

}  // namespace host
