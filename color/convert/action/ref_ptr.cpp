/*
 * Lets a counted object delete itself once a dropped reference leaves its count at zero or below.
 */
#include "color/convert/action/ref_ptr.h"

void Ref_counted::drop_reference() noexcept
{
    if (--ref_count <= 0) {
        delete this;
    }
}
