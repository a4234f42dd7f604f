// The XML chart description of a strip-reading spectrophotometer: the colour space on the root, the
// patch geometry and device layout under "patchSpec", and under "pages" one "targetPage" per page with
// its columns, rows, filling order and used positions, whose "patchSpec" children give the device
// values of the used positions in filling order. Patches are stored by columns within a page.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "color/measurement/chart_labels.h"
#include "color/measurement/meas_file.h"
#include "color/measurement/meas_read_checkpoint_internal.h"
#include "rtl/system/xml/xml_dispatcher.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/number_text.h"

namespace {

// A page may hold no more positions than the document could describe: a position per this many
// elements' worth of room, and never more than a value table can hold.
constexpr std::int64_t positions_per_element = 64;
// Channel count of an n-colour chart whose root gives none.
constexpr std::int32_t default_ncolor_channels = 6;

// Element and attribute names, made once for the process.
struct Isis_names {
    String_desc color_space{dsc_type_w}, rgb{dsc_type_w}, cmyk{dsc_type_w}, six_color{dsc_type_w},
        channel_count{dsc_type_w}, patch_spec{dsc_type_w}, page_patch_spec{dsc_type_w}, patch_width{dsc_type_w},
        patch_height{dsc_type_w}, header_length{dsc_type_w}, trailer_length{dsc_type_w},
        target_configuration{dsc_type_w}, device_class{dsc_type_w}, design_settings{dsc_type_w},
        left_margin{dsc_type_w}, alignment_bar{dsc_type_w}, thickness{dsc_type_w}, spacing{dsc_type_w},
        pages{dsc_type_w}, target_page{dsc_type_w}, columns{dsc_type_w}, rows{dsc_type_w}, priority{dsc_type_w},
        column{dsc_type_w}, row{dsc_type_w}, total_patches{dsc_type_w}, device_values{dsc_type_w}, patch_id{dsc_type_w};

    Isis_names()
    {
        const std::pair<String_desc*, const char16_t*> texts[] = {{&color_space, u"colorSpace"},
                                                                  {&rgb, u"rgb"},
                                                                  {&cmyk, u"cmyk"},
                                                                  {&six_color, u"6color"},
                                                                  {&channel_count, u"channelCount"},
                                                                  {&patch_spec, u"patchSpec"},
                                                                  {&page_patch_spec, u"patchSpec"},
                                                                  {&patch_width, u"patchWidth"},
                                                                  {&patch_height, u"patchHeight"},
                                                                  {&header_length, u"headerLength"},
                                                                  {&trailer_length, u"trailerLength"},
                                                                  {&target_configuration, u"TargetConfiguration"},
                                                                  {&device_class, u"DeviceClass"},
                                                                  {&design_settings, u"DesignSettings"},
                                                                  {&left_margin, u"LeftMargin"},
                                                                  {&alignment_bar, u"AlignmentBar"},
                                                                  {&thickness, u"Thickness"},
                                                                  {&spacing, u"Spacing"},
                                                                  {&pages, u"pages"},
                                                                  {&target_page, u"targetPage"},
                                                                  {&columns, u"Columns"},
                                                                  {&rows, u"Rows"},
                                                                  {&priority, u"Priority"},
                                                                  {&column, u"Column"},
                                                                  {&row, u"Row"},
                                                                  {&total_patches, u"totalPatches"},
                                                                  {&device_values, u"deviceValues"},
                                                                  {&patch_id, u"Patch_ID"}};
        for (const auto& [target, text] : texts) {
            dsc_assign_cstr_w(target, text);
        }
    }
};

const Isis_names& names()
{
    static const Isis_names made;
    return made;
}

struct Isis_reader_state {
    Meas_file* file = nullptr;
    std::int32_t channels = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t empty_positions = 0;
    std::vector<std::int32_t> empty_slots;  // the slots of the page read last that hold no patch
    float patch_width = 6.0F;
    float patch_height = 6.0F;
    float header_length = 32.0F;
    float trailer_length = 25.0F;
    String_desc device_class{dsc_type_w};
    float left_margin = 12.0F;
    float bar_thickness = 8.0F;
    float bar_spacing = 6.0F;
    std::int32_t cursor = 0;    // next slot a patch element fills
    std::int32_t page_end = 0;  // one past the last slot of the page read last
    std::int64_t max_page_positions = 0;
    Cond_value status = 1;  // a refused page ends the read with its status
    // Set when a length or device value is one no float holds (beyond the float range, "inf", "nan"):
    // the read then fails.
    bool refused = false;
};

Isis_reader_state& state_of(void* object)
{
    return *static_cast<Isis_reader_state*>(object);
}

int isis_on_patch_spec(void* object, Xml_element* element)
{
    Isis_reader_state& s = state_of(object);
    const Isis_names& n = names();
    static_cast<void>(element->get_attribute_real(&n.patch_width, &s.patch_width, &s.refused));
    static_cast<void>(element->get_attribute_real(&n.patch_height, &s.patch_height, &s.refused));
    static_cast<void>(element->get_attribute_real(&n.header_length, &s.header_length, &s.refused));
    static_cast<void>(element->get_attribute_real(&n.trailer_length, &s.trailer_length, &s.refused));
    return 1;
}

int isis_on_target_configuration(void* object, Xml_element* element)
{
    static_cast<void>(element->get_attribute(&names().device_class, &state_of(object).device_class));
    return 1;
}

int isis_on_design_settings(void* object, Xml_element* element)
{
    Isis_reader_state& s = state_of(object);
    static_cast<void>(element->get_attribute_real(&names().left_margin, &s.left_margin, &s.refused));
    return 1;
}

int isis_on_alignment_bar(void* object, Xml_element* element)
{
    Isis_reader_state& s = state_of(object);
    static_cast<void>(element->get_attribute_real(&names().thickness, &s.bar_thickness, &s.refused));
    static_cast<void>(element->get_attribute_real(&names().spacing, &s.bar_spacing, &s.refused));
    return 1;
}

// Zeroes the empty positions of the page starting at `start`, from its last slot backwards in
// filling order, so that they are the last ones filled.
void mark_empty_positions(Meas_chart& chart, Isis_reader_state& s, std::int32_t start, bool row_order)
{
    const std::int32_t size = s.columns * s.rows;
    std::int32_t slot = start + size - 1;
    s.empty_slots.clear();
    for (std::int32_t step = 1; step <= s.empty_positions; ++step) {
        Meas_patch* patch = chart.patch_at(slot);
        std::fill_n(patch->values.begin(), s.channels, 0.0F);
        s.empty_slots.push_back(slot);
        if (!row_order) {
            slot -= 1;
        } else if (step % s.columns == 0) {
            slot += size - s.rows - 1;  // the last column of the row above
        } else {
            slot -= s.rows;  // one column to the left
        }
    }
}

int isis_on_target_page(void* object, Xml_element* element)
{
    Isis_reader_state& s = state_of(object);
    const Isis_names& n = names();
    Meas_chart& chart = *s.file->chart;
    if (!cond_ok(s.status)) {
        return 0;
    }
    String_desc priority(dsc_type_w);
    const bool row_order =
        element->get_attribute(&n.priority, &priority) != 0 && dsc_compare_nocase_w(&priority, &n.row) == 0;
    if (chart.strip_count == 0) {
        static_cast<void>(element->get_attribute_int(&n.columns, &s.columns));
        static_cast<void>(element->get_attribute_int(&n.rows, &s.rows));
        const std::int64_t positions = std::int64_t{s.columns} * s.rows;
        if (s.columns <= 0 || s.rows <= 0 || positions > s.max_page_positions) {
            s.status = zazo_err_meas_file_format;
            return 0;
        }
        chart.row_length = s.rows;
        chart.row_count = s.columns;
    }
    const std::int32_t size = s.columns * s.rows;
    const std::int32_t start = chart.patch_count();
    if (size > Meas_value_table::max_records - start) {
        s.status = zazo_err_meas_file_format;
        return 0;
    }
    std::int32_t used = size;  // a page that does not say how many positions it uses is full
    static_cast<void>(element->get_attribute_int(&n.total_patches, &used));
    chart.strip_count += 1;
    if (s.file->reserve(start + size) == 0) {
        s.status = zazo_vmgeterr;
        return 0;
    }
    for (std::int32_t slot = start; slot < start + size; ++slot) {
        chart.patch_at(slot)->values[0] = meas_unset;
    }
    s.empty_positions = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{size} - used, 0, size));
    mark_empty_positions(chart, s, start, row_order);
    s.cursor = start;
    s.page_end = start + size;
    chart.set_patch_count(start + size);
    return 1;
}

int isis_on_patch(void* object, Xml_element* element)
{
    Isis_reader_state& s = state_of(object);
    const Isis_names& n = names();
    Meas_chart& chart = *s.file->chart;
    while (s.cursor < s.page_end && chart.patch_at(s.cursor)->values[0] == 0.0F) {
        ++s.cursor;
    }
    if (s.cursor >= s.page_end) {
        return 0;
    }
    Meas_patch& patch = *chart.patch_at(s.cursor);
    String_desc text(dsc_type_w);
    static_cast<void>(element->get_attribute(&n.device_values, &text));
    // The values one after the other, by the one reader of data values; from the first that is not a
    // number on, the channels read 0.
    std::u16string_view rest(text.text_w(), dsc_length_w(&text));
    for (std::int32_t c = 0; c < s.channels; ++c) {
        const Num_real value = num_read_real_w(rest);
        s.refused = s.refused || value.status == Num_real_status::refused;
        if (value.status == Num_real_status::number) {
            rest.remove_prefix(value.used);
        }
        patch.values[static_cast<std::size_t>(c)] = value.status == Num_real_status::number ? value.value : 0.0F;
    }
    static_cast<void>(element->get_attribute_int(&n.patch_id, &patch.id));
    ++s.cursor;
    return 0;
}

// Colour type and channel count from the root: 0 for a channel count the chart cannot hold.
bool set_color_space(Meas_chart& chart, const Xml_element& root, Isis_reader_state& s)
{
    const Isis_names& n = names();
    String_desc space(dsc_type_w);
    static_cast<void>(root.get_attribute(&n.color_space, &space));
    if (dsc_compare_nocase_w(&space, &n.rgb) == 0) {
        chart.color_type = meas_color_rgb;
        s.channels = 3;
    } else if (dsc_compare_nocase_w(&space, &n.cmyk) == 0) {
        chart.color_type = meas_color_cmyk;
        s.channels = 4;
    } else {
        chart.color_type = meas_color_ncolor;
        s.channels = default_ncolor_channels;
        static_cast<void>(root.get_attribute_int(&n.channel_count, &s.channels));
        if (s.channels < 1 || s.channels > meas_max_channels) {
            return false;
        }
    }
    chart.channels = s.channels;
    chart.strip_count = 0;
    chart.set_patch_count(0);
    return true;
}

// The runs meas_transpose_chart turns: row_count, or as many as the patches in use hold (a stored
// row count may promise more runs than that).
std::int32_t transpose_runs(const Meas_chart& chart) noexcept
{
    if (chart.row_length <= 0) {
        return 0;
    }
    const std::int32_t whole_runs = chart.patch_count() / chart.row_length;
    return chart.row_count > 0 ? std::min(chart.row_count, whole_runs) : whole_runs;
}

// Removes the last page's empty positions after the transposition took place s of run r to slot
// r + s x runs. In column order they are not the last slots of the turned chart, so they are removed
// where they went rather than cut off the end.
void drop_transposed_empty_slots(Meas_chart& chart, std::span<const std::int32_t> empty_slots, std::int32_t length,
                                 std::int32_t runs)
{
    std::vector<std::int32_t> moved;
    moved.reserve(empty_slots.size());
    for (const std::int32_t slot : empty_slots) {
        // Slots past the turned runs (later pages) stay where they are.
        const std::int32_t run = length > 0 ? slot / length : runs;
        moved.push_back(run < runs ? run + (slot % length) * runs : slot);
    }
    std::sort(moved.begin(), moved.end());
    chart.remove_patches(std::span<const std::int32_t>(moved));
}

void register_handlers(Xml_dispatcher& dispatcher, const String_desc* root_name)
{
    const Isis_names& n = names();
    dispatcher.add_handler(root_name, &n.patch_spec, isis_on_patch_spec, nullptr, false);
    dispatcher.add_handler(&n.patch_spec, &n.target_configuration, isis_on_target_configuration, nullptr, false);
    dispatcher.add_handler(&n.target_configuration, &n.design_settings, isis_on_design_settings, nullptr, false);
    dispatcher.add_handler(&n.design_settings, &n.alignment_bar, isis_on_alignment_bar, nullptr, false);
    dispatcher.add_handler(root_name, &n.pages, nullptr, nullptr, false);
    dispatcher.add_handler(&n.pages, &n.target_page, isis_on_target_page, nullptr, false);
    dispatcher.add_handler(&n.target_page, &n.page_patch_spec, isis_on_patch, nullptr, false);
}

// Patch k of page p, column i, row j takes the label of row letter p x columns + i + 1 and number j,
// and its place; the value record beside it takes the same. The patches are the read's own and are
// labelled in place; the records' labels are made apart, one for each record to label, so that the
// records the table held change only in the read's last step (name_records), which needs no storage.
std::vector<String_desc> label_patches(Meas_file& file, const Isis_reader_state& s)
{
    Meas_chart& chart = *file.chart;
    std::vector<String_desc> labels;
    std::int32_t k = 0;
    for (std::int32_t p = 0; p < chart.strip_count; ++p) {
        for (std::int32_t i = 0; i < s.columns; ++i) {
            for (std::int32_t j = 1; j <= s.rows; ++j, ++k) {
                Meas_patch* patch = chart.patch_at(k);
                if (patch == nullptr || file.values->record_at(k) == nullptr) {
                    return labels;
                }
                const std::int32_t row = p * s.columns + i + 1;
                chart_patch_label(j, row, &patch->name);
                patch->row = static_cast<std::int16_t>(std::min<std::int32_t>(i + 1, INT16_MAX));
                patch->position = static_cast<std::int16_t>(std::min<std::int32_t>(j, INT16_MAX));
                labels.push_back(patch->name);
            }
        }
    }
    return labels;
}

// The read's last step: the value records take the labels and places of their patches, and the
// table runs parallel to the chart.
void name_records(Meas_file& file, std::vector<String_desc>& labels) noexcept
{
    Meas_value_table& table = *file.values;
    const Meas_chart& chart = *file.chart;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const auto at = static_cast<std::int32_t>(k);
        Meas_value& record = *table.record_at(at);
        const Meas_patch& patch = *chart.patch_at(at);
        std::swap(record.name, labels[k]);
        record.row = patch.row;
        record.position = patch.position;
    }
    table.set_count(chart.patch_count());
    table.row_length = chart.row_length;
}

// The reading of read_isis_xml into `file`, whose own patches `checkpoint` sets aside before the
// chart is filled anew; the value records it holds are labelled anew only by the last step.
Cond_value read_isis_chart(Meas_file& file, Meas_read_checkpoint& checkpoint)
{
    // A missing table and chart are made; each page makes room in both. Evening out their room here
    // would give a chart the table's room, which its patches set aside would not put back.
    if (file.values == nullptr) {
        file.values = std::make_unique<Meas_value_table>();
    }
    if (file.chart == nullptr) {
        file.chart = std::make_unique<Meas_chart>();
    }
    Xml_document document;
    const Cond_value status = document.load_file(&file.chart_file_name, nullptr);
    if (!cond_ok(status)) {
        return status;
    }
    checkpoint.drop_patches();
    Isis_reader_state s;
    s.file = &file;
    s.max_page_positions = std::min<std::int64_t>((std::int64_t{document.element_count} + 1) * positions_per_element,
                                                  Meas_value_table::max_records);
    if (!set_color_space(*file.chart, document.root, s)) {
        return zazo_err_meas_file_format;
    }
    {
        Xml_dispatcher dispatcher(&s, nullptr, false);
        register_handlers(dispatcher, &document.root.name);
        dispatcher.walk(&document.root);
    }
    if (!cond_ok(s.status)) {
        return s.status;
    }
    if (s.refused) {
        return zazo_err_meas_file_format;
    }
    if (s.rows < 4 && s.rows < s.columns) {
        const std::int32_t runs = transpose_runs(*file.chart);
        const std::int32_t length = file.chart->row_length;
        if (meas_transpose_chart(&file, true) == 0) {
            return zazo_vmgeterr;
        }
        drop_transposed_empty_slots(*file.chart, s.empty_slots, length, runs);
    }
    std::vector<String_desc> labels = label_patches(file, s);
    if (dsc_compare_nocase_cstr_w(&s.device_class, u"iSis") == 0) {
        file.chart->isis_info.set_from_layout(static_cast<std::uint32_t>(s.rows), static_cast<std::uint32_t>(s.columns),
                                              s.patch_width, s.patch_height, s.bar_thickness, s.bar_spacing,
                                              s.left_margin, s.header_length);
    }
    name_records(file, labels);
    return status;
}

}  // namespace

Cond_value Meas_file::read_isis_xml()
{
    // A chart that is refused, or storage that runs out, leaves the record as it was before the read.
    Meas_read_checkpoint checkpoint(*this);
    return checkpoint.run([&] { return read_isis_chart(*this, checkpoint); });
}

int meas_transpose_chart(Meas_file* file, bool by_columns)
{
    if (file == nullptr || file->chart == nullptr) {
        return 0;
    }
    Meas_chart& chart = *file->chart;
    const std::int32_t length = chart.row_length;
    if (length <= 0) {
        return 1;
    }
    const std::int32_t runs = transpose_runs(chart);
    Meas_file copy;
    if (copy.copy_chart_of(*file) == 0) {
        return 0;
    }
    for (std::int32_t r = 0; r < runs; ++r) {
        const std::int32_t q = by_columns ? r : runs - 1 - r;
        for (std::int32_t place = 0; place < length; ++place) {
            chart.patch_at(r + place * runs)->assign(*copy.chart->patch_at(place + length * q));
        }
    }
    chart.row_length = runs;
    if (chart.row_count != 0) {
        chart.row_count = length;
    }
    return 1;
}
