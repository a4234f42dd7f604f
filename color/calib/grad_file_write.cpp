// The writers of gradation files (binary and XML) and the text export of a gradation's inverse.
#include <array>
#include <cstring>

#include "color/calib/calib_words.h"
#include "color/calib/grad_file.h"
#include "rtl/system/file_handle.h"
#include "rtl/system/file_replace.h"
#include "rtl/system/path_parts.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/byte_buffer.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

// Writing the XML form instead of the binary one is a process-wide choice that this system never
// makes: gradation files are written in the binary knot form.
constexpr bool grad_write_as_xml = false;

// The exported sampling points: 0, 10, ..., 100 percent.
constexpr std::uint32_t export_points = 11;

// The text length of the header: the text's length plus 3, rounded up to a multiple of 4, so that
// every text ends in at least three zero bytes.
std::uint32_t padded_length(std::size_t length) noexcept
{
    return static_cast<std::uint32_t>((length + 3 + 3) & ~std::size_t{3});
}

// A channel's tone at a knot's y: through the limit when there is one.
float tone(float y, const CDensityLimit* limits, std::size_t c)
{
    return limits != nullptr ? limits[c].Apply(y) : y;
}

}  // namespace

int grad_write_binary(const String_desc* name, std::int32_t type, const std::uint8_t* data, std::uint32_t length)
{
    String_desc name8;
    dsc_init_encode_ansi_n(&name8, name);
    String_desc text;
    fao_format(&text, type == grad_type_knots ? "Kelm Prismel Gradation V2: !AS" : "Kelm Prismel Gradation: !AS",
               &name8);
    const std::size_t text_length = dsc_length_n(&text);  // at most the formatter's 32768 units
    const std::uint32_t padded = padded_length(text_length);
    std::array<std::uint8_t, grad_header_bytes> header{};
    calib_put_word(&header[0], 1);
    header[4] = 1;  // two 16-bit fields of 1
    header[6] = 1;
    calib_put_word(&header[8], grad_header_bytes);
    calib_put_word(&header[12], length);
    calib_put_word(&header[16], static_cast<std::uint32_t>(type));
    calib_put_word(&header[20], 0);
    calib_put_word(&header[24], padded);
    calib_put_word(&header[28], 1);
    calib_put_word(&header[32], grad_header_bytes);
    calib_put_word(&header[36], grad_header_bytes + padded);
    String_desc padded_text;
    char* bytes = dsc_alloc_n(&padded_text, padded);
    std::memset(bytes, 0, padded);
    if (text_length > 0) {
        std::memcpy(bytes, text.text_n(), text_length);
    }

    // The records go to a sibling that replaces the file only when all of them and the close succeeded.
    File_replacement replacement;
    File_stream* stream = nullptr;
    if (!cond_ok(replacement.prepare(name, file_flag_byte_mode | file_flag_raw)) ||
        !cond_ok(file_stream_open_write(&stream, replacement.write_path(), file_flag_byte_mode | file_flag_raw))) {
        return 0;
    }
    bool ok = cond_ok(file_stream_write_record(stream, header.size(), header.data())) &&
              cond_ok(file_stream_write_record(stream, padded, bytes)) &&
              cond_ok(file_stream_write_record(stream, length, data));
    ok = cond_ok(file_stream_close(stream)) && ok;
    return ok && cond_ok(replacement.commit()) ? 1 : 0;
}

Cond_value grad_write_xml(const String_desc* name, const Knot_curve* curves, const CDensityLimit* limits,
                          std::int32_t n)
{
    String_desc root_name(dsc_type_w);
    String_desc channels(dsc_type_w);
    String_desc curve_name(dsc_type_w);
    String_desc limit_name(dsc_type_w);
    String_desc index(dsc_type_w);
    dsc_view_cstr_w(&root_name, u"Kelm_Prismel_Gradation");
    dsc_view_cstr_w(&channels, u"NumChannels");
    dsc_view_cstr_w(&curve_name, u"Cch_map_vec");
    dsc_view_cstr_w(&limit_name, u"DensityLimit");
    dsc_view_cstr_w(&index, u"Index");
    Xml_element root;
    root.set_name(&root_name);
    root.add_attribute_int(&channels, n);
    for (std::int32_t i = 0; i < n; ++i) {
        Xml_element* child = root.add_child(&curve_name, nullptr);
        if (child == nullptr) {
            return zazo_vmgeterr;
        }
        child->add_attribute_int(&index, i);
        const Cond_value status = curves[i].write_xml(child);
        if (!cond_ok(status)) {
            return status;
        }
    }
    for (std::int32_t i = 0; limits != nullptr && i < n; ++i) {
        Xml_element* child = root.add_child(&limit_name, nullptr);
        if (child == nullptr) {
            return zazo_vmgeterr;
        }
        child->add_attribute_int(&index, i);
        limits[i].WriteXml(child);
    }
    return root.save_file(name);
}

Cond_value grad_write(const String_desc* name, const Knot_curve* curves, const CDensityLimit* limits, std::int32_t n)
{
    if (grad_write_as_xml) {
        return grad_write_xml(name, curves, limits, n);
    }
    Byte_buffer data;
    const CDensityLimit default_limit;
    for (std::int32_t i = 0; i < n; ++i) {
        Cond_value status = curves[i].write_binary(data);
        if (cond_ok(status)) {
            status = (limits != nullptr ? limits[i] : default_limit).WriteBinary(data);
        }
        if (!cond_ok(status)) {
            return status;
        }
    }
    return static_cast<Cond_value>(grad_write_binary(name, grad_type_knots, data.data(), data.used()));
}

Cond_value grad_export_text(const String_desc* name, const Knot_curve* curves, const CDensityLimit* limits)
{
    // Every inverse is made before any file is written: a channel without one writes nothing.
    std::array<Knot_curve, 4> inverse;
    for (std::size_t c = 0; c < inverse.size(); ++c) {
        const Knot_curve& curve = curves[c];
        if (curve.count() == 0) {
            return zazo_floleqzero;
        }
        float x = 0.0F;
        float y = 0.0F;
        curve.get_knot(curve.count() - 1, &x, &y);
        const float y_last = tone(y, limits, c);
        if (y_last == 0.0F) {
            return zazo_floleqzero;
        }
        inverse[c].remove_all();
        for (std::int32_t k = 0; k < curve.count(); ++k) {
            curve.get_knot(k, &x, &y);
            inverse[c].add_knot(tone(y, limits, c) / y_last, x);
        }
        inverse[c].add_knot(0.0F, 0.0F);
        const Cond_value status = inverse[c].prepare(1.0F);
        if (!cond_ok(status)) {
            return status;
        }
    }
    String_desc folder(dsc_type_w);
    const Cond_value split = path_split(name, nullptr, &folder, nullptr);
    if (!cond_ok(split)) {
        return split;
    }
    // The files are named after the inks of the record order.
    static constexpr std::array<const char16_t*, 4> ink_names = {u"Yellow", u"Magenta", u"Cyan", u"Black"};
    for (std::size_t c = 0; c < inverse.size(); ++c) {
        String_desc ink(dsc_type_w);
        dsc_view_cstr_w(&ink, ink_names[c]);
        String_desc file_name(dsc_type_w);
        fao_format_w(&file_name, u"!AS!AS.txt", &folder, &ink);

        String_desc text;
        String_desc line;
        fao_format(&text, "GradationSamplingPointsCount = \"!UL\"!/GradationSamplingPoints = {!/", export_points);
        for (std::uint32_t i = 0; i < export_points; ++i) {
            dsc_append_n(&text, fao_format(&line, "!_!UL = \"!UL\"!/", i, 10 * i));
        }
        dsc_append_cstr_n(&text, "}\r\nGradationInkCoverages = {\r\n");
        for (std::uint32_t i = 0; i < export_points; ++i) {
            const float coverage = 100.0F * inverse[c].evaluate(static_cast<float>(i) / 10.0F);
            dsc_append_n(&text, fao_format(&line, "!_!UL = \"!.6F\"!/", i, coverage));
        }
        dsc_append_cstr_n(&text, "}\r\n");

        const Cond_value status = file_replace_contents(&file_name, text.text_n(), dsc_length_n(&text));
        if (!cond_ok(status)) {
            return status;
        }
    }
    return 1;
}
