// The .scg text form of a spot-colour library: name, copyright and ICC-profile lines, remarks, a data
// format naming the value columns, one data row per tint of each ink's first ramp, the common dot-gain
// knots and the two tolerances. The reader is a line-driven state machine over the text stream.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "color/spotlib/library_rows_internal.h"
#include "color/spotlib/library_text_writer_internal.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "color/spotlib/text_tokenizer.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

using spotlib_detail::Data_rows;
using spotlib_detail::Library_text_writer;
using spotlib_detail::remark_record;
using spotlib_detail::Row_fault;
using spotlib_detail::set_line_error;
using spotlib_detail::Stream_owner;
using spotlib_detail::trim;
using spotlib_detail::utf8_of;
using spotlib_detail::view_of;

namespace {

// The columns the writer puts out, in this order.
constexpr std::array<int, 11> scg_columns{slib_lab_l,  slib_lab_a,       slib_lab_b,    slib_cmyk_c,
                                          slib_cmyk_m, slib_cmyk_y,      slib_cmyk_k,   slib_opacity,
                                          slib_order,  slib_tol_caution, slib_tol_error};

// Puts out one row per tint in stored order, such as "Red_50.00000", a tab, ":" and then eleven
// values, each after a tab. An ink without tints writes no row.
void write_data_rows(const CSpotcolorGradFileBase& library, Library_text_writer* out)
{
    for (std::int32_t s = 0; s < library.spots.size(); ++s) {
        const CSpotInk& ink = library.spots[s];
        // ANSI as far as it holds the name, else UTF-8: never question marks.
        const std::string name_bytes = spotlib_detail::encode_name(ink.name);
        String_desc name;
        dsc_view_buf_n(&name, name_bytes.data(), name_bytes.size());
        for (std::int32_t t = 0; t < ink.tints.size(); ++t) {
            const CSpotTint& entry = ink.tints[t];
            String_desc row;
            fao_format(&row, "!AS_!.5F\t:", &name, entry.GetTint());
            for (const int code : scg_columns) {
                // The row so far is an argument of the format, so the longer row is built in a
                // second descriptor and then moved back.
                String_desc longer;
                fao_format(&longer, "!AS\t!.5F", &row, entry.GetChannel(code));
                row = std::move(longer);
            }
            // Needs no check here: after a failed write further records do nothing, and finish()
            // in WriteScg returns the failure.
            out->line(row);
        }
    }
}

void write_number_line(Library_text_writer* out, const char* format, float a, float b)
{
    String_desc text;
    fao_format(&text, format, a, b);
    out->line(text);
}

void write_number_line(Library_text_writer* out, const char* format, float a)
{
    String_desc text;
    fao_format(&text, format, a);
    out->line(text);
}

// The reader's states: the head lines, then the blocks.
enum class Scg_state {
    // The head states are passed once, in this order. From then on sections is the hub: a BEGIN_
    // keyword leads from it into a block state, and the matching END_ keyword leads back.
    name,
    copyright,
    profile,
    sections,
    data_format,
    data,
    dotgain_format,
    dotgain,
    tolerance_format,
    tolerance,
};

// Takes the file one line at a time from feed_record_lines and fills the library it was given.
// Errors and finished values both go straight into that library, so it should be one that can be
// thrown away when a line is refused. After the last line finish() must run, or the last ink lacks
// its pending rows.
class Scg_reader {
public:
    Scg_reader(CSpotcolorGradFileBase* library, const String_desc& path) : library_(library), path_(path)
    {
        rows_.library = library;
    }

    // False with the message in the error text on a syntax error.
    bool line(std::string_view text, std::uint32_t number)
    {
        number_ = number;
        // front() relies on the text being non-empty, which feed_record_lines ensures. The test
        // comes before the state switch, so a remark may stand anywhere, even before the name or
        // inside a data block, and leaves the state unchanged.
        if (text.front() == ';') {
            String_desc bytes;
            const std::string_view rest = trim(text.substr(1));
            dsc_view_buf_n(&bytes, rest.data(), rest.size());
            String_desc remark(dsc_type_w);
            (void)dsc_decode_utf8_w(&remark, &bytes);
            spotlib_detail::append_line(&library_->remarks, remark);
            return true;
        }
        switch (state_) {
        // The name has no keyword: the first line that is not a remark is taken whole as the
        // library name.
        case Scg_state::name: {
            String_desc bytes;
            dsc_view_buf_n(&bytes, text.data(), text.size());
            (void)dsc_decode_utf8_w(&library_->name, &bytes);
            state_ = Scg_state::copyright;
            return true;
        }
        case Scg_state::copyright:
            if (text.starts_with("Copyright:")) {
                spotlib_detail::assign(&library_->copyright, trim(text.substr(10)));
                state_ = Scg_state::profile;
                return true;
            }
            return profile(text);
        case Scg_state::profile:
            return profile(text);
        case Scg_state::sections:
            return section(text);
        case Scg_state::data_format:
            if (text == "END_DATA_FORMAT") {
                state_ = Scg_state::sections;
                return true;
            }
            // A format block may spread over several lines; each one appends its words to the same
            // column list.
            return fail_if(spotlib_detail::read_format_line(text, &rows_.columns));
        case Scg_state::data:
            if (text == "END_DATA") {
                state_ = Scg_state::sections;
                return true;
            }
            return data_row(text);
        // The lines of this block are skipped up to its end keyword, because the knots have a
        // fixed layout. The tolerance format is treated likewise.
        case Scg_state::dotgain_format:
            return end_block(text, "END_DOTGAIN_FORMAT");
        case Scg_state::dotgain:
            if (text == "END_DOTGAIN") {
                state_ = Scg_state::sections;
                return true;
            }
            return knot_row(text);
        case Scg_state::tolerance_format:
            return end_block(text, "END_TOLERANCE_FORMAT");
        case Scg_state::tolerance:
            if (text == "END_TOLERANCE") {
                state_ = Scg_state::sections;
                return true;
            }
            return tolerance_row(text);
        }
        return true;
    }

    // The rows still pending go into their ink.
    void finish() { spotlib_detail::place_rows(&rows_); }

private:
    bool profile(std::string_view text)
    {
        if (!text.starts_with("IccProfile:")) {
            return fail(u"file !AS; line !UL; expected \"IccProfile:\"");
        }
        // 11 is the length of "IccProfile:". Only leading white space is left to remove, since the
        // record loop has trimmed the line's end; nothing after the colon gives an empty profile
        // name.
        std::string_view rest = text.substr(11);
        while (!rest.empty() && spotlib_detail::is_white(static_cast<unsigned char>(rest.front()))) {
            rest.remove_prefix(1);
        }
        String_desc bytes;
        dsc_view_buf_n(&bytes, rest.data(), rest.size());
        (void)dsc_decode_utf8_w(&library_->icc_profile, &bytes);
        state_ = Scg_state::sections;
        return true;
    }

    bool section(std::string_view text)
    {
        struct Block {
            std::string_view keyword;
            Scg_state state;
        };
        static constexpr std::array<Block, 5> blocks{{
            {"BEGIN_DATA", Scg_state::data},
            {"BEGIN_DOTGAIN_FORMAT", Scg_state::dotgain_format},
            {"BEGIN_DOTGAIN", Scg_state::dotgain},
            {"BEGIN_TOLERANCE_FORMAT", Scg_state::tolerance_format},
            {"BEGIN_TOLERANCE", Scg_state::tolerance},
        }};
        if (text == "BEGIN_ALIAS_NAMES") {
            return fail(u"file !AS; line !UL; \"BEGIN_ALIAS_NAMES\" not allowed in .scg");
        }
        if (text == "BEGIN_DATA_FORMAT") {
            // The columns double as the mark that a format was read, so a second block is refused
            // once the first has named a column.
            if (!rows_.columns.empty()) {
                return fail(spotlib_detail::msg_more_than_one_format);
            }
            state_ = Scg_state::data_format;
            return true;
        }
        // Keywords must match whole and in the same case, so "BEGIN_DOTGAIN" cannot catch
        // "BEGIN_DOTGAIN_FORMAT" and the table's order does not matter.
        for (const Block& block : blocks) {
            if (text == block.keyword) {
                state_ = block.state;
                return true;
            }
        }
        // Any other text between blocks ends the read with this message, whichever block was
        // meant.
        return fail(spotlib_detail::msg_expected_begin_format);
    }

    bool end_block(std::string_view text, std::string_view keyword)
    {
        if (text == keyword) {
            state_ = Scg_state::sections;
        }
        return true;
    }

    bool data_row(std::string_view text)
    {
        const Row_fault fault = spotlib_detail::read_data_row(&rows_, text);
        if (fault.message == nullptr) {
            return true;
        }
        // Both counts go along with every fault, though only the component-count message has
        // directives for them.
        set_line_error(library_, path_, fault.message, number_, fault.expected, fault.found);
        return false;
    }

    bool knot_row(std::string_view text)
    {
        // Splits at the last colon: "10 : 12.5" gives the knot base 10, gain 12.5. Either number
        // may use a decimal comma.
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return fail(u"file !AS; line !UL; expected \":\" in DOTGAIN-definition");
        }
        const std::string_view value = text.substr(colon + 1);
        if (trim(value).empty()) {
            return fail(u"file !AS; line !UL; expected value for dot gain in DOTGAIN-definition");
        }
        const Num_real base = spotlib_detail::read_number(text.substr(0, colon));
        const Num_real gain = spotlib_detail::read_number(value);
        // Both numbers are checked before the knot is added, so a refused line adds none.
        if (base.status == Num_real_status::refused || gain.status == Num_real_status::refused) {
            return fail(spotlib_detail::msg_number_refused);
        }
        library_->dotgain.add(base.value, gain.value);
        return true;
    }

    bool tolerance_row(std::string_view text)
    {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            return fail(u"file !AS; line !UL; expected \":\" in TOLERANCE-definition");
        }
        const std::string_view key = trim(text.substr(0, colon));
        float* target = nullptr;
        if (spotlib_detail::equal_nocase_n(key, "TOL_CAUTION")) {
            target = &library_->default_tol_caution;
        } else if (spotlib_detail::equal_nocase_n(key, "TOL_ERROR")) {
            target = &library_->default_tol_error;
        } else {
            return fail(u"file !AS; line !UL; expected value for tolerance in TOLERANCE-definition");
        }
        // The whole value is one number (no decimal comma here), else the tolerance is 0.
        const std::string_view value = text.substr(colon + 1);
        const Num_real number = num_read_real(value);
        if (number.status == Num_real_status::refused) {
            return fail(spotlib_detail::msg_number_refused);
        }
        // Blanks and tabs may follow the number, but nothing else: "0.5" with a trailing tab gives
        // 0.5, while "0.5 x" gives 0.
        const bool whole = number.status == Num_real_status::number &&
                           value.find_first_not_of(" \t", number.used) == std::string_view::npos;
        *target = whole ? number.value : 0.0F;
        return true;
    }

    bool fail_if(const char16_t* message) { return message == nullptr || fail(message); }

    // Returns false in every case, so a caller can return it directly and thereby stop the record
    // loop.
    bool fail(const char16_t* message)
    {
        set_line_error(library_, path_, message, number_);
        return false;
    }

    CSpotcolorGradFileBase* library_;
    // Held by reference, so the path given to the constructor must outlive the reader.
    const String_desc& path_;
    // Lives as long as the reader, so the columns and the current ink carry over from one data
    // block to the next.
    Data_rows rows_;
    Scg_state state_ = Scg_state::name;
    std::uint32_t number_ = 0;
};

}  // namespace

bool CSpotcolorGradFileBase::WriteScg(const String_desc* path)
{
    Library_text_writer out(this, path);
    if (!out.open()) {
        return false;
    }
    out.line(utf8_of(name));
    out.line("Copyright: " + std::string(view_of(copyright)));
    out.line("IccProfile: " + utf8_of(icc_profile));
    if (dsc_length_w(&remarks) > 0) {
        out.line(remark_record(remarks));
    }
    out.line("BEGIN_DATA_FORMAT");
    // Names the columns from the same table write_data_rows takes its values from, so header and
    // rows agree in count and order.
    std::string format = "Sample_ID\t:";
    for (const int code : scg_columns) {
        format += '\t';
        format += slib_channel_name(code);
    }
    out.line(format);
    out.line("END_DATA_FORMAT");
    out.line("BEGIN_DATA");
    write_data_rows(*this, &out);
    out.line("END_DATA");
    // Without knots the whole dot-gain part is left out, while the tolerance blocks are written
    // every time.
    if (dotgain.count() > 0) {
        out.line("BEGIN_DOTGAIN_FORMAT");
        out.line("CMYK_K\t:\tCMYK_K");
        out.line("END_DOTGAIN_FORMAT");
        out.line("BEGIN_DOTGAIN");
        for (std::int32_t i = 0; i < dotgain.count(); ++i) {
            write_number_line(&out, "!.5F\t:\t!.5F", dotgain.x[i], dotgain.y[i]);
        }
        out.line("END_DOTGAIN");
    }
    out.line("BEGIN_TOLERANCE_FORMAT");
    out.line("Tolerance\t:\tValue");
    out.line("END_TOLERANCE_FORMAT");
    out.line("BEGIN_TOLERANCE");
    // tolerance_row looks for exactly these two labels, so a change here needs the same change
    // there.
    write_number_line(&out, "TOL_CAUTION\t:\t!.5F", default_tol_caution);
    write_number_line(&out, "TOL_ERROR\t:\t!.5F", default_tol_error);
    out.line("END_TOLERANCE");

    if (!out.finish()) {
        return false;
    }
    // Reached only after the new file was committed, so a failed save leaves both the library's
    // path and its modified mark as they were.
    dsc_assign_w(&file_path, &out.path());
    SetModified(0);
    return true;
}

bool CSpotcolorGradFileBase::ReadScg(const String_desc* path)
{
    // A copy, so the path stays valid even if the caller passes one held by this library, whose
    // contents are replaced below.
    const String_desc source(*path);
    File_stream* raw = nullptr;
    if (!cond_ok(file_stream_open_read(&raw, &source, 0))) {
        fao_format_msg_w(&error_text, zazo_cannot_open, &source);
        return false;
    }
    Stream_owner stream(raw);
    // The file is read into a library of its own, which this one takes over only once the whole file
    // was read: a file refused half-way leaves this library as it was, with the reason in error_text.
    CSpotcolorGradFileBase read;
    Scg_reader reader(&read, source);
    const bool complete =
        spotlib_detail::feed_record_lines(&read, source, raw, [&reader](std::string_view text, std::uint32_t number) {
            return reader.line(text, number);
        });
    if (!complete) {
        // The reason was written into the temporary library and would vanish with it.
        dsc_swap_w(&error_text, &read.error_text);
        return false;
    }
    // Must come before the contents are taken over: the last ink's later rows are still pending,
    // as no further ink came to trigger their placing.
    reader.finish();
    take_read_contents(read, source);
    // The .scg text carries no such setting, so it is 0 after every successful read.
    proportional_merge = 0;
    return true;
}
