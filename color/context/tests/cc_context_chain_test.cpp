// One conversion run the way a document processor runs it, end to end: the set-up and the
// colour-modification rules read from one qualifier text, a context opened on Little CMS profiles and
// a conversion data file whose CMYK correction follows the ICC conversion, a separation mapper that
// brings an n-colour image's separations onto those of the spot merge through a rule, and the spot
// merge from a library on disk, reached through the library cache.
//
// Rows of odd widths and strides, two of them converted in place in the image's own buffer, go
// through the row entries of the chain and must come out exactly as each step gives them pixel by
// pixel on its own: the mapper alone, an ICC action opened directly on the same files with the file's
// correction after it, and a merger set up directly from the library.
#include "color/context/cc_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "color/convdata/colorant_list.h"
#include "color/convdata/convdata_services.h"
#include "color/convdata/kelm_dat_converter.h"
#include "color/icc/cmm_dispatch.h"
#include "color/icc/profile_ref.h"
#include "color/pipeline/dat_actions.h"
#include "color/pipeline/separation_mapper.h"
#include "color/setup/cc_setup.h"
#include "color/setup/tests/qualifier_text_source.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/spotconv/spot_merge_spots_action.h"
#include "color/spotconv/spot_merger.h"
#include "color/spotconv/spot_remap.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "color/spotlib/spot_library_cache.h"
#include "color/values/values_services.h"
#include "rtl/system/system_services.h"
#include "tests/fixtures/dat_builder/dat_builder.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

using text_test::W;

// The library's start-up calls, as the plug-in makes them before any conversion.
void start_library()
{
    ASSERT_TRUE(system_register_services());
    ASSERT_TRUE(values_register_services());
    ASSERT_TRUE(convdata_register_services());
}

// A conversion data file whose CMYK correction takes a tenth off every ink. The file must carry an
// RGB table too; the chain does not use it.
dat_fixture::Dat_spec press_correction()
{
    const auto reduced = [](int node) { return static_cast<std::uint8_t>(node * 255 * 9 / (63 * 10)); };
    dat_fixture::Dat_spec spec;
    spec.info_text = "CC_TYPE=STD";
    spec.rgb_table = dat_fixture::rgb_table_of([](int, int, int) { return std::array<std::uint8_t, 4>{}; });
    spec.cmyk_table.resize(0x100000);
    for (int third = 0; third < 64; ++third) {
        for (int second = 0; second < 64; ++second) {
            for (int first = 0; first < 64; ++first) {
                const auto entry = static_cast<std::size_t>(4 * (first + 64 * second + 4096 * third));
                spec.cmyk_table[entry] = reduced(first);
                spec.cmyk_table[entry + 1] = reduced(second);
                spec.cmyk_table[entry + 2] = reduced(third);
            }
        }
    }
    spec.k_or_4d_table.resize(256);
    for (int node = 0; node < 64; ++node) {
        spec.k_or_4d_table[static_cast<std::size_t>(4 * node + 3)] = reduced(node);
    }
    return spec;
}

// What differs between the two sample sizes: the ICC action class, the options that ask for it and
// the entries that convert a row and a pixel.
template <class T>
struct Depth;

template <>
struct Depth<std::uint8_t> {
    using Icc = Int_icc_pixel_action;
    static constexpr std::uint32_t options = 0;
    static void row(Pixel_action& action, const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out,
                    std::ptrdiff_t out_stride, std::int32_t count)
    {
        action.convert_row8(in, in_stride, out, out_stride, count);
    }
    static void pixel(Pixel_action& action, const std::uint8_t* in, std::uint8_t* out) { action.convert8(in, out); }
};

template <>
struct Depth<std::uint16_t> {
    using Icc = Int_icc_pixel_action_16;
    static constexpr std::uint32_t options = cc_option_16bit;
    static void row(Pixel_action& action, const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out,
                    std::ptrdiff_t out_stride, std::int32_t count)
    {
        action.convert_row16(in, in_stride, out, out_stride, count);
    }
    static void pixel(Pixel_action& action, const std::uint16_t* in, std::uint16_t* out) { action.convert16(in, out); }
};

// The image's separations: the process inks, "Rot" (which a rule names "Red"), "Gold" (which nothing
// receives, so it is spread into the process inks by its own make-up) and "Blue".
constexpr std::ptrdiff_t image_channels = 7;
// The merge's separations: the process inks, "Red" and "Blue".
constexpr std::ptrdiff_t separated_channels = 6;
constexpr std::ptrdiff_t process_channels = 4;

// One row of the image: its width and the distances in channels from one pixel to the next in the
// image, the separated row and the output row. In place, the whole chain runs in the image's buffer
// at the image's stride, and the output is the first four channels of each pixel there.
struct Chain_row {
    std::int32_t width;
    std::ptrdiff_t image_stride;
    std::ptrdiff_t separated_stride;
    std::ptrdiff_t output_stride;
    bool in_place;
};

const Chain_row chain_rows[] = {
    {1, 7, 6, 4, false},
    {5, 9, 6, 5, false},
    // Past one chunk of the row entries that convert a chunk at a time.
    {67, 7, 11, 4, false},
    {3, 8, 8, 8, true},
    {131, 7, 7, 7, true},
};

class Context_chain_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_library();
        ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms)));
        ASSERT_NO_FATAL_FAILURE(write_files());

        setup_test::Qualifier_text_source qualifiers(u"/ICC=(OUT=" + quoted("press.icc") + u",CMYK=" +
                                                     quoted("source.icc") + u",RI_OUT=RELATIVE,DAT=" +
                                                     quoted("press.dat") + u")/SPOCOTABLE=" + quoted("inks.scg") +
                                                     u"/MODIFY=(COLOR=(001=(SOURCE=\"(Rot)\",TARGET=\"(Red)\",SEP)))");
        Cc_setup setup;
        ASSERT_EQ(setup.read_qualifiers(qualifiers, nullptr, 0, 0), cond_normal);
        ASSERT_EQ(cmod_read_settings(&rules_, qualifiers, nullptr), cond_normal);

        String_desc report(dsc_type_w);
        ASSERT_EQ(context_.open(setup, cc_model_cmyk, &report), cond_normal)
            << text_test::narrow(text_test::str_w(report));
        ASSERT_TRUE(context_.icc_active());
        ASSERT_TRUE(context_.dat_loaded());

        document_.set_cmyk();
        document_.unlimited = 1;
        document_.add(&red_);
        document_.add(&blue_);
        ASSERT_NO_FATAL_FAILURE(open_merges());

        Colorant_list image;
        image.set_cmyk();
        image.unlimited = 1;
        const Color_value rot = spot_test::spot("Rot");
        const Color_value gold = spot_test::spot("Gold", {0, 20, 60, 10});
        for (const Color_value* spot : {&rot, &gold, &blue_}) {
            image.add(spot);
        }
        const Separation_rules separation = spot_separation_rules(&rules_);
        mapper_ = sep_new_mapper(image, document_, sep_unmatched_spread, &separation);
        ASSERT_NE(mapper_, nullptr);
        ASSERT_EQ(mapper_->input_count(), image_channels);
        ASSERT_EQ(mapper_->output_count(), separated_channels);
        EXPECT_EQ(mapper_->entries()[4].position, document_.index_of(&red_)) << "the rule's target";
        EXPECT_EQ(mapper_->entries()[5].position, sep_position_spread);
        EXPECT_EQ(mapper_->entries()[6].position, document_.index_of(&blue_));

        ASSERT_TRUE(cond_ok(converter_.load(&W(path("press.dat")))));
        ASSERT_TRUE(converter_.has_cmyk_table());
    }

    std::u16string path(const std::string& name) const { return text_test::wide_path(folder_ / name); }
    std::u16string quoted(const std::string& name) const { return u"\"" + path(name) + u"\""; }

    void write_files()
    {
        const proof_fixture::Bytes source = proof_fixture::cmyk_profile(5);
        const proof_fixture::Bytes press = proof_fixture::cmyk_profile(9);
        folder_.write("source.icc", std::string(source.begin(), source.end()));
        folder_.write("press.icc", std::string(press.begin(), press.end()));
        folder_.write("press.dat", dat_fixture::build(press_correction()));
        Spot_library_ptr library = spot_test::empty_library();
        spot_test::add_ink(*library, "Red", {{0, spot_test::no_ink}, {40, {0, 45, 40, 0}}, {100, {0, 100, 100, 0}}});
        spot_test::add_ink(*library, "Blue", {{0, spot_test::no_ink}, {100, {100, 60, 0, 0}}});
        ASSERT_TRUE(library->WriteScg(&W(path("inks.scg"))));
    }

    // The context's merger over the document's separations, and beside it a merger set up directly
    // from the library file; a merge action of each.
    void open_merges()
    {
        SpocoMerger* merger = context_.setup_spot_merger(document_, nullptr, {});
        ASSERT_NE(merger, nullptr) << context_.last_status();
        ASSERT_NE(merger->Separations(), nullptr);
        EXPECT_TRUE(merger->Separations()->equals(document_));
        EXPECT_EQ(merger->CountLibrarySpots(), 2);
        const Spot_library_ptr cached = Spot_library_cache::instance().lookup(&W(path("inks.scg")));
        ASSERT_TRUE(cached) << "the library is opened through the cache";
        EXPECT_EQ(merger->GetLibrary().get(), cached.get());
        ASSERT_EQ(merger->CreateMergeAction(false, 0.0F, &merge_, nullptr, nullptr), cond_normal);

        Colorant_list process;
        process.set_cmyk();
        ASSERT_EQ(reference_merger_.Setup(&document_, &process, &W(path("inks.scg")), cc_merge_mode1, nullptr, true,
                                          nullptr, 4, false, false, false, false),
                  cond_normal);
        ASSERT_EQ(reference_merger_.PrepareSpots(nullptr, nullptr, nullptr, nullptr, nullptr), cond_normal);
        ASSERT_EQ(reference_merger_.CreateMergeAction(false, 0.0F, &reference_merge_, nullptr, nullptr), cond_normal);
    }

    // The ICC step of the chain: the context's own action for CMYK with the set-up's source profile.
    template <class T>
    Pixel_action* context_icc()
    {
        Profile_ref source;
        std::int32_t policy = 0;
        std::int32_t intent = cc_intent_unset;
        EXPECT_TRUE(context_.source_profile(cc_source_cmyk, 1, &source, &policy, &intent));
        std::int32_t channels = 0;
        Pixel_action* action = context_.source_action(cc_source_cmyk, 1, &source, intent, Depth<T>::options, nullptr,
                                                      nullptr, nullptr, &channels);
        EXPECT_EQ(channels, process_channels);
        const auto* icc = dynamic_cast<const typename Depth<T>::Icc*>(action);
        EXPECT_NE(icc, nullptr);
        EXPECT_NE(icc != nullptr ? dynamic_cast<const Int_ymck_interpol*>(icc->next()) : nullptr, nullptr)
            << "the file's correction follows the ICC conversion";
        return icc != nullptr ? action : nullptr;
    }

    // The ICC step alone: an action opened on the same files, with the file's correction after it.
    template <class T>
    std::unique_ptr<Icc_pixel_action_base> reference_icc()
    {
        auto icc = std::make_unique<typename Depth<T>::Icc>(cc_source_cmyk, cc_model_cmyk);
        const Profile_ref source(&W(path("source.icc")));
        const Profile_ref press(&W(path("press.icc")));
        EXPECT_EQ(icc->open(&source, &press, cc_intent_relative, nullptr, cc_intent_unset), 1);
        auto correction = std::make_unique<Int_ymck_interpol>();
        correction->set_converter(&converter_);
        icc->set_next(correction.release());
        return icc;
    }

    template <class T>
    void rows_match_the_steps();

    Temp_folder folder_{"lumora_context_chain"};
    Color_mod_rules rules_;
    Cc_context context_;
    const Color_value red_ = spot_test::spot("Red");
    const Color_value blue_ = spot_test::spot("Blue");
    Colorant_list document_;
    std::unique_ptr<Merge_spots_with_scg> merge_;
    std::unique_ptr<Separation_mapper_action> mapper_;
    Kelm_dat_converter converter_;
    SpocoMerger reference_merger_;
    std::unique_ptr<Merge_spots_with_scg> reference_merge_;
};

// Values of a fixed sequence, with paper and solid ink as the second and third pixel.
template <class T>
std::vector<T> image_row(const Chain_row& row)
{
    constexpr std::uint32_t full = sizeof(T) == 1 ? 0xFF : 0xFFFF;
    std::minstd_rand sequence(static_cast<std::uint32_t>(row.width));
    std::vector<T> image(static_cast<std::size_t>(row.width * row.image_stride));
    for (std::int32_t p = 0; p < row.width; ++p) {
        for (std::ptrdiff_t c = 0; c < row.image_stride; ++c) {
            const std::uint32_t value = p == 1   ? 0
                                        : p == 2 ? full
                                                 : static_cast<std::uint32_t>(sequence()) % (full + 1);
            image[static_cast<std::size_t>(p * row.image_stride + c)] = static_cast<T>(value);
        }
    }
    return image;
}

template <class T>
void Context_chain_test::rows_match_the_steps()
{
    Pixel_action* icc = context_icc<T>();
    ASSERT_NE(icc, nullptr);
    const std::unique_ptr<Icc_pixel_action_base> icc_alone = reference_icc<T>();
    constexpr T guard = static_cast<T>(0xABAB);
    std::int32_t spots_laid = 0;

    for (const Chain_row& row : chain_rows) {
        SCOPED_TRACE(testing::Message() << "width " << row.width << ", strides " << row.image_stride << " "
                                        << row.separated_stride << " " << row.output_stride
                                        << (row.in_place ? ", in place" : ""));
        const std::vector<T> image = image_row<T>(row);
        const auto pixels = static_cast<std::size_t>(row.width);

        // The chain, a row per step.
        std::vector<T> buffer = image;
        std::vector<T> separated(pixels * static_cast<std::size_t>(row.separated_stride), guard);
        std::vector<T> output(pixels * static_cast<std::size_t>(row.output_stride), guard);
        T* sep = row.in_place ? buffer.data() : separated.data();
        T* out = row.in_place ? buffer.data() : output.data();
        const std::ptrdiff_t sep_stride = row.in_place ? row.image_stride : row.separated_stride;
        const std::ptrdiff_t out_stride = row.in_place ? row.image_stride : row.output_stride;
        Depth<T>::row(*mapper_, buffer.data(), row.image_stride, sep, sep_stride, row.width);
        Depth<T>::row(*icc, sep, sep_stride, out, out_stride, row.width);
        Depth<T>::row(*merge_, sep, sep_stride, out, out_stride, row.width);

        // Each step alone, pixel by pixel.
        std::vector<T> chained;
        std::vector<T> stepped;
        for (std::size_t p = 0; p < pixels; ++p) {
            std::array<T, pixel_max_channels> step_separated{};
            std::array<T, pixel_max_channels> step_output{};
            Depth<T>::pixel(*mapper_, image.data() + p * static_cast<std::size_t>(row.image_stride),
                            step_separated.data());
            Depth<T>::pixel(*icc_alone, step_separated.data(), step_output.data());
            const std::array<T, pixel_max_channels> converted = step_output;
            Depth<T>::pixel(*reference_merge_, step_separated.data(), step_output.data());
            spots_laid += converted != step_output ? 1 : 0;

            const T* got = out + static_cast<std::ptrdiff_t>(p) * out_stride;
            chained.insert(chained.end(), got, got + process_channels);
            stepped.insert(stepped.end(), step_output.begin(), step_output.begin() + process_channels);
            if (!row.in_place) {
                // What lies between the output pixels is not the chain's to write.
                for (std::ptrdiff_t c = process_channels; c < row.output_stride; ++c) {
                    EXPECT_EQ(got[c], guard) << "pixel " << p << " channel " << c;
                }
            }
        }
        EXPECT_EQ(chained, stepped);
    }
    EXPECT_GT(spots_laid, 0) << "the merge lays spots down";
}

TEST_F(Context_chain_test, EightBitRowsMatchTheStepsAlone)
{
    rows_match_the_steps<std::uint8_t>();
}

TEST_F(Context_chain_test, SixteenBitRowsMatchTheStepsAlone)
{
    rows_match_the_steps<std::uint16_t>();
}

}  // namespace
