// Helpers of the measurement file record's sources. Private to the module.
#ifndef LUMORA_COLOR_MEASURE_DATA_MEAS_FILE_INTERNAL_H
#define LUMORA_COLOR_MEASURE_DATA_MEAS_FILE_INTERNAL_H

#include <cstddef>
#include <new>
#include <vector>

// Resizes a per-record array, new entries zero; false (array unchanged) when storage cannot be had.
template <class T>
bool meas_resize_array(std::vector<T>& array, std::size_t n) noexcept
{
    try {
        array.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

#endif  // LUMORA_COLOR_MEASURE_DATA_MEAS_FILE_INTERNAL_H
