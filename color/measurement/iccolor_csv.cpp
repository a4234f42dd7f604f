/*
 * Writes and reads the chart-export description of a test chart, and checks a chart-export
 * reference text. One constant form serves both directions: export_text fills its directives from
 * the texts in form_order, and parse scans a description against the same form as scan_form
 * rewrites it, so form_order needs exactly one entry per directive. The check does not touch the
 * record: extract_csv_from_ref cuts the reference into lines, read_line gathers their values in a
 * Csv_reference, and the verdict is drawn after the last line.
 */
#include "color/measurement/iccolor_csv.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "color/measurement/meas_record_text.h"
#include "color/measurement/meas_scan_internal.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/fao_format.h"

namespace {

// The description's fixed form; '|' separates the lines of the sectioned text it stands for.
constexpr const char* export_format =
    "[File]|Application=CSVMaker|Version=1|ChartType=Spectral|MeasurementOptics=Remission|"
    "DensityStandard=!AS|Illumination=!AS|Observer=!AS|Export format file extension=it8|"
    "Export-Format=SampleID SampleName Spectrum|ID=CSVChart|ChartSize=!AS !AS|[PositionBars]|"
    "SmallBarPos=!AS !AS|SmallBarSize=!AS !AS|LargeBarPos=!AS !AS|LargeBarSize=!AS !AS|[InvalidPatch]|"
    "LastValidPatch=!AS|[PatchArray]|PatchArray=!AS !AS|FirstPatchPos=!AS !AS|LastPatchPos=!AS !AS|"
    "PatchSize=!AS !AS";

// The texts in the order the form carries them: density standard, illumination, observer, then 6 to 24.
constexpr std::array<std::size_t, 22> form_order = {
    csv_density_standard, csv_illumination,      csv_observer,          csv_chart_size_x,     csv_chart_size_y,
    csv_small_bar_pos_x,  csv_small_bar_pos_y,   csv_small_bar_size_x,  csv_small_bar_size_y, csv_large_bar_pos_x,
    csv_large_bar_pos_y,  csv_large_bar_size_x,  csv_large_bar_size_y,  csv_last_valid_patch, csv_patch_array_a,
    csv_patch_array_b,    csv_first_patch_pos_x, csv_first_patch_pos_y, csv_last_patch_pos_x, csv_last_patch_pos_y,
    csv_patch_size_x,     csv_patch_size_y,
};

// The scan form of the description: the export form with every directive a word of at most
// iccolor_csv_word_max characters and every '|' a blank.
std::string scan_form()
{
    std::string form(export_format);
    const std::string word = "%" + std::to_string(iccolor_csv_word_max) + "s";
    // The search resumes behind the inserted directive: with a word limit of 15, the three
    // characters "!AS" become the four of "%15s", and `at` moves on by 4.
    for (std::size_t at = 0; (at = form.find("!AS", at)) != std::string::npos; at += word.size()) {
        form.replace(at, 3, word);
    }
    // parse makes the same exchange in the description, so the literal parts of both still match.
    for (char& c : form) {
        c = c == '|' ? ' ' : c;
    }
    return form;
}

}  // namespace

void Iccolor_csv_info::reset() noexcept
{
    for (String_desc& text : texts) {
        dsc_clear_n(&text);
    }
}

bool Iccolor_csv_info::is_set() const noexcept
{
    for (const String_desc& text : texts) {
        if (!dsc_is_empty_n(&text)) {
            return true;
        }
    }
    return false;
}

void Iccolor_csv_info::set_raw_line(const String_desc* line)
{
    dsc_assign_n(&raw_line, line);
}

void Iccolor_csv_info::export_text(String_desc* out) const
{
    std::array<Fao_slot, form_order.size()> slots{};
    for (std::size_t i = 0; i < form_order.size(); ++i) {
        // Slot i takes the text the i-th directive stands for, not texts[i]: the form names
        // illumination before observer, the enum the other way round. A wrong order in form_order
        // would put values under the wrong keys.
        slots[i] = &texts[form_order[i]];
    }
    fao_format_list(out, export_format, slots);
}

void Iccolor_csv_info::write(String_desc* out) const
{
    String_desc description;
    export_text(&description);
    meas_record_line(out, "ICCOLOR_CSV", "!AS", fao_slots(&description));
}

int Iccolor_csv_info::parse(const String_desc* description)
{
    std::string text(meas_text_view(description));
    for (char& c : text) {
        c = c == '|' ? ' ' : c;
    }
    // The words start empty, so a place the scan does not reach empties its text below instead of
    // keeping an old value. Texts 3 and 4 are not in form_order and stay as they were, as does
    // raw_line.
    std::array<std::string, form_order.size()> words{};
    std::array<Meas_scan_target, form_order.size()> targets{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        targets[i] = &words[i];
    }
    static const std::string form = scan_form();
    (void)meas_scan_format(text, form, targets);
    for (std::size_t i = 0; i < form_order.size(); ++i) {
        meas_set_text(&texts[form_order[i]], words[i]);
    }
    return 1;
}

// ---- The reference check.

namespace {

// Working values of one check; a later line with the same key overwrites an earlier one.
// patch_count has 64 bits because two 32-bit counts can exceed 32 bits when multiplied: 100000 x
// 100000 is 10000000000.
struct Csv_reference {
    std::string chart_type;
    std::string file_extension;
    std::string export_format;
    std::string optics;
    std::string density_standard;
    std::string illumination;
    std::string observer;
    std::string format_name;
    std::string last_id;
    std::int32_t patch_rows = 0;
    std::int32_t patch_columns = 0;
    std::int64_t patch_count = 0;
    std::int32_t id_count = 0;
};

// The text after the line's first '=' up to CR, LF or the end; empty without '='.
std::string_view csv_ref_value(std::string_view line)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    const std::string_view value = line.substr(equals + 1);
    // The caller splits at LF, so a line that ended in CR LF still carries its CR, which is cut
    // here. Blanks are kept.
    return value.substr(0, value.find_first_of("\r\n"));
}

// The third of the three words after the first '=' (each cut to csv_ref_word_max); empty when the
// line has fewer.
std::string csv_ref_three_words(std::string_view line)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    std::array<std::string, 3> words{};
    const std::array<Meas_scan_target, 3> targets{&words[0], &words[1], &words[2]};
    const std::string word = "%" + std::to_string(csv_ref_word_max) + "s";
    const int read = meas_scan_format(line.substr(equals + 1), word + " " + word + " " + word, targets);
    // "Export-Format=SampleID SampleName Spectrum" gives "Spectrum". Fewer than three words give
    // an empty text, which the check then treats as a missing export format.
    return read == 3 ? words[2] : std::string{};
}

// The two counts after the first '=' into the working pair, as far as they read.
void csv_ref_two_ints(std::string_view line, Csv_reference& ref)
{
    const std::size_t equals = line.find('=');
    // The section heading "[PatchArray]" contains the key too but has no '=', so it must leave the
    // counts alone.
    if (equals == std::string_view::npos) {
        return;
    }
    const std::array<Meas_scan_target, 2> targets{&ref.patch_rows, &ref.patch_columns};
    (void)meas_scan_format(line.substr(equals + 1), "%d %d", targets);
    // "PatchArray=24 36" gives 864.
    ref.patch_count = std::int64_t{ref.patch_rows} * ref.patch_columns;
}

bool contains(std::string_view line, std::string_view word)
{
    return line.find(word) != std::string_view::npos;
}

// Keys are looked for anywhere in the line, case-sensitively, and the tests are independent, so
// one line can set several values; "StripType" counts only where "ChartType" is absent. A text key
// on a line without '=' empties its value.
void read_line(std::string_view line, Csv_reference& ref)
{
    const std::string_view value = csv_ref_value(line);
    if (contains(line, "ChartType")) {
        ref.chart_type = value;
    } else if (contains(line, "StripType")) {
        ref.chart_type = value;
    }
    if (contains(line, "Export format file extension")) {
        ref.file_extension = value;
    }
    if (contains(line, "Export-Format")) {
        ref.export_format = csv_ref_three_words(line);
    }
    if (contains(line, "MeasurementOptics")) {
        ref.optics = value;
    }
    if (contains(line, "DensityStandard")) {
        ref.density_standard = value;
    }
    if (contains(line, "Illumination")) {
        ref.illumination = value;
    }
    if (contains(line, "Observer")) {
        ref.observer = value;
    }
    if (contains(line, "Export format name")) {
        ref.format_name = value;
    }
    if (contains(line, "PatchArray")) {
        csv_ref_two_ints(line, ref);
    }
    if (contains(line, "ID")) {
        // Counting starts at a value containing "A1". "ID=CSVChart" and the "SampleID" of an
        // Export-Format line also contain "ID" but are passed over while the count is 0. Once
        // started, a line with "ID" counts whatever its value, and the count stays at the 32-bit
        // maximum instead of overflowing.
        if (ref.id_count > 0) {
            ref.last_id = value;
            ref.id_count = ref.id_count < std::numeric_limits<std::int32_t>::max() ? ref.id_count + 1 : ref.id_count;
        } else if (contains(value, "A1")) {
            ref.last_id = value;
            ref.id_count = 1;
        }
    }
}

bool equals_nocase(const std::string& text, const char* other)
{
    const String_desc view = meas_view_of(text);
    return dsc_compare_nocase_cstr_n(&view, other) == 0;
}

bool equals_any_nocase(const std::string& text, std::initializer_list<const char*> others)
{
    for (const char* other : others) {
        if (equals_nocase(text, other)) {
            return true;
        }
    }
    return false;
}

// Returns the error code with or without `messages`, so the caller can pass the result straight
// on.
Cond_value report(String_desc* messages, const char16_t* format, const std::string& value)
{
    if (messages != nullptr) {
        const String_desc text = meas_view_of(value);
        fao_format_w(messages, format, &text);
    }
    return zazo_erriccprof_norgb;
}

}  // namespace

Cond_value extract_csv_from_ref(const String_desc* reference, std::uint8_t strict, String_desc* messages)
{
    Csv_reference ref;
    std::string_view rest = meas_text_view(reference);
    while (!rest.empty()) {
        // Without a further LF, `end` is npos: substr takes the whole rest as the last line and
        // the loop ends. An empty reference yields no lines and fails the first test below.
        const std::size_t end = rest.find('\n');
        read_line(rest.substr(0, end), ref);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }

    if (messages != nullptr) {
        dsc_clear_w(messages);
    }
    if (ref.export_format.empty() || ref.density_standard.empty()) {
        if (messages != nullptr) {
            dsc_assign_cstr_w(messages, u"extract_csv_from_ref bad CSV format");
        }
        return zazo_erriccprof_norgb;
    }
    // The strict check asks whether the values are there, not what they say: the lists of known
    // names below are not reached, so an unknown export format can still give 1.
    if (strict != 0) {
        const bool complete = !ref.file_extension.empty() && !ref.chart_type.empty() && !ref.optics.empty() &&
                              !ref.illumination.empty() && !ref.observer.empty();
        return complete && (ref.patch_count != 0 || ref.id_count != 0) ? 1 : 0;
    }
    // For these formats it is enough that the density standard is not empty; its name matters for
    // Density alone.
    if (equals_any_nocase(ref.export_format, {"CIE-Lab", "CIE-LCh", "XYZ", "Spectrum"})) {
        return 1;
    }
    if (equals_nocase(ref.export_format, "Density")) {
        if (equals_any_nocase(ref.density_standard, {"ANSIA", "ANSIM", "ANSIT", "DIN", "DINNB"})) {
            return 1;
        }
        return report(messages, u"extract_csv_from_ref unknown density standard !AS", ref.density_standard);
    }
    return report(messages, u"extract_csv_from_ref unknown export format !AS", ref.export_format);
}
