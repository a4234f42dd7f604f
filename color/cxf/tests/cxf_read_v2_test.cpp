// The CxF 2 reader: colours of palettes, standards and measurements with their points and CIELab
// values, the ColorSpecification elements it makes and numbers, the header's texts, and documents whose
// shape reaches handlers without the record they write into.
#include "color/cxf/cxf_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/cxf/tests/cxf_test_support.h"

namespace {

using cxf_test::cxf2_ns;
using cxf_test::read_buffer;
using cxf_test::s;

// A CxF 2 document with the namespace bound to cc, as the published form writes it.
std::string cxf2(const std::string& body)
{
    return "<cc:CxF xmlns:cc=\"" + cxf2_ns + "\">" + body + "</cc:CxF>";
}

std::string palette(const std::string& sets)
{
    return "<cc:Palette>" + sets + "</cc:Palette>";
}

// A colour whose content is given; `spec_elements` puts an empty ColorSpecification element into each of
// its spectral and CIELab colour spaces.
std::string color(const std::string& name, const std::string& points, bool spec_elements = true)
{
    const std::string spectral_spec = spec_elements ? "<cc:ColorSpaceSpecificationSpectrumSpectral/>" : "";
    const std::string lab_spec = spec_elements ? "<cc:ColorSpaceSpecificationSpectrumTristimulus/>" : "";
    return "<cc:Color ColorName=\"" + name + "\"><cc:ColorSpaceSpectral>" + spectral_spec + points +
           "</cc:ColorSpaceSpectral><cc:ColorSpaceCIELab>" + lab_spec +
           "<cc:L>50</cc:L><cc:A>10</cc:A><cc:B>-20</cc:B></cc:ColorSpaceCIELab></cc:Color>";
}

std::string points(const std::vector<std::string>& texts, int first = 400)
{
    std::string out;
    for (std::size_t j = 0; j < texts.size(); ++j) {
        out += "<cc:ReflectancePoint Wavelength=\"" + std::to_string(first + 10 * static_cast<int>(j)) + "\">" +
               texts[j] + "</cc:ReflectancePoint>";
    }
    return out;
}

std::vector<std::string> spec_ids(const Cxf_document& document)
{
    std::vector<std::string> ids;
    for (const Cxf_color_spec& spec : document.color_specs) {
        ids.push_back(s(spec.id));
    }
    return ids;
}

TEST(CxfReadV2, ReadsAPublishedPalette)
{
    Cxf_document document;
    const String_desc path = cxf_test::fixture_path("cxf2_palette.cxf");
    ASSERT_EQ(cxf_document_read_file(document, &path), 1U);
    EXPECT_EQ(document.import_mode, cxf_import_cxf2);
    EXPECT_EQ(s(document.name), "cxf2_palette");
    // CreatorVersion came before Creator: still "<creator> <version>".
    EXPECT_EQ(s(document.creator), "Palette Studio 2.1");
    EXPECT_EQ(s(document.creation_date), "2006-03-02T10:00:00");
    EXPECT_EQ(s(document.comment), "Spring collection");

    // The collection ColorSpecification, completed and numbered first.
    ASSERT_EQ(spec_ids(document), (std::vector<std::string>{"csId1"}));
    const Cxf_color_spec& spec = document.color_specs[0];
    EXPECT_EQ(s(spec.measurement_type), "Spectrum_Reflectance");
    EXPECT_EQ(spec.illumination_angle, 0.0F);  // Angle 8
    EXPECT_EQ(spec.measurement_angle, 45.0F);
    EXPECT_EQ(s(spec.device_filter), "Filter_UVExcluded");
    EXPECT_EQ(s(spec.filter_description), "UV cut");
    EXPECT_EQ(spec.device_polarization, 1);
    EXPECT_EQ(s(spec.observer), "10_Degree");
    EXPECT_EQ(s(spec.illuminant), "D65");
    EXPECT_EQ(s(document.default_color_spec_id), "csId1");

    // Objects numbered in the order their colours end; names and GUIDs from the attributes. The
    // standard after the palette still refers to the last collection ColorSpecification.
    ASSERT_EQ(document.objects.count(), 3);
    const char* names[] = {"Spring Green", "Coral", "Coral standard"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Cxf_object& object = document.objects.objects[i];
        EXPECT_EQ(s(object.id), "objId" + std::to_string(i + 1));
        EXPECT_EQ(s(object.name), names[i]);
        EXPECT_EQ(s(object.object_type), "Standard");
        EXPECT_EQ(s(object.guid), "8e2f0a11-000" + std::to_string(i + 1));
        ASSERT_EQ(object.color_values.spectra.size(), 1);
        const Cxf_spectrum& spectrum = object.color_values.spectra[0];
        EXPECT_EQ(s(spectrum.element_name), "ReflectanceSpectrum");
        EXPECT_EQ(s(spectrum.color_specification), "csId1");
        EXPECT_EQ(spectrum.start_wl, 400.0F);
        EXPECT_EQ(spectrum.values.size(), 31);
        EXPECT_EQ(s(object.color_values.lab_color_specification), "csId1");
    }
    EXPECT_EQ(document.objects.objects[1].color_values.lab_a, 42.5F);
    EXPECT_EQ(document.objects.objects[0].color_values.spectra[0].values[13], 0.49F);

    // Each colour is an ink entry at full tone.
    ASSERT_EQ(document.ink_entries.size(), 3);
    EXPECT_EQ(s(document.ink_entries[2].spot_ink_name), "Coral standard");
    EXPECT_EQ(document.ink_entries[2].measurement_sets[0].measurements[0].tint_level, 100.0F);
}

TEST(CxfReadV2, JoinsCreatorAndVersion)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<cc:Creator>Acme</cc:Creator><cc:CreatorVersion>2.1</cc:CreatorVersion>", "Acme 2.1"},
        {"<cc:CreatorVersion>2.1</cc:CreatorVersion><cc:Creator>Acme</cc:Creator>", "Acme 2.1"},
        {"<cc:CreatorVersion>2.1</cc:CreatorVersion>", " 2.1"},
        {"<cc:Creator>Acme</cc:Creator>", "Acme"},
    };
    for (const auto& [header, creator] : cases) {
        SCOPED_TRACE(header);
        Cxf_document document;
        // A header alone makes no colour: result 0, the texts stored all the same.
        EXPECT_EQ(read_buffer(document, cxf2("<cc:Preamble><cc:Header>" + std::string(header) +
                                             "<cc:Name>skipped</cc:Name></cc:Header></cc:Preamble>")),
                  0U);
        EXPECT_EQ(document.import_mode, cxf_import_none);
        EXPECT_EQ(s(document.creator), creator);
    }
}

TEST(CxfReadV2, NumbersTheSpecificationsItMakes)
{
    // Without palette every ColorSpecification element makes a default ColorSpecification of its own; a colour
    // without any makes none.
    const std::string standards =
        "<cc:ColorQualityControl><cc:StandardAndMeasurement><cc:Standard>" + color("A", points({"0.1"}), false) +
        "</cc:Standard><cc:Measurement>" +
        "<cc:Color ColorName=\"B\"><cc:ColorSpaceSpectral><cc:ColorSpaceSpecificationSpectrumSpectral/>" +
        points({"0.2"}) + "</cc:ColorSpaceSpectral></cc:Color>" +
        "<cc:Color ColorName=\"C\"><cc:ColorSpaceCIELab><cc:ColorSpaceSpecificationSpectrumTristimulus/>"
        "<cc:L>1</cc:L></cc:ColorSpaceCIELab></cc:Color>" +
        "<cc:Color ColorName=\"D\"><cc:ColorSpaceSpectral><cc:ColorSpaceSpecificationSpectrumSpectral/>" +
        points({"0.3"}) + "</cc:ColorSpaceSpectral></cc:Color>" +
        "</cc:Measurement></cc:StandardAndMeasurement></cc:ColorQualityControl>";
    Cxf_document document;
    EXPECT_EQ(read_buffer(document, cxf2(standards)), 1U);
    EXPECT_EQ(spec_ids(document), (std::vector<std::string>{"csId1", "csId2", "csId3"}));
    for (const Cxf_color_spec& spec : document.color_specs) {
        EXPECT_EQ(s(spec.measurement_type), "Spectrum_Reflectance");
        EXPECT_EQ(spec.illumination_angle, 45.0F);
        EXPECT_EQ(spec.measurement_angle, 0.0F);
    }
    EXPECT_EQ(s(document.objects.objects[1].color_values.spectra[0].color_specification), "csId1");
    EXPECT_EQ(s(document.objects.objects[2].color_values.lab_color_specification), "csId2");
    EXPECT_EQ(s(document.objects.objects[3].color_values.spectra[0].color_specification), "csId3");

    // In a colour set, a colour before the collection ColorSpecification gets one of its own; those after
    // it share the collection's. The next set starts without a default.
    const std::string collection =
        "<cc:CollectionColorSpaceSpecification><cc:ColorSpaceSpecificationSpectrumSpectral><cc:GeometryChoice>"
        "<cc:Angle>45</cc:Angle></cc:GeometryChoice></cc:ColorSpaceSpecificationSpectrumSpectral>"
        "</cc:CollectionColorSpaceSpecification>";
    const std::string sets = "<cc:ColorSet>" + color("Early", points({"0.1"})) + collection +
                             color("Late", points({"0.2"})) + "</cc:ColorSet><cc:ColorSet>" +
                             color("Next", points({"0.3"})) + "</cc:ColorSet>";
    Cxf_document sets_document;
    EXPECT_EQ(read_buffer(sets_document, cxf2(palette(sets))), 1U);
    // Early: two defaults (spectral, CIELab); the collection is the third; Next: two defaults.
    EXPECT_EQ(spec_ids(sets_document), (std::vector<std::string>{"csId1", "csId2", "csId3", "csId4", "csId5"}));
    const Cxf_list<Cxf_object>& objects = sets_document.objects.objects;
    EXPECT_EQ(s(objects[0].color_values.spectra[0].color_specification), "csId1");
    EXPECT_EQ(s(objects[0].color_values.lab_color_specification), "csId2");
    EXPECT_EQ(s(objects[1].color_values.spectra[0].color_specification), "csId3");
    EXPECT_EQ(s(objects[1].color_values.lab_color_specification), "csId3");
    EXPECT_EQ(s(objects[2].color_values.spectra[0].color_specification), "csId4");
    EXPECT_EQ(s(sets_document.default_color_spec_id), "");
}

// The collection ColorSpecification's fields, one element at a time.
TEST(CxfReadV2, ReadsCollectionSpecifications)
{
    struct Case {
        std::string spectral;     // inside ColorSpaceSpecificationSpectrumSpectral
        std::string tristimulus;  // inside ColorSpaceSpecificationSpectrumTristimulus
        float illumination;
        float measurement;
        const char* observer;
        const char* illuminant;
    };
    const auto angle = [](const std::string& text) {
        return "<cc:GeometryChoice><cc:Angle>" + text + "</cc:Angle></cc:GeometryChoice>";
    };
    const Case cases[] = {
        {angle("45"), "", 45.0F, 0.0F, "", ""},
        {angle("0"), "", 0.0F, 45.0F, "", ""},
        {angle("8"), "", 0.0F, 45.0F, "", ""},
        {angle("45.0"), "", 45.0F, 0.0F, "", ""},
        // No number to compare: the angles stay, and completion gives 45/0.
        {angle(""), "", 45.0F, 0.0F, "", ""},
        {angle("  "), "", 45.0F, 0.0F, "", ""},
        {"", "", 45.0F, 0.0F, "", ""},
        {"", angle("0"), 0.0F, 45.0F, "", ""},
        {"", "<cc:FieldOfView>FieldOfView_10_Degree</cc:FieldOfView>", 45.0F, 0.0F, "10_Degree", ""},
        {"", "<cc:FieldOfView>10_Degree</cc:FieldOfView>", 45.0F, 0.0F, "", ""},
        {"<cc:IlluminationOptions><cc:Illuminant>Illuminant_D50</cc:Illuminant></cc:IlluminationOptions>", "", 45.0F,
         0.0F, "", "D50"},
        {"<cc:IlluminationOptions><cc:Illuminant>D50</cc:Illuminant></cc:IlluminationOptions>", "", 45.0F, 0.0F, "",
         ""},
        // The spectrum of a ColorSpecification is passed over with its content.
        {"<cc:Spectrum><cc:GeometryChoice><cc:Angle>0</cc:Angle></cc:GeometryChoice></cc:Spectrum>", "", 45.0F, 0.0F,
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spectral + c.tristimulus);
        const std::string collection =
            "<cc:CollectionColorSpaceSpecification><cc:ColorSpaceSpecificationSpectrumSpectral>" + c.spectral +
            "</cc:ColorSpaceSpecificationSpectrumSpectral>"
            "<cc:ColorSpaceSpecificationSpectrumTristimulus>" +
            c.tristimulus +
            "</cc:ColorSpaceSpecificationSpectrumTristimulus>"
            "</cc:CollectionColorSpaceSpecification>";
        Cxf_document document;
        EXPECT_EQ(read_buffer(document, cxf2(palette("<cc:ColorSet>" + collection + "</cc:ColorSet>"))), 0U);
        ASSERT_EQ(document.color_specs.size(), 1);
        const Cxf_color_spec& spec = document.color_specs[0];
        EXPECT_EQ(s(spec.id), "csId1");
        EXPECT_EQ(spec.illumination_angle, c.illumination);
        EXPECT_EQ(spec.measurement_angle, c.measurement);
        EXPECT_EQ(s(spec.observer), c.observer);
        EXPECT_EQ(s(spec.illuminant), c.illuminant);
    }
}

TEST(CxfReadV2, CollectsReflectancePoints)
{
    // Transmittance, emissive and custom points, sRGB and generic colour spaces and tolerances store
    // nothing; an empty point holds 0 at its place.
    const std::string content =
        "<cc:Color ColorName=\"P\"><cc:ColorSpaceSpectral>"
        "<cc:TransmittancePoint Wavelength=\"380\">0.9</cc:TransmittancePoint>" +
        points({"0.25", "", "0.75"}) +
        "<cc:EmissivePoint>0.9</cc:EmissivePoint><cc:CustomPoint>0.9</cc:CustomPoint></cc:ColorSpaceSpectral>"
        "<cc:ColorSpaceSRGB><cc:R>255</cc:R></cc:ColorSpaceSRGB><cc:ColorSpaceGeneric/></cc:Color>"
        "<cc:Tolerance><cc:Color ColorName=\"hidden\"/></cc:Tolerance>";
    Cxf_document document;
    EXPECT_EQ(read_buffer(document, cxf2("<cc:ColorQualityControl><cc:StandardAndMeasurement><cc:Standard>" + content +
                                         "</cc:Standard></cc:StandardAndMeasurement></cc:ColorQualityControl>")),
              1U);
    ASSERT_EQ(document.objects.count(), 1);
    const Cxf_object& object = document.objects.objects[0];
    EXPECT_EQ(s(object.name), "P");
    ASSERT_EQ(object.color_values.spectra.size(), 1);
    const Cxf_spectrum& spectrum = object.color_values.spectra[0];
    EXPECT_EQ(spectrum.start_wl, 400.0F);
    ASSERT_EQ(spectrum.values.size(), 3);
    EXPECT_EQ(spectrum.values[0], 0.25F);
    EXPECT_EQ(spectrum.values[1], 0.0F);
    EXPECT_EQ(spectrum.values[2], 0.75F);
    EXPECT_EQ(document.color_specs.size(), 0);  // no ColorSpecification element, none made

    // A spectrum longer than the import hands on is kept whole.
    std::vector<std::string> many;
    for (int j = 0; j < cxf_spectrum_capacity + 7; ++j) {
        many.push_back(std::to_string(j));
    }
    Cxf_document long_document;
    EXPECT_EQ(
        read_buffer(long_document, cxf2(palette("<cc:ColorSet>" + color("L", points(many, 300)) + "</cc:ColorSet>"))),
        1U);
    const Cxf_spectrum& kept = long_document.objects.objects[0].color_values.spectra[0];
    ASSERT_EQ(kept.values.size(), cxf_spectrum_capacity + 7);
    EXPECT_EQ(kept.start_wl, 300.0F);
    EXPECT_EQ(kept.values[cxf_spectrum_capacity + 6], static_cast<float>(cxf_spectrum_capacity + 6));
}

TEST(CxfReadV2, ReadsTheNamesUnderTheDeclaredPrefix)
{
    const std::string set =
        "<ColorSet><Color ColorName=\"Plain\"><ColorSpaceSpectral>"
        "<ReflectancePoint Wavelength=\"400\">0.5</ReflectancePoint></ColorSpaceSpectral>"
        "</Color></ColorSet>";
    // The namespace as default: unprefixed names, and spectra without element name.
    Cxf_document plain;
    EXPECT_EQ(read_buffer(plain, "<CxF xmlns=\"" + cxf2_ns + "\"><Palette>" + set + "</Palette></CxF>"), 1U);
    ASSERT_EQ(plain.objects.count(), 1);
    EXPECT_EQ(s(plain.objects.objects[0].color_values.spectra[0].element_name), "");

    // Without any declaration: unprefixed names as well.
    Cxf_document undeclared;
    EXPECT_EQ(read_buffer(undeclared, "<CxF><Palette>" + set + "</Palette></CxF>"), 1U);
    EXPECT_EQ(undeclared.objects.count(), 1);

    // A prefix other than the declared one is passed over.
    Cxf_document other;
    EXPECT_EQ(read_buffer(other, "<cc:CxF xmlns:cc=\"" + cxf2_ns + "\" xmlns:x=\"" + cxf2_ns + "\"><x:Palette>" + set +
                                     "</x:Palette></cc:CxF>"),
              0U);
    EXPECT_EQ(other.objects.count(), 0);
}

// A root named like an inner element reaches that element's children without the record they
// belong to: nothing is stored and nothing breaks.
TEST(CxfReadV2, RootsNamedLikeInnerElementsStoreNothing)
{
    const char* roots[] = {
        "<Color><ColorSpaceSpectral><ReflectancePoint>0.5</ReflectancePoint>"
        "<ColorSpaceSpecificationSpectrumSpectral/></ColorSpaceSpectral>"
        "<ColorSpaceCIELab><L>5</L><ColorSpaceSpecificationSpectrumTristimulus/></ColorSpaceCIELab></Color>",
        "<ColorSpaceSpectral><ReflectancePoint>0.5</ReflectancePoint></ColorSpaceSpectral>",
        "<ColorSpaceCIELab><L>5</L></ColorSpaceCIELab>",
        "<ColorSpaceSpecificationSpectrumSpectral><DeviceFilter>f</DeviceFilter>"
        "<GeometryChoice><Angle>45</Angle></GeometryChoice></ColorSpaceSpecificationSpectrumSpectral>",
        "<GeometryChoice><Angle>0</Angle></GeometryChoice>",
        "<ColorSet><Color><ColorSpaceSpectral><ColorSpaceSpectral><ReflectancePoint>1</ReflectancePoint>"
        "</ColorSpaceSpectral></ColorSpaceSpectral></Color></ColorSet>",
    };
    for (const char* xml : roots) {
        SCOPED_TRACE(xml);
        Xml_document tree;
        const String_desc bytes = text_test::view_n(xml);
        ASSERT_EQ(tree.parse_utf8(&bytes, nullptr), 1);
        const String_desc no_prefix(dsc_type_w);
        Cxf_document document;
        static_cast<void>(cxf_read_v2(document, &tree.root, &no_prefix));
        EXPECT_EQ(document.current_spectrum, nullptr);
        EXPECT_EQ(document.current_object, nullptr);
        EXPECT_EQ(document.current_color_spec, nullptr);
        for (const Cxf_object& object : document.objects.objects) {
            for (const Cxf_spectrum& spectrum : object.color_values.spectra) {
                EXPECT_LE(spectrum.values.size(), 1);
            }
        }
    }
}

}  // namespace
