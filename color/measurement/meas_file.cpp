/*
 * Keeps the storage of a measurement record in step: clearing, copying, growing, appending and
 * removing. Index i means the same patch in the chart, the value table, the spectra and the
 * density, gray and auxiliary arrays, so an operation that shifts patches has to shift all of
 * them. The containers may differ in length, and each removal is therefore clipped to what the
 * container holds. Chart and value table may both be missing; reserve creates them, and add_patch
 * and the chart copies go through it before they use the pointers.
 */
#include "color/measurement/meas_file.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "color/measurement/meas_file_internal.h"
#include "color/measurement/meas_slots_internal.h"

namespace {

// A new array of `count` entries copied from the other's (as far as it has them).
template <class T>
bool copy_array(std::vector<T>& array, const std::vector<T>& other, std::int32_t count) noexcept
{
    // Filled aside and moved in at the end, so the array keeps its entries when storage cannot be
    // had.
    std::vector<T> copy;
    if (!meas_resize_array(copy, static_cast<std::size_t>(std::max(count, 0)))) {
        return false;
    }
    std::copy_n(other.begin(), std::min(copy.size(), other.size()), copy.begin());
    array = std::move(copy);
    return true;
}

// Removes the entries first .. first + n - 1 that the array holds.
template <class T>
void remove_entries(std::vector<T>& array, std::int32_t first, std::int32_t n)
{
    const auto size = static_cast<std::int64_t>(array.size());
    // Both ends are clamped, in 64 bits so that first + n cannot overflow. With 5 entries, first 3
    // and n 10 remove entries 3 and 4; first -2 and n 3 remove entry 0 only; a negative n removes
    // nothing.
    const std::int64_t begin = std::clamp<std::int64_t>(first, 0, size);
    const std::int64_t end = std::clamp<std::int64_t>(std::int64_t{first} + std::max(n, 0), begin, size);
    array.erase(array.begin() + begin, array.begin() + end);
}

// Removes the entries at the given indexes (see meas_compact) that the array holds, in one pass.
template <class T>
void remove_each_entry(std::vector<T>& array, std::span<const std::int32_t> indexes)
{
    auto count = static_cast<std::int32_t>(array.size());
    meas_slots_remove_each(array.data(), count, count, indexes);
    // Cuts off the tail behind the entries that were kept.
    array.resize(static_cast<std::size_t>(count));
}

}  // namespace

Meas_file::Meas_file() : Meas_file(default_spectral_rows) {}

Meas_file::Meas_file(std::int32_t spectral_rows)
{
    // Not reset(), which would make room for default_spectral_rows and so defeat a smaller
    // request.
    reset_all_but_spectra();
    (void)spectra.init(default_samples, default_first_nm, default_step_nm, std::max(spectral_rows, 0));
}

Meas_file::~Meas_file() = default;

// The room is the default one even for a record constructed with fewer rows, so such a record
// grows to it on its first reset or drop_values.
void Meas_file::reset_spectra()
{
    (void)spectra.init(default_samples, default_first_nm, default_step_nm, default_spectral_rows);
}

void Meas_file::reset()
{
    reset_all_but_spectra();
    reset_spectra();
}

void Meas_file::reset_all_but_spectra()
{
    dsc_clear_w(&value_file_name);
    dsc_clear_w(&chart_file_name);
    illuminant = 5;
    observer = 2;
    filter = 1;
    dsc_clear_n(&condition);
    paper_white = meas_unset_triple;
    // The chart and table objects are deleted, not emptied: pointers to patches or records taken
    // earlier end here.
    chart.reset();
    values.reset();
    density = {};
    aux_values = {};
    gray = {};
    data_id = -1;
    for (String_desc* text : {&target_name, &measurement, &user, &customer, &job, &info, &proofer, &filter_text}) {
        dsc_clear_w(text);
    }
    dsc_clear_n(&created_text);
    created_time = 0;
    dsc_clear_n(&device);
    meas_info_init(&printer_info);
    has_printer_info = 0;
    has_spot_values = 0;
    dont_verify = 0;
    media_relative_d50 = 0;
    skip_range_check = 0;
    set_count = 1;
}

int Meas_file::reserve(std::int32_t n)
{
    // n is raised to the larger of both capacities, so that table and chart are asked for the same
    // room and neither for less than it has. With capacities 600 and 512, a request for 100
    // becomes 600 for both.
    if (values != nullptr) {
        n = std::max(n, values->capacity());
    }
    if (chart != nullptr) {
        n = std::max(n, chart->capacity());
    }
    if (values == nullptr) {
        values = std::make_unique<Meas_value_table>();
    }
    if (values->reserve(n) == 0) {
        return 0;
    }
    if (chart == nullptr) {
        chart = std::make_unique<Meas_chart>();
    }
    return chart->reserve_patches(n);
}

int Meas_file::assign(const Meas_file& other)
{
    if (&other == this) {
        return 1;
    }
    illuminant = other.illuminant;
    observer = other.observer;
    filter = other.filter;
    dsc_assign_n(&condition, &other.condition);
    paper_white = other.paper_white;
    if (spectra.assign(other.spectra) == 0) {
        return 0;
    }
    dsc_assign_w(&value_file_name, &other.value_file_name);
    dsc_assign_w(&chart_file_name, &other.chart_file_name);
    data_id = other.data_id;
    dsc_assign_w(&target_name, &other.target_name);
    dsc_assign_w(&measurement, &other.measurement);
    dsc_assign_w(&user, &other.user);
    dsc_assign_w(&customer, &other.customer);
    dsc_assign_w(&job, &other.job);
    dsc_assign_w(&info, &other.info);
    dsc_assign_w(&proofer, &other.proofer);
    dsc_assign_n(&created_text, &other.created_text);
    created_time = other.created_time;
    dsc_assign_n(&device, &other.device);
    dsc_assign_w(&originator, &other.originator);
    dsc_assign_w(&filter_text, &other.filter_text);
    has_spot_values = other.has_spot_values;
    dont_verify = other.dont_verify;
    media_relative_d50 = other.media_relative_d50;
    set_count = other.set_count;
    dsc_assign_w(&descriptor, &other.descriptor);

    if (other.chart == nullptr) {
        chart.reset();
    } else {
        // An existing chart object is reused, so a pointer to the chart itself outlives the copy.
        if (chart == nullptr) {
            chart = std::make_unique<Meas_chart>();
        }
        if (chart->assign(*other.chart) == 0) {
            return 0;
        }
    }
    if (other.values == nullptr) {
        values.reset();
    } else {
        if (values == nullptr) {
            values = std::make_unique<Meas_value_table>();
        }
        if (values->assign(*other.values) == 0) {
            return 0;
        }
    }
    // Taken after the table has been copied, because the arrays are cut or extended to one entry
    // per record: 120 densities beside 100 records are copied as 100.
    const std::int32_t count = values != nullptr ? values->count() : 0;
    for (auto [mine, theirs] : {std::pair{&density, &other.density}, std::pair{&gray, &other.gray}}) {
        // An array without a value table has no records to belong to and is dropped.
        if (theirs->empty() || other.values == nullptr) {
            *mine = {};
        } else if (!copy_array(*mine, *theirs, count)) {
            return 0;
        }
    }
    if (other.aux_values.empty() || other.values == nullptr) {
        aux_values = {};
    } else if (!copy_array(aux_values, other.aux_values, count)) {
        return 0;
    }
    return 1;
}

int Meas_file::set_chart(const Meas_chart& source, const String_desc* name)
{
    // The reset deletes this record's chart and clears its file names before anything is copied,
    // so neither source nor name may belong to this record.
    reset();
    // Copied into a local first, so a failure leaves the record without a chart rather than with a
    // partly filled one.
    auto copy = std::make_unique<Meas_chart>();
    if (copy->assign(source) == 0) {
        return 0;
    }
    chart = std::move(copy);
    dsc_assign_w(&chart_file_name, name);
    return 1;
}

int Meas_file::copy_chart_of(const Meas_file& other)
{
    if (&other == this) {
        return 1;
    }
    dsc_assign_w(&chart_file_name, &other.chart_file_name);
    if (other.chart == nullptr) {
        chart.reset();
        return 1;
    }
    // Also creates a missing chart, which the assignment below relies on, and gives the value
    // table the same room. Existing measured values are not cleared.
    if (reserve(other.chart->patch_count()) == 0) {
        return 0;
    }
    return chart->assign(*other.chart);
}

int Meas_file::copy_channels_of(const Meas_file& other)
{
    // The reserve creates the chart written to below. Only the description of the channels is
    // copied; patches already here keep their numbers and are read under the new channels from
    // then on.
    if (other.chart == nullptr || reserve(other.chart->patch_count()) == 0) {
        return 0;
    }
    if (chart.get() == other.chart.get()) {
        return 1;
    }
    chart->color_type = other.chart->color_type;
    chart->channels = other.chart->channels;
    for (std::size_t c = 0; c < chart->channel_names.size(); ++c) {
        dsc_assign_n(&chart->channel_names[c], &other.chart->channel_names[c]);
    }
    chart->channel_cmyk = other.chart->channel_cmyk;
    return 1;
}

// Works in the order room, spectrum, fields, counts. The new patch sits in reserved room beyond
// the count until the last two lines, so leaving early does not show a half-filled patch in the
// chart.
Cond_value Meas_file::add_patch(std::span<const float> device_values, const Float3* lab, const Spectral_table* spectrum,
                                std::int32_t spectrum_row, const String_desc* patch_name, std::int32_t id,
                                const Float3* target_lab)
{
    if (chart == nullptr) {
        if (reserve(first_patch_room) == 0) {
            return zazo_picvmbadblo;
        }
    } else if (chart->patch_count() >= chart->capacity()) {
        // A full chart of 1000 patches asks for 1100, a small one for at least first_patch_room.
        // The limit is applied while still in float, since converting a float beyond the integer
        // range is undefined.
        const float grown = static_cast<float>(chart->patch_count()) * patch_growth;
        const auto room = static_cast<std::int32_t>(std::min(grown, static_cast<float>(Meas_chart::max_patches)));
        if (reserve(std::max(first_patch_room, room)) == 0) {
            return zazo_picvmbadblo;
        }
    }
    // A chart can stand without a value table, for instance after drop_values; the new table gets
    // the chart's room.
    if (values == nullptr && reserve(chart->capacity()) == 0) {
        return zazo_picvmbadblo;
    }
    const std::int32_t k = chart->patch_count();
    // A reserve at the patch limit can succeed without adding room, so k is checked against both
    // capacities before patch_at and record_at are dereferenced.
    if (k >= chart->capacity() || k >= values->capacity()) {
        return zazo_picvmbadblo;
    }
    // Done before the patch is written, as it is the last step that reports a failure. A row
    // number outside the spectrum table is no error: the patch is added without a spectrum.
    if (spectrum != nullptr && spectrum_row >= 0 && spectrum_row < spectrum->rows() &&
        spectra.copy_row_from(k, *spectrum, spectrum_row) == 0) {
        return zazo_picvmbadblo;
    }
    Meas_patch& patch = *chart->patch_at(k);
    Meas_value& record = *values->record_at(k);
    // Surplus device values are ignored and missing ones leave their channels as they are: 3
    // values for a 4-channel chart store 3.
    const std::size_t stored = std::min(static_cast<std::size_t>(chart->channel_count()), device_values.size());
    std::copy_n(device_values.begin(), stored, patch.values.begin());
    if (lab != nullptr) {
        record.lab = *lab;
    }
    if (patch_name != nullptr) {
        dsc_assign_n(&patch.name, patch_name);
        dsc_assign_n(&record.name, patch_name);
    }
    patch.id = id >= 0 ? id : k;
    if (target_lab != nullptr) {
        record.target_lab = *target_lab;
    }
    chart->set_patch_count(k + 1);
    // The table may already hold more records than the chart has patches. With 3 patches and 10
    // records the new patch uses record 3 and the record count stays 10.
    values->set_count(std::max(values->count(), k + 1));
    return 1;
}

Cond_value Meas_file::add_cmyk_patch(const Meas_ymck* ymck, const Float3* lab, const Spectral_table* spectrum,
                                     std::int32_t spectrum_row, const String_desc* patch_name, std::int32_t id,
                                     const Float3* target_lab)
{
    // A missing chart is accepted, since the one add_patch creates is CMYK.
    if (ymck == nullptr || (chart != nullptr && chart->color_type != meas_color_cmyk)) {
        return 0;
    }
    // Swaps the first and third value: a record of 10, 20, 30, 40 is passed on as 30, 20, 10, 40.
    const std::array<float, 4> cmyk = {(*ymck)[2], (*ymck)[1], (*ymck)[0], (*ymck)[3]};
    return add_patch(cmyk, lab, spectrum, spectrum_row, patch_name, id, target_lab);
}

int Meas_file::remove_patches(std::int32_t first, std::int32_t n)
{
    if (chart != nullptr) {
        chart->remove_patches(first, n);
    }
    if (values != nullptr) {
        values->remove(first, n);
    }
    // The range is clipped here for the spectra: with 100 rows, first 95 and n 10 remove 5 rows,
    // and first -2 with n 5 removes rows 0 to 2. An empty range makes no call.
    if (spectra.rows() > 0) {
        const std::int64_t begin = std::max<std::int64_t>(first, 0);
        const std::int64_t end = std::min<std::int64_t>(std::int64_t{first} + n, spectra.rows());
        if (end > begin) {
            spectra.remove_rows(static_cast<std::int32_t>(begin), static_cast<std::int32_t>(end - begin));
        }
    }
    remove_entries(density, first, n);
    remove_entries(gray, first, n);
    remove_entries(aux_values, first, n);
    return 1;
}

void Meas_file::remove_patches(std::span<const std::int32_t> indexes)
{
    // Put in order once here rather than by each table below.
    std::vector<std::int32_t> sorted;
    // The result may refer to sorted, which therefore has to live until the last table is done.
    // Every container gets the same indexes, which count positions before the removal.
    const std::span<const std::int32_t> ascending = ascending_positions(indexes, sorted);
    if (chart != nullptr) {
        chart->remove_patches(ascending);
    }
    if (values != nullptr) {
        values->remove(ascending);
    }
    spectra.remove_rows(ascending);
    remove_each_entry(density, ascending);
    remove_each_entry(gray, ascending);
    remove_each_entry(aux_values, ascending);
}

int Meas_file::rebuild_value_table()
{
    // The old table goes first, so its storage is free for the new one.
    values.reset();
    if (chart == nullptr) {
        return 0;
    }
    const std::int32_t count = chart->patch_count();
    // Table and auxiliary values are prepared in locals and moved in together once both have their
    // storage.
    auto table = std::make_unique<Meas_value_table>();
    std::vector<Meas_aux_record> aux;
    if (table->reserve(count) == 0 || !meas_resize_array(aux, static_cast<std::size_t>(count))) {
        return 0;
    }
    table->row_length = chart->row_length;
    dsc_assign_n(&table->name, &chart->name);
    // The records are labelled in reserved room while the table's count stays 0. Until the caller
    // raises it, value_table_mismatch reports 1 for a chart that has patches.
    for (std::int32_t i = 0; i < count; ++i) {
        const Meas_patch& patch = *chart->patch_at(i);
        Meas_value& record = *table->record_at(i);
        dsc_assign_n(&record.name, &patch.name);
        record.row = patch.row;
        record.position = patch.position;
    }
    values = std::move(table);
    aux_values = std::move(aux);
    return 1;
}

// The chart and the density, gray and auxiliary arrays stay as they are.
void Meas_file::drop_values()
{
    values.reset();
    set_count = 1;
    reset_spectra();
}

int Meas_file::value_table_mismatch() const noexcept
{
    const bool agree = chart != nullptr && values != nullptr && chart->patch_count() == values->count() &&
                       chart->row_length == values->row_length;
    return agree ? 0 : 1;
}
