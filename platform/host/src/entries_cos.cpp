// Cos objects (Cos): reading their types and values, dictionaries, arrays and streams (read
// decoded); creating numbers, booleans, names, strings, arrays, dictionaries and streams in a
// document, and putting values into dictionaries and arrays.
//
// An object is direct unless the caller asks for an indirect one. A new stream takes its bytes from
// a host read stream; bytes given decoded are encoded with the filter the stream's attributes
// declare, so that the saved stream decodes to exactly those bytes.
#include "viewer_internal.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "stream_decoding.h"

namespace host {

QPDFObjectHandle fixed_number(Fixed value)
{
    return QPDFObjectHandle::newReal(value / 65536.0, 5, true);
}

namespace {

// ---- Reading.
std::int32_t cos_type(Cos_obj obj)
{
    if (obj.id == 0) return cos_null;
    auto& o = object_of(obj);
    if (o.isInteger()) return cos_integer;
    if (o.isReal()) return cos_fixed;
    if (o.isBool()) return cos_boolean;
    if (o.isName()) return cos_name;
    if (o.isString()) return cos_string;
    if (o.isStream()) return cos_stream;
    if (o.isDictionary()) return cos_dict;
    if (o.isArray()) return cos_array;
    return cos_null;
}

std::int32_t cos_boolean_value(Cos_obj obj)
{
    auto& o = object_of(obj);
    if (!o.isBool()) raise(error_bad_object);
    return o.getBoolValue() ? 1 : 0;
}

Atom cos_name_value(Cos_obj obj)
{
    auto& o = object_of(obj);
    if (!o.isName()) raise(error_bad_object);
    return make_atom(o.getName().substr(1));
}

const char* cos_string_value(Cos_obj obj, std::int32_t* length)
{
    auto& o = object_of(obj);
    if (!o.isString()) raise(error_bad_object);
    // The bytes stay valid as long as the viewer: kept beside the handed-out objects.
    auto& store = state().strings;
    store.push_back(std::make_unique<std::string>(o.getStringValue()));
    const auto& bytes = *store.back();
    if (bytes.size() > 0x7FFFFFFFu) raise(error_out_of_range);
    if (length != nullptr) *length = static_cast<std::int32_t>(bytes.size());
    return bytes.c_str();
}

Cos_obj cos_dict_get(Cos_obj dict, Atom key)
{
    return hand_out(dictionary_of(dict).getKey("/" + atom_text(key)));
}

Cos_obj cos_array_get(Cos_obj array, std::int32_t index)
{
    auto& o = object_of(array);
    if (!o.isArray()) raise(error_bad_object);
    if (index < 0 || index >= o.getArrayNItems()) raise(error_out_of_range);
    return hand_out(o.getArrayItem(index));
}

std::int32_t cos_array_length(Cos_obj array)
{
    auto& o = object_of(array);
    if (!o.isArray()) raise(error_bad_object);
    return o.getArrayNItems();
}

Cos_obj cos_stream_dict(Cos_obj stream)
{
    auto& o = object_of(stream);
    if (!o.isStream()) raise(error_bad_object);
    return hand_out(o.getDict());
}

Cos_obj cos_catalog(Cos_doc doc)
{
    return hand_out(checked_cos_doc(doc).doc->pdf->getRoot());
}
Cos_obj cos_info(Cos_doc doc)
{
    return hand_out(checked_cos_doc(doc).doc->pdf->getTrailer().getKey("/Info"));
}

// Collects the decoded bytes.
class Collected_bytes final : public Pipeline {
public:
    Collected_bytes() : Pipeline("decoded stream", nullptr) {}
    void write(unsigned char const* data, size_t len) override
    {
        bytes.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

    Stream_object bytes;
};

Read_stream cos_stream_open(Cos_obj stream, std::int32_t)
{
    auto& o = object_of(stream);
    if (!o.isStream()) raise(error_bad_object);
    // A stream that does not decode, or decodes past the bound, is the caller's failure to report; a
    // filter the library cannot apply is a failure too, not a licence to hand out the encoded bytes. Data
    // that does not decode is damage of the document as well: what the caller makes of the failure
    // (a proof without its profile) is no verdict on the proof, and the document's losses withhold it.
    Collected_bytes sink;
    if (read_stream_data(o, qpdf_dl_all, sink) != Stream_read::whole) raise(error_io);
    return new_stream(std::move(sink.bytes));
}

// ---- Creating.
QPDF& pdf_of(Cos_doc doc)
{
    return *checked_cos_doc(doc).doc->pdf;
}

Cos_obj made(Cos_doc doc, std::int32_t indirect, QPDFObjectHandle object)
{
    QPDF& pdf = pdf_of(doc);
    return hand_out(indirect != 0 ? pdf.makeIndirectObject(object) : object);
}

Cos_obj cos_new_null()
{
    return Cos_obj{0, 0};
}

Cos_obj cos_new_integer(Cos_doc doc, std::int32_t indirect, std::int32_t value)
{
    return made(doc, indirect, QPDFObjectHandle::newInteger(value));
}

Cos_obj cos_new_fixed(Cos_doc doc, std::int32_t indirect, Fixed value)
{
    return made(doc, indirect, fixed_number(value));
}

Cos_obj cos_new_boolean(Cos_doc doc, std::int32_t indirect, std::int32_t value)
{
    return made(doc, indirect, QPDFObjectHandle::newBool(value != 0));
}

Cos_obj cos_new_name(Cos_doc doc, std::int32_t indirect, Atom name)
{
    return made(doc, indirect, QPDFObjectHandle::newName("/" + atom_text(name)));
}

Cos_obj cos_new_string(Cos_doc doc, std::int32_t indirect, const char* bytes, std::int32_t length)
{
    if (length < 0 || (bytes == nullptr && length != 0)) raise(error_bad_parameter);
    std::string value = length == 0 ? std::string() : std::string(bytes, static_cast<std::size_t>(length));
    return made(doc, indirect, QPDFObjectHandle::newString(value));
}

Cos_obj cos_new_array(Cos_doc doc, std::int32_t indirect, std::int32_t capacity)
{
    if (capacity < 0) raise(error_bad_parameter);
    return made(doc, indirect, QPDFObjectHandle::newArray());
}

Cos_obj cos_new_dict(Cos_doc doc, std::int32_t indirect, std::int32_t capacity)
{
    if (capacity < 0) raise(error_bad_parameter);
    return made(doc, indirect, QPDFObjectHandle::newDictionary());
}

// The one filter the viewer encodes with; other filters are accepted only for bytes already encoded.
bool declares_flate_only(QPDFObjectHandle filter)
{
    if (filter.isName()) return filter.getName() == "/FlateDecode";
    if (filter.isArray() && filter.getArrayNItems() == 1) return declares_flate_only(filter.getArrayItem(0));
    return false;
}

// zlib allocates with malloc, which the storage watch does not see: its running short reaches the
// caller as the refusal it is, not as a failure of the entry.
std::string deflate(const std::string& bytes)
{
    try {
        Pl_Buffer buffer("deflated");
        Pl_Flate flate("deflate", &buffer, Pl_Flate::a_deflate);
        flate.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        flate.finish();
        auto out = buffer.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        raise_if_pdf_storage_failure(e);
        throw;
    }
}

// A new stream of `length` bytes of `data` from `start` (a negative length: to the end). `decoded`
// says the bytes are the content itself, to be encoded with the declared filter; otherwise they are
// stored as given. Streams are indirect objects whatever the flag says.
Cos_obj cos_new_stream(Cos_doc doc, std::int32_t, Read_stream data, std::int32_t start, std::int32_t decoded,
                       Cos_obj attributes, Cos_obj parameters, std::int32_t length)
{
    QPDF& pdf = pdf_of(doc);
    const auto& source = checked_stream(data);
    if (start < 0 || static_cast<std::size_t>(start) > source.size()) raise(error_out_of_range);
    std::size_t available = source.size() - static_cast<std::size_t>(start);
    std::size_t count = available;
    if (length >= 0) {
        if (static_cast<std::size_t>(length) > available) raise(error_out_of_range);
        count = static_cast<std::size_t>(length);
    }
    std::string bytes = source.slice(static_cast<std::size_t>(start), count);

    QPDFObjectHandle dict = attributes.id != 0 ? object_of(attributes) : QPDFObjectHandle::newDictionary();
    if (!dict.isDictionary()) raise(error_bad_parameter);
    QPDFObjectHandle parms = parameters.id != 0 ? object_of(parameters) : QPDFObjectHandle::newNull();
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (decoded != 0 && !filter.isNull()) {
        // Decode parameters (predictors) would need an encoder of their own.
        if (!declares_flate_only(filter) || !parms.isNull()) raise(error_bad_parameter);
        bytes = deflate(bytes);
    }
    auto stream = pdf.newStream();
    stream.replaceStreamData(bytes, filter, parms);
    auto stream_dict = stream.getDict();
    for (const auto& [key, value] : dict.ditems()) {
        // The viewer writes the length and the filters itself.
        if (key == "/Length" || key == "/Filter" || key == "/DecodeParms") continue;
        stream_dict.replaceKey(key, value);
    }
    return hand_out(stream);
}

// A value of another document cannot be put into this one: its object numbers mean nothing here.
void check_same_document(QPDFObjectHandle container, QPDFObjectHandle value)
{
    if (value.isIndirect() && container.getOwningQPDF() != nullptr &&
        value.getOwningQPDF() != container.getOwningQPDF()) {
        raise(error_bad_parameter);
    }
}

// A null value removes the key.
void cos_dict_put(Cos_obj dict, Atom key, Cos_obj value)
{
    auto target = dictionary_of(dict);
    const std::string name = "/" + atom_text(key);
    if (value.id == 0) {
        target.removeKey(name);
        return;
    }
    const auto& object = object_of(value);
    check_same_document(target, object);
    target.replaceKey(name, object);
}

// Replaces element `index`, or appends when `index` is the length.
void cos_array_put(Cos_obj array, std::int32_t index, Cos_obj value)
{
    auto& target = object_of(array);
    if (!target.isArray()) raise(error_bad_object);
    if (index < 0 || index > target.getArrayNItems()) raise(error_out_of_range);
    QPDFObjectHandle object = value.id == 0 ? QPDFObjectHandle::newNull() : object_of(value);
    check_same_document(target, object);
    if (index == target.getArrayNItems()) {
        target.appendItem(object);
    } else {
        target.setArrayItem(index, object);
    }
}

}  // namespace

void serve_cos_entries()
{
    serve<Table_id::Cos, 2>(cos_type);
    serve<Table_id::Cos, 6>(cos_new_null);
    serve<Table_id::Cos, 7>(cos_new_integer);
    serve<Table_id::Cos, 8>(cos_new_fixed);
    serve<Table_id::Cos, 9>(cos_new_boolean);
    serve<Table_id::Cos, 10>(cos_new_name);
    serve<Table_id::Cos, 11>(cos_new_string);
    serve<Table_id::Cos, 12>(cos_new_array);
    serve<Table_id::Cos, 13>(cos_new_dict);
    serve<Table_id::Cos, 14>(cos_new_stream);
    serve<Table_id::Cos, 18>(cos_boolean_value);
    serve<Table_id::Cos, 19>(cos_name_value);
    serve<Table_id::Cos, 20>(cos_string_value);
    serve<Table_id::Cos, 21>(cos_dict_get);
    serve<Table_id::Cos, 22>(cos_dict_put);
    serve<Table_id::Cos, 25>(cos_array_get);
    serve<Table_id::Cos, 27>(cos_array_put);
    serve<Table_id::Cos, 29>(cos_array_length);
    serve<Table_id::Cos, 31>(cos_stream_dict);
    serve<Table_id::Cos, 32>(cos_stream_open);
    serve<Table_id::Cos, 34>(cos_catalog);
    serve<Table_id::Cos, 35>(cos_info);
}

}  // namespace host
