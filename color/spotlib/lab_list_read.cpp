// The two read-only Lab list formats: the .lab text (a reduced .scg: name, copyright, data format and
// rows) and the .lcp colour list (a device profile, a block of Lab colours and a block of CMYK colours).
// Both add to the inks a library already holds.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color/spotlib/library_rows_internal.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "color/spotlib/text_tokenizer.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

using spotlib_detail::Data_rows;
using spotlib_detail::Row_fault;
using spotlib_detail::set_line_error;
using spotlib_detail::Stream_owner;
using spotlib_detail::trim;

namespace {

// Decodes 8-bit ANSI bytes into a 16-bit descriptor. The length goes along with the pointer, so
// the bytes need no terminating zero and may be a slice of a longer line.
void assign_ansi(String_desc* target, std::string_view bytes)
{
    String_desc view;
    dsc_view_buf_n(&view, bytes.data(), bytes.size());
    (void)dsc_decode_ansi_w(target, &view);
}

// ---- .lab

enum class Lab_state { name, copyright, sections, data_format, data };

// Reads .lab lines one at a time and writes to the library as it goes, so undoing a half-read file
// is left to ReadLab. Rows of the current ink may still wait in rows_ after the last line; finish
// must then be called once.
class Lab_reader {
public:
    Lab_reader(CSpotcolorGradFileBase* library, const String_desc& path) : library_(library), path_(path)
    {
        rows_.library = library;
        // In "Red : 50 60 40" the blank before the colon would otherwise stay in the identifier
        // and make the ink "Red " instead of "Red".
        rows_.trim_identifier_end = true;
    }

    // Takes one line, which must not be empty because its first character is read at once. False
    // means the file is refused and the error text has been set.
    bool line(std::string_view text, std::uint32_t number)
    {
        number_ = number;
        // Tested before the state, so a remark may stand anywhere, even ahead of the name or
        // between data rows, and does not use up the line a state is waiting for.
        if (text.front() == ';') {
            String_desc remark(dsc_type_w);
            assign_ansi(&remark, trim(text.substr(1)));
            spotlib_detail::append_line(&library_->remarks, remark);
            return true;
        }
        switch (state_) {
        case Lab_state::name:
            assign_ansi(&library_->name, text);
            state_ = Lab_state::copyright;
            return true;
        case Lab_state::copyright:
            state_ = Lab_state::sections;
            if (text.starts_with("Copyright:")) {
                spotlib_detail::assign(&library_->copyright, trim(text.substr(10)));
                return true;
            }
            return section(text);
        case Lab_state::sections:
            return section(text);
        case Lab_state::data_format:
            if (text == "END_DATA_FORMAT") {
                state_ = Lab_state::sections;
                return true;
            }
            // A format block holds one line of column names. A second one would append its names
            // to the first, since read_format_line adds to the columns it is given.
            if (format_lines_ > 0) {
                return fail(spotlib_detail::msg_more_than_one_format);
            }
            ++format_lines_;
            return fail_if(spotlib_detail::read_format_line(text, &rows_.columns));
        case Lab_state::data:
            if (text == "END_DATA") {
                state_ = Lab_state::sections;
                return true;
            }
            return data_row(text);
        }
        return true;
    }

    // The rows still pending go into their ink.
    void finish() { spotlib_detail::place_rows(&rows_); }

private:
    bool section(std::string_view text)
    {
        if (text == "BEGIN_ALIAS_NAMES") {
            return fail(u"file !AS; line !UL; \"BEGIN_ALIAS_NAMES\" not allowed in .lab");
        }
        if (text == "BEGIN_DATA_FORMAT") {
            // A later format block replaces the columns of an earlier one, and data rows are
            // counted against the latest set.
            rows_.columns.clear();
            format_lines_ = 0;
            state_ = Lab_state::data_format;
            return true;
        }
        if (text == "BEGIN_DATA") {
            state_ = Lab_state::data;
            return true;
        }
        return fail(spotlib_detail::msg_expected_begin_format);
    }

    // Hands the row to read_data_row, which opens a new ink when the name changes and otherwise
    // collects the tint as pending. A count fault also carries the expected and found numbers into
    // the error text.
    bool data_row(std::string_view text)
    {
        const Row_fault fault = spotlib_detail::read_data_row(&rows_, text);
        if (fault.message == nullptr) {
            return true;
        }
        set_line_error(library_, path_, fault.message, number_, fault.expected, fault.found);
        return false;
    }

    // A null message means success, which lets a helper's result be returned as the line's verdict
    // directly.
    bool fail_if(const char16_t* message) { return message == nullptr || fail(message); }

    bool fail(const char16_t* message)
    {
        set_line_error(library_, path_, message, number_);
        return false;
    }

    CSpotcolorGradFileBase* library_;
    // A reference, not a copy: the path must outlive the reader.
    const String_desc& path_;
    Data_rows rows_;
    Lab_state state_ = Lab_state::name;
    int format_lines_ = 0;
    std::uint32_t number_ = 0;
};

// ---- .lcp

// The data types of the two blocks: the ICC colour-space signatures 'Lab ' and 'CMYK' as decimal numbers.
constexpr std::string_view lcp_lab_type = "DataType = 1281450528";
constexpr std::string_view lcp_cmyk_type = "DataType = 1129142603";
constexpr std::string_view lcp_type_prefix = "DataType = ";
constexpr std::string_view lcp_profile_prefix = "DeviceProfile = ";
// Values per colour line of the Lab and the CMYK list.
constexpr std::size_t lcp_lab_values = 3;
constexpr std::size_t lcp_cmyk_values = 4;

// The usual path is profile, open_lab, lab_block, open_device, device_block, complete. The two
// blocks step into lab_list or device_list and come back at the closing brace, so a block may hold
// several lists. A nested_list leads straight to complete.
enum class Lcp_state {
    profile,
    open_lab,
    lab_block,
    lab_list,
    nested_list,
    open_device,
    device_block,
    device_list,
    complete
};

// Drops one pair of matching quotes (double or single) around the text.
std::string_view unquote(std::string_view text) noexcept
{
    // The size test keeps a lone quote from counting as its own partner and keeps front and back
    // off an empty text. Unequal quotes at the two ends stay in place.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// A colour line: "\"NAME\" = v1 v2 ..." (the values optionally quoted). A line without a quoted name is
// all name and has no values.
struct Colour_line {
    std::string name;
    std::array<float, lcp_cmyk_values> values{};
    bool refused = false;  // a value no float holds
};

// For "\"Red\" = 50 60 40" the closing quote is at 4, the name is the three characters from 1, and
// the values start at 4 + 1 + 3 = 8. The line must not be empty.
Colour_line read_colour_line(std::string_view text)
{
    Colour_line colour;
    const std::size_t close = text.front() == '"' ? text.find('"', 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
        colour.name = std::string(text);
        return colour;
    }
    colour.name = std::string(text.substr(1, close - 1));
    // " = " follows the name: three characters.
    constexpr std::size_t separator = 3;
    const std::size_t values_at = close + 1 + separator;
    // A line that ends after its name keeps four zeros. Without this test substr would throw once
    // the position lies beyond the end.
    if (values_at >= text.size()) {
        return colour;
    }
    Text_tokenizer words(unquote(trim(text.substr(values_at))), slib_word_delimiters);
    String_desc word;
    // At most four words are read and further ones are ignored; missing ones leave their value at
    // zero.
    for (std::size_t i = 0; i < colour.values.size() && words.NextToken(&word); ++i) {
        const Num_real value = spotlib_detail::read_number(spotlib_detail::view_of(word));
        // Once set, the flag stays set, so a good value after a refused one cannot hide it.
        colour.refused = colour.refused || value.status == Num_real_status::refused;
        colour.values[i] = value.value;
    }
    return colour;
}

// The .lcp reader gathers the profile and the colours and puts them into the library only once the
// whole file was read (apply): a refused file changes nothing.
class Lcp_reader {
public:
    Lcp_reader(CSpotcolorGradFileBase* library, const String_desc& path) : library_(library), path_(path) {}

    bool line(std::string_view text, std::uint32_t number)
    {
        number_ = number;
        switch (state_) {
        case Lcp_state::profile:
            if (!text.starts_with(lcp_profile_prefix)) {
                return fail(u"file !AS; line !UL; expected \"DeviceProfile = \"");
            }
            assign_ansi(&profile_, unquote(trim(text.substr(lcp_profile_prefix.size()))));
            state_ = Lcp_state::open_lab;
            return true;
        case Lcp_state::open_lab:
            return expect(text, "CIEColors = {", Lcp_state::lab_block,
                          u"file !AS; line !UL; expected \"CIEColors = {\"");
        // Lines the block does not know are skipped. A data type line is checked if it comes, but
        // its absence is no error.
        case Lcp_state::lab_block:
            if (text == "}") {
                state_ = Lcp_state::open_device;
            } else if (text == "Colors = {") {
                state_ = Lcp_state::lab_list;
            } else if (text == "DevColors = {") {
                state_ = Lcp_state::nested_list;
            } else if (text.starts_with(lcp_type_prefix) && text != lcp_lab_type) {
                return fail(u"file !AS; line !UL; CIEColorspace must be Lab");
            }
            return true;
        case Lcp_state::lab_list:
        case Lcp_state::nested_list:
            if (text == "}") {
                // Both list states share this branch, so the state itself decides where the
                // closing brace leads.
                state_ = state_ == Lcp_state::lab_list ? Lcp_state::lab_block : Lcp_state::complete;
            } else {
                return colour(text, false);
            }
            return true;
        case Lcp_state::open_device:
            return expect(text, "DevColors = {", Lcp_state::device_block,
                          u"file !AS; line !UL; expected \"DevColors = {\"");
        case Lcp_state::device_block:
            if (text == "}") {
                state_ = Lcp_state::complete;
            } else if (text == "Colors = {") {
                state_ = Lcp_state::device_list;
            } else if (text.starts_with(lcp_type_prefix) && text != lcp_cmyk_type) {
                return fail(u"file !AS; line !UL; DevColorspace must be CMYK");
            }
            return true;
        case Lcp_state::device_list:
            if (text == "}") {
                state_ = Lcp_state::device_block;
            } else {
                return colour(text, true);
            }
            return true;
        // Whatever follows the end of the colour data is accepted and ignored.
        case Lcp_state::complete:
            return true;
        }
        return true;
    }

    // The end of the file is not a line, so a file cut off inside a block passes every call of
    // line; this is what tells it from a whole one.
    [[nodiscard]] bool complete() const noexcept { return state_ == Lcp_state::complete; }

    // The profile and the colours, in the order the file gives them, into the library.
    void apply()
    {
        // The swap leaves the library's former profile in the reader, so apply is meant to run
        // once.
        dsc_swap_w(&library_->icc_profile, &profile_);
        // File order matters: the Lab lines create the inks that the later CMYK lines look up by
        // name.
        for (const Listed_colour& listed : colours_) {
            if (listed.cmyk) {
                cmyk_colour(listed.colour);
            } else {
                lab_colour(listed.colour);
            }
        }
    }

private:
    // A colour line does not say which list it came from, so the flag keeps that for apply.
    struct Listed_colour {
        Colour_line colour;
        bool cmyk;
    };

    bool colour(std::string_view text, bool cmyk)
    {
        Colour_line line = read_colour_line(text);
        if (line.refused) {
            return fail(spotlib_detail::msg_number_refused);
        }
        colours_.push_back({std::move(line), cmyk});
        return true;
    }

    // Adds an ink with a single entry at 100 % and fills its Lab channels. If no entry comes back,
    // the colour is passed over.
    void lab_colour(const Colour_line& colour)
    {
        String_desc name(dsc_type_w);
        spotlib_detail::assign_w(&name, spotlib_detail::decode_name(colour.name));
        CSpotTint* entry = library_->AppendSpotWithTint(&name, 100.0F, nullptr);
        if (entry != nullptr) {
            for (std::size_t i = 0; i < lcp_lab_values; ++i) {
                // Relies on the three Lab channel codes being consecutive, starting at slib_lab_l.
                entry->SetChannel(slib_lab_l + static_cast<int>(i), colour.values[i]);
            }
        }
    }

    // Adds CMYK values to the full tint of an ink found by name; it appends no ink itself. A name
    // for which GetTint gives no entry is skipped without an error.
    void cmyk_colour(const Colour_line& colour)
    {
        // The order matches the values on the line: "10 20 30 40" sets cyan 10, magenta 20, yellow
        // 30 and black 40.
        static constexpr std::array<int, lcp_cmyk_values> process{slib_cmyk_c, slib_cmyk_m, slib_cmyk_y, slib_cmyk_k};
        static constexpr std::array<int, 4> extra{slib_cmyk_or, slib_cmyk_gr, slib_cmyk_violet, slib_cmyk_8th};
        CSpotTint* entry = library_->GetTint(colour.name.c_str(), 100.0F);
        if (entry == nullptr) {
            return;
        }
        for (std::size_t i = 0; i < process.size(); ++i) {
            entry->SetChannel(process[i], colour.values[i]);
        }
        // The file describes four inks only, so the remaining CMYK channels are set to zero
        // instead of keeping earlier values.
        for (const int code : extra) {
            entry->SetChannel(code, 0.0F);
        }
    }

    // The whole line must equal the keyword, spacing included; the state moves on only then.
    bool expect(std::string_view text, std::string_view keyword, Lcp_state next, const char16_t* message)
    {
        if (text != keyword) {
            return fail(message);
        }
        state_ = next;
        return true;
    }

    bool fail(const char16_t* message)
    {
        set_line_error(library_, path_, message, number_);
        return false;
    }

    CSpotcolorGradFileBase* library_;
    const String_desc& path_;
    Lcp_state state_ = Lcp_state::profile;
    std::uint32_t number_ = 0;
    String_desc profile_{dsc_type_w};
    // Holds the colours of both lists until apply, which is why ReadLcp needs no rollback.
    std::vector<Listed_colour> colours_;
};

}  // namespace

bool CSpotcolorGradFileBase::ReadLab(const String_desc* path)
{
    // The reader keeps a reference to this copy, so it is declared before the reader and outlives
    // it.
    const String_desc source(*path);
    File_stream* raw = nullptr;
    if (!cond_ok(file_stream_open_read(&raw, &source, 0))) {
        fao_format_w(&error_text, u"failed to open file \"!AS\" for reading", &source);
        return false;
    }
    Stream_owner stream(raw);
    // What a refused file must leave as it was: the file only appends inks after these and sets these
    // texts.
    const std::int32_t inks_before = spots.size();
    String_desc name_before(name);
    String_desc copyright_before(copyright);
    String_desc remarks_before(remarks);
    Lab_reader reader(this, source);
    const bool complete =
        spotlib_detail::feed_record_lines(this, source, raw, [&reader](std::string_view text, std::uint32_t number) {
            return reader.line(text, number);
        });
    if (!complete) {
        // With 12 inks before and 15 now, the three from index 12 on are removed. The error text
        // is not restored, so the caller can still see why the file was refused.
        spots.remove_range(inks_before, spots.size() - inks_before);
        dsc_swap_w(&name, &name_before);
        dsc_swap_n(&copyright, &copyright_before);
        dsc_swap_w(&remarks, &remarks_before);
        return false;
    }
    // Pending rows are otherwise placed when the next ink begins, and the last ink has none after
    // it. Without this call its collected tints would be lost.
    reader.finish();
    return true;
}

bool CSpotcolorGradFileBase::ReadLcp(const String_desc* path)
{
    const String_desc source(*path);
    File_stream* raw = nullptr;
    if (!cond_ok(file_stream_open_read(&raw, &source, 0))) {
        fao_format_msg_w(&error_text, zazo_cannot_open, &source);
        return false;
    }
    Stream_owner stream(raw);
    Lcp_reader reader(this, source);
    // Gives the end-of-file error below a line number, as no current line is at hand there.
    std::uint32_t lines_read = 0;
    if (!spotlib_detail::feed_record_lines(
            this, source, raw,
            [&reader](std::string_view text, std::uint32_t number) { return reader.line(text, number); },
            &lines_read)) {
        return false;
    }
    if (!reader.complete()) {
        set_line_error(this, source, u"file !AS; line !UL; unexpected end of file", lines_read);
        return false;
    }
    // From here on nothing refuses the file, so the path and the contents change together.
    dsc_assign_w(&file_path, &source);
    reader.apply();
    return true;
}
