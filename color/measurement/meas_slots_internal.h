// The slot arrays of charts and value tables: `capacity` constructed records of which the first
// `count` are in use, grown to an exact size and shrunk by removing a range or a set of indexes.
// Private to the module.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_SLOTS_INTERNAL_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_SLOTS_INTERNAL_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "rtl/text/ascending_positions.h"

// The capacity a full array that must hold `needed` records grows to: half as much again as it has,
// at least `needed` and, past that, never more than `max`. Growing by a share of what is there keeps
// filling an array one record at a time linear in all, where a fixed step would make it quadratic.
inline std::int32_t meas_grown_capacity(std::int32_t capacity, std::int32_t needed, std::int64_t max) noexcept
{
    const std::int64_t grown = std::int64_t{capacity} + capacity / 2;
    return static_cast<std::int32_t>(std::max<std::int64_t>(needed, std::min(grown, max)));
}

// Makes room for n records: nothing when the capacity suffices; otherwise n new empty slots receive
// the records in use. 1, or 0 with everything unchanged when n passes `max` or storage cannot be had.
template <class T>
[[nodiscard]] int meas_slots_reserve(std::unique_ptr<T[]>& slots, std::int32_t& capacity, std::int32_t count,
                                     std::int32_t n, std::int32_t max) noexcept
{
    if (capacity >= n) {
        return 1;
    }
    if (n > max) {
        return 0;
    }
    std::unique_ptr<T[]> grown(new (std::nothrow) T[static_cast<std::size_t>(n)]);
    if (grown == nullptr) {
        return 0;
    }
    std::move(slots.get(), slots.get() + count, grown.get());
    slots = std::move(grown);
    capacity = n;
    return 1;
}

// Removes the records first .. first + n - 1 that are in use (the range is kept within 0 .. count):
// the later slots up to the capacity move down, the freed slots at the end become empty records.
template <class T>
void meas_slots_remove(T* slots, std::int32_t capacity, std::int32_t& count, std::int32_t first, std::int32_t n)
{
    const std::int64_t begin = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{first} + n, count);
    if (end <= begin) {
        return;
    }
    const auto removed = static_cast<std::int32_t>(end - begin);
    std::move(slots + end, slots + capacity, slots + begin);
    for (std::int32_t i = capacity - removed; i < capacity; ++i) {
        slots[i] = T{};
    }
    count -= removed;
}

// Removes the entries at the given indexes (in any order) that lie below `count` in one pass: from the
// first removed one on, every kept entry below `end` moves down past the removed ones through
// move(from, to), in ascending order. Negative indexes and repeats are passed over. Returns how many
// were removed; the caller clears that many entries below `end`. Removing a set this way costs one
// pass, where removing its entries one by one would move the rest each time.
template <class Move>
std::int32_t meas_compact(std::span<const std::int32_t> indexes, std::int32_t count, std::int32_t end, Move&& move)
{
    std::vector<std::int32_t> sorted;
    const std::span<const std::int32_t> ascending = ascending_positions(indexes, sorted);
    std::size_t next = 0;
    while (next < ascending.size() && ascending[next] < 0) {
        ++next;
    }
    if (next == ascending.size() || ascending[next] >= count) {
        return 0;
    }
    std::int32_t removed = 0;
    for (std::int32_t from = ascending[next]; from < end; ++from) {
        if (next < ascending.size() && ascending[next] == from && from < count) {
            ++removed;
            while (next < ascending.size() && ascending[next] <= from) {
                ++next;
            }
            continue;
        }
        if (removed > 0) {
            move(from, from - removed);
        }
    }
    return removed;
}

// meas_slots_remove for the records at a set of indexes (in any order; see meas_compact): the kept
// slots up to the capacity move down, the freed slots at the end become empty records.
template <class T>
void meas_slots_remove_each(T* slots, std::int32_t capacity, std::int32_t& count, std::span<const std::int32_t> indexes)
{
    const std::int32_t removed = meas_compact(
        indexes, count, capacity, [slots](std::int32_t from, std::int32_t to) { slots[to] = std::move(slots[from]); });
    for (std::int32_t i = capacity - removed; i < capacity; ++i) {
        slots[i] = T{};
    }
    count -= removed;
}

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_SLOTS_INTERNAL_H
