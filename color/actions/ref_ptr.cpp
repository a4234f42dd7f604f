/*
 * Subtracts one reference and deletes the object when none remains.
 */
#include "color/actions/ref_ptr.h"

void Ref_counted::drop_reference() noexcept
{
    if (--ref_count <= 0) {
        delete this;
    }
}
