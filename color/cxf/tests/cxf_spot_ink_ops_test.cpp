// Operations on spot-ink records: colours recomputed from spectra against the colorimetry's own
// results, the comparison under a mask, the tint-ladder kinds, list lookups, the writer's shared
// ColorSpecification ids and illuminant-list texts.
#include "color/cxf/cxf_spot_ink_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color/cxf/tests/cxf_test_support.h"
#include "color/measurement/spectral_builtin.h"
#include "color/measurement/spectral_colorimetry.h"

namespace {

using cxf_test::s;
using text_test::W;

// Written into Lab and XYZ values before a compute call, so that a value still equal to it
// afterwards shows the call left that slot alone.
constexpr float unset = -7.0F;

// An ink measured at every slot on the substrate and over black, its colours not yet computed.
Cxf_spot_ink measured_ink(const char16_t* illuminant, const char16_t* observer)
{
    Cxf_spot_ink ink;
    dsc_assign_cstr_w(&ink.illuminant, illuminant);
    dsc_assign_cstr_w(&ink.observer, observer);
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        // The depths differ from slot to slot and between the two backings. Slot 4 gets 0.4 on the
        // substrate and 0.9 + 0.4 / 20 = 0.92 over black, so a result taken from the wrong slot or
        // the wrong backing of the same slot does not match.
        const float depth = static_cast<float>(i) / 10.0F;
        ink.set_on_substrate(i, true);
        ink.set_over_black(i, true);
        EXPECT_EQ(ink.set_spectrum_substrate(i, cxf_test::magenta_spectrum(depth)), 1);
        EXPECT_EQ(ink.set_spectrum_black(i, cxf_test::magenta_spectrum(0.9F + depth / 20.0F)), 1);
        // The marker goes into both Lab and XYZ for both backings, because the tests look for
        // untouched values in each of these arrays.
        ink.set_lab_substrate(i, unset, unset, unset);
        ink.set_lab_black(i, unset, unset, unset);
        ink.set_xyz_substrate(i, unset, unset, unset);
        ink.set_xyz_black(i, unset, unset, unset);
    }
    return ink;
}

// The colorimetry's own Lab and XYZ of a one-row spectrum.
void expect_colours(const Spectral_table& spectrum, std::int32_t illuminant, std::int32_t observer, const Float3& lab,
                    const Float3& xyz, const std::string& where)
{
    // One element is enough only because the spectra passed in have a single row; a table with
    // more rows would need larger arrays.
    Float3 want_lab[1];
    Float3 want_xyz[1];
    // A failed ASSERT returns from this helper alone and the calling test runs on. It has to come
    // before the comparisons, since the wanted values mean nothing when the conversion fails.
    ASSERT_EQ(spec_to_xyz_and_lab(spectrum, illuminant, observer, want_lab, want_xyz), 1) << where;
    // The comparison is exact, with no tolerance. The record's colours must therefore come out bit
    // for bit as this direct call gives them, so a different order of arithmetic in either path
    // could fail here.
    EXPECT_EQ(lab.x, want_lab[0].x) << where;
    EXPECT_EQ(lab.y, want_lab[0].y) << where;
    EXPECT_EQ(lab.z, want_lab[0].z) << where;
    EXPECT_EQ(xyz.x, want_xyz[0].x) << where;
    EXPECT_EQ(xyz.y, want_xyz[0].y) << where;
    EXPECT_EQ(xyz.z, want_xyz[0].z) << where;
}

TEST(CxfSpotInkOps, ComputesColoursUnderTheNamedConditions)
{
    struct Case {
        const char16_t* illuminant;
        const char16_t* observer;
        std::int32_t illuminant_id;
        std::int32_t observer_id;
    };
    // The last two rows cover the fallback: an empty name and an unrecognised one both give D50
    // and the 2 degree observer, and the compute call still returns 1.
    for (const Case& c : {Case{u"D65", u"10_Degree", spec_illuminant_d65, spec_observer_10deg},
                          Case{u"F11", u"2_Degree", spec_illuminant_f11, spec_observer_2deg},
                          Case{u"", u"", spec_illuminant_d50, spec_observer_2deg},
                          Case{u"Tungsten", u"4_Degree", spec_illuminant_d50, spec_observer_2deg}}) {
        const std::string where = text_test::narrow(c.illuminant);
        // Each case needs a fresh record, because the checks on slot 5 and on the black side rely
        // on the marker still being there.
        Cxf_spot_ink ink = measured_ink(c.illuminant, c.observer);
        EXPECT_EQ(cxf_spot_ink_compute_substrate(ink, 4), 1);
        expect_colours(ink.spectra_substrate[4], c.illuminant_id, c.observer_id, ink.lab_substrate[4],
                       ink.xyz_substrate[4], where + " slot 4");
        EXPECT_EQ(ink.lab_substrate[5].x, unset) << "only the slot asked for";
        EXPECT_EQ(ink.lab_black[4].x, unset) << "only the substrate";

        // The black side is computed for the whole record, then sampled at the first and last
        // slots, 0 and 10, to catch a loop that stops short at either end.
        EXPECT_EQ(cxf_spot_ink_compute_black(ink, cxf_all_slots), 1);
        for (const std::int32_t slot : {0, 10}) {
            expect_colours(ink.spectra_black[slot], c.illuminant_id, c.observer_id, ink.lab_black[slot],
                           ink.xyz_black[slot], where + " black " + std::to_string(slot));
        }
    }
}

TEST(CxfSpotInkOps, ComputeSkipsUnmeasuredSlotsAndKeepsWhatFails)
{
    Cxf_spot_ink ink = measured_ink(u"D50", u"2_Degree");
    // The slot keeps its spectrum and loses only its measured flag, so the marker found in it
    // later shows that the flag decides, not the presence of a spectrum.
    ink.set_on_substrate(3, false);
    ink.spectra_substrate[6] = Spectral_table();  // measured, but no spectrum
    // The result is 0 because slot 6 is flagged as measured but has nothing to compute from. One
    // such slot makes the whole call report failure, although the other slots are still worked
    // through.
    EXPECT_EQ(cxf_spot_ink_compute_substrate(ink, cxf_all_slots), 0);
    EXPECT_EQ(ink.lab_substrate[3].x, unset);
    EXPECT_EQ(ink.lab_substrate[6].x, unset);
    EXPECT_EQ(ink.xyz_substrate[6].y, unset);
    // Slot 7 comes after the failing slot 6 and is computed all the same, so a failure does not
    // end the loop.
    EXPECT_NE(ink.lab_substrate[7].x, unset);
    // A slot outside 0..10 computes nothing.
    EXPECT_EQ(cxf_spot_ink_compute_substrate(ink, 11), 1);
}

TEST(CxfSpotInkOps, SetConditions)
{
    Cxf_spot_ink ink = measured_ink(u"D50", u"2_Degree");
    // The current illuminant and no observer: nothing changes, nothing is computed.
    EXPECT_EQ(cxf_spot_ink_set_conditions(ink, &W(u"D50"), nullptr), 1);
    // Null stands for "leave this condition as it is", so two nulls are a successful call that
    // does nothing.
    EXPECT_EQ(cxf_spot_ink_set_conditions(ink, nullptr, nullptr), 1);
    // One value from each backing still holds the marker, so neither of the two calls above
    // recomputed anything.
    EXPECT_EQ(ink.xyz_substrate[10].y, unset);
    EXPECT_EQ(ink.lab_black[0].x, unset);

    // Only the observer changes here. The illuminant stays D50, and both backings are recomputed
    // under the new pair, as the comparisons for substrate slot 10 and black slot 0 show.
    EXPECT_EQ(cxf_spot_ink_set_conditions(ink, nullptr, &W(u"10_Degree")), 1);
    EXPECT_EQ(s(ink.illuminant), "D50");
    EXPECT_EQ(s(ink.observer), "10_Degree");
    expect_colours(ink.spectra_substrate[10], spec_illuminant_d50, spec_observer_10deg, ink.lab_substrate[10],
                   ink.xyz_substrate[10], "substrate");
    expect_colours(ink.spectra_black[0], spec_illuminant_d50, spec_observer_10deg, ink.lab_black[0], ink.xyz_black[0],
                   "black");
}

TEST(CxfSpotInkOps, EqualUnderMask)
{
    const Cxf_spot_ink base = measured_ink(u"D50", u"2_Degree");
    // Each row applies one change to a copy of the base record and states whether the two still
    // count as equal under the mask. The lambdas capture nothing, which is what lets them convert
    // to a plain function pointer.
    struct Case {
        const char* what;
        void (*change)(Cxf_spot_ink&);
        std::uint32_t mask;
        int equal;
    };
    const Case cases[] = {
        {"name", [](Cxf_spot_ink& i) { dsc_assign_cstr_w(&i.name, u"Other"); }, cxf_equal_name, 0},
        {"name under other bits", [](Cxf_spot_ink& i) { dsc_assign_cstr_w(&i.name, u"Other"); }, ~cxf_equal_name, 1},
        {"anything under mask 0",
         [](Cxf_spot_ink& i) {
             dsc_assign_cstr_w(&i.name, u"Other");
             i.gloss = 3.0F;
         },
         0, 1},
        {"L on substrate", [](Cxf_spot_ink& i) { i.lab_substrate[3].x = 1.0F; }, cxf_equal_lightness, 0},
        {"L over black", [](Cxf_spot_ink& i) { i.lab_black[10].x = 1.0F; }, cxf_equal_lightness, 0},
        {"a, b and XYZ are not L",
         [](Cxf_spot_ink& i) {
             // None of these four changes touches the first Lab component, so under the lightness
             // bit alone the records still compare equal.
             i.lab_substrate[3].y = 1.0F;
             i.lab_black[3].z = 1.0F;
             i.xyz_substrate[3] = Float3{1.0F, 2.0F, 3.0F};
             i.xyz_black[9].y = 5.0F;
         },
         cxf_equal_lightness, 1},
        {"backing", [](Cxf_spot_ink& i) { dsc_assign_cstr_w(&i.backing, u"White"); }, cxf_equal_backing, 0},
        {"tolerance", [](Cxf_spot_ink& i) { i.tolerance = 2.0F; }, cxf_equal_tolerance, 0},
        {"gloss angle", [](Cxf_spot_ink& i) { i.gloss_angle = 60; }, cxf_equal_gloss_angle, 0},
        {"device filter", [](Cxf_spot_ink& i) { dsc_assign_cstr_w(&i.device_filter, u"Filter_None"); },
         cxf_equal_device_filter, 0},
        {"illuminant", [](Cxf_spot_ink& i) { dsc_assign_cstr_w(&i.illuminant, u"D65"); }, cxf_equal_illuminant, 0},
        {"unselected fields",
         [](Cxf_spot_ink& i) {
             // The mask has every bit set but the top one, and neither of these fields is covered
             // by any of those bits. A difference in them therefore goes unreported.
             dsc_assign_cstr_w(&i.document_name, u"x");
             i.lratio = 3.0F;
         },
         0x7FFFFFFF, 1},
        {"reference count", [](Cxf_spot_ink& i) { cxf_spot_ink_push_reference(i, Cxf_spot_ink()); },
         cxf_equal_references, 0},
    };
    for (const Case& c : cases) {
        // A new copy for each row keeps one change from leaking into the next comparison.
        Cxf_spot_ink other = base;
        c.change(other);
        EXPECT_EQ(cxf_spot_ink_equal(base, other, c.mask), c.equal) << c.what;
    }

    // The references are compared field by field under the same mask.
    Cxf_spot_ink a = base;
    Cxf_spot_ink b = base;
    // The two references differ only in their illuminant, D50 against D65, while the records that
    // own them are alike.
    cxf_spot_ink_push_reference(a, measured_ink(u"D50", u"2_Degree"));
    cxf_spot_ink_push_reference(b, measured_ink(u"D65", u"2_Degree"));
    // With the name bit the references match, since both names are equal. Adding the illuminant
    // bit makes them differ. With the illuminant bit but no references bit, only the owners' own
    // D50 is compared, so they are equal again.
    EXPECT_EQ(cxf_spot_ink_equal(a, b, cxf_equal_references | cxf_equal_name), 1);
    EXPECT_EQ(cxf_spot_ink_equal(a, b, cxf_equal_references | cxf_equal_illuminant), 0);
    EXPECT_EQ(cxf_spot_ink_equal(a, b, cxf_equal_illuminant), 1);
}

TEST(CxfSpotInkOps, LadderKinds)
{
    struct Case {
        const char* what;
        void (*change)(Cxf_spot_ink&);
        std::int32_t kind;
    };
    // The rows start from a ladder with every slot measured on the substrate and slots 0, 5 and 10
    // over black. A missing tint such as 30 gives 2, a missing black at 50 gives 3 and both
    // together give 4. A gap at 0 or 50, or no level of 100, gives 5, and an unmeasured solid slot
    // gives 0.
    const Case cases[] = {
        {"every tint, black at 0, 50 and 100", [](Cxf_spot_ink&) {}, 1},
        {"30 missing on substrate", [](Cxf_spot_ink& i) { i.set_on_substrate(3, false); }, 2},
        {"black at 50 missing", [](Cxf_spot_ink& i) { i.set_over_black(5, false); }, 3},
        {"both missing",
         [](Cxf_spot_ink& i) {
             i.set_on_substrate(3, false);
             i.set_over_black(5, false);
         },
         4},
        {"solid missing", [](Cxf_spot_ink& i) { i.set_on_substrate(10, false); }, 0},
        {"50 missing on substrate", [](Cxf_spot_ink& i) { i.set_on_substrate(5, false); }, 5},
        {"no level 50", [](Cxf_spot_ink& i) { i.tint_levels[5] = 55.0F; }, 5},
        {"no level 0", [](Cxf_spot_ink& i) { i.tint_levels[0] = 1.0F; }, 5},
        {"a negative level is passed over",
         [](Cxf_spot_ink& i) {
             // The levels become -5, 0, 20, 30 and so on, so level 0 is now found in slot 1. That
             // slot needs its own black measurement, because the common setup gives one only to
             // slots 0, 5 and 10.
             i.tint_levels[0] = -5.0F;
             i.tint_levels[1] = 0.0F;
             i.set_over_black(1, true);
         },
         1},
        {"no level 100 before the solid slot", [](Cxf_spot_ink& i) { i.tint_levels[10] = 99.0F; }, 5},
    };
    for (const Case& c : cases) {
        Cxf_spot_ink ink;
        for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
            ink.set_on_substrate(i, true);
        }
        // A fresh record has levels 0, 10, up to 100, so these slots hold the levels 0, 50 and
        // 100.
        for (const std::int32_t slot : {0, 5, 10}) {
            ink.set_over_black(slot, true);
        }
        c.change(ink);
        EXPECT_EQ(cxf_spot_ink_ladder_kind(ink), c.kind) << c.what;
    }
}

TEST(CxfSpotInkOps, ListFinds)
{
    Cxf_spot_ink_list list;
    const auto add = [&list](const char16_t* name, std::uint32_t group, std::int32_t entry, const char16_t* inventory,
                             std::int32_t selection, std::uint32_t lab_only) {
        Cxf_spot_ink ink;
        dsc_assign_cstr_w(&ink.name, name);
        dsc_assign_cstr_w(&ink.inventory_id, inventory);
        ink.group = group;
        ink.entry_number = entry;
        ink.selection_mode = selection;
        ink.lab_only = lab_only;
        cxf_job_append_ink(list, ink);
    };
    // The four records overlap on purpose: three share a name, three share an inventory id and two
    // share a selection mode. A search that ignored one of its criteria would stop at a different
    // index.
    add(u"Red", 1, 0, u"INV-1", 0, 0);
    add(u"Red", 2, 0, u"INV-2", 3, 1);
    add(u"Red", 2, 4, u"INV-1", 0, 0);
    add(u"Blue", 2, 0, u"INV-1", 3, 1);

    // No record is in group 0, yet the search finds the first "Red", which is in group 1: a group
    // of 0 accepts any group. With group 2 that record is passed over and index 1 is found, and
    // entry number 4 leads on to index 2.
    EXPECT_EQ(cxf_spot_ink_list_find(list, &W(u"Red"), 0, 0), 0);
    EXPECT_EQ(cxf_spot_ink_list_find(list, &W(u"Red"), 2, 0), 1);
    EXPECT_EQ(cxf_spot_ink_list_find(list, &W(u"Red"), 2, 4), 2);
    // Names are compared with regard to case, and a search without a match gives -1.
    EXPECT_EQ(cxf_spot_ink_list_find(list, &W(u"red"), 0, 0), -1);
    EXPECT_EQ(cxf_spot_ink_list_find(list, &W(u"Red"), 3, 0), -1);
    // Records 1 and 3 both have selection mode 3; the lower index is returned.
    EXPECT_EQ(cxf_spot_ink_list_find_selection(list, 3), 1);
    EXPECT_EQ(cxf_spot_ink_list_find_selection(list, 9), -1);
    // Record 0 has the same inventory id but is in group 1, so asking for group 2 moves on to
    // index 2. Group 0 in the next call again accepts any group and stops at index 0.
    EXPECT_EQ(cxf_spot_ink_list_find_inventory(list, &W(u"INV-1"), 2), 2);
    EXPECT_EQ(cxf_spot_ink_list_find_inventory(list, &W(u"INV-1"), 0), 0);
    EXPECT_EQ(cxf_spot_ink_list_find_inventory(list, &W(u"INV-3"), 0), -1);
    // Records 0 and 2 were added with lab_only 0. None of the four was given a spectrum, so the
    // count cannot depend on spectra being present.
    EXPECT_EQ(cxf_spot_ink_list_count_spectral(list), 2);
}

TEST(CxfSpotInkOps, SharedSpecificationIds)
{
    // The two Lab-only records differ in illuminant, manufacturer and gloss, so a match between
    // them shows that none of the three is compared for such records.
    const Cxf_spot_ink lab_a = [] {
        Cxf_spot_ink ink;
        ink.lab_only = 1;
        dsc_assign_cstr_w(&ink.illuminant, u"D65");
        return ink;
    }();
    const Cxf_spot_ink lab_b = [] {
        Cxf_spot_ink ink;
        ink.lab_only = 1;
        dsc_assign_cstr_w(&ink.manufacturer, u"Other maker");
        ink.gloss = 40.0F;
        return ink;
    }();
    const Cxf_spot_ink spectral = measured_ink(u"D50", u"2_Degree");

    Cxf_spec_id_list ids;
    W out;
    // With 0 as the third argument the id is CS001 and the 5 leaves no trace in it. With 1 and an
    // empty list, the 2 gives the number after it, CS3.
    cxf_spot_ink_spec_id(ids, lab_a, 0, 5, &out);
    EXPECT_EQ(s(out.d), "CS001");
    cxf_spot_ink_spec_id(ids, lab_a, 1, 2, &out);
    EXPECT_EQ(s(out.d), "CS3");
    // The entries hold the addresses of the records, not copies, so both records must outlive the
    // list.
    ids.add(Cxf_spec_id{&lab_a, W(u"CS3").d});
    ids.add(Cxf_spec_id{&spectral, W(u"CS4").d});

    // Lab-only inks share whatever else differs but the geometry their ColorSpecification states;
    // inks with spectra never share with them.
    cxf_spot_ink_spec_id(ids, lab_b, 1, 2, &out);
    EXPECT_EQ(s(out.d), "CS3");
    // The lookup answers with a position in the list, here that of the entry added first, for
    // lab_a.
    EXPECT_EQ(cxf_spot_ink_list_find_conditions(ids, lab_b), 0);
    // Each of the two copies changes a single geometry text, which shows that either one alone is
    // enough to prevent sharing.
    Cxf_spot_ink lab_sphere = lab_b;
    dsc_assign_cstr_w(&lab_sphere.geometry, u"d/8");
    EXPECT_EQ(cxf_spot_ink_list_find_conditions(ids, lab_sphere), -1);
    Cxf_spot_ink lab_other_sphere = lab_b;
    dsc_assign_cstr_w(&lab_other_sphere.sphere_geometry, u"Specular included");
    EXPECT_EQ(cxf_spot_ink_list_find_conditions(ids, lab_other_sphere), -1);

    struct Case {
        const char* what;
        void (*change)(Cxf_spot_ink&);
        std::int32_t found;
    };
    // The numbers are list positions: 1 is the entry of the spectral record, 0 that of the
    // Lab-only one, and -1 means no entry can be shared. The last row keeps its spectra and its
    // D50, yet its flag alone makes it match the Lab-only entry, whose illuminant is D65.
    const Case cases[] = {
        {"same conditions", [](Cxf_spot_ink&) {}, 1},
        {"other Lab values", [](Cxf_spot_ink& i) { i.lab_substrate[2].x = 1.0F; }, 1},
        {"other name and creator", [](Cxf_spot_ink& i) { dsc_assign_cstr_w(&i.creator, u"x"); }, 1},
        {"other observer", [](Cxf_spot_ink& i) { dsc_assign_cstr_w(&i.observer, u"10_Degree"); }, -1},
        {"other backing", [](Cxf_spot_ink& i) { dsc_assign_cstr_w(&i.backing, u"Black"); }, -1},
        {"other calibration date", [](Cxf_spot_ink& i) { dsc_assign_cstr_w(&i.calibration_date, u"2024"); }, -1},
        {"other gloss", [](Cxf_spot_ink& i) { i.gloss = 1.0F; }, -1},
        {"other gloss angle", [](Cxf_spot_ink& i) { i.gloss_angle = 60; }, -1},
        {"other sampling",
         [](Cxf_spot_ink& i) { (void)i.set_spectrum_substrate(10, cxf_test::spectrum(380.0F, 10.0F, {0.5F})); }, -1},
        // The sampling is that of the highest slot measured on the substrate.
        {"other sampling below the highest slot",
         [](Cxf_spot_ink& i) { (void)i.set_spectrum_substrate(9, cxf_test::spectrum(380.0F, 10.0F, {0.5F})); }, 1},
        {"Lab only", [](Cxf_spot_ink& i) { i.lab_only = 1; }, 0},
    };
    for (const Case& c : cases) {
        // The change must go to a copy, because the list refers to the original record and would
        // otherwise see the change as well.
        Cxf_spot_ink ink = spectral;
        c.change(ink);
        EXPECT_EQ(cxf_spot_ink_list_find_conditions(ids, ink), c.found) << c.what;
    }

    // Looking up by id also gives the position, and letter case counts.
    EXPECT_EQ(cxf_id_list_find(ids, &W(u"CS4")), 1);
    EXPECT_EQ(cxf_id_list_find(ids, &W(u"cs4")), -1);
}

TEST(CxfSpotInkOps, IlluminantListTextAndDefaults)
{
    struct Case {
        std::vector<std::int32_t> ids;
        const char* text;
    };
    // An unknown id such as 99 adds no name but can still leave a comma. A separator goes in only
    // once there is text: 99 then 1 gives "A", while 1, 99, 3 grows from "A" to "A," and then to
    // "A,,C".
    const Case cases[] = {
        {{5, 1, 3, 16}, "D50,A,C,F11"}, {{99, 1}, "A"}, {{1, 99, 3}, "A,,C"}, {{}, ""}, {{18, 9}, "UL30,9300"},
    };
    for (const Case& c : cases) {
        // The output starts with other text, so the row with no ids also shows that old content is
        // replaced by an empty text and not kept.
        W out(u"previous");
        cxf_illuminant_list_text(&out, c.ids);
        EXPECT_EQ(s(out.d), c.text);
    }

    Cxf_job job;
    // A new job has empty illuminant lists, and these do not count as the default set.
    EXPECT_EQ(cxf_job_default_illuminants(job), 0);
    cxf_job_set_default_illuminants(job);
    EXPECT_EQ(cxf_job_default_illuminants(job), 1);
    // One extra entry after the right ones is enough to lose the default state, so the lengths
    // matter as well as the values.
    job.test_illuminants.add(7);
    EXPECT_EQ(cxf_job_default_illuminants(job), 0);
    // Restoring the defaults first means the next check can fail only through the changed
    // reference illuminant.
    cxf_job_set_default_illuminants(job);
    job.reference_illuminants[0] = 7;
    EXPECT_EQ(cxf_job_default_illuminants(job), 0);
}

}  // namespace
