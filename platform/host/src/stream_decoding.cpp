// A stream's data read decoded, within the viewer's bound (see stream_decoding.h).
#include "stream_decoding.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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
    if (take < length) {
        throw std::length_error("the stream " + std::string(bound_words) + " (" + std::to_string(most_) + " bytes)");
    }
}

void Decoding_bound::finish()
{
    getNext()->finish();
}

bool tells_of_decoding_bound(std::string_view text)
{
    return text.find(bound_words) != std::string_view::npos;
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
    std::vector<QPDFExc> raised;
    try {
        decoded = stream.pipeStreamData(&bound, nullptr, 0, level, false, false);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // Storage that ran out is no damage in the stream.
        raise_if_pdf_storage_failure(e);
        past_bound = tells_of_decoding_bound(e.what());
        // Damage the library raised rather than warned of counts as its warning would.
        if (const auto* told = dynamic_cast<const QPDFExc*>(&e)) raised.push_back(*told);
    }
    // The library catches what the decoding raised (the bound's end too) and tells it as a warning.
    std::vector<QPDFExc> added = pdf != nullptr ? take_warnings_since(*pdf, warnings_before) : std::vector<QPDFExc>();
    raise_if_pdf_storage_failure(added);
    past_bound = past_bound || std::any_of(added.begin(), added.end(), [](const QPDFExc& warning) {
                     return tells_of_decoding_bound(warning.getMessageDetail());
                 });
    if (decoded) return Stream_read::whole;
    if (past_bound) return Stream_read::past_bound;
    if (pdf != nullptr && damage == Read_warnings::keep) {
        for (const QPDFExc& warning : added) pdf->warn(warning);
        for (const QPDFExc& told : raised) pdf->warn(told);
    }
    return Stream_read::damaged;
}

}  // namespace host
