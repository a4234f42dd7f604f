#include "color/spotlib/spot_lut.h"

#include <cstring>

// Every plane and the XYZ table start at 0, so that a reader never meets undefined values: with XYZ data
// the LUT computation leaves planes 0 to 7 unwritten.
Spot_lut::Spot_lut() noexcept : planes{}, xyz{} {}

Spot_lut& Spot_lut::operator=(const Spot_lut& other)
{
    if (this != &other) {
        std::memcpy(planes, other.planes, sizeof(planes));
        xyz_present = other.xyz_present;
        std::memcpy(xyz, other.xyz, sizeof(xyz));
        dsc_assign_w(&name, &other.name);
    }
    return *this;
}

std::uint16_t* spot_lut_plane_entry(Spot_lut* lut, int kind, std::uint16_t t) noexcept
{
    static std::uint16_t dummy = 0;
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return &lut->planes[kind][t];
    case 6:
        return &lut->planes[spot_lut_white][t];
    case 7:
        return &lut->planes[spot_lut_silver][t];
    default:
        return &dummy;
    }
}
