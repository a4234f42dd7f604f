#include "color/spotlib/spotlib_services.h"

#include <new>

#include "color/values/color_value_services.h"
#include "color/spotlib/color_catalogue.h"

namespace {

// The record's entry must not throw: running out of storage answers zazo_vmgeterr.
Cond_value catalogue_lookup(std::string_view name, Color_value* out)
{
    try {
        return book_lookup(name, out, false, false);
    } catch (const std::bad_alloc&) {
        return zazo_vmgeterr;
    }
}

// Static, so the registration can borrow it for the life of the process.
constexpr Cval_catalogue catalogue_record{catalogue_lookup};

}  // namespace

bool spotlib_register_services() noexcept
{
    return cval_register_catalogue(&catalogue_record);
}
