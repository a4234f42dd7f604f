// The profile writer: header, tag makers, colorant table and serialisation (icc_writer.h). The
// profile sequence tags are in icc_writer_sequence.cpp.
#include "color/profiles/icc_writer.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "color/profiles/icc_lut_parts_internal.h"
#include "color/icc/icc_fixed.h"
#include "color/icc/icc_lut_check.h"
#include "color/icc/icc_reader.h"
#include "color/icc/icc_tag_edit.h"
#include "color/icc/icc_text_tags.h"
#include "color/icc/pixel_encoding.h"
#include "rtl/system/install_key.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

// Header offsets (ICC.1 clause 7.2).
constexpr std::size_t hdr_size = 0;
constexpr std::size_t hdr_version = 8;
constexpr std::size_t hdr_class = 12;
constexpr std::size_t hdr_space = 16;
constexpr std::size_t hdr_pcs = 20;
constexpr std::size_t hdr_date = 24;
constexpr std::size_t hdr_magic = 36;
constexpr std::size_t hdr_platform = 40;
constexpr std::size_t hdr_intent = 64;
constexpr std::size_t hdr_illuminant = 68;
constexpr std::size_t hdr_creator = 80;
// The count follows the 128-byte header, the table follows the count (128 + 4), and an entry is
// signature, offset and size of 4 bytes each.
constexpr std::size_t tag_count_offset = 128;
constexpr std::size_t tag_table_offset = 132;
constexpr std::size_t tag_entry_size = 12;

// The D50 illuminant of the header, and the media white written when none is given.
constexpr double d50[3] = {0.9642, 1.0, 0.8249};
constexpr double default_white[3] = {0.86, 0.90, 0.75};

// The fixed creation date of automatic test runs.
constexpr std::uint16_t test_date[6] = {1999, 12, 31, 23, 59, 59};

// ICC lut8/lut16: the 3 x 3 matrix at 12 and where the tables start.
constexpr std::size_t lut_matrix = 12;
// The matrix takes 9 x 4 bytes from 12, so lut8 tables start at 48. A lut16 first has two 16-bit
// entry counts at 48 and 50, so its tables start at 52.
constexpr std::size_t lut8_tables = 48;
constexpr std::size_t lut16_tables = 52;
constexpr float identity_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The copyright sign of Windows-1252 and how version 2 texts spell it.
constexpr char copyright_sign = static_cast<char>(0xA9);
constexpr char copyright_spelled[] = "(c)";

// Header fields and the tag table are kept little-endian while the profile is being made;
// icc_swap_profile turns them to file order near the end of serialize. Tag contents are written in
// file order at once, with the u32 and u16 of Icc_store.
void put_le32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) noexcept
{
    (void)Icc_store(bytes).u32_le(offset, value);
}

void put_le16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) noexcept
{
    (void)Icc_store(bytes).u16_le(offset, value);
}

std::uint32_t get_le32(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept
{
    std::uint32_t value = 0;
    (void)Icc_reader(bytes).u32_le(offset, value);
    return value;
}

// A zero-filled block of `size` bytes, or false when it does not fit a tag or memory runs out.
bool zeroed_block(std::uint64_t size, std::vector<std::uint8_t>& out)
{
    // Tested in 64 bits before the narrowing to size_t. Callers count on the zero fill for
    // reserved bytes, terminating NULs and padding, which they do not write themselves.
    if (size > icc_max_image_size) {
        return false;
    }
    try {
        out.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// g^n in 64 bits; false when it passes the image limit on the way.
bool grid_nodes(std::int32_t grid_points, std::int32_t channels, std::uint64_t& nodes) noexcept
{
    if (grid_points < 1 || channels < 1) {
        return false;
    }
    std::uint64_t count = 1;
    for (std::int32_t i = 0; i < channels; ++i) {
        // Dividing the limit instead of multiplying the count keeps the product from overflowing
        // before it is tested. For 16 points and 4 channels count runs 16, 256, 4096, 65536; nodes
        // is set only when the loop finishes.
        if (count > icc_max_image_size / static_cast<std::uint64_t>(grid_points)) {
            return false;
        }
        count *= static_cast<std::uint64_t>(grid_points);
    }
    nodes = count;
    return true;
}

void put_matrix(const Icc_store& out, const float* matrix) noexcept
{
    const float* m = matrix != nullptr ? matrix : identity_matrix;
    for (std::size_t i = 0; i < 9; ++i) {
        (void)out.u32(lut_matrix + 4 * i, icc_float_to_s15f16(m[i]));
    }
}

}  // namespace

// ---- Header.

void Icc_writer::init_lists() noexcept
{
    tags_.clear();
    colorant_names_.remove_all();
    colorant_values_.remove_all();
}

void Icc_writer::reset_header(std::uint32_t device_class, std::uint32_t color_space, std::uint32_t pcs,
                              std::uint32_t version) noexcept
{
    // Wipes the intent and the date too, so set_rendering_intent must come after. Without
    // init_header the date stays zero, and equal arguments then give equal headers.
    header_.fill(0);
    put_le32(header_, hdr_version, version != 0 ? version : icc_writer_default_version);
    put_le32(header_, hdr_class, device_class);
    put_le32(header_, hdr_space, color_space);
    put_le32(header_, hdr_pcs, pcs);
    put_le32(header_, hdr_magic, icc_magic);
    put_le32(header_, hdr_platform, icc_writer_platform);
    for (std::size_t i = 0; i < 3; ++i) {
        put_le32(header_, hdr_illuminant + 4 * i, icc_float_to_s15f16(d50[i]));
    }
    // The creator is the one field held in file order throughout.
    (void)Icc_store(header_).u32(hdr_creator, icc_writer_creator);
}

void Icc_writer::init_header(std::uint32_t device_class, std::uint32_t color_space, std::uint32_t pcs,
                             std::uint32_t version)
{
    reset_header(device_class, color_space, pcs, version);
    std::uint16_t date[6] = {};
    if (os_is_automatic_test() != 0) {
        std::copy(std::begin(test_date), std::end(test_date), date);
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        // struct tm counts years from 1900 and months from 0, so tm_year 100 and tm_mon 0 become
        // 2000 and 1.
        const int fields[6] = {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
        for (std::size_t i = 0; i < 6; ++i) {
            date[i] = static_cast<std::uint16_t>(fields[i]);
        }
    }
    for (std::size_t i = 0; i < 6; ++i) {
        put_le16(header_, hdr_date + 2 * i, date[i]);
    }
}

void Icc_writer::set_rendering_intent(std::uint32_t intent) noexcept
{
    put_le32(header_, hdr_intent, intent);
}

std::uint32_t Icc_writer::version() const noexcept
{
    // Comes back as a number that can be compared with icc_writer_version4. set_description and
    // set_copyright ask for it, so the header must be set before them.
    return get_le32(header_, hdr_version);
}

// ---- Tags.

Icc_tag_entry& Icc_writer::add_tag(std::uint32_t signature, std::vector<std::uint8_t> data, std::uint32_t size)
{
    // A signature occurs once at most: an earlier tag is erased and the new one goes to the end,
    // so replacing a tag also moves it. `size` is the length recorded in the tag table and may be
    // less than data.size(), which can include padding; serialize refuses a larger one. The
    // returned reference holds until tags_ next changes.
    const auto old = std::find_if(tags_.begin(), tags_.end(),
                                  [signature](const Icc_tag_entry& e) { return e.signature == signature; });
    if (old != tags_.end()) {
        tags_.erase(old);
    }
    tags_.push_back(Icc_tag_entry{signature, std::move(data), size});
    return tags_.back();
}

bool Icc_writer::set_description(const String_desc* text)
{
    std::vector<std::uint8_t> tag = icc_make_desc(text, version());
    if (tag.empty()) {
        return false;
    }
    const auto size = static_cast<std::uint32_t>(tag.size());
    add_tag(icc_sig_desc, std::move(tag), size);
    return true;
}

bool Icc_writer::set_copyright(const String_desc* text)
{
    String_desc empty{dsc_type_w};
    const String_desc* source = text != nullptr ? text : &empty;
    std::vector<std::uint8_t> tag;
    std::uint32_t size = 0;
    if (version() >= icc_writer_version4) {
        tag = icc_make_mluc(source);
        if (tag.empty()) {
            return false;
        }
        size = static_cast<std::uint32_t>(tag.size());
    } else {
        // ICC.1:2001 textType: 'text', 4 reserved bytes, the 7-bit text and its NUL.
        String_desc ansi;
        dsc_init_encode_ansi_n(&ansi, source);
        std::string spelled;
        try {
            const std::size_t length = dsc_length_n(&ansi);
            for (std::size_t i = 0; i < length; ++i) {
                const char c = ansi.text_n()[i];
                if (c == copyright_sign) {
                    spelled += copyright_spelled;
                } else {
                    spelled += c;
                }
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Counted after the replacement, because "(c)" is two characters longer than the sign.
        // Nine is the 8-byte head and the NUL: a text of 5 characters records 14 bytes, in a block
        // of 15 padded to 16. The NUL comes from the zero fill.
        const std::uint64_t recorded = spelled.size() + 9;
        if (!zeroed_block(recorded + 1 + icc_pad4(recorded + 1), tag)) {
            return false;
        }
        const Icc_store out(tag);
        (void)out.u32(0, icc_type_text);
        (void)out.put(8, {reinterpret_cast<const std::uint8_t*>(spelled.data()), spelled.size()});
        size = static_cast<std::uint32_t>(recorded);
    }
    add_tag(icc_sig_cprt, std::move(tag), size);
    return true;
}

bool Icc_writer::set_xyz(std::uint32_t signature, double x, double y, double z)
{
    // XYZType (ICC.1 clause 10.31): 'XYZ ', 4 reserved bytes, one XYZNumber.
    std::vector<std::uint8_t> tag;
    if (!zeroed_block(20, tag)) {
        return false;
    }
    const Icc_store out(tag);
    (void)out.u32(0, icc_signature("XYZ "));
    (void)out.u32(8, icc_float_to_s15f16(x));
    (void)out.u32(12, icc_float_to_s15f16(y));
    (void)out.u32(16, icc_float_to_s15f16(z));
    add_tag(signature, std::move(tag), 20);
    return true;
}

bool Icc_writer::set_xyz_or_default(std::uint32_t signature, const double* xyz)
{
    // Null gives default_white whatever the signature, for luminance and colorants as well as the
    // media white.
    const double* v = xyz != nullptr ? xyz : default_white;
    return set_xyz(signature, v[0], v[1], v[2]);
}

bool Icc_writer::set_media_white(const double* xyz)
{
    return set_xyz_or_default(icc_sig_wtpt, xyz);
}
bool Icc_writer::set_luminance(const double* xyz)
{
    return set_xyz_or_default(icc_sig_lumi, xyz);
}
bool Icc_writer::set_red_colorant(const double* xyz)
{
    return set_xyz_or_default(icc_sig_rxyz, xyz);
}
bool Icc_writer::set_green_colorant(const double* xyz)
{
    return set_xyz_or_default(icc_sig_gxyz, xyz);
}
bool Icc_writer::set_blue_colorant(const double* xyz)
{
    return set_xyz_or_default(icc_sig_bxyz, xyz);
}

bool Icc_writer::set_adaptation(const double* matrix)
{
    // s15Fixed16ArrayType (ICC.1 clause 10.22) of the nine entries of the chromatic adaptation.
    std::vector<std::uint8_t> tag;
    // There is no default matrix, so null is refused and no tag is added. The length is 8 + 9 x 4
    // = 44, with the entries written in the order given.
    if (matrix == nullptr || !zeroed_block(44, tag)) {
        return false;
    }
    const Icc_store out(tag);
    (void)out.u32(0, icc_signature("sf32"));
    for (std::size_t i = 0; i < 9; ++i) {
        (void)out.u32(8 + 4 * i, icc_float_to_s15f16(matrix[i]));
    }
    add_tag(icc_sig_chad, std::move(tag), 44);
    return true;
}

bool Icc_writer::set_gamma(std::uint32_t signature, double gamma)
{
    // A 'curv' with one value holds an exponent in u8Fixed8: gamma 2.2 is 563.2 / 256, stored as
    // 563, which reads back as about 2.199.
    const std::uint16_t value = icc_float_to_u8f8(gamma);
    std::vector<std::uint8_t> tag;
    if (!icc_make_curv_tag(&value, 1, &tag)) {
        return false;
    }
    const auto size = static_cast<std::uint32_t>(tag.size());
    add_tag(signature, std::move(tag), size);
    return true;
}

bool Icc_writer::set_red_gamma(double gamma)
{
    return set_gamma(icc_sig_rtrc, gamma);
}
bool Icc_writer::set_green_gamma(double gamma)
{
    return set_gamma(icc_sig_gtrc, gamma);
}
bool Icc_writer::set_blue_gamma(double gamma)
{
    return set_gamma(icc_sig_btrc, gamma);
}

bool Icc_writer::set_video_gamma(std::span<const std::uint16_t, icc_vcgt_values> values)
{
    // The video card gamma table: type 0 (table), 3 channels, 256 entries of 2 bytes.
    std::vector<std::uint8_t> tag;
    if (!zeroed_block(icc_vcgt_size, tag)) {
        return false;
    }
    const Icc_store out(tag);
    (void)out.u32(0, icc_sig_vcgt);
    (void)out.u32(8, 0);
    (void)out.u16(12, 3);
    (void)out.u16(14, 256);
    (void)out.u16(16, 2);
    for (std::size_t i = 0; i < icc_vcgt_values; ++i) {
        (void)out.u16(18 + 2 * i, values[i]);
    }
    add_tag(icc_sig_vcgt, std::move(tag), static_cast<std::uint32_t>(icc_vcgt_size));
    return true;
}

// Copies the caller's tables into one tag. tags_ is changed at the very end, so a refusal leaves
// an earlier tag of this signature in place. The arrays must hold input_channels x input_entries,
// grid_points^input_channels x output_channels and output_channels x output_entries words.
bool Icc_writer::add_lut16(std::int32_t input_channels, std::int32_t input_entries, std::int32_t grid_points,
                           std::int32_t output_channels, std::int32_t output_entries, const float* matrix,
                           const std::uint16_t* input_tables, const std::uint16_t* clut,
                           const std::uint16_t* output_tables, std::uint32_t signature)
{
    const auto entries_ok = [](std::int32_t entries) {
        return entries >= static_cast<std::int32_t>(icc_lut16_min_entries) &&
               entries <= static_cast<std::int32_t>(icc_lut16_max_entries);
    };
    // Channel counts and grid points have one byte each in the tag, hence the limit of 255.
    if (input_channels < 1 || input_channels > 255 || output_channels < 1 || output_channels > 255 || grid_points < 1 ||
        grid_points > 255 || !entries_ok(input_entries) || !entries_ok(output_entries) || input_tables == nullptr ||
        clut == nullptr || output_tables == nullptr) {
        return false;
    }
    const auto n = static_cast<std::uint64_t>(input_channels);
    const auto m = static_cast<std::uint64_t>(output_channels);
    std::uint64_t nodes = 0;
    // Every term is bounded before it is added, so the 64-bit sum cannot wrap.
    if (!grid_nodes(grid_points, input_channels, nodes) || nodes > icc_max_image_size / (2 * m)) {
        return false;
    }
    // Four channels each way, 256 input entries, 16 points and 4096 output entries give 1024 +
    // 262,144 + 16,384 words, so 52 + 2 x 279,552 = 559,156 bytes.
    const std::uint64_t in_words = n * static_cast<std::uint64_t>(input_entries);
    const std::uint64_t clut_words = nodes * m;
    const std::uint64_t out_words = m * static_cast<std::uint64_t>(output_entries);
    const std::uint64_t size = lut16_tables + 2 * (in_words + clut_words + out_words);
    std::vector<std::uint8_t> tag;
    if (!zeroed_block(size, tag)) {
        return false;
    }
    const Icc_store out(tag);
    (void)out.u32(0, icc_type_lut16);
    tag[8] = static_cast<std::uint8_t>(input_channels);
    tag[9] = static_cast<std::uint8_t>(output_channels);
    tag[10] = static_cast<std::uint8_t>(grid_points);
    put_matrix(out, matrix);
    (void)out.u16(48, static_cast<std::uint16_t>(input_entries));
    (void)out.u16(50, static_cast<std::uint16_t>(output_entries));
    std::uint64_t at = lut16_tables;
    // `at` is captured by reference and carries on from call to call, so the three calls below
    // must run in the order input tables, CLUT, output tables.
    const auto put_words = [&](const std::uint16_t* words, std::uint64_t count) {
        for (std::uint64_t i = 0; i < count; ++i, at += 2) {
            (void)out.u16(at, words[i]);
        }
    };
    put_words(input_tables, in_words);
    put_words(clut, clut_words);
    put_words(output_tables, out_words);
    add_tag(signature, std::move(tag), static_cast<std::uint32_t>(size));
    return true;
}

void Icc_writer::set_name_tags(const String_desc* path, const double* white, const String_desc* copyright)
{
    // The header must be set already, because its version selects the formats of both texts. A
    // null path still leads to a description, made from two empty strings.
    String_desc name{dsc_type_w};
    String_desc type{dsc_type_w};
    if (path != nullptr) {
        (void)path_split(path, &name, nullptr, &type);
    }
    String_desc description{dsc_type_w};
    // Joining name and type leaves out the directory: a path ending in link.icc gives "link.icc".
    // The results of the three setters are dropped, so a tag that cannot be made is missing while
    // the others are still written.
    dsc_concat_w(&description, &name, &type);
    (void)set_description(&description);

    String_desc text{dsc_type_w};
    if (copyright != nullptr && !dsc_is_empty_w(copyright)) {
        dsc_assign_w(&text, copyright);
    } else {
        fao_format_msg_noargs_w(&text, zazo_copyright);
    }
    (void)set_copyright(&text);
    (void)set_media_white(white);
}

void Icc_writer::add_colorant(const char* name, const Float3& lab)
{
    // The old size is the index of the new entry in both lists, which are paired by index; a null
    // name becomes an empty string so that the pairing holds. Overlong names are kept here and cut
    // in serialize.
    const std::int32_t at = colorant_names_.size();
    colorant_names_.set_size(at + 1);
    dsc_assign_cstr_n(&colorant_names_[at], name != nullptr ? name : "");
    colorant_values_.set_size(at + 1);
    colorant_values_[at] = lab;
}

bool Icc_writer::colorant_table_is_out() const noexcept
{
    // A2B0 is not listed, so a link that holds just that table answers true. The answer depends on
    // the tags present, which is why the other tags must be in before serialize asks.
    constexpr std::uint32_t tables[] = {icc_sig_a2b1, icc_sig_a2b2, icc_sig_b2a0, icc_sig_b2a1, icc_sig_b2a2};
    return std::none_of(tags_.begin(), tags_.end(), [&](const Icc_tag_entry& e) {
        return std::find(std::begin(tables), std::end(tables), e.signature) != std::end(tables);
    });
}

// ---- Free tag makers.

bool icc_make_lut8_tag(const float* matrix, std::int32_t input_channels, std::int32_t grid_points,
                       std::int32_t output_channels, const std::uint8_t* input_tables, const std::uint8_t* clut,
                       const std::uint8_t* output_tables, std::vector<std::uint8_t>* out)
{
    // The caller's arrays must hold 256 x input_channels, grid_points^input_channels x
    // output_channels and 256 x output_channels bytes: the copies below take their lengths from
    // these counts.
    if (out == nullptr || input_channels < 1 || input_channels > 255 || output_channels < 1 || output_channels > 255 ||
        grid_points < 1 || grid_points > 255 || input_tables == nullptr || clut == nullptr ||
        output_tables == nullptr) {
        return false;
    }
    const auto n = static_cast<std::uint64_t>(input_channels);
    const auto m = static_cast<std::uint64_t>(output_channels);
    std::uint64_t nodes = 0;
    if (!grid_nodes(grid_points, input_channels, nodes) || nodes > icc_max_image_size / m) {
        return false;
    }
    const std::uint64_t in_bytes = 256 * n;
    const std::uint64_t clut_bytes = nodes * m;
    const std::uint64_t out_bytes = 256 * m;
    // Filled locally and moved to *out at the end, so a refusal leaves *out as it was. Four
    // channels each way at 16 points make 48 + 1024 + 262,144 + 1024 = 264,240 bytes.
    std::vector<std::uint8_t> tag;
    if (!zeroed_block(lut8_tables + in_bytes + clut_bytes + out_bytes, tag)) {
        return false;
    }
    const Icc_store store(tag);
    (void)store.u32(0, icc_type_lut8);
    tag[8] = static_cast<std::uint8_t>(input_channels);
    tag[9] = static_cast<std::uint8_t>(output_channels);
    tag[10] = static_cast<std::uint8_t>(grid_points);
    put_matrix(store, matrix);
    (void)store.put(lut8_tables, {input_tables, static_cast<std::size_t>(in_bytes)});
    (void)store.put(lut8_tables + in_bytes, {clut, static_cast<std::size_t>(clut_bytes)});
    (void)store.put(lut8_tables + in_bytes + clut_bytes, {output_tables, static_cast<std::size_t>(out_bytes)});
    *out = std::move(tag);
    return true;
}

bool icc_make_curv_tag(const std::uint16_t* values, std::uint32_t count, std::vector<std::uint8_t>* out)
{
    if (out == nullptr || (values == nullptr && count != 0)) {
        return false;
    }
    // 12 bytes of head, 2 per value and one more, then padded to a multiple of 4: one value gives
    // 15 and so 16 bytes, 256 values give 525 and so 528. set_gamma records the whole vector
    // length, padding included.
    const std::uint64_t bare = 2 * std::uint64_t{count} + 13;
    std::vector<std::uint8_t> tag;
    if (!zeroed_block(bare + icc_pad4(bare), tag)) {
        return false;
    }
    const Icc_store store(tag);
    (void)store.u32(0, icc_type_curv);
    (void)store.u32(8, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        (void)store.u16(12 + 2 * std::uint64_t{i}, values[i]);
    }
    *out = std::move(tag);
    return true;
}

void icc_make_empty_desc_tag(std::span<std::uint8_t, icc_empty_desc_size> buffer) noexcept
{
    // ICC.1:2001 textDescriptionType with an ASCII text of just its NUL, an empty Unicode text
    // (count 2: FE FF 00 00) and an empty ScriptCode text of count 1.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    const Icc_store store(buffer);
    (void)store.u32(0, icc_type_desc);
    (void)store.u32(8, 1);
    (void)store.u32(17, 2);
    // The ASCII count is at 8 and its NUL at 12, the language code at 13, the Unicode count at 17
    // and its four bytes at 21 to 24, the script code at 25 and its count byte at 27. Those not
    // set here are zero from the fill.
    buffer[21] = 0xFE;
    buffer[22] = 0xFF;
    buffer[27] = 1;
}

// ---- Output.

Cond_value Icc_writer::serialize(Profile_block_ptr* out)
{
    // Adds the colorant table, adds up the size, then writes header, tag table and contents into
    // one block. The swap works on that copy, so header_ keeps its machine order. *out is replaced
    // only on success.
    const std::int32_t colorants = colorant_names_.size();
    if (colorants > 0) {
        // colorantTableType (ICC.1 clause 10.4): the count, then per colorant a 32-byte name field
        // and its PCS Lab as three 16-bit words.
        std::vector<std::uint8_t> table;
        // 38 is the 32-byte name field and 3 x 2 bytes of Lab, so four colorants take 12 + 152 =
        // 164 bytes.
        const std::uint64_t size = 12 + 38 * static_cast<std::uint64_t>(colorants);
        if (!zeroed_block(size, table)) {
            return zazo_vmgeterr;
        }
        // The type is icc_sig_clrt under either tag signature chosen below, as both tags hold the
        // same type.
        const Icc_store store(table);
        (void)store.u32(0, icc_sig_clrt);
        (void)store.u32(8, static_cast<std::uint32_t>(colorants));
        for (std::int32_t i = 0; i < colorants; ++i) {
            const std::uint64_t at = 12 + 38 * static_cast<std::uint64_t>(i);
            const String_desc& name = colorant_names_[i];
            const std::size_t length = std::min(dsc_length_n(&name), icc_colorant_name_max);
            if (length != 0) {
                (void)store.put(at, {reinterpret_cast<const std::uint8_t*>(name.text_n()), length});
            }
            const Float3& lab = colorant_values_[i];
            const float in[3] = {lab.x, lab.y, lab.z};
            std::uint16_t words[3] = {};
            icc_lab_to_lab16(in, words);
            for (std::size_t k = 0; k < 3; ++k) {
                (void)store.u16(at + 32 + 2 * k, words[k]);
            }
        }
        add_tag(colorant_table_is_out() ? icc_sig_clot : icc_sig_clrt, std::move(table),
                static_cast<std::uint32_t>(size));
    }

    std::uint64_t total = tag_table_offset;
    if (tags_.size() > (icc_max_image_size - total) / tag_entry_size) {
        return 0;
    }
    total += tag_entry_size * tags_.size();
    for (const Icc_tag_entry& tag : tags_) {
        // total stays within the limit, so the subtraction cannot wrap. A recorded size above
        // data.size() would make the copy below read past the vector, hence the refusal with 0;
        // lack of memory answers zazo_vmgeterr instead.
        const std::uint64_t padded = std::uint64_t{tag.size} + icc_pad4(tag.size);
        if (tag.size > tag.data.size() || padded > icc_max_image_size - total) {
            return 0;
        }
        total += padded;
    }
    std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[total]());
    if (!image) {
        return zazo_vmgeterr;
    }
    const std::span<std::uint8_t> bytes(image.get(), static_cast<std::size_t>(total));
    std::copy(header_.begin(), header_.end(), bytes.begin());
    // Size, count and table entries go in little-endian like the copied header, because the one
    // swap at the end reverses all of them together.
    put_le32(bytes, hdr_size, static_cast<std::uint32_t>(total));
    put_le32(bytes, tag_count_offset, static_cast<std::uint32_t>(tags_.size()));
    // Contents start behind the table, for six tags at 132 + 72 = 204. That start is a multiple of
    // 4 and cursor moves by padded sizes, so the offsets stay multiples of 4.
    std::uint64_t cursor = tag_table_offset + tag_entry_size * tags_.size();
    for (std::size_t k = 0; k < tags_.size(); ++k) {
        const Icc_tag_entry& tag = tags_[k];
        const std::size_t entry = tag_table_offset + tag_entry_size * k;
        put_le32(bytes, entry, tag.signature);
        put_le32(bytes, entry + 4, static_cast<std::uint32_t>(cursor));
        // Recorded without padding, while cursor must step by the same padded length that was
        // added to total. The padding bytes are zero because the () after new[] clears the block.
        put_le32(bytes, entry + 8, tag.size);
        (void)Icc_store(bytes).put(cursor, {tag.data.data(), tag.size});
        cursor += std::uint64_t{tag.size} + icc_pad4(tag.size);
    }
    (void)icc_swap_profile(bytes);
    Profile_block_ptr block = Profile_block::adopt(image, static_cast<std::uint32_t>(total), nullptr);
    if (!block) {
        return zazo_vmgeterr;
    }
    *out = std::move(block);
    return 1;
}

bool icc_swap_profile(std::span<std::uint8_t> image) noexcept
{
    // Works in both directions, as a second call restores the image. One too short for header and
    // count is left untouched.
    if (image.size() < tag_table_offset) {
        return false;
    }
    // The magic tells which order the image is in now: 'acsp' read in machine order means the
    // numbers are in machine order, so the count must be read before it is reversed.
    const bool machine_order = get_le32(image, hdr_magic) == icc_magic;
    const auto reverse32 = [&](std::size_t at) { std::reverse(image.begin() + at, image.begin() + at + 4); };
    for (const std::size_t at : {0, 4, 8, 12, 16, 20}) {
        reverse32(at);
    }
    for (std::size_t at = hdr_date; at < hdr_date + 12; at += 2) {
        std::reverse(image.begin() + at, image.begin() + at + 2);
    }
    for (const std::size_t at : {36, 40, 44, 48, 52}) {
        reverse32(at);
    }
    // The device attributes are one 64-bit field, so eight bytes are reversed as a unit.
    std::reverse(image.begin() + 56, image.begin() + 64);
    // The intent and the three illuminant values. Nothing from 80 to 127 is touched, which leaves
    // the creator in file order.
    for (const std::size_t at : {64, 68, 72, 76}) {
        reverse32(at);
    }
    // Right as read here for a machine-order image. In file order a count of 6 is 00 00 00 06,
    // which reads as 100,663,296 at this point, so it is read again once reversed.
    std::uint32_t count = get_le32(image, tag_count_offset);
    reverse32(tag_count_offset);
    if (!machine_order) {
        count = get_le32(image, tag_count_offset);
    }
    // The count comes from the image, so it is limited to the entries that fit: 156 bytes have
    // room for (156 - 132) / 12 = 2. Tag contents are not reversed.
    const std::uint64_t room = (image.size() - tag_table_offset) / tag_entry_size;
    const std::uint64_t entries = std::min<std::uint64_t>(count, room);
    for (std::uint64_t k = 0; k < entries; ++k) {
        const std::size_t entry = tag_table_offset + tag_entry_size * static_cast<std::size_t>(k);
        reverse32(entry);
        reverse32(entry + 4);
        reverse32(entry + 8);
    }
    return true;
}
