// CxF documents into spot-colour libraries: characterisation records into ramps, whole documents
// read through the reading driver (Expat underneath) from files and buffers, the build from CxF
// streams with its ORDER values, live-colour objects, and documents written by the CxF3 writer read
// back into a library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "color/cxf/cxf3_writer.h"
#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_reading.h"
#include "color/cxf/cxf_spot_ink.h"
#include "color/cxf/cxf_spot_ink_ops.h"
#include "color/cxf/tests/cxf_test_support.h"
#include "color/cxf/tests/cxf_writer_test_support.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_library_cache.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/text_encoding.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_message_texts.h"
#include "tests/support/wide_text.h"

namespace {

using cxf_test::s;
using cxf_writer_test::sample_ink;

std::vector<float> ramp_tints(const Spot_tint_ramp& ramp)
{
    // Tints are kept in the ramp's own order, not sorted here, so comparing with an ascending list
    // also checks that the ramp is stored in ascending order.
    std::vector<float> tints;
    for (std::int32_t i = 0; i < ramp.size(); ++i) {
        tints.push_back(ramp[i].GetTint());
    }
    return tints;
}

// The ink's spectra and Lab values recomputed from them, so that a document written from it reads
// back with the same values.
Cxf_spot_ink computed(Cxf_spot_ink ink)
{
    // The ink is a copy, so the caller's record stays as it was. Slots not flagged as measured are
    // passed over, as there is no measurement to compute from; slot i stands for a tint of 10 * i
    // percent.
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        if (ink.on_substrate[i]) {
            EXPECT_EQ(cxf_spot_ink_compute_substrate(ink, i), 1);
        }
        if (ink.over_black[i]) {
            EXPECT_EQ(cxf_spot_ink_compute_black(ink, i), 1);
        }
    }
    return ink;
}

// The ink written as a CxF3 document of its own, UTF-8.
String_desc written(const Cxf_spot_ink& ink)
{
    String_desc utf8(dsc_type_n);
    // A failed write is recorded without stopping, because the function has to return a value. The
    // test that reads the buffer then fails further on.
    EXPECT_EQ(cxf_write_spot_ink_utf8(ink, &utf8, true), 1U);
    return utf8;
}

// The inks written as one shared CxF3 document, UTF-8.
String_desc written_shared(std::initializer_list<Cxf_spot_ink> inks)
{
    Cxf_job job;
    for (const Cxf_spot_ink& ink : inks) {
        cxf_job_append_ink(job.inks, ink);
    }
    // This request delivers wide text, while the buffer readers are given narrow bytes, so a
    // separate encoding step follows. The request keeps a pointer to this descriptor, which must
    // therefore live until cxf_write returns.
    String_desc text(dsc_type_w);
    Cxf_write_request request;
    request.shared = true;
    request.utf8 = true;
    request.out_text = &text;
    EXPECT_EQ(cxf_write(job, request), 1U);
    String_desc utf8(dsc_type_n);
    EXPECT_EQ(dsc_encode_utf8_pairs_n(&utf8, &text), 1);
    return utf8;
}

// A hand-made CxF3 spot-ink document: one entry whose substrate set measures the given tints, each
// patch a reflectance darker with the tint.
String_desc hand_made(const std::string& ink_name, std::initializer_list<int> tints)
{
    std::string objects;
    std::string set;
    for (const int tint : tints) {
        // The same id goes into the object and into the ObjectRef of its measurement; that link is
        // how a tint level finds its spectrum. Leaving 100 out of the tints gives a document
        // without a solid.
        const std::string id = "s" + std::to_string(tint);
        std::string samples;
        for (int j = 0; j < 31; ++j) {
            // The spectrum is flat, with 31 samples from 400 to 700 nm in steps of 10. The value
            // falls with the tint: 0.9 at 0 %, 0.55 at 50 % and 0.2 at 100 %.
            samples += (j == 0 ? "" : " ") + std::to_string(0.9F - 0.007F * static_cast<float>(tint));
        }
        objects += "<Object ObjectType=\"Standard\" Name=\"" + id + "\" Id=\"" + id +
                   "\"><ColorValues><ReflectanceSpectrum ColorSpecification=\"CS1\">" + samples +
                   "</ReflectanceSpectrum></ColorValues></Object>";
        set += "<sic3:Measurement TintLevel=\"" + std::to_string(tint) + "\" ObjectRef=\"" + id + "\"/>";
    }
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CxF xmlns=\"" + cxf_test::core_ns + "\" xmlns:sic3=\"" +
        cxf_test::sic3_ns + "\"><Resources><ObjectCollection>" + objects +
        "</ObjectCollection><ColorSpecificationCollection><ColorSpecification Id=\"CS1\"><TristimulusSpec>"
        "<Illuminant>D50</Illuminant><Observer>2_Degree</Observer></TristimulusSpec><MeasurementSpec>"
        "<MeasurementType>Spectrum_Reflectance</MeasurementType><WavelengthRange StartWL=\"400\" "
        "Increment=\"10\"/></MeasurementSpec></ColorSpecification></ColorSpecificationCollection></Resources>"
        "<CustomResources><sic3:SpotInkCharacterisation><sic3:SpotInkCharacterisationSet SpotInkName=\"" +
        ink_name + "\"><sic3:MeasurementSet Background=\"Substrate\">" + set +
        "</sic3:MeasurementSet></sic3:SpotInkCharacterisationSet></sic3:SpotInkCharacterisation>"
        "</CustomResources></CxF>";
    return text_test::owned_n(xml);
}

const CSpotInk* find(CSpotcolorGradFileBase& library, const char16_t* name)
{
    const String_desc wanted = text_test::owned_w(name);
    // Searches the library's own spots for the exact name; a negative index means not found and
    // becomes nullptr. The pointer refers to the library's element, so use it before the spots
    // change or the library goes.
    const std::int32_t index = library.FindSpotExactIndex(&wanted);
    return index < 0 ? nullptr : library.spots.element(index);
}

TEST(SpotLibraryCxfImport, RampsAndOpacityFollowTheSlotsMeasured)
{
    struct Case {
        const char* what;
        std::initializer_list<std::int32_t> black;
        std::int32_t selection_mode;
        std::uint32_t selected;
        std::vector<float> first;
        std::vector<float> second;
        std::vector<float> opacity;
    };
    // Slots 0, 5 and 10 become tints 0, 50 and 100. Opacity needs paper and ink over both
    // backgrounds: without paper over black, the solid still enters the second ramp but no entry
    // gets an opacity. Selection counts only with selection_mode 1, as the first two rows import
    // in full with selected at 0. A record not selected shrinks to its solid.
    const Case cases[] = {
        {"paper and solid over black", {0, 10}, 0, 0, {0, 50, 100}, {0, 100}, {0, 100}},
        {"no paper over black", {10}, 0, 0, {0, 50, 100}, {100}, {}},
        {"selected", {0, 10}, 1, 1, {0, 50, 100}, {0, 100}, {0, 100}},
        {"not selected", {0, 10}, 1, 0, {100}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cxf_spot_ink record = sample_ink(u"Rubine", {0, 5, 10}, c.black);
        record.selection_mode = c.selection_mode;
        record.selected = c.selected;
        // Lab values are set for slot 0 in all cases, also where paper over black was not
        // measured. The expected second ramp of {100} shows that a value alone does not make a
        // slot count as measured.
        record.set_lab_black(0, 20.0F, 0.0F, 0.0F);
        record.set_lab_black(10, 30.0F, 40.0F, -10.0F);
        CSpotcolorGradFileBase library;
        // Must match the metric 2 passed to cxf_spot_ink_opacity below, or the two opacities would
        // be computed by different formulas.
        library.de_metric = 2;
        EXPECT_EQ(library.ImportSpotInk(record), 1U);

        ASSERT_EQ(library.spots.size(), 1);
        const CSpotInk& ink = library.spots[0];
        EXPECT_EQ(s(ink.name), "Rubine");
        EXPECT_EQ(ramp_tints(ink.tints), c.first);
        EXPECT_EQ(ramp_tints(ink.tints_over_black), c.second);
        for (std::int32_t i = 0; i < ink.tints.size(); ++i) {
            const CSpotTint& entry = ink.tints[i];
            // Turns a tint back into its slot in the record: 50 % gives slot 5 and 100 % gives
            // slot 10.
            const auto slot = static_cast<std::int32_t>(entry.GetTint() / 10.0F);
            EXPECT_EQ(entry.GetChannel(slib_lab_l), record.lab_substrate[slot].x);
            EXPECT_EQ(entry.GetChannel(slib_lab_a), record.lab_substrate[slot].y);
            if (c.first.size() > 1) {  // a record not selected gives its solid's Lab alone
                EXPECT_EQ(entry.Spectral().value(0, 15), record.spectra_substrate[slot].value(0, 15)) << slot;
            }
            const bool with_opacity = std::find(c.opacity.begin(), c.opacity.end(), entry.GetTint()) != c.opacity.end();
            // The record's opacity is a fraction and the library's a percentage, hence the factor
            // of 100. The 50 % tint has no measurement over black, so its opacity stays 0.
            EXPECT_FLOAT_EQ(entry.GetOpacity(), with_opacity ? cxf_spot_ink_opacity(record, slot, 2) * 100.0F : 0.0F);
            // Guards against the comparison above passing because both sides are 0.
            if (with_opacity && slot == 10) {
                EXPECT_GT(entry.GetOpacity(), 0.0F);
            }
        }
        for (std::int32_t i = 0; i < ink.tints_over_black.size(); ++i) {
            const auto slot = static_cast<std::int32_t>(ink.tints_over_black[i].GetTint() / 10.0F);
            // The second ramp has its own indices, so each entry is matched to the record by its
            // tint: in the "no paper over black" case, entry 0 belongs to slot 10.
            EXPECT_EQ(ink.tints_over_black[i].Spectral().value(0, 15), record.spectra_black[slot].value(0, 15));
        }
    }
}

TEST(SpotLibraryCxfImport, ReimportMergesByBookScoreAndReplacesEntriesWholesale)
{
    CSpotcolorGradFileBase library;
    // The existing ink starts with CMYK values at 100 %, a tint the import also brings, and at 30
    // %, which it does not. That separates replaced entries from kept ones.
    CSpotTint* solid = library.AppendSpotWithTint("PANTONE 185 C", 100.0F, nullptr);
    solid->SetCmyk(0.0F, 90.0F, 80.0F, 0.0F);
    library.spots[0].NewTint(30.0F)->SetCmyk(0.0F, 30.0F, 25.0F, 0.0F);

    // Another suffix of the same book number: the ink found by score, not a new one.
    const Cxf_spot_ink record = sample_ink(u"PANTONE 185 U", {0, 5, 10}, {0, 10});
    EXPECT_EQ(library.ImportSpotInk(record), 1U);
    // Importing the same record again must add neither a second ink nor duplicate tints.
    EXPECT_EQ(library.ImportSpotInk(record), 1U);

    ASSERT_EQ(library.spots.size(), 1);
    const CSpotInk& ink = library.spots[0];
    EXPECT_EQ(s(ink.name), "PANTONE 185 C");
    // The ramp is the union of both sources: 0 and 50 are new, 30 was there before and 100 is
    // replaced. The solid is therefore at index 3 and the 30 % entry at index 1 in the checks
    // below.
    EXPECT_EQ(ramp_tints(ink.tints), (std::vector<float>{0, 30, 50, 100}));
    EXPECT_EQ(ramp_tints(ink.tints_over_black), (std::vector<float>{0, 100}));
    // The solid's CMYK went with the entry it replaced; the untouched 30 % entry keeps its own.
    EXPECT_EQ(ink.tints[3].GetChannel(slib_cmyk_m), 0.0F);
    EXPECT_EQ(ink.tints[1].GetChannel(slib_cmyk_m), 30.0F);
}

// A name outside the 8-bit code page is kept whole, and a second import finds the ink it made.
TEST(SpotLibraryCxfImport, ReimportOfANameOutsideTheCodePageKeepsOneInk)
{
    CSpotcolorGradFileBase library;
    const Cxf_spot_ink record = sample_ink(u"Ink \u03A9 7", {0, 5, 10}, {0, 10});
    EXPECT_EQ(library.ImportSpotInk(record), 1U);
    EXPECT_EQ(library.ImportSpotInk(record), 1U);
    ASSERT_EQ(library.spots.size(), 1);
    EXPECT_EQ(std::u16string(library.spots[0].name.text_w(), dsc_length_w(&library.spots[0].name)), u"Ink \u03A9 7");
}

TEST(SpotLibraryCxfImport, JobsImportEveryInkAndAnEmptyJobNothing)
{
    CSpotcolorGradFileBase library;
    Cxf_job job;
    // An empty job counts as a success, returning 1 and leaving the library without spots.
    EXPECT_EQ(library.ImportCxfJob(job), 1U);
    EXPECT_EQ(library.spots.size(), 0);

    Cxf_spot_ink second = sample_ink(u"Violet", {10});
    second.entry_number = 2;  // jobs take every record, whatever its number
    cxf_job_append_ink(job.inks, sample_ink(u"Gold", {0, 10}));
    cxf_job_append_ink(job.inks, second);
    EXPECT_EQ(library.ImportCxfJob(job), 1U);
    // Spots follow the order in which the inks were appended to the job.
    ASSERT_EQ(library.spots.size(), 2);
    EXPECT_EQ(s(library.spots[0].name), "Gold");
    EXPECT_EQ(ramp_tints(library.spots[0].tints), (std::vector<float>{0, 100}));
    EXPECT_EQ(s(library.spots[1].name), "Violet");
}

TEST(SpotLibraryCxfImport, NameOverrideAppliesToSingleEntryDocumentsOnly)
{
    // Windows-1252 bytes: the name is read through the ANSI code page.
    const String_desc ansi_name = text_test::owned_n("Gr\xFCn");
    const String_desc single = written(sample_ink(u"Emerald", {0, 10}));
    const String_desc pair = written_shared({sample_ink(u"Emerald", {0, 10}), sample_ink(u"Ruby", {0, 10})});

    CSpotcolorGradFileBase library;
    // The one ink in the document takes the given name instead of "Emerald". Byte FC of the narrow
    // name becomes U+00FC in the library's wide name.
    EXPECT_TRUE(library.LoadCxfBuffer(&single, &ansi_name, true));
    ASSERT_EQ(library.spots.size(), 1);
    EXPECT_EQ(text_test::str_w(library.spots[0].name), u"Gr\u00fcn");

    CSpotcolorGradFileBase shared;
    // With two inks in the document the given name is ignored, since it could not name both; each
    // keeps the name it was written with.
    EXPECT_TRUE(shared.LoadCxfBuffer(&pair, &ansi_name, true));
    ASSERT_EQ(shared.spots.size(), 2);
    EXPECT_EQ(s(shared.spots[0].name), "Emerald");
    EXPECT_EQ(s(shared.spots[1].name), "Ruby");
}

TEST(SpotLibraryCxfImport, ShippedDocumentLoadsFromDisk)
{
    CSpotcolorGradFileBase library;
    const String_desc path = cxf_test::fixture_path("cxf3_spot_ink_qc.cxf");
    ASSERT_TRUE(library.LoadCxfFile(&path, true));
    const CSpotInk* ink = find(library, u"Orange 021");
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ramp_tints(ink->tints), (std::vector<float>{0, 50, 100}));
    // Paper and solid were measured over black, so index 1 of this ramp is the solid, while in the
    // three-entry ramp on the substrate it is index 2.
    EXPECT_EQ(ramp_tints(ink->tints_over_black), (std::vector<float>{0, 100}));
    EXPECT_LT(ink->tints_over_black[1].GetChannel(slib_lab_l), 30.0F);
    EXPECT_GT(ink->tints[2].Spectral().value(0, 30), 0.8F);  // orange: high at the red end

    const String_desc missing = cxf_test::fixture_path("no_such_document.cxf");
    // A file that cannot be opened makes the load return false and leaves the spots loaded before
    // it in place.
    EXPECT_FALSE(library.LoadCxfFile(&missing, false));
    EXPECT_EQ(library.spots.size(), 1);
}

TEST(SpotLibraryCxfImport, StrictImportsRefuseWhatLooseOnesTake)
{
    struct Case {
        const char* what;
        String_desc buffer;
        Cond_value strict;
        bool loose;
        std::int32_t loose_spots;
    };
    // A document measured at 0 and 50 % separates the two modes: a strict import refuses it for
    // its missing solid, a loose one takes the ink. Where there is no ink entry at all, the loose
    // import fails too.
    const Case cases[] = {
        {"no solid", hand_made("Teal", {0, 50}), zazo_cxf_no_solid_on_substrate, true, 1},
        {"solid", hand_made("Teal", {0, 100}), 1, true, 1},
        {"no entry: arbitrary XML", text_test::owned_n("<Palette><Colour/></Palette>"), 0, false, 0},
        {"truncated", text_test::owned_n("<?xml version=\"1.0\"?><CxF xmlns=\"" + cxf_test::core_ns + "\"><Res"), 0,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cxf_document document;
        // A buffer that cannot be read never reaches the strict import, so that row's strict
        // status goes unchecked and the loose half alone tests it.
        if (cond_ok(cxf_document_read_buffer(document, &c.buffer))) {
            CSpotcolorGradFileBase library;
            EXPECT_EQ(library.ImportCxfDocument(document, nullptr, true), c.strict);
        }
        // A second library keeps the strict import's spots out of the count.
        CSpotcolorGradFileBase loose;
        EXPECT_EQ(loose.LoadCxfBuffer(&c.buffer, nullptr, false), c.loose);
        EXPECT_EQ(loose.spots.size(), c.loose_spots);
    }
}

// A document of the named inks, each measured at 0 and 100 %: inks named "Broken..." have spectra
// whose ColorSpecification gives a step of 0 nm.
String_desc inks_document(std::initializer_list<std::string> names)
{
    std::string objects;
    std::string entries;
    std::string samples;
    for (int j = 0; j < 31; ++j) {
        samples += " 0.5";
    }
    for (const std::string& name : names) {
        // Tests for the prefix at position 0: "Broken A" refers to CS0, whose step is 0 nm, and
        // "Teal" to CS1 with its step of 10 nm.
        const std::string spec = name.rfind("Broken", 0) == 0 ? "CS0" : "CS1";
        for (const std::string tint : {"0", "100"}) {
            // Ids join name and tint, such as "Teal0" and "Teal100", and the measurements below
            // refer to them in the same form. Names must therefore be distinct within a document,
            // or two objects would share an id.
            objects += "<Object ObjectType=\"Standard\" Name=\"" + name + tint + "\" Id=\"" + name + tint +
                       "\"><ColorValues><ReflectanceSpectrum ColorSpecification=\"" + spec + "\">" + samples +
                       "</ReflectanceSpectrum></ColorValues></Object>";
        }
        entries += "<sic3:SpotInkCharacterisationSet SpotInkName=\"" + name +
                   "\"><sic3:MeasurementSet Background=\"Substrate\"><sic3:Measurement TintLevel=\"0\" ObjectRef=\"" +
                   name + "0\"/><sic3:Measurement TintLevel=\"100\" ObjectRef=\"" + name +
                   "100\"/></sic3:MeasurementSet></sic3:SpotInkCharacterisationSet>";
    }
    const std::string spec_start = "<ColorSpecification Id=\"";
    const std::string spec_rest =
        "\"><MeasurementSpec><MeasurementType>Spectrum_Reflectance</MeasurementType>"
        "<WavelengthRange StartWL=\"400\" Increment=\"";
    // Both specifications go into each document, whether or not an ink refers to them, so the
    // inks' own references are what makes a spectrum unusable.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CxF xmlns=\"" + cxf_test::core_ns +
                            "\" xmlns:sic3=\"" + cxf_test::sic3_ns + "\"><Resources><ObjectCollection>" + objects +
                            "</ObjectCollection><ColorSpecificationCollection>" + spec_start + "CS1" + spec_rest +
                            "10\"/></MeasurementSpec></ColorSpecification>" + spec_start + "CS0" + spec_rest +
                            "0\"/></MeasurementSpec></ColorSpecification></ColorSpecificationCollection></Resources>"
                            "<CustomResources><sic3:SpotInkCharacterisation>" +
                            entries + "</sic3:SpotInkCharacterisation></CustomResources></CxF>";
    return text_test::owned_n(xml);
}

// An ink whose spectra give no colour is left out with a message naming it; the document's other inks
// are imported, and the import fails only when no ink was left.
TEST(SpotLibraryCxfImport, InksRefusedForTheirSpectraLeaveTheOthers)
{
    // Gives the status a known text for the duration of this test. The ink's name takes the place
    // of !AS in it, which lets the error text be compared exactly.
    Scoped_message_texts texts{{zazo_cxf_bad_wavelengths, u"no colour from \"!AS\""}};
    struct Case {
        const char* what;
        String_desc buffer;
        Cond_value status;
        std::vector<std::string> spots;
        std::string error_text;
    };
    // The refused ink may come first or last without stopping the others. While one ink remains,
    // the status is 1 and the messages are still kept, joined by a line break when there are
    // several; with no ink left, the status is the refusal itself.
    const Case cases[] = {
        {"first refused", inks_document({"Broken A", "Teal"}), 1, {"Teal"}, "no colour from \"Broken A\""},
        {"last refused",
         inks_document({"Teal", "Navy", "Broken B"}),
         1,
         {"Teal", "Navy"},
         "no colour from \"Broken B\""},
        {"two refused",
         inks_document({"Broken A", "Teal", "Broken B"}),
         1,
         {"Teal"},
         "no colour from \"Broken A\"\r\nno colour from \"Broken B\""},
        {"all refused", inks_document({"Broken A"}), zazo_cxf_bad_wavelengths, {}, "no colour from \"Broken A\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Strict and loose imports must agree here: strictness does not turn a refused spectrum
        // into a failure of the whole document.
        for (const bool strict : {true, false}) {
            Cxf_document document;
            ASSERT_TRUE(cond_ok(cxf_document_read_buffer(document, &c.buffer)));
            // Each pass needs a new library, because spots and error text from the previous pass
            // would otherwise mix with its results.
            CSpotcolorGradFileBase library;
            EXPECT_EQ(library.ImportCxfDocument(document, nullptr, strict), c.status);
            std::vector<std::string> spots;
            for (std::int32_t i = 0; i < library.spots.size(); ++i) {
                spots.push_back(s(library.spots.element(i)->name));
            }
            EXPECT_EQ(spots, c.spots);
            EXPECT_EQ(s(library.error_text), c.error_text);
        }
    }
}

TEST(SpotLibraryCxfImport, BuildOrdersSpotsByTheirPlaceAmongTheColourNames)
{
    const String_desc buffers[] = {written(sample_ink(u"A", {0, 10})), written(sample_ink(u"B", {0, 10}))};
    struct Case {
        std::vector<std::string> colour_names;
        float order_a;
        float order_b;
    };
    // In these rows process inks take no place in the count, whatever their case. The count starts
    // at 0 when the list has process inks and at 1 when it has none. Unknown names do take a
    // place: in the last row B is 1, "Unknown" uses 2 and A gets 3.
    const Case cases[] = {
        {{"Cyan", "Magenta", "Yellow", "Black", "A", "B"}, 0, 1},
        {{"A", "B"}, 1, 2},
        {{"Black", "A", "cyan", "B"}, 0, 1},
        {{"B", "Unknown", "A"}, 3, 1},
    };
    for (const Case& c : cases) {
        std::vector<String_desc> colour_names;
        for (const std::string& name : c.colour_names) {
            colour_names.push_back(text_test::owned_n(name));
        }
        CSpotcolorGradFileBase library;
        // Set beforehand so that the check after the build proves the build clears the flag.
        library.SetModified(1);
        const String_desc key = text_test::owned_w(u"Job 4711");
        // With no spot names given, the inks keep the names from their documents, which the colour
        // names are then matched against. The key becomes the library's name.
        ASSERT_EQ(library.BuildFromCxf(&key, {}, buffers, colour_names), 1U);
        EXPECT_FALSE(library.IsModified());
        EXPECT_EQ(s(library.name), "Job 4711");
        ASSERT_EQ(library.spots.size(), 2);
        EXPECT_EQ(library.GetTint("A", 100.0F)->GetOrder(), c.order_a) << c.colour_names[0];
        EXPECT_EQ(library.GetTint("B", 100.0F)->GetOrder(), c.order_b) << c.colour_names[0];
    }
}

TEST(SpotLibraryCxfImport, BuildChangesSpotsOfTheParentAndStopsAtTheFirstBadStream)
{
    Spot_library_ptr parent(new CSpotcolorGradFileBase());
    // The parent already has a solid "B", the name that the second stream also brings, so the test
    // can tell which of the two receives the order.
    parent->AppendSpotWithTint("B", 100.0F, nullptr);
    CSpotcolorGradFileBase library;
    ASSERT_TRUE(library.AppendParent(parent));

    const String_desc key = text_test::owned_w(u"Build");
    // There is one name for two streams: the first ink is renamed to "A", and the second, having
    // no name at its place, stays "B".
    const String_desc names[] = {text_test::owned_n("A")};
    const String_desc good[] = {written(sample_ink(u"Renamed below", {0, 10})), written(sample_ink(u"B", {10}))};
    const String_desc colour_names[] = {text_test::owned_n("A"), text_test::owned_n("B")};
    ASSERT_EQ(library.BuildFromCxf(&key, names, good, colour_names), 1U);
    EXPECT_NE(find(library, u"A"), nullptr);
    EXPECT_EQ(library.GetTint("A", 100.0F)->GetOrder(), 1.0F);
    // The order for "B" goes to the parent's spot, so building a child library changes the parent
    // that it shares. The child's own "B", just imported from the stream, stays at 0.
    EXPECT_EQ(parent->spots[0].tints[0].GetOrder(), 2.0F);
    EXPECT_EQ(find(library, u"B")->tints[0].GetOrder(), 0.0F);

    // Each failure keeps what came before it.
    const String_desc bad_stream[] = {written(sample_ink(u"C", {0, 10})), text_test::owned_n("not a document")};
    // The good first stream has already added "C" when the second fails, and nothing is rolled
    // back. Callers get the build's own error code, not the reader's.
    EXPECT_EQ(library.BuildFromCxf(&key, {}, bad_stream, {}), zazo_err_read_cxf_from_pdf);
    EXPECT_NE(find(library, u"C"), nullptr);
    // The build imports strictly: a document without a solid, which a loose import would accept,
    // ends it with the same error.
    const String_desc no_solid[] = {hand_made("Teal", {0, 50})};
    EXPECT_EQ(library.BuildFromCxf(&key, {}, no_solid, {}), zazo_err_read_cxf_from_pdf);
}

TEST(SpotLibraryCxfImport, CacheBuildsEachKeyOnceAndRetriesFailedBuilds)
{
    // The cache is shared by the whole test program, so these keys must not occur in another test,
    // or its library would be returned here.
    const String_desc key = text_test::owned_w(u"cxf-cache/Job 17");
    const String_desc streams[] = {written(sample_ink(u"A", {0, 10}))};
    const String_desc colour_names[] = {text_test::owned_n("A")};
    Spot_library_ptr first = slib_cache_get_or_build(&key, {}, streams, colour_names);
    ASSERT_TRUE(first);
    EXPECT_EQ(s(first->name), "cxf-cache/Job 17");
    EXPECT_NE(find(*first, u"A"), nullptr);
    // The second request is served from the cache: the streams are not read again.
    const String_desc unreadable[] = {text_test::owned_n("not a document")};
    Spot_library_ptr second = slib_cache_get_or_build(&key, {}, unreadable, {});
    EXPECT_EQ(second.get(), first.get());
    // The three references are first, second and the cache itself.
    EXPECT_EQ(first->RefCount(), 3);

    const String_desc failing_key = text_test::owned_w(u"cxf-cache/broken");
    // The failed build must leave no entry under its key; otherwise the last request, with
    // readable streams, would be handed the failure instead of building.
    EXPECT_FALSE(slib_cache_get_or_build(&failing_key, {}, unreadable, {}));
    EXPECT_FALSE(Spot_library_cache::instance().lookup(&failing_key));
    EXPECT_TRUE(slib_cache_get_or_build(&failing_key, {}, streams, {}));  // tried again, now built
}

// A CxF3 document of live colours: object i named after i % names (so names repeat, in varying
// case), at tint 100 or 40 (TINT PERCENT quantities), with Lab, sRGB and a GUID.
String_desc live_document(std::int32_t count, std::int32_t names)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CxF xmlns=\"" + cxf_test::core_ns +
                      "\"><Resources><ObjectCollection>";
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t n = i % names;
        // Each full round of names switches both spelling and tint. With 1250 names, object 7 is
        // "Live 7" at 100 % and object 1257 is "LIVE 7" at 40 %, so the two meet in one spot if
        // case is ignored.
        const std::string name = (i / names % 2 == 0 ? "Live " : "LIVE ") + std::to_string(n);
        // Values derive from the name's number, so a test can predict them: number 7 gives L 27
        // and red 7. The remainders keep L within 20 to 89 and red within 0 to 255.
        xml += "<Object ObjectType=\"Standard\" Name=\"" + name + "\" Id=\"o" + std::to_string(i) + "\" GUID=\"g-" +
               std::to_string(i) + "\"><ColorValues><ColorCIELab><L>" + std::to_string(20 + n % 70) +
               "</L><A>12.5</A><B>-7</B></ColorCIELab><ColorSRGB><R>" + std::to_string(n % 256) +
               "</R><G>128</G><B>3</B></ColorSRGB></ColorValues>";
        xml += std::string("<PhysicalAttributes><Quantity Units=\"TINT PERCENT\">") +
               (i / names % 2 == 0 ? "100" : "40") + "</Quantity></PhysicalAttributes>";
        xml += "</Object>";
    }
    xml += "</ObjectCollection></Resources></CxF>";
    return text_test::owned_n(xml);
}

struct Progress {
    std::vector<std::int32_t> indices;
    std::int32_t total = 0;
    // Static because the library takes a plain function and a context pointer. The context is the
    // Progress object itself, which must stay alive as long as the import can report.
    static void report(void* context, std::int32_t index, std::int32_t total)
    {
        auto* self = static_cast<Progress*>(context);
        self->indices.push_back(index);
        self->total = total;
    }
};

TEST(SpotLibraryCxfImport, LiveColoursMergeByNameIgnoringCaseAndReportProgress)
{
    Cxf_document document;
    const String_desc xml = live_document(2500, 1250);
    ASSERT_TRUE(cond_ok(cxf_document_read_buffer(document, &xml)));

    CSpotcolorGradFileBase library;
    // Made before the import in another spelling, so it takes index 0, and the document's objects
    // 7 and 1257 must both find it instead of adding a spot.
    library.AppendSpotWithTint("live 7", 100.0F, nullptr)->SetCmyk(1.0F, 2.0F, 3.0F, 4.0F);
    Progress progress;
    library.SetProgressCallback(&Progress::report, &progress);
    EXPECT_EQ(library.ImportLiveColors(document, "palette-9"), 1U);

    // Reports come at every thousandth object, starting with 0, and there is no closing report at
    // 2500.
    EXPECT_EQ(progress.indices, (std::vector<std::int32_t>{0, 1000, 2000}));
    EXPECT_EQ(progress.total, 2500);
    // The 2500 objects carry 1250 names; one merges with the existing spot and 1249 are added.
    ASSERT_EQ(library.spots.size(), 1250);
    const CSpotInk& ink = library.spots[0];
    EXPECT_EQ(s(ink.name), "live 7");  // found ignoring case, keeps its own name
    EXPECT_EQ(ink.live, 1);
    EXPECT_EQ(std::string(ink.palette_id.text_n(), dsc_length_n(&ink.palette_id)), "palette-9");
    // The 40 % entry comes from the later object but is stored first, as the ramp is ordered by
    // tint. The solid is therefore at index 1.
    ASSERT_EQ(ramp_tints(ink.tints), (std::vector<float>{40, 100}));
    const CSpotTint& solid = ink.tints[1];
    EXPECT_EQ(solid.GetChannel(slib_lab_l), 27.0F);
    EXPECT_EQ(solid.GetChannel(slib_lab_a), 12.5F);
    EXPECT_EQ(solid.GetChannel(slib_lab_b), -7.0F);
    EXPECT_EQ(solid.GetChannel(slib_rgb_r), 7.0F);
    EXPECT_EQ(solid.GetChannel(slib_rgb_g), 128.0F);
    EXPECT_EQ(solid.GetChannel(slib_cmyk_c), 0.0F);  // the fresh entry dropped the old CMYK
    const String_desc guid = solid.GetName();
    // The object's GUID is kept as the name of the tint entry, so the two tints of one spot keep
    // different ones: g-7 for the solid and g-1257 for the 40 % tint.
    EXPECT_EQ(std::string(guid.text_n(), dsc_length_n(&guid)), "g-7");
    const String_desc tint_guid = ink.tints[0].GetName();
    EXPECT_EQ(std::string(tint_guid.text_n(), dsc_length_n(&tint_guid)), "g-1257");
}

TEST(SpotLibraryCxfImport, WrittenDocumentsReadBackIntoTheSameRamps)
{
    // Lab values are recomputed from the spectra first. Otherwise the direct import would use the
    // record's preset Lab, while the document route could arrive at other values from the same
    // spectra.
    const Cxf_spot_ink record = computed(cxf_writer_test::ladder_ink(u"Reflex Blue"));
    CSpotcolorGradFileBase direct;
    ASSERT_EQ(direct.ImportSpotInk(record), 1U);

    const String_desc utf8 = written(record);
    CSpotcolorGradFileBase read_back;
    ASSERT_TRUE(read_back.LoadCxfBuffer(&utf8, nullptr, true));
    ASSERT_EQ(read_back.spots.size(), 1);
    const CSpotInk& a = direct.spots[0];
    const CSpotInk& b = read_back.spots[0];
    EXPECT_EQ(s(b.name), "Reflex Blue");
    // Equal ramps are a precondition for the loop below, which uses one index for both sides, so a
    // mismatch has to end the test here.
    ASSERT_EQ(ramp_tints(b.tints), ramp_tints(a.tints));
    ASSERT_EQ(ramp_tints(b.tints_over_black), ramp_tints(a.tints_over_black));
    for (std::int32_t i = 0; i < a.tints.size(); ++i) {
        SCOPED_TRACE(a.tints[i].GetTint());
        for (const int code : {slib_lab_l, slib_lab_a, slib_lab_b, slib_opacity}) {
            // The values passed through decimal text on their way, so they are compared within a
            // tolerance: 0.01 for Lab and opacity, and a tighter 0.0001 for the reflectances.
            EXPECT_NEAR(b.tints[i].GetChannel(code), a.tints[i].GetChannel(code), 0.01) << code;
        }
        for (std::int32_t j = 0; j < 31; ++j) {
            EXPECT_NEAR(b.tints[i].Spectral().value(0, j), a.tints[i].Spectral().value(0, j), 1e-4);
        }
    }
}

}  // namespace
