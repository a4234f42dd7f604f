/*
 * Turns a special-ink list into a path in the colour-data folder, reads the colour table there,
 * and answers from its rows which names the list holds and which CMYK recipe an ink has. The
 * per-list functions at the end only pick a Spot_ink_list value; the work runs through
 * spot_ink_list_path(), read_table() and one of the two path-based readers. No table is kept here
 * between calls, so each reading call goes through read_table() again. The counts join the name
 * reader with the case-blind comparison in spot_name_in_list().
 */
#include "color/spotconv/spot_ink_lists.h"

#include <array>

#include "color/convdata/colorant_list.h"
#include "color/spotlib/color_table.h"
#include "rtl/system/data_folders.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/text_encoding.h"

namespace {

// Indexed by the value of Spot_ink_list, so the order must follow the enumerators: cold_foil is 3
// and picks coldfoil.vkr. A new enumerator needs its file at the same position.
constexpr std::array<std::u16string_view, 6> list_files{u"white.vkr",    u"varnish.vkr", u"silver.vkr",
                                                        u"coldfoil.vkr", u"contour.vkr", u"perfcut.vkr"};

// The table at the path, read; empty when the path is empty or the file cannot be read as a table.
Ctab_ref read_table(const String_desc* path)
{
    if (path == nullptr || dsc_length_w(path) == 0) {
        return Ctab_ref();
    }
    Ctab_ref table(ctab_new(path));
    if (table == nullptr || !cond_ok(ctab_read(table.get()))) {
        return Ctab_ref();
    }
    return table;
}

int read_names_of(Spot_ink_list list, Desc_array* names)
{
    String_desc path(dsc_type_w);
    spot_ink_list_path(list, &path);
    return spot_read_ink_names(&path, names);
}

int read_cmyk_of(Spot_ink_list list, std::string_view name, Cval_four* ymck)
{
    String_desc path(dsc_type_w);
    spot_ink_list_path(list, &path);
    return spot_read_ink_cmyk(&path, name, ymck);
}

std::int32_t count_listed(Spot_ink_list list, const Colorant_list& colours)
{
    Desc_array names;
    // An unreadable list counts as 0, which the caller cannot tell from a list that matches
    // nothing. The names are read once, before the loop, not once per colour.
    if (read_names_of(list, &names) == 0) {
        return 0;
    }
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < colours.entries.size(); ++i) {
        if (spot_name_in_list(names, cval_name(colours.item(i)))) {
            ++count;
        }
    }
    return count;
}

}  // namespace

std::u16string_view spot_ink_list_file(Spot_ink_list list) noexcept
{
    // at() checks the index, but this function is noexcept: a value outside the enumeration ends
    // the program instead of reaching the caller as an exception.
    return list_files.at(static_cast<std::size_t>(list));
}

void spot_ink_list_path(Spot_ink_list list, String_desc* out)
{
    dir_get_cc_folder(out);
    // A string_view does not promise a terminating null, so the name is copied into a string whose
    // c_str() has one. No separator is put between folder and file name here.
    const std::u16string file(spot_ink_list_file(list));
    dsc_append_cstr_w(out, file.c_str());
}

int spot_read_ink_names(const String_desc* path, Desc_array* names)
{
    if (names == nullptr) {
        return 0;
    }
    const Ctab_ref table = read_table(path);
    if (table == nullptr) {
        return 0;
    }
    // Rows go behind what the array already holds, and duplicates are kept. The table was read
    // before this loop, so a failed read leaves the array as it was.
    for (const auto& row : table->rows) {
        String_desc name(dsc_type_w);
        dsc_decode_ansi_w(&name, &row->name);
        names->insert_at(names->size(), name);
    }
    return 1;
}

int spot_read_ink_cmyk(const String_desc* path, std::string_view name, Cval_four* ymck)
{
    if (name.empty() || ymck == nullptr) {
        return 0;
    }
    const Ctab_ref table = read_table(path);
    if (table == nullptr) {
        return 0;
    }
    // Looked up as C, M, Y, K but handed out as Y, M, C, K, hence the indices 2, 1, 0, 3 below: a
    // row with C 10, M 20, Y 30, K 40 gives {30, 20, 10, 40}.
    const std::array<std::int32_t, 4> columns{
        ctab_find_column(table.get(), "CMYK_C"), ctab_find_column(table.get(), "CMYK_M"),
        ctab_find_column(table.get(), "CMYK_Y"), ctab_find_column(table.get(), "CMYK_K")};
    for (const std::int32_t column : columns) {
        if (column < 0) {
            return 0;
        }
    }
    // Names come as the library's 8-bit text; the table's row names are ANSI as read.
    String_desc wide(dsc_type_w);
    String_desc text_n;
    dsc_view_buf_n(&text_n, name.data(), name.size());
    dsc_decode_utf8_or_ansi_w(&wide, &text_n);
    String_desc ansi;
    dsc_init_encode_ansi_n(&ansi, &wide);
    // The key only views the buffer of `ansi`, which must therefore live until the row has been
    // found.
    const std::string_view key(ansi.text_n() != nullptr ? ansi.text_n() : "", dsc_length_n(&ansi));
    const Ctab_row* row = ctab_find_row(table.get(), key, true);
    if (row == nullptr) {
        return 0;
    }
    // A row may hold fewer values than the table has columns; a value it lacks reads as 0 instead
    // of past the end of the row.
    const auto value = [&](std::int32_t column) { return column < row->values.size() ? row->values[column] : 0.0F; };
    *ymck = Cval_four{value(columns[2]), value(columns[1]), value(columns[0]), value(columns[3])};
    return 1;
}

int spot_read_white_names(Desc_array* names)
{
    return read_names_of(Spot_ink_list::white, names);
}
int spot_read_varnish_names(Desc_array* names)
{
    return read_names_of(Spot_ink_list::varnish, names);
}
int spot_read_silver_names(Desc_array* names)
{
    return read_names_of(Spot_ink_list::silver, names);
}
int spot_read_coldfoil_names(Desc_array* names)
{
    return read_names_of(Spot_ink_list::cold_foil, names);
}
int spot_read_contour_names(Desc_array* names)
{
    return read_names_of(Spot_ink_list::contour, names);
}
int spot_read_perfcut_names(Desc_array* names)
{
    return read_names_of(Spot_ink_list::perfcut, names);
}

int spot_read_white_cmyk(std::string_view name, Cval_four* ymck)
{
    return read_cmyk_of(Spot_ink_list::white, name, ymck);
}
int spot_read_silver_cmyk(std::string_view name, Cval_four* ymck)
{
    return read_cmyk_of(Spot_ink_list::silver, name, ymck);
}
int spot_read_varnish_cmyk(std::string_view name, Cval_four* ymck)
{
    return read_cmyk_of(Spot_ink_list::varnish, name, ymck);
}
int spot_read_coldfoil_cmyk(std::string_view name, Cval_four* ymck)
{
    return read_cmyk_of(Spot_ink_list::cold_foil, name, ymck);
}
int spot_read_contour_cmyk(std::string_view name, Cval_four* ymck)
{
    return read_cmyk_of(Spot_ink_list::contour, name, ymck);
}

bool spot_name_in_list(const Desc_array& names, std::string_view name)
{
    // An empty name matches nothing, even if the list has a row with an empty name.
    if (name.empty()) {
        return false;
    }
    String_desc text_n;
    dsc_view_buf_n(&text_n, name.data(), name.size());
    String_desc wide(dsc_type_w);
    dsc_decode_utf8_or_ansi_w(&wide, &text_n);
    for (const String_desc& entry : names) {
        if (dsc_compare_nocase_w(&entry, &wide) == 0) {
            return true;
        }
    }
    return false;
}

// Each count reads its own list, so a colour whose name is on two lists is counted by both
// functions, and a name that occurs twice among the colours counts twice.
std::int32_t spot_count_white(const Colorant_list& colours)
{
    return count_listed(Spot_ink_list::white, colours);
}
std::int32_t spot_count_varnish(const Colorant_list& colours)
{
    return count_listed(Spot_ink_list::varnish, colours);
}
std::int32_t spot_count_silver(const Colorant_list& colours)
{
    return count_listed(Spot_ink_list::silver, colours);
}
std::int32_t spot_count_coldfoil(const Colorant_list& colours)
{
    return count_listed(Spot_ink_list::cold_foil, colours);
}
