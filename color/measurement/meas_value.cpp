/*
 * Copies and resets single measured values, and manages the block of record slots behind a table:
 * its growth, removals, averaging and rounding. The first count_ of the capacity_ slots are in
 * use. Ordinary growth and removal go through the meas_slots helpers; a growth watched by a keeper
 * is put together here from a local table, move_records_into and two swaps. To be able to undo a
 * growth, a caller must name the keeper before the reserve that grows.
 */
#include "color/measurement/meas_value.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "color/measurement/meas_slots_internal.h"

// ---- Meas_value.

Meas_value::Meas_value(const Meas_value& other)
{
    assign(other);
}

Meas_value& Meas_value::operator=(const Meas_value& other)
{
    assign(other);
    return *this;
}

void Meas_value::reset_values() noexcept
{
    row = 1;
    position = 1;
    xyz = meas_unset_triple;
    lab = meas_unset_triple;
    target_lab = meas_unset_triple;
    tol_caution = 0.0F;
    tol_error = 0.0F;
}

void Meas_value::assign(const Meas_value& other)
{
    if (&other == this) {
        return;
    }
    dsc_assign_n(&name, &other.name);
    row = other.row;
    position = other.position;
    xyz = other.xyz;
    lab = other.lab;
    target_lab = other.target_lab;
    tol_caution = other.tol_caution;
    tol_error = other.tol_error;
}

// ---- Meas_value_table.

void Meas_value_table::set_count(std::int32_t n) noexcept
{
    count_ = std::clamp(n, 0, capacity_);
}

Meas_value* Meas_value_table::record_at(std::int32_t i) noexcept
{
    // The bound is the capacity, not count_, so a slot can be filled before set_count takes it
    // into use.
    return i >= 0 && i < capacity_ ? &records_[static_cast<std::size_t>(i)] : nullptr;
}

const Meas_value* Meas_value_table::record_at(std::int32_t i) const noexcept
{
    return i >= 0 && i < capacity_ ? &records_[static_cast<std::size_t>(i)] : nullptr;
}

int Meas_value_table::reserve(std::int32_t n)
{
    if (keeper_ == nullptr || n <= capacity_) {
        return meas_slots_reserve(records_, capacity_, count_, n, max_records);
    }
    // A read that extends the table (a caller's text) asks room for exactly its rows; a caller feeding
    // texts one after another would then move every record into a new block for each text. Growing by
    // a share of the room there is keeps a run of texts linear in all; exactly n when that much cannot
    // be had.
    Meas_value_table grown;
    // With room for 100 and a request for 101, the first attempt asks for 150 and the second for
    // 101. Both fill only the local table, so failure leaves the records and the keeper's watch as
    // they were.
    if (meas_slots_reserve(grown.records_, grown.capacity_, 0, meas_grown_capacity(capacity_, n, max_records),
                           max_records) == 0 &&
        meas_slots_reserve(grown.records_, grown.capacity_, 0, n, max_records) == 0) {
        return 0;
    }
    // The move must come before the swap: it gives the new block its count, while count_ here
    // still describes the old block that the keeper receives.
    move_records_into(grown);
    swap_records(grown);
    // The block outgrown, with the husks of the records that moved on, goes to the keeper.
    keeper_->swap_records(grown);
    // Ends the watch after one growth; otherwise the next one would replace the original block in
    // the keeper.
    keeper_ = nullptr;
    return 1;
}

void Meas_value_table::move_records_into(Meas_value_table& other) noexcept
{
    const std::int32_t n = std::min(count_, other.capacity_);
    std::move(records_.get(), records_.get() + n, other.records_.get());
    other.count_ = n;
}

int Meas_value_table::assign(const Meas_value_table& other)
{
    if (&other == this) {
        return 1;
    }
    if (reserve(other.count_) == 0) {
        return 0;
    }
    for (std::int32_t i = 0; i < other.count_; ++i) {
        records_[static_cast<std::size_t>(i)].assign(other.records_[static_cast<std::size_t>(i)]);
    }
    count_ = other.count_;
    row_length = other.row_length;
    dsc_assign_n(&name, &other.name);
    return 1;
}

void Meas_value_table::swap_records(Meas_value_table& other) noexcept
{
    // Count, capacity and block describe one another and move together; keeper_ stays, so a watch
    // remains with its table.
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
    std::swap(records_, other.records_);
}

void Meas_value_table::cut_back(std::int32_t count) noexcept
{
    const std::int32_t kept = std::clamp(count, 0, count_);
    // Runs to the capacity, not just the old count: with 5 of 8 slots in use, cutting back to 3
    // empties slots 3 to 7.
    for (std::int32_t i = kept; i < capacity_; ++i) {
        records_[static_cast<std::size_t>(i)] = Meas_value{};
    }
    count_ = kept;
}

void Meas_value_table::remove(std::int32_t first, std::int32_t n)
{
    meas_slots_remove(records_.get(), capacity_, count_, first, n);
}

void Meas_value_table::remove(std::span<const std::int32_t> indexes)
{
    meas_slots_remove_each(records_.get(), capacity_, count_, indexes);
}

void Meas_value_table::average_in(const Meas_value_table& other, std::int32_t sets_so_far)
{
    const float n = static_cast<float>(sets_so_far);
    const std::int32_t both = std::min(count_, other.count_);
    for (std::int32_t i = 0; i < both; ++i) {
        Meas_value& mine = records_[static_cast<std::size_t>(i)];
        const Meas_value& theirs = other.records_[static_cast<std::size_t>(i)];
        // Computed before assign overwrites the Lab held here. With two sets so far, L* 50 and a
        // new 56 give (2 x 50 + 56) / 3 = 52.
        const Float3 averaged{(n * mine.lab.x + theirs.lab.x) / (n + 1.0F),
                              (n * mine.lab.y + theirs.lab.y) / (n + 1.0F),
                              (n * mine.lab.z + theirs.lab.z) / (n + 1.0F)};
        mine.assign(theirs);
        mine.lab = averaged;
    }
}

void Meas_value_table::quantize_lab(std::int32_t decimals) noexcept
{
    const float scale = std::pow(10.0F, static_cast<float>(decimals));
    auto round = [scale](float x) {
        const float scaled = x * scale;
        // The half takes the sign of the value because trunc cuts towards zero: at one decimal
        // 12.25 becomes 12.3 and -12.25 becomes -12.3. An unset L* of -1 stays -1 at zero or more
        // decimals.
        return std::trunc(scaled + (scaled >= 0.0F ? 0.5F : -0.5F)) / scale;
    };
    for (std::int32_t i = 0; i < count_; ++i) {
        Float3& lab = records_[static_cast<std::size_t>(i)].lab;
        lab = {round(lab.x), round(lab.y), round(lab.z)};
    }
}
