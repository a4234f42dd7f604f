#include "color/values/spot_services.h"

#include "color/colorimetry/cie_services.h"
#include "color/values/color_value_text_parse.h"
#include "color/values/degree_trig.h"

namespace {

// Static, so the registration can borrow it for the life of the process.
constexpr Cie_degree_trig degree_trig{mat_atan2_deg, mat_cos_deg};

}  // namespace

void spot_register_services() noexcept
{
    // Both entries are present, so the registration cannot be refused.
    static_cast<void>(cie_register_degree_trig(&degree_trig));
    cval_register_text_parsers();
}
