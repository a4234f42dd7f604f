// The numbers of the objects an object stream holds (see object_stream_numbers.h).
#include "object_stream_numbers.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "viewer_internal.h"

namespace host {

namespace {

// Keeps the first `wanted` bytes of the decoded data; the next byte ends the decoding, so that a
// stream much larger than its header (or one made to inflate without end) is not decoded whole.
class Header_sink final : public Pipeline {
public:
    explicit Header_sink(std::size_t wanted) : Pipeline("object stream header", nullptr), wanted_(wanted) {}

    void write(unsigned char const* data, size_t length) override
    {
        const std::size_t take = std::min(length, wanted_ - bytes.size());
        bytes.append(reinterpret_cast<const char*>(data), take);
        if (take < length) throw std::length_error("the object stream's header is read");
    }
    void finish() override {}

    std::string bytes;

private:
    std::size_t wanted_;
};

std::optional<int> integer_of(const QPDFTokenizer::Token& token)
{
    if (!token.isInteger()) return std::nullopt;
    // The library's integers may carry a sign, "+" too.
    std::string_view text = token.getValue();
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::vector<int>> object_stream_numbers(QPDFObjectHandle stream)
{
    if (!stream.isStream()) return std::nullopt;
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle count = dict.getKey("/N");
    QPDFObjectHandle first = dict.getKey("/First");
    if (!dict.getKey("/Type").isNameAndEquals("/ObjStm") || !count.isInteger() || !first.isInteger() ||
        count.getIntValue() < 0 || first.getIntValue() < 0) {
        return std::nullopt;
    }
    const auto header_bytes = static_cast<std::size_t>(
        std::min<long long>(first.getIntValue(), static_cast<long long>(object_stream_header_most_bytes)));
    Header_sink sink(header_bytes);
    QPDF* pdf = stream.getOwningQPDF();
    const std::size_t warnings_before = pdf != nullptr ? pdf->numWarnings() : 0;
    try {
        bool filtered = false;
        (void)stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_generalized, false, false);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        raise_if_pdf_storage_failure(e);
    }
    // What the library decoded it did through the sink, which ends the decoding once the header is in;
    // what it warned of, this read of it alone, is told by the library's own reads of the stream.
    if (pdf != nullptr) raise_if_pdf_storage_failure(*pdf, warnings_before, Read_warnings::drop);

    auto input = std::make_shared<BufferInputSource>("object stream header", sink.bytes);
    QPDFTokenizer tokenizer;
    std::vector<int> numbers;
    for (long long i = 0; i < count.getIntValue(); ++i) {
        const std::optional<int> number = integer_of(tokenizer.readToken(input, "object stream header", true));
        const std::optional<int> offset = integer_of(tokenizer.readToken(input, "object stream header", true));
        if (!number || !offset) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

}  // namespace host
