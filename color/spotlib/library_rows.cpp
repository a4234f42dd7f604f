#include "color/spotlib/library_rows_internal.h"

#include <limits>

#include "color/spotlib/spotlib_text_internal.h"
#include "color/spotlib/text_tokenizer.h"
#include "rtl/text/desc_case.h"
#include "rtl/text/number_text.h"

namespace spotlib_detail {

Num_real read_number(std::string_view text)
{
    return num_read_real(text, Num_real_syntax{.decimal_comma = true});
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

// Whether the text, after white space and a sign, begins with a digit or a decimal point.
bool starts_with_number(std::string_view text) noexcept
{
    const std::size_t at = text.find_first_not_of(" \t\n\v\f\r+-");
    return at != std::string_view::npos && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.');
}

Sample_id split_sample_id(std::string_view id)
{
    const std::size_t underscore = id.rfind('_');
    if (underscore != std::string_view::npos) {
        const Num_real tint = read_number(id.substr(underscore + 1));
        if (tint.status == Num_real_status::number) {
            return {id.substr(0, underscore), tint.value};
        }
        // A tint no float holds ("_1e999") is out of any ramp's range. A word the number reader
        // refuses as infinity or NaN ("_Nanoblue", "_Infrared") is part of the name.
        if (tint.status == Num_real_status::refused && starts_with_number(id.substr(underscore + 1))) {
            return {id.substr(0, underscore), std::numeric_limits<float>::quiet_NaN()};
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

    // Every value is read and counted before the row touches the library: a refused row leaves no ink
    // and no entry behind.
    Text_tokenizer words(line.substr(colon + 1), slib_word_delimiters);
    String_desc word;
    std::vector<float>& values = rows->values;
    values.clear();
    const auto expected = static_cast<std::uint32_t>(rows->columns.size());
    std::uint32_t found = 0;
    while (words.NextToken(&word)) {
        const Num_real value = read_number(view_of(word));
        if (value.status == Num_real_status::refused) {
            return {msg_number_refused};
        }
        if (found < expected) {
            values.push_back(value.value);
        }
        ++found;
    }
    if (found != expected) {
        return {msg_component_count, expected, found};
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
    if (entry != nullptr) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            entry->SetChannelByName(rows->columns[i].c_str(), values[i]);
        }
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

void set_read_error(CSpotcolorGradFileBase* library, const String_desc& path, std::uint32_t line, Cond_value status)
{
    String_desc reason(dsc_type_w);
    fao_format_msg_w(&reason, status);
    fao_format_w(&library->error_text, u"file !AS; line !UL; !AS", &path, line, &reason);
}

}  // namespace spotlib_detail
