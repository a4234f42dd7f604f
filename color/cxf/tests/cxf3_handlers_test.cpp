// The CxF3 element handlers, driven by a dispatcher filled from the handler table: what each element
// stores and how its text converts, the records the enter and leave handlers build, and documents
// whose shape reaches handlers without the record they write into.
#include "color/cxf/cxf3_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/cxf/cxf_document.h"
#include "color/cxf/tests/cxf_test_support.h"

namespace {

using cxf_test::cxf3;
using cxf_test::one_object;
using cxf_test::s;
using cxf_test::walk_cxf3;

const Cxf_object& only_object(const Cxf_document& document)
{
    // The check is EXPECT because the ASSERT macros return without a value and so cannot be used
    // in a function that returns one. The returned reference points into the document and must not
    // outlive it.
    EXPECT_EQ(document.objects.count(), 1);
    return document.objects.objects[0];
}

// ---- Conversions of element texts.

struct Leaf_case {
    const char* content;  // inside the Object
    // A function instead of a member pointer lets one table cover fields of different types: the
    // integer fields are cast to float by their readers, and the small whole numbers used here
    // convert exactly.
    float (*field)(const Cxf_object&);
    float expected;
};

float lab_l(const Cxf_object& o)
{
    return o.color_values.lab_l;
}
float lab_a(const Cxf_object& o)
{
    return o.color_values.lab_a;
}
float srgb_r(const Cxf_object& o)
{
    return static_cast<float>(o.color_values.srgb_r);
}
float max_range(const Cxf_object& o)
{
    return static_cast<float>(o.color_values.max_range);
}
float delta_b(const Cxf_object& o)
{
    return o.color_difference.db;
}
float delta_c(const Cxf_object& o)
{
    return o.color_difference.dc;
}
float gloss(const Cxf_object& o)
{
    return o.physical_attributes.gloss;
}

// Each case puts its content into a single Object, walks it, and reads back one field. The
// expected numbers all have exact float values, so plain equality is enough.
TEST(Cxf3Handlers, ConvertElementTextsAsNumbersAndIntegers)
{
    // Where an element appears twice, the first occurrence sets a value other than 0. That
    // separates a second text that stores 0 from one that leaves the field alone: after 5, "abc"
    // gives 0 for the number L but a blank text keeps 5, while after 9, "abc" keeps 9 for the
    // integer R.
    const Leaf_case cases[] = {
        // Numbers: the number that begins the text; no number gives 0; an empty text leaves the field.
        {"<ColorValues><ColorCIELab><L>12abc</L></ColorCIELab></ColorValues>", lab_l, 12.0F},
        {"<ColorValues><ColorCIELab><L>5</L><L>abc</L></ColorCIELab></ColorValues>", lab_l, 0.0F},
        {"<ColorValues><ColorCIELab><L>5</L><L></L></ColorCIELab></ColorValues>", lab_l, 5.0F},
        {"<ColorValues><ColorCIELab><L>5</L><L> \t </L></ColorCIELab></ColorValues>", lab_l, 5.0F},
        {"<ColorValues><ColorCIELab><A> -3.5 </A></ColorCIELab></ColorValues>", lab_a, -3.5F},
        // Integers: an optional '-' and digits begin the text; anything else leaves the field.
        {"<ColorValues><ColorSRGB><R>7x</R></ColorSRGB></ColorValues>", srgb_r, 7.0F},
        {"<ColorValues><ColorSRGB><R>-5</R></ColorSRGB></ColorValues>", srgb_r, -5.0F},
        {"<ColorValues><ColorSRGB><R>9</R><R>abc</R></ColorSRGB></ColorValues>", srgb_r, 9.0F},
        {"<ColorValues><ColorSRGB><R>+5</R></ColorSRGB></ColorValues>", srgb_r, 0.0F},
        {"<ColorValues><ColorSRGB><R>1</R></ColorSRGB></ColorValues>", max_range, 255.0F},
        {"<ColorValues><ColorSRGB><MaxRange>100</MaxRange></ColorSRGB></ColorValues>", max_range, 100.0F},
        // Each colour difference in its own field.
        {"<ColorDifferenceValues><DeltaCIELab><dC>1.5</dC><dB>2.5</dB></DeltaCIELab></ColorDifferenceValues>", delta_c,
         1.5F},
        {"<ColorDifferenceValues><DeltaCIELab><dC>1.5</dC><dB>2.5</dB></DeltaCIELab></ColorDifferenceValues>", delta_b,
         2.5F},
        {"<PhysicalAttributes><Gloss Method=\"60deg\">45 GU</Gloss></PhysicalAttributes>", gloss, 45.0F},
    };
    for (const Leaf_case& c : cases) {
        SCOPED_TRACE(c.content);
        // A fresh document for each case means that a value left by an earlier case cannot satisfy
        // a later one.
        Cxf_document document;
        // ASSERT ends the whole test here, because reading the object makes no sense after a
        // failed walk. The remaining cases then do not run, and the trace above names the content
        // that failed.
        ASSERT_EQ(walk_cxf3(document, one_object(c.content)), "");
        EXPECT_EQ(c.field(only_object(document)), c.expected);
    }
}

TEST(Cxf3Handlers, ReadFlagsIgnoringCase)
{
    // Only the word "true", in whatever case, sets a flag. "1" and "yes" give 0, so a writer that
    // uses other spellings of a boolean would have its flag read as unset.
    const std::pair<const char*, std::int32_t> cases[] = {{"TRUE", 1}, {"true", 1}, {"True", 1},
                                                          {"yes", 0},  {"1", 0},    {"", 0}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        Cxf_document document;
        // The same text goes into two elements at different depths, so both flags are checked by
        // one walk. The explicit std::string at the start is needed because two string literals
        // cannot be joined with +.
        const std::string spec = std::string("<ColorSpecificationCollection><ColorSpecification Id=\"cs\">") +
                                 "<MeasurementSpec><BandpassCorrected>" + text +
                                 "</BandpassCorrected><Device><DevicePolarization>" + text +
                                 "</DevicePolarization></Device></MeasurementSpec>"
                                 "</ColorSpecification></ColorSpecificationCollection>";
        ASSERT_EQ(walk_cxf3(document, cxf3(spec)), "");
        ASSERT_EQ(document.color_specs.size(), 1);
        EXPECT_EQ(document.color_specs[0].bandpass_corrected, expected);
        EXPECT_EQ(document.color_specs[0].device_polarization, expected);
    }
}

// ---- A whole document: what lands where.

TEST(Cxf3Handlers, FillTheModelFromARealisticDocument)
{
    // Several element names recur under different parents on purpose: CreationDate in the object
    // and in the recipe, Substrate in the physical attributes and in the recipe,
    // PhysicalAttributes in the object and in the specification, Tag in the recipe and in the
    // collection. Each must land in the record of its own parent, and the differing values below
    // would show a mix-up.
    const std::string objects = R"(
<ObjectCollection>
  <Object ObjectType="Standard" Name="Orange 021" Id="s1" GUID="{1234}">
    <CreationDate>2023-04-01T10:00:00Z</CreationDate>
    <Comment>press check</Comment>
    <ColorValues>
      <ReflectanceSpectrum ColorSpecification="cs1" Name="M1" MeasureDate="2023-04-01" StartWL="400">0.1 0.2 0.3</ReflectanceSpectrum>
      <ColorCIELab ColorSpecification="cs1"><L>62.5</L><A>51</A><B>68.25</B></ColorCIELab>
      <ColorSRGB ColorSpecification="srgb"><R>255</R><G>102</G><B>0</B></ColorSRGB>
    </ColorValues>
    <ColorDifferenceValues>
      <DeltaCIELab ColorSpecification="cs1" Name="vs std" StandardRef="s0">
        <dL>0.5</dL><dA>-0.25</dA><dH>0.1</dH><dE LRatio="2">1.2</dE><dE2000 LRatio="1">0.9</dE2000>
        <dE94>1.1</dE94><dEcmc LRatio="2:1">1.3</dEcmc>
      </DeltaCIELab>
      <DeltaCustom ColorSpecification="cs1" Name="custom" StandardRef="s0">
        <DeltaValue Label="dX">0.7</DeltaValue><DeltaValue Label="dY"></DeltaValue>
      </DeltaCustom>
    </ColorDifferenceValues>
    <PhysicalAttributes>
      <TargetType>Patch</TargetType><Substrate>Coated</Substrate><Quantity Units="TINT PERCENT">100</Quantity>
      <Width>10mm</Width><Opacity>opaque</Opacity>
      <CustomAttributeString Label="press" Method="m">Offset</CustomAttributeString>
      <CustomAttributeValue Label="speed" Method="m">12000</CustomAttributeValue>
      <CustomAttributeValue Label="blank"/>
    </PhysicalAttributes>
    <DeviceColorValues>
      <ColorHTML ColorSpecification="html" Name="orange" HTML="#FF6600"/>
      <ColorCMYK ColorSpecification="cmyk"><Cyan>10</Cyan><Magenta>20</Magenta><Yellow>30</Yellow><Black>40</Black></ColorCMYK>
      <ColorCMYKPlusN ColorSpecification="cmykn">
        <Cyan>1</Cyan><Magenta>2</Magenta><Yellow>3</Yellow><Black>4</Black>
        <SpotColor><Name>Orange 021</Name><Percentage>80</Percentage></SpotColor>
        <SpotColor><Percentage>5</Percentage></SpotColor>
      </ColorCMYKPlusN>
      <ColorRecipe Units="g" Name="r1" Comments="mix" ColorSpecification="cs1">
        <CreationDate>2023-03-31</CreationDate><Substrate>paper</Substrate><Process>offset</Process>
        <Tag Name="batch" Value="7"/>
        <Colorant Name="Warm Red" ID="c1" isBase="TRUE"><PartNumber>WR-1</PartNumber><Density>1.4</Density><Value>62.5</Value></Colorant>
        <Colorant Name="Yellow" ID="c2"><Value>37.5</Value></Colorant>
      </ColorRecipe>
    </DeviceColorValues>
    <TagCollection Name="press"><Tag Name="speed" Value="fast"/><Tag Name="unit"/></TagCollection>
  </Object>
</ObjectCollection>
<ColorSpecificationCollection>
  <ColorSpecification Id="cs1">
    <MeasurementSpec>
      <MeasurementType>Spectrum_Reflectance</MeasurementType>
      <GeometryChoice><SingleAngle><IlluminationAngle>45</IlluminationAngle><MeasurementAngle>0</MeasurementAngle></SingleAngle></GeometryChoice>
      <WavelengthRange StartWL="400" Increment="20"/>
      <CalibrationStandard>XRGA</CalibrationStandard><Aperture>4mm</Aperture><Backing>White</Backing>
      <Device><Manufacturer>Maker</Manufacturer><Model>M1</Model><SerialNumber>42</SerialNumber>
        <DeviceFilter FilterDescription="UV cut">M2</DeviceFilter></Device>
    </MeasurementSpec>
    <TristimulusSpec><Illuminant>D50</Illuminant><Observer>2_Degree</Observer><Method>E308</Method></TristimulusSpec>
    <PhysicalAttributes><TargetType>Spec target</TargetType></PhysicalAttributes>
  </ColorSpecification>
</ColorSpecificationCollection>)";
    const std::string file_information =
        "<FileInformation><Creator>Lab</Creator><CreationDate>2023-04-02</CreationDate>"
        "<Description>Brand colours</Description><Comment>draft</Comment>"
        "<Tag Name=\"customer\" Value=\"ACME\"/><Tag Name=\"no value\"/></FileInformation>";
    std::string xml = cxf3(objects);
    // The block has to stand before the Resources element, and the search relies on cxf3 writing
    // that tag without prefix or attributes. If the tag were not found, find would give npos and
    // insert would throw std::out_of_range.
    xml.insert(xml.find("<Resources>"), file_information);

    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, xml), "");

    EXPECT_EQ(s(document.creator), "Lab");
    EXPECT_EQ(s(document.creation_date), "2023-04-02");
    EXPECT_EQ(s(document.description), "Brand colours");
    EXPECT_EQ(s(document.comment), "draft");
    // The tag "no value" has no Value attribute and is left out here, which keeps names and values
    // paired by index. Tags of an object's TagCollection behave differently: "unit" below is kept
    // with an empty value.
    ASSERT_EQ(document.tag_names.size(), 1);
    EXPECT_EQ(s(document.tag_names[0]), "customer");
    EXPECT_EQ(s(document.tag_values[0]), "ACME");

    const Cxf_object& o = only_object(document);
    EXPECT_EQ(s(o.object_type), "Standard");
    EXPECT_EQ(s(o.name), "Orange 021");
    EXPECT_EQ(s(o.id), "s1");
    EXPECT_EQ(s(o.guid), "{1234}");
    EXPECT_EQ(s(o.creation_date), "2023-04-01T10:00:00Z");
    EXPECT_EQ(s(o.comment), "press check");

    ASSERT_EQ(o.color_values.spectra.size(), 1);
    const Cxf_spectrum& spectrum = o.color_values.spectra[0];
    EXPECT_EQ(s(spectrum.element_name), "");  // written without prefix
    EXPECT_EQ(s(spectrum.name), "M1");
    EXPECT_EQ(s(spectrum.color_specification), "cs1");
    EXPECT_EQ(s(spectrum.measure_date), "2023-04-01");
    EXPECT_EQ(spectrum.start_wl, 400.0F);
    ASSERT_EQ(spectrum.values.size(), 3);
    // 0.3 has no exact binary form, so this equality holds only when the text converts to the same
    // nearest float as the literal. The same goes for the differences such as 0.1 and 1.2 further
    // down.
    EXPECT_EQ(spectrum.values[2], 0.3F);
    EXPECT_EQ(s(o.color_values.lab_color_specification), "cs1");
    EXPECT_EQ(o.color_values.lab_b, 68.25F);
    EXPECT_EQ(s(o.color_values.srgb_color_specification), "srgb");
    EXPECT_EQ(o.color_values.srgb_g, 102);

    const Cxf_color_difference& d = o.color_difference;
    EXPECT_EQ(s(d.delta_name), "vs std");
    EXPECT_EQ(s(d.delta_standard_ref), "s0");
    EXPECT_EQ(d.dl, 0.5F);
    EXPECT_EQ(d.da, -0.25F);
    EXPECT_EQ(d.dh, 0.1F);
    EXPECT_EQ(d.de, 1.2F);
    // The LRatio attributes are held as text, not as numbers, which is why "2:1" survives whole.
    // Each kind of difference has its own, and dE94, written without one, stays empty.
    EXPECT_EQ(s(d.de_lratio), "2");
    EXPECT_EQ(d.de2000, 0.9F);
    EXPECT_EQ(s(d.de94_lratio), "");
    EXPECT_EQ(s(d.decmc_lratio), "2:1");
    EXPECT_EQ(s(d.custom_name), "custom");
    // Each DeltaValue element makes a record, whether or not it has text, so the empty one still
    // counts. An empty L, in contrast, leaves its field as it was.
    ASSERT_EQ(d.custom_values.size(), 2);
    EXPECT_EQ(s(d.custom_values[0].label), "dX");
    EXPECT_EQ(d.custom_values[0].value, 0.7F);
    EXPECT_EQ(d.custom_values[1].value, 0.0F);  // an empty DeltaValue stores 0

    const Cxf_physical_attributes& p = o.physical_attributes;
    EXPECT_EQ(s(p.target_type), "Patch");
    // The recipe further down in the document has a Substrate of its own, "paper". Finding
    // "Coated" here shows that the later element did not overwrite the object's attribute.
    EXPECT_EQ(s(p.substrate_type), "Coated");
    // Quantity stays text with its units beside it, unlike Gloss, whose leading number is
    // converted.
    EXPECT_EQ(s(p.quantity), "100");
    EXPECT_EQ(s(p.quantity_units), "TINT PERCENT");
    EXPECT_EQ(s(p.width), "10mm");
    EXPECT_EQ(s(p.opacity), "opaque");
    // String and value attributes go to separate lists, so the three custom attributes of the
    // document appear as one here and two below, and an index in one list says nothing about the
    // other.
    ASSERT_EQ(p.custom_attributes.size(), 1);
    EXPECT_EQ(s(p.custom_attributes[0].value), "Offset");
    ASSERT_EQ(p.custom_values.size(), 2);
    EXPECT_EQ(s(p.custom_values[0].label), "speed");
    EXPECT_EQ(p.custom_values[0].value, 12000.0F);
    EXPECT_EQ(p.custom_values[1].value, 0.0F);  // an empty CustomAttributeValue stores 0

    const Cxf_device_values& v = o.device_values;
    EXPECT_EQ(s(v.html), "#FF6600");
    EXPECT_EQ(s(v.html_name), "orange");
    EXPECT_EQ(s(v.cmyk_color_specification), "cmyk");
    // Read cyan, magenta, yellow, black; held yellow, magenta, cyan, black.
    EXPECT_EQ(v.cmyk.yellow, 30.0F);
    EXPECT_EQ(v.cmyk.magenta, 20.0F);
    EXPECT_EQ(v.cmyk.cyan, 10.0F);
    EXPECT_EQ(v.cmyk.black, 40.0F);
    // The two CMYK elements use different numbers, 10 to 40 and 1 to 4, so a value written to the
    // wrong one of the two records would be noticed.
    EXPECT_EQ(v.cmyk_plus_n.cyan, 1.0F);
    EXPECT_EQ(v.cmyk_plus_n.black, 4.0F);
    // The second SpotColor has no Name but still gets a record. Its empty name also shows that the
    // first one's name was not carried over.
    ASSERT_EQ(v.spot_percentages.size(), 2);
    EXPECT_EQ(s(v.spot_percentages[0].name), "Orange 021");
    EXPECT_EQ(v.spot_percentages[0].percentage, 80.0F);
    EXPECT_EQ(s(v.spot_percentages[1].name), "");
    EXPECT_EQ(s(v.recipe.units), "g");
    EXPECT_EQ(s(v.recipe.comments), "mix");
    EXPECT_EQ(s(v.recipe.process), "offset");
    ASSERT_EQ(v.recipe.tags.size(), 1);
    EXPECT_EQ(s(v.recipe.tags[0].value), "7");
    ASSERT_EQ(v.recipe.colorants.size(), 2);
    EXPECT_EQ(s(v.recipe.colorants[0].id), "c1");
    // "TRUE" in capitals counts as set, and the second colorant, which has no isBase attribute,
    // reads as 0.
    EXPECT_EQ(v.recipe.colorants[0].is_base, 1);
    EXPECT_EQ(s(v.recipe.colorants[0].part_number), "WR-1");
    EXPECT_EQ(v.recipe.colorants[0].density, 1.4F);
    EXPECT_EQ(v.recipe.colorants[1].is_base, 0);
    EXPECT_EQ(v.recipe.colorants[1].value, 37.5F);

    ASSERT_EQ(o.tag_collections.size(), 1);
    EXPECT_EQ(s(o.tag_collections[0].name), "press");
    ASSERT_EQ(o.tag_collections[0].tags.size(), 2);
    EXPECT_EQ(s(o.tag_collections[0].tags[1].name), "unit");
    EXPECT_EQ(s(o.tag_collections[0].tags[1].value), "");

    ASSERT_EQ(document.color_specs.size(), 1);
    const Cxf_color_spec& c = document.color_specs[0];
    EXPECT_EQ(s(c.id), "cs1");
    EXPECT_EQ(s(c.measurement_type), "Spectrum_Reflectance");
    EXPECT_EQ(c.illumination_angle, 45.0F);
    EXPECT_EQ(c.start_wl, 400.0F);
    EXPECT_EQ(c.increment, 20.0F);
    EXPECT_EQ(s(c.calibration_standard), "XRGA");
    EXPECT_EQ(s(c.backing), "White");
    EXPECT_EQ(s(c.serial_number), "42");
    EXPECT_EQ(s(c.device_filter), "M2");
    EXPECT_EQ(s(c.filter_description), "UV cut");
    EXPECT_EQ(s(c.illuminant), "D50");
    EXPECT_EQ(s(c.observer), "2_Degree");
    EXPECT_EQ(s(c.method), "E308");
    // The ColorSpecification's physical attributes are its own, not the object's.
    EXPECT_EQ(s(c.physical_attributes.target_type), "Spec target");
    EXPECT_EQ(s(o.physical_attributes.target_type), "Patch");

    // The mode stays at none because the object's collection is called "press", not "Location",
    // and the document has no colour page; those are the two things that change the mode in the
    // tests below.
    EXPECT_EQ(document.import_mode, cxf_import_none);
    // The current pointers are working state that tells the handlers which record is open. After
    // the walk all three must be null again, since a pointer left behind would refer to a record
    // whose element is already closed.
    EXPECT_EQ(document.current_object, nullptr);
    EXPECT_EQ(document.current_color_spec, nullptr);
    EXPECT_EQ(document.current_physical_attributes, nullptr);
}

TEST(Cxf3Handlers, MatchNamesWhateverPrefixTheDocumentChose)
{
    // The core namespace is bound to a prefix here, and nothing uses the default namespace. The
    // names can then match only through the namespace and the local part of the name, not through
    // the tag as written.
    const std::string xml = "<cc:CxF xmlns:cc=\"" + cxf_test::core_ns +
                            "\"><cc:Resources><cc:ObjectCollection><cc:Object Id=\"o1\" Name=\"n\">"
                            "<cc:ColorValues><cc:ReflectanceSpectrum>1 2</cc:ReflectanceSpectrum>"
                            "<cc:ColorCIELab ColorSpecification=\"x\"><cc:L>50</cc:L></cc:ColorCIELab></cc:ColorValues>"
                            "</cc:Object></cc:ObjectCollection></cc:Resources></cc:CxF>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, xml), "");
    const Cxf_object& o = only_object(document);
    EXPECT_EQ(o.color_values.lab_l, 50.0F);
    ASSERT_EQ(o.color_values.spectra.size(), 1);
    // A spectrum with a prefix records its local element name, whereas the document above, written
    // without one, leaves this field empty. Code that reads element_name must expect both.
    EXPECT_EQ(s(o.color_values.spectra[0].element_name), "ReflectanceSpectrum");
}

TEST(Cxf3Handlers, KeepSpectraOfValuesOnlyAndUpToTheReadingLimit)
{
    // Builds the text "0 1 2 " and so on, so the value at index i is i itself. A dropped or
    // shifted value is then visible from a single element.
    const auto values_from = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += std::to_string(i) + " ";
        }
        return text;
    };
    // Four spectra go in: one without values, one of 401 values, one with a blank StartWL, and one
    // two values over the reading limit.
    const std::string content =
        "<ColorValues><ReflectanceSpectrum Name=\"empty\"></ReflectanceSpectrum>"
        "<ReflectanceSpectrum Name=\"long\">" +
        values_from(401) +
        "</ReflectanceSpectrum>"
        "<ReflectanceSpectrum Name=\"blank start\" StartWL=\"\">0.5</ReflectanceSpectrum>"
        "<ReflectanceSpectrum Name=\"too long\">" +
        values_from(cxf_spectrum_read_limit + 2) + "</ReflectanceSpectrum></ColorValues>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, one_object(content)), "");
    const Cxf_list<Cxf_spectrum>& spectra = only_object(document).color_values.spectra;
    // The spectrum without values is dropped, so the others move up: "long" is at 0, "blank start"
    // at 1 and "too long" at 2.
    ASSERT_EQ(spectra.size(), 3);
    EXPECT_EQ(s(spectra[0].name), "long");
    ASSERT_EQ(spectra[0].values.size(), 401);  // every value: the import resamples it
    // 401 values run from 0 to 400, so the last index holds 400.
    EXPECT_EQ(spectra[0].values[400], 400.0F);
    EXPECT_FALSE(spectra[0].cut);
    // A StartWL that is present but empty reads as 0, and the spectrum is kept for its one value.
    EXPECT_EQ(spectra[1].start_wl, 0.0F);
    EXPECT_EQ(spectra[1].values.size(), 1);
    // Values past the limit are discarded and the flag records it, so that a shortened spectrum
    // can be told from one that ends exactly there. The two surplus values are what sets the flag
    // here.
    EXPECT_EQ(spectra[2].values.size(), cxf_spectrum_read_limit);
    EXPECT_TRUE(spectra[2].cut);
}

// ---- Objects: the index, the SPI/SPE split and target names.

TEST(Cxf3Handlers, KeepTheFirstObjectOfAnId)
{
    const std::string objects =
        "<ObjectCollection>"
        "<Object Id=\"a\" Name=\"first\"/><Object Id=\"a\" Name=\"second\"/>"
        "<Object Name=\"no id 1\"/><Object Name=\"no id 2\"/><Object Id=\"b\" Name=\"b\"/>"
        "</ObjectCollection>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, cxf3(objects)), "");
    // Five objects give three. The second "a" is dropped, and so is "no id 2": objects without an
    // Id share the same empty one, so only the first of them is kept.
    ASSERT_EQ(document.objects.count(), 3);
    EXPECT_EQ(s(document.objects.objects[0].name), "first");
    EXPECT_EQ(s(document.objects.objects[1].name), "no id 1");
    EXPECT_EQ(s(document.objects.objects[2].name), "b");
}

TEST(Cxf3Handlers, SplitAnObjectMeasuredWithAndWithoutSpecularComponent)
{
    // The split applies to this exact pattern: a first spectrum without a name followed by one
    // named "SPI/SPE". They have two and three values, so the checks can tell which one stayed.
    const char* both =
        "<ColorValues><ReflectanceSpectrum>1 2</ReflectanceSpectrum>"
        "<ReflectanceSpectrum Name=\"SPI/SPE\">3 4 5</ReflectanceSpectrum></ColorValues>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, one_object(both, "Id=\"p1\" Name=\"Patch 1\"")), "");
    ASSERT_EQ(document.objects.count(), 2);
    const Cxf_object& plain = document.objects.objects[0];
    const Cxf_object& split = document.objects.objects[1];
    EXPECT_EQ(s(plain.id), "p1");
    ASSERT_EQ(plain.color_values.spectra.size(), 1);
    EXPECT_EQ(plain.color_values.spectra[0].values.size(), 2);
    // The suffix goes on both the id and the name. The new id is what lets the second object stand
    // beside the first, since objects with equal ids are not both kept.
    EXPECT_EQ(s(split.id), "p1_SPI/SPE");
    EXPECT_EQ(s(split.name), "Patch 1_SPI/SPE");
    ASSERT_EQ(split.color_values.spectra.size(), 1);
    EXPECT_EQ(s(split.color_values.spectra[0].name), "SPI/SPE");
    String_desc id(dsc_type_w);
    dsc_assign_cstr_w(&id, u"p1_SPI/SPE");
    // Comparing addresses shows that the split object is entered in the index under its new id and
    // is the very object in the list, not merely an equal copy.
    EXPECT_EQ(document.objects.find(&id), &split);

    // Any other pair of spectra stays on one object.
    Cxf_document other;
    // Here the first spectrum has a name, "M0", and that alone prevents the split although the
    // second is still called "SPI/SPE".
    const char* named =
        "<ColorValues><ReflectanceSpectrum Name=\"M0\">1</ReflectanceSpectrum>"
        "<ReflectanceSpectrum Name=\"SPI/SPE\">3</ReflectanceSpectrum></ColorValues>";
    ASSERT_EQ(walk_cxf3(other, one_object(named)), "");
    EXPECT_EQ(only_object(other).color_values.spectra.size(), 2);
}

TEST(Cxf3Handlers, LeaveAnEarlierObjectWholeWhenASplitObjectRepeatsItsId)
{
    // Both objects have the id "p1", and the later one has the pattern that splits. Its plain half
    // is dropped as a repeat, but its other half gets the new id "p1_SPI/SPE" and is kept.
    const std::string objects =
        "<ObjectCollection>"
        "<Object Id=\"p1\" Name=\"earlier\"><ColorValues><ReflectanceSpectrum Name=\"A\">1</ReflectanceSpectrum>"
        "<ReflectanceSpectrum Name=\"B\">2</ReflectanceSpectrum></ColorValues></Object>"
        "<Object Id=\"p1\" Name=\"later\"><ColorValues><ReflectanceSpectrum>3</ReflectanceSpectrum>"
        "<ReflectanceSpectrum Name=\"SPI/SPE\">4</ReflectanceSpectrum></ColorValues></Object>"
        "</ObjectCollection>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, cxf3(objects)), "");
    ASSERT_EQ(document.objects.count(), 2);
    EXPECT_EQ(s(document.objects.objects[0].name), "earlier");
    // The earlier object must still have both spectra. If the split looked up its source by id, it
    // would find this object and take the second spectrum from it instead of from the later one.
    EXPECT_EQ(document.objects.objects[0].color_values.spectra.size(), 2);
    EXPECT_EQ(s(document.objects.objects[1].id), "p1_SPI/SPE");
}

TEST(Cxf3Handlers, NameTargetsAfterTheirLocation)
{
    // The objects cover four cases: no location at all, a full one, one with a missing and an
    // unreadable tag, and a collection whose name differs from "Location" only in case. The second
    // target has no ObjectType, so the renaming depends on the collection and not on the type.
    const std::string objects =
        "<ObjectCollection>"
        "<Object Id=\"before\" Name=\"kept\"/>"
        "<Object Id=\"t1\" Name=\"target\" ObjectType=\"Target\"><TagCollection Name=\"Location\">"
        "<Tag Name=\"Page\" Value=\"2\"/><Tag Name=\"Row\" Value=\"5\"/><Tag Name=\"Column\" Value=\"7\"/>"
        "</TagCollection></Object>"
        "<Object Id=\"t2\" Name=\"target\"><TagCollection Name=\"Location\">"
        "<Tag Name=\"Column\" Value=\"3\"/><Tag Name=\"Row\" Value=\"x\"/></TagCollection></Object>"
        "<Object Id=\"t3\" Name=\"elsewhere\"><TagCollection Name=\"location\"/></Object>"
        "</ObjectCollection>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, cxf3(objects)), "");
    // The mode belongs to the whole document, so it is set although two of the four objects have
    // no collection that counts as a location.
    EXPECT_EQ(document.import_mode, cxf_import_targets);
    ASSERT_EQ(document.objects.count(), 4);
    EXPECT_EQ(s(document.objects.objects[0].name), "kept");
    // The Page, Row and Column values 2, 5 and 7 replace the name "target" altogether.
    EXPECT_EQ(s(document.objects.objects[1].name), "P2 R5 C7");
    // Page is missing and Row holds "x", and both become 0, while Column gives 3. The tags come in
    // the order Column, Row, yet the name always runs page, row, column.
    EXPECT_EQ(s(document.objects.objects[2].name), "P0 R0 C3");
    // The lower-case "location" does not match, so this object keeps its own name.
    EXPECT_EQ(s(document.objects.objects[3].name), "elsewhere");
}

// ---- Spot-ink characterisation.

TEST(Cxf3Handlers, KeepMeasurementsInTintOrderInBothEditions)
{
    // A template: {p} stands for the namespace prefix, so both editions get the same measurements.
    // They come out of order, 100, 0, 50, with a second 50 at the end, to exercise both the
    // sorting and the handling of a repeated tint.
    const char* measurements =
        "<{p}:MeasurementSet Background=\"Substrate\">"
        "<{p}:Measurement TintLevel=\"100\" ObjectRef=\"o100\" ReflectanceSpectrumName=\"M1\"/>"
        "<{p}:Measurement TintLevel=\"0\" ObjectRef=\"o0\"/>"
        "<{p}:Measurement TintLevel=\"50\" ObjectRef=\"o50\"/>"
        "<{p}:Measurement TintLevel=\"50\" ObjectRef=\"again\"/>"
        "</{p}:MeasurementSet>";
    const auto with_prefix = [&](const std::string& p) {
        std::string text = measurements;
        // Each round searches from the beginning again, which ends because the inserted prefix
        // never contains "{p}" itself.
        for (std::size_t at = text.find("{p}"); at != std::string::npos; at = text.find("{p}")) {
            text.replace(at, 3, p);
        }
        return text;
    };
    const std::string first =
        "<sic:SpotInkCharacterisation SpotInkName=\"Orange\" SubstrateName=\"Paper\" "
        "SubstrateType=\"Coated\" InventoryID=\"7\" PrintProcess=\"Offset\" SurfaceFinish=\"Matte\">" +
        with_prefix("sic") + "</sic:SpotInkCharacterisation>";
    // In this edition the ink's attributes and measurements sit on a SpotInkCharacterisationSet
    // inside the outer element, whereas the first edition has them on the outer element. Both must
    // lead to the same kind of entry.
    const std::string third = "<sic3:SpotInkCharacterisation><sic3:SpotInkCharacterisationSet SpotInkName=\"Blue\">" +
                              with_prefix("sic3") + "</sic3:SpotInkCharacterisationSet></sic3:SpotInkCharacterisation>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, cxf3("", first + third)), "");
    ASSERT_EQ(document.ink_entries.size(), 2);
    const Cxf_ink_entry& orange = document.ink_entries[0];
    EXPECT_EQ(s(orange.spot_ink_name), "Orange");
    EXPECT_EQ(s(orange.substrate_name), "Paper");
    EXPECT_EQ(s(orange.inventory_id), "7");
    EXPECT_EQ(s(orange.surface_finish), "Matte");
    EXPECT_EQ(s(document.ink_entries[1].spot_ink_name), "Blue");
    for (const Cxf_ink_entry& entry : document.ink_entries) {
        ASSERT_EQ(entry.measurement_sets.size(), 1);
        const Cxf_measurement_set& set = entry.measurement_sets[0];
        EXPECT_EQ(s(set.background), "Substrate");
        // Four measurements become three. The second at tint 50 is dropped, as the reference "o50"
        // below shows: "again" does not replace it.
        ASSERT_EQ(set.measurements.size(), 3);
        EXPECT_EQ(s(set.measurements[0].object_ref), "o0");
        EXPECT_EQ(s(set.measurements[1].object_ref), "o50");
        EXPECT_EQ(s(set.measurements[2].object_ref), "o100");
        // The measurement with tint 100 came first and ends last; its spectrum name must have
        // moved along with it.
        EXPECT_EQ(s(set.measurements[2].reflectance_spectrum_name), "M1");
    }
}

// ---- Quality control.

TEST(Cxf3Handlers, ReadTolerancesWithTheirDefaults)
{
    // The repeated set at the end carries a tolerance set called "dropped". That makes it visible
    // if the contents of a rejected set were added to the first one.
    const std::string qc =
        "<qc:QualityControl><qc:QCSet Name=\"brand\" StandardRef=\"s1\">"
        "<qc:ToleranceSet Name=\"t\" ColorSpecification=\"cs1\"><qc:CIELabTolerances>"
        "<qc:dETol>2.5</qc:dETol><qc:dE2000Tol LRatio=\"2\">1.5</qc:dE2000Tol><qc:dEcmcTol LRatio=\"\">3</qc:dEcmcTol>"
        "<qc:dE94Tol></qc:dE94Tol><qc:dLTol min=\"-1\" max=\"1.5\"/><qc:dHTol max=\"2\"/>"
        "</qc:CIELabTolerances><qc:CustomTolerances><qc:Tol Label=\"dX\"><qc:min>-0.5</qc:min><qc:max>0.5</qc:max></qc:Tol>"
        "</qc:CustomTolerances></qc:ToleranceSet><qc:SampleSet/></qc:QCSet>"
        "<qc:QCSet Name=\"brand\" StandardRef=\"s1\"><qc:ToleranceSet Name=\"dropped\"/></qc:QCSet>"
        "<qc:QCSet Name=\"brand\" StandardRef=\"s2\"/></qc:QualityControl>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, cxf3("", qc)), "");
    ASSERT_EQ(document.qc_sets.size(), 2);  // the repeated Name and StandardRef is dropped
    EXPECT_EQ(s(document.qc_sets[1].standard_ref), "s2");
    // One tolerance set, not two: the children of the repeated QCSet are passed over together with
    // it.
    ASSERT_EQ(document.qc_sets[0].tolerance_sets.size(), 1);
    const Cxf_tolerance_set& set = document.qc_sets[0].tolerance_sets[0];
    EXPECT_EQ(s(set.color_specification), "cs1");

    struct Expected {
        const char* name;
        // The kind decides what the two numbers mean. For a limit, the first is the allowed value
        // and the second the LRatio, so dE2000Tol is 1.5 and 2; for a range they are minimum and
        // maximum, so dLTol is -1 and 1.5.
        std::int32_t kind;
        float first;
        float second;
    };
    const Expected expected[] = {
        {"dETol", cxf_tolerance_limit, 2.5F, 1.0F},  // no LRatio: 1.0
        {"dE2000Tol", cxf_tolerance_limit, 1.5F, 2.0F},
        {"dEcmcTol", cxf_tolerance_limit, 3.0F, 1.0F},  // an empty LRatio: 1.0
        {"dE94Tol", cxf_tolerance_limit, 0.0F, 1.0F},   // no value: 0
        {"dLTol", cxf_tolerance_range, -1.0F, 1.5F},
        {"dHTol", cxf_tolerance_range, 0.0F, 2.0F},  // no min: 0
    };
    // The sizes must agree before the loop, because it uses the same index for both lists. The
    // order is that of the document.
    ASSERT_EQ(set.tolerances.size(), static_cast<std::int32_t>(std::size(expected)));
    for (std::int32_t i = 0; i < set.tolerances.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(s(set.tolerances[i].name), expected[i].name);
        EXPECT_EQ(set.tolerances[i].kind, expected[i].kind);
        EXPECT_EQ(set.tolerances[i].first, expected[i].first);
        EXPECT_EQ(set.tolerances[i].second, expected[i].second);
    }
    // Custom tolerances give min and max as child elements, while the CIELab ranges above give
    // them as attributes, so these two numbers arrive by a different route.
    ASSERT_EQ(set.custom_tolerances.size(), 1);
    EXPECT_EQ(s(set.custom_tolerances[0].label), "dX");
    EXPECT_EQ(set.custom_tolerances[0].min, -0.5F);
    EXPECT_EQ(set.custom_tolerances[0].max, 0.5F);
}

// ---- Colour pages and PantoneLive.

std::string color_page(const char* name_attribute)
{
    // The attribute is inserted as it stands, so an empty argument yields a page with no Name at
    // all. That is a different case from Name="", and the table below has both.
    return std::string("<cp:ColorPage ") + name_attribute +
           "><cp:Page Name=\"Inks\"><cp:Row><cp:Obj Id=\"b\"/><cp:Obj Id=\"a\"/><cp:Obj/></cp:Row></cp:Page>"
           "<cp:Page Name=\"Trials\"/><cp:Page Name=\"Targets\"/><cp:Page Name=\"trials\"/></cp:ColorPage>";
}

TEST(Cxf3Handlers, ReadColourPagesAndDropTrialPagesOfPalettes)
{
    struct Case {
        const char* name_attribute;
        const char* document_name;
        std::vector<std::string> pages;
    };
    // Only the name "ifs PALETTES" loses pages: "Trials" and "Targets" go, and the lower-case
    // "trials" stays, so the names of these pages are compared with regard to case. "Brand" keeps
    // all four.
    const Case cases[] = {
        {"", "0", {"Inks", "Trials", "Targets", "trials"}},
        {"Name=\"\"", "0", {"Inks", "Trials", "Targets", "trials"}},
        {"Name=\"Brand\"", "Brand", {"Inks", "Trials", "Targets", "trials"}},
        {"Name=\"ifs PALETTES\"", "ifs PALETTES", {"Inks", "trials"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_attribute);
        Cxf_document document;
        // A name is set beforehand so that the result shows it being replaced. With a missing or
        // empty Name attribute the document ends up called "0", not "file name".
        dsc_assign_cstr_w(&document.name, u"file name");
        ASSERT_EQ(walk_cxf3(document, cxf3("", color_page(c.name_attribute))), "");
        EXPECT_EQ(s(document.name), c.document_name);
        EXPECT_EQ(document.import_mode, cxf_import_color_page);
        std::vector<std::string> pages;
        // Pages are stored as ink entries, with the page name in spot_ink_name; code that goes
        // through the entries needs import_mode to tell the two uses apart.
        for (const Cxf_ink_entry& page : document.ink_entries) {
            pages.push_back(s(page.spot_ink_name));
        }
        EXPECT_EQ(pages, c.pages);
        // Rows keep their patches as they came, at tint 0, on the substrate.
        const Cxf_measurement_set& row = document.ink_entries[0].measurement_sets[0];
        EXPECT_EQ(s(row.background), "Substrate");
        // All three patches have tint 0 and all are kept, even the one without an Id. A
        // measurement set of a spot ink would keep just the first of them, so rows must not go
        // through that tint-ordered insertion. "b" before "a" shows that they are not sorted
        // either.
        ASSERT_EQ(row.measurements.size(), 3);
        EXPECT_EQ(s(row.measurements[0].object_ref), "b");
        EXPECT_EQ(s(row.measurements[1].object_ref), "a");
        EXPECT_EQ(s(row.measurements[2].object_ref), "");
        EXPECT_EQ(row.measurements[0].tint_level, 0.0F);
    }
}

TEST(Cxf3Handlers, StoreTheLastPantoneLiveColourOfARef)
{
    const std::string live =
        "<plv1:PantoneLive><plv1:PLLibrary>"
        "<plv1:PLColor ref=\"o1\" Tint=\"50\"><plv1:MasterStandard name=\"first\"/></plv1:PLColor>"
        "<plv1:PLColor ref=\"o1\" Tint=\"100\"><plv1:MasterStandard name=\"Orange\"/><plv1:Substrate name=\"Coated\"/>"
        "<plv1:PrintingCondition name=\"Offset\"/><plv1:Finish name=\"Gloss\"/>"
        "<plv1:WorkingStandard name=\"ignored\"/></plv1:PLColor>"
        "<plv1:PLColor ref=\"o2\"/><plv1:PLColor ref=\"o3\" Tint=\"\"/>"
        "</plv1:PLLibrary></plv1:PantoneLive>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, cxf3("", live)), "");
    // Four colours with three different refs: the two for "o1" share one place.
    EXPECT_EQ(document.pl_colors.count(), 3);
    Cxf_pl_color color;
    ASSERT_EQ(document.pl_colors.lookup(&text_test::W(u"o1"), &color), 1);
    // The second "o1" replaces the first as a whole, so its tint is 100 and not 50, and its master
    // standard is "Orange". Its WorkingStandard child does not disturb the fields checked here.
    EXPECT_EQ(color.tint, 100.0F);
    EXPECT_EQ(s(color.master_standard), "Orange");
    EXPECT_EQ(s(color.substrate), "Coated");
    EXPECT_EQ(s(color.printing_condition), "Offset");
    EXPECT_EQ(s(color.finish), "Gloss");
    ASSERT_EQ(document.pl_colors.lookup(&text_test::W(u"o2"), &color), 1);
    // `color` still held 100 from the lookup of "o1", so 0 here shows that the lookup overwrote
    // it. A missing Tint reads as 0, and so does the empty one of "o3".
    EXPECT_EQ(color.tint, 0.0F);
    ASSERT_EQ(document.pl_colors.lookup(&text_test::W(u"o3"), &color), 1);
    EXPECT_EQ(color.tint, 0.0F);
}

// ---- Documents that reach handlers without their record.

TEST(Cxf3Handlers, PassOverChildrenOfARootNamedLikeAnInnerElement)
{
    // Each document below consists of one bare element with no CxF wrapper around it, so the root
    // must declare the namespace it uses.
    const std::string qc = " xmlns:qc=\"" + cxf_test::qc_ns + "\"";
    const std::string sic = " xmlns:sic=\"" + cxf_test::sic_ns + "\"";
    const std::string cp = " xmlns:cp=\"" + cxf_test::cp_ns + "\"";
    const std::string pl = " xmlns:plv1=\"" + cxf_test::plv1_ns + "\"";
    const std::string core = " xmlns=\"" + cxf_test::core_ns + "\"";
    // Each root is an element that normally sits deeper. The records are built when such an
    // element is entered as a child, and the root itself builds none, so the children's handlers
    // run with no record to write into. The list goes through the nested element kinds, as a
    // handler that lacked the check for a missing record would fail only for its own kind.
    const std::string documents[] = {
        "<Object" + core +
            "><CreationDate>x</CreationDate><ColorValues><ColorCIELab><L>5</L></ColorCIELab>"
            "<ReflectanceSpectrum>1 2</ReflectanceSpectrum></ColorValues><TagCollection Name=\"Location\">"
            "<Tag Name=\"Page\" Value=\"1\"/></TagCollection><DeviceColorValues><ColorCMYKPlusN><SpotColor>"
            "<Name>a</Name></SpotColor></ColorCMYKPlusN><ColorRecipe><Colorant Name=\"c\"/></ColorRecipe>"
            "</DeviceColorValues><ColorDifferenceValues><DeltaCustom><DeltaValue>1</DeltaValue></DeltaCustom>"
            "</ColorDifferenceValues></Object>",
        "<ColorValues" + core +
            "><ColorCIELab><L>5</L></ColorCIELab><ColorSRGB><R>1</R></ColorSRGB>"
            "<ReflectanceSpectrum>1</ReflectanceSpectrum></ColorValues>",
        "<ColorCIELab" + core + "><L>5</L><A>1</A></ColorCIELab>",
        "<ColorSRGB" + core + "><R>5</R></ColorSRGB>",
        "<SpotColor" + core + "><Name>x</Name><Percentage>5</Percentage></SpotColor>",
        "<ColorCMYKPlusN" + core + "><Cyan>1</Cyan><SpotColor><Name>x</Name></SpotColor></ColorCMYKPlusN>",
        "<ColorCMYK" + core + "><Cyan>1</Cyan></ColorCMYK>",
        "<DeviceColorValues" + core + "><ColorHTML HTML=\"#000\"/><ColorCMYK/><ColorRecipe/></DeviceColorValues>",
        "<ColorRecipe" + core +
            "><Tag Name=\"a\" Value=\"b\"/><Process>p</Process><Colorant Name=\"c\">"
            "<Density>1</Density></Colorant></ColorRecipe>",
        "<Colorant" + core + "><PartNumber>p</PartNumber><Value>1</Value></Colorant>",
        "<TagCollection" + core + "><Tag Name=\"a\" Value=\"b\"/></TagCollection>",
        "<ColorDifferenceValues" + core +
            "><DeltaCIELab><dE>1</dE></DeltaCIELab><DeltaCustom/></ColorDifferenceValues>",
        "<DeltaCIELab" + core + "><dE LRatio=\"1\">1</dE><dL>1</dL></DeltaCIELab>",
        "<DeltaCustom" + core + "><DeltaValue>1</DeltaValue></DeltaCustom>",
        "<PhysicalAttributes" + core +
            "><TargetType>t</TargetType><Quantity>1</Quantity><Gloss>1</Gloss>"
            "<CustomAttributeString/><CustomAttributeValue>1</CustomAttributeValue></PhysicalAttributes>",
        "<MeasurementSpec" + core +
            "><MeasurementType>t</MeasurementType><WavelengthRange StartWL=\"1\"/>"
            "<BandpassCorrected>true</BandpassCorrected><Device><DeviceFilter>f</DeviceFilter></Device></MeasurementSpec>",
        "<SingleAngle" + core + "><IlluminationAngle>45</IlluminationAngle></SingleAngle>",
        "<TristimulusSpec" + core + "><Illuminant>D50</Illuminant></TristimulusSpec>",
        "<sic:SpotInkCharacterisation" + sic +
            "><sic:MeasurementSet><sic:Measurement/></sic:MeasurementSet>"
            "</sic:SpotInkCharacterisation>",
        "<sic:MeasurementSet" + sic + "><sic:Measurement TintLevel=\"5\"/></sic:MeasurementSet>",
        "<qc:QCSet" + qc +
            "><qc:ToleranceSet><qc:CIELabTolerances><qc:dETol>1</qc:dETol></qc:CIELabTolerances>"
            "</qc:ToleranceSet></qc:QCSet>",
        "<qc:ToleranceSet" + qc +
            "><qc:CIELabTolerances><qc:dETol>1</qc:dETol><qc:dLTol min=\"1\"/>"
            "</qc:CIELabTolerances><qc:CustomTolerances><qc:Tol><qc:min>1</qc:min></qc:Tol></qc:CustomTolerances>"
            "</qc:ToleranceSet>",
        "<qc:Tol" + qc + "><qc:min>1</qc:min><qc:max>2</qc:max></qc:Tol>",
        "<cp:Page" + cp + "><cp:Row><cp:Obj Id=\"x\"/></cp:Row></cp:Page>",
        "<cp:Row" + cp + "><cp:Obj Id=\"x\"/></cp:Row>",
        "<plv1:PLColor" + pl + "><plv1:Substrate name=\"x\"/></plv1:PLColor>",
    };
    for (const std::string& xml : documents) {
        SCOPED_TRACE(xml);
        Cxf_document document;
        ASSERT_EQ(walk_cxf3(document, xml), "");
        EXPECT_EQ(document.objects.count(), 0);
        EXPECT_EQ(document.color_specs.size(), 0);
        EXPECT_EQ(document.ink_entries.size(), 0);
        EXPECT_EQ(document.qc_sets.size(), 0);
        EXPECT_EQ(document.pl_colors.count(), 0);
        // The first document has a "Location" collection and two others have pages or rows;
        // without an object or a colour page around them they must not switch the mode.
        EXPECT_EQ(document.import_mode, cxf_import_none);
        EXPECT_EQ(document.current_physical_attributes, nullptr);
    }
}

// The outer object is still open when the inner one starts. The inner one must neither become the
// current record nor clear it on closing, or the rest of the outer object would be lost.
TEST(Cxf3Handlers, KeepTheRecordBeingReadWhenItsElementRecursesThroughTheRoot)
{
    // Under a root named Object, Resources is a child the root's pairs accept anywhere an Object is
    // read, so an Object can open inside an Object.
    const std::string xml = "<Object xmlns=\"" + cxf_test::core_ns +
                            "\"><Resources><ObjectCollection><Object Id=\"outer\"><Comment>kept</Comment>"
                            "<Resources><ObjectCollection><Object Id=\"inner\"/></ObjectCollection></Resources>"
                            "<CreationDate>after</CreationDate></Object></ObjectCollection></Resources></Object>";
    Cxf_document document;
    ASSERT_EQ(walk_cxf3(document, xml), "");
    const Cxf_object& o = only_object(document);
    // The single object is "outer": the inner one is passed over and not stored as a second
    // object.
    EXPECT_EQ(s(o.id), "outer");
    EXPECT_EQ(s(o.comment), "kept");
    // This element comes after the inner object has closed, so it reaches the outer record only if
    // the current pointer outlived that inner element. The Comment alone, read before it, would
    // not show this.
    EXPECT_EQ(s(o.creation_date), "after");
}

}  // namespace
