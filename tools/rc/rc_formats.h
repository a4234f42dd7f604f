// The binary forms Windows keeps its resources in, built from the parsed script and art files.
#ifndef LUMORA_TOOLS_RC_RC_FORMATS_H
#define LUMORA_TOOLS_RC_RC_FORMATS_H

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tools/rc/rc_model.h"

namespace rc {

// ---- String tables: 16 strings a block, block id = string id / 16 + 1, each string a 16-bit
// count and its UTF-16 units without a terminator; an absent string has count 0.

using String_table = std::map<std::uint16_t, std::u16string>;

// One RT_STRING resource per block that holds a string, in block order.
std::vector<Resource> build_string_blocks(const String_table& strings, std::uint16_t language);

// ---- Bitmaps: the BMP file without its 14-byte file header (a packed DIB).

// Raises Rc_error (naming `what`) for anything but an uncompressed BMP with a 40-byte or larger
// info header whose pixel rows fit the file.
std::vector<std::uint8_t> dib_from_bmp(std::span<const std::uint8_t> file, const std::string& what);

// ---- Icons and cursors: each image of an .ico or .cur file becomes an RT_ICON or RT_CURSOR
// resource (a cursor's data starts with its hot spot), and the group resource lists them.

struct Icon_image {
    std::uint16_t width = 0;
    std::uint16_t height = 0;  // the image's own height (the DIB header holds twice it)
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 0;
    std::uint8_t color_count = 0;
    std::uint16_t hotspot_x = 0;  // cursors only
    std::uint16_t hotspot_y = 0;
    std::vector<std::uint8_t> dib;  // BITMAPINFOHEADER, colour table, XOR and AND masks
};

// Raises Rc_error for a file that is not an icon (type 1) or cursor (type 2) file as asked, or
// whose images are not DIBs within the file.
std::vector<Icon_image> read_icon_file(std::span<const std::uint8_t> file, bool cursor, const std::string& what);

// The image resources (ids first_id, first_id + 1, ...) followed by the group resource.
std::vector<Resource> build_icon_group(const std::vector<Icon_image>& images, bool cursor, const Res_name& name,
                                       std::uint16_t language, std::uint16_t first_id);

// ---- Version block (VS_VERSIONINFO).

struct Version_value;
struct Version_block;
using Version_node = std::variant<Version_value, Version_block>;

struct Version_value {
    std::u16string key;
    bool is_text = true;
    std::u16string text;               // is_text: stored with a terminator
    std::vector<std::uint16_t> words;  // binary: 16-bit words (a translation is language, code page)
};

struct Version_block {
    std::u16string key;
    std::vector<Version_node> children;
};

struct Version_info {
    std::array<std::uint16_t, 4> file_version{};
    std::array<std::uint16_t, 4> product_version{};
    std::uint32_t flags_mask = 0;
    std::uint32_t flags = 0;
    std::uint32_t os = 0;
    std::uint32_t type = 0;
    std::uint32_t subtype = 0;
    std::vector<Version_block> blocks;  // "StringFileInfo", "VarFileInfo"
};

// Raises Rc_error when a part outgrows the 16-bit lengths of the format.
std::vector<std::uint8_t> build_version_block(const Version_info& info);

// ---- Dialog templates (DLGTEMPLATEEX).

// A class, title or menu: an ordinal (0xFFFF then the number) or a text.
struct Sz_or_ord {
    bool is_ordinal = false;
    std::uint16_t ordinal = 0;
    std::u16string text;
};

struct Dialog_control {
    std::uint32_t help_id = 0;
    std::uint32_t ex_style = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    std::uint32_t id = 0;
    Sz_or_ord window_class;
    Sz_or_ord title;
};

// The dialog style bit (DS_SETFONT) that puts the font after the caption; the parser sets it when a
// script names a font, the writer reads it.
inline constexpr std::uint32_t ds_setfont = 0x40;

struct Dialog {
    std::uint32_t help_id = 0;
    std::uint32_t ex_style = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    Sz_or_ord menu;
    Sz_or_ord window_class;
    std::u16string caption;
    bool has_font = false;
    std::uint16_t point_size = 0;
    std::uint16_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t charset = 0;
    std::u16string typeface;
    std::vector<Dialog_control> controls;
};

std::vector<std::uint8_t> build_dialog(const Dialog& dialog);

}  // namespace rc

#endif  // LUMORA_TOOLS_RC_RC_FORMATS_H
