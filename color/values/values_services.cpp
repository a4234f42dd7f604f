#include "color/values/values_services.h"

#include "color/values/color_value_text_parse.h"
#include "rtl/text/fao_scan.h"

namespace {

// Static, so the registration can borrow it for the life of the process.
constexpr Fao_color_parsers text_parsers{cval_parse_ymck8, cval_parse_ymck16};

}  // namespace

bool values_register_services() noexcept
{
    return fao_register_color_parsers(&text_parsers);
}
