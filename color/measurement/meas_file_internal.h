// Helpers of the measurement file record's sources. Private to the module.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_FILE_INTERNAL_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_FILE_INTERNAL_H

#include <cstddef>
#include <new>
#include <vector>

#include "rtl/text/string_desc.h"

// Whether the file (16-bit path) is of the kind ".csv", ignoring case: such files split at commas.
bool meas_is_csv_name(const String_desc* path);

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

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_FILE_INTERNAL_H
