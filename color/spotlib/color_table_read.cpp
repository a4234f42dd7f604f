// Reading colour tables: a line-driven state machine over the text stream. Format errors are collected
// in the table's messages and reading goes on, so one bad row costs only that row.
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "color/spotlib/color_table.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/system/file_stream.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"

using spotlib_detail::assign;
using spotlib_detail::trim;

namespace {

enum class Read_state { title, copyright, sections, aliases, format, data };

constexpr bool is_blank_or_tab(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// The tokens of a text split at tabs and blanks.
std::vector<std::string_view> split_words(std::string_view text)
{
    // The words are views into the text, so the text must outlive them.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank_or_tab(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_blank_or_tab(text[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

std::string_view strip_outer_pair(std::string_view name) noexcept
{
    // Undoes one level of ctab_quote_name and does not trim again, so blanks inside the pair
    // survive. The size test keeps a lone double quote from counting as both ends of a pair.
    if (name.size() >= 2 &&
        ((name.front() == '(' && name.back() == ')') || (name.front() == '"' && name.back() == '"'))) {
        return name.substr(1, name.size() - 2);
    }
    return name;
}

// The values of a table: "," taken as "." as well; a value no float holds is refused.
constexpr Num_real_syntax value_syntax{.decimal_comma = true};

// Takes the trimmed lines of one file in order and fills the table as it goes. A bad line adds a
// message and sets the failure flag but leaves the state alone, so the next line is read in the
// same block. The table is borrowed and its reference count is not touched.
class Table_reader {
public:
    explicit Table_reader(Color_table* table) noexcept : table_(table) {}

    void line(std::string_view text, std::uint32_t number)
    {
        line_number_ = number;
        // The text must not be empty, which ctab_read ensures by skipping blank lines. Comments
        // are taken out before the state is looked at, so one above the title is not mistaken for
        // it.
        if (text.front() == ';') {
            String_desc comment;
            assign(&comment, text);
            table_->comments.add(comment);
            return;
        }
        switch (state_) {
        case Read_state::title:
            assign(&table_->title, text);
            state_ = Read_state::copyright;
            return;
        case Read_state::copyright:
            state_ = Read_state::sections;
            for (const std::string_view head : {"Copyright:", "Copyright :"}) {
                if (text.starts_with(head)) {
                    assign(&table_->copyright, trim(text.substr(head.size())));
                    return;
                }
            }
            section(text);
            return;
        case Read_state::sections:
            section(text);
            return;
        case Read_state::aliases:
            // The search for the equals sign starts at the second character, so an alias needs
            // something before it: Weiss=White is kept, =White is passed over without an error.
            if (text == "END_ALIAS_NAMES") {
                state_ = Read_state::sections;
            } else if (text.find('=', 1) != std::string_view::npos) {
                String_desc alias;
                assign(&alias, text);
                table_->aliases.add(alias);
            }
            return;
        case Read_state::format:
            format(text);
            return;
        case Read_state::data:
            row(text);
            return;
        }
    }

    [[nodiscard]] bool failed() const noexcept { return failed_; }

private:
    void section(std::string_view text)
    {
        // The keywords must match the whole trimmed line, case included. Any other line between
        // blocks is ignored without an error.
        if (text == "BEGIN_ALIAS_NAMES") {
            state_ = Read_state::aliases;
        } else if (text == "BEGIN_DATA_FORMAT") {
            state_ = Read_state::format;
        } else if (text == "BEGIN_DATA") {
            state_ = Read_state::data;
        }
    }

    void format(std::string_view text)
    {
        if (text == "END_DATA_FORMAT") {
            state_ = Read_state::sections;
            return;
        }
        // The flag is set only once a format line has passed its checks, so a line refused below
        // may still be followed by a good one. After a good one, even a second line in the same
        // block is refused.
        if (format_read_) {
            error("\r\nFile !AS(line !UL):more than one DATA_FORMAT-definition");
            return;
        }
        // Every row holds one value per column: a format after data would give the rows read before
        // it fewer values than the columns it names.
        if (data_seen_) {
            error("\r\nFile !AS(line !UL):DATA_FORMAT-definition after BEGIN_DATA-definition");
            return;
        }
        // Blanks are put around each colon so that it becomes a word of its own: Sample_ID:CMYK_C
        // splits into Sample_ID, the colon and CMYK_C, and the columns start at word 2. In
        // Sample_ID CMYK_C the second word is no colon, and they start at word 1.
        std::string spaced;
        for (const char c : text) {
            if (c == ':') {
                spaced += " : ";
            } else {
                spaced += c;
            }
        }
        const std::vector<std::string_view> words = split_words(spaced);
        if (words.empty() || words[0] != "Sample_ID") {
            error("\r\nFile !AS(line !UL):expected \"Sample_ID\" in DATA_FORMAT-definition");
            return;
        }
        if (words.size() < 2) {
            error("\r\nFile !AS(line !UL):expected \":\" in DATA_FORMAT-definition");
            return;
        }
        separated_ = words[1] == ":";
        format_read_ = true;
        for (std::size_t i = separated_ ? 2 : 1; i < words.size(); ++i) {
            String_desc column;
            assign(&column, words[i]);
            table_->columns.add(column);
        }
    }

    void row(std::string_view text)
    {
        if (text == "END_DATA") {
            state_ = Read_state::sections;
            return;
        }
        data_seen_ = true;
        // Without a format there are no columns to hold a row's values.
        if (!format_read_) {
            error("\r\nFile !AS(line !UL):expected DATA_FORMAT-definition before BEGIN_DATA-definition");
            return;
        }
        // In "Opaque White : 0 0 0 0" the colon is at 13, so the name is cut there and the values
        // start at 14. Without a colon, "Red 10 20" is cut at 3. npos is the largest value, so min
        // picks whichever of blank and tab is found; if neither is, the whole line is the name and
        // there are no values.
        std::size_t name_end = separated_ ? text.find(':') : std::string_view::npos;
        std::size_t values_begin = name_end == std::string_view::npos ? name_end : name_end + 1;
        if (name_end == std::string_view::npos) {
            name_end = std::min(text.find(' '), text.find('\t'));
            values_begin = name_end;
        }
        const std::string_view name = trim(text.substr(0, name_end));
        // Tested before the quotes are stripped: a row written with "" as its name is kept with an
        // empty name, while a row beginning with the colon is refused.
        if (name.empty()) {
            error("\r\nFile !AS(line !UL):expected \"Color Name\" in BEGIN_DATA-definition");
            return;
        }
        const std::vector<std::string_view> words =
            values_begin < text.size() ? split_words(text.substr(values_begin)) : std::vector<std::string_view>{};
        const auto columns = static_cast<std::uint32_t>(table_->columns.size());
        if (words.size() != columns) {
            error("\r\nFile !AS(line !UL):expected !UL components but found !UL in DATA-definition", columns,
                  static_cast<std::uint32_t>(words.size()));
            return;
        }
        // The row is filled apart from the table and added only after its last value, so a refused
        // value leaves no partial row behind.
        auto row = std::make_unique<Ctab_row>();
        assign(&row->name, strip_outer_pair(name));
        row->values.set_size(table_->columns.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            // A word that begins with no number reads 0.
            const Num_real value = num_read_real(words[i], value_syntax);
            if (value.status == Num_real_status::refused) {
                error("\r\nFile !AS(line !UL):value beyond the float range or not a number in DATA-definition");
                return;
            }
            row->values[static_cast<std::int32_t>(i)] = value.value;
        }
        table_->rows.push_back(std::move(row));
    }

public:
    template <class... Counts>
    void error(const char* format, Counts... counts)
    {
        String_desc message;
        // Each format must name the path and the line number first, then the extra counts in the
        // order given. The counts are passed as 32-bit unsigned values to suit !UL.
        fao_format(&message, format, &table_->path, line_number_, counts...);
        dsc_append_n(&table_->messages, &message);
        failed_ = true;
    }

    // A line that cannot be read: its number becomes the line of the messages.
    void at_line(std::uint32_t number) noexcept { line_number_ = number; }

private:
    Color_table* table_;
    Read_state state_ = Read_state::title;
    bool separated_ = false;    // the data format had the ":" after "Sample_ID"
    bool format_read_ = false;  // a data-format line gave the columns
    bool data_seen_ = false;    // a data row came, good or bad
    bool failed_ = false;
    std::uint32_t line_number_ = 0;
};

}  // namespace

Cond_value ctab_read(Color_table* table)
{
    // Allocated before the file is opened and without throwing, so a failure becomes a status
    // while the table is still unchanged.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[ctab_line_max + 1]);
    if (!buffer) {
        return zazo_vmgeterr;
    }
    File_stream* raw = nullptr;
    const Cond_value opened = file_stream_open_read(&raw, &table->path, 0);
    if (!cond_ok(opened)) {
        return opened;
    }
    spotlib_detail::Stream_owner stream(raw);
    // Cleared only after the open succeeded, so a file that cannot be opened leaves the table's
    // old contents in place. The columns must go too, since format appends to them.
    dsc_clear_n(&table->messages);
    table->columns.remove_all();
    table->rows.clear();

    Table_reader reader(table);
    spotlib_detail::Record_lines lines(raw, std::span<char>(buffer.get(), ctab_line_max + 1));
    for (;;) {
        std::string_view line;
        const Cond_value status = lines.next(&line);
        if (status == rms_rtb) {
            // The rest of the line is never read as a line of its own: the reading ends here.
            reader.at_line(lines.number());
            reader.error("\r\nFile !AS(line !UL):line longer than !UL bytes",
                         static_cast<std::uint32_t>(ctab_line_max));
            break;
        }
        if (!cond_ok(status)) {
            break;
        }
        const std::string_view text = trim(line);
        if (!text.empty()) {
            reader.line(text, lines.number());
        }
    }
    // Every message begins with CR LF; the first one goes without.
    std::string_view messages = spotlib_detail::view_of(table->messages);
    std::size_t drop = 0;
    while (messages.substr(drop).starts_with("\r\n")) {
        drop += 2;
    }
    if (drop > 0) {
        // The string is a needed copy: messages is a view of the very text being replaced.
        assign(&table->messages, std::string(messages.substr(drop)));
    }
    // A single bad line makes the result 0, although the good rows are already in the table.
    return reader.failed() ? 0 : opened;
}
