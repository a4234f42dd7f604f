// The slot arrays of charts and value tables: `capacity` constructed records of which the first
// `count` are in use, grown to an exact size and shrunk by removing a range. Private to the module.
#ifndef LUMORA_COLOR_MEASURE_DATA_MEAS_SLOTS_INTERNAL_H
#define LUMORA_COLOR_MEASURE_DATA_MEAS_SLOTS_INTERNAL_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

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

#endif  // LUMORA_COLOR_MEASURE_DATA_MEAS_SLOTS_INTERNAL_H
