#include "color/spotlib/library_rows_internal.h"

#include "color/spotlib/spotlib_text_internal.h"
#include "color/spotlib/text_tokenizer.h"
#include "rtl/text/desc_case.h"
#include "rtl/text/number_text.h"

namespace spotlib_detail {

Cond_value Record_lines::next(std::string_view* line)
{
    std::size_t length = 0;
    Cond_value status = file_stream_read_record(stream_, buffer_.size(), buffer_.data(), &length);
    if (!cond_ok(status)) {
        return status;
    }
    ++number_;
    // A full buffer holds no line end: the line goes on, unless the next piece is only its line end
    // (a line of exactly the longest length) or the file ends there.
    if (length == buffer_.size() - 1) {
        std::array<char, 2> rest{};
        std::size_t more = 0;
        status = file_stream_read_record(stream_, rest.size(), rest.data(), &more);
        if (cond_ok(status) && more > 0) {
            return rms_rtb;
        }
        if (!cond_ok(status) && status != rms_eof) {
            return status;
        }
    }
    *line = trim(std::string_view(buffer_.data(), length));
    return 1;
}

float parse_number(std::string_view text, std::size_t* used)
{
    String_desc view;
    dsc_view_buf_n(&view, text.data(), text.size());
    std::size_t read = 0;
    const double value = num_parse_double(&view, &read, true);
    if (used != nullptr) {
        *used = read;
    }
    return static_cast<float>(value);
}

const char16_t* read_format_line(std::string_view line, std::vector<std::string>* columns)
{
    Text_tokenizer words(line, slib_word_delimiters);
    String_desc word;
    if (!words.NextToken(&word) || view_of(word) != "Sample_ID") {
        return msg_expected_sample_id;
    }
    if (!words.NextToken(&word) || view_of(word) != ":") {
        return msg_expected_format_colon;
    }
    while (words.NextToken(&word)) {
        (void)dsc_upper_n(&word);
        columns->emplace_back(view_of(word));
    }
    return nullptr;
}

namespace {

// The ink name and tint of a sample identifier: "NAME_TINT", or the whole identifier at 100 %.
struct Sample_id {
    std::string_view ink;
    float tint = 100.0F;
};

Sample_id split_sample_id(std::string_view id)
{
    const std::size_t underscore = id.rfind('_');
    if (underscore != std::string_view::npos) {
        std::size_t used = 0;
        const float tint = parse_number(id.substr(underscore + 1), &used);
        if (used > 0) {
            return {id.substr(0, underscore), tint};
        }
    }
    return {id, 100.0F};
}

std::string_view trim_left(std::string_view text) noexcept
{
    while (!text.empty() && is_white(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

Row_fault read_data_row(Data_rows* rows, std::string_view line)
{
    const std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) {
        return {msg_expected_data_colon};
    }
    std::string_view id = trim_left(line.substr(0, colon));
    if (rows->trim_identifier_end) {
        id = trim(id);
    }
    const Sample_id sample = split_sample_id(id);
    // Written as a range test that NaN fails too: a tint that is not a number has no place in a ramp.
    if (!(sample.tint >= 0.0F && sample.tint <= 100.0F)) {
        return {msg_tint_range};
    }

    CSpotcolorGradFileBase& library = *rows->library;
    CSpotTint* entry = nullptr;
    const std::int32_t current = rows->current_ink;
    const std::u16string name = decode_name(sample.ink);
    if (current >= 0 && current < library.spots.size() &&
        equal_nocase_w(view_of_w(library.spots[current].name), name)) {
        entry = rows->pending.add(sample.tint);
    } else {
        place_rows(rows);
        String_desc wide(dsc_type_w);
        assign_w(&wide, name);
        entry = library.AppendSpotWithTint(&wide, sample.tint, nullptr);
        rows->current_ink = library.spots.size() - 1;
    }

    Text_tokenizer words(line.substr(colon + 1), slib_word_delimiters);
    String_desc word;
    std::uint32_t found = 0;
    const auto expected = static_cast<std::uint32_t>(rows->columns.size());
    while (words.NextToken(&word)) {
        if (found < expected && entry != nullptr) {
            entry->SetChannelByName(rows->columns[found].c_str(), parse_number(view_of(word)));
        }
        ++found;
    }
    if (found != expected) {
        return {msg_component_count, expected, found};
    }
    return {};
}

void place_rows(Data_rows* rows)
{
    CSpotcolorGradFileBase& library = *rows->library;
    if (rows->current_ink >= 0 && rows->current_ink < library.spots.size()) {
        rows->pending.place_into(&library.spots[rows->current_ink].tints);
    }
}

void append_remark(String_desc* remarks, const String_desc& line)
{
    if (dsc_length_w(remarks) > 0) {
        (void)dsc_append_cstr_w(remarks, u"\r\n");
    }
    (void)dsc_append_w(remarks, &line);
}

void set_read_error(CSpotcolorGradFileBase* library, const String_desc& path, std::uint32_t line, Cond_value status)
{
    String_desc reason(dsc_type_w);
    fao_format_msg_w(&reason, status);
    fao_format_w(&library->error_text, u"file !AS; line !UL; !AS", &path, line, &reason);
}

}  // namespace spotlib_detail
