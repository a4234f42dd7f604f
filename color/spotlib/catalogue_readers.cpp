#include "color/spotlib/catalogue_readers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "color/spotlib/color_catalogue_internal.h"
#include "color/spotlib/color_table.h"
#include "color/spotlib/library_text_writer_internal.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/system/file_stream.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

using spotlib_detail::assign;
using spotlib_detail::catalogue_state;
using spotlib_detail::msg_line_too_long;
using spotlib_detail::msg_number_refused;
using spotlib_detail::trim;
using spotlib_detail::view_of;

namespace {

// The LCh hue's degrees to radians, in single precision as the files' values are.
constexpr float degrees_to_radians = 0.017453292F;

// The markers of the Illustrator export.
constexpr std::string_view ai_custom_color = "%%CMYKCustomColor";
// Both markers are searched with contains, but the number offsets below count from the start of
// the line.
constexpr std::string_view ai_continuation = "%%+";
// Where a colour line's numbers start: after the marker, or after the marker's ":".
constexpr std::size_t ai_numbers_at = 17;
// The length of "%%+", so the numbers are read from the character right after it.
constexpr std::size_t ai_continuation_numbers_at = 3;

// The data types of an .lcp device block: "CMYK" and "CMY " as 32-bit signatures.
constexpr long lcp_type_cmyk = 0x434D594B;
constexpr long lcp_type_cmy = 0x434D5920;

// One text file being read into the catalogue: its lines, and the colours and description fields it
// gives, which reach the catalogue only when the reading ends without the file being refused. A
// refused file (a line longer than catalogue_line_max, a value no float holds) leaves the catalogue
// as it was, with the reason and the line in its messages.
class Catalogue_text_file {
public:
    // Clearing the messages here means that a text found there after the reading belongs to this
    // file and not to an earlier one.
    explicit Catalogue_text_file(const String_desc* path) : path_(*path) { dsc_clear_w(&catalogue_state().messages); }

    // The open's status.
    [[nodiscard]] Cond_value open()
    {
        // The stream is owned by stream_ before the status is looked at, so a failed open needs no
        // clean-up by the caller. lines_ gets its value only here, which is why next may not be
        // called earlier.
        File_stream* raw = nullptr;
        const Cond_value status = file_stream_open_read(&raw, &path_, 0);
        stream_.reset(raw);
        lines_.emplace(raw, buffer_);
        return status;
    }
    // 1 with the next line, else the stream's status (rms_eof at the end); 0 once the file is refused.
    [[nodiscard]] Cond_value next(std::string_view* line)
    {
        // A record too big for the buffer comes back as rms_rtb. It is turned into a refusal of
        // the whole file, as a cut line could yield a wrong name or wrong numbers.
        const Cond_value status = lines_->next(line);
        if (status == rms_rtb) {
            return refuse(msg_line_too_long, static_cast<std::uint32_t>(catalogue_line_max));
        }
        return status;
    }
    // The numbers separated by white space from the start of the text (num_read_real) into `out`;
    // values the text does not supply stay 0. False, the file refused, for a value no float holds.
    [[nodiscard]] bool read_numbers(std::string_view text, std::span<float> out)
    {
        // Zeroing first gives short lists a defined result: "10 20" read into four values gives
        // 10, 20, 0, 0.
        std::fill(out.begin(), out.end(), 0.0F);
        for (float& value : out) {
            const Num_real number = num_read_real(text);
            if (number.status == Num_real_status::refused) {
                refuse(msg_number_refused);
                return false;
            }
            // Running out of numbers is no error. The loop ends, and text behind the last number
            // that was wanted is never looked at.
            if (number.status == Num_real_status::none) {
                break;
            }
            value = number.value;
            // Drops exactly the characters the number took, so the next round starts right behind
            // it.
            text.remove_prefix(number.used);
        }
        return true;
    }
    // Cyan, magenta, yellow and black (0..1) read from the text as percent, stored Y, M, C, K; false
    // as read_numbers, and for a fraction whose percentage no float holds.
    [[nodiscard]] bool unit_cmyk_as_percent(std::string_view text, Cval_four* ymck)
    {
        std::array<float, 4> cmyk{};
        if (!read_numbers(text, cmyk)) {
            return false;
        }
        // A fraction can fit a float while its percentage does not: 1e37 is finite, but times 100
        // it passes the float limit of about 3.4e38. All four are tested before *ymck is written,
        // so a refusal leaves it untouched.
        for (const float fraction : cmyk) {
            if (!std::isfinite(fraction * 100.0F)) {
                refuse(msg_number_refused);
                return false;
            }
        }
        *ymck = Cval_four{cmyk[2] * 100.0F, cmyk[1] * 100.0F, cmyk[0] * 100.0F, cmyk[3] * 100.0F};
        return true;
    }

    // Copies the name, because callers pass a view into the current line, whose storage is not
    // theirs to keep once the next line is read.
    void add_cmyk(std::string_view name, const Cval_four& ymck) { colours_.push_back({std::string(name), ymck}); }
    void set_title(std::string_view title) { title_ = std::string(title); }
    void set_copyright(std::string_view copyright) { copyright_ = std::string(copyright); }
    [[nodiscard]] std::size_t taken() const noexcept { return colours_.size(); }

    // The reader's status, after the file's colours and description went into the catalogue; 0 for a
    // refused file, which gave the catalogue nothing.
    [[nodiscard]] Cond_value finish(Cond_value status)
    {
        // A refusal outranks whatever status the caller passes. Readers may therefore just leave
        // their loop after one and call finish with a status that still reads as success.
        if (refused_) {
            return 0;
        }
        Color_catalogue& c = catalogue_state();
        dsc_assign_w(&c.path, &path_);
        assign(&c.copyright, copyright_);
        if (title_) {
            assign(&c.title, *title_);
        }
        // Colours go in by file order, which matters if a name occurs twice. The result of each
        // single add does not affect the status.
        for (const Pending_colour& colour : colours_) {
            (void)book_add_cmyk(colour.name, colour.ymck);
        }
        return status;
    }

private:
    // One colour waiting for finish, in percent. It owns its name.
    struct Pending_colour {
        std::string name;
        Cval_four ymck;
    };

    // Fills the message with the path, the current line number and then the counts that message
    // takes. It returns 0 so that a caller can pass the refusal straight on as its own status.
    template <class... Counts>
    Cond_value refuse(const char16_t* message, Counts... counts)
    {
        refused_ = true;
        fao_format_w(&catalogue_state().messages, message, &path_, lines_->number(), counts...);
        return 0;
    }

    const String_desc path_;
    // Declared before buffer_ and lines_ on purpose: members are destroyed in reverse order, so
    // the line reader goes before the buffer and the stream it was built on.
    spotlib_detail::Stream_owner stream_;
    std::array<char, catalogue_line_max + 1> buffer_{};
    std::optional<spotlib_detail::Record_lines> lines_;
    std::vector<Pending_colour> colours_;
    // Optional, to tell a file that names no title from one whose title is empty, such as
    // "%%Title: ()".
    std::optional<std::string> title_;
    std::string copyright_;
    bool refused_ = false;
};

bool contains(std::string_view line, std::string_view marker) noexcept
{
    // Case matters, and the marker may stand anywhere in the line.
    return line.find(marker) != std::string_view::npos;
}

// Toward zero, saturated to the int range; NaN gives 0.
int truncate_percent(float value) noexcept
{
    // Converting NaN or an out-of-range float to int is undefined in C++, so these cases are
    // settled before the cast. In range, 49.9 gives 49 and -0.5 gives 0.
    if (std::isnan(value)) {
        return 0;
    }
    // The largest int, 2147483647, rounds up to 2147483648 as a float. The test must be >= because
    // that rounded value itself no longer fits an int.
    if (value >= static_cast<float>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<float>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

// What a colour line gave.
enum class Colour_line_result { none, colour, refused };

// One colour line of the Illustrator block: none when the line is too short to hold its numbers.
Colour_line_result ai_colour(Catalogue_text_file& file, std::string_view line, bool first_line)
{
    // A first line "%%CMYKCustomColor: 0.1 0 0 0 (Sky)" has its numbers from index 18, behind the
    // colon at 17; a "%%+" line has them from index 3.
    std::size_t at = ai_continuation_numbers_at;
    if (first_line) {
        at = ai_numbers_at;
        if (line.size() > at && line[at] == ':') {
            ++at;
        }
    }
    if (line.size() <= at) {
        return Colour_line_result::none;  // nothing where the numbers should start
    }
    Cval_four ymck{};
    if (!file.unit_cmyk_as_percent(line.substr(at), &ymck)) {
        return Colour_line_result::refused;
    }
    std::string_view name = line;
    // The name runs from the first "(" to the last ")", so inner parentheses survive: "(Blue
    // (dark))" gives "Blue (dark)". Cutting the end first keeps the position of the opening one
    // valid. Without parentheses the whole line is the name.
    const std::size_t close = name.rfind(')');
    if (close != std::string_view::npos) {
        name = name.substr(0, close);
    }
    const std::size_t open = name.find('(');
    if (open != std::string_view::npos) {
        name = name.substr(open + 1);
    }
    file.add_cmyk(name, ymck);
    return Colour_line_result::colour;
}

// One colour line of the .lcp block: none when it gives no colour.
Colour_line_result lcp_colour(Catalogue_text_file& file, std::string_view line, bool with_black)
{
    constexpr std::string_view equals = " = ";
    // Only a provisional place for the equals sign, since a quoted name may contain " = " itself.
    std::size_t eq = line.find(equals);
    if (eq == std::string_view::npos) {
        return Colour_line_result::none;
    }
    std::string_view name;
    const std::size_t quote = line.find('"');
    if (quote != std::string_view::npos && quote < eq) {
        const std::size_t closing = line.find('"', quote + 1);
        if (closing == std::string_view::npos) {
            return Colour_line_result::none;  // a name whose quote never closes names nothing
        }
        name = line.substr(quote + 1, closing - quote - 1);
        // The " = " found first lay inside the quoted name, so the search is repeated behind the
        // closing quote. In "A = B" = "10 20 30 40" the first hit is at index 2, the closing quote
        // at 6 and the real equals sign at 7.
        if (closing > eq) {
            eq = line.find(equals, closing + 1);
            if (eq == std::string_view::npos) {
                return Colour_line_result::none;
            }
        }
    } else {
        // An unquoted name is the first word of the line, with leading white space skipped.
        const std::string_view rest = line.substr(line.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos
                                                      ? line.size()
                                                      : line.find_first_not_of(" \t\n\v\f\r"));
        name = rest.substr(0, rest.find_first_of(" \t\n\v\f\r"));
    }
    const std::size_t open = line.find('"', eq + equals.size());
    // A missing opening quote is carried over into close, so the one test below covers both
    // quotes.
    const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
    if (close == std::string_view::npos) {
        return Colour_line_result::none;
    }
    // Without black only three numbers are read and the fourth stays 0. The values are kept as
    // they stand, without the factor of 100 that unit_cmyk_as_percent applies.
    std::array<float, 4> cmyk{};
    if (!file.read_numbers(line.substr(open + 1, close - open - 1),
                           std::span<float>(cmyk.data(), with_black ? 4 : 3))) {
        return Colour_line_result::refused;
    }
    file.add_cmyk(name, Cval_four{cmyk[2], cmyk[1], cmyk[0], cmyk[3]});
    return Colour_line_result::colour;
}

// "<word> = <number>": the number, or 0 when the line has none.
long lcp_number(std::string_view line)
{
    // The 0 for a missing or unreadable number needs no separate error path: book_read_lcp accepts
    // neither a count below 1 nor a data type of 0, so it stops in both cases.
    const std::size_t eq = line.find(" = ");
    if (eq == std::string_view::npos) {
        return 0;
    }
    String_desc view;
    const std::string_view rest = line.substr(eq + 3);
    dsc_view_buf_n(&view, rest.data(), rest.size());
    std::int32_t number = 0;
    std::size_t index = 0;
    return num_parse_int(&view, &number, &index) ? number : 0;
}

}  // namespace

Cond_value book_read_color_table(const String_desc* path)
{
    Color_catalogue& c = catalogue_state();
    dsc_clear_w(&c.messages);
    Ctab_ref table(ctab_new(path));
    const Cond_value read = ctab_read(table.get());
    // On failure only the messages change; path, title, comments and aliases keep their earlier
    // values.
    if (!cond_ok(read)) {
        // The table's messages name the file and the line of each fault.
        (void)dsc_decode_ansi_w(&c.messages, &table->messages);
        return read;
    }
    Color_table* t = table.get();
    const std::int32_t lab_l = ctab_find_column(t, "LAB_L");
    const std::int32_t lab_a = ctab_find_column(t, "LAB_A");
    const std::int32_t lab_b = ctab_find_column(t, "LAB_B");
    // Chroma and hue go by two column names each. The LCH_ name is preferred and the LAB_ name is
    // tried only when it is absent, which a negative index tells.
    std::int32_t chroma = ctab_find_column(t, "LCH_C");
    if (chroma < 0) {
        chroma = ctab_find_column(t, "LAB_C");
    }
    std::int32_t hue = ctab_find_column(t, "LCH_H");
    if (hue < 0) {
        hue = ctab_find_column(t, "LAB_H");
    }
    const std::array<std::int32_t, 4> cmyk{ctab_find_column(t, "CMYK_C"), ctab_find_column(t, "CMYK_M"),
                                           ctab_find_column(t, "CMYK_Y"), ctab_find_column(t, "CMYK_K")};
    // A colour system counts only when all its columns are there; index 0 is a valid column. The
    // choice holds for the whole table: CMYK before Lab before LCh.
    const bool use_cmyk = cmyk[0] >= 0 && cmyk[1] >= 0 && cmyk[2] >= 0 && cmyk[3] >= 0;
    const bool use_lab = lab_l >= 0 && lab_a >= 0 && lab_b >= 0;
    const bool use_lch = lab_l >= 0 && chroma >= 0 && hue >= 0;

    std::size_t taken = 0;
    if (use_cmyk || use_lab || use_lch) {
        for (const auto& row : t->rows) {
            const std::string_view name = view_of(row->name);
            const Float_array& v = row->values;
            if (use_cmyk) {
                (void)book_add_cmyk(name, Cval_four{v[cmyk[2]], v[cmyk[1]], v[cmyk[0]], v[cmyk[3]]});
            } else if (use_lab) {
                const std::array<float, 3> lab{v[lab_l], v[lab_a], v[lab_b]};
                (void)book_add_lab(name, lab);
            } else {
                // LCh to Lab: a is chroma times the cosine of the hue, b chroma times its sine.
                // Chroma 20 at 90 degrees gives a near 0 and b near 20.
                const float h = v[hue] * degrees_to_radians;
                const std::array<float, 3> lab{v[lab_l], v[chroma] * std::cos(h), v[chroma] * std::sin(h)};
                (void)book_add_lab(name, lab);
            }
            // Counts rows handed over, whatever the add answered.
            ++taken;
        }
    }
    // A table that holds only aliases is still accepted. One with neither colours nor aliases ends
    // here, before the description of the catalogue is touched.
    if (taken == 0 && t->aliases.empty()) {
        return 0;
    }
    dsc_assign_w(&c.path, path);
    dsc_assign_n(&c.title, &t->title);
    dsc_assign_n(&c.copyright, &t->copyright);
    // Comments and aliases are emptied before being filled, so they describe this table alone.
    c.comments.remove_all();
    for (const String_desc& line : t->comments) {
        c.comments.add(line);
    }
    c.aliases.remove_all();
    for (const String_desc& line : t->aliases) {
        c.aliases.add(line);
    }
    return 1;
}

Cond_value book_read_ai(const String_desc* path)
{
    Catalogue_text_file file(path);
    Cond_value status = file.open();
    if (!cond_ok(status)) {
        return file.finish(status);
    }
    // These must turn up in this order, with other lines allowed between them. One line advances
    // the state by one step at most, so two markers on the same line do not both count.
    static constexpr std::array<std::string_view, 3> header{"%!PS-Adobe-3.0", "%%Creator: Adobe Illustrator",
                                                            "%%Title:"};
    std::size_t state = 0;
    bool in_block = false;
    std::string_view line;
    while (cond_ok(status = file.next(&line))) {
        if (in_block) {
            // The first line without "%%+" closes the block and ends the reading; later colour
            // blocks in the file are not looked for.
            if (!contains(line, ai_continuation)) {
                return file.finish(file.taken() > 0 ? 1 : 0);
            }
            if (ai_colour(file, line, false) == Colour_line_result::refused) {
                break;
            }
        } else if (state < header.size()) {
            const std::size_t at = line.find(header[state]);
            if (at == std::string_view::npos) {
                continue;
            }
            if (state == 2) {
                const std::size_t open = line.find('(', at);
                const std::size_t close = line.rfind(')');
                // Requiring close > open keeps the length from wrapping below zero. "%%Title:
                // (Inks.ai)" gives "Inks.ai"; a line without such a pair leaves the title unset
                // but still completes the header.
                if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
                    file.set_title(line.substr(open + 1, close - open - 1));
                }
            }
            ++state;
        } else if (contains(line, ai_custom_color)) {
            in_block = true;
            if (ai_colour(file, line, true) == Colour_line_result::refused) {
                break;
            }
        }
    }
    // Reached when the lines run out or a colour was refused. If the file ends inside the block,
    // its colours are still added, and the status returned is that of the stream, rms_eof, rather
    // than 1.
    return file.finish(status);
}

Cond_value book_read_lcp(const String_desc* path)
{
    Catalogue_text_file file(path);
    const std::u16string_view wide = spotlib_detail::view_of_w(*path);
    // The file name serves as the title: "C:\cal\Inks.lcp" gives "Inks.lcp". The colon matters
    // only without a backslash, as in "C:Inks.lcp".
    std::size_t cut = wide.rfind(u'\\');
    if (cut == std::u16string_view::npos) {
        cut = wide.rfind(u':');
    }
    const std::u16string_view file_name = cut == std::u16string_view::npos || cut == 0 ? wide : wide.substr(cut + 1);
    String_desc file_name_w(dsc_type_w);
    spotlib_detail::assign_w(&file_name_w, file_name);
    String_desc file_name_n;
    (void)dsc_init_encode_ansi_n(&file_name_n, &file_name_w);
    file.set_title(view_of(file_name_n));

    Cond_value status = file.open();
    if (!cond_ok(status)) {
        return file.finish(status);
    }
    // The states run strictly forward, and each line is seen by one state only. A marker is
    // therefore found only on a line after the one that satisfied the state before it.
    enum class State { device, colors, count, type, block, lines } state = State::device;
    long remaining = 0;
    bool with_black = true;
    std::string_view line;
    while (cond_ok(status = file.next(&line))) {
        switch (state) {
        case State::device:
            state = contains(line, "DeviceProfile") ? State::colors : state;
            break;
        case State::colors:
            state = contains(line, "DevColors") ? State::count : state;
            break;
        case State::count:
            if (contains(line, "Count")) {
                remaining = lcp_number(line);
                // Also catches a count that could not be read, which lcp_number gives as 0.
                if (remaining < 1) {
                    return file.finish(0);
                }
                state = State::type;
            }
            break;
        case State::type:
            if (contains(line, "DataType =")) {
                const long type = lcp_number(line);
                if (type != lcp_type_cmyk && type != lcp_type_cmy) {
                    return file.finish(0);
                }
                with_black = type == lcp_type_cmyk;
                state = State::block;
            }
            break;
        case State::block:
            state = contains(line, "Colors = {") ? State::lines : state;
            break;
        case State::lines: {
            // Noted before the line is parsed but acted on afterwards, so a colour on the same
            // line as the closing brace is still taken.
            const bool last = contains(line, "}");
            const Colour_line_result colour = lcp_colour(file, line, with_black);
            if (colour == Colour_line_result::refused) {
                return file.finish(0);
            }
            // Lines that give no colour do not use up the count.
            if (colour == Colour_line_result::colour) {
                --remaining;
            }
            // Whichever comes first ends the block: with a count of 2 the reading stops after the
            // second colour, even if more lines follow.
            if (last || remaining <= 0) {
                return file.finish(file.taken() > 0 ? 1 : 0);
            }
            break;
        }
        }
    }
    return file.finish(status);
}

Cond_value book_read_acf_file(const String_desc* path)
{
    Catalogue_text_file file(path);
    Cond_value status = file.open();
    if (!cond_ok(status)) {
        return file.finish(status);
    }
    std::string_view line;
    // Skips everything up to the line with "ACF"; the loop needs no body, as the title is simply
    // the line after it.
    while (cond_ok(status = file.next(&line)) && !contains(line, "ACF")) {
    }
    if (!cond_ok(status) || !cond_ok(status = file.next(&line))) {
        return file.finish(status);
    }
    file.set_title(trim(line));
    while (cond_ok(status = file.next(&line))) {
        if (contains(line, "Copyright")) {
            const std::size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                file.set_copyright(trim(line.substr(colon + 1)));
            }
        } else if (contains(line, "Entries") || contains(line, "Models") || contains(line, "PreferredModel")) {
            // Tested before "Data" so that a header line holding one of these words cannot end the
            // header, even if "Data" occurs in it too.
            continue;
        } else if (contains(line, "Data")) {
            // Leaves with a good status, which lets the colour loop start. When the file ends
            // before such a line, the status is rms_eof and that loop is skipped.
            break;
        }
    }
    while (cond_ok(status)) {
        if (!cond_ok(status = file.next(&line))) {
            break;
        }
        Cval_four ymck{};
        if (!file.unit_cmyk_as_percent(line, &ymck)) {
            break;
        }
        // A record is three lines: the numbers, one line passed over, and the name. Both reads
        // reuse `line`, so the numbers have to be taken before this point. A record cut off by the
        // end of the file is dropped.
        if (!cond_ok(status = file.next(&line)) || !cond_ok(status = file.next(&line))) {
            break;
        }
        file.add_cmyk(line.substr(0, line.find_first_of("\r\n")), ymck);
    }
    // The colour loop has no end marker, so a complete file normally ends with rms_eof and not
    // with 1; its colours are in the catalogue all the same.
    return file.finish(status);
}

Cond_value book_read_scgx(const String_desc* path)
{
    Color_catalogue& c = catalogue_state();
    dsc_clear_w(&c.messages);
    // Owns the library for the whole function; the spots and tints used below are borrowed from
    // it.
    const Spot_library_ptr library(new CSpotcolorGradFileBase());
    if (!library->LoadFile(path)) {
        dsc_assign_w(&c.messages, &library->error_text);
        return 0;
    }
    String_desc title;
    (void)dsc_init_encode_ansi_n(&title, &library->name);
    dsc_assign_n(&c.title, &title);
    dsc_assign_n(&c.copyright, &library->copyright);
    String_desc remarks;
    (void)dsc_init_encode_ansi_n(&remarks, &library->remarks);
    c.comments.add(remarks);
    dsc_assign_w(&c.path, &library->file_path);
    for (CSpotInk& spot : library->spots) {
        // An ink enters the catalogue by its full-strength tint alone. One without a tint found at
        // 100 is passed over, and its other tints are not used in its place.
        const CSpotTint* solid = spot.FindTint(100.0F);
        if (solid == nullptr) {
            continue;
        }
        String_desc name;
        if (!cond_ok(dsc_encode_utf8_n(&name, &spot.name))) {
            return 0;
        }
        Cval_four ymck{};
        // GetYmck already delivers the catalogue's channel order, so nothing is swapped here.
        solid->GetYmck(&ymck);
        (void)book_add_cmyk(view_of(name), ymck);
    }
    return 1;
}

Cond_value book_write_cmyk_table(const String_desc* path)
{
    const Color_catalogue& c = catalogue_state();
    // Answered before the output is opened, so an empty catalogue does not replace an existing
    // table.
    if (c.entries.empty()) {
        return 0;
    }
    // A failed save keeps the previous table whole.
    spotlib_detail::Replacing_text_file out;
    const Cond_value opened = out.open(path);
    if (!cond_ok(opened)) {
        return opened;
    }
    for (const String_desc& comment : c.comments) {
        out.line(";" + std::string(view_of(comment)));
    }
    out.line(view_of(c.title));
    out.line("Copyright: " + std::string(view_of(c.copyright)));
    out.line("BEGIN_DATA_FORMAT");
    out.line("Sample_ID\t:\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K");
    out.line("END_DATA_FORMAT");
    out.line("BEGIN_DATA");
    String_desc quoted;
    for (const auto& entry : c.entries) {
        const Color_value& v = entry->color;
        const Cval_four& ymck = cval_kind(&v) == cval_kind_cmyk ? v.definition : v.channels;
        // The name is quoted with regard to ":", because that character separates the name from
        // the values in each row.
        ctab_quote_name(cval_name(&v), ":", &quoted);
        // Stored Y 30, M 20, C 10.7, K 40 is written as "10 20 30 40": back in C, M, Y, K order
        // and cut to whole percent, so fractions do not survive writing and reading again.
        out.line(std::string(view_of(quoted)) + "\t:\t" + std::to_string(truncate_percent(ymck[2])) + ' ' +
                 std::to_string(truncate_percent(ymck[1])) + ' ' + std::to_string(truncate_percent(ymck[0])) + ' ' +
                 std::to_string(truncate_percent(ymck[3])));
    }
    out.line("END_DATA");
    return out.finish();
}
