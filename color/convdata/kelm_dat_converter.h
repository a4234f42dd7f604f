// Kelm_dat_converter: the Color_converter that turns 16-bit RGB into 16-bit CMYK through a loaded
// conversion data file: three input curves built from the file's knot lists, then integer trilinear
// interpolation in its 64 x 64 x 64 RGB-to-CMYK table. It also hands out what other parts need of
// the loaded file: the CMY-64 correction tables, the 4-D table and its interpolator, the XYZ-to-RGB
// matrix, the usage flags and the provenance text.
//
// States: empty (no record, empty name); loaded (record, name, curves, and for version-5 files with a
// correction either the CMY-64 pointers or a built interpolator). A load that fails after the read
// keeps the record it read (its provenance text stays available) but no name; one whose 4-D build
// fails keeps the name without an interpolator. The correction predicates answer true only when the
// pointers or the interpolator they promise are there.
//
// The converter owns the record, the curves and the interpolator; the table pointers it hands out are
// borrowed until the next load or reset. One thread at a time.
#ifndef LUMORA_COLOR_CONVDATA_KELM_DAT_CONVERTER_H
#define LUMORA_COLOR_CONVDATA_KELM_DAT_CONVERTER_H

#include <array>
#include <cstdint>
#include <memory>

#include "color/calib/all_linear_interpolation.h"
#include "color/actions/color_converter.h"
#include "color/convdata/dat_record.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

class Kelm_dat_converter : public Color_converter {
public:
    // The input curves' range: bits 10-15 a grid index 0..63, bits 0-9 a fraction of one step.
    static constexpr std::uint16_t curve_max = 0xFC00;
    static constexpr std::int32_t curve_entries = 65536;

    Kelm_dat_converter() = default;
    ~Kelm_dat_converter() override;

    // Loads the conversion data file. A name equal to the loaded one ignoring case (two empty names
    // count as equal) returns 1 and changes nothing. Otherwise the converter is reset and the file read
    // whole (dat_read_full); its status comes back when that fails. Then the input curves are built,
    // and zazo_nooutcctab comes back for a file below version 4 or without RGB-to-CMYK table. Else the
    // name is stored and a version-5 correction set up: the CMY-64 pointers, or an interpolator built
    // from the 4-D table (0 when that build fails, zazo_vmgeterr without storage). 1 on success.
    [[nodiscard]] Cond_value load(const String_desc* name);
    // Releases the record and the interpolator, clears the CMY-64 pointers and empties the name; the
    // input curves stay.
    void reset() noexcept;

    // One pixel: R, G, B in, C, M, Y, K out. Without a loaded table the output is left alone.
    void convert16(const std::uint16_t* rgb, std::uint16_t* cmyk) override;

    // XYZ (white Y = 100) through the record's XYZ-to-RGB matrix into RGB 0..1, each channel clipped
    // on its own: 1 when nothing was clipped, else 0. 0 with rgb untouched when no record is held.
    [[nodiscard]] int xyz_to_rgb(const float* xyz, float* rgb) const;

    // A copy of the record's provenance text: 1 whenever a record is held (also the partial one a load
    // that failed past the read keeps), else 0 with out untouched.
    [[nodiscard]] int get_info_text(String_desc* out) const;
    // The loaded file's name: 1, or 0 with out emptied when no file is loaded.
    [[nodiscard]] int get_name(String_desc* out) const;

    // A file is loaded (its name is stored); cheaper than get_name for a test per pixel.
    bool is_loaded() const noexcept { return dsc_length_w(&name_) != 0; }
    // The CMY-64 correction is set up (version-5 file with the CMY-64 and K tables).
    bool has_cmyk_table() const noexcept;
    // A built interpolator of the file's 4-D table (version-5 file without CMY-64 table).
    bool has_4d_table_only() const noexcept;
    // The record's 4-D table block and its points per axis (16 for a stored 0): 1, or 0 with the
    // outputs untouched when no record is held. The block is null when the file has none.
    [[nodiscard]] int get_4d_table(const std::uint8_t** table, std::int32_t* points) const;

    // Record flag bits 16 ("DULVENT" usage), 17 ("CORVANE" usage) and 19 (chain the CMYK correction
    // after RGB-to-CMYK); false without record.
    bool is_dulvent_usage() const noexcept;
    bool is_corvane_usage() const noexcept;
    bool chains_cmyk_correction() const noexcept;

    // Borrowed views of the loaded state (null when absent).
    const Dat_record* record() const noexcept { return record_.get(); }
    const std::uint8_t* cmy64_table() const noexcept { return cmy64_table_; }
    const std::uint8_t* k_table() const noexcept { return k_table_; }
    All_linear_interpolation* interpolator() const noexcept { return interpolator_.get(); }
    const std::uint16_t* input_curve(std::int32_t channel) const noexcept { return curves_[channel].get(); }

private:
    [[nodiscard]] bool fill_curves();

    std::unique_ptr<Dat_record> record_;
    String_desc name_{dsc_type_w};
    const std::uint8_t* cmy64_table_ = nullptr;
    const std::uint8_t* k_table_ = nullptr;
    std::array<std::unique_ptr<std::uint16_t[]>, 3> curves_;
    std::unique_ptr<All_linear_interpolation> interpolator_;
};

#endif  // LUMORA_COLOR_CONVDATA_KELM_DAT_CONVERTER_H
