// Queries over a CxF document: colour values of objects with their range checks, tests of single
// objects, spectra as spectral tables, finds, the additions that keep entries unique, and the
// ordering of measurements and of triple lists.
#include "color/cxf/cxf_queries.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "color/measurement/spectral_table.h"
#include "color/cxf/tests/cxf_test_support.h"

namespace {

using cxf_test::s;
using text_test::W;

// Only the id is filled in. The tests rely on all other fields keeping their default values, so
// that each one sets just the fields its query reads.
Cxf_object make_object(const char16_t* id)
{
    Cxf_object object;
    dsc_assign_cstr_w(&object.id, id);
    return object;
}

// As a std::vector the values can be compared with a literal list in one EXPECT_EQ, which checks
// the length as well as every element.
std::vector<float> values(const Float_array& array)
{
    return std::vector<float>(array.begin(), array.end());
}

// An object with ColorCMYK read as C 10, M 20, Y 30, K 40 and ColorCMYKPlusN with two spots.
Cxf_object device_object()
{
    Cxf_object object = make_object(u"dev");
    Cxf_device_values& device = object.device_values;
    // The braces fill the members in their declared order, which is not C, M, Y, K: the expected
    // reading of 10, 20, 30, 40 shows yellow first, then magenta, cyan and black. Writing the
    // values in the usual order here would swap cyan and yellow.
    device.cmyk = Cxf_cmyk{30.0F, 20.0F, 10.0F, 40.0F};
    // The order is the same as above. The values 1 to 4 differ from the tens of ColorCMYK, so a
    // result shows at once which of the two sets it came from.
    device.cmyk_plus_n = Cxf_cmyk{3.0F, 2.0F, 1.0F, 4.0F};
    Cxf_spot_percentage spot;
    spot.percentage = 55.0F;
    device.spot_percentages.add(spot);
    // The same variable serves for both spots. The list keeps its own copy, which is why the
    // results still show 55 before 66.
    spot.percentage = 66.0F;
    device.spot_percentages.add(spot);
    return object;
}

TEST(CxfQueries, GiveColourValuesOfObjectsInRange)
{
    Cxf_document document;
    // This object takes index 0 and the device object index 1. No Lab specification is set, yet
    // the Lab query below returns 1, so that query depends on the index being in range and not on
    // the specification.
    Cxf_object lab = make_object(u"lab");
    lab.color_values.lab_l = 50.0F;
    lab.color_values.lab_a = -2.0F;
    lab.color_values.srgb_b = 9;
    document.objects.add_indexed(lab);
    document.objects.add_indexed(device_object());

    // The start values differ from the stored Lab, so a query that returned 1 without writing its
    // output would be noticed.
    Float3 out{1.0F, 2.0F, 3.0F};
    ASSERT_EQ(cxf_document_object_lab(document, 0, &out), 1);
    EXPECT_EQ(out.x, 50.0F);
    EXPECT_EQ(out.y, -2.0F);
    std::int32_t rgb[3] = {};
    ASSERT_EQ(cxf_document_object_srgb(document, 0, rgb), 1);
    EXPECT_EQ(rgb[2], 9);

    Float_array device;
    ASSERT_EQ(cxf_document_object_cmyk(document, 1, &device), 1);
    EXPECT_EQ(values(device), (std::vector<float>{10.0F, 20.0F, 30.0F, 40.0F}));
    // The array still holds the four CMYK values from the call before. Exactly six values
    // afterwards, not ten, show that the query replaces the content instead of appending to it.
    // The order is C, M, Y, K, then the spots in list order.
    ASSERT_EQ(cxf_document_object_cmyk_plus_n(document, 1, &device), 1);
    EXPECT_EQ(values(device), (std::vector<float>{1.0F, 2.0F, 3.0F, 4.0F, 55.0F, 66.0F}));

    // Outside the list: 0, outputs as they were.
    for (const std::int32_t i : {-1, 2, std::numeric_limits<std::int32_t>::max()}) {
        // With two objects, -1 lies just below the range and 2, the count itself, just above it.
        // The largest int32 catches a check that adds to the index before comparing.
        SCOPED_TRACE(i);
        const Float3 before = out;
        EXPECT_EQ(cxf_document_object_lab(document, i, &out), 0);
        EXPECT_EQ(out.x, before.x);
        EXPECT_EQ(cxf_document_object_srgb(document, i, rgb), 0);
        EXPECT_EQ(rgb[2], 9);
        EXPECT_EQ(cxf_document_object_cmyk(document, i, &device), 0);
        EXPECT_EQ(cxf_document_object_cmyk_plus_n(document, i, &device), 0);
        EXPECT_EQ(cxf_document_object_device_values(document, i, &device), 0);
        // These are the six values left by the ColorCMYKPlusN query before the loop; no refused
        // call may clear or shorten them.
        EXPECT_EQ(device.size(), 6);
    }
    EXPECT_EQ(cxf_document_object_count(document), 2);
    // Ink entries are a list of their own: adding objects directly does not create any.
    EXPECT_EQ(cxf_document_ink_entry_count(document), 0);
}

// Both value sets are filled in every case, so the specifications alone decide. ColorCMYKPlusN is
// taken when it has a specification, even if ColorCMYK has one too; ColorCMYK comes next; with
// neither the query returns 0.
TEST(CxfQueries, ChooseDeviceValuesByTheirColourSpecification)
{
    struct Case {
        const char16_t* cmyk_spec;
        const char16_t* plus_n_spec;
        int result;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {u"cmyk", u"cmykn", 1, {1.0F, 2.0F, 3.0F, 4.0F, 55.0F, 66.0F}},
        {u"cmyk", u"", 1, {10.0F, 20.0F, 30.0F, 40.0F}},
        {u"", u"cmykn", 1, {1.0F, 2.0F, 3.0F, 4.0F, 55.0F, 66.0F}},
        {u"", u"", 0, {-1.0F}},
    };
    for (const Case& c : cases) {
        Cxf_document document;
        Cxf_object object = device_object();
        dsc_assign_cstr_w(&object.device_values.cmyk_color_specification, c.cmyk_spec);
        dsc_assign_cstr_w(&object.device_values.cmyk_plus_n_color_specification, c.plus_n_spec);
        document.objects.add_indexed(object);
        Float_array out;
        // The marker does two jobs. On success it must be gone, which shows that the output is
        // replaced; on a result of 0 it must still be there, which shows that the output is left
        // alone.
        out.add(-1.0F);
        EXPECT_EQ(cxf_document_object_device_values(document, 0, &out), c.result);
        EXPECT_EQ(values(out), c.expected);
    }
}

TEST(CxfQueries, TestAndCopyTextsOfObjects)
{
    Cxf_document document;
    Cxf_object object = make_object(u"o1");
    dsc_assign_cstr_w(&object.name, u"Orange");
    dsc_assign_cstr_w(&object.guid, u"{g}");
    dsc_assign_cstr_w(&object.comment, u"note");
    dsc_assign_cstr_w(&object.creation_date, u"2023");
    dsc_assign_cstr_w(&object.color_difference.delta_standard_ref, u"std");
    document.objects.add_indexed(object);
    // Assigning a fresh object removes the texts of o1, so o2 has no standard reference. The entry
    // already in the document is a separate copy and keeps its texts.
    object = make_object(u"o2");
    dsc_assign_cstr_w(&object.color_values.lab_color_specification, u"cs1");
    object.color_values.lab_b = 7.0F;
    // One default spectrum without any values is enough for the test of spectra to give 1: it
    // looks at the number of spectra, not at their content.
    object.color_values.spectra.set_size(1);
    document.objects.add_indexed(object);

    EXPECT_EQ(cxf_document_object_has_lab(document, 0), 0);
    EXPECT_EQ(cxf_document_object_has_lab(document, 1), 1);
    EXPECT_EQ(cxf_document_object_has_spectra(document, 0), 0);
    EXPECT_EQ(cxf_document_object_has_spectra(document, 1), 1);
    // The reference is compared with its case, as the next line shows with STD.
    EXPECT_EQ(cxf_document_object_has_standard_ref(document, 0, &W(u"std")), 1);
    EXPECT_EQ(cxf_document_object_has_standard_ref(document, 0, &W(u"STD")), 0);
    // The object o2 has no reference either, so a plain comparison of the two texts would report a
    // match here. The query has to rule this out explicitly.
    EXPECT_EQ(cxf_document_object_has_standard_ref(document, 1, &W(u"")), 0);  // an empty ref matches nothing

    String_desc text(dsc_type_w);
    cxf_document_object_name(document, 0, &text);
    EXPECT_EQ(s(text), "Orange");
    cxf_document_object_guid(document, 0, &text);
    EXPECT_EQ(s(text), "{g}");
    cxf_object_comment(document.objects.objects[0], &text);
    EXPECT_EQ(s(text), "note");
    cxf_object_creation_date(document.objects.objects[0], &text);
    EXPECT_EQ(s(text), "2023");

    // The value -1 tells an untouched output from a Lab value of 0, which an object without Lab
    // could otherwise seem to have.
    Float3 lab{-1.0F, -1.0F, -1.0F};
    EXPECT_EQ(cxf_object_lab_values(document.objects.objects[0], &text, &lab), 0);
    EXPECT_EQ(lab.z, -1.0F);
    EXPECT_EQ(cxf_object_lab_values(document.objects.objects[1], &text, &lab), 1);
    EXPECT_EQ(s(text), "cs1");
    EXPECT_EQ(lab.z, 7.0F);
    // The output for the specification is optional: with a null pointer the Lab values are still
    // given.
    EXPECT_EQ(cxf_object_lab_values(document.objects.objects[1], nullptr, &lab), 1);
}

TEST(CxfQueries, ReadTintPercentFromTheQuantity)
{
    struct Case {
        const char16_t* units;
        const char16_t* quantity;
        float tint;
    };
    // The units must match exactly, including case. The quantity is read as a leading number:
    // spaces before it are skipped and text after it is ignored, so " 25.5 %" gives 25.5. Whatever
    // does not give a finite number yields 0, which a caller cannot tell from a real tint of 0.
    const Case cases[] = {
        {u"TINT PERCENT", u"50", 50.0F},
        {u"TINT PERCENT", u" 25.5 %", 25.5F},
        {u"TINT PERCENT", u"", 0.0F},
        {u"TINT PERCENT", u"full", 0.0F},
        {u"tint percent", u"50", 0.0F},
        {u"", u"50", 0.0F},
        // A value no float holds (a document read from a text refuses it) gives no tint.
        {u"TINT PERCENT", u"1e999", 0.0F},
        {u"TINT PERCENT", u"nan", 0.0F},
    };
    for (const Case& c : cases) {
        Cxf_document document;
        Cxf_object object = make_object(u"o");
        dsc_assign_cstr_w(&object.physical_attributes.quantity_units, c.units);
        dsc_assign_cstr_w(&object.physical_attributes.quantity, c.quantity);
        document.objects.add_indexed(object);
        EXPECT_EQ(cxf_object_tint_percent(object), c.tint);
        // The query by index must agree with the one that takes the object itself.
        EXPECT_EQ(cxf_document_object_tint_percent(document, 0), c.tint);
    }
}

TEST(CxfQueries, FindASingleSpotAndBlankObjects)
{
    struct Case {
        const char16_t* cmyk_spec;
        const char16_t* plus_n_spec;
        Cxf_cmyk cmyk;
        Cxf_cmyk plus_n;
        std::vector<float> spots;
        // A single spot needs a ColorCMYKPlusN specification, process values of zero and exactly
        // one spot above zero. With spots 0, 40, 0 the result is the second one; with 40, 40 there
        // is no single spot, and with 0, 0 there is none either.
        int single;  // 1: the spot at `single_index` with its percentage
        std::int32_t single_index;
        // Blankness looks at ColorCMYK first when that has a specification, and at ColorCMYKPlusN
        // with its spots otherwise. This is the reverse of the preference when device values are
        // chosen, where ColorCMYKPlusN wins. With no specification at all an object does not count
        // as blank.
        int blank;
    };
    const Cxf_cmyk zero{};
    // One process value above zero is enough to make a set count as printed.
    const Cxf_cmyk some{0.0F, 0.0F, 5.0F, 0.0F};
    const Case cases[] = {
        {u"", u"n", zero, zero, {0.0F, 40.0F, 0.0F}, 1, 1, 0},
        {u"", u"n", zero, zero, {40.0F, 40.0F}, 0, 0, 0},
        {u"", u"n", zero, zero, {0.0F, 0.0F}, 0, 0, 1},
        {u"", u"n", zero, zero, {}, 0, 0, 1},
        {u"", u"n", zero, some, {40.0F}, 0, 0, 0},
        {u"", u"", zero, zero, {40.0F}, 0, 0, 0},
        // A ColorCMYK of zeros is blank whatever ColorCMYKPlusN holds.
        {u"c", u"n", zero, some, {40.0F}, 0, 0, 1},
        {u"c", u"", some, zero, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Cxf_object object = make_object(u"o");
        Cxf_device_values& device = object.device_values;
        dsc_assign_cstr_w(&device.cmyk_color_specification, c.cmyk_spec);
        dsc_assign_cstr_w(&device.cmyk_plus_n_color_specification, c.plus_n_spec);
        device.cmyk = c.cmyk;
        device.cmyk_plus_n = c.plus_n;
        for (std::size_t k = 0; k < c.spots.size(); ++k) {
            Cxf_spot_percentage spot;
            // The name follows the position, so the name returned identifies the spot even where
            // percentages are equal. Three names suffice because no case has more than three
            // spots; a fourth would be called third again.
            dsc_assign_cstr_w(&spot.name, k == 0 ? u"first" : k == 1 ? u"second" : u"third");
            spot.percentage = c.spots[k];
            device.spot_percentages.add(spot);
        }
        String_desc name(dsc_type_w);
        float percentage = -1.0F;
        EXPECT_EQ(cxf_object_single_spot(object, &name, &percentage), c.single);
        if (c.single == 1) {
            EXPECT_EQ(s(name), s(device.spot_percentages[c.single_index].name));
            EXPECT_EQ(percentage, c.spots[static_cast<std::size_t>(c.single_index)]);
        } else {
            // When there is no single spot the percentage must not be written, not even with 0.
            EXPECT_EQ(percentage, -1.0F);
        }
        EXPECT_EQ(cxf_object_is_blank(object), c.blank);
    }
}

// An object with spectra of the given names, each of `count` values counting up from its position
// times 10.
Cxf_object object_with_spectra(const char16_t* id, std::initializer_list<const char16_t*> names, float start_wl,
                               const char16_t* spec, int count = 31)
{
    Cxf_object object = make_object(id);
    // Each spectrum starts 10 above the one before, so the first value of a table tells which
    // spectrum was chosen: 0 for the first, 10 for the second, 20 for the third. With more than
    // ten values the ranges overlap, so later values alone do not tell.
    float first = 0.0F;
    for (const char16_t* name : names) {
        Cxf_spectrum spectrum;
        dsc_assign_cstr_w(&spectrum.name, name);
        dsc_assign_cstr_w(&spectrum.color_specification, spec);
        spectrum.start_wl = start_wl;
        for (int k = 0; k < count; ++k) {
            spectrum.values.add(first + static_cast<float>(k));
        }
        first += 10.0F;
        object.color_values.spectra.add(spectrum);
    }
    return object;
}

// A start or increment of 0 is how the tests express that the ColorSpecification does not give
// one.
void add_spec(Cxf_document& document, const char16_t* id, float start_wl, float increment)
{
    Cxf_color_spec spec;
    dsc_assign_cstr_w(&spec.id, id);
    spec.start_wl = start_wl;
    spec.increment = increment;
    document.color_specs.add(spec);
}

TEST(CxfQueries, GiveTheSpectrumOfAMeasurement)
{
    Cxf_document document;
    // The two spectra named M1 begin with 10 and 20, so the query's preference between spectra of
    // equal name can be seen.
    document.objects.add_indexed(object_with_spectra(u"m", {u"M0", u"M1", u"M1"}, 0.0F, u"cs0"));
    document.objects.add_indexed(object_with_spectra(u"own", {u"M0"}, 400.0F, u"cs1"));
    // No ColorSpecification with the id "missing" is ever added. The object has a usable spectrum
    // with a start of its own, yet the query must return 0.
    document.objects.add_indexed(object_with_spectra(u"nospec", {u"M0"}, 400.0F, u"missing"));
    document.objects.add_indexed(make_object(u"empty"));
    add_spec(document, u"cs0", 0.0F, 0.0F);
    add_spec(document, u"cs1", 360.0F, 20.0F);

    struct Case {
        const char16_t* ref;
        const char16_t* name;
        int result;
        float first_value;
        float first_nm;
        float step;
    };
    // The start comes from the spectrum, then from the ColorSpecification, then is 380; the step
    // comes from the ColorSpecification, else is 10. For "own" this gives 400, not the 360 of cs1,
    // with the step 20 of cs1.
    const Case cases[] = {
        {u"m", u"M1", 1, 20.0F, 380.0F, 10.0F},      // the last of that name; 380 and 10 when neither gives them
        {u"m", u"M2", 1, 0.0F, 380.0F, 10.0F},       // no such name: the first
        {u"own", u"other", 1, 0.0F, 400.0F, 20.0F},  // the only spectrum, its own start, the spec's step
        {u"nospec", u"M0", 0, 0.0F, 0.0F, 0.0F},    {u"empty", u"M0", 0, 0.0F, 0.0F, 0.0F},
        {u"unknown", u"M0", 0, 0.0F, 0.0F, 0.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text_test::narrow(c.ref));
        Spectral_table table;
        String_desc spec_id(dsc_type_w);
        EXPECT_EQ(cxf_document_measurement_spectrum(document, &W(c.ref), &W(c.name), &spec_id, &table), c.result);
        // For a result of 0 the numbers in the case are only fillers and are not compared.
        if (c.result == 1) {
            EXPECT_EQ(table.rows(), 1);
            EXPECT_EQ(table.samples(), 31);
            EXPECT_EQ(table.value(0, 0), c.first_value);
            EXPECT_EQ(table.first(), c.first_nm);
            EXPECT_EQ(table.step(), c.step);
        }
    }
    // A spectrum's own start wins over its ColorSpecification's; the ColorSpecification's start serves when
    // the spectrum gives none.
    document.objects.add_indexed(object_with_spectra(u"spec start", {u"M0"}, 0.0F, u"cs1"));
    Spectral_table table;
    ASSERT_EQ(cxf_document_measurement_spectrum(document, &W(u"spec start"), &W(u""), nullptr, &table), 1);
    EXPECT_EQ(table.first(), 360.0F);
}

// A spectrum longer than the import hands on is resampled over its whole range; one whose wavelengths
// give no colour, or one cut at reading, is refused with the table untouched.
TEST(CxfQueries, ResampleLongSpectraAndRefuseThoseWithoutColour)
{
    struct Case {
        const char* what;
        float start_wl;
        float increment;
        int count;
        // Either 1 or the code of the refusal, so a case also fixes the reason and not just the
        // failure.
        Cond_value result;
        std::int32_t samples;  // of the table given
        float step;
        float last_value;  // the value at the last sample
    };
    // The values count up from 0, so last_value is the index of the measured value that ends the
    // table. For 401 values there are 400 intervals; taking every fifth value gives 81 samples,
    // ending at index 400. The 199 intervals of the fourth case are prime, so no coarser step
    // reaches the end: every third value gives 67 samples up to index 198, which is 380 + 198 * 2
    // = 776 nm. Twenty values from 380 nm end at 570 nm and are refused.
    const Case cases[] = {
        {"1 nm, 360 to 760 nm", 360.0F, 1.0F, 401, 1, 81, 5.0F, 400.0F},
        {"1 nm, 380 to 730 nm", 380.0F, 1.0F, 351, 1, 71, 5.0F, 350.0F},
        {"2 nm, 380 to 780 nm", 380.0F, 2.0F, 201, 1, 51, 8.0F, 200.0F},  // the divisor 4 of 200 intervals
        {"2 nm, 380 to 778 nm", 380.0F, 2.0F, 200, 1, 67, 6.0F, 198.0F},  // 199 intervals: 776 nm last
        {"10 nm, 100 values", 380.0F, 10.0F, 100, 1, 100, 10.0F, 99.0F},
        {"no step", 380.0F, -10.0F, 31, zazo_cxf_bad_wavelengths, 0, 0.0F, 0.0F},
        {"steps of a micrometre", 380.0F, 0.001F, 31, zazo_cxf_bad_wavelengths, 0, 0.0F, 0.0F},
        {"steps of 100 nm", 380.0F, 100.0F, 5, zazo_cxf_bad_wavelengths, 0, 0.0F, 0.0F},
        {"starts in the infrared", 1000.0F, 10.0F, 31, zazo_cxf_bad_wavelengths, 0, 0.0F, 0.0F},
        {"starts below any instrument", 5.0F, 10.0F, 70, zazo_cxf_bad_wavelengths, 0, 0.0F, 0.0F},
        {"misses the red", 380.0F, 10.0F, 20, zazo_cxf_bad_wavelengths, 0, 0.0F, 0.0F},
        {"one value", 500.0F, 10.0F, 1, zazo_cxf_bad_wavelengths, 0, 0.0F, 0.0F},
    };
    for (const Case& c : cases) {
        Cxf_document document;
        document.objects.add_indexed(object_with_spectra(u"o", {u"M0"}, c.start_wl, u"cs", c.count));
        add_spec(document, u"cs", 0.0F, c.increment);
        // The table starts with one sample, so a refusal that cleared or partly filled it would
        // change the sample count checked below.
        Spectral_table table = cxf_test::spectrum(400.0F, 10.0F, {0.5F});
        ASSERT_EQ(cxf_document_measurement_spectrum(document, &W(u"o"), &W(u""), nullptr, &table), c.result) << c.what;
        if (c.result != 1) {
            EXPECT_EQ(table.samples(), 1) << c.what;
            continue;
        }
        EXPECT_EQ(table.samples(), c.samples) << c.what;
        EXPECT_EQ(table.first(), c.start_wl) << c.what;
        EXPECT_EQ(table.step(), c.step) << c.what;
        // The second sample must be the source value at index step / increment: 5 / 1 = 5 in the
        // first case, 8 / 2 = 4 in the third.
        EXPECT_NEAR(table.value(0, 1), c.step / c.increment, 1e-4F) << c.what;  // a measured value
        EXPECT_NEAR(table.value(0, c.samples - 1), c.last_value, 1e-3F) << c.what;
    }

    Cxf_document document;
    Cxf_object cut = object_with_spectra(u"cut", {u"M0"}, 380.0F, u"cs", 31);
    // The flag is set by hand on a spectrum whose wavelengths are otherwise acceptable, so it
    // alone causes the refusal. The code differs from the one for bad wavelengths, which lets a
    // caller report the right reason.
    cut.color_values.spectra[0].cut = true;
    document.objects.add_indexed(cut);
    add_spec(document, u"cs", 0.0F, 10.0F);
    Spectral_table table;
    EXPECT_EQ(cxf_document_measurement_spectrum(document, &W(u"cut"), &W(u""), nullptr, &table),
              zazo_cxf_spectrum_too_long);
}

TEST(CxfQueries, GiveAnObjectSpectrumInStepsOfTen)
{
    Cxf_document document;
    document.objects.add_indexed(object_with_spectra(u"o", {u"a", u"b"}, 400.0F, u"cs1"));
    add_spec(document, u"cs1", 360.0F, 20.0F);
    Spectral_table table;
    // The arguments after the document are the object, the spectrum within it and the row to
    // write. Writing row 2 into an empty table gives it three rows.
    ASSERT_EQ(cxf_document_object_spectrum(document, 0, 1, 2, &table), 1);
    EXPECT_EQ(table.first(), 400.0F);
    EXPECT_EQ(table.step(), 10.0F);  // the ColorSpecification's Increment is not consulted
    EXPECT_EQ(table.rows(), 3);
    // Spectrum b starts at 10, so its second sample is 11.
    EXPECT_EQ(table.value(2, 1), 11.0F);
    // The object has spectra 0 and 1, so 2 is the first index past the end. The next two lines try
    // a negative spectrum index and an object index past the end.
    EXPECT_EQ(cxf_document_object_spectrum(document, 0, 2, 0, &table), 0);
    EXPECT_EQ(cxf_document_object_spectrum(document, 0, -1, 0, &table), 0);
    EXPECT_EQ(cxf_document_object_spectrum(document, 1, 0, 0, &table), 0);
}

TEST(CxfQueries, InsertMeasurementsInTintOrderOnce)
{
    // The initial levels go straight into the list, in the order given, while the added ones go
    // through the insertion being tested. The initial list therefore has to be in ascending order
    // already.
    const auto tints_after = [](std::vector<float> initial, std::vector<float> added) {
        Cxf_measurement_set set;
        for (const float t : initial) {
            Cxf_measurement m;
            m.tint_level = t;
            set.measurements.add(m);
        }
        for (const float t : added) {
            Cxf_measurement m;
            m.tint_level = t;
            cxf_measurement_set_insert(set, m);
        }
        std::vector<float> tints;
        for (const Cxf_measurement& m : set.measurements) {
            tints.push_back(m.tint_level);
        }
        return tints;
    };
    // Here 25 goes between 0 and 50, 150 goes to the end, and 100 is dropped because that level is
    // already present.
    EXPECT_EQ(tints_after({0, 50, 100}, {25, 100, 150}), (std::vector<float>{0, 25, 50, 100, 150}));
    EXPECT_EQ(tints_after({}, {100, 0, 50, 50}), (std::vector<float>{0, 50, 100}));
    // Both levels go before the first entry, one after the other. A negative level is not refused
    // and is ordered like any other.
    EXPECT_EQ(tints_after({10}, {5, -1}), (std::vector<float>{-1, 5, 10}));
}

TEST(CxfQueries, FindEntriesSetsAndMeasurements)
{
    Cxf_document document;
    Cxf_ink_entry entry;
    dsc_assign_cstr_w(&entry.spot_ink_name, u"Orange");
    Cxf_measurement_set set;
    dsc_assign_cstr_w(&set.background, u"Black");
    Cxf_measurement m;
    m.tint_level = 50.0F;
    dsc_assign_cstr_w(&m.object_ref, u"o50");
    dsc_assign_cstr_w(&m.reflectance_spectrum_name, u"M1");
    set.measurements.add(m);
    entry.measurement_sets.add(set);
    document.ink_entries.add(entry);

    // Ink names are compared with their case, unlike the colorant names of a recipe.
    EXPECT_EQ(cxf_document_find_ink_entry(document, &W(u"orange")), nullptr);
    Cxf_ink_entry* found = cxf_document_find_ink_entry(document, &W(u"Orange"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(cxf_ink_entry_find_set(*found, &W(u"Substrate")), nullptr);
    Cxf_measurement_set* black = cxf_ink_entry_find_set(*found, &W(u"Black"));
    ASSERT_NE(black, nullptr);
    String_desc ref(dsc_type_w);
    String_desc name(dsc_type_w);
    ASSERT_EQ(cxf_measurement_set_find_tint(*black, 50.0F, &ref, &name), 1);
    EXPECT_EQ(s(ref), "o50");
    EXPECT_EQ(s(name), "M1");
    // The level has to match: 50.5 does not find the measurement at 50. The output for the
    // spectrum name may be null.
    EXPECT_EQ(cxf_measurement_set_find_tint(*black, 50.5F, &ref, nullptr), 0);

    // The pointer starts out non-null, so the null check after the failed find proves that the
    // query resets it.
    const Cxf_color_spec placeholder;
    const Cxf_color_spec* spec = &placeholder;
    EXPECT_EQ(cxf_document_find_color_spec(document, &W(u"cs"), &spec), 0);
    EXPECT_EQ(spec, nullptr);
    add_spec(document, u"cs", 0.0F, 0.0F);
    ASSERT_EQ(cxf_document_find_color_spec(document, &W(u"cs"), &spec), 1);
    // The result points into the document's own list and is not a copy, so it must not be used
    // once that list has gone.
    EXPECT_EQ(spec, &document.color_specs[0]);
}

TEST(CxfQueries, AddEntriesOnlyWhenTheirKeyIsNew)
{
    Cxf_recipe recipe;
    Cxf_colorant colorant;
    dsc_assign_cstr_w(&colorant.name, u"Warm Red");
    EXPECT_EQ(cxf_recipe_add_colorant(recipe, colorant), 1);
    dsc_assign_cstr_w(&colorant.name, u"WARM RED");
    EXPECT_EQ(cxf_recipe_add_colorant(recipe, colorant), 0);  // names compare ignoring case
    EXPECT_EQ(recipe.colorants.size(), 1);
    EXPECT_EQ(cxf_recipe_find_colorant(recipe, &W(u"warm red")), &recipe.colorants[0]);
    EXPECT_EQ(cxf_recipe_find_colorant(recipe, &W(u"Yellow")), nullptr);

    // The key of a tolerance set is its colour specification: the same set is refused the second
    // time and accepted once that text changes.
    Cxf_qc_set qc;
    Cxf_tolerance_set tolerances;
    dsc_assign_cstr_w(&tolerances.color_specification, u"cs1");
    EXPECT_EQ(cxf_qc_set_add_tolerance_set(qc, tolerances), 1);
    EXPECT_EQ(cxf_qc_set_add_tolerance_set(qc, tolerances), 0);
    dsc_assign_cstr_w(&tolerances.color_specification, u"cs2");
    EXPECT_EQ(cxf_qc_set_add_tolerance_set(qc, tolerances), 1);
    const Cxf_tolerance_set* found_set = nullptr;
    ASSERT_EQ(cxf_qc_set_find_tolerance_set(qc, &W(u"cs2"), &found_set), 1);
    EXPECT_EQ(found_set, &qc.tolerance_sets[1]);

    Cxf_document document;
    dsc_assign_cstr_w(&qc.name, u"brand");
    dsc_assign_cstr_w(&qc.standard_ref, u"s1");
    EXPECT_EQ(cxf_document_add_qc_set(document, qc), 1);
    EXPECT_EQ(cxf_document_add_qc_set(document, qc), 0);
    // The key of a QC set is the name together with the standard reference. The name stays
    // "brand", so the new reference alone makes the set acceptable.
    dsc_assign_cstr_w(&qc.standard_ref, u"s2");
    EXPECT_EQ(cxf_document_add_qc_set(document, qc), 1);
    const Cxf_qc_set* found_qc = nullptr;
    EXPECT_EQ(cxf_document_find_qc_set(document, &W(u"brand"), &W(u"s3"), &found_qc), 0);
    EXPECT_EQ(found_qc, nullptr);
    ASSERT_EQ(cxf_document_find_qc_set(document, &W(u"brand"), &W(u"s2"), &found_qc), 1);
    EXPECT_EQ(found_qc, &document.qc_sets[1]);
}

// The arguments are count a, list a, list b, count b. The sign is the reverse of the usual one: a
// positive result means that b is greater or longer.
TEST(CxfQueries, CompareTripleListsByCountThenFirstValues)
{
    const Float3 a[] = {{1, 0, 0}, {2, 9, 9}};
    const Float3 b[] = {{1, 5, 5}, {3, 0, 0}};
    const Float3 c[] = {{1, 0, 0}};
    EXPECT_EQ(cxf_float_list_compare(2, a, a, 2), 0);
    // The first triples differ in y and z but not in x, so they count as equal. The second ones
    // decide, with 2 against 3.
    EXPECT_EQ(cxf_float_list_compare(2, a, b, 2), 1);  // b's second first value is greater
    EXPECT_EQ(cxf_float_list_compare(2, b, a, 2), -1);
    // With counts of 2 and 1 the result is 1 - 2 = -1, although the first triples are the same.
    // The next line has the counts the other way round and gives 2 - 1 = 1.
    EXPECT_EQ(cxf_float_list_compare(2, a, c, 1), -1);  // count b minus count a
    EXPECT_EQ(cxf_float_list_compare(1, c, b, 2), 1);
    // With both counts 0 the lists are not read, so null pointers are allowed.
    EXPECT_EQ(cxf_float_list_compare(0, nullptr, nullptr, 0), 0);
}

}  // namespace
