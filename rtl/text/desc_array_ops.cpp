/*
 * Scans from index 0 and stops at the first equal text, so duplicates give the lowest index.
 */
#include "rtl/text/desc_array_ops.h"

#include "rtl/text/desc_hash.h"

std::int32_t desc_array_find_w(const Desc_array& array, const String_desc* text) noexcept
{
    for (std::int32_t i = 0; i < array.size(); ++i) {
        if (dsc_equals_w(&array[i], text) != 0) {
            return i;
        }
    }
    return -1;
}
