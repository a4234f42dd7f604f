#include "color/measurement/meas_read_checkpoint_internal.h"

#include <new>
#include <type_traits>
#include <utility>

// Putting the record back moves its description in place; a move that could raise would leave it
// half restored.
static_assert(std::is_nothrow_move_assignable_v<Meas_file_description>);
static_assert(std::is_nothrow_move_assignable_v<String_desc>);

Meas_read_checkpoint::Meas_read_checkpoint(Meas_file& file)
    : file_(file), description_(static_cast<const Meas_file_description&>(file))
{
    had_values_ = file.values != nullptr;
    if (had_values_) {
        values_.row_length = file.values->row_length;
        values_.name = file.values->name;
        value_count_ = file.values->count();
        value_capacity_ = file.values->capacity();
    }
    if (file.chart != nullptr) {
        chart_ = std::make_unique<Meas_chart>();
        chart_->assign_description(*file.chart);
    }
}

void Meas_read_checkpoint::set_description_aside() noexcept
{
    // The chart's own description (its texts, and its ink spectra with their room) comes aside; the
    // read goes on in the copy.
    if (chart_ != nullptr) {
        file_.chart->swap_description(*chart_);
    }
}

void Meas_read_checkpoint::drop_patches() noexcept
{
    patches_dropped_ = true;
    if (chart_ != nullptr && !patches_aside_) {
        file_.chart->swap_patches(*chart_);
        patches_aside_ = true;
    } else {
        file_.chart->free_patches();
    }
}

void Meas_read_checkpoint::drop_records() noexcept
{
    if (had_values_ && !records_aside_) {
        file_.values->swap_records(values_);
        records_aside_ = true;
    } else {
        file_.values->set_count(0);
    }
}

bool Meas_read_checkpoint::keep_records() noexcept
{
    if (!had_values_ || records_aside_) {
        return true;
    }
    Meas_value_table& table = *file_.values;
    try {
        if (values_.reserve(value_capacity_) == 0) {
            return false;
        }
        for (std::int32_t i = 0; i < value_count_; ++i) {
            values_.record_at(i)->assign(*table.record_at(i));
        }
    } catch (const std::bad_alloc&) {
        values_.cut_back(0, 0);
        return false;
    }
    values_.set_count(value_count_);
    // The table's own records (with their room) come aside, the copies take their place.
    table.swap_records(values_);
    records_aside_ = true;
    return true;
}

void Meas_read_checkpoint::set_spectra_aside() noexcept
{
    if (!spectra_aside_) {
        file_.spectra.swap(spectra_);
        spectra_aside_ = true;
    }
}

bool Meas_read_checkpoint::keep_arrays() noexcept
{
    if (arrays_kept_) {
        return true;
    }
    try {
        density_ = file_.density;
        gray_ = file_.gray;
    } catch (const std::bad_alloc&) {
        density_ = {};
        gray_ = {};
        return false;
    }
    // The record's own arrays (with their room) come aside, the copies take their place.
    std::swap(density_, file_.density);
    std::swap(gray_, file_.gray);
    arrays_kept_ = true;
    return true;
}

void Meas_read_checkpoint::restore() noexcept
{
    if (had_values_) {
        Meas_value_table& table = *file_.values;
        if (records_aside_) {
            table.swap_records(values_);
            records_aside_ = false;
        } else {
            table.cut_back(value_count_, value_capacity_);
        }
        table.row_length = values_.row_length;
        table.name = std::move(values_.name);
    } else {
        file_.values.reset();
    }
    if (chart_ != nullptr) {
        if (patches_aside_) {
            file_.chart->swap_patches(*chart_);
            patches_aside_ = false;
        }
        file_.chart->swap_description(*chart_);
    } else {
        file_.chart.reset();
    }
    if (spectra_aside_) {
        file_.spectra.swap(spectra_);
        spectra_aside_ = false;
    }
    if (arrays_kept_) {
        std::swap(density_, file_.density);
        std::swap(gray_, file_.gray);
        arrays_kept_ = false;
    }
    static_cast<Meas_file_description&>(file_) = std::move(description_);
}
