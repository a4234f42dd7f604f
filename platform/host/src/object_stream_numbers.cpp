// The numbers of the objects an object stream holds (see object_stream_numbers.h).
#include "object_stream_numbers.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "stream_decoding.h"
#include "viewer_internal.h"

namespace host {

namespace {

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

Object_stream_numbers object_stream_numbers(QPDFObjectHandle stream)
{
    if (!stream.isStream() || !stream.getDict().getKey("/Type").isNameAndEquals("/ObjStm")) return {};
    const Object_stream_numbers unreadable{Object_stream_numbers::Kind::unreadable, {}};
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle count = dict.getKey("/N");
    QPDFObjectHandle first = dict.getKey("/First");
    if (!count.isInteger() || !first.isInteger() || count.getIntValue() < 0 || first.getIntValue() < 0) {
        return unreadable;
    }
    const auto header_bytes = static_cast<std::size_t>(
        std::min<long long>(first.getIntValue(), static_cast<long long>(object_stream_header_most_bytes)));
    // The library decodes an object stream with its lossless filters, the specialized ones (RunLength)
    // too, and with nothing else: a stream it cannot so decode gives it no object. The decoding ends
    // once the header is in; what the library warned of, this read of it alone, is told by its own
    // reads of the stream.
    std::string header;
    Pl_String sink("object stream header", nullptr, header);
    const Stream_read read = read_stream_data(stream, qpdf_dl_specialized, sink, header_bytes, Read_warnings::drop);
    if (read != Stream_read::whole && read != Stream_read::past_bound) return unreadable;

    auto input = std::make_shared<BufferInputSource>("object stream header", header);
    QPDFTokenizer tokenizer;
    Object_stream_numbers listed{Object_stream_numbers::Kind::listed, {}};
    for (long long i = 0; i < count.getIntValue(); ++i) {
        const std::optional<int> number = integer_of(tokenizer.readToken(input, "object stream header", true));
        const std::optional<int> offset = integer_of(tokenizer.readToken(input, "object stream header", true));
        if (!number || !offset) return unreadable;
        listed.numbers.push_back(*number);
    }
    return listed;
}

}  // namespace host
