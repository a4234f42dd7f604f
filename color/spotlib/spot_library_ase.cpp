// Swatch exchange files (.ase): a big-endian header ("ASEF", version 1.0, block count) and blocks of a
// type word, a 32-bit length of the bytes after it, and the block's data. Colour blocks hold a
// terminated UTF-16 name, a four-character colour model, its values as IEEE singles and a colour type;
// group blocks hold a name; group ends hold nothing.
//
// The reader walks the file in memory through the bounds-checked reader and leaves every block by its
// stored length, so a damaged name or value inside one block cannot move the walk elsewhere. The
// swatches it reads wait until the walk reached the last block; a block that does not fit in the bytes
// read, or that cannot be read, refuses the file, which then gives the library nothing.
#include "color/spotlib/spot_library.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "color/convdata/default_conversions.h"
#include "color/icc/icc_reader.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/system/file_handle.h"
#include "rtl/system/file_replace.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

constexpr std::array<std::uint8_t, 4> ase_signature = {'A', 'S', 'E', 'F'};
constexpr std::uint16_t ase_version_major = 1;
constexpr std::uint16_t ase_version_minor = 0;
constexpr std::uint64_t ase_header_bytes = 12;     // signature, two version words, block count
constexpr std::uint64_t ase_block_head_bytes = 6;  // type word and length
constexpr std::uint16_t ase_block_colour = 0x0001;
constexpr std::uint16_t ase_block_group_start = 0xC001;
constexpr std::uint16_t ase_block_group_end = 0xC002;
constexpr std::uint16_t ase_colour_type_spot = 1;
// A file is read whole; its size must fit the 32-bit sizes the file layer reads and writes.
constexpr std::uint64_t ase_max_file_bytes = 0xFFFFFFFFULL;
// The name length word counts the terminator too.
constexpr std::size_t ase_max_name_units = 0xFFFE;
// A colour block's bytes besides its name: name length, terminator, model, three values, colour type.
constexpr std::uint32_t ase_lab_block_fixed_bytes = 22;

constexpr float tint_solid = 100.0F;

// The colour models the reader knows, with their value counts.
enum class Ase_model { lab, cmyk, rgb, gray };
struct Ase_model_entry {
    std::array<char, 4> tag;
    Ase_model model;
    std::uint32_t values;
    const char16_t* label;  // as messages name the model
};
constexpr std::array<Ase_model_entry, 4> ase_models = {{
    {{'L', 'A', 'B', ' '}, Ase_model::lab, 3, u"Lab"},
    {{'C', 'M', 'Y', 'K'}, Ase_model::cmyk, 4, u"CMYK"},
    {{'R', 'G', 'B', ' '}, Ase_model::rgb, 3, u"RGB"},
    {{'G', 'r', 'a', 'y'}, Ase_model::gray, 1, u"Gray"},
}};

constexpr const char16_t* msg_not_swatch_exchange = u"file !AS is not a swatch exchange file";
constexpr const char16_t* msg_block_past_end = u"file !AS; block !UL does not fit in the file";
constexpr const char16_t* msg_block_damaged = u"file !AS; block !UL: its name or values run past its length";
constexpr const char16_t* msg_unknown_block = u"file !AS; block !UL: unknown block type !XL";
constexpr const char16_t* msg_unknown_model = u"file !AS; block !UL: unknown colour model \"!AS\"";
constexpr const char16_t* msg_nested_group = u"file !AS; block !UL: a group starts inside group \"!AS\"";
constexpr const char16_t* msg_stray_group_end = u"file !AS; block !UL: a group ends outside a group";
constexpr const char16_t* msg_no_transform =
    u"file !AS; swatch \"!AS\" skipped: no device transform for its !AS values";
constexpr const char16_t* msg_not_a_number = u"file !AS; swatch \"!AS\" skipped: a value is not a finite number";

String_desc literal(const char16_t* text)
{
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, text, std::char_traits<char16_t>::length(text));
    return view;
}

String_desc wide_text(std::u16string_view text)
{
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, text.data(), text.size());
    String_desc owned(dsc_type_w);
    dsc_assign_w(&owned, &view);
    return owned;
}

// The whole file, or nothing when it cannot be read whole.
std::optional<std::vector<std::uint8_t>> read_whole_file(const String_desc* path)
{
    File_handle* raw = nullptr;
    if (!cond_ok(file_open(&raw, path, file_flag_read))) {
        return std::nullopt;
    }
    const std::unique_ptr<File_handle, decltype(&file_close)> file(raw, &file_close);
    const std::int64_t size = file_get_size(file.get());
    if (size < 0 || static_cast<std::uint64_t>(size) > ase_max_file_bytes) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!bytes.empty() && !cond_ok(file_read(file.get(), bytes.data(), static_cast<std::uint32_t>(bytes.size())))) {
        return std::nullopt;
    }
    return bytes;
}

class Ase_parser {
public:
    Ase_parser(CSpotcolorGradFileBase* library, const String_desc* path, std::span<const std::uint8_t> bytes)
        : library_(library), path_(path), file_(bytes)
    {
    }

    // A swatch read, waiting to go into the library: its ink's name as the lookup takes it, and its
    // 100 % record.
    struct Swatch {
        std::string name;
        CSpotTint record;
    };

    // True with every block read; false, with the reason in the library's error text, for a file that
    // is not a swatch exchange file or whose walk ended early.
    bool run()
    {
        std::uint32_t count = 0;
        const auto signature = file_.range(0, ase_signature.size());
        if (!signature || !std::equal(signature->begin(), signature->end(), ase_signature.begin()) ||
            !file_.u32(8, count)) {
            message(msg_not_swatch_exchange);
            return false;
        }
        std::uint64_t at = ase_header_bytes;
        for (std::uint32_t index = 0; index < count; ++index) {
            std::uint16_t type = 0;
            std::uint32_t length = 0;
            if (!file_.u16(at, type) || !file_.u32(at + 2, length) || !file_.has(at + ase_block_head_bytes, length)) {
                message(msg_block_past_end, index);
                return false;
            }
            const Icc_reader block(*file_.range(at + ase_block_head_bytes, length));
            if (!read_block(block, type, index)) {
                return false;
            }
            at += ase_block_head_bytes + length;
        }
        return true;
    }

    // The swatches read, in the file's order.
    [[nodiscard]] const std::vector<Swatch>& swatches() const noexcept { return swatches_; }

private:
    // False when the walk ends here.
    bool read_block(const Icc_reader& block, std::uint16_t type, std::uint32_t index)
    {
        switch (type) {
        case ase_block_group_start: {
            if (group_open_) {
                const String_desc group = wide_text(group_);
                message(msg_nested_group, index, &group);
                return false;
            }
            std::uint64_t at = 0;
            if (!read_name(block, &at, &group_)) {
                message(msg_block_damaged, index);
                return false;
            }
            group_open_ = true;
            return true;
        }
        case ase_block_group_end:
            if (!group_open_) {
                message(msg_stray_group_end, index);
                return false;
            }
            group_open_ = false;
            group_.clear();
            return true;
        case ase_block_colour:
            return read_colour(block, index);
        default:
            message(msg_unknown_block, index, static_cast<std::uint32_t>(type));
            return false;
        }
    }

    // The name at *at (length word, units, terminator dropped); *at moves past it.
    static bool read_name(const Icc_reader& block, std::uint64_t* at, std::u16string* name)
    {
        std::uint16_t units = 0;
        if (!block.u16(*at, units)) {
            return false;
        }
        const auto bytes = block.range(*at + 2, 2ULL * units);
        if (!bytes) {
            return false;
        }
        std::u16string text;
        for (std::size_t i = 0; i < units; ++i) {
            const auto unit = static_cast<char16_t>(((*bytes)[2 * i] << 8) | (*bytes)[2 * i + 1]);
            if (unit == 0) {
                break;
            }
            text.push_back(unit);
        }
        *name = std::move(text);
        *at += 2 + 2ULL * units;
        return true;
    }

    bool read_colour(const Icc_reader& block, std::uint32_t index)
    {
        std::uint64_t at = 0;
        std::u16string colour_name;
        if (!read_name(block, &at, &colour_name)) {
            message(msg_block_damaged, index);
            return false;
        }
        const auto model_bytes = block.range(at, 4);
        if (!model_bytes) {
            message(msg_block_damaged, index);
            return false;
        }
        at += 4;
        const Ase_model_entry* model = nullptr;
        for (const Ase_model_entry& entry : ase_models) {
            if (std::equal(entry.tag.begin(), entry.tag.end(), model_bytes->begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
                model = &entry;
            }
        }
        if (model == nullptr) {
            String_desc tag_view;
            dsc_view_buf_n(&tag_view, reinterpret_cast<const char*>(model_bytes->data()), model_bytes->size());
            String_desc tag_text(dsc_type_w);
            (void)dsc_decode_ansi_w(&tag_text, &tag_view);
            message(msg_unknown_model, index, &tag_text);
            return false;
        }
        std::array<float, 4> values{};
        for (std::uint32_t i = 0; i < model->values; ++i) {
            std::uint32_t word = 0;
            if (!block.u32(at + 4ULL * i, word)) {
                message(msg_block_damaged, index);
                return false;
            }
            values[i] = std::bit_cast<float>(word);
        }

        std::u16string ink_name = colour_name;
        if (group_open_ && !group_.empty()) {
            ink_name = group_ + u": " + colour_name;
        }
        const String_desc ink_name_w = wide_text(ink_name);
        // The values are checked as read and as kept, scaled: a value a float holds may not hold once
        // scaled (an L of 3e37 is an L* of infinity).
        const std::array<float, 4> scaled = scaled_values(*model, values);
        for (std::uint32_t i = 0; i < model->values; ++i) {
            if (!std::isfinite(values[i]) || !std::isfinite(scaled[i])) {
                message(msg_not_a_number, &ink_name_w);
                return true;
            }
        }
        CSpotTint record;
        if (!colour_record(*model, scaled, &record)) {
            const String_desc label = literal(model->label);
            message(msg_no_transform, &ink_name_w, &label);
            return true;
        }
        // The name reaches the lookup as terminated text; it holds no NUL, which ends a name above.
        // ANSI where it holds the name, else UTF-8, so that the lookup decodes the name read.
        swatches_.push_back({spotlib_detail::encode_name(ink_name_w), record});
        return true;
    }

    // A swatch's values in the units the library keeps: L* 0..100 with a* and b* as they are, C, M, Y,
    // K in percent, R, G, B 0..255, and a gray level (0 black to 1 white) as black ink in percent, its
    // complement kept within 0..100.
    static std::array<float, 4> scaled_values(const Ase_model_entry& model, const std::array<float, 4>& values)
    {
        switch (model.model) {
        case Ase_model::lab:
            return {values[0] * 100.0F, values[1], values[2], 0.0F};
        case Ase_model::cmyk:
            return {values[0] * 100.0F, values[1] * 100.0F, values[2] * 100.0F, values[3] * 100.0F};
        case Ase_model::rgb:
            return {values[0] * 255.0F, values[1] * 255.0F, values[2] * 255.0F, 0.0F};
        case Ase_model::gray:
            return {std::clamp((1.0F - values[0]) * 100.0F, 0.0F, 100.0F), 0.0F, 0.0F, 0.0F};
        }
        return {};
    }

    // The 100 % record of a swatch's scaled values; false for a device colour without a device
    // transform.
    bool colour_record(const Ase_model_entry& model, const std::array<float, 4>& scaled, CSpotTint* record) const
    {
        if (model.model == Ase_model::lab) {
            const std::array<float, 3> lab = {scaled[0], scaled[1], scaled[2]};
            record->SetLab(lab);
            return true;
        }
        H_icc_s* transform = library_->DeviceTransform();
        if (transform == nullptr) {
            return false;
        }
        // C, M, Y, K in percent, as the device transform reads them.
        std::array<float, 32> device{};
        switch (model.model) {
        case Ase_model::cmyk:
            std::copy(scaled.begin(), scaled.end(), device.begin());
            break;
        case Ase_model::rgb: {
            const std::array<float, 3> rgb = {scaled[0], scaled[1], scaled[2]};
            std::array<float, 4> ymck{};
            cc_default_rgb_to_cmyk(rgb, ymck);
            device[0] = ymck[2];
            device[1] = ymck[1];
            device[2] = ymck[0];
            device[3] = ymck[3];
            break;
        }
        case Ase_model::gray:
            device[3] = scaled[0];
            break;
        case Ase_model::lab:
            break;
        }
        return slib_tint_from_device_color(record, transform, device) == slib_device_color_stored;
    }

    template <class... Args>
    void message(const char16_t* format, const Args&... args)
    {
        String_desc text(dsc_type_w);
        fao_format_w(&text, format, path_, args...);
        if (!dsc_is_empty_w(&library_->error_text)) {
            const String_desc separator = literal(u"\r\n");
            dsc_append_w(&library_->error_text, &separator);
        }
        dsc_append_w(&library_->error_text, &text);
    }

    CSpotcolorGradFileBase* library_;
    const String_desc* path_;
    Icc_reader file_;
    bool group_open_ = false;
    std::u16string group_;
    std::vector<Swatch> swatches_;
};

struct Ase_swatch {
    const CSpotInk* ink;
    const CSpotTint* solid;
    std::size_t name_units;
};

void put_u16(std::vector<std::uint8_t>* out, std::uint16_t value)
{
    out->push_back(static_cast<std::uint8_t>(value >> 8));
    out->push_back(static_cast<std::uint8_t>(value));
}

void put_u32(std::vector<std::uint8_t>* out, std::uint32_t value)
{
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
    put_u16(out, static_cast<std::uint16_t>(value));
}

}  // namespace

bool CSpotcolorGradFileBase::ReadAse(const String_desc* path)
{
    const std::optional<std::vector<std::uint8_t>> bytes = read_whole_file(path);
    if (!bytes) {
        fao_format_msg_w(&error_text, zazo_errreafil);
        return false;
    }
    Ase_parser parser(this, path, *bytes);
    if (!parser.run()) {
        return false;
    }
    for (const Ase_parser::Swatch& swatch : parser.swatches()) {
        CSpotInk* ink = FindOrAppendSpot(swatch.name.c_str());
        bool created = false;
        CSpotTint* entry = ink->FindOrInsertTint(tint_solid, &created);
        entry->Assign(swatch.record);
        entry->SetTint(tint_solid);
    }
    dsc_assign_w(&file_path, path);
    return true;
}

bool CSpotcolorGradFileBase::WriteAse(const String_desc* path) const
{
    std::vector<Ase_swatch> swatches;
    std::uint64_t total = ase_header_bytes;
    for (const CSpotInk& ink : spots) {
        for (const CSpotTint& entry : ink.tints) {
            if (std::fabs(entry.GetTint() - tint_solid) <= slib_tint_tolerance) {
                const std::size_t units = std::min(dsc_length_w(&ink.name), ase_max_name_units);
                swatches.push_back({&ink, &entry, units});
                total += ase_block_head_bytes + 2ULL * units + ase_lab_block_fixed_bytes;
                break;
            }
        }
    }
    if (total > ase_max_file_bytes) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(total));
    bytes.insert(bytes.end(), ase_signature.begin(), ase_signature.end());
    put_u16(&bytes, ase_version_major);
    put_u16(&bytes, ase_version_minor);
    put_u32(&bytes, static_cast<std::uint32_t>(swatches.size()));
    for (const Ase_swatch& swatch : swatches) {
        put_u16(&bytes, ase_block_colour);
        put_u32(&bytes, static_cast<std::uint32_t>(2 * swatch.name_units + ase_lab_block_fixed_bytes));
        put_u16(&bytes, static_cast<std::uint16_t>(swatch.name_units + 1));
        const char16_t* units = swatch.name_units == 0 ? nullptr : swatch.ink->name.text_w();
        for (std::size_t i = 0; i < swatch.name_units; ++i) {
            put_u16(&bytes, static_cast<std::uint16_t>(units[i]));
        }
        put_u16(&bytes, 0);
        bytes.insert(bytes.end(), ase_models[0].tag.begin(), ase_models[0].tag.end());
        std::array<float, 3> lab{};
        swatch.solid->GetLab(lab);
        put_u32(&bytes, std::bit_cast<std::uint32_t>(lab[0] / 100.0F));
        put_u32(&bytes, std::bit_cast<std::uint32_t>(lab[1]));
        put_u32(&bytes, std::bit_cast<std::uint32_t>(lab[2]));
        put_u16(&bytes, ase_colour_type_spot);
    }

    return cond_ok(file_replace_contents(path, bytes.data(), bytes.size()));
}
