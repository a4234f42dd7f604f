// The CxF3 writer's documents: their roots and namespaces, ids and names of one ink and of shared
// inks, ColorSpecification elements shared by equal conditions, dates, quality control, job mode with its
// reference objects, the targets and the documents that are not written. Every written document is
// validated against our schema subsets and read back through the CxF3 element handlers.
#include "color/cxf/cxf3_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "color/cxf/cxf3_writer_ids.h"
#include "color/cxf/cxf_import.h"
#include "color/cxf/cxf_reading.h"
#include "color/cxf/cxf_queries.h"
#include "color/cxf/cxf_spot_ink_ops.h"
#include "color/cxf/tests/cxf_writer_test_support.h"
#include "color/colorimetry/delta_e_metrics.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/text_encoding.h"
#include "tests/support/scoped_message_texts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

namespace fs = std::filesystem;
using cxf_test::s;
using cxf_writer_test::ladder_ink;
using cxf_writer_test::read_back;
using cxf_writer_test::read_file;
using cxf_writer_test::sample_ink;
using cxf_writer_test::schema_errors;
using text_test::W;

// A shared document written into a file on a mapped drive, validated and returned as its bytes.
std::string write_shared(const Cxf_job& job, bool job_mode = false)
{
    // Drive T: stands for a temporary folder, so T:\job.cxf in the request and drive / "job.cxf"
    // name the same file. The bytes are copied into the return value before drive is destroyed.
    Temp_drive drive('T');
    Cxf_write_request request;
    W path(u"T:\\job.cxf");
    request.path = &path;
    // With shared set, all inks of the job go into one document and the path names that file.
    // Without it, the path names a folder that receives one file per ink.
    request.shared = true;
    request.job_mode = job_mode;
    // EXPECT and not ASSERT, because the function returns a value and GoogleTest's ASSERT macros
    // need a void function. A refused write is therefore reported, and the function goes on to
    // read the file.
    EXPECT_EQ(cxf_write(job, request), 1U);
    EXPECT_EQ(schema_errors(drive / "job.cxf"), "");
    return read_file(drive / "job.cxf");
}

// Looks an object up by its id. The result is null when the document has no such object, which the
// job mode test uses to show that CV_A1 was left out.
const Cxf_object* object(const Cxf_document& document, const char16_t* id)
{
    W key(id);
    return cxf_document_find_object(document, &key);
}

// Every sample of the object's only spectrum against the table's first row, at the precision written.
void expect_spectrum(const Cxf_object* written, const Spectral_table& table, const std::string& where)
{
    // A failed ASSERT leaves this helper but not the test that called it; the caller goes on with
    // its next statement.
    ASSERT_NE(written, nullptr) << where;
    ASSERT_EQ(written->color_values.spectra.size(), 1) << where;
    const Cxf_spectrum& spectrum = written->color_values.spectra[0];
    // Equal sample counts are required before the loop, since k runs over the written values and
    // also indexes the table.
    ASSERT_EQ(spectrum.values.size(), table.samples()) << where;
    for (std::int32_t k = 0; k < spectrum.values.size(); ++k) {
        // The margin is half a unit of the fourth decimal: 0.43218 written as 0.4322 is 0.00002
        // off and passes, while 0.4323 would be 0.00012 off and fail.
        EXPECT_NEAR(spectrum.values[k], table.value(0, k), 0.00005) << where << " sample " << k;
    }
}

// Builds the three kinds of patch name without writing a document. The letter counts the slots
// from A, so slot 5 gives F and slot 10 gives K; the digit is 1 on the substrate and 2 over black.
// The reference's id is the patch's own id behind CV_.
TEST(Cxf3WriterIds, PatchIdsNamesAndSpecificationIds)
{
    struct Case {
        bool on_substrate;
        std::int32_t slot;
        // Null passes no name at all and u"" passes an empty one. Both must fall back to the
        // built-in id, as the rows for K1 and K2 show.
        const char16_t* base;
        const char* patch_id;
        const char* object_id_shared;
        const char* reference_id_shared;
    };
    // With a base name, the tint follows as three digits of slot times ten, so slot 5 gives
    // Blue_050. The solid in slot 10 takes the base alone. Over black, _K goes in before the tint:
    // slot 0 gives Blue_K_000 and slot 10 gives Blue_K. The shared ids ignore the base and depend
    // on slot, background and ink position.
    for (const Case& c :
         {Case{true, 0, nullptr, "A1", "A1_3", "CV_A1_3"}, Case{true, 10, nullptr, "K1", "K1_3", "CV_K1_3"},
          Case{false, 0, nullptr, "A2", "A2_3", "CV_A2_3"}, Case{false, 10, u"", "K2", "K2_3", "CV_K2_3"},
          Case{true, 5, u"Blue", "Blue_050", "F1_3", "CV_F1_3"}, Case{true, 10, u"Blue", "Blue", "K1_3", "CV_K1_3"},
          Case{false, 0, u"Blue", "Blue_K_000", "A2_3", "CV_A2_3"},
          Case{false, 10, u"Blue", "Blue_K", "K2_3", "CV_K2_3"}}) {
        const std::string where = std::string(c.patch_id);
        // One descriptor takes the results of all three calls, so each call has to replace the
        // previous text and not append to it.
        String_desc out(dsc_type_w);
        W base(c.base);
        cxf_patch_id(c.on_substrate, c.slot, c.base != nullptr ? &base : nullptr, &out);
        EXPECT_EQ(s(out), c.patch_id) << where;
        // The arguments true and 3 ask for the shared form and the third ink, which adds _3 to the
        // built-in id.
        cxf_patch_object_id(c.on_substrate, c.slot, true, 3, &out);
        EXPECT_EQ(s(out), c.object_id_shared) << where;
        cxf_reference_patch_id(c.on_substrate, c.slot, true, 3, &out);
        EXPECT_EQ(s(out), c.reference_id_shared) << where;
    }
    String_desc out(dsc_type_w);
    // In the shared form the number becomes part of the id. In the other form it has no effect: 4
    // still gives CS002, the id that the reference's ColorSpecification has in the job mode test's
    // single-ink document.
    cxf_color_spec_id(4, true, &out);
    EXPECT_EQ(s(out), "R_CS4");
    cxf_color_spec_id(4, false, &out);
    EXPECT_EQ(s(out), "CS002");
}

// Follows one ink through the unshared form: write into a folder, check the raw text for what the
// reader does not show, then read back and compare objects, ColorSpecification and ink entry with
// the ink that went in.
TEST(Cxf3Writer, OneInkPerDocumentIntoAFolder)
{
    Temp_drive drive('T');
    Cxf_job job;
    Cxf_spot_ink ink = ladder_ink(u"Reflex Blue");
    // The document name becomes the file's name as it stands, without an extension. It differs
    // from the ink's name here so that the test can tell which of the two was used.
    dsc_assign_cstr_w(&ink.document_name, u"reflex");
    dsc_assign_cstr_w(&ink.description, u"Blue of the house");
    cxf_job_append_ink(job.inks, ink);
    W folder(u"T:\\");
    ASSERT_EQ(cxf_write_job(job, &folder, false), 1U);

    const std::string xml = read_file(drive / "reflex");
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(schema_errors(drive / "reflex"), "");
    // The root of an unshared document has the prefix cc, while a shared one makes the same
    // namespace its default. The test for shared inks checks that other form.
    EXPECT_NE(xml.find("<cc:CxF xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\""),
              std::string::npos)
        << xml.substr(0, 400);
    EXPECT_NE(xml.find("xsi:schemaLocation=\"http://colorexchangeformat.com/CxF3-core CxF3_Core.xsd\""),
              std::string::npos);
    EXPECT_NE(xml.find("<cc:ObjectCollection>"), std::string::npos);

    Cxf_document document;
    read_back(document, xml);
    EXPECT_EQ(s(document.description), "Blue of the house");
    // Eleven patches on the substrate, one for each slot, and two over black, the paper and the
    // solid.
    EXPECT_EQ(document.objects.count(), 13);
    for (std::int32_t j = 0; j < cxf_slot_count; ++j) {
        String_desc id(dsc_type_w);
        cxf_builtin_patch_id(true, j, &id);
        const Cxf_object* patch = cxf_document_find_object(document, &id);
        expect_spectrum(patch, ink.spectra_substrate[j], s(id));
        // In an unshared document a patch is named by its id. In a shared one the name comes from
        // the ink instead, such as Blue_050.
        EXPECT_EQ(s(patch->name), s(id));
        EXPECT_EQ(s(patch->color_values.spectra[0].color_specification), "CS001");
        // The date keeps its offset of +01:00; a conversion to UTC would fail here.
        EXPECT_EQ(s(patch->creation_date), "2024-03-01T10:00:00+01:00");
    }
    expect_spectrum(object(document, u"A2"), ink.spectra_black[0], "A2");
    expect_spectrum(object(document, u"K2"), ink.spectra_black[10], "K2");
    ASSERT_EQ(document.color_specs.size(), 1);
    EXPECT_EQ(s(document.color_specs[0].id), "CS001");
    // Comparing floats exactly is fine here, because whole numbers of this size have an exact
    // float value.
    EXPECT_EQ(document.color_specs[0].start_wl, 400.0F);
    EXPECT_EQ(document.color_specs[0].increment, 10.0F);

    ASSERT_EQ(document.ink_entries.size(), 1);
    const Cxf_ink_entry& entry = document.ink_entries[0];
    EXPECT_EQ(s(entry.spot_ink_name), "Reflex Blue");
    EXPECT_EQ(s(entry.substrate_name), "Gloss coated");
    ASSERT_EQ(entry.measurement_sets.size(), 2);
    EXPECT_EQ(s(entry.measurement_sets[0].background), "Substrate");
    // With all eleven slots measured, a measurement's index equals its slot, so index 5 is the 50
    // percent tint with the id F1.
    ASSERT_EQ(entry.measurement_sets[0].measurements.size(), 11);
    EXPECT_EQ(entry.measurement_sets[0].measurements[5].tint_level, 50.0F);
    EXPECT_EQ(s(entry.measurement_sets[0].measurements[5].object_ref), "F1");
    EXPECT_EQ(s(entry.measurement_sets[1].background), "Process_Black");
    // Over black the index is not the slot: slots 0 and 10 alone were measured, so index 1 is the
    // solid, K2.
    ASSERT_EQ(entry.measurement_sets[1].measurements.size(), 2);
    EXPECT_EQ(entry.measurement_sets[1].measurements[1].tint_level, 100.0F);
    EXPECT_EQ(s(entry.measurement_sets[1].measurements[1].object_ref), "K2");
    EXPECT_EQ(document.qc_sets.size(), 0);
}

// Two inks in one document, run once with equal measuring conditions and once with a different
// instrument model. Equal conditions must end up in one ColorSpecification, and a difference in
// the model alone must add a second.
TEST(Cxf3Writer, SharedInksCarryTheirPositionAndShareEqualConditions)
{
    struct Case {
        const char16_t* second_model;  // the first ink's model is empty
        // The ColorSpecification that the second ink's spectra must refer to: CS1 if it shares the
        // first ink's, CS2 if it has its own.
        const char* second_spec;
    };
    for (const Case& c : {Case{u"", "CS1"}, Case{u"Spectro 2", "CS2"}}) {
        Cxf_job job;
        cxf_job_append_ink(job.inks, ladder_ink(u"Orange"));
        // The first list holds the slots measured on the substrate, the second those measured over
        // black.
        Cxf_spot_ink blue = sample_ink(u"Blue", {0, 5, 10}, {0, 5, 10});
        dsc_assign_cstr_w(&blue.model, c.second_model);
        cxf_job_append_ink(job.inks, blue);
        const std::string xml = write_shared(job);
        EXPECT_NE(xml.find("<CxF xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                           "xmlns=\"http://colorexchangeformat.com/CxF3-core\""),
                  std::string::npos);

        Cxf_document document;
        read_back(document, xml);
        // Ink positions in ids count from 1, so the second ink's solid is K1_2.
        const Cxf_object* solid = object(document, u"K1_2");
        expect_spectrum(solid, blue.spectra_substrate[10], c.second_spec);
        EXPECT_EQ(s(solid->name), "Blue");
        EXPECT_EQ(s(solid->color_values.spectra[0].color_specification), c.second_spec);
        // The id tells the inks apart by position, while the name is built from the ink's name:
        // F1_2 is called Blue_050, and its counterpart over black Blue_K_050.
        EXPECT_EQ(s(object(document, u"F1_2")->name), "Blue_050");
        EXPECT_EQ(s(object(document, u"F2_2")->name), "Blue_K_050");
        EXPECT_EQ(s(object(document, u"K1_1")->name), "Orange");
        EXPECT_EQ(document.color_specs.size(), std::string(c.second_spec) == "CS1" ? 1 : 2);
        ASSERT_EQ(document.ink_entries.size(), 2);
        EXPECT_EQ(s(document.ink_entries[1].spot_ink_name), "Blue");
        // The second set holds the patches over black. Blue has slots 0, 5 and 10 there, so index
        // 2 is the solid, K2_2.
        EXPECT_EQ(s(document.ink_entries[1].measurement_sets[1].measurements[2].object_ref), "K2_2");
    }
}

// When the ink has no measurement date, its objects must still carry one, and they take the
// creation date of the document.
TEST(Cxf3Writer, EmptyMeasurementDateTakesTheDocumentsDate)
{
    Cxf_job job;
    Cxf_spot_ink ink = sample_ink(u"Green", {0, 10}, {10});
    dsc_clear_w(&ink.measurement_date);
    cxf_job_append_ink(job.inks, ink);
    Cxf_document document;
    read_back(document, write_shared(job));
    // Checked first, because otherwise two empty dates would compare equal in the loop and the
    // test would pass without proving anything.
    ASSERT_FALSE(dsc_is_empty_w(&document.creation_date));
    // Two patches on the substrate and one over black; the count also makes sure that the loop has
    // something to compare.
    ASSERT_EQ(document.objects.count(), 3);
    for (const Cxf_object& written : document.objects.objects) {
        EXPECT_EQ(s(written.creation_date), s(document.creation_date)) << s(written.id);
    }
}

// A tolerance of zero gives no quality control sets, and a tolerance above zero gives one per
// measured patch. The ink has slots 0, 5 and 10 on the substrate and slot 10 over black, which
// makes four.
TEST(Cxf3Writer, QualityControlFollowsTheTolerance)
{
    struct Case {
        float tolerance;
        std::int32_t qc_sets;  // one per measured patch, or none
    };
    for (const Case& c : {Case{0.0F, 0}, Case{2.5F, 4}}) {
        Cxf_job job;
        Cxf_spot_ink ink = sample_ink(u"Violet", {0, 5, 10}, {10});
        ink.tolerance = c.tolerance;
        dsc_assign_cstr_w(&ink.tolerance_key, u"dE94Tol");
        ink.lratio = 2.0F;
        cxf_job_append_ink(job.inks, ink);
        const std::string xml = write_shared(job);
        // The element is expected in both rows, even without a single set in it, so it is looked
        // for in the text and not through the sets that were read.
        EXPECT_NE(xml.find("<qc:QualityControl"), std::string::npos);
        Cxf_document document;
        read_back(document, xml);
        ASSERT_EQ(document.qc_sets.size(), c.qc_sets) << c.tolerance;
        if (c.qc_sets > 0) {
            // The sets follow the patches, first those on the substrate and then those over black.
            // Index 2 is therefore the solid on the substrate, K1_1, and index 3 the solid over
            // black, K2_1.
            const Cxf_qc_set& solid = document.qc_sets[2];
            EXPECT_EQ(s(solid.name), "Violet");
            EXPECT_EQ(s(solid.standard_ref), "K1_1");
            ASSERT_EQ(solid.tolerance_sets.size(), 1);
            const Cxf_tolerance& tolerance = solid.tolerance_sets[0].tolerances[0];
            EXPECT_EQ(s(tolerance.name), "dE94Tol");
            // The first value is the ink's tolerance and the second its lratio. They differ, 2.5
            // and 2.0, so that swapped values would be noticed.
            EXPECT_EQ(tolerance.first, 2.5F);
            EXPECT_EQ(tolerance.second, 2.0F);
            EXPECT_EQ(s(document.qc_sets[3].standard_ref), "K2_1");
        }
    }
}

// In job mode the document also holds the ink's first reference, as objects with CV_ ids that
// state their colour difference from the ink's own patches. The job's settings are written as
// tags.
TEST(Cxf3Writer, JobModeComparesWithTheFirstReference)
{
    Cxf_job job;
    dsc_assign_cstr_w(&job.job_name, u"Job 7");
    job.icc_profile_enabled = 1;
    job.hide_ignored_patches = 0;
    // The illuminants are added as numbers and written as names: 5 comes out as D50 and 7 as D65
    // in the tags below.
    job.reference_illuminants.add(5);
    job.test_illuminants.add(7);
    Cxf_spot_ink ink = sample_ink(u"Rubine", {0, 10});
    dsc_assign_cstr_w(&ink.tolerance_key, u"dETol");
    // The reference has a solid but no paper, while the ink has both. One reference object is
    // therefore expected, CV_K1, although the ink has two patches.
    Cxf_spot_ink earlier = sample_ink(u"Rubine", {10});
    earlier.set_lab_substrate(10, 47.0F, 57.0F, 2.0F);
    // The reference gets a spectrum, Lab values and a date of its own, so that data taken from the
    // ink by mistake would show in the checks on CV_K1.
    EXPECT_EQ(earlier.set_spectrum_substrate(10, cxf_test::magenta_spectrum(0.8F)), 1);
    dsc_assign_cstr_w(&earlier.measurement_date, u"2023-01-01T08:00:00Z");
    cxf_spot_ink_push_reference(ink, earlier);
    cxf_job_append_ink(job.inks, ink);

    Temp_drive drive('T');
    W folder(u"T:\\");
    Cxf_write_request request;
    request.path = &folder;
    request.job_mode = true;
    ASSERT_EQ(cxf_write(job, request), 1U);
    EXPECT_EQ(schema_errors(drive / "Rubine"), "");
    Cxf_document document;
    // The ink has no document name here, so the file is called after the ink.
    read_back(document, read_file(drive / "Rubine"));

    const Cxf_object* compared = object(document, u"CV_K1");
    expect_spectrum(compared, earlier.spectra_substrate[10], "CV_K1");
    EXPECT_EQ(s(compared->name), "CV_K1");
    EXPECT_EQ(s(compared->creation_date), "2023-01-01T08:00:00Z");
    EXPECT_EQ(s(compared->color_difference.delta_standard_ref), "K1");
    // The reference has its own ColorSpecification, CS002, beside the ink's CS001, which makes the
    // two counted below.
    EXPECT_EQ(s(compared->color_difference.delta_color_specification), "CS002");
    // The expected difference is computed from the Lab values of both inks with CIE76, the metric
    // that the key dETol selects. CIE76 is a plain distance, so the order of the two colours does
    // not matter.
    const float want = cie_delta_e_by_metric(cie_metric_de76, ink.lab_substrate[10], earlier.lab_substrate[10]);
    EXPECT_NEAR(compared->color_difference.de, want, 0.0001F);
    EXPECT_EQ(s(compared->color_difference.de_lratio), "");  // CIE76 takes no LRatio
    EXPECT_EQ(object(document, u"CV_A1"), nullptr);          // the reference has no paper
    EXPECT_EQ(document.color_specs.size(), 2);

    // Comparing the whole list checks the order of the tags as well, and that no others were
    // written: hide_ignored_patches is 0 and has no tag here.
    std::vector<std::string> tags;
    for (std::int32_t i = 0; i < document.tag_names.size(); ++i) {
        tags.push_back(s(document.tag_names[i]) + "=" + s(document.tag_values[i]));
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"Swkit_Job=Job 7", "Swkit_IccProfileEnabled=1",
                                              "Swkit_MetamerismReferenceIlluminants=D50",
                                              "Swkit_MetamerismTestIlluminants=D65"}));
}

// Writes the same ink into a wide text, a UTF-8 text and an XML parent element. The encoding named
// in the XML declaration has to match the kind of text asked for.
TEST(Cxf3Writer, TargetsTextAndParent)
{
    Cxf_spot_ink ink = sample_ink(u"Gr\u00FCn", {10});
    String_desc text(dsc_type_w);
    ASSERT_EQ(cxf_write_spot_ink_text(ink, &text, false), 1U);
    // rfind with position 0 can match at the very start only, which makes it a test for a prefix.
    EXPECT_EQ(s(text).rfind("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", 0), 0U) << s(text).substr(0, 60);

    String_desc utf8(dsc_type_n);
    ASSERT_EQ(cxf_write_spot_ink_utf8(ink, &utf8, true), 1U);
    // The string takes its length from the descriptor and does not rely on a terminating zero.
    const std::string bytes(utf8.text_n(), dsc_length_n(&utf8));
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0U);
    // C3 BC is the UTF-8 form of U+00FC. The n behind it is not a hexadecimal digit and so ends
    // the escape; a letter from a to f would be read as part of it.
    EXPECT_NE(bytes.find("SpotInkName=\"Gr\xC3\xBCn\""), std::string::npos);
    Cxf_document document;
    read_back(document, bytes);
    EXPECT_EQ(text_test::str_w(document.ink_entries[0].spot_ink_name), u"Gr\u00FCn");

    Cxf_job job;
    cxf_job_append_ink(job.inks, ink);
    cxf_job_append_ink(job.inks, sample_ink(u"Blau", {10}));
    Xml_element parent;
    // Without the shared form, each ink adds a document root of its own to the parent, so two inks
    // give two children and child 1 belongs to Blau.
    ASSERT_EQ(cxf_write_job_under(job, false, &parent), 1U);
    ASSERT_EQ(parent.child_count(), 2);
    const Xml_element* root = parent.child_at(1);
    EXPECT_EQ(s(root->name), "cc:CxF");
    String_desc value(dsc_type_w);
    W xmlns(u"xmlns");
    ASSERT_EQ(root->get_attribute(&xmlns, &value), 1);
    EXPECT_EQ(s(value), "http://colorexchangeformat.com/CxF3-core");
    // The elements below the root have no prefix, so it is the root's xmlns attribute, checked
    // above, that puts them into the CxF3 namespace.
    EXPECT_EQ(s(root->child_at(0)->name), "FileInformation");
}

// Each refusal has its own condition value and must leave the folder empty. The last part shows
// the limit of the rule: a Lab-only ink next to one with spectra does not stop the document.
TEST(Cxf3Writer, DocumentsThatAreNotWritten)
{
    Temp_drive drive('T');
    W folder(u"T:\\");
    W empty_path(u"");
    Cxf_job job;
    cxf_job_append_ink(job.inks, sample_ink(u"Blue", {10}));

    Cxf_write_request nowhere;
    nowhere.path = &empty_path;
    EXPECT_EQ(cxf_write(job, nowhere), zazo_nameempty);

    // Outside job mode an ink marked as Lab-only has nothing to write. In job mode such inks are
    // written, as the test LabOnlyInksStateTheirGeometryAndReadBack shows.
    Cxf_job lab_only;
    Cxf_spot_ink lab = sample_ink(u"Lab", {10});
    lab.lab_only = 1;
    cxf_job_append_ink(lab_only.inks, lab);
    // Slots 0 and 5 have measurements but slot 10, the solid, has none.
    Cxf_job no_solid;
    cxf_job_append_ink(no_solid.inks, sample_ink(u"Paper only", {0, 5}));
    Cxf_job empty_job;
    struct Case {
        const char* what;
        const Cxf_job* job;
        bool shared;
        Cond_value result;
    };
    for (const Case& c : {Case{"solid missing", &no_solid, false, zazo_cxf_no_solid_on_substrate},
                          Case{"solid missing, shared", &no_solid, true, zazo_cxf_no_solid_on_substrate},
                          Case{"Lab only", &lab_only, false, zazo_cxf_no_spectral_data},
                          Case{"Lab only, shared", &lab_only, true, zazo_cxf_no_spectral_data},
                          Case{"no ink, shared", &empty_job, true, zazo_cxf_no_spectral_data}}) {
        W file(u"T:\\shared.cxf");
        EXPECT_EQ(cxf_write_job(*c.job, c.shared ? &file : &folder, c.shared), c.result) << c.what;
    }
    // Checked after all refusals together; even an empty file left behind by one of them would
    // fail here.
    EXPECT_TRUE(fs::is_empty(drive.path())) << "a file was written";

    // A Lab-only ink does not lead a shared document: the ink with spectra does, and only it is written.
    Cxf_job mixed;
    // The Lab-only ink comes first on purpose, so that the writer has to pass over it to find the
    // ink that leads.
    cxf_job_append_ink(mixed.inks, lab);
    cxf_job_append_ink(mixed.inks, sample_ink(u"Blue", {10}));
    Cxf_document document;
    read_back(document, write_shared(mixed));
    ASSERT_EQ(document.ink_entries.size(), 1);
    EXPECT_EQ(s(document.ink_entries[0].spot_ink_name), "Blue");
    // Blue keeps its position in the job, 2, although it is the only ink written. Ids do not close
    // up over inks that were left out.
    EXPECT_NE(object(document, u"K1_2"), nullptr);
}

// A Lab-only ink's ColorSpecification states colorimetric reflectance in the ink's geometry, as CxF3
// requires of every one, and what is written reads back: Lab-only inks of other geometries keep a
// ColorSpecification each, and each comes back with its Lab values and its geometry.
TEST(Cxf3Writer, LabOnlyInksStateTheirGeometryAndReadBack)
{
    struct Case {
        const char16_t* name;
        const char16_t* geometry;
        const char16_t* sphere;
    };
    // Three different geometries, so no two inks can share a ColorSpecification. The sphere
    // setting is filled for d/8 alone and must come back empty for the others.
    const Case cases[] = {{u"Angle", u"45.0/0.0", u""}, {u"Sphere", u"d/8", u"Diffuse"}, {u"Other", u"0.0/45.0", u""}};
    Cxf_job job;
    for (const Case& c : cases) {
        Cxf_spot_ink ink = sample_ink(c.name, {0, 10});
        ink.lab_only = 1;
        dsc_assign_cstr_w(&ink.geometry, c.geometry);
        dsc_assign_cstr_w(&ink.sphere_geometry, c.sphere);
        cxf_job_append_ink(job.inks, ink);
    }
    Cxf_document document;
    // Job mode is needed here: without it a job of Lab-only inks is refused with
    // zazo_cxf_no_spectral_data.
    read_back(document, write_shared(job, true));
    ASSERT_EQ(document.ink_entries.size(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        const Cxf_spot_ink& written = job.inks[i];
        const std::string where = text_test::narrow(c.name);
        Cxf_spot_ink back;
        ASSERT_EQ(cxf_document_import_spot_ink(document, i, 0, back, false, true), 1U) << where;
        EXPECT_EQ(back.lab_only, 1U) << where;
        EXPECT_EQ(s(back.geometry), text_test::narrow(c.geometry)) << where;
        EXPECT_EQ(s(back.sphere_geometry), text_test::narrow(c.sphere)) << where;
        // These are the two slots the inks were made with, paper and solid.
        for (const std::int32_t slot : {0, 10}) {
            EXPECT_TRUE(back.on_substrate[slot]) << where;
            EXPECT_NEAR(back.lab_substrate[slot].x, written.lab_substrate[slot].x, 1e-4) << where;
            EXPECT_NEAR(back.lab_substrate[slot].y, written.lab_substrate[slot].y, 1e-4) << where;
            EXPECT_NEAR(back.lab_substrate[slot].z, written.lab_substrate[slot].z, 1e-4) << where;
        }
    }
}

// Documents as the tool writes them day by day, each of them valid CxF3: recipes with densities and
// part numbers, Lab-only inks, CIE76 tolerances, dates without a time, instruments lit by D65.
TEST(Cxf3Writer, TypicalDocumentsAreValidCxf3)
{
    Cxf_spot_ink recipe_ink = ladder_ink(u"Recipe");
    dsc_assign_cstr_w(&recipe_ink.recipe.units, u"Percent");
    // One variable fills both entries of the recipe. Density and part number are set after the
    // first add, so Varnish goes in without them and Blue 072 with both.
    Cxf_colorant colorant;
    dsc_assign_cstr_w(&colorant.name, u"Varnish");
    colorant.is_base = 1;
    colorant.value = 80.0F;
    recipe_ink.recipe.colorants.add(colorant);
    dsc_assign_cstr_w(&colorant.name, u"Blue 072");
    colorant.is_base = 0;
    colorant.value = 20.0F;
    colorant.density = 1.35F;
    dsc_assign_cstr_w(&colorant.part_number, u"B-072");
    recipe_ink.recipe.colorants.add(colorant);

    Cxf_spot_ink lab_ink = sample_ink(u"Lab", {0, 10});
    lab_ink.lab_only = 1;
    // With the illuminant cleared, the document must still satisfy the schema, although the ink
    // does not say under which light its Lab values hold.
    dsc_clear_w(&lab_ink.illuminant);

    Cxf_spot_ink cie76_ink = sample_ink(u"Rubine", {0, 10}, {10});
    dsc_assign_cstr_w(&cie76_ink.tolerance_key, u"dETol");
    cie76_ink.tolerance = 2.0F;
    // The reference makes job mode write comparison objects next to the tolerance, so that both
    // parts are validated in one document.
    cxf_spot_ink_push_reference(cie76_ink, sample_ink(u"Rubine", {0, 10}));

    Cxf_spot_ink day_ink = sample_ink(u"Day", {0, 5, 10});
    // A day without a time is not a valid XML Schema dateTime, so the writer has to complete it;
    // the last check of this test expects midnight.
    dsc_assign_cstr_w(&day_ink.measurement_date, u"2024-03-01");

    Cxf_spot_ink d65_ink = sample_ink(u"D65", {10});
    dsc_assign_cstr_w(&d65_ink.device_illumination, u"D65");
    dsc_assign_cstr_w(&d65_ink.geometry, u"d/8");
    dsc_assign_cstr_w(&d65_ink.device_filter, u"UV cut");

    struct Case {
        const char* what;
        const Cxf_spot_ink* ink;
        bool job_mode;
    };
    for (const Case& c : {Case{"recipe", &recipe_ink, false}, Case{"Lab only", &lab_ink, true},
                          Case{"CIE76 tolerance", &cie76_ink, true}, Case{"date only", &day_ink, false},
                          Case{"D65 instrument", &d65_ink, false}}) {
        // A new drive for each case, so that a file from an earlier case cannot be validated in
        // place of a missing one.
        Temp_drive drive('T');
        Cxf_job job;
        cxf_job_append_ink(job.inks, *c.ink);
        W folder(u"T:\\");
        Cxf_write_request request;
        request.path = &folder;
        request.job_mode = c.job_mode;
        ASSERT_EQ(cxf_write(job, request), 1U) << c.what;
        const fs::path file = drive / text_test::narrow(text_test::str_w(c.ink->name));
        EXPECT_EQ(schema_errors(file), "") << c.what;
        Cxf_document document;
        read_back(document, read_file(file));
        ASSERT_EQ(document.ink_entries.size(), 1) << c.what;
    }

    // What the documents say reads back.
    Temp_drive drive('T');
    Cxf_job job;
    cxf_job_append_ink(job.inks, recipe_ink);
    cxf_job_append_ink(job.inks, day_ink);
    W file(u"T:\\both.cxf");
    ASSERT_EQ(cxf_write_job(job, &file, true), 1U);
    EXPECT_EQ(schema_errors(drive / "both.cxf"), "");
    Cxf_document document;
    read_back(document, read_file(drive / "both.cxf"));
    // The recipe is stored with the ink's solid on the substrate, K1_1 for the first ink of a
    // shared document.
    const Cxf_recipe& recipe = object(document, u"K1_1")->device_values.recipe;
    ASSERT_EQ(recipe.colorants.size(), 2);
    // The recipe takes the ink's measurement date as its creation date.
    EXPECT_EQ(s(recipe.creation_date), "2024-03-01T10:00:00+01:00");
    EXPECT_EQ(s(recipe.colorants[1].part_number), "B-072");
    EXPECT_FLOAT_EQ(recipe.colorants[1].density, 1.35F);
    EXPECT_FLOAT_EQ(recipe.colorants[1].value, 20.0F);
    // 2024-03-01 was completed to midnight, without an offset.
    EXPECT_EQ(s(object(document, u"F1_2")->creation_date), "2024-03-01T00:00:00");
}

// Inks imported from documents of every generation, as other programs wrote them, write valid CxF3.
TEST(Cxf3Writer, ImportedInksWriteValidCxf3)
{
    for (const char* fixture : {"cxf1_samples.cxf", "cxf2_palette.cxf", "cxf3_spot_ink_qc.cxf", "cxf3_standards.cxf",
                                "cxf3_color_page_live.cxf"}) {
        Cxf_document document;
        const String_desc path = cxf_test::fixture_path(fixture);
        ASSERT_TRUE(cond_ok(cxf_document_read_file(document, &path))) << fixture;
        Cxf_job job;
        for (std::int32_t i = 0; i < document.ink_entries.size(); ++i) {
            Cxf_spot_ink ink;
            // Entries that cannot be imported are left out of the job. The check on the job's size
            // below keeps a fixture from passing with no ink at all.
            if (cond_ok(cxf_document_import_spot_ink(document, i, 0, ink, false, true))) {
                dsc_assign_w(&ink.document_name, &ink.name);
                cxf_job_append_ink(job.inks, ink);
            }
        }
        ASSERT_GT(job.inks.size(), 0) << fixture;
        for (const bool job_mode : {false, true}) {
            // Both modes write to the same path, so each gets its own drive and cannot validate
            // the other's file.
            Temp_drive drive('T');
            W file(u"T:\\all.cxf");
            Cxf_write_request request;
            request.path = &file;
            request.shared = true;
            request.job_mode = job_mode;
            const Cond_value written = cxf_write(job, request);
            if (written == zazo_cxf_no_solid_on_substrate) {
                continue;  // the ink leading the document was measured without its solid
            }
            ASSERT_EQ(written, 1U) << fixture;
            EXPECT_EQ(schema_errors(drive / "all.cxf"), "") << fixture << (job_mode ? ", job mode" : "");
        }
    }
}

// A CxF3 document states a spectrum's wavelengths as a whole start from 360 to 400 nm and a whole
// step: spectra it cannot state are refused, naming the ink, and nothing is written.
TEST(Cxf3Writer, SpectraCxf3CannotStateAreRefused)
{
    // The test brings its own message text, which makes the expected message exact and independent
    // of the installed wording. The ink's name takes the place of !AS.
    Scoped_message_texts texts{{zazo_cxf_wavelengths_unwritable, u"cannot hold \"!AS\""}};
    struct Case {
        float first;
        float step;
        bool over_black;  // the odd spectrum is the solid's over black
        bool written;
    };
    // Both ends of the range are allowed, 360 and 400. 379.996 is written because it is within
    // 0.004 of 380, while 380.5 is too far from a whole number. 340 and 401 are outside the range
    // and a step of 3.5 is not whole. In the last row the substrate is fine and the spectrum over
    // black alone causes the refusal.
    for (const Case& c :
         {Case{360.0F, 10.0F, false, true}, Case{400.0F, 20.0F, false, true}, Case{379.996F, 5.0F, false, true},
          Case{340.0F, 10.0F, false, false}, Case{401.0F, 10.0F, false, false}, Case{380.5F, 10.0F, false, false},
          Case{380.0F, 3.5F, false, false}, Case{350.0F, 10.0F, true, false}}) {
        const std::string where = std::to_string(c.first) + " + " + std::to_string(c.step);
        Temp_drive drive('T');
        Cxf_job job;
        Cxf_spot_ink ink = sample_ink(u"Deep UV", {0, 10}, {10});
        const Spectral_table odd = cxf_test::spectrum(c.first, c.step, {0.9F, 0.5F, 0.2F, 0.1F});
        EXPECT_EQ(c.over_black ? ink.set_spectrum_black(10, odd) : ink.set_spectrum_substrate(10, odd), 1);
        // Plain can be written and comes before the odd ink. Since the folder must stay empty
        // after a refusal, the writer has to check every ink before it creates the first file;
        // checking each ink just before writing it would leave Plain behind.
        cxf_job_append_ink(job.inks, sample_ink(u"Plain", {0, 10}));
        cxf_job_append_ink(job.inks, ink);
        W folder(u"T:\\");
        String_desc message(dsc_type_w);
        Cxf_write_request request;
        request.path = &folder;
        request.message = &message;
        if (c.written) {
            EXPECT_EQ(cxf_write(job, request), 1U) << where;
            EXPECT_EQ(schema_errors(drive / "Deep UV"), "") << where;
            continue;
        }
        EXPECT_EQ(cxf_write(job, request), zazo_cxf_wavelengths_unwritable) << where;
        EXPECT_EQ(s(message), "cannot hold \"Deep UV\"") << where;
        EXPECT_TRUE(fs::is_empty(drive.path())) << where;
    }
}

// A character beyond the 16-bit range is one 4-byte UTF-8 sequence, as in the files the writer saves:
// xmllint and the reading driver take the text.
TEST(Cxf3Writer, Utf8TextHoldsCharactersBeyond16Bits)
{
    // In 16-bit text U+1F3A8 is the surrogate pair D83C DFA8, which the writer has to join before
    // it encodes the character as F0 9F 8E A8.
    const std::u16string name = u"Palette \U0001F3A8";
    const Cxf_spot_ink ink = sample_ink(name.c_str(), {10});
    String_desc utf8(dsc_type_n);
    ASSERT_EQ(cxf_write_spot_ink_utf8(ink, &utf8, true), 1U);
    const std::string bytes(utf8.text_n(), dsc_length_n(&utf8));
    EXPECT_NE(bytes.find("SpotInkName=\"Palette \xF0\x9F\x8E\xA8\""), std::string::npos);
    // ED A0 would begin the surrogate D83C encoded by itself as three bytes, ED A0 BC, which is
    // not valid UTF-8.
    EXPECT_EQ(bytes.find("\xED\xA0"), std::string::npos);

    Temp_folder folder;
    // The text was written to memory, so it is saved first: schema_errors validates a file.
    folder.write("palette.cxf", bytes);
    EXPECT_EQ(schema_errors(folder / "palette.cxf"), "");
    Cxf_document document;
    ASSERT_EQ(cxf_test::read_buffer(document, bytes), 1U);
    ASSERT_EQ(document.ink_entries.size(), 1);
    EXPECT_EQ(text_test::str_w(document.ink_entries[0].spot_ink_name), name);
}

// One file per ink goes into the folder whichever separator the folder's path uses, with or without
// a trailing one.
TEST(Cxf3Writer, FolderJoinedWithItsOwnSeparator)
{
    Temp_drive drive('T');
    fs::create_directory(drive / "out");
    Cxf_job job;
    cxf_job_append_ink(job.inks, sample_ink(u"Blue", {10}));
    // The host's own path of the folder behind T:, so that the forms with and without a drive
    // letter lead to the same place.
    const std::u16string posix = text_test::wide_path(drive.path());
    for (const std::u16string& folder : {posix + u"/out", posix + u"/out/", std::u16string(u"T:\\out"),
                                         std::u16string(u"T:/out"), std::u16string(u"T:\\out\\")}) {
        // Removes the file of the previous round, so that each form of the path has to create it
        // again. In the first round there is nothing to remove, which fs::remove reports by
        // returning false and not by throwing.
        fs::remove(drive / "out" / "Blue");
        W path(folder.c_str());
        EXPECT_EQ(cxf_write_job(job, &path, false), 1U) << text_test::narrow(folder);
        EXPECT_TRUE(fs::exists(drive / "out" / "Blue")) << text_test::narrow(folder);
    }
}

// A document name may come from an imported file and contain separators or dots that would lead
// out of the folder. The writer has to turn it into one plain file name inside it.
TEST(Cxf3Writer, ImportedDocumentNamesStayInTheFolder)
{
    Temp_drive drive('T');
    fs::create_directory(drive / "out");
    Cxf_job job;
    Cxf_spot_ink ink = sample_ink(u"Blue", {10});
    // Each separator and the colon become an underscore, and so does each leading dot: ../ gives
    // ___, x:y gives x_y, \z/ gives _z_. The dots before blue are not at the start and stay, which
    // makes ___x_y_z_..blue.
    dsc_assign_cstr_w(&ink.document_name, u"../x:y\\z/..blue");
    cxf_job_append_ink(job.inks, ink);
    W folder(u"T:\\out");
    ASSERT_EQ(cxf_write_job(job, &folder, false), 1U);
    std::vector<std::string> names;
    // Walks the whole drive and not just out, so that a file written beside the folder would
    // appear in the list. A folder is visited before its contents, which fixes the order of the
    // two names.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(drive.path())) {
        names.push_back(fs::relative(entry.path(), drive.path()).string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"out", "out/___x_y_z_..blue"}));
}

}  // namespace
