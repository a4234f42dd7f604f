// The context over conversion data files and calibrations on disk: the factory rows of a loaded file,
// the proof conversion of a proof file with the output calibration, and calibration actions that
// outlive the calibration they were made from.
#include "color/context/cc_context.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "color/calib/calib_file.h"
#include "color/calib/grad_file.h"
#include "color/calib/tests/calib_test_files.h"
#include "color/pipeline/cmyk_post_actions.h"
#include "color/pipeline/dat_actions.h"
#include "color/pipeline/device_actions.h"
#include "tests/fixtures/dat_builder/dat_builder.h"
// Includes Little CMS, whose TRUE and FALSE macros would disturb headers after it.
#include "color/context/tests/context_test_support.h"
#include "tests/support/desc_literals.h"

namespace {

using namespace context_test;
using Words = std::array<std::uint16_t, 4>;

// A version-5 file: an RGB table of inverted RGB as Y, M, C, a CMY-64 correction that moves every
// colour, or a 4-D table of two points per axis; `chain` asks for the correction after RGB to CMYK.
dat_fixture::Dat_spec press_spec(bool four_d, bool chain)
{
    dat_fixture::Dat_spec spec;
    spec.info_text = "CC_TYPE=STD";
    spec.usage = chain ? 8 : 0;
    spec.rgb_table = dat_fixture::rgb_table_of([](int i1, int i2, int i3) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(255 - 4 * i3),
                                           static_cast<std::uint8_t>(255 - 4 * i2),
                                           static_cast<std::uint8_t>(255 - 4 * i1), 0};
    });
    if (four_d) {
        spec.grid_size = 2;
        spec.k_or_4d_table.assign(2048 + 4 * 16, 0);
        for (std::size_t i = 0; i < 1024; ++i) {
            spec.k_or_4d_table[i] = static_cast<std::uint8_t>(i % 256);
            spec.k_or_4d_table[1024 + 4 * 16 + i] = static_cast<std::uint8_t>(i % 256);
        }
    } else {
        spec.cmyk_table.resize(0x100000);
        for (std::size_t e = 0; e < 64 * 64 * 64; ++e) {
            spec.cmyk_table[4 * e] = static_cast<std::uint8_t>((e % 64) * 2);
            spec.cmyk_table[4 * e + 1] = static_cast<std::uint8_t>(((e / 64) % 64) * 3);
            spec.cmyk_table[4 * e + 2] = static_cast<std::uint8_t>((e / 4096) * 4);
        }
        spec.k_or_4d_table.resize(256);
        for (std::size_t i = 0; i < 64; ++i) {
            spec.k_or_4d_table[4 * i + 3] = static_cast<std::uint8_t>(i * 2);
        }
    }
    return spec;
}

Words run16(Pixel_action& action, Words in)
{
    Words out{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    action.convert16(in.data(), out.data());
    return out;
}

class Context_files_test : public ::testing::Test {
protected:
    // The file written into the folder; its 16-bit name.
    String_desc dat(const std::string& file, const dat_fixture::Dat_spec& spec) const
    {
        folder_.write(file, dat_fixture::build(spec));
        return text_test::path_w(folder_ / file);
    }
    // A gradation whose cyan curve ends at 40 %.
    String_desc gradation(const std::string& file) const
    {
        const String_desc name = text_test::path_w(folder_ / file);
        const std::array<Knot_curve, 4> curves = {calib_test::identity(), calib_test::identity(),
                                                  calib_test::curve_of({{0.0F, 0.0F}, {1.0F, 0.4F}}),
                                                  calib_test::identity()};
        EXPECT_EQ(grad_write(&name, curves.data(), nullptr, 4), 1U);
        return name;
    }
    // A calibration file of four channels without curves.
    String_desc calibration(const std::string& file) const
    {
        const String_desc name = text_test::path_w(folder_ / file);
        CCalibrationFile cal;
        EXPECT_EQ(cal.Write(&name), 1U);
        return name;
    }

    Temp_folder folder_{"lumora_context_files"};
};

TEST_F(Context_files_test, FactoryRowsOfALoadedFile)
{
    Cc_setup setup;
    const String_desc chained = dat("chained.dat", press_spec(false, true));
    dsc_assign_w(&setup.dat, &chained);
    Cc_context context;
    String_desc report(dsc_type_w);
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, &report), cond_normal);
    ASSERT_TRUE(context.dat_loaded());
    ASSERT_NE(context.device_converter(), nullptr);

    // RGB: the conversion, then the file's CMYK correction in one chain.
    auto* chain = dynamic_cast<Pixel_action_merger*>(context.create_action(cc_source_rgb, 1, 3, 0));
    ASSERT_NE(chain, nullptr);
    EXPECT_NE(dynamic_cast<V4_rgb_to_cmyk*>(chain->first()), nullptr);
    EXPECT_NE(dynamic_cast<Int_ymck_interpol*>(chain->second()), nullptr);
    const Words rgb = {0x3000, 0x9000, 0xE000, 0};
    V4_rgb_to_cmyk plain;
    plain.set_converter(context.device_converter());
    Int_ymck_interpol fix;
    fix.set_converter(context.device_converter());
    const Words converted = run16(plain, rgb);
    EXPECT_EQ(run16(*chain, rgb), run16(fix, converted));
    EXPECT_NE(run16(fix, converted), converted);
    // Without convert the correction is left out; a new chain owns both its actions.
    EXPECT_NE(dynamic_cast<V4_rgb_to_cmyk*>(context.create_action(cc_source_rgb, 0, 3, 0)), nullptr);
    std::unique_ptr<Pixel_action> owned(context.create_action(cc_source_rgb, 1, 3, cc_option_new));
    ASSERT_NE(dynamic_cast<Pixel_action_merger*>(owned.get()), nullptr);
    EXPECT_EQ(run16(*owned, rgb), run16(*chain, rgb));

    struct Row {
        std::int32_t source;
        int convert;
        bool (*is)(Pixel_action*);
    };
    const Row rows[] = {
        {cc_source_gray, 1, [](Pixel_action* a) { return dynamic_cast<V4_bw_to_ymck*>(a) != nullptr; }},
        {cc_source_gray, 0, [](Pixel_action* a) { return dynamic_cast<Simple_bw_to_cmyk*>(a) != nullptr; }},
        {cc_source_lab, 1, [](Pixel_action* a) { return dynamic_cast<V4_lab_to_cmyk*>(a) != nullptr; }},
        {cc_source_cmyk, 1, [](Pixel_action* a) { return dynamic_cast<Int_ymck_interpol*>(a) != nullptr; }},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(row.is(context.create_action(row.source, row.convert, 4, 0))) << row.source << " " << row.convert;
    }

    // A file without the chain flag: RGB alone. A file with a 4-D table only: its interpolation.
    const String_desc unchained = dat("plain.dat", press_spec(false, false));
    dsc_assign_w(&setup.dat, &unchained);
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    EXPECT_NE(dynamic_cast<V4_rgb_to_cmyk*>(context.create_action(cc_source_rgb, 1, 3, 0)), nullptr);
    const String_desc grid = dat("grid.dat", press_spec(true, true));
    dsc_assign_w(&setup.dat, &grid);
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    EXPECT_NE(dynamic_cast<Int_ymck_4d_interpol*>(context.create_action(cc_source_cmyk, 1, 4, 0)), nullptr);
    auto* grid_chain = dynamic_cast<Pixel_action_merger*>(context.create_action(cc_source_rgb, 1, 3, 0));
    ASSERT_NE(grid_chain, nullptr);
    EXPECT_NE(dynamic_cast<Int_ymck_4d_interpol*>(grid_chain->second()), nullptr);
}

TEST_F(Context_files_test, ProofFileWithTheOutputCalibration)
{
    Cc_setup setup;
    const String_desc output = dat("output.dat", press_spec(false, false));
    const String_desc proof = dat("proof.dat", press_spec(false, false));
    const String_desc grad = gradation("job.grd");
    dsc_assign_w(&setup.dat, &output);
    dsc_assign_w(&setup.proof_dat, &proof);
    Cc_context context;
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    // Without calibration: the proof file's correction alone, the caller's.
    std::unique_ptr<Pixel_action> alone(context.proof_action());
    ASSERT_NE(dynamic_cast<Int_ymck_interpol*>(alone.get()), nullptr);
    const Words cmyk = {0x8000, 0x4000, 0x2000, 0x1000};
    const Words proofed = run16(*alone, cmyk);

    // With the output calibration: the proof first, then the calibration (cyan 40 % at full).
    dsc_assign_w(&setup.calib_out, &grad);
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    std::unique_ptr<Pixel_action> both(context.proof_action());
    auto* chain = dynamic_cast<Pixel_action_merger*>(both.get());
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(dynamic_cast<Calib_by_lut*>(chain->second()), nullptr);
    EXPECT_EQ(run16(*both, cmyk), run16(*chain->second(), proofed));

    // Conversion off: nothing. A proof file that cannot be read: nothing, its status.
    setup.conversion_off = 1;
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    EXPECT_EQ(context.proof_action(), nullptr);
    setup.conversion_off = 0;
    const String_desc missing = text_test::path_w(folder_ / "missing.dat");
    dsc_assign_w(&setup.proof_dat, &missing);
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    EXPECT_EQ(context.proof_action(), nullptr);
    EXPECT_FALSE(cond_ok(context.last_status()));
}

TEST_F(Context_files_test, CalibrationActionsOutliveTheirGradation)
{
    Cc_setup setup;
    const String_desc output = dat("output.dat", press_spec(false, false));
    const String_desc grad = gradation("job.grd");
    const String_desc cal = calibration("press.cal");
    dsc_assign_w(&setup.dat, &output);
    dsc_assign_w(&setup.proof_dat, &output);
    dsc_assign_w(&setup.calib_out, &grad);
    setup.sc_calibrate = 1;
    Cc_context context;
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    Pixel_action* spot = context.spot_calibration();
    ASSERT_NE(dynamic_cast<Calib_by_lut*>(spot), nullptr);
    // The proof conversion's own calibration, made from the holder as well.
    std::unique_ptr<Pixel_action> proof(context.proof_action());
    auto* proof_chain = dynamic_cast<Pixel_action_merger*>(proof.get());
    ASSERT_NE(proof_chain, nullptr);
    Pixel_action* proof_calibration = proof_chain->second();
    const Words full_cyan = {0xFFFF, 0, 0, 0};

    // A calibration file in the next set-up replaces the gradation's table in the holder; actions
    // handed out before still read the gradation (under the address sanitizer a freed table fails).
    dsc_assign_w(&setup.calib_out, &cal);
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    EXPECT_NE(context.spot_calibration(), spot);
    EXPECT_EQ(run16(*spot, full_cyan)[0], 102 * 257);
    EXPECT_EQ(run16(*proof_calibration, full_cyan)[0], 102 * 257);
}

TEST_F(Context_files_test, SourceActionsTakeTheOutputCalibrationUnlessAProofDoes)
{
    Cc_setup setup;
    const String_desc output = dat("output.dat", press_spec(false, false));
    const String_desc grad = gradation("job.grd");
    dsc_assign_w(&setup.dat, &output);
    dsc_assign_w(&setup.calib_out, &grad);
    Cc_context context;
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    const Words cyan = {0xFFFF, 0, 0, 0};

    // Context-owned: the conversion in the context's merger before the calibration.
    Pixel_action* shared = context.source_action(cc_source_cmyk, 1, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
    auto* chain = dynamic_cast<Pixel_action_merger*>(shared);
    ASSERT_NE(chain, nullptr);
    EXPECT_NE(dynamic_cast<Int_ymck_interpol*>(chain->first()), nullptr);
    ASSERT_NE(dynamic_cast<Calib_by_lut*>(chain->second()), nullptr);
    EXPECT_EQ(run16(*shared, cyan), run16(*chain->second(), run16(*chain->first(), cyan)));
    // Nothing to convert: the calibration alone.
    Pixel_action* calibration_only =
        context.source_action(cc_source_cmyk, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(dynamic_cast<Calib_by_lut*>(calibration_only), nullptr);

    // New objects: a merger owning both, or a calibration of their own.
    std::unique_ptr<Pixel_action> owned(
        context.source_action(cc_source_cmyk, 1, nullptr, 0, cc_option_new, nullptr, nullptr, nullptr, nullptr));
    auto* owned_chain = dynamic_cast<Pixel_action_merger*>(owned.get());
    ASSERT_NE(owned_chain, nullptr);
    EXPECT_EQ(owned_chain->flags(), Pixel_action_merger::owns_both);
    EXPECT_EQ(run16(*owned, cyan), run16(*shared, cyan));
    std::unique_ptr<Pixel_action> own_calibration(
        context.source_action(cc_source_cmyk, 0, nullptr, 0, cc_option_new, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(dynamic_cast<Calib_by_lut*>(own_calibration.get()), nullptr);
    EXPECT_NE(own_calibration.get(), calibration_only);

    // With a proof, the proof action applies the calibration instead.
    dsc_assign_w(&setup.proof_dat, &output);
    ASSERT_EQ(context.setup(setup, cc_model_cmyk, nullptr, nullptr), cond_normal);
    EXPECT_NE(dynamic_cast<Int_ymck_interpol*>(
                  context.source_action(cc_source_cmyk, 1, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr)),
              nullptr);
}

}  // namespace
