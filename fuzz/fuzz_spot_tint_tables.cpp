// The tables computed from a spot ink's tints, with tint values as a library file may hold them (NaN,
// infinities, values far outside 0..100): the spot lookup record in one removal mode per input, its
// white and silver planes on or off (the last byte chooses), with and without an overprint table, the
// 8-bit tint table and the XYZ model. Nothing here may trap or read outside its tables; the sanitizers
// watch the float-to-integer conversions.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "color/actions/pixel_action.h"
#include "color/spotlib/spot_lut.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library.h"

namespace {

constexpr std::size_t floats_per_tint = 18;  // tint, 8 channels, white, silver, opacity, Lab, Lab over black
// Every ramp path (sorting, equal tints, one tint, a zero tint added) shows within a few tints, while
// each tint more lengthens every one of the 65536 curve evaluations per plane.
constexpr std::size_t max_tints = 8;

// A fixed background for the zero pixel.
class Background_action : public Pixel_action {
public:
    explicit Background_action(const std::uint8_t* bytes) { std::memcpy(words_.data(), bytes, sizeof(words_)); }
    void convert16(const std::uint16_t*, std::uint16_t* out) override { std::copy(words_.begin(), words_.end(), out); }

private:
    std::array<std::uint16_t, 8> words_{};
};

// A library whose overprint table holds a smooth overprint, shared by every input.
CSpotcolorGradFileBase* overprint_library()
{
    static const Spot_library_ptr library = [] {
        Spot_library_ptr lib(new CSpotcolorGradFileBase());
        static_cast<void>(lib->AllocOverprintTable());
        float* table = lib->OverprintTable();
        for (std::size_t i = 0; i < CSpotcolorGradFileBase::overprint_floats; ++i) {
            table[i] = static_cast<float>(i % 101);
        }
        return lib;
    }();
    return library.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t header = 1 + 16;  // switches, background words
    if (size < header) {
        return 0;
    }
    const std::uint8_t switches = data[0];
    Background_action background(data + 1);
    const std::size_t tints = std::min((size - header) / (floats_per_tint * sizeof(float)), max_tints);

    const bool with_table = (switches & 0x40) != 0;
    Spot_library_ptr library(with_table ? overprint_library() : new CSpotcolorGradFileBase());
    if (!with_table) {
        library->proportional_merge = switches & 0x20;
    }
    CSpotInk ink;
    ink.background = switches & 0x10;
    ink.dotgain_on = switches & 0x08;
    const std::uint8_t* cursor = data + header;
    for (std::size_t i = 0; i < tints; ++i) {
        float v[floats_per_tint];
        std::memcpy(v, cursor, sizeof(v));
        cursor += sizeof(v);
        CSpotTint* entry = ink.NewTint(v[0]);
        entry->SetChannels(v + 1, 8);
        entry->SetChannel(slib_cmyk_wt, v[9]);
        entry->SetChannel(slib_cmyk_si, v[10]);
        entry->SetOpacity(v[11]);
        entry->SetLab(std::span<const float, 3>(v + 12, 3));
        ink.NewTintSecondRamp(v[0])->SetLab(std::span<const float, 3>(v + 15, 3));
    }
    if (ink.dotgain_on != 0 && tints > 0) {
        float knot[2];
        std::memcpy(knot, data + header, sizeof(knot));
        ink.dotgain.add(knot[0], knot[1]);
    }

    const int n = switches & 0x07;
    Pixel_action* action = (switches & 0x80) != 0 ? &background : nullptr;
    // One removal mode per input, chosen by the input's last byte, so that each run costs one lookup
    // record rather than four; the record (1.5 MB of planes and 0.75 MB of XYZ) is made once and each
    // run overwrites what it computes. The same byte switches the white and the silver plane: each is
    // a full 65536-entry curve that the opacity plane already walks the same way, so computing both on
    // every input cost an eighth of the run and never tried a plane switched off.
    static const Spot_lut_ptr record(new Spot_lut());
    Spot_lut* const lut = record.get();
    const int mode = data[size - 1] % (slib_removal_xyz + 1);
    const int planes = data[size - 1] / (slib_removal_xyz + 1);
    const bool white_on = (planes & 1) != 0;
    const bool silver_on = (planes & 2) != 0;
    lut->xyz_present = 0;
    static_cast<void>(ink.CalcLut(library, lut, nullptr, 0.0F, action, n, white_on, silver_on, mode));
    static std::vector<float> table(static_cast<std::size_t>(slib_lut8_planes) * slib_lut8_entries);
    CSpotInk copy(ink);
    static_cast<void>(copy.CalcLut8(table.data(), n, true, 1.0F, true, 2.0F, nullptr, nullptr, &background, mode & 1));
    return 0;
}
