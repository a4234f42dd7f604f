// The CxF 1 reader: samples and their spectra, measuring conditions and their completion, the
// document's texts, and documents whose shape reaches handlers without the record they write into.
#include "color/cxf/cxf_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/cxf/cxf_queries.h"
#include "color/cxf/tests/cxf_test_support.h"

namespace {

using cxf_test::s;

// This root is what makes the document reader choose the CxF 1 import, which read_cxf1 checks.
std::string cxf1(const std::string& body)
{
    return "<CXF Version=\"1.0\">" + body + "</CXF>";
}

// A sample set of one sample whose spectrum holds the given content.
std::string sample(const std::string& name, const std::string& spectrum)
{
    // The spectrum refers to c1, the ID that conditions() writes. The tests using this helper
    // supply no Conditions element, so the spectrum has to be kept even though its reference leads
    // nowhere.
    return "<SampleSet><Sample><Name>" + name + "</Name><SampleAttribute><Spectrum Conditions=\"c1\">" + spectrum +
           "</Spectrum></SampleAttribute></Sample></SampleSet>";
}

// Values from 400 nm in steps of 10.
std::string values(const std::vector<std::string>& texts)
{
    std::string out;
    for (std::size_t j = 0; j < texts.size(); ++j) {
        // The name holds the wavelength: index 0 gives 400 and index 2 gives 420.
        out += "<Value Name=\"" + std::to_string(400 + 10 * j) + "\">" + texts[j] + "</Value>";
    }
    return out;
}

// A failed ASSERT leaves only this helper, not the calling test, which then goes on with whatever
// the document holds.
void read_cxf1(Cxf_document& document, const std::string& xml)
{
    const String_desc bytes = text_test::view_n(xml);
    ASSERT_EQ(cxf_document_read_buffer(document, &bytes), 1U);
    EXPECT_EQ(document.import_mode, cxf_import_cxf1);
}

const Cxf_color_spec& only_spec(const Cxf_document& document)
{
    // An ASSERT is not possible in a function that returns a value, so a wrong count is reported
    // and the first entry is accessed all the same. The reference returned points into the
    // document, which must outlive it.
    EXPECT_EQ(document.color_specs.size(), 1);
    return document.color_specs[0];
}

TEST(CxfReadV1, ReadsAPublishedSampleFile)
{
    Cxf_document document;
    const String_desc path = cxf_test::fixture_path("cxf1_samples.cxf");
    ASSERT_EQ(cxf_document_read_file(document, &path), 1U);
    EXPECT_EQ(document.import_mode, cxf_import_cxf1);
    EXPECT_EQ(s(document.name), "Corporate colours");
    EXPECT_EQ(s(document.creator), "Swatch Manager 1.2");
    EXPECT_EQ(s(document.creation_date), "2004-05-11T09:30:00");
    EXPECT_EQ(s(document.description), "Spot colours measured on the proof");
    // A root AdditionalData without Value gives no tag.
    ASSERT_EQ(document.tag_names.size(), 1);
    EXPECT_EQ(s(document.tag_names[0]), "Customer");
    EXPECT_EQ(s(document.tag_values[0]), "Blue Harbour");

    const Cxf_color_spec& spec = only_spec(document);
    EXPECT_EQ(s(spec.id), "Cond1");
    EXPECT_EQ(s(spec.measurement_type), "Spectrum_Reflectance");
    EXPECT_EQ(spec.start_wl, 400.0F);
    // The spacing fits the count below: 31 samples in steps of 10 nm run from 400 to 700 nm.
    EXPECT_EQ(spec.increment, 10.0F);
    EXPECT_EQ(spec.sample_count, 31);
    // The angles 0 and 45 are the reverse of those a condition without a geometry gets, so they
    // must come from the file.
    EXPECT_EQ(spec.illumination_angle, 0.0F);
    EXPECT_EQ(spec.measurement_angle, 45.0F);
    EXPECT_EQ(s(spec.manufacturer), "Acme Instruments");
    EXPECT_EQ(s(spec.model), "Spectro 1");

    ASSERT_EQ(document.objects.count(), 2);
    const Cxf_object& blue = document.objects.objects[0];
    EXPECT_EQ(s(blue.name), "Harbour Blue");
    // The name of a CxF 1 sample also becomes the object's id, and so the key by which
    // measurements refer to it.
    EXPECT_EQ(s(blue.id), "Harbour Blue");
    EXPECT_EQ(s(blue.object_type), "Standard");
    EXPECT_EQ(s(blue.creation_date), "2004-05-11T09:31:00");
    EXPECT_EQ(s(blue.comment), "Measured three times");
    ASSERT_EQ(blue.color_values.spectra.size(), 1);
    const Cxf_spectrum& spectrum = blue.color_values.spectra[0];
    EXPECT_EQ(s(spectrum.element_name), "ReflectanceSpectrum");
    // This text equals the id of the ColorSpecification above and is the link that the spectrum
    // query follows to find the sampling.
    EXPECT_EQ(s(spectrum.color_specification), "Cond1");
    EXPECT_EQ(s(spectrum.measure_date), "2004-05-11T09:31:05");
    EXPECT_EQ(spectrum.start_wl, 400.0F);
    EXPECT_EQ(spectrum.values.size(), 31);
    EXPECT_EQ(spectrum.values[30], 0.07F);  // the value at 700 nm

    // Every sample is an ink entry at full tone, and its spectrum can be had through it.
    ASSERT_EQ(document.ink_entries.size(), 2);
    const Cxf_ink_entry& entry = document.ink_entries[1];
    EXPECT_EQ(s(entry.spot_ink_name), "Signal Orange");
    const Cxf_measurement& solid = entry.measurement_sets[0].measurements[0];
    EXPECT_EQ(solid.tint_level, 100.0F);
    Spectral_table table;
    // The reference and spectrum name stored in the measurement are passed on unchanged, so this
    // checks that the reader writes them in the form the query looks up.
    ASSERT_EQ(cxf_document_measurement_spectrum(document, &solid.object_ref, &solid.reflectance_spectrum_name, nullptr,
                                                &table),
              1);
}

TEST(CxfReadV1, NamesReflectanceSpectraAndDropsEmptyOnes)
{
    // The name Spectrum is recognised in any case and gives the element name ReflectanceSpectrum.
    // Another name, or none, leaves the element name empty, but the spectrum itself is still
    // stored.
    const std::pair<const char*, const char*> cases[] = {
        {"<Name>Spectrum</Name>", "ReflectanceSpectrum"},
        {"<Name>SPECTRUM</Name>", "ReflectanceSpectrum"},
        {"<Name>spectrum</Name>", "ReflectanceSpectrum"},
        {"<Name>Reflectance</Name>", ""},
        {"", ""},
    };
    for (const auto& [name, element_name] : cases) {
        SCOPED_TRACE(name);
        Cxf_document document;
        // The one value is needed because a spectrum without values is not stored at all, whatever
        // its name.
        read_cxf1(document, cxf1(sample("A", std::string(name) + values({"0.5"}))));
        ASSERT_EQ(document.objects.objects[0].color_values.spectra.size(), 1);
        EXPECT_EQ(s(document.objects.objects[0].color_values.spectra[0].element_name), element_name);
    }

    Cxf_document empty;
    read_cxf1(empty, cxf1(sample("A", "<Name>Spectrum</Name>")));
    // Only the spectrum is dropped; the sample still gives an object.
    EXPECT_EQ(empty.objects.objects[0].color_values.spectra.size(), 0);
}

TEST(CxfReadV1, CollectsEveryValueOfTheSpectrum)
{
    // The first Value's Name is the start; an empty Value holds 0 at its place; a spectrum longer than
    // the import hands on is kept whole.
    std::vector<std::string> texts = {"0.25", "", "0.75"};
    Cxf_document document;
    read_cxf1(document, cxf1(sample("A", values(texts))));
    const Cxf_spectrum& spectrum = document.objects.objects[0].color_values.spectra[0];
    EXPECT_EQ(spectrum.start_wl, 400.0F);
    ASSERT_EQ(spectrum.values.size(), 3);
    EXPECT_EQ(spectrum.values[0], 0.25F);
    // The empty value must keep its place. Leaving it out would move 0.75 from 420 nm to 410 nm,
    // since values are placed by position.
    EXPECT_EQ(spectrum.values[1], 0.0F);
    EXPECT_EQ(spectrum.values[2], 0.75F);

    std::vector<std::string> long_texts;
    // Each text is its own index, so the last value checked below shows that nothing was lost or
    // shifted on the way.
    for (int j = 0; j < cxf_spectrum_capacity + 5; ++j) {
        long_texts.push_back(std::to_string(j));
    }
    Cxf_document long_document;
    read_cxf1(long_document, cxf1(sample("A", values(long_texts))));
    const Cxf_spectrum& kept = long_document.objects.objects[0].color_values.spectra[0];
    ASSERT_EQ(kept.values.size(), cxf_spectrum_capacity + 5);
    EXPECT_EQ(kept.values[cxf_spectrum_capacity + 4], static_cast<float>(cxf_spectrum_capacity + 4));
    // Exceeding the capacity does not mark the spectrum as cut. The spectrum query can therefore
    // still resample it instead of refusing it as too long.
    EXPECT_FALSE(kept.cut);
}

std::string conditions(const std::string& attributes)
{
    return "<Conditions><ID>c1</ID>" + attributes + "</Conditions>";
}

std::string attribute(const std::string& name, const std::string& value)
{
    return "<Attribute Name=\"" + name + "\">" + value + "</Attribute>";
}

TEST(CxfReadV1, CompletesTheSamplingOfMeasuringConditions)
{
    struct Case {
        std::string count;  // empty: no number of data points
        float start_wl;
        float increment;
    };
    // The increment is (max - min) / (count - 1): for 36 points, (730 - 380) / 35 = 10. Until the
    // count is applied the increment field holds the maximum, which is why 730 remains when the
    // count is absent or 0. A count of 1 would divide by zero and gives 0, as does a negative
    // count.
    const Case cases[] = {
        {"36", 380.0F, 10.0F}, {"", 380.0F, 730.0F},  // without a count the maximum stays
        {"0", 380.0F, 730.0F}, {"1", 380.0F, 0.0F},   // one sample has no spacing
        {"-3", 380.0F, 0.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::string attributes =
            attribute("Physical.WavelengthSpectrumMin", "380") + attribute("Physical.WavelengthSpectrumMax", "730");
        // For an empty count the attribute is left out entirely, not written with an empty text.
        if (!c.count.empty()) {
            attributes += attribute("Physical.NumberOfDataPointsSpectrum", c.count);
        }
        Cxf_document document;
        read_cxf1(document, cxf1(conditions(attributes)));
        const Cxf_color_spec& spec = only_spec(document);
        EXPECT_EQ(spec.start_wl, c.start_wl);
        EXPECT_EQ(spec.increment, c.increment);
        // No CxF 1 condition sets the measurement type.
        EXPECT_EQ(s(spec.measurement_type), "Spectrum_Reflectance");
    }
}

TEST(CxfReadV1, ReadsTheGeometry)
{
    struct Case {
        const char* attributes;
        float illumination;
        float measurement;
    };
    // The number before the slash is the illumination angle and the one after it the measurement
    // angle; without a geometry they are 45 and 0. For "d8" the whole text gives no number, so the
    // illumination is 0, and the rest after the d gives 8. For "45" the rest is "5", while the
    // illumination is 0 as well.
    const Case cases[] = {
        {"<Attribute Name=\"Geometry\">45/0</Attribute>", 45.0F, 0.0F},
        {"<Attribute Name=\"Geometry\">0/45</Attribute>", 0.0F, 45.0F},
        {"", 45.0F, 0.0F},
        // Without '/' the measurement angle is read from the text after its first character.
        {"<Attribute Name=\"Geometry\">d8</Attribute>", 0.0F, 8.0F},
        {"<Attribute Name=\"Geometry\">45</Attribute>", 0.0F, 5.0F},
        // Only the Name attribute selects: other names, and a missing one, change nothing.
        {"<Attribute>0/45</Attribute><Attribute Name=\"geometry\">0/45</Attribute>", 45.0F, 0.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Cxf_document document;
        read_cxf1(document, cxf1(conditions(c.attributes)));
        const Cxf_color_spec& spec = only_spec(document);
        EXPECT_EQ(spec.illumination_angle, c.illumination);
        EXPECT_EQ(spec.measurement_angle, c.measurement);
    }
}

// The second sample of the same name is dropped as a whole: it neither replaces the description of
// the first nor adds another measurement to the ink entry.
TEST(CxfReadV1, KeepsTheFirstSampleOfAName)
{
    const std::string samples =
        "<SampleSet><Sample><Name>Same</Name><Description>first</Description></Sample>"
        "<Sample><Name>Same</Name><Description>second</Description></Sample></SampleSet>";
    Cxf_document document;
    read_cxf1(document, cxf1(samples));
    ASSERT_EQ(document.objects.count(), 1);
    EXPECT_EQ(s(document.objects.objects[0].comment), "first");
    ASSERT_EQ(document.ink_entries.size(), 1);
    EXPECT_EQ(document.ink_entries[0].measurement_sets[0].measurements.size(), 1);
}

TEST(CxfReadV1, PassesOverAdditionalDataOfSamplesAndSpectra)
{
    // The nested elements reuse names that have a meaning outside AdditionalData. If the reader
    // went into them, the sample would be renamed to B and the spectrum would start at 400 with
    // two values instead of at 410 with one.
    const std::string body =
        "<SampleSet><Sample><Name>A</Name><AdditionalData Name=\"x\" Value=\"1\"><Name>B</Name></AdditionalData>"
        "<SampleAttribute><Spectrum><AdditionalData><Value Name=\"400\">0.9</Value></AdditionalData>"
        "<Value Name=\"410\">0.5</Value></Spectrum></SampleAttribute></Sample></SampleSet>";
    Cxf_document document;
    read_cxf1(document, cxf1(body));
    // Only AdditionalData directly under the root gives document tags, as the published sample
    // shows; that of a sample does not.
    EXPECT_EQ(document.tag_names.size(), 0);
    const Cxf_object& object = document.objects.objects[0];
    EXPECT_EQ(s(object.name), "A");
    ASSERT_EQ(object.color_values.spectra.size(), 1);
    EXPECT_EQ(object.color_values.spectra[0].values.size(), 1);
    EXPECT_EQ(object.color_values.spectra[0].start_wl, 410.0F);
}

// A root without any content is still a valid document: the read succeeds with empty lists.
TEST(CxfReadV1, AnEmptyDocumentReadsAsCxf1)
{
    Cxf_document document;
    read_cxf1(document, cxf1(""));
    EXPECT_EQ(document.objects.count(), 0);
    EXPECT_EQ(document.ink_entries.size(), 0);
}

// A root named like an inner element reaches that element's children without the record they
// belong to: nothing is stored and nothing breaks.
TEST(CxfReadV1, RootsNamedLikeInnerElementsStoreNothing)
{
    // Each root starts the reading at a different depth, so a handler for a sample, spectrum,
    // condition or value runs although no enclosing element has created its record.
    const char* roots[] = {
        "<Sample><SampleAttribute><Spectrum><Value Name=\"400\">0.5</Value></Spectrum></SampleAttribute>"
        "<Created>today</Created></Sample>",
        "<Spectrum><Name>Spectrum</Name><Created>today</Created><Value Name=\"400\">0.5</Value></Spectrum>",
        "<Conditions><ID>c</ID><Attribute Name=\"Geometry\">45/0</Attribute></Conditions>",
        "<SampleAttribute><Spectrum><Value>0.5</Value></Spectrum></SampleAttribute>",
    };
    for (const char* xml : roots) {
        SCOPED_TRACE(xml);
        Xml_document tree;
        const String_desc bytes = text_test::view_n(xml);
        // The tree is parsed here and handed straight to the CxF 1 reader, because these roots are
        // not the CXF root that read_cxf1 relies on.
        ASSERT_EQ(tree.parse_utf8(&bytes, nullptr), 1);
        Cxf_document document;
        // Having nothing to store is not a failure, so the reader still returns 1.
        EXPECT_EQ(cxf_read_v1(document, &tree.root), 1);
        EXPECT_EQ(document.objects.count(), 0);
        EXPECT_EQ(document.color_specs.size(), 0);
        // No current spectrum or object may be left set after the read, since these roots never
        // create a record for them to point to.
        EXPECT_EQ(document.current_spectrum, nullptr);
        EXPECT_EQ(document.current_object, nullptr);
    }
}

}  // namespace
