// A stream's data read decoded, within the viewer's bound (see stream_decoding.h).
#include "stream_decoding.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "object_places.h"

namespace host {

namespace {

constexpr std::string_view bound_words = "decodes to more than the viewer reads of any stream";

}  // namespace

Decoding_bound::Decoding_bound(Pipeline* into, std::size_t most) : Pipeline("decoding bound", into), most_(most) {}

void Decoding_bound::write(unsigned char const* data, size_t length)
{
    // The bytes up to the bound go on (a header read to its end needs them), the rest ends the decoding.
    const std::size_t take = std::min(length, most_ - passed_);
    passed_ += take;
    if (take > 0) getNext()->write(data, take);
    if (take < length) raise_past_decoding_bound(most_);
}

void Decoding_bound::finish()
{
    getNext()->finish();
}

void raise_past_decoding_bound(std::size_t most)
{
    throw std::length_error("the stream " + std::string(bound_words) + " (" + std::to_string(most) + " bytes)");
}

bool tells_of_decoding_bound(std::string_view text)
{
    return text.find(bound_words) != std::string_view::npos;
}

bool tells_of_decoding_bound(const std::vector<QPDFExc>& warnings)
{
    return std::any_of(warnings.begin(), warnings.end(),
                       [](const QPDFExc& warning) { return tells_of_decoding_bound(warning.getMessageDetail()); });
}

Stream_read read_stream_data(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, Pipeline& into,
                             std::size_t most, Read_warnings damage)
{
    // Asked without a pipeline, the library says whether it decodes every filter at this level, reading
    // nothing; where it does not, it would hand out the encoded bytes.
    if (!stream.pipeStreamData(nullptr, nullptr, 0, level, true, false)) return Stream_read::unfilterable;
    Decoding_bound bound(&into, most);
    QPDF* pdf = stream.getOwningQPDF();
    const std::size_t warnings_before = pdf != nullptr ? pdf->numWarnings() : 0;
    bool decoded = false;
    bool past_bound = false;
    std::optional<std::string> raised;
    std::vector<QPDFExc> raised_damage;
    try {
        decoded = stream.pipeStreamData(&bound, nullptr, 0, level, false, false);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // Storage that ran out is no damage in the stream.
        raise_if_pdf_storage_failure(e);
        past_bound = tells_of_decoding_bound(e.what());
        // What a decoder raised rather than the library warned of (parameters no row is made of)
        // counts as its warning would.
        if (const auto* told = dynamic_cast<const QPDFExc*>(&e)) {
            raised_damage.push_back(*told);
        } else {
            raised = e.what();
        }
    }
    // The library catches what the decoding raised (the bound's end too) and tells it as a warning.
    std::vector<QPDFExc> added = pdf != nullptr ? take_warnings_since(*pdf, warnings_before) : std::vector<QPDFExc>();
    raise_if_pdf_storage_failure(added);
    past_bound = past_bound || tells_of_decoding_bound(added);
    if (decoded) return Stream_read::whole;
    if (past_bound) return Stream_read::past_bound;
    if (raised) {
        const qpdf_offset_t at = stream.getParsedOffset();
        raised_damage.emplace_back(qpdf_e_damaged_pdf, pdf != nullptr ? pdf->getFilename() : std::string(),
                                   object_text(stream.getObjGen()), at > 0 ? at : 0,
                                   "error decoding stream data: " + *raised);
    }
    if (pdf != nullptr && damage == Read_warnings::keep) {
        for (const QPDFExc& warning : added) pdf->warn(warning);
        for (const QPDFExc& told : raised_damage) pdf->warn(told);
    }
    return Stream_read::damaged;
}

}  // namespace host
