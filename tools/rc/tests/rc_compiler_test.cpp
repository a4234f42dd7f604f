// The resource compiler: each resource form checked byte for byte where it is ours to define, and
// from the reading side (VerQueryValueW) where Windows defines it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/rc/rc_emit.h"
#include "tools/rc/rc_model.h"
#include "tools/rc/rc_parser.h"
#include "win/version.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compiles a script against files held in memory. The folder is fixed to "art", so a script naming
// "logo.bmp" needs the map key "art/logo.bmp". A path not in the map raises Rc_error, as the
// File_loader contract asks, which lets tests provoke an unreadable file by leaving it out.
rc::Compiled_script compile(const std::string& source, const std::map<std::string, Bytes>& files = {})
{
    const rc::File_loader load = [&](const std::string& path) {
        const auto found = files.find(path);
        if (found == files.end()) {
            throw rc::Rc_error(path + ": cannot be read");
        }
        return found->second;
    };
    return rc::compile_script(source, "test.rc", "art", load);
}

// Gives the message of the first Rc_error. The directory is emitted as well, so faults raised at
// that later stage are caught too. When nothing is raised the answer is "no error", which then
// fails the caller's substring check and shows up in its output.
std::string compile_error(const std::string& source, const std::map<std::string, Bytes>& files = {})
{
    try {
        const auto compiled = compile(source, files);
        rc::emit_directory(compiled.resources, "test.rc");
    } catch (const rc::Rc_error& error) {
        return error.what();
    }
    return "no error";
}

// Matches numeric types and names only, so resources of a named type such as STAMP have to be
// reached by index. Language is not compared: the first match wins. The reference points into the
// script passed in, which must outlive it.
const rc::Resource& find(const rc::Compiled_script& s, std::uint16_t type, std::uint16_t id)
{
    for (const rc::Resource& r : s.resources) {
        if (!r.type.is_name() && r.type.id == type && !r.name.is_name() && r.name.id == id) {
            return r;
        }
    }
    // Throwing ends the test with a failure, where a reference to nothing could not be returned.
    throw std::runtime_error("resource not compiled");
}

std::uint16_t u16_at(const Bytes& b, std::size_t at)
{
    // Low byte first. The checked at() makes a read past the end throw and fail the test when a
    // resource comes out shorter than expected.
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::uint32_t u32_at(const Bytes& b, std::size_t at)
{
    return u16_at(b, at) | (static_cast<std::uint32_t>(u16_at(b, at + 2)) << 16);
}

void put16(Bytes& b, std::uint32_t v)
{
    // Little-endian, the order of the file formats built here; the casts drop the higher bits.
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// BITMAPINFOHEADER of a bottom-up image.
void put_info_header(Bytes& b, std::int32_t width, std::int32_t height, std::uint16_t bits,
                     std::uint32_t compression = 0)
{
    // The header's own size: 4 + 4 + 4 + 2 + 2 + 4 bytes up to the compression field, then five
    // 4-byte fields, make 40.
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, bits);
    put32(b, compression);
    // Image size, the two resolutions and the two colour counts. A zero count of used colours
    // means the full table for the bit depth, so a 1-bit image has two entries and a 24-bit one
    // has none.
    for (int i = 0; i < 5; ++i) {
        put32(b, 0);
    }
}

Bytes make_bmp(std::int32_t width, std::int32_t height, std::uint32_t compression = 0)
{
    // Rows are padded to 4 bytes: a width of 3 gives (72 + 31) / 32 * 4 = 12 bytes for 9 bytes of
    // pixels. A 3 by 2 image is therefore 14 + 40 + 24 = 78 bytes long.
    const std::size_t row = static_cast<std::size_t>((24 * width + 31) / 32 * 4);
    Bytes b{'B', 'M'};
    put32(b, static_cast<std::uint32_t>(14 + 40 + row * static_cast<std::size_t>(height)));
    put32(b, 0);
    // Pixels start right after the two headers, at 54, as there is no colour table.
    put32(b, 14 + 40);
    put_info_header(b, width, height, 24, compression);
    for (std::size_t i = 0; i < row * static_cast<std::size_t>(height); ++i) {
        // Neighbouring bytes differ, so a comparison notices data that is shifted or cut.
        b.push_back(static_cast<std::uint8_t>(i * 7));
    }
    return b;
}

// A one-image icon (type 1) or cursor (type 2) file of a 1-bit 32 by 32 image.
Bytes make_icon_file(std::uint16_t type, std::uint16_t hot_x = 0, std::uint16_t hot_y = 0)
{
    Bytes image;
    // The height is doubled because the colour rows and the mask rows are stored in one image, 32
    // of each.
    put_info_header(image, 32, 64, 1);
    // The two colour table entries a 1-bit image needs, black and white.
    put32(image, 0x000000);
    put32(image, 0xFFFFFF);
    // 32 rows of 4 bytes for the colours and as many for the mask: 256 bytes, which brings the
    // image to 40 + 8 + 256 = 304.
    for (int i = 0; i < 32 * 4 * 2; ++i) {
        image.push_back(static_cast<std::uint8_t>(i));
    }
    Bytes b;
    put16(b, 0);
    put16(b, type);
    put16(b, 1);
    // The single directory entry: width, height, number of colours and a reserved zero. The height
    // here is that of the visible image, not the doubled one.
    b.push_back(32);
    b.push_back(32);
    b.push_back(2);
    b.push_back(0);
    // These two fields hold the hot spot in a cursor file, but planes and bits per pixel in an
    // icon file.
    put16(b, type == 2 ? hot_x : 1);
    put16(b, type == 2 ? hot_y : 1);
    put32(b, static_cast<std::uint32_t>(image.size()));
    // The image follows the 6-byte file header and one 16-byte entry, so it starts at 22, the
    // offset the tests slice from.
    put32(b, 6 + 16);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

Bytes text_bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(RcStringTable, BlocksHoldSixteenCountedStringsPerLanguage)
{
    // The literal is split after \x9C because the escape would otherwise take the letters "be" as
    // further hex digits. Ids 17 and 16 are given out of order, and id 17 contains a doubled quote
    // and backslash escapes for the script compiler to resolve.
    const auto s = compile(
        "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
        "STRINGTABLE\nBEGIN\n  1 \"\xC3\x9C"
        "ber\"\n  17, \"a\"\"b\\r\\n\"\n  16 \"x\"\nEND\n"
        "STRINGTABLE LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL { 1 \"n\" }\n");
    ASSERT_EQ(s.resources.size(), 3U);
    // Blocks come by language, then by block.
    EXPECT_EQ(s.resources[0].language, 0x0000);
    // Sixteen 2-byte counts and the one unit of "n": strings carry no terminator.
    EXPECT_EQ(s.resources[0].data.size(), 16U * 2 + 1 * 2);

    const rc::Resource& first = s.resources[1];
    EXPECT_EQ(first.type.id, rc::rt_string);
    EXPECT_EQ(first.name.id, 1);
    EXPECT_EQ(first.language, 0x0407);
    ASSERT_EQ(first.data.size(), 16U * 2 + 4 * 2);
    EXPECT_EQ(u16_at(first.data, 0), 0);  // id 0 absent
    // Id 1 has its count at 2 and its four units at 4 to 11, which puts the count of id 2 at 12.
    EXPECT_EQ(u16_at(first.data, 2), 4);
    EXPECT_EQ(u16_at(first.data, 4), 0x00DC);  // U+00DC from UTF-8
    EXPECT_EQ(u16_at(first.data, 6), u'b');
    EXPECT_EQ(u16_at(first.data, 12), 0);  // id 2 absent

    const rc::Resource& second = s.resources[2];
    EXPECT_EQ(second.name.id, 2);  // ids 16 to 31
    EXPECT_EQ(u16_at(second.data, 0), 1);
    EXPECT_EQ(u16_at(second.data, 2), u'x');
    // Id 16 takes 2 bytes of count and 2 of text, so id 17 starts at 4 and its units at 6; the
    // quote is the second unit, at 8, and the carriage return the fourth, at 12.
    EXPECT_EQ(u16_at(second.data, 4), 5);  // a " b CR LF
    EXPECT_EQ(u16_at(second.data, 8), u'"');
    EXPECT_EQ(u16_at(second.data, 12), u'\r');
}

TEST(RcVersionInfo, BlockReadsBackThroughVerQueryValue)
{
    const auto s = compile(
        "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
        "VS_VERSION_INFO VERSIONINFO\n"
        " FILEVERSION 3,0,8,0\n PRODUCTVERSION 3,0,8,1\n FILEFLAGSMASK VS_FFI_FILEFLAGSMASK\n"
        " FILEFLAGS VS_FF_SPECIALBUILD\n FILEOS VOS_NT_WINDOWS32\n FILETYPE VFT_DLL\n FILESUBTYPE VFT2_UNKNOWN\n"
        "BEGIN\n"
        "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"000004b0\"\n    BEGIN\n"
        "      VALUE \"ProductVersion\", \"3.0.8.0\"\n      VALUE \"SpecialBuild\", \" Build 1\"\n"
        "      VALUE \"Comments\", \"\"\n"
        "    END\n  END\n"
        "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x0, 1200\n  END\n"
        "END\n");
    // The script names the resource VS_VERSION_INFO without defining it, and it must still come
    // out as number 1.
    const rc::Resource& r = find(s, rc::rt_version, 1);
    EXPECT_EQ(r.language, 0x0407);
    // The root's length covers all its children, hence the whole resource.
    EXPECT_EQ(u16_at(r.data, 0), r.data.size());

    // A byte vector promises no 4-byte alignment, which the structures read below need, so the
    // block is copied into 32-bit words, with the size rounded up.
    std::vector<std::uint32_t> aligned((r.data.size() + 3) / 4);
    std::memcpy(aligned.data(), r.data.data(), r.data.size());
    const void* value = nullptr;
    win::UINT length = 0;

    // The path "\" asks for the root's value, the fixed information.
    ASSERT_TRUE(win::VerQueryValueW(aligned.data(), u"\\", &value, &length));
    ASSERT_EQ(length, sizeof(win::VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const win::VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
    // Each pair of version numbers is packed high word first: 3,0 gives 0x00030000 and 8,1 gives
    // 0x00080001.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000U);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00080000U);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00080001U);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3FU);
    EXPECT_EQ(fixed->dwFileFlags, 0x20U);
    EXPECT_EQ(fixed->dwFileOS, 0x40004U);
    EXPECT_EQ(fixed->dwFileType, 2U);

    // The script spells this key 000004b0; the query uses capitals, as key lookup ignores case.
    ASSERT_TRUE(win::VerQueryValueW(aligned.data(), u"\\StringFileInfo\\000004B0\\SpecialBuild", &value, &length));
    // Eight units, the leading space included, and the terminator.
    EXPECT_EQ(length, 9U);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u" Build 1");
    ASSERT_TRUE(win::VerQueryValueW(aligned.data(), u"\\StringFileInfo\\000004B0\\Comments", &value, &length));
    // An empty text still has its terminator as a value.
    EXPECT_EQ(length, 1U);

    ASSERT_TRUE(win::VerQueryValueW(aligned.data(), u"\\VarFileInfo\\Translation", &value, &length));
    // Binary values are measured in bytes, so two words give 4, where a text would be counted in
    // units.
    ASSERT_EQ(length, 4U);
    std::uint16_t pair[2];
    std::memcpy(pair, value, sizeof pair);
    EXPECT_EQ(pair[0], 0x0000);
    EXPECT_EQ(pair[1], 1200);

    // A string table for a language the script does not have must not be found.
    EXPECT_FALSE(win::VerQueryValueW(aligned.data(), u"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length));
}

TEST(RcBitmap, KeepsTheDibWithoutTheFileHeader)
{
    const Bytes bmp = make_bmp(3, 2);
    // One file is used twice, under a number that comes from #define and under a name. MOVEABLE is
    // a memory option that must be accepted without ending up in the data.
    const auto s = compile("#define IDB_LOGO 105\nIDB_LOGO BITMAP \"logo.bmp\"\nLOGO BITMAP MOVEABLE \"logo.bmp\"\n",
                           {{"art/logo.bmp", bmp}});
    const rc::Resource& r = find(s, rc::rt_bitmap, 105);
    // Only the 14-byte file header goes: 64 of the 78 bytes remain.
    EXPECT_EQ(r.data, Bytes(bmp.begin() + 14, bmp.end()));
    ASSERT_EQ(s.resources.size(), 2U);
    EXPECT_EQ(s.resources[1].name.name, u"LOGO");
    // The input list gets an entry for each statement that reads a file, so repeats stay.
    EXPECT_EQ(s.inputs, (std::vector<std::string>{"art/logo.bmp", "art/logo.bmp"}));
}

TEST(RcBitmap, RefusesFilesThatAreNotPlainBitmaps)
{
    // Each case starts from a valid image and spoils one property, so that no other check can
    // explain the refusal.
    Bytes not_bmp = make_bmp(3, 2);
    not_bmp[0] = 'X';
    Bytes short_rows = make_bmp(3, 2);
    short_rows.resize(short_rows.size() - 1);
    Bytes header_only = make_bmp(3, 2);
    // Twenty bytes hold the file header and just 6 bytes of the info header.
    header_only.resize(20);
    Bytes gap = make_bmp(3, 2);
    // Byte 10 is the low byte of the pixel offset, which was 54.
    gap[10] = 60;  // pixels claimed 6 bytes after the header
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"not a BMP", not_bmp},
        {"truncated rows", short_rows},
        {"run-length compressed", make_bmp(3, 2, 1)},
        {"pixels not after the colour table", gap},
        {"header only", header_only},
    };
    for (const auto& c : cases) {
        // Only the file's path is looked for, so the wording of the messages may change freely;
        // "no error" does not contain it and fails the case.
        const std::string error = compile_error("1 BITMAP \"bad.bmp\"\n", {{"art/bad.bmp", c.file}});
        EXPECT_NE(error.find("art/bad.bmp"), std::string::npos) << c.what << ": " << error;
    }
}

TEST(RcIconsAndCursors, ImagesShareOneIdSequenceAndGroupsListThem)
{
    const Bytes icon = make_icon_file(1);
    const Bytes cursor = make_icon_file(2, 7, 30);
    // Images are numbered in script order across icons and cursors: 1 and 2 for the two icons, 3
    // for the cursor. Using the same icon file twice still gives two images.
    const auto s = compile("117 ICON \"a.ico\"\n118 ICON \"a.ico\"\n121 CURSOR \"c.cur\"\n",
                           {{"art/a.ico", icon}, {"art/c.cur", cursor}});
    const Bytes dib(icon.begin() + 22, icon.end());
    EXPECT_EQ(find(s, rc::rt_icon, 1).data, dib);
    EXPECT_EQ(find(s, rc::rt_icon, 2).data, dib);

    const Bytes& group = find(s, rc::rt_group_icon, 118).data;
    // A group entry is the file's 16-byte entry with the 4-byte offset replaced by a 2-byte image
    // id, so it takes 14 bytes after the 6-byte header.
    ASSERT_EQ(group.size(), 6U + 14);
    EXPECT_EQ(u16_at(group, 2), 1);  // icons
    EXPECT_EQ(group[6], 32);
    EXPECT_EQ(group[8], 2);           // colours
    EXPECT_EQ(u16_at(group, 12), 1);  // bits
    EXPECT_EQ(u32_at(group, 14), dib.size());
    EXPECT_EQ(u16_at(group, 18), 2);  // the image's id

    const Bytes& image = find(s, rc::rt_cursor, 3).data;
    EXPECT_EQ(u16_at(image, 0), 7);  // hot spot first
    EXPECT_EQ(u16_at(image, 2), 30);
    // The hot spot takes 4 bytes ahead of the image, which is otherwise unchanged.
    EXPECT_EQ(Bytes(image.begin() + 4, image.end()), Bytes(cursor.begin() + 22, cursor.end()));

    const Bytes& cursors = find(s, rc::rt_group_cursor, 121).data;
    ASSERT_EQ(cursors.size(), 6U + 14);
    EXPECT_EQ(u16_at(cursors, 2), 2);
    // Cursor entries use 16 bits each for width and height, where icon entries use one byte each
    // plus the colour count.
    EXPECT_EQ(u16_at(cursors, 6), 32);
    EXPECT_EQ(u16_at(cursors, 8), 64);  // doubled height, as cursor directories store it
    // The size includes the hot spot: 304 + 4 = 308.
    EXPECT_EQ(u32_at(cursors, 14), image.size());
    EXPECT_EQ(u16_at(cursors, 18), 3);

    // An icon file under CURSOR is refused by the type in its header, and a hot spot at x = 40
    // because the image is only 32 wide.
    EXPECT_NE(compile_error("1 CURSOR \"a.ico\"\n", {{"art/a.ico", icon}}).find("not a cursor file"),
              std::string::npos);
    EXPECT_NE(compile_error("1 CURSOR \"c.cur\"\n", {{"art/c.cur", make_icon_file(2, 40, 0)}}).find("hot spot"),
              std::string::npos);
}

TEST(RcDialog, ExtendedTemplateWithImplicitStyles)
{
    const auto s = compile(
        "LANGUAGE 7, 1\n"
        "113 DIALOGEX 0, 0, 300, 230\n"
        "STYLE DS_MODALFRAME | WS_POPUP | WS_SYSMENU\n"
        "CAPTION \"\xC3\x9C"
        "ber\"\n"
        "FONT 8, \"MS Shell Dlg\", 400, 0, 0x1\n"
        "BEGIN\n"
        "  CONTROL 119, IDC_STATIC, \"Static\", SS_BITMAP, 18, 7, 267, 38\n"
        "  DEFPUSHBUTTON \"OK\", IDOK, 124, 212, 50, 14\n"
        "  LTEXT \"Version:\", 1032, 18, 54, 28, 8, NOT WS_GROUP\n"
        "  EDITTEXT 1001, 8, 78, 344, 184, ES_MULTILINE | ES_READONLY\n"
        "  ICON \"\", 1014, 191, 17, 20, 20\n"
        "END\n");
    const Bytes& d = find(s, rc::rt_dialog, 113).data;
    // The language is the sublanguage shifted left by 10 plus the primary one: 1 * 1024 + 7 =
    // 0x0407.
    EXPECT_EQ(find(s, rc::rt_dialog, 113).language, 0x0407);
    // Version 1 followed by 0xFFFF marks the extended template.
    EXPECT_EQ(u16_at(d, 0), 1);
    EXPECT_EQ(u16_at(d, 2), 0xFFFF);
    // The last two bits, the caption and font styles, are not in the STYLE statement; CAPTION and
    // FONT bring them in.
    EXPECT_EQ(u32_at(d, 12), 0x80000000U | 0x00080000U | 0x80U | 0x00C00000U | 0x40U);
    EXPECT_EQ(u16_at(d, 16), 5);  // controls
    EXPECT_EQ(u16_at(d, 22), 300);
    EXPECT_EQ(u16_at(d, 26), 0);       // no menu
    EXPECT_EQ(u16_at(d, 28), 0);       // default class
    EXPECT_EQ(u16_at(d, 30), 0x00DC);  // caption
    // The caption is four units and a terminator from offset 30, so the font data starts at 30 +
    // 10 = 40.
    EXPECT_EQ(u16_at(d, 40), 8);       // point size after the caption's terminator
    EXPECT_EQ(u16_at(d, 42), 400);
    EXPECT_EQ(d[45], 1);  // charset

    // Walk the controls: each starts on a 4-byte boundary with help id, styles, place, id, class,
    // title and a creation-data count.
    std::size_t at = 46 + 13 * 2;  // typeface "MS Shell Dlg" and its terminator
    struct Seen {
        std::uint32_t style;
        std::uint32_t id;
        std::uint16_t class_ordinal;
        std::uint16_t title_first;
        std::uint16_t title_second;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < 5; ++i) {
        // Rounds up to a multiple of 4, as 74 to 76. Padding comes before a control, not after it,
        // so the walk can end exactly at the template's size.
        at = (at + 3) & ~std::size_t{3};
        // Within a control the help id is at 0, the extended style at 4, the style at 8, four
        // 16-bit coordinates from 12 and the 32-bit id at 20.
        Seen c{u32_at(d, at + 8), u32_at(d, at + 20), 0, 0, 0};
        // 0xFFFF says the class is an ordinal and not a name, which fixes the title's place at 28.
        EXPECT_EQ(u16_at(d, at + 24), 0xFFFF);
        c.class_ordinal = u16_at(d, at + 26);
        c.title_first = u16_at(d, at + 28);
        c.title_second = u16_at(d, at + 30);
        std::size_t p = at + 28;
        // A title is either 0xFFFF and an ordinal, 4 bytes in all, or text up to a zero unit; an
        // empty text is just that unit.
        if (c.title_first == 0xFFFF) {
            p += 4;
        } else {
            while (u16_at(d, p) != 0) {
                p += 2;
            }
            p += 2;
        }
        EXPECT_EQ(u16_at(d, p), 0);  // no creation data
        at = p + 2;
        seen.push_back(c);
    }
    // Nothing may be left over after the last control.
    EXPECT_EQ(at, d.size());
    // The child and visible styles, which every control here gets without the script asking.
    constexpr std::uint32_t child_visible = 0x50000000;
    EXPECT_EQ(seen[0].style, child_visible | 0x0EU);
    // IDC_STATIC is -1 and must fill all 32 bits of the id.
    EXPECT_EQ(seen[0].id, 0xFFFFFFFFU);
    EXPECT_EQ(seen[0].title_first, 0xFFFF);  // the bitmap by ordinal
    EXPECT_EQ(seen[0].title_second, 119);
    EXPECT_EQ(seen[1].style, child_visible | 0x00010000U | 0x01U);  // tab stop, default button
    EXPECT_EQ(seen[1].class_ordinal, 0x80);
    EXPECT_EQ(seen[1].title_first, u'O');
    EXPECT_EQ(seen[2].style, child_visible);  // NOT WS_GROUP takes the static's default group away
    EXPECT_EQ(seen[2].class_ordinal, 0x82);
    // The border and the tab stop are the implicit styles of EDITTEXT; the other two bits come
    // from the script.
    EXPECT_EQ(seen[3].style, child_visible | 0x00800000U | 0x00010000U | 0x04U | 0x800U);
    EXPECT_EQ(seen[3].class_ordinal, 0x81);
    EXPECT_EQ(seen[3].title_first, 0);  // an edit control has no text
    EXPECT_EQ(seen[4].style, child_visible | 0x03U);
}

TEST(RcCustomTypes, NamedAndNumberedTypesKeepTheFileBytes)
{
    const Bytes stamp = text_bytes("q\r\n/GS0 gs\r\nQ\r\n");
    // The third statement writes the type in lower case and names an empty file, which is valid
    // and gives a resource without data.
    const auto s = compile("126 STAMP \"s.txt\"\n2 RT_MANIFEST \"m.xml\"\n130 stamp \"empty.txt\"\n",
                           {{"art/s.txt", stamp}, {"art/m.xml", text_bytes("<x/>")}, {"art/empty.txt", {}}});
    ASSERT_EQ(s.resources.size(), 3U);
    EXPECT_EQ(s.resources[0].type.name, u"STAMP");
    EXPECT_EQ(s.resources[0].name.id, 126);
    // Line ends in the file must come through untouched.
    EXPECT_EQ(s.resources[0].data, stamp);
    EXPECT_EQ(s.resources[0].language, 0x0409);  // the default language
    EXPECT_EQ(find(s, rc::rt_manifest, 2).data, text_bytes("<x/>"));
    EXPECT_EQ(s.resources[2].type.name, u"STAMP");  // type names are upper-cased
    EXPECT_TRUE(s.resources[2].data.empty());

    const std::string source = rc::emit_directory(s.resources, "test.rc");
    // The emitted text is only searched for the directory's name and the type's literal, so its
    // layout is free to change.
    EXPECT_NE(source.find("LumoraResourceDirectory"), std::string::npos);
    EXPECT_NE(source.find("u\"STAMP\""), std::string::npos);
    EXPECT_EQ(source.find(".lumora.version"), std::string::npos);  // no version block here
}

TEST(RcErrors, FaultsNameTheFileLineOrInput)
{
    const struct {
        std::string source;
        std::string expected;
    } cases[] = {
        {"STRINGTABLE BEGIN 1 \"a\" 1 \"b\" END", "string 1 defined twice"},
        {"1 STAMP \"s.txt\"\n1 STAMP \"s.txt\"", "test.rc:2: resource defined twice"},
        {"1 DIALOG 0, 0, 10, 10 BEGIN END", "DIALOG is not supported"},
        {"#include \"resource.h\"", "#include is not supported"},
        {"STRINGTABLE BEGIN 1 \"\xFF\" END", "not UTF-8"},
        {"STRINGTABLE BEGIN\n1 \"abc\nEND", "test.rc:2: line break inside a string"},
        {"1 STAMP \"missing.txt\"", "art/missing.txt: cannot be read"},
        {"1 VERSIONINFO BEGIN VALUE \"x\", 1 END", "expected BLOCK"},
        {"\n\n1 BITMAP", "test.rc:3: expected a string"},
        {"1 DIALOGEX 0, 0, 10, 10 BEGIN LTEXT \"a\", 1, 0, 0, 70000, 8 END", "coordinate out of range"},
        {"STRINGTABLE BEGIN WS_NOSUCH \"a\" END", "unknown name WS_NOSUCH"},
        {"1 VERSIONINFO BEGIN END\n2 VERSIONINFO BEGIN END", "more than one VERSIONINFO"},
        {"/* open comment", "unterminated comment"},
    };
    for (const auto& c : cases) {
        // Only s.txt is supplied, so the case naming missing.txt ends in the loader's own error.
        const std::string error = compile_error(c.source, {{"art/s.txt", text_bytes("x")}});
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.source << " -> " << error;
    }
}

}  // namespace
