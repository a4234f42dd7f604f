// The content elements of written CxF3 documents: objects (references, colour values, differences,
// recipes, the tool's tags), ColorSpecification elements (geometry, filters, device texts, wavelength
// range, gloss), quality-control sets with their certification and measurement sets.
#include "color/cxf/cxf3_writer_elements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color/cxf/tests/cxf_writer_test_support.h"

namespace {

using cxf_test::s;
using cxf_writer_test::sample_ink;
using text_test::W;

// The element reached from `from` by the child names in turn (the first child of each name); null
// when one is missing.
const Xml_element* at(const Xml_element* from, std::initializer_list<const char16_t*> path)
{
    // An empty path gives back `from` itself. A null found in the middle stops the walk here, and
    // a null from the last step simply falls through to the final return, so callers see one kind
    // of miss.
    for (const char16_t* name : path) {
        if (from == nullptr) {
            return nullptr;
        }
        // The lookup takes the address of a string descriptor, so the literal needs a named W.
        // Names are compared with their prefix: callers pass "cc:Object" style names when the tree
        // was started under a prefixed element.
        W key(name);
        from = from->find_child_const(&key);
    }
    return from;
}

// "<missing>" keeps an absent element apart from one that is present with empty text, and lets a
// table of cases expect absence with the same string comparison as a value.
std::string text_at(const Xml_element* from, std::initializer_list<const char16_t*> path)
{
    const Xml_element* found = at(from, path);
    return found == nullptr ? std::string("<missing>") : s(found->text);
}

std::string attribute(const Xml_element* element, const char16_t* name)
{
    if (element == nullptr) {
        return "<missing>";
    }
    W key(name);
    String_desc value(dsc_type_w);
    return element->get_attribute(&key, &value) == 1 ? s(value) : std::string("<none>");
}

// A null element gives an empty list, the same as an element without children. A check against a
// non-empty list therefore also fails cleanly when the element was not written.
std::vector<std::string> child_names(const Xml_element* element)
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; element != nullptr && i < element->child_count(); ++i) {
        names.push_back(s(element->child_at(i)->name));
    }
    return names;
}

// An element of that name, to write under.
struct Named : Xml_element {
    explicit Named(const char16_t* element_name)
    {
        W label(element_name);
        set_name(&label);
    }
};

TEST(Cxf3WriterObject, ColourValuesReferenceAndDifference)
{
    // 0.123456 has more digits than the writer keeps, and 1.0 has no fraction, so one spectrum
    // covers both rounding and the bare decimal point.
    const Spectral_table spectrum = cxf_test::spectrum(400.0F, 10.0F, {0.5F, 0.123456F, 1.0F});
    const Spectral_table no_samples;
    const Float3 lab{52.25F, -3.5F, 10.0F};
    W spec(u"CS001");
    W id(u"K1");
    W date(u"2024-03-01T10:00:00Z");

    Named collection(u"cc:ObjectCollection");
    Cxf_object_fields fields;
    fields.spec_id = &spec;
    fields.id = &id;
    fields.name = &id;
    fields.date = &date;
    // The fields hold pointers, so the test changes one member at a time and writes again; what is
    // not touched carries over to the next object.
    fields.spectrum = &spectrum;
    const Xml_element* written = cxf_write_object(&collection, fields);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(s(written->name), "cc:Object");
    EXPECT_EQ(child_names(written), (std::vector<std::string>{"cc:CreationDate", "cc:ColorValues"}));
    // No standard_ref is set yet, which makes this object a standard.
    EXPECT_EQ(attribute(written, u"ObjectType"), "Standard");
    // Each sample is preceded by a blank, the first one too. Values are rounded to four decimals
    // and lose trailing zeros but keep the point: 0.123456 becomes 0.1235 and 1.0 becomes "1.".
    EXPECT_EQ(text_at(written, {u"cc:ColorValues", u"cc:ReflectanceSpectrum"}), " 0.5 0.1235 1.");
    EXPECT_EQ(attribute(at(written, {u"cc:ColorValues", u"cc:ReflectanceSpectrum"}), u"ColorSpecification"), "CS001");

    // No spectrum samples: the Lab value; neither: no colour values at all.
    fields.spectrum = &no_samples;
    // The spectrum pointer is still set but its table is empty, so the choice of Lab depends on
    // there being samples, not on the pointer being non-null.
    fields.lab = &lab;
    written = cxf_write_object(&collection, fields);
    EXPECT_EQ(text_at(written, {u"cc:ColorValues", u"cc:ColorCIELab", u"cc:L"}), "52.25");
    EXPECT_EQ(text_at(written, {u"cc:ColorValues", u"cc:ColorCIELab", u"cc:A"}), "-3.5");
    fields.lab = nullptr;
    written = cxf_write_object(&collection, fields);
    EXPECT_EQ(at(written, {u"cc:ColorValues"}), nullptr);

    // A reference object is written only with colour values; its difference is named by the metric.
    W standard(u"K1_1");
    fields.standard_ref = &standard;
    // At this point the spectrum is empty and the Lab pointer null. The same fields without
    // standard_ref still gave an object just above, so it is the reference that makes the writer
    // return null.
    EXPECT_EQ(cxf_write_object(&collection, fields), nullptr);
    fields.spectrum = &spectrum;
    // 1.23456 is expected as "1.2346", the four decimals used for spectrum samples.
    fields.difference = 1.23456F;
    fields.lratio = 2.0F;
    struct Case {
        const char16_t* key;
        const char16_t* element;
        const char* lratio;  // CIE76 weighs nothing and takes none
    };
    // Keys match regardless of case, as DE2000TOL shows. An empty key and dHTol, which names none
    // of the listed metrics, both fall back to dE2000 and still carry the LRatio.
    for (const Case& c :
         {Case{u"dETol", u"dE", "<none>"}, Case{u"dE94Tol", u"dE94", "2."}, Case{u"DE2000TOL", u"dE2000", "2."},
          Case{u"dEcmcTol", u"dEcmc", "2."}, Case{u"", u"dE2000", "2."}, Case{u"dHTol", u"dE2000", "2."}}) {
        // The fields keep only the address of this key, so it must live until the write in the
        // same pass; the next pass points them at its own key.
        W key(c.key);
        fields.tolerance_key = &key;
        written = cxf_write_object(&collection, fields);
        const Xml_element* delta = at(written, {u"cc:ColorDifferenceValues", u"cc:DeltaCIELab"});
        EXPECT_EQ(attribute(delta, u"StandardRef"), "K1_1");
        EXPECT_EQ(child_names(delta), std::vector<std::string>{"cc:" + text_test::narrow(c.element)})
            << text_test::narrow(c.key);
        // The joined name is a temporary that lives to the end of the full expression, so the
        // pointer taken with c_str() is still valid while text_at walks the path.
        EXPECT_EQ(text_at(delta, {(u"cc:" + std::u16string(c.element)).c_str()}), "1.2346");
        EXPECT_EQ(attribute(delta->child_at(0), u"LRatio"), c.lratio) << text_test::narrow(c.key);
    }
}

TEST(Cxf3WriterObject, RecipeAndToolTags)
{
    W spec(u"CS001");
    W id(u"K1");
    W date(u"2024-03-01T10:00:00Z");
    Cxf_recipe recipe;
    dsc_assign_cstr_w(&recipe.units, u"%");
    // Set so that the child list of ColorRecipe checked further down proves the comments produce
    // no element.
    dsc_assign_cstr_w(&recipe.comments, u"not written");
    dsc_assign_cstr_w(&recipe.color_specification, u"CS001");
    Cxf_object_fields fields;
    fields.spec_id = &spec;
    fields.id = &id;
    fields.name = &id;
    fields.date = &date;
    // The fields point at this recipe, so colorants and dates changed later show up in the next
    // write without setting the field again.
    fields.recipe = &recipe;

    // Written elements take the prefix of the element they go under. This collection has none, so
    // the names below are plain "CreationDate" where the previous test expects "cc:CreationDate".
    Named collection(u"ObjectCollection");
    // No colorant: no recipe; count 1, no brand owner, not predicted: no tags.
    EXPECT_EQ(child_names(cxf_write_object(&collection, fields)), (std::vector<std::string>{"CreationDate"}));

    Cxf_colorant colorant;
    dsc_assign_cstr_w(&colorant.name, u"Base");
    colorant.is_base = 1;
    colorant.value = 12.125F;
    // The same colorant variable is changed and added a second time below. The checks rely on the
    // list holding its own copy: the first entry must stay a base without density or part number.
    recipe.colorants.add(colorant);
    dsc_assign_cstr_w(&colorant.name, u"Blue");
    colorant.is_base = 0;
    // Only the second colorant gets a density and a part number. Its value of 12.125 is left over
    // from the first, so both have a Value element.
    colorant.density = 1.5F;
    dsc_assign_cstr_w(&colorant.part_number, u"B-7");
    recipe.colorants.add(colorant);
    const Xml_element* written = cxf_write_object(&collection, fields);
    const Xml_element* element = at(written, {u"DeviceColorValues", u"ColorRecipe"});
    EXPECT_EQ(attribute(element, u"ColorSpecification"), "CS001");
    EXPECT_EQ(attribute(element, u"Units"), "%");
    EXPECT_EQ(child_names(element), (std::vector<std::string>{"CreationDate", "Colorant", "Colorant"}));
    // Child 0 is the CreationDate, so the colorants start at index 1, in the order they were
    // added.
    EXPECT_EQ(attribute(element->child_at(1), u"isBase"), "true");
    EXPECT_EQ(child_names(element->child_at(1)), (std::vector<std::string>{"Value"}));
    EXPECT_EQ(text_at(element->child_at(1), {u"Value"}), "12.125");
    // The order of the elements is fixed by the writer, not by the order of the assignments:
    // density is set before the part number above but comes after it here.
    EXPECT_EQ(child_names(element->child_at(2)), (std::vector<std::string>{"PartNumber", "Density", "Value"}));

    // The recipe's CreationDate is always there: its own as a date and time, else the object's.
    struct Date_case {
        // An empty text stands for a recipe without a date of its own.
        const char16_t* recipe_date;
        const char* written;
    };
    // A bare date gains T00:00:00, placed before an offset if there is one, and surrounding blanks
    // are dropped. The object's date replaces a text that is not year first, a day that does not
    // exist (2023 is no leap year), hour 24, an offset of 15 hours, or a time without seconds.
    for (const Date_case& c :
         {Date_case{u"", "2024-03-01T10:00:00Z"}, Date_case{u"2023-12-24", "2023-12-24T00:00:00"},
          Date_case{u"2023-12-24+01:00", "2023-12-24T00:00:00+01:00"},
          Date_case{u" 2023-12-24T08:30:00.25-05:00 ", "2023-12-24T08:30:00.25-05:00"},
          Date_case{u"24.12.2023", "2024-03-01T10:00:00Z"}, Date_case{u"2023-02-29", "2024-03-01T10:00:00Z"},
          Date_case{u"2024-02-29T24:00:00", "2024-03-01T10:00:00Z"},
          Date_case{u"2024-02-29T23:59:59+15:00", "2024-03-01T10:00:00Z"},
          Date_case{u"2024-02-29T23:59", "2024-03-01T10:00:00Z"}}) {
        dsc_assign_cstr_w(&recipe.creation_date, c.recipe_date);
        written = cxf_write_object(&collection, fields);
        EXPECT_EQ(text_at(written, {u"DeviceColorValues", u"ColorRecipe", u"CreationDate"}), c.written)
            << text_test::narrow(c.recipe_date);
    }

    struct Case {
        // A count of 1 yields no tag, while 3 yields MeasurementCount=3.
        std::int32_t count;
        const char16_t* brand_owner;
        bool predicted;
        std::vector<std::string> tags;
    };
    for (const Case& c : {Case{1, u"", false, {}}, Case{1, u"", true, {"HalftonePrediction=true"}},
                          Case{3, u"Brand", false, {"MeasurementCount=3", "BrandOwner=Brand"}}}) {
        // Without the recipe, the objects written here differ only in the three inputs of the
        // tags.
        fields.recipe = nullptr;
        fields.measurement_count = c.count;
        W owner(c.brand_owner);
        fields.brand_owner = &owner;
        fields.predicted = c.predicted;
        written = cxf_write_object(&collection, fields);
        const Xml_element* tags = at(written, {u"TagCollection"});
        std::vector<std::string> found;
        // When no TagCollection was written the loop does not run and the list stays empty, which
        // is what the first case expects. The comparison is of whole vectors, so the order of the
        // tags counts too.
        for (std::int32_t i = 0; tags != nullptr && i < tags->child_count(); ++i) {
            found.push_back(attribute(tags->child_at(i), u"Name") + "=" + attribute(tags->child_at(i), u"Value"));
        }
        EXPECT_EQ(found, c.tags) << c.count;
        if (tags != nullptr) {
            EXPECT_EQ(attribute(tags, u"Name"), "Swkit");
        }
    }
}

TEST(Cxf3WriterColorSpec, GeometryFilterAndDevice)
{
    struct Case {
        // The first number of the pair is expected as MeasurementAngle and the second as
        // IlluminationAngle: "45.0/0.0" gives 45. and 0. respectively.
        const char16_t* geometry;
        const char16_t* filter;
        std::string illumination_angle;  // empty: a sphere
        std::string measurement_angle;
        std::string device_filter;
        std::string filter_description;
    };
    // The filter text "No" maps to Filter_None and a name from the CxF3 list passes unchanged.
    // Other text becomes Filter_Custom with the original kept in FilterDescription, and an empty
    // text leaves out the element, hence "<missing>" for its attribute as well.
    for (const Case& c : {Case{u"45.0/0.0", u"No", "0.", "45.", "Filter_None", "<none>"},
                          Case{u"0.0/45.0", u"Filter_UVD65", "45.", "0.", "Filter_UVD65", "<none>"},
                          Case{u"d/8", u"Polarizer 2", "", "", "Filter_Custom", "Polarizer 2"},
                          Case{u"0/45", u"", "45.", "0.", "<missing>", "<missing>"}}) {
        const std::string where = text_test::narrow(c.geometry);
        Cxf_spot_ink ink = sample_ink(u"Blue", {0, 10});
        dsc_assign_cstr_w(&ink.geometry, c.geometry);
        dsc_assign_cstr_w(&ink.device_filter, c.filter);
        dsc_assign_cstr_w(&ink.device_illumination, u"D50");
        dsc_assign_cstr_w(&ink.model, u"Spectro 2");
        dsc_assign_cstr_w(&ink.calibration_date, u"2024-01-02");
        Named collection(u"cc:ColorSpecificationCollection");
        W id(u"CS001");
        const Xml_element* spec = cxf_write_color_spec(&collection, ink, &id);
        EXPECT_EQ(attribute(spec, u"Id"), "CS001");
        EXPECT_EQ(child_names(spec), (std::vector<std::string>{"cc:TristimulusSpec", "cc:MeasurementSpec"}));
        EXPECT_EQ(text_at(spec, {u"cc:TristimulusSpec", u"cc:Method"}), "unknown");
        const Xml_element* measurement = at(spec, {u"cc:MeasurementSpec"});
        const Xml_element* geometry = at(measurement, {u"cc:GeometryChoice"});
        if (c.illumination_angle.empty()) {
            EXPECT_EQ(text_at(geometry, {u"cc:SphereGeometry"}), "Diffuse") << where;
        } else {
            EXPECT_EQ(text_at(geometry, {u"cc:SingleAngle", u"cc:IlluminationAngle"}), c.illumination_angle) << where;
            EXPECT_EQ(text_at(geometry, {u"cc:SingleAngle", u"cc:MeasurementAngle"}), c.measurement_angle) << where;
        }
        // Wavelengths are written as whole numbers without a point, unlike the angles, which read
        // "45.".
        EXPECT_EQ(attribute(at(measurement, {u"cc:WavelengthRange"}), u"StartWL"), "400");
        EXPECT_EQ(text_at(measurement, {u"cc:CalibrationStandard"}), "XRGA");
        const Xml_element* device = at(measurement, {u"cc:Device"});
        EXPECT_EQ(text_at(device, {u"cc:DeviceFilter"}), c.device_filter) << where;
        EXPECT_EQ(attribute(at(device, {u"cc:DeviceFilter"}), u"FilterDescription"), c.filter_description) << where;
        // The calibration date is part of the text of Model, quotes included, and not an attribute
        // of the element.
        EXPECT_EQ(text_at(device, {u"cc:Model"}), "Spectro 2 DeviceCalibrationDate=\"2024-01-02\"");
        EXPECT_EQ(text_at(device, {u"cc:DeviceIllumination"}), "M1_Daylight");
        EXPECT_EQ(text_at(device, {u"cc:DevicePolarization"}), "false");
    }
}

TEST(Cxf3WriterColorSpec, DeviceIlluminationAsCxf3ListsIt)
{
    struct Case {
        const char16_t* illumination;
        const char* written;  // "<missing>": left out, CxF3 lists nothing for it
    };
    // Matching ignores case and goes by the leading M number, so "M1_Part2" and "m3 polarised" are
    // recognised. The number must end there: "M12" is not taken for M1. The light sources D50 and
    // A stand for M1 and M0, while D65 has no counterpart and leaves the element out.
    for (const Case& c :
         {Case{u"D50", "M1_Daylight"}, Case{u"m0_incandescent", "M0_Incandescent"}, Case{u"A", "M0_Incandescent"},
          Case{u"M2", "M2_UVExcluded"}, Case{u"M1_Part2", "M1_Daylight"}, Case{u"m3 polarised", "M3_Polarized"},
          Case{u"LED", "LED"}, Case{u"custom", "Custom"}, Case{u"D65", "<missing>"}, Case{u"M4", "<missing>"},
          Case{u"M12", "<missing>"}, Case{u"", "<missing>"}}) {
        Cxf_spot_ink ink = sample_ink(u"Blue", {10});
        dsc_assign_cstr_w(&ink.device_illumination, c.illumination);
        Named collection(u"ColorSpecificationCollection");
        W id(u"CS001");
        const Xml_element* spec = cxf_write_color_spec(&collection, ink, &id);
        EXPECT_EQ(text_at(spec, {u"MeasurementSpec", u"Device", u"DeviceIllumination"}), c.written)
            << text_test::narrow(c.illumination);
    }
}

TEST(Cxf3WriterColorSpec, LabOnlySamplingAndGloss)
{
    W id(u"CS1");
    Named collection(u"ColorSpecificationCollection");
    // Lab values say the conditions they were computed under, those of CxF imports when the ink has none.
    Cxf_spot_ink lab = sample_ink(u"Lab", {10});
    // The ink still holds a slot from sample_ink; this flag alone makes the writer treat it as Lab
    // values without a spectrum.
    lab.lab_only = 1;
    dsc_assign_cstr_w(&lab.illuminant, u"D65");
    const Xml_element* lab_spec = cxf_write_color_spec(&collection, lab, &id);
    EXPECT_EQ(child_names(lab_spec), (std::vector<std::string>{"TristimulusSpec", "MeasurementSpec"}));
    EXPECT_EQ(child_names(at(lab_spec, {u"TristimulusSpec"})),
              (std::vector<std::string>{"Illuminant", "Observer", "Method"}));
    // CxF3 requires the measuring conditions too: colorimetric reflectance in the ink's geometry, and
    // nothing of a spectrum or an instrument the Lab values do not come with.
    const Xml_element* lab_measurement = at(lab_spec, {u"MeasurementSpec"});
    EXPECT_EQ(child_names(lab_measurement), (std::vector<std::string>{"MeasurementType", "GeometryChoice"}));
    EXPECT_EQ(text_at(lab_measurement, {u"MeasurementType"}), "Colorimetric_Reflectance");
    EXPECT_EQ(text_at(lab_measurement, {u"GeometryChoice", u"SingleAngle", u"MeasurementAngle"}), "45.");
    dsc_assign_cstr_w(&lab.geometry, u"d/8");
    // Writing again under the same collection is fine here because the checks use the returned
    // element and do not search the collection by position.
    lab_spec = cxf_write_color_spec(&collection, lab, &id);
    EXPECT_EQ(text_at(lab_spec, {u"MeasurementSpec", u"GeometryChoice", u"SphereGeometry"}), "Diffuse");
    EXPECT_EQ(text_at(lab_spec, {u"TristimulusSpec", u"Illuminant"}), "D65");
    EXPECT_EQ(text_at(lab_spec, {u"TristimulusSpec", u"Observer"}), "2_Degree");
    // Both conditions are emptied to reach the defaults, D50 and 2_Degree.
    dsc_clear_w(&lab.illuminant);
    dsc_clear_w(&lab.observer);
    lab_spec = cxf_write_color_spec(&collection, lab, &id);
    EXPECT_EQ(text_at(lab_spec, {u"TristimulusSpec", u"Illuminant"}), "D50");
    EXPECT_EQ(text_at(lab_spec, {u"TristimulusSpec", u"Observer"}), "2_Degree");

    // Only over black: no wavelength range. The sampling comes from the highest slot on the substrate.
    Cxf_spot_ink black_only = sample_ink(u"Black", {}, {10});
    // An ink with spectra gets no TristimulusSpec once its illuminant is empty, whereas the
    // Lab-only ink above falls back to D50.
    dsc_clear_w(&black_only.illuminant);
    // The angle ends up in the Method attribute, as "GlossAngle:60", and the gloss value itself in
    // the element's text.
    black_only.gloss_angle = 60;
    black_only.gloss = 71.5F;
    const Xml_element* spec = cxf_write_color_spec(&collection, black_only, &id);
    EXPECT_EQ(child_names(spec), (std::vector<std::string>{"MeasurementSpec", "PhysicalAttributes"}));
    EXPECT_EQ(at(spec, {u"MeasurementSpec", u"WavelengthRange"}), nullptr);
    EXPECT_EQ(text_at(spec, {u"PhysicalAttributes", u"Gloss"}), "71.5");
    EXPECT_EQ(attribute(at(spec, {u"PhysicalAttributes", u"Gloss"}), u"Method"), "GlossAngle:60");

    Cxf_spot_ink sampled = sample_ink(u"Blue", {0, 10});
    // Slot 10 gets a sampling that differs from the one slot 0 keeps, so StartWL tells which slot
    // was used. The values are slightly off whole numbers to show rounding: 379.996 is written as
    // 380 and 19.998 as 20.
    EXPECT_EQ(sampled.set_spectrum_substrate(10, cxf_test::spectrum(379.996F, 19.998F, {0.5F, 0.4F})), 1);
    spec = cxf_write_color_spec(&collection, sampled, &id);
    const Xml_element* range = at(spec, {u"MeasurementSpec", u"WavelengthRange"});
    EXPECT_EQ(attribute(range, u"StartWL"), "380");
    EXPECT_EQ(attribute(range, u"Increment"), "20");
}

TEST(Cxf3WriterQc, ToleranceMetamerismAndCertification)
{
    struct Case {
        std::vector<std::int32_t> certified;
        std::int32_t slot;
        std::string certify_max;  // "<none>": no certification Tol
    };
    // With slot 10 alone certified, neither slot gets a mark. With 5 and 10 certified both are
    // marked 1. With none certified, slot 10 is marked 0 and slot 5 gets nothing. The slot number
    // and the size of the certified list together label a failing case.
    for (const Case& c : {Case{{10}, 10, "<none>"}, Case{{10}, 5, "<none>"}, Case{{5, 10}, 5, "1"},
                          Case{{5, 10}, 10, "1"}, Case{{}, 10, "0"}, Case{{}, 5, "<none>"}}) {
        Cxf_spot_ink ink = sample_ink(u"Blue", {0, 5, 10});
        // All slots are cleared first, so the certified ones are exactly those of the case,
        // whatever sample_ink sets.
        for (std::int32_t j = 0; j < cxf_slot_count; ++j) {
            ink.set_certified(j, false);
        }
        for (const std::int32_t j : c.certified) {
            ink.set_certified(j, true);
        }
        ink.tolerance = 3.0F;
        ink.metameric_index = 0.75F;
        Named quality_control(u"qc:QualityControl");
        W spec(u"CS001");
        W object_id(u"F1");
        W ink_name(u"Blue");
        cxf_write_qc(&quality_control, &spec, &object_id, &ink_name, ink, c.slot);
        cxf_write_qc(&quality_control, &spec, &object_id, &ink_name, ink, c.slot);
        EXPECT_EQ(quality_control.attribute_count(), 2);  // set again, not added
        EXPECT_EQ(attribute(&quality_control, u"Name"), "Norvek1.jb5");
        EXPECT_EQ(attribute(&quality_control, u"xmlns"), "http://colorexchangeformat.com/CxF3-qualitycontrol");
        // Child 0 is the set from the first of the two calls.
        const Xml_element* qc_set = quality_control.child_at(0);
        EXPECT_EQ(s(qc_set->name), "QCSet");
        EXPECT_EQ(attribute(qc_set, u"StandardRef"), "F1");
        const Xml_element* tolerance_set = at(qc_set, {u"ToleranceSet"});
        EXPECT_EQ(text_at(tolerance_set, {u"CIELabTolerances", u"dE2000Tol"}), "3.");
        EXPECT_EQ(attribute(at(tolerance_set, {u"CIELabTolerances", u"dE2000Tol"}), u"LRatio"), "1.");
        const Xml_element* custom = at(tolerance_set, {u"CustomTolerances"});
        // The lines below dereference this element, so a missing one has to end the test here.
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(attribute(custom->child_at(0), u"Label"), "MetamerismIndex");
        EXPECT_EQ(text_at(custom->child_at(0), {u"max"}), "0.75");
        const std::string where = std::to_string(c.slot) + " of " + std::to_string(c.certified.size());
        if (c.certify_max == "<none>") {
            // The metamerism entry comes first and is there in every case; a certification entry,
            // if written, is the second child.
            EXPECT_EQ(custom->child_count(), 1) << where;
        } else {
            ASSERT_EQ(custom->child_count(), 2) << where;
            EXPECT_EQ(attribute(custom->child_at(1), u"Label"), "Swkit_Certify");
            EXPECT_EQ(text_at(custom->child_at(1), {u"max"}), c.certify_max) << where;
            // The limits are 0 and the mark itself, so an uncertified slot has min and max both 0.
            EXPECT_EQ(text_at(custom->child_at(1), {u"min"}), "0");
        }
    }
}

TEST(Cxf3WriterQc, ToleranceElementOfTheKeysMetricWithItsLRatioUnlessCie76)
{
    struct Case {
        const char16_t* key;
        const char* element;  // as CxF3 spells it
        const char* lratio;
    };
    // The key only selects the metric; the element name comes out in the CxF3 spelling, so DETOL
    // and decmctol give dETol and dEcmcTol. Unmatched and empty keys use dE2000Tol, the same
    // fallback as for colour differences.
    for (const Case& c :
         {Case{u"dETol", "dETol", "<none>"}, Case{u"DETOL", "dETol", "<none>"}, Case{u"dE94Tol", "dE94Tol", "2."},
          Case{u"decmctol", "dEcmcTol", "2."}, Case{u"", "dE2000Tol", "2."}, Case{u"dHTol", "dE2000Tol", "2."}}) {
        Cxf_spot_ink ink = sample_ink(u"Blue", {10});
        ink.tolerance = 1.5F;
        ink.lratio = 2.0F;
        dsc_assign_cstr_w(&ink.tolerance_key, c.key);
        Named quality_control(u"qc:QualityControl");
        W name(u"x");
        // The reference, the object id and the ink name do not matter to this check, so one string
        // serves for all three.
        cxf_write_qc(&quality_control, &name, &name, &name, ink, 10);
        const Xml_element* tolerances = at(&quality_control, {u"QCSet", u"ToleranceSet", u"CIELabTolerances"});
        ASSERT_NE(tolerances, nullptr);
        ASSERT_EQ(tolerances->child_count(), 1);
        EXPECT_EQ(s(tolerances->child_at(0)->name), c.element) << text_test::narrow(c.key);
        EXPECT_EQ(s(tolerances->child_at(0)->text), "1.5");
        EXPECT_EQ(attribute(tolerances->child_at(0), u"LRatio"), c.lratio) << text_test::narrow(c.key);
    }
}

TEST(Cxf3WriterQc, ImportedToleranceKeyCannotShapeTheMarkup)
{
    Cxf_spot_ink ink = sample_ink(u"Blue", {10});
    ink.tolerance = 1.0F;
    // One key holds quotes and angle brackets, one starts with a digit, which an XML name may not,
    // and one adds a prefix to a known key. All give dE2000Tol, so a key has to match as a whole
    // and its text does not reach the element name.
    for (const char16_t* key : {u"dE2000Tol\"/><x", u"1Tol", u"qc:dETol"}) {
        dsc_assign_cstr_w(&ink.tolerance_key, key);
        Named quality_control(u"qc:QualityControl");
        W name(u"x");
        cxf_write_qc(&quality_control, &name, &name, &name, ink, 10);
        EXPECT_EQ(child_names(at(&quality_control, {u"QCSet", u"ToleranceSet", u"CIELabTolerances"})),
                  std::vector<std::string>{"dE2000Tol"})
            << text_test::narrow(key);
    }
}

TEST(Cxf3WriterMeasurementSet, LevelsAndObjectRefs)
{
    const Cxf_spot_ink ink = sample_ink(u"Blue", {}, {0, 10});
    Named entry(u"sic:SpotInkCharacterisation");
    // The ink has slots over black only. With the second flag true there is nothing to write and
    // the result is null; with false the set over Process_Black is written.
    EXPECT_EQ(cxf_write_measurement_set(&entry, true, true, 1, ink), nullptr);
    const Xml_element* set = cxf_write_measurement_set(&entry, true, false, 1, ink);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(s(set->name), "sic:MeasurementSet");
    EXPECT_EQ(attribute(set, u"Background"), "Process_Black");
    ASSERT_EQ(set->child_count(), 2);
    EXPECT_EQ(attribute(set->child_at(0), u"TintLevel"), "0.0");
    // The reference is built from a letter for the slot, A for 0 and K for 10, then the ink index
    // counted from one (index 1 gives 2), then the suffix _2.
    EXPECT_EQ(attribute(set->child_at(0), u"ObjectRef"), "A2_2");
    EXPECT_EQ(attribute(set->child_at(1), u"TintLevel"), "100.0");
    EXPECT_EQ(attribute(set->child_at(1), u"ObjectRef"), "K2_2");
    // Only the first flag differs from the previous set: when it is false the suffix is dropped,
    // so the same slot is referred to as K2 instead of K2_2.
    set = cxf_write_measurement_set(&entry, false, false, 1, ink);
    EXPECT_EQ(attribute(set->child_at(1), u"ObjectRef"), "K2");
}

}  // namespace
