// The readers of gradation files: the binary header with its byte order, the raw and knot data
// types, and the XML form.
#include "color/calib/grad_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "color/calib/calib_words.h"
#include "rtl/system/file_handle.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/desc_hash.h"

namespace {

// Header fields the readers use, by byte offset.
constexpr std::size_t byte_order_at = 0;
constexpr std::size_t type_at = 16;
constexpr std::size_t data_offset_at = 36;
constexpr std::uint32_t native_byte_order = 1;

// What the header says about a file.
struct Grad_header {
    bool xml = false;
    int swap = 0;
    std::int32_t type = 0;
    std::uint32_t data_offset = 0;
};

std::uint32_t word_at(const std::array<std::uint8_t, grad_header_bytes>& bytes, std::size_t at) noexcept
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Opens the file and reads its header. A file beginning "<?xml" is the XML form, whatever its
// length (its handle stays empty: the XML loader opens the file itself); any other file needs the
// whole header and is left at its data. False for a null or empty name, or when the file cannot be
// opened or its header read.
bool open_gradation(const String_desc* name, Calib_file_ptr* handle, Grad_header* header)
{
    if (name == nullptr || dsc_is_empty_w(name)) {
        return false;
    }
    File_handle* opened = nullptr;
    const Cond_value status = file_open(&opened, name, file_flag_read);
    Calib_file_ptr file(opened);
    if (!cond_ok(status)) {
        return false;
    }
    std::array<std::uint8_t, grad_header_bytes> bytes{};
    const std::uint32_t got = file_read_bytes(file.get(), bytes.data(), grad_header_bytes);
    if (got >= 5 && std::memcmp(bytes.data(), "<?xml", 5) == 0) {
        header->xml = true;
        return true;
    }
    if (got != grad_header_bytes) {
        return false;
    }
    header->swap = word_at(bytes, byte_order_at) != native_byte_order ? 1 : 0;
    auto field = [&](std::size_t at) {
        const std::uint32_t v = word_at(bytes, at);
        return header->swap != 0 ? grad_swap32(v) : v;
    };
    header->type = static_cast<std::int32_t>(field(type_at));
    header->data_offset = field(data_offset_at);
    if (!cond_ok(file_seek(file.get(), header->data_offset, 0))) {
        return false;
    }
    *handle = std::move(file);
    return true;
}

// Each knot held within 0..1 (NaN becomes 0) through replace_knot, which keeps the knots sorted. A
// replaced knot leaves the index where it was: the knot now there is checked next, so every knot
// is visited even when the replacement moved or merged knots.
void clamp_knots(Knot_curve& curve)
{
    std::int32_t i = 0;
    while (i < curve.count()) {
        float x = 0.0F;
        float y = 0.0F;
        curve.get_knot(i, &x, &y);
        const float cx = dens_clamp01(x);
        const float cy = dens_clamp01(y);
        if (cx == x && cy == y) {
            ++i;
        } else {
            curve.replace_knot(i, cx, cy);
        }
    }
}

// The low 8 bits of a value rounded half away from zero, for any finite size; 0 for a value that
// is not finite.
std::uint8_t low_byte(double v) noexcept
{
    if (!std::isfinite(v)) {
        return 0;
    }
    const double r = std::fmod(std::round(v), 256.0);
    return static_cast<std::uint8_t>(static_cast<int>(r < 0.0 ? r + 256.0 : r));
}

// One 256-byte curve from a channel's tone: the curve sampled with maximum 1.0, through the limit,
// × 255 (× scale when above 0). The sampling's status; the curve is untouched when it fails.
Cond_value channel_to_bytes(const Knot_curve& curve, const CDensityLimit& limit, float scale, std::uint8_t* out)
{
    std::array<float, 256> samples{};
    const Cond_value status = curve.sample_table(samples.data(), 256, 1.0F);
    if (!cond_ok(status)) {
        return status;
    }
    const double factor = scale > 0.0F ? 255.0 * scale : 255.0;
    for (std::size_t j = 0; j < samples.size(); ++j) {
        out[j] = low_byte(static_cast<double>(limit.Apply(samples[j])) * factor);
    }
    return status;
}

// The identity and the default limit for channels from..n - 1 (from below 0 counts as 0).
void identities_from(std::int32_t from, Knot_curve* curves, CDensityLimit* limits, std::int32_t n)
{
    for (std::int32_t i = std::max(from, std::int32_t{0}); i < n; ++i) {
        if (curves != nullptr) {
            curves[i].reset();
        }
        if (limits != nullptr) {
            limits[i].Set(CDensityLimit::method_linear, 0.0F, 1.0F);
        }
    }
}

struct Grad_xml_names {
    String_desc index{dsc_type_w};
    Grad_xml_names() { dsc_view_cstr_w(&index, u"Index"); }
};

}  // namespace

Cond_value grad_read_xml(const String_desc* name, Knot_curve* curves, CDensityLimit* limits, std::int32_t n)
{
    Xml_document document;
    const Cond_value status = document.load_file(name, nullptr);
    if (!cond_ok(status)) {
        return status;
    }
    if (dsc_equals_cstr_w(&document.root.name, u"Kelm_Prismel_Gradation") == 0) {
        return 0;
    }
    // The file is read into copies, which the caller's curves and limits become only once it was read:
    // a value no float holds refuses the file, leaving them as they were.
    const std::size_t count = static_cast<std::size_t>(std::max(n, std::int32_t{0}));
    std::vector<Knot_curve> read_curves(curves, curves + count);
    std::vector<CDensityLimit> read_limits;
    if (limits != nullptr) {
        read_limits.assign(limits, limits + count);
    }
    const Grad_xml_names names;
    std::int32_t last_curve = -1;
    std::int32_t last_limit = -1;
    bool refused = false;
    for (std::int32_t k = 0; k < document.root.child_count(); ++k) {
        const Xml_element* child = document.root.child_at(k);
        const bool is_curve = dsc_equals_cstr_w(&child->name, u"Cch_map_vec") != 0;
        const bool is_limit = !is_curve && dsc_equals_cstr_w(&child->name, u"DensityLimit") != 0;
        std::int32_t index = 0;
        if ((!is_curve && !is_limit) || child->get_attribute_int(&names.index, &index) == 0) {
            continue;
        }
        (is_curve ? last_curve : last_limit) = index;
        if (index < 0 || index >= n) {
            continue;
        }
        const auto at = static_cast<std::size_t>(index);
        if (is_curve) {
            // A "Knot" without both numbers ends that curve's knots; the file is read on.
            (void)read_curves[at].read_xml(child, &refused);
        } else if (limits != nullptr) {
            (void)read_limits[at].ReadXml(child, &refused);
        } else {
            CDensityLimit limit;
            (void)limit.ReadXml(child, &refused);
            read_curves[at].apply_density_limit(limit);
        }
    }
    if (refused) {
        return zazo_errreafil;
    }
    // An index below 0 names no channel: then every channel lies after it.
    identities_from(last_curve + 1, read_curves.data(), nullptr, n);
    if (limits != nullptr) {
        identities_from(last_limit + 1, nullptr, read_limits.data(), n);
    }
    std::copy(read_curves.begin(), read_curves.end(), curves);
    if (limits != nullptr) {
        std::copy(read_limits.begin(), read_limits.end(), limits);
    }
    return 1;
}

Cond_value f_sr_grad_read(const String_desc* name, std::uint8_t* table, float scale)
{
    Calib_file_ptr file;
    Grad_header header;
    if (table == nullptr || !open_gradation(name, &file, &header)) {
        return 0;
    }
    if (header.xml) {
        std::array<Knot_curve, 4> curves;
        std::array<CDensityLimit, 4> limits;
        Cond_value status = grad_read_xml(name, curves.data(), limits.data(), 4);
        for (std::size_t c = 0; c < 4 && cond_ok(status); ++c) {
            status = channel_to_bytes(curves[c], limits[c], scale, table + 256 * c);
        }
        return status;
    }
    if (header.type == grad_type_raw) {
        return cond_ok(file_read(file.get(), table, grad_table_bytes)) ? 1 : 0;
    }
    if (header.type != grad_type_knots) {
        return 0;
    }
    for (std::size_t c = 0; c < 4; ++c) {
        Knot_curve curve;
        CDensityLimit limit;
        if (!cond_ok(curve.read_binary(file.get(), header.swap))) {
            return 0;
        }
        clamp_knots(curve);
        if (!cond_ok(limit.ReadBinary(file.get(), header.swap))) {
            return 0;
        }
        const Cond_value status = channel_to_bytes(curve, limit, scale, table + 256 * c);
        if (!cond_ok(status)) {
            return status;
        }
    }
    return 1;
}

Cond_value f_sr_grad_read_knots(const String_desc* name, Knot_curve* curves, CDensityLimit* limits, std::int32_t n)
{
    Calib_file_ptr file;
    Grad_header header;
    if (curves == nullptr || !open_gradation(name, &file, &header)) {
        return 0;
    }
    if (header.xml) {
        return grad_read_xml(name, curves, limits, n);
    }
    if (header.type == grad_type_raw) {
        std::array<std::uint8_t, grad_masked_table_bytes> bytes{};
        if (!cond_ok(file_read(file.get(), bytes.data(), grad_masked_table_bytes))) {
            return 0;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            if (i <= 3) {
                const auto at = static_cast<std::size_t>(i) * 256;
                curves[i].from_masked_bytes(
                    std::span<const std::uint8_t, 256>(bytes.data() + at, 256),
                    std::span<const std::uint8_t, 256>(bytes.data() + grad_table_bytes + at, 256));
            } else {
                curves[i].reset();
            }
            if (limits != nullptr) {
                limits[i].Set(CDensityLimit::method_linear, 0.0F, 1.0F);
            }
        }
        return 1;
    }
    if (header.type != grad_type_knots) {
        return 0;
    }
    // A file holding fewer channels than asked ends where its blocks end: the channels after them
    // are the identity with the default limit.
    for (std::int32_t i = 0; i < n; ++i) {
        Cond_value status = curves[i].read_binary(file.get(), header.swap);
        if (status == rms_eof) {
            curves[i].reset();
        } else if (!cond_ok(status)) {
            return 0;
        }
        clamp_knots(curves[i]);
        CDensityLimit read;
        CDensityLimit& limit = limits != nullptr ? limits[i] : read;
        status = limit.ReadBinary(file.get(), header.swap);
        if (status == rms_eof) {
            limit.Set(CDensityLimit::method_linear, 0.0F, 1.0F);
        } else if (!cond_ok(status)) {
            return 0;
        }
        if (limits == nullptr) {
            curves[i].apply_density_limit(limit);
        }
    }
    return 1;
}
