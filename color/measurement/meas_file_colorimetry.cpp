// Colorimetry of a measurement file's values: XYZ and Lab from its spectra, and measured XYZ rescaled
// to another white.
#include "color/measurement/meas_file.h"

#include <algorithm>
#include <array>

#include "color/colorimetry/cie_convert.h"
#include "color/measurement/spectral_colorimetry.h"

namespace {

// Receives each spectral row's colour into the value record of the same index, for records in use.
class Value_records final : public Spec_color_records {
public:
    explicit Value_records(Meas_value_table& table) : table_(table) {}
    void put(std::int32_t row, const Float3& xyz, const Float3& lab) override
    {
        if (row >= 0 && row < table_.count()) {
            Meas_value* record = table_.record_at(row);
            record->xyz = xyz;
            record->lab = lab;
        }
    }

private:
    Meas_value_table& table_;
};

std::array<float, 3> components(const Float3& v) noexcept
{
    return {v.x, v.y, v.z};
}

bool all_above(const Float3& v, const Float3& than) noexcept
{
    return v.x > than.x && v.y > than.y && v.z > than.z;
}

bool all_below(const Float3& v, const Float3& than) noexcept
{
    return v.x < than.x && v.y < than.y && v.z < than.z;
}

}  // namespace

Cond_value Meas_file::compute_colorimetry(std::int32_t illuminant_number, std::int32_t observer_number)
{
    if (values == nullptr) {
        return 0;
    }
    Value_records records(*values);
    return spec_to_xyz_and_lab_status(spectra, illuminant_number != 0 ? illuminant_number : illuminant,
                                      observer_number != 0 ? observer_number : observer, {}, {}, nullptr, &records);
}

int meas_scale_xyz_to_white(const Meas_chart* chart, Meas_value_table* table, std::int32_t illuminant_number,
                            const Float3& target_white)
{
    const std::int32_t records = table->count();
    if (records == 0) {
        return 1;
    }
    auto xyz_of = [table](std::int32_t i) -> Float3& { return table->record_at(i)->xyz; };

    // The paper (all four inks 0) and the black (all 100) among the patches that have records.
    bool have_white = false;
    bool have_black = false;
    Float3 white;
    Float3 black;
    if (chart != nullptr) {
        const std::int32_t paired = std::min(records, chart->patch_count());
        for (std::int32_t i = 0; i < paired && !(have_white && have_black); ++i) {
            const auto& v = chart->patch_at(i)->values;
            if (v[0] == 0.0F && v[1] == 0.0F && v[2] == 0.0F && v[3] == 0.0F) {
                white = xyz_of(i);
                have_white = true;
            } else if (v[0] == 100.0F && v[1] == 100.0F && v[2] == 100.0F && v[3] == 100.0F) {
                black = xyz_of(i);
                have_black = true;
            }
        }
    }
    if (!have_white) {
        white = xyz_of(0);
        for (std::int32_t i = 1; i < records; ++i) {
            if (all_above(xyz_of(i), white)) {
                white = xyz_of(i);
            }
        }
    }
    if (!have_black) {
        black = xyz_of(0);
        for (std::int32_t i = 1; i < records; ++i) {
            if (all_below(xyz_of(i), black)) {
                black = xyz_of(i);
            }
        }
    }

    // Per component v -> v (1 + g) - black g with g = (target - white) / (white - black): the white
    // lands on the target, the black stays. A component whose white and black coincide cannot be
    // scaled and is left as it is.
    const auto target = components(target_white);
    const auto w = components(white);
    const auto b = components(black);
    std::array<float, 3> gain{};
    std::array<bool, 3> scaled{};
    for (std::size_t k = 0; k < 3; ++k) {
        const float spread = w[k] - b[k];
        scaled[k] = spread != 0.0F;
        gain[k] = scaled[k] ? (target[k] - w[k]) / spread : 0.0F;
    }
    Float3 table_white;
    spec_white_point_by_index(&table_white, illuminant_number);
    for (std::int32_t i = 0; i < records; ++i) {
        Meas_value* record = table->record_at(i);
        auto v = components(record->xyz);
        for (std::size_t k = 0; k < 3; ++k) {
            if (scaled[k]) {
                v[k] = v[k] * (1.0F + gain[k]) - b[k] * gain[k];
            }
        }
        record->xyz = {v[0], v[1], v[2]};
        cie_xyz_to_lab(record->xyz, &record->lab, table_white);
    }
    return 1;
}
