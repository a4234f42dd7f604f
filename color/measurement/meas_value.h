// The measured values of a chart's patches: one Meas_value per patch (XYZ, Lab, the reference Lab and
// the patch's tolerances), kept in a Meas_value_table whose record i belongs to patch i.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_VALUE_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_VALUE_H

#include <cstdint>
#include <memory>
#include <span>

#include "color/colorimetry/float3.h"
#include "rtl/text/string_desc.h"

// The triple of a value that was not measured (or a reference that was not given): -1, 0, 0.
inline constexpr Float3 meas_unset_triple{-1.0F, 0.0F, 0.0F};

struct Meas_value {
    String_desc name;                       // sample name or label
    std::int16_t row = 1;                   // 1-based row, as the patch's
    std::int16_t position = 1;              // 1-based place in the row
    Float3 xyz = meas_unset_triple;         // X -1: not measured
    Float3 lab = meas_unset_triple;         // L* -1: not measured
    Float3 target_lab = meas_unset_triple;  // the patch's reference; L* -1: none
    float tol_caution = 0.0F;               // "TOL_CAUTION"
    float tol_error = 0.0F;                 // "TOL_ERROR"

    Meas_value() noexcept = default;
    Meas_value(const Meas_value& other);
    Meas_value& operator=(const Meas_value& other);
    Meas_value(Meas_value&& other) noexcept = default;
    Meas_value& operator=(Meas_value&& other) noexcept = default;
    ~Meas_value() = default;

    // Every field but the name back to its default.
    void reset_values() noexcept;
    // Copies every field.
    void assign(const Meas_value& other);
};

class Meas_value_table {
public:
    // Most records a table holds (the same bound as a chart's patches).
    static constexpr std::int32_t max_records = 0x7FFFFFFF / 256;

    std::int32_t row_length = 0;  // patches per row of the value file ("LGOROWLENGTH"); 0 not given
    String_desc name;

    Meas_value_table() noexcept = default;
    Meas_value_table(const Meas_value_table&) = delete;
    Meas_value_table& operator=(const Meas_value_table&) = delete;
    ~Meas_value_table() = default;

    std::int32_t count() const noexcept { return count_; }
    std::int32_t capacity() const noexcept { return capacity_; }
    // Sets the records in use, kept within 0 .. capacity.
    void set_count(std::int32_t n) noexcept;
    // The record in slot i (0 .. capacity - 1); null outside.
    Meas_value* record_at(std::int32_t i) noexcept;
    const Meas_value* record_at(std::int32_t i) const noexcept;

    // Makes room for n records (only grows; the records in use kept, moved into the new block). 1, or 0
    // with the table unchanged for more than max_records or when storage cannot be had. The room is
    // exactly n, but for the growth a keeper watches (below), which takes half as much again as the
    // table had when that is more.
    [[nodiscard]] int reserve(std::int32_t n);
    // For a read that may still fail while it extends the table: the first time the table grows after
    // this call, it grows by a share of its room (so that texts added one after another cost linear
    // time in all), and the block it grows out of is not freed but exchanged for the keeper's slots
    // (which must be none), with its capacity and count, its records in use left there as the empty
    // records they leave when they move on. Moving them back (move_records_into) then returns the table
    // to its old room without storage. Null ends the watch; a block handed over stays with the keeper,
    // which must outlive the watch.
    void hand_outgrown_block_to(Meas_value_table* keeper) noexcept { keeper_ = keeper; }
    // Moves the records in use into the other table's first slots (as many as its capacity holds) and
    // gives it that count; the slots here are left as empty records, still counted.
    void move_records_into(Meas_value_table& other) noexcept;
    // Copies the row length, the name and the other's records in use, and takes its count. 1, or 0
    // with the table unchanged when the slots cannot be had.
    [[nodiscard]] int assign(const Meas_value_table& other);
    // Exchanges the record slots (records in use and capacity) with the other table; row lengths and
    // names stay. A reader sets a table's records aside this way, in constant time, to put them back
    // when its read fails.
    void swap_records(Meas_value_table& other) noexcept;
    // Takes back an extension: the records from `count` on are no longer in use and their slots, up to
    // the capacity, become empty records.
    void cut_back(std::int32_t count) noexcept;
    // Removes n records from `first` on (the range kept within the records in use): later slots move
    // down, the freed slots at the end become empty records.
    void remove(std::int32_t first, std::int32_t n);
    // Removes the records at the given indexes (in any order; negative ones, ones past the records in
    // use and repeats are passed over) in one pass, as removing each of them once from the highest down
    // would.
    void remove(std::span<const std::int32_t> indexes);
    // Averages in a further measured set: for each record i that both tables use, record i becomes a
    // copy of the other's record i with the Lab (n x this Lab + other Lab) / (n + 1), where n is the
    // number of sets averaged in so far.
    void average_in(const Meas_value_table& other, std::int32_t sets_so_far);
    // Rounds every L*, a*, b* in use to `decimals` decimals, halves away from zero.
    void quantize_lab(std::int32_t decimals) noexcept;

private:
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
    std::unique_ptr<Meas_value[]> records_;
    Meas_value_table* keeper_ = nullptr;  // receives the next block outgrown (hand_outgrown_block_to)
};

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_VALUE_H
