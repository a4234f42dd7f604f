/*
 * Keeps a colour table in memory under a reference count, answers lookups, edits its rows and
 * columns and saves it as text. Rows come in as copies, so the caller's row stays its own. The
 * edits hold to one value per column: a new column goes into every row, and a replacing row of
 * another length is refused. Saving writes the column names before the data, the order the reader
 * needs. The count is a plain integer without a lock, so threads must not change it at the same
 * time.
 */
#include "color/spotlib/color_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "color/spotlib/library_text_writer_internal.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/text/fao_format.h"

using spotlib_detail::assign;
using spotlib_detail::Replacing_text_file;
using spotlib_detail::view_of;

namespace {

std::unique_ptr<Ctab_row> copy_row(const Ctab_row& row)
{
    auto copy = std::make_unique<Ctab_row>();
    dsc_assign_n(&copy->name, &row.name);
    copy->values.set_size(row.values.size());
    std::copy(row.values.begin(), row.values.end(), copy->values.begin());
    return copy;
}

}  // namespace

Color_table* ctab_new(const String_desc* path)
{
    auto* table = new Color_table;
    dsc_assign_w(&table->path, path);
    table->references = 1;
    return table;
}

Color_table* ctab_add_ref(Color_table* table) noexcept
{
    ++table->references;
    return table;
}

void ctab_release(Color_table** holder) noexcept
{
    // The holder is nulled before the count drops, so it never points at a freed table. Releasing
    // through an already null holder does nothing.
    Color_table* table = *holder;
    *holder = nullptr;
    if (table != nullptr && --table->references <= 0) {
        delete table;
    }
}

void ctab_quote_name(std::string_view name, std::string_view specials, String_desc* out)
{
    std::string text;
    const auto white = [](char c) { return spotlib_detail::is_white(static_cast<unsigned char>(c)); };
    // The empty test comes first because front and back need a character. A name already in
    // parentheses gets a second pair, since the reader strips exactly one: (Gold) is written as
    // ((Gold)) and read back as (Gold).
    if (name.empty() || white(name.front()) || white(name.back()) ||
        name.find_first_of(specials) != std::string_view::npos) {
        text = '"' + std::string(name) + '"';
    } else if (name.find('"') != std::string_view::npos || (name.front() == '(' && name.back() == ')')) {
        text = '(' + std::string(name) + ')';
    } else {
        text = name;
    }
    assign(out, text);
}

Cond_value ctab_write(const Color_table* table)
{
    // A failed save keeps the previous table whole.
    Replacing_text_file out;
    const Cond_value opened = out.open(&table->path);
    if (!cond_ok(opened)) {
        return opened;
    }
    out.line(dsc_is_empty_n(&table->title) ? ctab_untitled : view_of(table->title));
    out.line("Copyright: " + std::string(view_of(table->copyright)));
    for (const String_desc& comment : table->comments) {
        out.line(view_of(comment));
    }
    if (!table->aliases.empty()) {
        out.line("BEGIN_ALIAS_NAMES");
        for (const String_desc& alias : table->aliases) {
            out.line(view_of(alias));
        }
        out.line("END_ALIAS_NAMES");
    }
    if (!table->columns.empty()) {
        // The colon after Sample_ID tells the reader that row names run to a colon, which keeps
        // names with blanks whole.
        std::string format = "Sample_ID\t:";
        for (const String_desc& column : table->columns) {
            format += '\t';
            format += view_of(column);
        }
        out.line("BEGIN_DATA_FORMAT");
        out.line(format);
        out.line("END_DATA_FORMAT");
    }
    if (!table->rows.empty()) {
        out.line("BEGIN_DATA");
        String_desc quoted;
        String_desc number;
        for (const auto& row : table->rows) {
            ctab_quote_name(view_of(row->name), ":", &quoted);
            std::string line(view_of(quoted));
            line += "\t:";
            for (const float value : row->values) {
                fao_format(&number, "!F", value);
                line += '\t';
                line += view_of(number);
            }
            out.line(line);
        }
        out.line("END_DATA");
    }
    return out.finish();
}

Ctab_row* ctab_get_row(Color_table* table, std::int32_t i) noexcept
{
    return i >= 0 && static_cast<std::size_t>(i) < table->rows.size() ? table->rows[static_cast<std::size_t>(i)].get()
                                                                      : nullptr;
}

Ctab_row* ctab_find_row(Color_table* table, std::string_view name, bool exact)
{
    for (const auto& row : table->rows) {
        const std::string_view row_name = view_of(row->name);
        if (exact ? row_name == name : spotlib_detail::equal_nocase_n(row_name, name)) {
            return row.get();
        }
    }
    return nullptr;
}

std::int32_t ctab_find_column(const Color_table* table, std::string_view name)
{
    // Counting down makes the last of several equal names win: for columns A, B, a the name A
    // gives 2.
    for (std::int32_t i = table->columns.size(); i-- > 0;) {
        if (spotlib_detail::equal_nocase_n(view_of(table->columns[i]), name)) {
            return i;
        }
    }
    return -1;
}

void ctab_column_name(const Color_table* table, std::int32_t i, String_desc* out)
{
    if (i >= 0 && i < table->columns.size()) {
        dsc_assign_n(out, &table->columns[i]);
    } else {
        dsc_clear_n(out);
    }
}

std::int32_t ctab_add_column(Color_table* table, std::string_view name, std::int32_t position)
{
    const std::int32_t existing = ctab_find_column(table, name);
    if (existing >= 0) {
        return existing;
    }
    const std::int32_t count = table->columns.size();
    // With 4 columns, -1, 4 and 9 all give 4, the end, while 2 inserts before the third column.
    const std::int32_t at = position < 0 || position >= count ? count : position;
    String_desc column;
    assign(&column, name);
    table->columns.insert_at(at, column);
    for (const auto& row : table->rows) {
        // A row short of values (none is, after a read) still gets its 0 where the column went in.
        row->values.insert_at(std::min(at, row->values.size()), 0.0F);
    }
    return at;
}

void ctab_add_cmyk_columns(Color_table* table)
{
    // Each missing column goes in at 0 and pushes the earlier ones right, so the names are listed
    // backwards to end up as C, M, Y, K. A column that already exists stays where it is.
    for (const std::string_view name : {"CMYK_K", "CMYK_Y", "CMYK_M", "CMYK_C"}) {
        (void)ctab_add_column(table, name, 0);
    }
}

std::unique_ptr<Ctab_row> ctab_new_row(const Color_table* table)
{
    auto row = std::make_unique<Ctab_row>();
    row->values.set_size(table->columns.size());
    return row;
}

Ctab_row* ctab_insert_row(Color_table* table, std::int32_t i, const Ctab_row& row)
{
    const std::size_t count = table->rows.size();
    const std::size_t at = i < 0 || static_cast<std::size_t>(i) > count ? count : static_cast<std::size_t>(i);
    // The copy is made before the list changes, so the row passed in may belong to this table.
    // Moving the pointer in leaves the row at its address, which keeps the result valid.
    auto copy = copy_row(row);
    Ctab_row* result = copy.get();
    table->rows.insert(table->rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
    return result;
}

int ctab_set_row(Color_table* table, std::int32_t i, const Ctab_row& row)
{
    if (i < 0 || static_cast<std::size_t>(i) >= table->rows.size() || row.values.size() != table->columns.size()) {
        return 0;
    }
    // The copy is complete before the old row is freed, so a row may replace itself. Pointers to
    // the old row i dangle afterwards.
    table->rows[static_cast<std::size_t>(i)] = copy_row(row);
    return 1;
}

std::int32_t ctab_remove_row(Color_table* table, std::int32_t i) noexcept
{
    if (i < 0 || static_cast<std::size_t>(i) >= table->rows.size()) {
        return -1;
    }
    table->rows.erase(table->rows.begin() + i);
    return i;
}

std::int32_t ctab_remove_row_ptr(Color_table* table, const Ctab_row* row) noexcept
{
    // The given row is compared by address only and not read, so a pointer the table does not hold
    // simply gives -1.
    for (std::size_t i = table->rows.size(); i-- > 0;) {
        if (table->rows[i].get() == row) {
            return ctab_remove_row(table, static_cast<std::int32_t>(i));
        }
    }
    return -1;
}
