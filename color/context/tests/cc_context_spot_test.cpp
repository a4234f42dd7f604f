// The context's spot-colour calls through recording stand-ins for the services the spot-colour
// libraries register: the merger's set-up, its reuse for the same separations, the CxF callback with
// the library references, and mergers a reset dropped.
#include "color/context/cc_context.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "color/setup/spot_rule_services.h"
#include "tests/support/desc_literals.h"
// Includes Little CMS, whose TRUE and FALSE macros would disturb headers after it.
#include "color/context/tests/context_test_support.h"

namespace {

using namespace context_test;

struct Fake_merger {
    std::int32_t separations = -1;  // the count it was set up for
};

struct Fake_library {
    int references = 1;
};

// What the stand-ins saw, and what they answer.
struct Spot_log {
    std::vector<std::string> calls;
    int live_mergers = 0;
    Cond_value setup_status = cond_normal;
    std::int32_t library_spots = 1;
    const Colorant_list* output = nullptr;
    Pixel_action* calibration = nullptr;
    std::string spot_table;
    Fake_library context_library;
    Fake_library merger_library;
    CSpotcolorGradFileBase* callback_context_library = nullptr;
    CSpotcolorGradFileBase* callback_merger_library = nullptr;
};

Spot_log* log_ = nullptr;

Fake_merger& fake(SpocoMerger& merger) { return *reinterpret_cast<Fake_merger*>(&merger); }
const Fake_merger& fake(const SpocoMerger& merger) { return *reinterpret_cast<const Fake_merger*>(&merger); }
Fake_library& fake(CSpotcolorGradFileBase* library) { return *reinterpret_cast<Fake_library*>(library); }
CSpotcolorGradFileBase* as_library(Fake_library& library) { return reinterpret_cast<CSpotcolorGradFileBase*>(&library); }

const Cc_context_spot_services fake_services = {
    []() {
        log_->calls.push_back("create");
        ++log_->live_mergers;
        return reinterpret_cast<SpocoMerger*>(new Fake_merger());
    },
    [](SpocoMerger* merger) {
        log_->calls.push_back("delete");
        --log_->live_mergers;
        delete &fake(*merger);
    },
    [](const SpocoMerger& merger, const Colorant_list& separations) {
        return fake(merger).separations == separations.count();
    },
    [](SpocoMerger& merger) {
        log_->calls.push_back("reset");
        fake(merger).separations = -1;
    },
    [](SpocoMerger& merger, const Colorant_list& separations, const Colorant_list& output, const String_desc* spot_table,
       std::int32_t, std::int32_t, Pixel_action* calibration, const Cc_spot_values&) {
        log_->calls.push_back("setup");
        log_->output = &output;
        log_->calibration = calibration;
        log_->spot_table = text_test::narrow(text_test::str_w(*spot_table));
        if (cond_ok(log_->setup_status)) {
            fake(merger).separations = separations.count();
        }
        return log_->setup_status;
    },
    [](SpocoMerger&, void*) {
        log_->calls.push_back("prepare");
        return cond_normal;
    },
    [](const SpocoMerger&) {
        ++log_->merger_library.references;
        return as_library(log_->merger_library);
    },
    [](const String_desc*, const Cc_spot_values&) {
        ++log_->context_library.references;
        return as_library(log_->context_library);
    },
    [](CSpotcolorGradFileBase* library) { ++fake(library).references; },
    [](CSpotcolorGradFileBase* library) { --fake(library).references; },
    [](CSpotcolorGradFileBase* library, CSpotcolorGradFileBase* parent) {
        log_->calls.push_back("append");
        EXPECT_EQ(library, as_library(log_->merger_library));
        --fake(parent).references;
    },
};

const Cc_spot_rule_services fake_rules = {
    [](const Color_mod_rules&) -> const String_desc* { return nullptr; },
    [](const Color_mod_rules&) { return std::int32_t{0}; },
    [](const Color_mod_rules&) { return std::int32_t{0}; },
    [](const Color_mod_rules&) { return std::int32_t{0}; },
    [](const Color_mod_rules&) { return std::int32_t{0}; },
    [](const Color_mod_rules&, String_desc*) {},
    [](const Color_mod_rules&, const void*, const Color_value&, Color_value*, std::uint32_t) { return 0; },
    [](const SpocoMerger&) { return log_->library_spots; },
};

class Context_spot_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_ = &log;
        ASSERT_TRUE(cc_register_context_spot_services(&fake_services));
        ASSERT_TRUE(cc_register_spot_rule_services(&fake_rules));
    }
    void TearDown() override
    {
        static_cast<void>(cc_register_context_spot_services(nullptr));
        static_cast<void>(cc_register_spot_rule_services(nullptr));
        log_ = nullptr;
    }
    std::vector<std::string> take_calls() { return std::exchange(log.calls, {}); }

    Spot_log log;
};

using Calls = std::vector<std::string>;

TEST_F(Context_spot_test, MergerIsSetUpOncePerSeparationList)
{
    Cc_setup setup;
    const String_desc table = wide("press spots");
    dsc_assign_w(&setup.spocotable, &table);
    {
        Cc_context context;
        // No default conversion data here: the set-up's status does not matter to the spot side.
        static_cast<void>(context.setup(setup, cc_model_ncolor, nullptr, nullptr));
        const Colorant_list one = cmyk_plus(1);
        SpocoMerger* merger = context.setup_spot_merger(one, nullptr, nullptr, {});
        ASSERT_NE(merger, nullptr);
        EXPECT_EQ(context.spot_merger(), merger);
        EXPECT_EQ(context.last_status(), cond_normal);
        EXPECT_EQ(take_calls(), (Calls{"create", "reset", "setup", "prepare"}));
        EXPECT_EQ(log.output, &context.colorants());
        EXPECT_EQ(log.calibration, nullptr);
        EXPECT_EQ(log.spot_table, "press spots");

        // The same list: the set-up is kept, the spots are prepared again. Another list: set up anew.
        EXPECT_EQ(context.setup_spot_merger(one, nullptr, nullptr, {}), merger);
        EXPECT_EQ(take_calls(), (Calls{"prepare"}));
        log.library_spots = 0;
        EXPECT_EQ(context.setup_spot_merger(cmyk_plus(2), nullptr, nullptr, {}), merger);
        EXPECT_EQ(take_calls(), (Calls{"reset", "setup"}));

        // A failed set-up deletes the merger and reports its status.
        log.setup_status = zazo_paramerr;
        EXPECT_EQ(context.setup_spot_merger(one, nullptr, nullptr, {}), nullptr);
        EXPECT_EQ(context.last_status(), zazo_paramerr);
        EXPECT_EQ(take_calls(), (Calls{"reset", "setup", "delete"}));
        EXPECT_EQ(log.live_mergers, 0);

        // A reset keeps the merger alive (actions may use it) until the context goes.
        log.setup_status = cond_normal;
        ASSERT_NE(context.setup_spot_merger(one, nullptr, nullptr, {}), nullptr);
        context.reset();
        EXPECT_EQ(context.spot_merger(), nullptr);
        EXPECT_EQ(log.live_mergers, 1);
    }
    EXPECT_EQ(log.live_mergers, 0);
}

TEST_F(Context_spot_test, CxfCallbackGetsBothLibraries)
{
    Cc_setup setup;
    setup.sc_use_cxf = 1;
    setup.spot_option = 7;
    const String_desc formula = wide("CIEDE2000");
    dsc_assign_w(&setup.deformula, &formula);
    {
        Cc_context context;
        static_cast<void>(context.setup(setup, cc_model_cmyk, nullptr, nullptr));
        const String_desc key = wide("library key");
        ASSERT_EQ(context.set_spot_library(&key, {}), cond_normal);
        EXPECT_EQ(context.spot_library(), as_library(log.context_library));
        const auto callback = [](CSpotcolorGradFileBase* context_library, CSpotcolorGradFileBase* merger_library,
                                 const String_desc* de_formula, std::int32_t spot_option, std::int32_t zero) {
            log_->callback_context_library = context_library;
            log_->callback_merger_library = merger_library;
            EXPECT_EQ(text_test::narrow(text_test::str_w(*de_formula)), "CIEDE2000");
            EXPECT_EQ(spot_option, 7);
            EXPECT_EQ(zero, 0);
            --fake(context_library).references;
            --fake(merger_library).references;
            return cond_normal;
        };
        ASSERT_NE(context.setup_spot_merger(cmyk_plus(1), nullptr, callback, {}), nullptr);
        EXPECT_EQ(take_calls(), (Calls{"create", "reset", "setup", "append", "prepare"}));
        EXPECT_EQ(log.callback_context_library, as_library(log.context_library));
        EXPECT_EQ(log.callback_merger_library, as_library(log.merger_library));
        // Every reference handed out came back but the context's own.
        EXPECT_EQ(log.context_library.references, 2);
        EXPECT_EQ(log.merger_library.references, 1);
    }
    EXPECT_EQ(log.context_library.references, 1);
}

}  // namespace
