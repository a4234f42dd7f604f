/*
 * Finds out which colorants a profile uses and gives each a colour. colorant_names tries the
 * name-carrying tags in a fixed order, colorants_with_previews adds a CMYK approximation per name,
 * and colorant_list turns both into list entries, putting the library's static colours in place of
 * inks it recognises. CMY, CMYK, gray and RGB profiles get a fixed list without any tag being
 * read. The remaining functions load a profile by name or reference and pass it to colorant_list.
 */
#include "color/profiles/icc_colorants.h"

#include <array>
#include <string>
#include <string_view>

#include "color/convdata/default_conversions.h"
#include "color/profiles/icc_cmyk_link.h"
#include "color/icc/icc_fixed.h"
#include "color/icc/icc_open.h"
#include "color/icc/icc_read.h"
#include "color/icc/icc_reader.h"
#include "color/icc/pixel_encoding.h"
#include "color/colorimetry/cie_convert.h"
#include "color/values/static_colors.h"

namespace {

constexpr std::uint32_t tag_clrt = icc_signature("clrt");
constexpr std::uint32_t tag_clot = icc_signature("clot");
constexpr std::uint32_t tag_ncl2 = icc_signature("ncl2");
constexpr std::uint32_t tag_ncol = icc_signature("ncol");

// colorantTableType (ICC.1 clause 10.4): 38-byte entries from byte 12.
constexpr std::uint64_t colorant_first = 12;
constexpr std::uint64_t colorant_entry_bytes = 38;
constexpr std::uint64_t name_field_bytes = 32;
// namedColor2Type (clause 10.15): prefix at 20, suffix at 52, colours from 84.
constexpr std::uint64_t ncl2_prefix = 20;
constexpr std::uint64_t ncl2_suffix = 52;
constexpr std::uint64_t ncl2_first = 84;
constexpr std::uint64_t ncl2_colour_head = 38;
constexpr std::uint64_t ncol_prefix = 16;
// A big-endian reading this many times more saturated than the little-endian one marks a table
// written in the wrong byte order.
constexpr float byte_order_saturation_ratio = 32.0F;
constexpr float xyz_one = 32768.0F;  // ICC 16-bit XYZ: 0x8000 is 1.0
// The preview a colorant keeps when neither a transform nor a static colour supplies one.
constexpr float preview_start_ymck[4] = {99.0F, 0.0F, 99.0F, 0.0F};
constexpr std::int32_t preview_intent = 3;

// The text of a NUL-terminated field of at most `limit` bytes at the offset, cut at the tag's end.
std::string_view field_text(std::span<const std::uint8_t> tag, std::uint64_t offset, std::uint64_t limit)
{
    // An offset outside the tag gives the same empty text as a field that starts with NUL.
    const auto rest = Icc_reader(tag).tail(offset);
    if (!rest) {
        return {};
    }
    const std::span<const std::uint8_t> field =
        rest->first(static_cast<std::size_t>(std::min<std::uint64_t>(limit, rest->size())));
    std::size_t length = 0;
    while (length < field.size() && field[length] != 0) {
        ++length;
    }
    // The view points into the tag's bytes, so it must not outlive the profile block.
    return {reinterpret_cast<const char*>(field.data()), length};
}

// A NUL-terminated text at the offset; false when no NUL comes before the tag's end.
bool scan_text(std::span<const std::uint8_t> tag, std::uint64_t& offset, std::string_view& out)
{
    const std::string_view text = field_text(tag, offset, tag.size());
    // Reaching the tag's end means no NUL was found. In a 10-byte tag, three letters at offset 6
    // end at 9, where the NUL lies; four letters reach 10 and fail, leaving offset and out
    // unchanged.
    if (offset + text.size() >= tag.size()) {
        return false;
    }
    out = text;
    offset += text.size() + 1;
    return true;
}

void append_name(Desc_array_n* names, std::string_view text)
{
    String_desc name;
    dsc_view_buf_n(&name, text.data(), text.size());
    names->add(name);
}

// An empty prefix or suffix adds no space, so the root then stands without stray blanks.
std::string joined_name(std::string_view prefix, std::string_view root, std::string_view suffix)
{
    std::string name;
    if (!prefix.empty()) {
        name.append(prefix).append(" ");
    }
    name.append(root);
    if (!suffix.empty()) {
        name.append(" ").append(suffix);
    }
    return name;
}

// Folds only A to Z, independent of the locale; other bytes must match exactly.
bool equal_nocase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The result carries L, a and b in x, y and z, which is why the byte-order test uses y and z. XYZ
// words are scaled so that 0x8000 becomes 100 and 0x4000 becomes 50.
Float3 pcs_to_lab(const std::array<std::uint16_t, 3>& words, bool lab_encoding)
{
    Float3 lab;
    if (lab_encoding) {
        float values[3];
        icc_lab16_to_lab(words, values);
        lab = {values[0], values[1], values[2]};
    } else {
        const Float3 xyz{words[0] / xyz_one * 100.0F, words[1] / xyz_one * 100.0F, words[2] / xyz_one * 100.0F};
        cie_xyz_to_lab_d50(xyz, &lab);
    }
    return lab;
}

// A colorant table; false when the tag is missing, of another type or its count is outside 1..16.
bool read_colorant_table(const Profile_block& profile, std::uint32_t signature, Desc_array_n* names,
                         Float3_array* lab_values)
{
    const Icc_tag tag = icc_find_tag(profile, signature);
    const Icc_reader reader(tag.data);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    // Both colorant tags must hold the type clrt, and its signature is also accepted with its
    // bytes swapped.
    if (!tag.found() || !reader.u32(0, type) || (type != tag_clrt && type != icc_swap32(tag_clrt)) ||
        !reader.u32(8, count)) {
        return false;
    }
    // A count that is too large is retried in the other byte order: a little-endian 4 reads as
    // 67108864 and swaps back to 4.
    if (count > static_cast<std::uint32_t>(icc_max_colorants)) {
        count = icc_swap32(count);
    }
    if (count < 1 || count > static_cast<std::uint32_t>(icc_max_colorants)) {
        return false;
    }
    names->set_size(0);
    // The PCS field of a device link names its output space and so cannot tell the encoding; link
    // coordinates are taken as Lab.
    const bool lab_encoding = profile.device_class() == icc_class_link || profile.pcs() == icc_space_lab;
    // Names start afresh, but Lab values are appended. Remembering the old size lets the
    // byte-order correction below leave earlier entries alone.
    const std::int32_t first_lab = lab_values != nullptr ? lab_values->size() : 0;
    std::array<Float3, icc_max_colorants> little{};
    bool little_endian = false;
    for (std::uint32_t e = 0; e < count; ++e) {
        const std::uint64_t offset = colorant_first + colorant_entry_bytes * e;
        // A table cut short keeps the entries that fit and still counts as read.
        if (!reader.has(offset, colorant_entry_bytes)) {
            break;
        }
        const std::string_view name = field_text(tag.data, offset, name_field_bytes);
        append_name(names, name);
        if (lab_values == nullptr) {
            continue;
        }
        // Both readings are decoded for each entry, because the byte order is settled only after
        // the whole table has been seen.
        std::array<std::uint16_t, 3> big_words{};
        std::array<std::uint16_t, 3> little_words{};
        for (std::size_t c = 0; c < 3; ++c) {
            (void)reader.u16(offset + name_field_bytes + 2 * c, big_words[c]);
            (void)reader.u16_le(offset + name_field_bytes + 2 * c, little_words[c]);
        }
        const Float3 big = pcs_to_lab(big_words, lab_encoding);
        little[e] = pcs_to_lab(little_words, lab_encoding);
        lab_values->add(big);
        // Squared chroma is compared, so the ratio 32 is about 5.7 in chroma itself. Against a
        // little-endian chroma of 10 the limit is 3200: a big-endian 60 (3600) passes it, 50
        // (2500) does not. One such entry switches the whole table, and an entry named black has
        // no say.
        if (!equal_nocase(name, "black") &&
            big.y * big.y + big.z * big.z >
                byte_order_saturation_ratio * (little[e].y * little[e].y + little[e].z * little[e].z)) {
            little_endian = true;
        }
    }
    if (little_endian) {
        // Entry e went to little[e] and to position first_lab + e, so subtracting first_lab pairs
        // the two readings.
        for (std::int32_t i = first_lab; i < lab_values->size(); ++i) {
            (*lab_values)[i] = little[static_cast<std::size_t>(i - first_lab)];
        }
    }
    return true;
}

// Once the type matches the answer is true, even for a truncated or empty table, so colorant_names
// does not go on to the ncol tag.
bool read_ncl2(const Profile_block& profile, Desc_array_n* names)
{
    const Icc_tag tag = icc_find_tag(profile, tag_ncl2);
    const Icc_reader reader(tag.data);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t coordinates = 0;
    if (!tag.found() || !reader.u32(0, type) || type != tag_ncl2) {
        return false;
    }
    names->set_size(0);
    if (!reader.u32(12, count) || !reader.u32(16, coordinates)) {
        return true;
    }
    const std::string_view prefix = field_text(tag.data, ncl2_prefix, name_field_bytes);
    const std::string_view suffix = field_text(tag.data, ncl2_suffix, name_field_bytes);
    // A record is a 32-byte name, three 16-bit PCS values and one 16-bit value per device
    // coordinate: 46 bytes for four. Widening to 64 bits first keeps a huge coordinate count from
    // wrapping to a small record size; the range check then stops the loop.
    const std::uint64_t colour_bytes = ncl2_colour_head + 2 * static_cast<std::uint64_t>(coordinates);
    for (std::uint64_t c = 0; c < count; ++c) {
        const std::uint64_t offset = ncl2_first + c * colour_bytes;
        if (!reader.has(offset, colour_bytes)) {
            break;
        }
        append_name(names, joined_name(prefix, field_text(tag.data, offset, name_field_bytes), suffix));
    }
    return true;
}

bool read_ncol(const Profile_block& profile, Desc_array_n* names)
{
    const Icc_tag tag = icc_find_tag(profile, tag_ncol);
    const Icc_reader reader(tag.data);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    if (!tag.found() || !reader.u32(0, type) || type != tag_ncol) {
        return false;
    }
    names->set_size(0);
    std::uint64_t offset = ncol_prefix;
    std::string_view prefix;
    std::string_view suffix;
    // The order of these tests matters: each scan_text moves offset past its text, so after the
    // suffix it stands at the first colour.
    if (!reader.u32(12, count) || !scan_text(tag.data, offset, prefix) || !scan_text(tag.data, offset, suffix)) {
        return true;
    }
    const auto channels = static_cast<std::uint64_t>(profile.channel_count());
    // Records have no fixed size here, each being a NUL-terminated name followed by one byte per
    // device channel, so they can only be walked in order.
    for (std::uint32_t c = 0; c < count; ++c) {
        std::string_view root;
        if (!scan_text(tag.data, offset, root) || !reader.has(offset, channels)) {
            break;
        }
        append_name(names, joined_name(prefix, root, suffix));
        offset += channels;
    }
    return true;
}

// The colour a colorant name stands for among the static ones, or null.
const Color_value* static_colour_of(std::string_view name)
{
    const Cval_static_colors& statics = cval_static_colors();
    struct Spelling {
        const Color_value* colour;
        std::array<std::string_view, 5> names;
    };
    const Spelling spellings[] = {
        {&statics.cyan, {"Cyan", "Spektacolor Cyan", "Spektacolor_Cyan"}},
        {&statics.magenta, {"Magenta", "Spektacolor Magenta", "Spektacolor_Magenta"}},
        {&statics.yellow, {"Yellow", "Spektacolor Yellow", "Spektacolor_Yellow", "Gelb"}},
        {&statics.black, {"Black", "Spektacolor Black", "Spektacolor_Black", "Key", "Schwarz"}},
    };
    for (const Spelling& spelling : spellings) {
        for (const std::string_view spelled : spelling.names) {
            // Unused places in the five-name arrays are empty and must be skipped, or an empty
            // colorant name would match cyan.
            if (!spelled.empty() && equal_nocase(name, spelled)) {
                return spelling.colour;
            }
        }
    }
    // Unlike the process inks above, these must match the static colour's own name exactly,
    // including case.
    for (const Color_value* named : {&statics.orange, &statics.green, &statics.violet}) {
        const char* text = cval_name_text(named);
        if (text != nullptr && name == text) {
            return named;
        }
    }
    return nullptr;
}

}  // namespace

// The order of the calls is the priority, and the first tag accepted ends the search. Only the two
// colorant tables supply Lab values; with ncl2 or ncol lab_values stays as it was.
bool colorant_names(const Profile_block& block, Desc_array_n* names, Float3_array* lab_values)
{
    return read_colorant_table(block, tag_clrt, names, lab_values) ||
           read_colorant_table(block, tag_clot, names, lab_values) || read_ncl2(block, names) ||
           read_ncol(block, names);
}

bool colorants_with_previews(const Profile_block& block, Desc_array_n* names, Icc_preview_array* previews,
                             Float3_array* lab_values)
{
    // The tag readers clear the array they fill, whereas this function appends to names, so the
    // names are gathered in a local array first.
    Desc_array_n found;
    if (!colorant_names(block, &found, lab_values)) {
        return false;
    }
    const std::int32_t count = found.size();
    // A named-colour tag can list more entries than a profile can have colorants. Such a list,
    // like an empty one, succeeds but adds neither names nor previews.
    if (count < 1 || count > icc_max_colorants) {
        return true;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        names->add(found[i]);
    }
    if (previews == nullptr) {
        return true;
    }
    Profile_ref copy;
    copy.set_block(Profile_block::from_memory(block.bytes(), nullptr));
    H_icc* to_lab = nullptr;
    // A transform that does not open is not an error; the loop then falls back on static colours
    // or the starting preview.
    if (!cond_ok(icc_open_transform(&copy, nullptr, &to_lab, nullptr, preview_intent, icc_open_16bit, 0, 0, nullptr))) {
        to_lab = nullptr;
    }
    const Cval_static_colors& statics = cval_static_colors();
    const Color_value* fixed[3] = {&statics.orange, &statics.green, &statics.violet};
    // The name count and the profile's channel count may differ; taking the larger keeps ink i
    // inside the span passed on.
    const int channels = std::max(block.channel_count(), static_cast<int>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::array<float, 4> preview{preview_start_ymck[0], preview_start_ymck[1], preview_start_ymck[2],
                                     preview_start_ymck[3]};
        if (to_lab != nullptr) {
            std::array<float, icc_max_colorants> inks{};
            // Ink i alone at 100 with the others at 0 makes the preview show that colorant as a
            // single solid.
            inks[static_cast<std::size_t>(i)] = 100.0F;
            std::array<float, 3> lab{};
            std::array<float, 3> rgb{};
            if (to_lab->channels_to_lab(std::span<const float>(inks.data(), static_cast<std::size_t>(channels)), lab)) {
                (void)cc_default_lab_to_rgb(lab, rgb);
                cc_default_rgb_to_cmyk(rgb, preview);
            }
        } else if (i >= 4 && i <= 6) {
            // Without a transform, the three places after CMYK borrow orange, green and violet by
            // position, whatever their names: i = 5 takes green.
            Cval_four sum{};
            cval_sum_chain(fixed[i - 4], sum);
            preview = sum;
        }
        previews->add(preview);
    }
    icc_drop_transform(&to_lab);
    return true;
}

bool colorant_list(const Profile_block& block, Colorant_list* list, Float3_array* lab_values)
{
    // Cleared before any test, so a false result leaves an empty list and no old entries.
    list->entries.remove_all();
    list->overflow = 0;
    if (lab_values != nullptr) {
        lab_values->set_size(0);
    }
    const Cval_static_colors& statics = cval_static_colors();
    const std::uint32_t space = block.color_space();
    if (space == icc_space_cmy || space == icc_space_cmyk) {
        list->add(&statics.cyan);
        list->add(&statics.magenta);
        list->add(&statics.yellow);
        if (space == icc_space_cmyk) {
            list->add(&statics.black);
        }
        return true;
    }
    if (space == icc_space_gray) {
        list->add(&statics.black);
        return true;
    }
    if (space == icc_space_rgb) {
        list->add_rgb_red();
        list->add_rgb_green();
        list->add_rgb_blue();
        return true;
    }
    // Only n-colour spaces go on to the tags; other spaces end here with false.
    if (icc_nclr_channels(space) == 0) {
        return false;
    }
    Desc_array_n names;
    Icc_preview_array previews;
    if (!colorants_with_previews(block, &names, &previews, lab_values)) {
        return false;
    }
    for (std::int32_t i = 0; i < names.size(); ++i) {
        const std::string_view name(names[i].text_n(), dsc_length_n(&names[i]));
        // A recognised ink is added as the static colour and its computed preview goes unused.
        if (const Color_value* known = static_colour_of(name)) {
            list->add(known);
            continue;
        }
        Color_value named;
        // The index is shared because colorants_with_previews adds one preview for each name it
        // adds.
        const std::array<float, 4>& preview = previews[i];
        cval_init_named_cmyk(&named, name, Cval_four{preview[0], preview[1], preview[2], preview[3]});
        list->add(&named);
    }
    return true;
}

int icc_file_colorants(const String_desc* name, Colorant_list* list)
{
    if (name == nullptr || dsc_length_w(name) == 0) {
        return 0;
    }
    Profile_ref reference(name);
    return icc_profile_colorants(reference, list);
}

// Returns the profile's own nclr_count, whether or not colorant_list could fill the list; pass a
// null list when only the number is wanted.
int icc_profile_colorants(const Profile_ref& reference, Colorant_list* list)
{
    const Profile_block_ptr profile = reference.get_block();
    if (!profile) {
        return 0;
    }
    if (list != nullptr) {
        (void)colorant_list(*profile, list, nullptr);
    }
    return profile->nclr_count();
}

// Separates the outcomes that icc_file_colorants merges: an error code when the profile does not
// load, 0 when its colorants cannot be read, 1 on success. A null list gives 1 without loading
// anything.
Cond_value icc_file_colorant_list(const String_desc* name, Colorant_list* list)
{
    if (list == nullptr) {
        return 1;
    }
    const Profile_block_ptr profile = prof_load(name);
    if (!profile) {
        return zazo_erropiccprof;
    }
    return colorant_list(*profile, list, nullptr) ? 1 : 0;
}
