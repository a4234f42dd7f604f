// Importing spot-ink characterisation entries of CxF3 documents into spot-ink records: documents
// are read through the reading driver (Expat underneath) and imported as the spot-colour library
// imports them.
#include "color/cxf/cxf_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "color/cxf/cxf_instrument.h"
#include "color/cxf/cxf_queries.h"
#include "color/cxf/cxf_spot_ink_ops.h"
#include "color/cxf/cxf_reading.h"
#include "color/cxf/tests/cxf_test_support.h"

namespace {

using cxf_test::s;
using text_test::W;

// A reflectance of 31 samples from 400 nm, darker in the middle as `depth` grows.
std::string samples(float depth)
{
    // The curve is a parabola over the sample number: `middle` is 0 at j = 0 and j = 30 and 1 at j
    // = 15. With depth 1 the values run from 0.9 at both ends to 0.1 at the centre, which is 550
    // nm when the range starts at 400 in steps of 10. Depth 0 gives a flat 0.9, used as the paper.
    std::string text;
    for (int j = 0; j < 31; ++j) {
        const float middle = 1.0F - static_cast<float>((j - 15) * (j - 15)) / 225.0F;
        text += (j == 0 ? "" : " ") + std::to_string(0.9F - 0.8F * depth * middle);
    }
    return text;
}

// The id serves as both Name and Id, so a measurement can refer to the object by the same short
// text. `extra` is placed after the ColorValues element but still inside the object, which lets a
// test attach recipes or tag collections to it. `spec` has to be the Id of a colour specification
// in the same document.
std::string spectral_object(const std::string& id, float depth, const std::string& extra = "",
                            const std::string& spec = "CS1")
{
    return "<Object ObjectType=\"Standard\" Name=\"" + id + "\" Id=\"" + id +
           "\"><ColorValues><ReflectanceSpectrum ColorSpecification=\"" + spec + "\">" + samples(depth) +
           "</ReflectanceSpectrum></ColorValues>" + extra + "</Object>";
}

// The values are passed as text and written unchanged. The object refers to CSLab, which render()
// declares with D65 and the 10 degree observer and without a measurement specification, so nothing
// in it can serve as a spectrum.
std::string lab_object(const std::string& id, const std::string& l, const std::string& a, const std::string& b)
{
    return "<Object ObjectType=\"Standard\" Name=\"" + id + "\" Id=\"" + id +
           "\"><ColorValues><ColorCIELab ColorSpecification=\"CSLab\"><L>" + l + "</L><A>" + a + "</A><B>" + b +
           "</B></ColorCIELab></ColorValues></Object>";
}

// Each pair is a tint level in percent and the Id of the object measured at it. The reference is
// not checked here, so a test may name an object that does not exist, as the cases with "gone" do.
std::string measurements(const std::vector<std::pair<std::string, std::string>>& tint_and_ref)
{
    std::string text;
    for (const auto& [tint, ref] : tint_and_ref) {
        text += "<sic3:Measurement TintLevel=\"" + tint + "\" ObjectRef=\"" + ref + "\"/>";
    }
    return text;
}

// The parts of a spot-ink document; render() puts them in CxF3 order.
struct Ink_document {
    std::string creator = "Ink Lab 2.1";
    std::string description = "Press proof";
    std::string comment;
    std::string tags;
    // Together with the measurement sets below, these objects make a document that imports
    // strictly with status 1. The tests change one field at a time from this state, so a change of
    // the defaults reaches nearly all of them. The k objects are dark even at 0 %, since they
    // stand for the ink over process black.
    std::string objects = spectral_object("s0", 0.0F) + spectral_object("s50", 0.5F) + spectral_object("s100", 1.0F) +
                          spectral_object("k0", 0.9F) + spectral_object("k100", 0.95F);
    std::string device = "<Device><Model>i1Pro 2</Model></Device>";
    std::string geometry =
        "<GeometryChoice><SingleAngle><IlluminationAngle>45</IlluminationAngle>"
        "<MeasurementAngle>0</MeasurementAngle></SingleAngle></GeometryChoice>";
    // This must agree with samples(): 31 values from 400 nm in steps of 10 end at 700 nm. The
    // wavelength tests replace the whole element, or empty it to leave the range out.
    std::string wavelength_range = "<WavelengthRange StartWL=\"400\" Increment=\"10\"/>";
    std::string spec_extra;
    std::string ink_name = "Rubine";
    // A tint level lands in the slot of its tenth, so 0, 50 and 100 fill slots 0, 5 and 10 and
    // give the substrate mask 0x421. Replacing `objects` without adapting this list leaves
    // references to objects that are no longer there.
    std::string substrate_set = measurements({{"0", "s0"}, {"50", "s50"}, {"100", "s100"}});
    std::string black_set = measurements({{"0", "k0"}, {"100", "k100"}});
    bool with_substrate_set = true;
    bool with_black_set = true;
    std::string qc;

    // Texts are inserted without XML escaping, so a field must already be valid markup or plain
    // text free of special characters. Tests rely on this to pass whole elements through fields
    // such as `tags`, `qc` and `device`.
    std::string render() const
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CxF xmlns=\"" + cxf_test::core_ns +
                          "\" xmlns:sic3=\"" + cxf_test::sic3_ns + "\" xmlns:qc=\"" + cxf_test::qc_ns + "\">";
        xml += "<FileInformation><Creator>" + creator + "</Creator><Description>" + description + "</Description>";
        // An empty field leaves the element out altogether, so the import meets a document without
        // a comment and can fall back on the description.
        if (!comment.empty()) {
            xml += "<Comment>" + comment + "</Comment>";
        }
        xml += tags + "</FileInformation><Resources><ObjectCollection>" + objects + "</ObjectCollection>";
        // CS1 describes the spectra and takes its measurement details from the fields, whereas
        // CSLab is fixed and has tristimulus conditions alone. Both are written in any case, so
        // either kind of object can be used without further setup.
        xml +=
            "<ColorSpecificationCollection><ColorSpecification Id=\"CS1\"><TristimulusSpec>"
            "<Illuminant>D50</Illuminant><Observer>2_Degree</Observer><Method>E308</Method></TristimulusSpec>"
            "<MeasurementSpec><MeasurementType>Spectrum_Reflectance</MeasurementType>" +
            geometry + wavelength_range + spec_extra + device +
            "</MeasurementSpec></ColorSpecification>"
            "<ColorSpecification Id=\"CSLab\"><TristimulusSpec><Illuminant>D65</Illuminant>"
            "<Observer>10_Degree</Observer></TristimulusSpec></ColorSpecification>"
            "</ColorSpecificationCollection></Resources>";
        // There is a single characterisation set, so entry 0 is the one valid index in a rendered
        // document.
        xml += "<CustomResources><sic3:SpotInkCharacterisation><sic3:SpotInkCharacterisationSet SpotInkName=\"" +
               ink_name + "\" SubstrateName=\"Gloss coated\" InventoryID=\"INK-7\">";
        if (with_substrate_set) {
            xml += "<sic3:MeasurementSet Background=\"Substrate\">" + substrate_set + "</sic3:MeasurementSet>";
        }
        if (with_black_set) {
            xml += "<sic3:MeasurementSet Background=\"Process_Black\">" + black_set + "</sic3:MeasurementSet>";
        }
        xml += "</sic3:SpotInkCharacterisationSet></sic3:SpotInkCharacterisation>";
        if (!qc.empty()) {
            xml += "<qc:QualityControl>" + qc + "</qc:QualityControl>";
        }
        xml += "</CustomResources></CxF>";
        return xml;
    }
};

std::string tag(const std::string& name, const std::string& value)
{
    return "<Tag Name=\"" + name + "\" Value=\"" + value + "\"/>";
}

// A QC set for the solid "s100" under CS1 with the given CIELab and custom tolerances.
std::string qc_set(const std::string& lab_tolerances, const std::string& custom = "")
{
    // StandardRef ties the set to the object "s100", so it applies to documents whose solid is
    // that object. The custom block is left out when `custom` is empty, which keeps "no custom
    // tolerances" distinct from an empty list.
    return "<qc:QCSet Name=\"Rubine\" StandardRef=\"s100\"><qc:ToleranceSet Name=\"Press\" ColorSpecification=\"CS1\">"
           "<qc:CIELabTolerances>" +
           lab_tolerances + "</qc:CIELabTolerances>" +
           (custom.empty() ? "" : "<qc:CustomTolerances>" + custom + "</qc:CustomTolerances>") +
           "</qc:ToleranceSet></qc:QCSet>";
}

std::string custom_tolerance(const std::string& label, const std::string& max)
{
    return "<qc:Tol Label=\"" + label + "\"><qc:min>0</qc:min><qc:max>" + max + "</qc:max></qc:Tol>";
}

// ASSERT_TRUE returns from its function without a value, so it needs a void function; this is why
// reading is split from import(), which returns a result. A failed read is recorded as a fatal
// failure, but the caller goes on running with the document as it is.
void read_expecting_success(Cxf_document& document, const std::string& xml)
{
    const String_desc bytes = text_test::owned_n(xml);
    ASSERT_TRUE(cond_ok(cxf_document_read_buffer(document, &bytes)));
}

struct Imported {
    Cond_value status = 0;
    Cxf_spot_ink ink;
};

// The ink is handed back whatever the status, because several tests check what a failed import
// left in it. The defaults are the strict import without the Lab fallback, so a test has to ask
// for leniency.
Imported import(const Ink_document& source, bool strict = true, bool lab_fallback = false)
{
    Cxf_document document;
    read_expecting_success(document, source.render());
    Imported out;
    // Entry 0 goes into group 7. The status is 1 on success and one of the zazo_cxf codes
    // otherwise, so callers compare it with a value rather than treating it as a truth value.
    out.status = cxf_document_import_spot_ink(document, 0, 7, out.ink, strict, lab_fallback);
    return out;
}

TEST(CxfImport, ShippedSpotInkDocumentFillsTheRecord)
{
    Cxf_document document;
    const String_desc path = cxf_test::fixture_path("cxf3_spot_ink_qc.cxf");
    ASSERT_TRUE(cond_ok(cxf_document_read_file(document, &path)));
    Cxf_spot_ink ink;
    ASSERT_EQ(cxf_document_import_spot_ink(document, 0, 3, ink, true, false), 1U);

    EXPECT_EQ(s(ink.name), "Orange 021");
    EXPECT_EQ(ink.group, 3U);
    EXPECT_EQ(s(ink.inventory_id), "INK-021");
    EXPECT_EQ(s(ink.surface_finish), "Gloss");
    std::uint32_t substrate = 0;
    std::uint32_t black = 0;
    EXPECT_TRUE(cxf_spot_ink_substrate_mask(ink, &substrate));
    EXPECT_TRUE(cxf_spot_ink_black_mask(ink, &black));
    // Bits are slots of ten percent: 0, 50 and 100 % on the substrate set bits 0, 5 and 10, and 0
    // and 100 % over black set bits 0 and 10.
    EXPECT_EQ(substrate, (1U << 0) | (1U << 5) | (1U << 10));
    EXPECT_EQ(black, (1U << 0) | (1U << 10));
    EXPECT_GT(ink.lab_substrate[0].x, ink.lab_substrate[10].x);  // the paper is lighter than the solid
    EXPECT_EQ(ink.lab_only, 0U);
    EXPECT_EQ(s(ink.illuminant), "D50");
    EXPECT_EQ(s(ink.observer), "2_Degree");
    EXPECT_EQ(s(ink.method), "E308");

    // The placeholder description gives no comment; "Swkit_IgnorePatches" 5 drops slots 0 and 2.
    EXPECT_EQ(s(ink.description), "No description supplied");
    EXPECT_EQ(s(ink.comment), "");
    // All eleven slots are 0x7FF. The tag value 5 is binary 101, so bits 0 and 2 are cleared and
    // 0x7FA remains.
    EXPECT_EQ(cxf_spot_ink_certify_mask(ink), 0x7FFU & ~((1U << 0) | (1U << 2)));

    // The QC set's first CIELab tolerance, its LRatio overridden for the tool version that wrote it.
    EXPECT_EQ(s(ink.tolerance_key), "dE2000Tol");
    EXPECT_FLOAT_EQ(ink.tolerance, 2.0F);
    EXPECT_FLOAT_EQ(ink.lratio, 1.0F);
    EXPECT_FLOAT_EQ(ink.metameric_index, 1.2F);

    EXPECT_EQ(s(ink.model), "i1Pro 2");
    EXPECT_EQ(s(ink.manufacturer), "X-Rite");
    EXPECT_EQ(s(ink.geometry), "0.0/45.0");
    EXPECT_EQ(ink.measurement_count, 1);
}

TEST(CxfImport, EntryIndexOutsideTheListLeavesTheRecord)
{
    Cxf_document document;
    read_expecting_success(document, Ink_document{}.render());
    // The document has one entry, so -1 and 1 are the nearest indices on either side of the valid
    // 0. The group passed is 1 and a fresh record is used for each index, so a group still at 0
    // shows that the record was not touched before the index was checked.
    for (const std::int32_t index : {-1, 1}) {
        Cxf_spot_ink ink;
        EXPECT_EQ(cxf_document_import_spot_ink(document, index, 1, ink, false, false), zazo_cxf_err_no_color_present);
        EXPECT_EQ(s(ink.name), "");
        EXPECT_EQ(ink.group, 0U);
    }
}

TEST(CxfImport, ResultsOfStrictAndLenientImports)
{
    // There is no Lab object for 50 %, so the Lab cases also replace the measurement sets and keep
    // to 0 and 100 % on the substrate and 100 % over black.
    const std::string lab_objects =
        lab_object("s0", "95", "0", "-2") + lab_object("s100", "48", "70", "-5") + lab_object("k100", "12", "3", "1");
    struct Case {
        const char* what;
        Ink_document source;
        bool strict;
        bool lab_fallback;
        Cond_value status;
        std::uint32_t substrate_mask;
        std::uint32_t lab_only;
    };
    Ink_document only_black;
    only_black.with_substrate_set = false;
    Ink_document lab_only;
    lab_only.objects = lab_objects;
    lab_only.substrate_set = measurements({{"0", "s0"}, {"100", "s100"}});
    lab_only.black_set = measurements({{"100", "k100"}});
    Ink_document no_solid;
    no_solid.substrate_set = measurements({{"0", "s0"}, {"50", "s50"}});
    Ink_document missing_substrate_objects;
    // The black set still resolves here, so there is spectral data and the result is the missing
    // substrate patch. In `nothing_measured` neither set resolves, and the strict import reports
    // missing spectral data instead. The two documents pin down which status comes first.
    missing_substrate_objects.substrate_set = measurements({{"100", "gone"}});
    Ink_document nothing_measured;
    nothing_measured.substrate_set = measurements({{"100", "gone"}});
    nothing_measured.black_set = measurements({{"100", "gone"}});

    // 0x401 is slots 0 and 10, and 0x021 is slots 0 and 5. Lab values pass leniently with lab_only
    // left at 0; the strict import refuses them unless the fallback is allowed, and then sets
    // lab_only to 1. A missing solid fails the strict import, yet the patches read so far stay in
    // the record, which the mask 0x021 shows.
    const Case cases[] = {
        {"only Process_Black, lenient", only_black, false, false, zazo_cxf_no_substrate_patch, 0, 0},
        {"only Process_Black, strict", only_black, true, false, zazo_cxf_no_substrate_patch, 0, 0},
        {"Lab only, lenient", lab_only, false, false, 1, 0x401, 0},
        {"Lab only, strict", lab_only, true, false, zazo_cxf_no_spectral_data, 0, 0},
        {"Lab only, strict with fallback", lab_only, true, true, 1, 0x401, 1},
        {"no solid, strict", no_solid, true, false, zazo_cxf_no_solid_on_substrate, 0x021, 0},
        {"no solid, lenient", no_solid, false, false, 1, 0x021, 0},
        {"substrate objects missing, strict", missing_substrate_objects, true, false, zazo_cxf_no_substrate_patch, 0,
         0},
        {"nothing measured, strict", nothing_measured, true, false, zazo_cxf_no_spectral_data, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported got = import(c.source, c.strict, c.lab_fallback);
        EXPECT_EQ(got.status, c.status);
        // The mask starts at 0 because some cases end with no substrate patch at all. The return
        // value is dropped for the same reason: an empty record is an expected outcome here, and
        // the mask alone is compared.
        std::uint32_t mask = 0;
        static_cast<void>(cxf_spot_ink_substrate_mask(got.ink, &mask));
        EXPECT_EQ(mask, c.substrate_mask);
        EXPECT_EQ(got.ink.lab_only, c.lab_only);
    }

    // The Lab values are taken as they stand, over black too, and the failed entry kept nothing.
    const Imported lab = import(lab_only, false, false);
    EXPECT_FLOAT_EQ(lab.ink.lab_substrate[10].y, 70.0F);
    EXPECT_FLOAT_EQ(lab.ink.lab_black[10].x, 12.0F);
    EXPECT_TRUE(lab.ink.over_black[10]);
    EXPECT_EQ(s(import(only_black, false).ink.name), "");
}

// A red ink's reflectance: low up to orange, high in the red.
double red_reflectance(int nm)
{
    // A logistic step centred on 595 nm: the value is 0.47 there, about 0.04 at 495 nm and about
    // 0.90 at 695 nm. Being a function of the wavelength alone, it gives the same value at a
    // shared wavelength whichever step a document uses.
    return 0.04 + 0.86 / (1.0 + std::exp(-(nm - 595) / 10.0));
}

// Paper and the red solid as an instrument writes them, from 360 to 760 nm in steps of `step` nm.
Ink_document instrument_document(int step)
{
    std::string paper;
    std::string red;
    // The end is included, so a step of 1 gives 401 values and a step of 5 gives 81. The step has
    // to divide 400 for the last value to fall on 760 nm.
    for (int nm = 360; nm <= 760; nm += step) {
        // The reflectance stays below 1, so the text is a space, one digit, the point and four
        // decimals: seven characters and the terminator, well within the buffer.
        char value[16];
        std::snprintf(value, sizeof value, " %.4f", red_reflectance(nm));
        red += value;
        paper += " 0.9000";
    }
    Ink_document source;
    source.objects =
        "<Object ObjectType=\"Standard\" Name=\"Paper\" Id=\"A1\"><ColorValues><ReflectanceSpectrum "
        "ColorSpecification=\"CS1\">" +
        paper +
        "</ReflectanceSpectrum></ColorValues></Object>"
        "<Object ObjectType=\"Standard\" Name=\"Red\" Id=\"K1\"><ColorValues><ReflectanceSpectrum "
        "ColorSpecification=\"CS1\">" +
        red + "</ReflectanceSpectrum></ColorValues></Object>";
    source.wavelength_range = "<WavelengthRange StartWL=\"360\" Increment=\"" + std::to_string(step) + "\"/>";
    // The references follow the Ids A1 and K1, not the Names Paper and Red. The black set is
    // dropped because its default objects were replaced above; a strict import still succeeds
    // without it.
    source.substrate_set = measurements({{"0", "A1"}, {"100", "K1"}});
    source.with_black_set = false;
    return source;
}

// An instrument measuring every nanometre gives the colour it gives in 5 nm steps: the spectrum is
// resampled onto the samples the record keeps, not cut after its first hundred values.
TEST(CxfImport, SpectraOfA1NmInstrumentKeepTheirColour)
{
    const Imported fine = import(instrument_document(1));
    const Imported coarse = import(instrument_document(5));
    ASSERT_EQ(fine.status, 1U);
    ASSERT_EQ(coarse.status, 1U);
    // From 360 to 760 nm in steps of 5 makes 400 / 5 + 1 = 81 samples, so the 401 values were
    // brought to the coarser grid. The first hundred values alone would end at 459 nm, where this
    // ink reflects about 0.04, and the red would be lost; the a* and b* limits below catch that.
    EXPECT_EQ(fine.ink.spectra_substrate[10].samples(), 81);
    EXPECT_EQ(fine.ink.spectra_substrate[10].step(), 5.0F);
    const Float3 red = fine.ink.lab_substrate[10];
    EXPECT_NEAR(red.x, coarse.ink.lab_substrate[10].x, 0.01F);
    EXPECT_NEAR(red.y, coarse.ink.lab_substrate[10].y, 0.01F);
    EXPECT_NEAR(red.z, coarse.ink.lab_substrate[10].z, 0.01F);
    EXPECT_GT(red.y, 50.0F) << "a red, not a grey";
    EXPECT_GT(red.z, 30.0F);
}

// Spectra whose wavelengths give no colour, that are longer than the reading keeps, or whose colour
// no float holds, refuse the ink, strictly or not, rather than give it black or a wrong colour.
TEST(CxfImport, SpectraWithoutAColourRefuseTheInk)
{
    struct Case {
        const char* what;
        std::string wavelength_range;
        Cond_value status;
    };
    // Status 1 is a successful import. The sample values are the same in all rows, so the range
    // alone decides. A descending range is refused even though 700 down to 400 nm would cover
    // visible wavelengths, while a missing range is accepted with the default start and step.
    const Case cases[] = {
        {"as measured", "<WavelengthRange StartWL=\"400\" Increment=\"10\"/>", 1},
        {"no range: 380 nm in steps of 10", "", 1},
        {"increment 0", "<WavelengthRange StartWL=\"400\" Increment=\"0\"/>", zazo_cxf_bad_wavelengths},
        {"increment negative", "<WavelengthRange StartWL=\"700\" Increment=\"-10\"/>", zazo_cxf_bad_wavelengths},
        {"increment not a number", "<WavelengthRange StartWL=\"400\" Increment=\"ten\"/>", zazo_cxf_bad_wavelengths},
        {"increment of a micrometre", "<WavelengthRange StartWL=\"400\" Increment=\"0.001\"/>",
         zazo_cxf_bad_wavelengths},
        {"increment of 200 nm", "<WavelengthRange StartWL=\"400\" Increment=\"200\"/>", zazo_cxf_bad_wavelengths},
        {"start in the infrared", "<WavelengthRange StartWL=\"4000\" Increment=\"10\"/>", zazo_cxf_bad_wavelengths},
        {"start negative", "<WavelengthRange StartWL=\"-400\" Increment=\"10\"/>", zazo_cxf_bad_wavelengths},
    };
    for (const Case& c : cases) {
        Ink_document source;
        source.wavelength_range = c.wavelength_range;
        // Leniency forgives missing patches but not wavelengths that give no colour, so both modes
        // must return the same status.
        for (const bool strict : {true, false}) {
            const Imported got = import(source, strict);
            EXPECT_EQ(got.status, c.status) << c.what << (strict ? ", strict" : ", lenient");
            EXPECT_EQ(s(got.ink.name), "Rubine") << c.what;  // the message names it
            EXPECT_EQ(cxf_ink_refused(got.status), c.status != 1) << c.what;
        }
    }

    std::string too_long;
    // The loop includes the limit, so the object holds exactly one value more than the reading
    // keeps. The text follows the constant and stays one too long if the limit changes.
    for (int j = 0; j <= cxf_spectrum_read_limit; ++j) {
        too_long += "0.5 ";
    }
    Ink_document cut;
    cut.objects +=
        "<Object ObjectType=\"Standard\" Name=\"long\" Id=\"long\"><ColorValues><ReflectanceSpectrum "
        "ColorSpecification=\"CS1\">" +
        too_long + "</ReflectanceSpectrum></ColorValues></Object>";
    // The long spectrum sits at 50 % between two good patches, so this also shows that a single
    // bad tint refuses the whole ink and is not skipped, even leniently.
    cut.substrate_set = measurements({{"0", "s0"}, {"50", "long"}, {"100", "s100"}});
    EXPECT_EQ(import(cut, false).status, zazo_cxf_spectrum_too_long);
    EXPECT_TRUE(cxf_ink_refused(zazo_cxf_spectrum_too_long));

    // Values a float holds, so large that the colour's sums leave the float range: no colour, on the
    // substrate or over black, where the ink used to get L* infinity and a*, b* not a number.
    std::string largest;
    // The number is the largest finite float, so each value is read without overflow and the range
    // is left when values are added up for the colour.
    for (int j = 0; j < 31; ++j) {
        largest += "3.4028235e38 ";
    }
    const std::string huge =
        "<Object ObjectType=\"Standard\" Name=\"huge\" Id=\"huge\"><ColorValues><ReflectanceSpectrum "
        "ColorSpecification=\"CS1\">" +
        largest + "</ReflectanceSpectrum></ColorValues></Object>";
    Ink_document on_substrate;
    on_substrate.objects += huge;
    // The bad spectrum is a middle tint here and the solid over black in the second document, so
    // the check has to cover both backgrounds and not just the solid on the substrate.
    on_substrate.substrate_set = measurements({{"0", "s0"}, {"50", "huge"}, {"100", "s100"}});
    Ink_document over_black;
    over_black.objects += huge;
    over_black.black_set = measurements({{"0", "k0"}, {"100", "huge"}});
    for (const Ink_document& source : {on_substrate, over_black}) {
        for (const bool strict : {true, false}) {
            EXPECT_EQ(import(source, strict).status, zazo_cxf_spectrum_no_colour);
        }
    }
    EXPECT_TRUE(cxf_ink_refused(zazo_cxf_spectrum_no_colour));
    // Not every failure counts as a refusal: missing spectral data is a status other than 1 and
    // still gives false. Code that needs to know whether the import failed has to look at the
    // status itself.
    EXPECT_FALSE(cxf_ink_refused(zazo_cxf_no_spectral_data));
}

TEST(CxfImport, DocumentTextsAndTags)
{
    struct Case {
        std::string description;
        std::string comment;
        std::string tags;
        std::string expected_comment;
        std::uint32_t certify;
    };
    // The certify flags start with the solid alone, 1 << 10. An ignore mask replaces them with all
    // slots except those it names: 5 gives 0x7FA and 0 gives 0x7FF, so a tag with 0 differs from
    // no tag. A comment in the document wins over the description, and the placeholder description
    // counts as none.
    const Case cases[] = {
        {"No description supplied", "", "", "", 1U << 10},
        {"Press proof", "", "", "Press proof", 1U << 10},
        {"Press proof", "Second run", "", "Second run", 1U << 10},
        {"x", "", tag("Swkit_IgnorePatches", "5"), "x", 0x7FAU},
        {"x", "", tag("Swkit_IgnorePatches", "0"), "x", 0x7FFU},
        // A value that begins with no integer gives no mask: the flags stay as they were.
        {"x", "", tag("Swkit_IgnorePatches", "all"), "x", 1U << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description + "/" + c.comment + "/" + c.tags);
        Ink_document source;
        source.description = c.description;
        source.comment = c.comment;
        source.tags = c.tags;
        const Imported got = import(source);
        EXPECT_EQ(got.status, 1U);
        EXPECT_EQ(s(got.ink.comment), c.expected_comment);
        EXPECT_EQ(cxf_spot_ink_certify_mask(got.ink), c.certify);
    }

    // Without a solid the document's brand owner stays (the solid's object would replace it).
    Ink_document tagged;
    tagged.substrate_set = measurements({{"0", "s0"}, {"50", "s50"}});
    tagged.tags = tag("BrandOwner", "Doc owner") + tag("BrandOwnerContact", "a@b") + tag("AllowedTolerance", "3.5") +
                  tag("AllowedToleranceDe", "dETol") + tag("AllowedMetamericIndex", "0.8") + tag("GlossValue", "60.5") +
                  tag("GlossAngle", "60") + tag("AllowedTolerance", "4");
    // The import must be lenient, since the strict one reports the missing solid for this
    // document.
    const Imported got = import(tagged, false);
    EXPECT_EQ(s(got.ink.brand_owner), "Doc owner");
    EXPECT_EQ(s(got.ink.brand_owner_contact), "a@b");
    EXPECT_FLOAT_EQ(got.ink.tolerance, 4.0F);  // the later tag wins
    EXPECT_EQ(s(got.ink.tolerance_key), "dETol");
    EXPECT_FLOAT_EQ(got.ink.metameric_index, 0.8F);
    EXPECT_FLOAT_EQ(got.ink.gloss, 60.5F);
    EXPECT_EQ(got.ink.gloss_angle, 60);
}

TEST(CxfImport, QualityControlOfTheSolid)
{
    struct Case {
        const char* what;
        std::string creator;
        std::string qc;
        std::string key;
        float tolerance;
        float lratio;
        float metameric_index;
        bool solid_certified;
    };
    const std::string de2000 = "<qc:dE2000Tol LRatio=\"1.5\">2.0</qc:dE2000Tol>";
    // The expected LRatio is the attribute's 1.5, except for tool version 65, which gets 1.0.
    // Custom tolerances act through their max value: MetamerismIndex 1.4 becomes the metameric
    // index, and Swkit_Certify 0 clears the flag of the solid. In the range case the dE2000
    // tolerance that follows is not used either.
    const Case cases[] = {
        {"limit tolerance", "Ink Lab", qc_set(de2000), "dE2000Tol", 2.0F, 1.5F, 0.0F, true},
        {"tool version 65", "Ink Lab Version 1.0.0.65 (x64)", qc_set(de2000), "dE2000Tol", 2.0F, 1.0F, 0.0F, true},
        {"custom tolerances", "Ink Lab",
         qc_set(de2000, custom_tolerance("MetamerismIndex", "1.4") + custom_tolerance("Swkit_Certify", "0")),
         "dE2000Tol", 2.0F, 1.5F, 1.4F, false},
        // A range first gives nothing, the custom tolerances included; the tag value stays.
        {"range first", "Ink Lab",
         qc_set("<qc:dLTol min=\"-1\" max=\"1\"/>" + de2000, custom_tolerance("MetamerismIndex", "1.4")), "", 3.0F,
         1.0F, 0.0F, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ink_document source;
        source.creator = c.creator;
        // The tag gives 3 and the quality control set 2, so the tolerance in the record tells
        // which source it came from: 2 when the set applies, 3 when it gives nothing.
        source.tags = tag("AllowedTolerance", "3");
        source.qc = c.qc;
        const Imported got = import(source);
        ASSERT_EQ(got.status, 1U);
        EXPECT_EQ(s(got.ink.tolerance_key), c.key);
        EXPECT_FLOAT_EQ(got.ink.tolerance, c.tolerance);
        EXPECT_FLOAT_EQ(got.ink.lratio, c.lratio);
        EXPECT_FLOAT_EQ(got.ink.metameric_index, c.metameric_index);
        EXPECT_EQ(got.ink.certify[10], c.solid_certified);
    }
}

TEST(CxfImport, InstrumentAndGeometryOfTheSolidsSpecification)
{
    struct Case {
        const char* what;
        std::string device;
        std::string geometry;
        std::string spec_extra;
        std::string manufacturer;
        std::string model;
        std::string serial;
        std::string calibration;
        std::string expected_geometry;
    };
    // Illumination comes first in the document but the measurement angle comes first in the
    // record, so these angles read "0.0/8.0". Unequal angles are needed to notice a swap.
    const std::string angles_8_0 =
        "<GeometryChoice><SingleAngle><IlluminationAngle>8</IlluminationAngle>"
        "<MeasurementAngle>0</MeasurementAngle></SingleAngle></GeometryChoice>";
    // The manufacturer is derived from the model when the device names none, and a serial number
    // or calibration date inside the model text is moved to its own field. The same angles give
    // "0.0/8.0" for eXact but "d/8" for Ci64UV, so a known sphere instrument outranks them. A
    // sphere stated in the document outranks the table, which has SpectroDens at 0.0/45.0.
    const Case cases[] = {
        {"model with serial number", "<Device><Model>eXact; Serial number 40311</Model></Device>", angles_8_0, "",
         "X-Rite", "eXact", "40311", "", "0.0/8.0"},
        {"calibration date parameter",
         "<Device><Manufacturer>Acme</Manufacturer><Model>Ci64UV DeviceCalibrationDate=2020-05-01</Model>"
         "<SerialNumber>7</SerialNumber></Device>",
         angles_8_0, "", "Acme", "Ci64UV", "7", "2020-05-01", "d/8"},
        {"unknown model without angles", "<Device><Model>Lab bench</Model></Device>", "", "", "", "Lab bench", "", "",
         "0.0/45.0"},
        {"sphere", "<Device><Model>SpectroDens</Model></Device>",
         "<GeometryChoice><SphereGeometry>d/8:i</SphereGeometry></GeometryChoice>", "", "TECHKON", "SpectroDens", "",
         "", "d/8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ink_document source;
        source.device = c.device;
        source.geometry = c.geometry;
        const Imported got = import(source);
        ASSERT_EQ(got.status, 1U);
        EXPECT_EQ(s(got.ink.manufacturer), c.manufacturer);
        EXPECT_EQ(s(got.ink.model), c.model);
        EXPECT_EQ(s(got.ink.serial_number), c.serial);
        EXPECT_EQ(s(got.ink.calibration_date), c.calibration);
        EXPECT_EQ(s(got.ink.geometry), c.expected_geometry);
    }
}

TEST(CxfImport, InstrumentDescriptionsAndTable)
{
    struct Parse_case {
        std::u16string text;
        std::string manufacturer;
        std::string model;
        std::string serial;
    };
    // "kept" is the value set before the call, so it marks outputs the parser must leave alone
    // when the text has no such part. Spaces around a model or number are trimmed, as in "eXact "
    // and " 88", and everything after the first comma is dropped from the model.
    const Parse_case parses[] = {
        {u"i1Pro 2; Serial number 1234", "kept", "i1Pro 2", "1234"},
        {u"Manufacturer=X-Rite\tModel=eXact \tDeviceID= 88", "X-Rite", "eXact", "88"},
        {u"SpectroEye , 2019, rev B", "kept", "SpectroEye", "kept"},
        {u"plain model", "kept", "plain model", "kept"},
    };
    for (const Parse_case& c : parses) {
        SCOPED_TRACE(text_test::narrow(c.text));
        String_desc manufacturer = text_test::owned_w(u"kept");
        String_desc serial = text_test::owned_w(u"kept");
        String_desc model = text_test::owned_w(c.text);
        // The model descriptor is both the text to parse and the place for the result. The parser
        // therefore has to take all it needs from the text before it overwrites the model, or the
        // serial number would be lost.
        cxf_instrument_parse(&model, &manufacturer, &model, &serial);
        EXPECT_EQ(s(manufacturer), c.manufacturer);
        EXPECT_EQ(s(model), c.model);
        EXPECT_EQ(s(serial), c.serial);
    }

    struct Table_case {
        std::u16string model;
        std::string manufacturer;
        std::string geometry;
    };
    // "my SpectroDens" shows that a known name is found inside the text and not just at its start.
    // An unknown model clears the old manufacturer to an empty text but gets 0.0/45.0 as its
    // geometry, so both outputs are written in every row.
    const Table_case rows[] = {
        {u"i1Pro 2", "X-Rite", "0.0/45.0"},
        {u"Ci64UV", "X-Rite", "d/8"},
        {u"my SpectroDens", "TECHKON", "0.0/45.0"},
        {u"Datacolor 650", "Datacolor", "d/8"},
        {u"Lab bench", "", "0.0/45.0"},
    };
    for (const Table_case& c : rows) {
        SCOPED_TRACE(text_test::narrow(c.model));
        String_desc manufacturer = text_test::owned_w(u"old");
        String_desc geometry = text_test::owned_w(u"old");
        cxf_instrument_manufacturer(&W(c.model), &manufacturer);
        cxf_instrument_geometry(&W(c.model), &geometry);
        EXPECT_EQ(s(manufacturer), c.manufacturer);
        EXPECT_EQ(s(geometry), c.geometry);
    }
}

TEST(CxfImport, SolidObjectGivesToolTagsCommentDateAndRecipe)
{
    Ink_document source;
    source.tags = tag("BrandOwner", "Doc owner");
    // The solid carries two tag collections with different measurement counts, 9 under "Other" and
    // 3 under "Swatchkit"; the expected 3 shows that the collection's name matters. The third
    // colorant repeats the second in other letter case and is there to be ignored.
    source.objects =
        spectral_object("s0", 0.0F) +
        spectral_object("s100", 1.0F,
                        "<DeviceColorValues><ColorRecipe><Colorant Name=\"Warm Red\"><Value>40</Value></Colorant>"
                        "<Colorant Name=\"Opaque White\"><Value>10</Value></Colorant>"
                        "<Colorant Name=\"opaque white\"><Value>99</Value></Colorant></ColorRecipe></DeviceColorValues>"
                        "<TagCollection Name=\"Other\"><Tag Name=\"MeasurementCount\" Value=\"9\"/></TagCollection>"
                        "<TagCollection Name=\"Swatchkit\"><Tag Name=\"MeasurementCount\" Value=\"3\"/>"
                        "<Tag Name=\"BrandOwner\" Value=\"\"/><Tag Name=\"HalftonePrediction\" Value=\"TRUE\"/>"
                        "</TagCollection>"
                        "<PhysicalAttributes><Quantity Units=\"TINT PERCENT\">50</Quantity></PhysicalAttributes>") +
        spectral_object("k0", 0.9F) + spectral_object("k100", 0.95F);
    // The inner search finds the solid's Id and the outer one the first ColorValues after it, so
    // the date and comment go into s100 and not into s0, which comes earlier. If either text were
    // not found, insert() would throw std::out_of_range rather than change the wrong object.
    source.objects.insert(source.objects.find("<ColorValues>", source.objects.find("Id=\"s100\"")),
                          "<CreationDate>2024-03-01T10:00:00Z</CreationDate><Comment>Night shift</Comment>");
    source.substrate_set = measurements({{"0", "s0"}, {"100", "s100"}});
    const Imported got = import(source);
    ASSERT_EQ(got.status, 1U);
    EXPECT_EQ(got.ink.measurement_count, 3);
    EXPECT_EQ(s(got.ink.brand_owner), "");  // the solid's empty tag replaces the document's
    EXPECT_TRUE(got.ink.halftone_predicted[10]);
    // The prediction tag belongs to the solid's object, so it must mark slot 10 without spreading
    // to the paper.
    EXPECT_FALSE(got.ink.halftone_predicted[0]);
    EXPECT_EQ(s(got.ink.measurement_comment), "Night shift");
    EXPECT_EQ(s(got.ink.measurement_date), "2024-03-01T10:00:00Z");
    ASSERT_EQ(got.ink.recipe.colorants.size(), 2);
    EXPECT_EQ(s(got.ink.recipe.colorants[0].name), "Warm Red");
    // Values are shares of the total after the duplicate is dropped: 40 / (40 + 10) = 0.8 and 10 /
    // 50 = 0.2. Counting the 99 would give about 0.27 for the first.
    EXPECT_FLOAT_EQ(got.ink.recipe.colorants[0].value, 0.8F);
    EXPECT_FLOAT_EQ(got.ink.recipe.colorants[1].value, 0.2F);
}

TEST(CxfImport, CompletedDocumentsImportPerEntry)
{
    // One object carrying two spectra: two entries, SP0 and SP1, each importing its own spectrum.
    const std::string two_spectra =
        "<Object ObjectType=\"Standard\" Name=\"Gold\" Id=\"g\"><ColorValues>"
        "<ReflectanceSpectrum ColorSpecification=\"CS1\">" +
        samples(0.2F) + "</ReflectanceSpectrum><ReflectanceSpectrum ColorSpecification=\"CS1\">" + samples(0.8F) +
        "</ReflectanceSpectrum></ColorValues></Object>";
    const std::string spec =
        "<ColorSpecificationCollection><ColorSpecification Id=\"CS1\"><TristimulusSpec>"
        "<Illuminant>D50</Illuminant><Observer>2_Degree</Observer></TristimulusSpec>"
        "<MeasurementSpec><WavelengthRange StartWL=\"400\" Increment=\"10\"/></MeasurementSpec>"
        "</ColorSpecification></ColorSpecificationCollection>";
    Cxf_document document;
    read_expecting_success(document, cxf_test::cxf3("<ObjectCollection>" + two_spectra + "</ObjectCollection>" + spec));
    // The document has no spot-ink characterisation of its own, so these entries were made from
    // its objects when it was read.
    ASSERT_EQ(cxf_document_ink_entry_count(document), 2);
    Cxf_spot_ink first;
    Cxf_spot_ink second;
    ASSERT_EQ(cxf_document_import_spot_ink(document, 0, 0, first, true, false), 1U);
    ASSERT_EQ(cxf_document_import_spot_ink(document, 1, 0, second, true, false), 1U);
    EXPECT_EQ(s(first.name), "Gold");
    EXPECT_EQ(first.entry_number, 0);
    EXPECT_EQ(s(second.name), "Gold");
    EXPECT_EQ(second.entry_number, 1);
    // Both spectra fill slot 10, since an object without a tint is taken as a solid. The names are
    // equal, so the entry number and the lightness are what tell the two entries apart.
    EXPECT_GT(first.lab_substrate[10].x, second.lab_substrate[10].x);  // the second spectrum is darker

    // A blank target and a single-spot target at 40 %, each beside a measured object of its name:
    // one entry named after the spot, with the paper at 0 % and the patch at 40 %.
    const auto chart_object = [](const std::string& type, const std::string& id, int column,
                                 const std::string& content) {
        // These objects have no Name, and the Ids of target and measurement differ. What t1 shares
        // with m1, and t2 with m2, is the page, row and column, so equal columns are needed to
        // pair a target with its spectrum.
        return "<Object ObjectType=\"" + type + "\" Id=\"" + id + "\">" + content +
               "<TagCollection Name=\"Location\"><Tag Name=\"Page\" Value=\"1\"/><Tag Name=\"Row\" Value=\"1\"/>"
               "<Tag Name=\"Column\" Value=\"" +
               std::to_string(column) + "\"/></TagCollection></Object>";
    };
    const auto measured = [](float depth) {
        return "<ColorValues><ReflectanceSpectrum ColorSpecification=\"CS1\">" + samples(depth) +
               "</ReflectanceSpectrum></ColorValues>";
    };
    const std::string target_objects =
        chart_object("Target", "t1", 1,
                     "<DeviceColorValues><ColorCMYK ColorSpecification=\"CS1\"><Cyan>0</Cyan><Magenta>0</Magenta>"
                     "<Yellow>0</Yellow><Black>0</Black></ColorCMYK></DeviceColorValues>") +
        chart_object("Target", "t2", 2,
                     "<DeviceColorValues><ColorCMYKPlusN ColorSpecification=\"CS1\"><Cyan>0</Cyan><Magenta>0</Magenta>"
                     "<Yellow>0</Yellow><Black>0</Black><SpotColor><Name> Violet </Name><Percentage>40</Percentage>"
                     "</SpotColor></ColorCMYKPlusN></DeviceColorValues>") +
        chart_object("Standard", "m1", 1, measured(0.0F)) + chart_object("Standard", "m2", 2, measured(0.4F));
    Cxf_document targets;
    read_expecting_success(targets,
                           cxf_test::cxf3("<ObjectCollection>" + target_objects + "</ObjectCollection>" + spec));
    ASSERT_EQ(cxf_document_ink_entry_count(targets), 1);
    String_desc spot(dsc_type_w);
    // Objects count from 0 in document order, so 1 is t2, the one target with a spot colour. The
    // name is returned with its surrounding spaces, whereas the imported ink below has them
    // trimmed. A second spot or an object index past the last, 3, gives 0.
    ASSERT_EQ(cxf_document_object_spot_name(targets, 1, 0, &spot), 1);
    EXPECT_EQ(s(spot), " Violet ");
    EXPECT_EQ(cxf_document_object_spot_name(targets, 1, 1, &spot), 0);
    EXPECT_EQ(cxf_document_object_spot_name(targets, 4, 0, &spot), 0);
    Cxf_spot_ink violet;
    // The highest patch is 40 %, so the strict import reports the missing solid. The record is
    // filled all the same: the paper in slot 0 and the patch in slot 4 give the mask 0x011.
    EXPECT_EQ(cxf_document_import_spot_ink(targets, 0, 0, violet, true, false), zazo_cxf_no_solid_on_substrate);
    EXPECT_EQ(s(violet.name), "Violet");
    std::uint32_t mask = 0;
    static_cast<void>(cxf_spot_ink_substrate_mask(violet, &mask));
    EXPECT_EQ(mask, (1U << 0) | (1U << 4));
}

}  // namespace
