// The built-in spectra against the CIE tables as Debian's colord-data package ships them (CGATS-like
// text files under /usr/share/colord), the mapping of illuminant and observer numbers, the white points
// and the colorimetry of spectra.
#include "color/measurement/spectral_builtin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "color/measurement/spectral_colorimetry.h"
#include "rtl/system/settings_store.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

// One data file of colord: its sampling and its data sets (rows).
struct Cie_table {
    double first = 0.0;
    double last = 0.0;
    int bands = 0;
    std::vector<std::vector<double>> rows;

    double step() const { return (last - first) / (bands - 1); }
    // The sample of the row at the wavelength; false when the table has none there.
    bool at(std::size_t row, double nm, double* out) const
    {
        const double index = (nm - first) / step();
        if (index < -1e-9 || index > bands - 1 + 1e-9 || std::fabs(index - std::round(index)) > 1e-9) {
            return false;
        }
        *out = rows.at(row).at(static_cast<std::size_t>(std::lround(index)));
        return true;
    }
};

Cie_table read_cie_table(const std::string& name)
{
    const std::string path = "/usr/share/colord/" + name;
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path << " is missing: scripts/setup.sh installs colord-data";
    Cie_table table;
    std::string line;
    bool in_data = false;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "SPECTRAL_START_NM") {
            words >> table.first;
        } else if (key == "SPECTRAL_END_NM") {
            words >> table.last;
        } else if (key == "SPECTRAL_BANDS") {
            words >> table.bands;
        } else if (key == "BEGIN_DATA") {
            in_data = true;
        } else if (key == "END_DATA") {
            in_data = false;
        } else if (in_data && !key.empty()) {
            std::vector<double> values{std::stod(key)};
            double v = 0.0;
            while (words >> v) {
                values.push_back(v);
            }
            table.rows.push_back(values);
        }
    }
    return table;
}

// Every sample of the record against the table (scaled) within the absolute tolerance or that share
// of the value, and 0 outside the range the spectrum is defined on.
void expect_matches(const Spectral_builtin& record, const Cie_table& table, std::size_t row, double scale,
                    double tolerance, double relative, double low_nm, double high_nm, const char* what)
{
    ASSERT_EQ(record.samples, 99) << what;
    ASSERT_EQ(record.first, 340.0F) << what;
    ASSERT_EQ(record.step, 5.0F) << what;
    int compared = 0;
    for (std::int32_t i = 0; i < record.samples; ++i) {
        const double nm = 340.0 + 5.0 * i;
        const double value = record.values[i];
        double expected = 0.0;
        if (nm < low_nm || nm > high_nm) {
            EXPECT_EQ(value, 0.0) << what << " at " << nm;
        } else if (table.at(row, nm, &expected)) {
            EXPECT_NEAR(value, expected * scale, std::max(tolerance, relative * expected * scale))
                << what << " at " << nm;
            ++compared;
        }
    }
    EXPECT_GT(compared, 70) << what;
}

TEST(Spectral_builtin, IlluminantsFollowTheCieTables)
{
    struct Case {
        std::int32_t number;
        const char* file;
        double tolerance;  // half a unit of the file's last digit, on the 0..100 scale
        double relative;
        double low_nm;
        double high_nm;
    };
    const Case cases[] = {
        // A from Planck's law with c2 = 1.4388e-2 m K at 2856 K; the CIE table was computed with the
        // older c2 = 1.435e-2 m K at 2848 K, whose ratio differs slightly: up to 0.1 % apart at the ends.
        {spec_illuminant_a, "illuminant/CIE-A.sp", 5e-4, 1e-3, 340, 830},
        {spec_illuminant_b, "illuminant/CIE-B.sp", 0.005, 0.0, 340, 770},
        {spec_illuminant_c, "illuminant/CIE-C.sp", 0.005, 0.0, 340, 770},
        // colord's D50 has three decimals of the unit scale and departs from the CIE daylight
        // computation by up to 0.09 at a few wavelengths.
        {spec_illuminant_d50, "illuminant/CIE-D50.sp", 0.1, 0.0, 340, 830},
        {spec_illuminant_d65, "illuminant/CIE-D65.sp", 5e-4, 0.0, 340, 830},
        {spec_illuminant_e, "illuminant/CIE-E.sp", 0.0, 0.0, 340, 830},
        {spec_illuminant_f2, "illuminant/CIE-F2.sp", 0.005, 0.0, 380, 780},
        {spec_illuminant_f7, "illuminant/CIE-F7.sp", 0.005, 0.0, 380, 780},
        {spec_illuminant_f11, "illuminant/CIE-F11.sp", 0.005, 0.0, 380, 780},
    };
    for (const Case& c : cases) {
        const Cie_table table = read_cie_table(c.file);
        expect_matches(spec_builtin_illuminant_record(c.number), table, 0, 100.0, c.tolerance, c.relative, c.low_nm,
                       c.high_nm, c.file);
    }
    // The scale of the CIE tables at 560 nm.
    struct At_560 {
        std::int32_t number;
        float value;
    };
    for (const At_560 c :
         {At_560{spec_illuminant_a, 100.0F}, At_560{spec_illuminant_b, 102.8F}, At_560{spec_illuminant_c, 105.3F},
          At_560{spec_illuminant_d50, 100.0F}, At_560{spec_illuminant_d65, 100.0F}, At_560{spec_illuminant_f2, 16.16F},
          At_560{spec_illuminant_blackbody, 100.0F}}) {
        EXPECT_FLOAT_EQ(spec_builtin_illuminant_record(c.number).values[44], c.value) << c.number;
    }
}

TEST(Spectral_builtin, ObserversFollowTheCieTables)
{
    struct Case {
        std::int32_t observer;
        const char* file;
    };
    for (const Case c : {Case{spec_observer_2deg, "cmf/CIE1931-2deg-XYZ.cmf"},
                         Case{spec_observer_10deg, "cmf/CIE1964-10deg-XYZ.cmf"}}) {
        const Cie_table table = read_cie_table(c.file);
        for (std::int32_t channel = 0; channel < 3; ++channel) {
            // The tables are given to seven significant digits, which floats hold.
            const Spectral_builtin& record = spec_builtin_observer_record(c.observer, channel);
            for (std::int32_t i = 4; i < record.samples; ++i) {
                double expected = 0.0;
                ASSERT_TRUE(table.at(static_cast<std::size_t>(channel), 340.0 + 5.0 * i, &expected));
                EXPECT_FLOAT_EQ(record.values[i], static_cast<float>(expected)) << c.file << " " << channel << " " << i;
            }
            expect_matches(record, table, static_cast<std::size_t>(channel), 1.0, 1.0, 0.0, 360, 830, c.file);
        }
    }
}

TEST(Spectral_builtin, NumbersWithoutASpectrumOfTheirOwnGiveD50AndTheTwoDegreeObserver)
{
    const Spectral_builtin& d50 = spec_builtin_illuminant_record(spec_illuminant_d50);
    for (const std::int32_t number : {0, 4, 6, 8, 9, 12, 14, 15, 17, 20, -1}) {
        EXPECT_EQ(spec_builtin_illuminant_record(number).values, d50.values) << number;
    }
    const Spectral_builtin& u30 = spec_builtin_illuminant_record(spec_illuminant_u30);
    EXPECT_EQ(u30.samples, 43);
    EXPECT_EQ(u30.first, 360.0F);
    EXPECT_EQ(u30.step, 10.0F);
    EXPECT_EQ(u30.values[3], -7.34579F);

    EXPECT_EQ(spec_builtin_observer_record(2, 1).values, spec_builtin_observer_record(5, 1).values);
    EXPECT_EQ(spec_builtin_observer_record(0, 7).values, spec_builtin_observer_record(2, 0).values);
    EXPECT_NE(spec_builtin_observer_record(10, 2).values, spec_builtin_observer_record(2, 2).values);

    // New tables are copies holding one row.
    const std::unique_ptr<Spectral_table> d = spec_builtin_illuminant(spec_illuminant_d);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rows(), 1);
    EXPECT_EQ(d->capacity(), 1);
    EXPECT_EQ(d->samples(), 99);
    EXPECT_EQ(d->value(0, 8), 24.488F);  // D50 at 380 nm
    const std::unique_ptr<Spectral_table> z10 = spec_builtin_observer(spec_observer_10deg, 2);
    ASSERT_NE(z10, nullptr);
    EXPECT_EQ(z10->value(0, 24), spec_builtin_observer_record(10, 2).values[24]);
}

TEST(Spectral_builtin, WhitePointsFromTheSpectra)
{
    struct Case {
        std::int32_t illuminant;
        std::int32_t observer;
        Float3 expected;
        float tolerance;
    };
    const Case cases[] = {
        {0, 0, {96.43F, 100.0F, 82.47F}, 0.06F},
        {spec_illuminant_d50, spec_observer_2deg, {96.43F, 100.0F, 82.47F}, 0.06F},
        {spec_illuminant_d65, spec_observer_2deg, {95.05F, 100.0F, 108.85F}, 0.05F},
        {spec_illuminant_d65, spec_observer_10deg, {94.81F, 100.0F, 107.32F}, 0.05F},
        {spec_illuminant_a, spec_observer_2deg, {109.85F, 100.0F, 35.58F}, 0.02F},
        {spec_illuminant_c, spec_observer_2deg, {98.07F, 100.0F, 118.23F}, 0.05F},
        {spec_illuminant_e, spec_observer_2deg, {100.0F, 100.0F, 100.0F}, 0.05F},
        {spec_illuminant_f2, spec_observer_2deg, {99.19F, 100.0F, 67.39F}, 0.05F},
    };
    for (const Case& c : cases) {
        Float3 white;
        ASSERT_EQ(spec_white_point(c.illuminant, c.observer, &white), 1);
        EXPECT_NEAR(white.x, c.expected.x, c.tolerance) << c.illuminant << "/" << c.observer;
        EXPECT_EQ(white.y, 100.0F);
        EXPECT_NEAR(white.z, c.expected.z, c.tolerance) << c.illuminant << "/" << c.observer;
    }
    Float3 zero;
    Float3 d50;
    ASSERT_EQ(spec_white_point(0, 0, &zero), 1);
    ASSERT_EQ(spec_white_point(5, 2, &d50), 1);
    EXPECT_EQ(zero.x, d50.x);
    EXPECT_EQ(zero.z, d50.z);
    Float3 by_default;
    EXPECT_EQ(spec_default_white_point(&by_default), &by_default);
    EXPECT_EQ(by_default.x, d50.x);
    EXPECT_EQ(by_default.z, d50.z);

    // The 5000 K radiator lies on the Planckian locus: chromaticity (0.3451, 0.3516).
    Float3 blackbody;
    ASSERT_EQ(spec_white_point(spec_illuminant_blackbody, spec_observer_2deg, &blackbody), 1);
    const float sum = blackbody.x + blackbody.y + blackbody.z;
    EXPECT_NEAR(blackbody.x / sum, 0.3451F, 5e-4);
    EXPECT_NEAR(blackbody.y / sum, 0.3516F, 5e-4);

    // U30 with the 10-degree observer: the observer is taken on U30's 10 nm sampling, whose
    // wavelengths are samples of the observer, so the sums are those over every other sample.
    const Spectral_builtin& u30 = spec_builtin_illuminant_record(spec_illuminant_u30);
    std::array<float, 3> sums{};
    for (std::size_t k = 0; k < 3; ++k) {
        const Spectral_builtin& channel =
            spec_builtin_observer_record(spec_observer_10deg, static_cast<std::int32_t>(k));
        for (std::int32_t j = 0; j < u30.samples; ++j) {
            sums[k] += u30.values[j] * channel.values[4 + 2 * j];
        }
    }
    Float3 white;
    ASSERT_EQ(spec_white_point(spec_illuminant_u30, spec_observer_10deg, &white), 1);
    EXPECT_NEAR(white.x, 100.0F * sums[0] / sums[1], 1e-3);
    EXPECT_NEAR(white.z, 100.0F * sums[2] / sums[1], 1e-3);
}

TEST(Spectral_builtin, TabulatedWhitePoints)
{
    struct Case {
        std::int32_t illuminant;
        Float3 expected;
    };
    const Case cases[] = {
        {spec_illuminant_a, {109.85F, 100.0F, 35.58F}},        {spec_illuminant_b, {96.42F, 100.0F, 82.49F}},
        {spec_illuminant_c, {98.07F, 100.0F, 118.23F}},        {spec_illuminant_d55, {95.6F, 100.0F, 92.14F}},
        {spec_illuminant_d65, {95.04F, 100.0F, 108.89F}},      {spec_illuminant_d75, {94.96F, 100.0F, 122.61F}},
        {spec_illuminant_d93, {95.28F, 100.0F, 141.41F}},      {spec_illuminant_e, {100.0F, 100.0F, 100.0F}},
        {spec_illuminant_f2, {99.1869F, 100.0F, 67.3944F}},    {spec_illuminant_f7, {95.0392F, 100.0F, 108.746F}},
        {spec_illuminant_f11, {100.963F, 100.0F, 64.3522F}},   {spec_illuminant_u30, {96.42F, 100.0F, 82.49F}},
        {spec_illuminant_blackbody, {96.42F, 100.0F, 82.49F}}, {0, {96.42F, 100.0F, 82.49F}},
    };
    for (const Case& c : cases) {
        Float3 white;
        spec_white_point_by_index(&white, c.illuminant);
        EXPECT_EQ(white.x, c.expected.x) << c.illuminant;
        EXPECT_EQ(white.y, c.expected.y) << c.illuminant;
        EXPECT_EQ(white.z, c.expected.z) << c.illuminant;
    }
}

class Collected : public Spec_color_records {
public:
    void put(std::int32_t row, const Float3& xyz, const Float3& lab) override
    {
        rows.push_back(row);
        xyzs.push_back(xyz);
        labs.push_back(lab);
    }
    std::vector<std::int32_t> rows;
    std::vector<Float3> xyzs;
    std::vector<Float3> labs;
};

TEST(Spectral_colorimetry, XyzAndLabOfSpectra)
{
    // 36 samples from 380 nm in steps of 10 nm, as measurement files keep them: a perfect reflector,
    // a grey of half its reflectance and a sample reflecting only above 600 nm.
    Spectral_table spectra;
    ASSERT_EQ(spectra.init(36, 380.0F, 10.0F, 3), 1);
    for (std::int32_t j = 0; j < 36; ++j) {
        spectra.set_value(0, j, 1.0F);
        spectra.set_value(1, j, 0.5F);
        spectra.set_value(2, j, spectra.wavelength(j) > 600.0F ? 0.9F : 0.05F);
    }
    std::vector<Float3> lab(3);
    std::vector<Float3> xyz(3);
    Float3 white;
    Collected records;
    ASSERT_EQ(spec_to_xyz_and_lab(spectra, spec_illuminant_d50, spec_observer_2deg, lab, xyz, &white, &records), 1);

    Float3 reference;
    ASSERT_EQ(spec_white_point(spec_illuminant_d50, spec_observer_2deg, &reference), 1);
    EXPECT_NEAR(white.x, reference.x, 0.1F);  // the same white on a coarser sampling
    EXPECT_NEAR(white.z, reference.z, 0.1F);
    EXPECT_FLOAT_EQ(xyz[0].x, white.x);
    EXPECT_FLOAT_EQ(xyz[0].y, 100.0F);
    EXPECT_NEAR(lab[0].x, 100.0F, 1e-4);
    EXPECT_NEAR(lab[0].y, 0.0F, 1e-4);
    EXPECT_NEAR(xyz[1].y, 50.0F, 1e-4);
    EXPECT_NEAR(lab[1].y, 0.0F, 1e-3);
    EXPECT_GT(lab[2].y, 40.0F);  // red: a* large and positive
    EXPECT_GT(lab[2].z, 10.0F);

    ASSERT_EQ(records.rows, (std::vector<std::int32_t>{0, 1, 2}));
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(records.xyzs[r].y, xyz[r].y);
        EXPECT_EQ(records.labs[r].z, lab[r].z);
    }

    // Each output is optional.
    std::vector<Float3> only_lab(3);
    ASSERT_EQ(spec_to_xyz_and_lab(spectra, spec_illuminant_d50, spec_observer_2deg, only_lab, {}), 1);
    EXPECT_EQ(only_lab[2].x, lab[2].x);

    // An output shorter than the rows is refused before anything is written.
    std::vector<Float3> short_output(2, Float3{-1.0F, -1.0F, -1.0F});
    Float3 untouched{-1.0F, -1.0F, -1.0F};
    EXPECT_EQ(spec_to_xyz_and_lab(spectra, spec_illuminant_d50, spec_observer_2deg, {}, short_output, &untouched), 0);
    EXPECT_EQ(short_output[0].x, -1.0F);
    EXPECT_EQ(untouched.x, -1.0F);
}

TEST(Spectral_colorimetry, SpectraOutsideTheObserversRangeGiveNoValues)
{
    // Below 360 nm every colour-matching function is 0, so the white's Y sum is 0.
    Spectral_table ultraviolet;
    ASSERT_EQ(ultraviolet.init(5, 280.0F, 10.0F, 1), 1);
    for (std::int32_t j = 0; j < 5; ++j) {
        ultraviolet.set_value(0, j, 1.0F);
    }
    std::vector<Float3> xyz(1, Float3{-1.0F, -1.0F, -1.0F});
    std::vector<Float3> lab(1, Float3{-1.0F, -1.0F, -1.0F});
    Float3 white{-1.0F, -1.0F, -1.0F};
    Collected records;
    EXPECT_EQ(spec_to_xyz_and_lab(ultraviolet, spec_illuminant_d65, spec_observer_2deg, lab, xyz, &white, &records), 0);
    EXPECT_EQ(xyz[0].x, -1.0F);
    EXPECT_EQ(lab[0].x, -1.0F);
    EXPECT_EQ(white.x, -1.0F);
    EXPECT_TRUE(records.rows.empty());

    // A table without samples likewise.
    Spectral_table empty;
    EXPECT_EQ(spec_to_xyz_and_lab(empty, spec_illuminant_d65, spec_observer_2deg, {}, {}, &white), 0);
}

TEST(Spectral_colorimetry, DefaultCxfConditionsFollowTheTestSetting)
{
    const Temp_folder folder("lumora_spectral");
    const Scoped_env registry("LUMORA_REGISTRY_DIR", (folder.path() + "/registry").c_str());
    const String_desc product = text_test::literal_w(u"Lumora Spectral Test");
    const String_desc user = text_test::literal_w(u"User");
    const String_desc machine = text_test::literal_w(u"Machine");
    const String_desc subkey = text_test::literal_w(u"Test");
    const String_desc name = text_test::literal_w(u"CxfDefaultU30Deg10");
    ASSERT_EQ(reg_set_key_paths(&product, &user, &machine), 1);

    std::int32_t illuminant = -1;
    std::int32_t observer = -1;
    EXPECT_EQ(spec_default_cxf_conditions(&illuminant, &observer), 0);  // absent
    EXPECT_EQ(illuminant, spec_illuminant_d50);
    EXPECT_EQ(observer, spec_observer_2deg);

    ASSERT_EQ(reg_machine_set_dword(&subkey, &name, 1), 1);  // the machine's value when the user has none
    EXPECT_EQ(spec_default_cxf_conditions(&illuminant, &observer), 1);
    EXPECT_EQ(illuminant, spec_illuminant_u30);
    EXPECT_EQ(observer, spec_observer_10deg);

    ASSERT_EQ(reg_user_set_dword(&subkey, &name, 0), 1);  // the user's value first
    EXPECT_EQ(spec_default_cxf_conditions(&illuminant, &observer), 0);
    EXPECT_EQ(illuminant, spec_illuminant_d50);

    const String_desc none = text_test::literal_w(u"");
    reg_set_key_paths(&none, &none, &none);
}

}  // namespace
