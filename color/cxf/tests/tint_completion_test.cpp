// Tint completion of measurement sets read from CxF3 documents, and the merging of patch records
// named like the substrate, a tint or the ink with a black suffix into the ink's own record.
#include "color/cxf/tint_completion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color/cxf/cxf_queries.h"
#include "color/cxf/tests/cxf_writer_test_support.h"

namespace {

using cxf_test::s;
using cxf_writer_test::sample_ink;
using text_test::W;

// A document with one ink entry measured on the substrate at the tints, object "t<tint>" holding a
// flat spectrum of reflectance 1 - tint / 100 from 400 to 700 nm, in steps of `step` nm.
std::string ladder_document(const std::vector<int>& tints, int step = 10)
{
    // Objects and measurements grow in the same loop but land in different parts of the document;
    // the shared id "t<tint>" is what ties a measurement to its spectrum.
    std::string objects = "<ObjectCollection>";
    std::string measurements;
    for (const int tint : tints) {
        const std::string id = "t" + std::to_string(tint);
        // The division is in floating point, and to_string writes six decimals: tint 20 gives
        // "0.800000".
        const std::string value = std::to_string(1.0 - tint / 100.0);
        std::string values;
        // Both ends are included, so a step of 10 writes 31 values and a step of 1 writes 301.
        for (int nm = 400; nm <= 700; nm += step) {
            values += value + " ";
        }
        objects += "<Object ObjectType=\"Standard\" Id=\"" + id + "\" Name=\"" + id +
                   "\"><ColorValues><ReflectanceSpectrum ColorSpecification=\"cs\" StartWL=\"400\">" + values +
                   "</ReflectanceSpectrum></ColorValues></Object>";
        measurements += "<sic:Measurement TintLevel=\"" + std::to_string(tint) + "\" ObjectRef=\"" + id + "\"/>";
    }
    // The increment stated here must be the step of the loop above, since the spectra give only
    // their start and take their spacing from "cs".
    objects +=
        "</ObjectCollection><ColorSpecificationCollection><ColorSpecification Id=\"cs\"><MeasurementSpec>"
        "<WavelengthRange StartWL=\"400\" Increment=\"" +
        std::to_string(step) + "\"/></MeasurementSpec></ColorSpecification></ColorSpecificationCollection>";
    return cxf_test::cxf3(objects,
                          "<sic:SpotInkCharacterisation SpotInkName=\"Blue\"><sic:MeasurementSet "
                          "Background=\"Substrate\">" +
                              measurements + "</sic:MeasurementSet></sic:SpotInkCharacterisation>");
}

TEST(TintCompletion, FillsGapsOfAtMost25)
{
    struct Case {
        std::vector<int> measured;
        std::vector<float> completed;
    };
    // Levels are added at the multiples of ten strictly inside a gap. In the first case 0-20 and
    // 20-40 gain 10 and 30, while 40-100 is 60 wide and stays open. In the last, 0-25 gains 10 and
    // 20, and 25-50 gains 30 and 40.
    for (const Case& c : {Case{{0, 20, 40, 100}, {0, 10, 20, 30, 40, 100}}, Case{{0, 10, 30}, {0, 10, 20, 30}},
                          Case{{50, 100}, {50, 100}}, Case{{0, 25, 50}, {0, 10, 20, 25, 30, 40, 50}}}) {
        Cxf_document document;
        ASSERT_EQ(cxf_test::walk_cxf3(document, ladder_document(c.measured)), "");
        cxf_document_complete_tints(document);
        ASSERT_EQ(document.ink_entries.size(), 1);
        const Cxf_measurement_set& set = document.ink_entries[0].measurement_sets[0];
        std::vector<float> tints;
        for (const Cxf_measurement& measurement : set.measurements) {
            tints.push_back(measurement.tint_level);
        }
        // Exact float comparison works because these tints are whole numbers; it also checks that
        // added levels are put in ascending place, not at the end.
        EXPECT_EQ(tints, c.completed) << c.measured.size();
    }

    // The interpolated spectrum: appended to the lower measurement's object, on its ColorSpecification.
    Cxf_document document;
    ASSERT_EQ(cxf_test::walk_cxf3(document, ladder_document({0, 20, 40, 100})), "");
    cxf_document_complete_tints(document);
    // After completion the levels are 0, 10, 20, 30, 40, 100, so index 3 is the added 30, whose
    // lower neighbour is 20.
    const Cxf_measurement& added = document.ink_entries[0].measurement_sets[0].measurements[3];
    EXPECT_EQ(added.tint_level, 30.0F);
    EXPECT_EQ(s(added.object_ref), "t20");
    EXPECT_EQ(s(added.reflectance_spectrum_name), "Swkit_30");
    W id(u"t20");
    const Cxf_object* lower = cxf_document_find_object(document, &id);
    // The measured spectrum stays first and the added one follows it. The added level 10 belongs
    // to object "t0", so "t20" gains just one.
    ASSERT_EQ(lower->color_values.spectra.size(), 2);
    const Cxf_spectrum& spectrum = lower->color_values.spectra[1];
    EXPECT_EQ(s(spectrum.color_specification), "cs");
    EXPECT_EQ(spectrum.start_wl, 400.0F);
    ASSERT_EQ(spectrum.values.size(), 31);
    // Level 30 lies midway between 20 and 40, so each sample is the mean of 0.8 and 0.6.
    EXPECT_NEAR(spectrum.values[2], 0.7F, 1e-6F);
    Spectral_table table;
    // The object now holds two spectra, so the name decides which is read: 0.7 is the added one,
    // where the measured one would give 0.8.
    ASSERT_EQ(cxf_document_measurement_spectrum(document, &added.object_ref, &added.reflectance_spectrum_name, nullptr,
                                                &table),
              1);
    EXPECT_NEAR(table.value(0, 0), 0.7F, 1e-6F);

    // Spectra of a 1 nm instrument reach the completion resampled: the spectrum it adds says its own
    // step, and reads back on the same sampling.
    Cxf_document fine;
    ASSERT_EQ(cxf_test::walk_cxf3(fine, ladder_document({0, 20}, 1)), "");
    cxf_document_complete_tints(fine);
    const Cxf_measurement& between = fine.ink_entries[0].measurement_sets[0].measurements[1];
    EXPECT_EQ(between.tint_level, 10.0F);
    ASSERT_EQ(cxf_document_measurement_spectrum(fine, &between.object_ref, &between.reflectance_spectrum_name, nullptr,
                                                &table),
              1);
    // 76 samples in steps of 4 nm still cover the full range, 400 + 75 * 4 = 700, so index 75
    // below is the last sample. Its 0.9 is midway between 1.0 and 0.8.
    EXPECT_EQ(table.samples(), 76);
    EXPECT_EQ(table.step(), 4.0F);
    EXPECT_EQ(table.first(), 400.0F);
    EXPECT_NEAR(table.value(0, 75), 0.9F, 1e-6F);
}

TEST(TintCompletion, MissingSpectraLeaveTheLevelOut)
{
    Cxf_document document;
    ASSERT_EQ(cxf_test::walk_cxf3(document, ladder_document({0, 20})), "");
    // Without this change the gap 0-20 would gain level 10; with the upper spectrum not to be
    // found there is nothing to interpolate, and the set keeps its two measurements.
    dsc_assign_cstr_w(&document.ink_entries[0].measurement_sets[0].measurements[1].object_ref, u"gone");
    cxf_document_complete_tints(document);
    EXPECT_EQ(document.ink_entries[0].measurement_sets[0].measurements.size(), 2);
}

// Lone solids of one group, each with its own spectrum (darker for later records).
Cxf_spot_ink_list lone_solids(std::initializer_list<const char16_t*> names)
{
    Cxf_spot_ink_list list;
    float depth = 0.1F;
    for (const char16_t* name : names) {
        Cxf_spot_ink ink = sample_ink(name, {10});
        // Replaces the spectrum sample_ink gave slot 10, which is the same for each ink. Depths of
        // 0.1, 0.3, 0.5 and so on show which record a merged spectrum came from.
        EXPECT_EQ(ink.set_spectrum_substrate(10, cxf_test::magenta_spectrum(depth)), 1);
        // The object id repeats the name, so that it can be traced to its record after a merge.
        dsc_assign_cstr_w(ink.object_id_substrate(10), name);
        ink.group = 4;
        cxf_job_append_ink(list, ink);
        depth += 0.2F;
    }
    return list;
}

TEST(PatchMerge, BlackSuffixes)
{
    // `result` is 1 when a partner is found, even if nothing is merged yet; `pending` is 1 when
    // the merge still waits for `force`; `left` is the number of records afterwards.
    struct Case {
        const char16_t* suffixed;
        bool force;
        int result;
        int pending;
        std::int32_t left;
    };
    // "_K" merges only when forced, while "_SPI/SPE" merges at once. "blue_k" differs in case from
    // "Blue" and "Red_K" has no ink "Red" in the list, so force does not help them.
    for (const Case& c :
         {Case{u"Blue_K", false, 1, 1, 2}, Case{u"Blue_K", true, 1, 0, 1}, Case{u"blue_k", true, 0, 0, 2},
          Case{u"Blue_SPI/SPE", false, 1, 0, 1}, Case{u"Red_K", true, 0, 0, 2}}) {
        const std::string where = text_test::narrow(c.suffixed) + (c.force ? " forced" : "");
        Cxf_spot_ink_list list = lone_solids({u"Blue", c.suffixed});
        // Copied before the call, because a merge removes record 1 from the list.
        const Spectral_table source = list[1].spectra_substrate[10];
        // Starts at -1, so that a call which never writes it cannot pass for 0.
        int pending = -1;
        EXPECT_EQ(cxf_spot_ink_list_merge_suffix(list, 1, c.force, &pending), c.result) << where;
        EXPECT_EQ(pending, c.pending) << where;
        ASSERT_EQ(list.size(), c.left) << where;
        const Cxf_spot_ink& blue = list[0];
        EXPECT_EQ(blue.over_black[10], c.left == 1) << where;
        if (c.left == 1) {
            // Sample 15 is 550 nm, where the depth acts in full: 0.9 - 0.8 * depth gives about
            // 0.82 for Blue and 0.66 for the suffixed record. The suffixed solid's substrate
            // spectrum becomes Blue's solid over black.
            EXPECT_EQ(blue.spectra_black[10].value(0, 15), source.value(0, 15)) << where;
            EXPECT_EQ(s(blue.object_ids_black[10]), text_test::narrow(c.suffixed)) << where;
            EXPECT_TRUE(blue.on_substrate[10]) << where;
        }
    }
}

TEST(PatchMerge, SubstrateAndTintsJoinTheGroupsSolid)
{
    Cxf_spot_ink_list list = lone_solids({u"Blue", u"PAPER", u"50"});
    int pending = -1;
    // Without force the match is only reported: the list keeps its three records and Blue its
    // substrate name from sample_ink.
    EXPECT_EQ(cxf_spot_ink_list_merge_group(list, 1, false, &pending), 1);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(s(list[0].substrate_name), "Gloss coated");

    const Spectral_table paper = list[1].spectra_substrate[10];
    // When forced, the solid of PAPER moves to slot 0 of Blue, the bare substrate, and its name
    // replaces Blue's substrate name.
    EXPECT_EQ(cxf_spot_ink_list_merge_group(list, 1, true, &pending), 1);
    EXPECT_EQ(pending, 0);
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].on_substrate[0]);
    EXPECT_EQ(list[0].spectra_substrate[0].value(0, 15), paper.value(0, 15));
    EXPECT_EQ(s(list[0].substrate_name), "PAPER");

    // With PAPER gone, "50" has moved up to index 1.
    EXPECT_EQ(cxf_spot_ink_list_merge_group(list, 1, true, &pending), 1);
    ASSERT_EQ(list.size(), 1);
    std::uint32_t mask = 0;
    cxf_spot_ink_substrate_mask(list[0], &mask);
    // Bit j stands for slot j: 0x421 is 1 + 32 + 1024, so bits 0, 5 and 10 for the paper, the 50
    // tint and the solid.
    EXPECT_EQ(mask, 0x421U);
    // The solid itself is no patch of its group.
    EXPECT_EQ(cxf_spot_ink_list_merge_group(list, 0, true, &pending), 0);
}

TEST(PatchMerge, AmbiguousGroupsAreLeftAlone)
{
    // The first group offers Blue two patches, PAPER and METAL, the second has two inks for one
    // paper, and the third has no ink for its patches to join.
    for (const std::initializer_list<const char16_t*> names :
         {std::initializer_list<const char16_t*>{u"Blue", u"PAPER", u"METAL"},
          std::initializer_list<const char16_t*>{u"Blue", u"Cyan", u"paper"},
          std::initializer_list<const char16_t*>{u"PAPER", u"50"}}) {
        Cxf_spot_ink_list list = lone_solids(names);
        // Each record is tried in turn as the patch, with force set; the indices stay valid
        // because no call may remove a record.
        for (std::int32_t i = 0; i < list.size(); ++i) {
            int pending = -1;
            EXPECT_EQ(cxf_spot_ink_list_merge_group(list, i, true, &pending), 0) << s(list[i].name);
            EXPECT_EQ(pending, 0);
        }
        EXPECT_EQ(list.size(), static_cast<std::int32_t>(names.size()));
    }
    // Another group does not count.
    Cxf_spot_ink_list list = lone_solids({u"Blue", u"Cyan", u"PAPER"});
    // Moving Cyan to group 5 leaves Blue as the only ink in the group of PAPER, so the merge is no
    // longer ambiguous. The call also shows that `pending` may be null.
    list[1].group = 5;
    EXPECT_EQ(cxf_spot_ink_list_merge_group(list, 2, true, nullptr), 1);
    EXPECT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].on_substrate[0]);
}

}  // namespace
