// Bitmaps and cursors from DIB resources. Both are process-wide shared objects: the plug-in loads
// its toolbar icons and cursor and never frees them, and the viewer compares icon handles, so one
// object serves every load of the same resource.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "le_reader.h"
#include "resources_internal.h"
#include "win/resources.h"

namespace win {

// A DIB copied out of its module, so the handle outlives the module.
struct Bitmap_object {
    std::vector<std::uint8_t> dib;
    std::size_t bits_offset = 0;
    LONG width = 0;
    LONG height = 0;
    LONG row_bytes = 0;
    WORD bit_count = 0;
};

struct Cursor_object {
    WORD hotspot_x = 0;
    WORD hotspot_y = 0;
    Bitmap_object image;  // the XOR rows and the AND mask below them
};

namespace {

constexpr std::uint32_t info_header_min = 40;
constexpr std::uint32_t bi_rgb = 0;
constexpr std::uint32_t bi_bitfields = 3;
constexpr std::int32_t max_dimension = 16384;
constexpr std::size_t cursor_group_header = 6;
constexpr std::size_t cursor_group_entry = 14;
constexpr WORD preferred_cursor_size = 32;

// Checks a packed DIB (info header, colour table, pixel rows, and for an icon image the AND mask)
// and fills the object. False when anything lies outside the data.
bool parse_dib(std::span<const std::uint8_t> bytes, bool with_mask, Bitmap_object& out)
{
    const detail::Le_reader dib(bytes);
    std::uint32_t header_size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t colors_used = 0;
    if (!dib.u32(0, header_size) || header_size < info_header_min || !dib.i32(4, width) || !dib.i32(8, height) ||
        !dib.u16(12, planes) || !dib.u16(14, bits) || !dib.u32(16, compression) || !dib.u32(32, colors_used)) {
        return false;
    }
    const bool known_bits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool plain = compression == bi_rgb || (compression == bi_bitfields && (bits == 16 || bits == 32));
    if (planes != 1 || !known_bits || !plain || width <= 0 || width > max_dimension || height == 0 ||
        height < -max_dimension || height > max_dimension) {
        return false;
    }
    std::int32_t rows = height < 0 ? -height : height;
    if (with_mask) {
        if (height < 0 || rows % 2 != 0) {
            return false;
        }
        rows /= 2;
    }
    std::size_t colors = colors_used;
    if (bits <= 8) {
        if (colors == 0) {
            colors = std::size_t{1} << bits;
        }
        if (colors > (std::size_t{1} << bits)) {
            return false;
        }
    } else if (colors > 256) {
        return false;
    }
    const std::size_t palette = colors * 4 + (compression == bi_bitfields ? 12 : 0);
    const auto row_bytes = static_cast<std::size_t>((std::int64_t{bits} * width + 31) / 32 * 4);
    const auto mask_row_bytes = static_cast<std::size_t>((std::int64_t{width} + 31) / 32 * 4);
    const std::size_t pixels =
        row_bytes * static_cast<std::size_t>(rows) + (with_mask ? mask_row_bytes * static_cast<std::size_t>(rows) : 0);
    if (!dib.has(header_size, palette) || !dib.has(header_size + palette, pixels)) {
        return false;
    }
    out.dib.assign(bytes.begin(), bytes.end());
    out.bits_offset = header_size + palette;
    out.width = width;
    out.height = rows;
    out.row_bytes = static_cast<LONG>(row_bytes);
    out.bit_count = bits;
    return true;
}

// The shared objects, keyed by the resource they came from. A module could be unloaded and another
// mapped where it was, so a cached object is reused only while its bytes still match.
template <class Object>
class Object_cache {
public:
    template <class Make>
    const Object* get(const Resource_entry& entry, Make make)
    {
        const std::span<const std::uint8_t> bytes = detail::entry_bytes(entry);
        std::lock_guard guard(lock_);
        auto& slot = objects_[{entry.data, entry.size}];
        if (slot != nullptr && std::equal(bytes.begin(), bytes.end(), slot->first.begin(), slot->first.end())) {
            return &slot->second;
        }
        auto made = std::make_unique<std::pair<std::vector<std::uint8_t>, Object>>();
        if (!make(made->second)) {
            return nullptr;
        }
        made->first.assign(bytes.begin(), bytes.end());
        // An object handed out before stays valid: replaced ones are kept, not freed.
        if (slot != nullptr) {
            retired_.push_back(std::move(slot));
        }
        slot = std::move(made);
        return &slot->second;
    }

private:
    std::mutex lock_;
    std::map<std::pair<const std::uint8_t*, std::uint32_t>,
             std::unique_ptr<std::pair<std::vector<std::uint8_t>, Object>>>
        objects_;
    std::vector<std::unique_ptr<std::pair<std::vector<std::uint8_t>, Object>>> retired_;
};

Object_cache<Bitmap_object>& bitmap_cache()
{
    static Object_cache<Bitmap_object> cache;
    return cache;
}

Object_cache<Cursor_object>& cursor_cache()
{
    static Object_cache<Cursor_object> cache;
    return cache;
}

const Resource_entry* find(HMODULE module, const char* name, WORD type)
{
    detail::Res_key name_key;
    if (!detail::res_key_from(name, name_key)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return detail::find_entry(module, detail::Res_key{true, type, {}}, name_key);
}

// The cursor id a group names: its 32 by 32 image, else its first.
bool pick_cursor(std::span<const std::uint8_t> group_bytes, WORD& id)
{
    const detail::Le_reader group(group_bytes);
    std::uint16_t reserved = 1;
    std::uint16_t type = 0;
    std::uint16_t count = 0;
    if (!group.u16(0, reserved) || !group.u16(2, type) || !group.u16(4, count) || reserved != 0 || type != 2 ||
        count == 0) {
        return false;
    }
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = cursor_group_header + i * cursor_group_entry;
        std::uint16_t width = 0;
        std::uint16_t entry_id = 0;
        if (!group.u16(entry, width) || !group.u16(entry + 12, entry_id)) {
            return false;
        }
        if (!found || width == preferred_cursor_size) {
            id = entry_id;
            found = true;
        }
        if (width == preferred_cursor_size) {
            break;
        }
    }
    return found;
}

}  // namespace

HBITMAP LoadBitmapA(HMODULE module, const char* name)
{
    const Resource_entry* entry = find(module, name, 2);
    if (entry == nullptr) {
        return nullptr;
    }
    const Bitmap_object* bitmap = bitmap_cache().get(
        *entry, [&](Bitmap_object& out) { return parse_dib(detail::entry_bytes(*entry), false, out); });
    if (bitmap == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
    }
    return bitmap;
}

HCURSOR LoadCursorA(HMODULE module, const char* name)
{
    const Resource_entry* group = find(module, name, 12);
    if (group == nullptr) {
        return nullptr;
    }
    WORD id = 0;
    if (!pick_cursor(detail::entry_bytes(*group), id)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const Resource_entry* image = find(module, MAKEINTRESOURCEA(id), 1);
    if (image == nullptr) {
        return nullptr;
    }
    const Cursor_object* cursor = cursor_cache().get(*image, [&](Cursor_object& out) {
        const detail::Le_reader data(detail::entry_bytes(*image));
        std::span<const std::uint8_t> dib;
        return data.u16(0, out.hotspot_x) && data.u16(2, out.hotspot_y) && data.range(4, data.size() - 4, dib) &&
               parse_dib(dib, true, out.image) && out.hotspot_x < out.image.width && out.hotspot_y < out.image.height;
    });
    if (cursor == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
    }
    return cursor;
}

int GetObjectW(HBITMAP bitmap, int size, BITMAP* out)
{
    if (bitmap == nullptr || out == nullptr || size < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    out->bmType = 0;
    out->bmWidth = bitmap->width;
    out->bmHeight = bitmap->height;
    out->bmWidthBytes = bitmap->row_bytes;
    out->bmPlanes = 1;
    out->bmBitsPixel = bitmap->bit_count;
    out->bmBits = bitmap->dib.data() + bitmap->bits_offset;
    return static_cast<int>(sizeof(BITMAP));
}

}  // namespace win
