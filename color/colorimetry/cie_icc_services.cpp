#include "color/colorimetry/cie_icc_services.h"

#include "color/icc/icc_colorimetry.h"
#include "color/colorimetry/cie_convert.h"

namespace {

void xyz_to_lab(std::span<const float, 3> xyz, std::span<float, 3> lab) noexcept
{
    Float3 out;
    cie_xyz_to_lab_d50(Float3{xyz[0], xyz[1], xyz[2]}, &out);
    lab[0] = out.x;
    lab[1] = out.y;
    lab[2] = out.z;
}

void lab_to_xyz(std::span<const float, 3> lab, std::span<float, 3> xyz) noexcept
{
    Float3 out;
    cie_lab_to_xyz_d50(Float3{lab[0], lab[1], lab[2]}, &out);
    xyz[0] = out.x;
    xyz[1] = out.y;
    xyz[2] = out.z;
}

// Static, so the registration can borrow it for the life of the process.
constexpr Icc_colorimetry services{xyz_to_lab, lab_to_xyz, cie_pow_int};

}  // namespace

void cie_register_services() noexcept
{
    // Every entry is present, so the registration cannot be refused.
    static_cast<void>(icc_register_colorimetry(&services));
}
