// Icc_writer: a new ICC profile assembled in memory and handed out as a Profile_block.
//
// A builder makes one writer on its stack, gives it a header (init_header), adds tags in the order
// they are to stand in the file, and serialises it once. Every tag is made in file (big-endian) order
// the moment it is added; the header is kept in the machine's order (little-endian) while it is being
// filled, except the creator signature, which is stored in file order from the start, and only the
// serialiser turns it into file order (icc_swap_profile). Profiles are ICC version 2.1.0 unless a
// version is given; description and copyright become multiLocalizedUnicodeType from version 4.0 on.
//
// Sizes: every tag and the whole image are laid out with 64-bit arithmetic and refused when they do
// not fit icc_max_image_size (the size words are 32 bits and the loader reads them signed).
// Out of memory: the allocator raises std::bad_alloc, which the tag makers catch and answer false for.
#ifndef LUMORA_COLOR_PROFILES_ICC_WRITER_H
#define LUMORA_COLOR_PROFILES_ICC_WRITER_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "color/icc/icc_read.h"
#include "color/icc/profile_block.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "color/colorimetry/float3.h"
#include "rtl/text/string_desc.h"

// Header values of every written profile.
inline constexpr std::uint32_t icc_writer_default_version = 0x02100000;
inline constexpr std::uint32_t icc_writer_creator = icc_signature("Vrk ");
inline constexpr std::uint32_t icc_writer_platform = icc_signature("MSFT");
// The first version word that takes the version 4 text types.
inline constexpr std::uint32_t icc_writer_version4 = 0x04000000;
// The size of an empty textDescriptionType (icc_make_empty_desc_tag).
inline constexpr std::size_t icc_empty_desc_size = 95;
// vcgt: 3 channels of 256 16-bit entries, and the tag's size.
inline constexpr std::size_t icc_vcgt_values = 768;
inline constexpr std::size_t icc_vcgt_size = 1556;
// The widest colorant name a colorantTableType field holds (a 32-byte field ending in NUL).
inline constexpr std::size_t icc_colorant_name_max = 31;

// Signatures the writer puts in.
inline constexpr std::uint32_t icc_sig_wtpt = icc_signature("wtpt");
inline constexpr std::uint32_t icc_sig_lumi = icc_signature("lumi");
inline constexpr std::uint32_t icc_sig_rxyz = icc_signature("rXYZ");
inline constexpr std::uint32_t icc_sig_gxyz = icc_signature("gXYZ");
inline constexpr std::uint32_t icc_sig_bxyz = icc_signature("bXYZ");
inline constexpr std::uint32_t icc_sig_chad = icc_signature("chad");
inline constexpr std::uint32_t icc_sig_vcgt = icc_signature("vcgt");
inline constexpr std::uint32_t icc_sig_pseq = icc_signature("pseq");
inline constexpr std::uint32_t icc_sig_psid = icc_signature("psid");
inline constexpr std::uint32_t icc_sig_clrt = icc_signature("clrt");
inline constexpr std::uint32_t icc_sig_clot = icc_signature("clot");
inline constexpr std::uint32_t icc_sig_tech = icc_signature("tech");
inline constexpr std::uint32_t icc_sig_dmnd = icc_signature("dmnd");
inline constexpr std::uint32_t icc_sig_dmdd = icc_signature("dmdd");

// One tag: its signature, its data element in file order (type signature first; the block may hold
// zero bytes past the recorded size) and the size the tag table records (not rounded up).
struct Icc_tag_entry {
    std::uint32_t signature = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t size = 0;
};

using Icc_tag_list = std::vector<Icc_tag_entry>;

class Icc_writer {
public:
    Icc_writer() = default;
    Icc_writer(const Icc_writer&) = delete;
    Icc_writer& operator=(const Icc_writer&) = delete;

    // ---- Set-up and header.

    // Empties the tag list and both colorant lists.
    void init_lists() noexcept;
    // Zeroes the header and sets size 0, CMM 0, the version (icc_writer_default_version for 0), class,
    // colour space, PCS, 'acsp', 'MSFT', the D50 illuminant and the creator 'Vrk '.
    void reset_header(std::uint32_t device_class, std::uint32_t color_space, std::uint32_t pcs,
                      std::uint32_t version) noexcept;
    // reset_header, then the creation date: 1999-12-31 23:59:59 while the logical name
    // "Vrk_AUTOMATIC_TEST" is "1" (so that written files compare byte for byte), else UTC now.
    void init_header(std::uint32_t device_class, std::uint32_t color_space, std::uint32_t pcs, std::uint32_t version);
    // The rendering intent at header byte 64.
    void set_rendering_intent(std::uint32_t intent) noexcept;
    // The header as held (machine order, creator in file order).
    const std::array<std::uint8_t, Profile_block::header_size>& header() const noexcept { return header_; }
    // The version word (header byte 8).
    std::uint32_t version() const noexcept;

    // ---- Tags. Each maker answers true, or false with the list unchanged when memory runs out or
    // the tag would not fit its size word.

    // Removes an entry of the same signature (those behind it move up), then appends the new one.
    Icc_tag_entry& add_tag(std::uint32_t signature, std::vector<std::uint8_t> data, std::uint32_t size);
    // 'desc' by icc_make_desc for the header's version.
    bool set_description(const String_desc* text);
    // 'cprt': below version 4.0 a textType of the ANSI text with every copyright sign written "(c)";
    // from 4.0 on a multiLocalizedUnicodeType of the text as given.
    bool set_copyright(const String_desc* text);
    // An XYZType (20 bytes), 1.0 the white's Y.
    bool set_xyz(std::uint32_t signature, double x, double y, double z);
    // 'wtpt': the given XYZ, or X 0.86, Y 0.90, Z 0.75 without one.
    bool set_media_white(const double* xyz);
    bool set_luminance(const double* xyz);
    bool set_red_colorant(const double* xyz);
    bool set_green_colorant(const double* xyz);
    bool set_blue_colorant(const double* xyz);
    // 'chad' as an s15Fixed16ArrayType of the nine entries, row by row.
    bool set_adaptation(const double* matrix);
    // A one-entry curveType holding the gamma as u8Fixed8.
    bool set_gamma(std::uint32_t signature, double gamma);
    bool set_red_gamma(double gamma);
    bool set_green_gamma(double gamma);
    bool set_blue_gamma(double gamma);
    // 'vcgt' as a table of 3 x 256 16-bit entries (red, green, blue).
    bool set_video_gamma(std::span<const std::uint16_t, icc_vcgt_values> values);
    // A lut16Type ('mft2', ICC.1:2001 clause 6.5.8) under the signature: n inputs with input_entries
    // words each, grid_points^n nodes of m words, m outputs with output_entries words each; the matrix
    // (nine floats, row by row) or the identity. Values in host order. False, nothing added, for
    // entries outside icc_lut16_min_entries .. icc_lut16_max_entries (2..4096) or a tag that would
    // not fit a 32-bit size.
    bool add_lut16(std::int32_t input_channels, std::int32_t input_entries, std::int32_t grid_points,
                   std::int32_t output_channels, std::int32_t output_entries, const float* matrix,
                   const std::uint16_t* input_tables, const std::uint16_t* clut, const std::uint16_t* output_tables,
                   std::uint32_t signature);
    // The tags every built profile carries: 'desc' the path's file name (name and type), 'cprt' the
    // copyright (the message text of zazo_copyright when none or empty), 'wtpt' the white.
    void set_name_tags(const String_desc* path, const double* white, const String_desc* copyright);
    // 'pseq' of the profiles of the non-empty names that load (0, 1 or 2 entries), and with
    // identifiers 'psid' of the same profiles.
    void set_sequence(const String_desc* first_profile, const String_desc* second_profile, bool with_identifiers);
    // Appends an 8-bit name (null: empty) and its Lab triple to the colorant lists.
    void add_colorant(const char* name, const Float3& lab);
    // True when the list holds none of 'A2B1', 'A2B2', 'B2A0', 'B2A1', 'B2A2' (a device link): the
    // colorant table then goes under 'clot'.
    bool colorant_table_is_out() const noexcept;

    const Icc_tag_list& tags() const noexcept { return tags_; }
    const Desc_array_n& colorant_names() const noexcept { return colorant_names_; }

    // ---- Output.

    // The colorant table (when there are colorants), then the image: header, tag table and every
    // tag's data padded to a multiple of 4, converted to file order; the profile ID stays zero. 1 with
    // *out holding the new block (its previous block released); zazo_vmgeterr without memory; 0 when
    // the image would not fit icc_max_image_size. *out is unchanged on failure.
    [[nodiscard]] Cond_value serialize(Profile_block_ptr* out);

private:
    bool set_xyz_or_default(std::uint32_t signature, const double* xyz);

    std::array<std::uint8_t, Profile_block::header_size> header_{};
    Icc_tag_list tags_;
    Desc_array_n colorant_names_;
    Float3_array colorant_values_;
};

// ---- Tag makers that hand the data back. Each answers true with *out the element (its size the
// recorded size), or false with *out unchanged when memory runs out or the element would not fit.

// lut8Type ('mft1', ICC.1:2001 clause 6.5.7): 48 + 256n + g^n x m + 256m bytes.
bool icc_make_lut8_tag(const float* matrix, std::int32_t input_channels, std::int32_t grid_points,
                       std::int32_t output_channels, const std::uint8_t* input_tables, const std::uint8_t* clut,
                       const std::uint8_t* output_tables, std::vector<std::uint8_t>* out);
// curveType ('curv'): 2 x count + 13 rounded up to a multiple of 4, zero-filled past the values.
bool icc_make_curv_tag(const std::uint16_t* values, std::uint32_t count, std::vector<std::uint8_t>* out);
// An empty textDescriptionType of 95 bytes.
void icc_make_empty_desc_tag(std::span<std::uint8_t, icc_empty_desc_size> buffer) noexcept;

// What a profile contributes to a profile sequence.
struct Icc_sequence_entry {
    std::vector<std::uint8_t> description;  // profileDescriptionStructure ('pseq')
    std::array<std::uint8_t, 16> profile_id{};
    std::vector<std::uint8_t> mluc;  // the profile's description as 'mluc' ('psid')
};
// The entry of the profile of that name: its size (description bytes), or 0 when the profile cannot
// be loaded (the outputs then stay as they were).
std::size_t icc_make_sequence_entry(const String_desc* name, Icc_sequence_entry* out);

// Converts the header and tag table of an image between machine order and file order, either way:
// the header's numeric fields are reversed (the creator and bytes 84-127 stay), then the tag count
// and every entry's three words, the count read in the order the magic at byte 36 showed before the
// conversion. Entries that would pass the image's end are left alone. False for an image shorter
// than the header and count.
bool icc_swap_profile(std::span<std::uint8_t> image) noexcept;

#endif  // LUMORA_COLOR_PROFILES_ICC_WRITER_H
