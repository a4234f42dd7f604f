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
    // Last, once nothing here can raise any more: the destructor ends the watch.
    if (had_values_) {
        file.values->hand_outgrown_block_to(&values_);
    }
}

Meas_read_checkpoint::~Meas_read_checkpoint()
{
    if (had_values_ && file_.values != nullptr) {
        file_.values->hand_outgrown_block_to(nullptr);
    }
}

bool Meas_read_checkpoint::records_outgrown() const noexcept
{
    // The table grows only by handing its first block outgrown here.
    return !records_aside_ && file_.values->capacity() != value_capacity_;
}

void Meas_read_checkpoint::move_records_back() noexcept
{
    Meas_value_table& table = *file_.values;
    table.set_count(value_count_);
    table.move_records_into(values_);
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
    Meas_value_table& table = *file_.values;
    if (!had_values_ || records_aside_) {
        table.set_count(0);
        return;
    }
    table.hand_outgrown_block_to(nullptr);
    if (records_outgrown()) {
        // The records go back into their own room, which is here already; the table keeps the new one.
        move_records_back();
        table.set_count(0);
    } else {
        table.swap_records(values_);
    }
    records_aside_ = true;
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
        table.hand_outgrown_block_to(nullptr);
        if (records_outgrown()) {
            move_records_back();
            table.swap_records(values_);
        } else if (records_aside_) {
            table.swap_records(values_);
            records_aside_ = false;
        } else {
            table.cut_back(value_count_);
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
