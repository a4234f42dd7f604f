// Bitmaps, icons and cursors: from the files the art is kept in to the resource forms.
#include <limits>

#include "tools/rc/rc_bytes.h"
#include "tools/rc/rc_formats.h"

namespace rc {

namespace {

constexpr std::size_t bmp_file_header_size = 14;
constexpr std::size_t info_header_min = 40;
constexpr std::uint32_t bi_rgb = 0;
constexpr std::uint32_t bi_bitfields = 3;
// Our art is small; anything larger is a mistake in the file, not a picture.
constexpr std::int64_t max_dimension = 4096;
constexpr std::size_t icon_dir_size = 6;
constexpr std::size_t icon_dir_entry_size = 16;
// Bounds the directory loop in read_icon_file, whose count is a 16-bit value taken from the file.
constexpr std::size_t max_images = 64;

// Bytes of one row of pixels, padded to 4 bytes.
std::size_t row_bytes(std::int64_t width, std::uint32_t bits)
{
    // Rounds the bits up to whole 32-bit words. Ten pixels at 24 bits are 240 bits, (240 + 31) /
    // 32 is 8 words, so a row takes 32 bytes.
    return static_cast<std::size_t>((static_cast<std::int64_t>(bits) * width + 31) / 32 * 4);
}

// What the callers need after the check. The height is kept as the header has it: negative for a
// top-down bitmap, doubled for an icon image.
struct Dib_shape {
    std::size_t header_size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bit_count = 0;
    std::size_t palette_bytes = 0;
};

// Checks the info header at the start of `dib` and answers its shape. `rows` is the number of
// pixel rows the header's height stands for.
Dib_shape check_dib_header(const Byte_reader& dib, bool icon)
{
    Dib_shape s;
    s.header_size = dib.u32(0);
    // Image data that is a PNG instead of a DIB ends here as well, since its signature read as a
    // size is far larger than the data.
    if (s.header_size < info_header_min || s.header_size > dib.size()) {
        dib.fail("bitmap info header of unexpected size");
    }
    s.width = dib.i32(4);
    s.height = dib.i32(8);
    const std::uint16_t planes = dib.u16(12);
    s.bit_count = dib.u16(14);
    const std::uint32_t compression = dib.u32(16);
    const std::uint32_t colors_used = dib.u32(32);
    if (planes != 1) {
        dib.fail("bitmap with more than one plane");
    }
    switch (s.bit_count) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        dib.fail("unsupported bit count " + std::to_string(s.bit_count));
    }
    if (compression != bi_rgb && !(compression == bi_bitfields && (s.bit_count == 16 || s.bit_count == 32))) {
        dib.fail("compressed bitmaps are not supported");
    }
    // Widened before the negation because the lowest 32-bit value has no positive counterpart. The
    // limit is doubled since an icon's height counts two sets of rows.
    const std::int64_t h = s.height < 0 ? -static_cast<std::int64_t>(s.height) : s.height;
    if (s.width <= 0 || s.width > max_dimension || h == 0 || h > max_dimension * 2) {
        dib.fail("bitmap size out of range");
    }
    std::size_t colors = colors_used;
    // A zero count stands for the full table at 8 bits or fewer: 8 bits give 256 colours, which is
    // 1024 bytes at 4 bytes each. Above 8 bits zero means no table.
    if (colors == 0 && s.bit_count <= 8) {
        colors = std::size_t{1} << s.bit_count;
    }
    if (s.bit_count <= 8 && colors > (std::size_t{1} << s.bit_count)) {
        dib.fail("colour table larger than the bit count allows");
    }
    s.palette_bytes = colors * 4 + (compression == bi_bitfields ? 12 : 0);
    // Icon images hold the XOR rows and, below them, the 1-bit AND rows: the header's height counts
    // both.
    std::size_t pixels = 0;
    if (icon) {
        if (s.height <= 0 || s.height % 2 != 0) {
            dib.fail("icon image height must be twice the image height");
        }
        const std::int64_t rows = s.height / 2;
        // A 32 x 32 icon at 4 bits has a header height of 64, so rows is 32. The XOR part takes 16
        // * 32 = 512 bytes and the AND part, whose 1-bit rows are padded to 4 bytes, takes 128.
        pixels = row_bytes(s.width, s.bit_count) * static_cast<std::size_t>(rows) +
                 row_bytes(s.width, 1) * static_cast<std::size_t>(rows);
    } else {
        pixels = row_bytes(s.width, s.bit_count) * static_cast<std::size_t>(h);
    }
    // Both calls are made only for their bounds checks, and the spans they return are dropped.
    // Checking the palette first means the second offset is known to lie within the data. Extra
    // bytes after the pixels are accepted.
    dib.range(s.header_size, s.palette_bytes);
    dib.range(s.header_size + s.palette_bytes, pixels);
    return s;
}

}  // namespace

std::vector<std::uint8_t> dib_from_bmp(std::span<const std::uint8_t> file, const std::string& what)
{
    const Byte_reader in(file, what);
    if (in.u8(0) != 'B' || in.u8(1) != 'M') {
        in.fail("not a BMP file");
    }
    // Offset 10 of the file header holds where the pixels start, counted from the start of the
    // file. It is lost with the file header, so it is compared below with the position the DIB
    // itself implies.
    const std::uint32_t bits_offset = in.u32(10);
    const auto dib_span = in.range(bmp_file_header_size, file.size() - std::min(file.size(), bmp_file_header_size));
    const Byte_reader dib(dib_span, what);
    const Dib_shape shape = check_dib_header(dib, false);
    // The pixels must follow the colour table directly: a packed DIB has no offset field.
    if (bits_offset != bmp_file_header_size + shape.header_size + shape.palette_bytes) {
        in.fail("pixel data does not follow the colour table");
    }
    return {dib_span.begin(), dib_span.end()};
}

std::vector<Icon_image> read_icon_file(std::span<const std::uint8_t> file, bool cursor, const std::string& what)
{
    const Byte_reader in(file, what);
    const std::uint16_t type = in.u16(2);
    // The directory starts with a zero word, then the type, then the image count.
    if (in.u16(0) != 0 || type != (cursor ? 2 : 1)) {
        in.fail(cursor ? "not a cursor file" : "not an icon file");
    }
    const std::uint16_t count = in.u16(4);
    if (count == 0 || count > max_images) {
        in.fail("image count out of range");
    }
    std::vector<Icon_image> images;
    for (std::size_t i = 0; i < count; ++i) {
        // The second entry starts at 6 + 16 = 22.
        const std::size_t entry = icon_dir_size + i * icon_dir_entry_size;
        Icon_image image;
        image.color_count = in.u8(entry + 2);
        const std::uint16_t field4 = in.u16(entry + 4);  // planes, or the hot spot's x in a cursor
        const std::uint16_t field6 = in.u16(entry + 6);  // bit count, or the hot spot's y
        const std::uint32_t bytes = in.u32(entry + 8);
        const std::uint32_t offset = in.u32(entry + 12);
        // The entry's offset and size come from the file, so range checks them before the data is
        // used. The reader made from this span also limits the header check to this one image.
        const auto data = in.range(offset, bytes);
        const Byte_reader dib(data, what);
        const Dib_shape shape = check_dib_header(dib, true);
        // Size and bit count are taken from the DIB header and not from the directory entry, where
        // a byte cannot hold 256. The casts lose nothing, as check_dib_header has limited both
        // dimensions.
        image.width = static_cast<std::uint16_t>(shape.width);
        image.height = static_cast<std::uint16_t>(shape.height / 2);
        image.bit_count = shape.bit_count;
        if (cursor) {
            image.hotspot_x = field4;
            image.hotspot_y = field6;
            // The hot spot is a zero-based pixel position, so in a 32 x 32 cursor 31 is the last
            // one accepted.
            if (image.hotspot_x >= image.width || image.hotspot_y >= image.height) {
                in.fail("cursor hot spot outside the image");
            }
        } else {
            image.planes = 1;
        }
        image.dib.assign(data.begin(), data.end());
        images.push_back(std::move(image));
    }
    return images;
}

std::vector<Resource> build_icon_group(const std::vector<Icon_image>& images, bool cursor, const Res_name& name,
                                       std::uint16_t language, std::uint16_t first_id)
{
    std::vector<Resource> out;
    Byte_writer group;
    // The group header mirrors that of the file: a zero word, the type and the count. The entries
    // that follow are 14 bytes each, because they end in a 16-bit resource id where the file has a
    // 32-bit offset.
    group.u16(0);
    group.u16(cursor ? 2 : 1);
    group.u16(static_cast<std::uint32_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Icon_image& image = images[i];
        // Ids must fit 16 bits. With first_id 65535 the first image passes, and the second throws
        // because 65535 > 65535 - 1.
        if (first_id > std::numeric_limits<std::uint16_t>::max() - i) {
            throw Rc_error("too many icon and cursor images");
        }
        const auto id = static_cast<std::uint16_t>(first_id + i);
        Resource r;
        r.type.id = cursor ? rt_cursor : rt_icon;
        r.name.id = id;
        r.language = language;
        Byte_writer data;
        // The hot spot moves from the directory entry to the front of the image data, as the group
        // entry of a cursor has no field for it.
        if (cursor) {
            data.u16(image.hotspot_x);
            data.u16(image.hotspot_y);
        }
        data.raw(image.dib);
        r.data = data.take();
        if (cursor) {
            // Cursor directory entry: 16-bit width and doubled height, planes, bit count.
            group.u16(image.width);
            group.u16(static_cast<std::uint32_t>(image.height) * 2U);
        } else {
            // Icon directory entry: byte width and height (0 means 256), colours, reserved.
            group.u8(image.width >= 256 ? 0 : image.width);
            group.u8(image.height >= 256 ? 0 : image.height);
            group.u8(image.color_count);
            group.u8(0);
        }
        group.u16(1);
        group.u16(image.bit_count);
        // The size is that of the finished resource, so for a cursor it includes the 4 hot spot
        // bytes.
        group.u32(static_cast<std::uint32_t>(r.data.size()));
        // This id ties the entry to the image resource built above and must equal its r.name.id.
        group.u16(id);
        out.push_back(std::move(r));
    }
    // The group comes last and carries the name the caller gave, while the images have only
    // numbers.
    Resource g;
    g.type.id = cursor ? rt_group_cursor : rt_group_icon;
    g.name = name;
    g.language = language;
    g.data = group.take();
    out.push_back(std::move(g));
    return out;
}

}  // namespace rc
