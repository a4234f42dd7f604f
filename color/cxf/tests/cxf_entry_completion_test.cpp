// Ink entries made from objects: the entry's name and texts, objects of several spectra, entries
// that already exist, and target objects grouped by their spot colour.
#include "color/cxf/cxf_entry_completion.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "color/cxf/cxf_queries.h"
#include "color/cxf/cxf_reading.h"
#include "color/cxf/tests/cxf_test_support.h"

namespace {

using cxf_test::cxf3;
using cxf_test::read_buffer;
using cxf_test::s;

// The tints and object references of an entry's "Substrate" set.
std::vector<std::pair<float, std::string>> substrate_measurements(const Cxf_ink_entry& entry)
{
    std::vector<std::pair<float, std::string>> out;
    for (const Cxf_measurement_set& set : entry.measurement_sets) {
        if (s(set.background) != "Substrate") {
            continue;
        }
        for (const Cxf_measurement& m : set.measurements) {
            out.emplace_back(m.tint_level, s(m.object_ref));
        }
    }
    return out;
}

TEST(CxfEntryCompletion, MakesOneEntryPerSpectrum)
{
    Cxf_document document;
    const String_desc path = cxf_test::fixture_path("cxf3_standards.cxf");
    ASSERT_EQ(cxf_document_read_file(document, &path), 1U);
    EXPECT_EQ(document.import_mode, cxf_import_objects);
    ASSERT_EQ(document.objects.count(), 2);

    // One spectrum: the entry carries the object's name, and the spectrum no label.
    ASSERT_EQ(document.ink_entries.size(), 3);
    const Cxf_ink_entry& blue = document.ink_entries[0];
    EXPECT_EQ(s(blue.spot_ink_name), "House Blue");
    EXPECT_EQ(s(blue.inventory_id), "6f1c2a9e-41b0-4e7a-9a57-3c1d2b0f8e01");
    // The object has no substrate of its own: its spectrum's ColorSpecification gives it.
    EXPECT_EQ(s(blue.substrate_name), "Coated paper");
    EXPECT_EQ(s(blue.substrate_type), "Coated paper");
    EXPECT_EQ(s(blue.print_process), "Offset");
    EXPECT_EQ(substrate_measurements(blue), (std::vector<std::pair<float, std::string>>{{100.0F, "1"}}));
    EXPECT_EQ(s(blue.measurement_sets[0].measurements[0].reflectance_spectrum_name), "");

    // Two spectra: one entry each, named with the spectrum's label, which the spectrum now carries.
    const Cxf_object& red = document.objects.objects[1];
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        const std::string label = "SP" + std::to_string(e);
        const Cxf_ink_entry& entry = document.ink_entries[1 + e];
        EXPECT_EQ(s(entry.spot_ink_name), "Warm Red Swkit:" + label);
        EXPECT_EQ(s(red.color_values.spectra[e].name), label);
        const Cxf_measurement& m = entry.measurement_sets[0].measurements[0];
        EXPECT_EQ(s(m.object_ref), "2");
        EXPECT_EQ(s(m.reflectance_spectrum_name), label);
        // The measurement leads back to its own spectrum.
        Spectral_table table;
        ASSERT_EQ(
            cxf_document_measurement_spectrum(document, &m.object_ref, &m.reflectance_spectrum_name, nullptr, &table),
            1);
        EXPECT_EQ(table.value(0, 0), red.color_values.spectra[e].values[0]);
    }
}

TEST(CxfEntryCompletion, TakesTheSubstrateFromTheObjectOrItsSpecification)
{
    struct Case {
        std::string object_attributes;  // PhysicalAttributes content of the object
        std::string spec_attributes;    // PhysicalAttributes content of the ColorSpecification
        bool spec_exists;
        const char* substrate_name;
        const char* substrate_type;  // "-": not set
        const char* print_process;   // "-": not set
    };
    const Case cases[] = {
        {"<SubstrateType>Board</SubstrateType><PrintProcess>Flexo</PrintProcess>",
         "<SubstrateType>Paper</SubstrateType><PrintProcess>Offset</PrintProcess>", true, "Board", "Board", "Flexo"},
        {"", "<SubstrateType>Paper</SubstrateType><PrintProcess>Offset</PrintProcess>", true, "Paper", "Paper",
         "Offset"},
        // An empty substrate text names no substrate; an empty print process is still given.
        {"", "", true, "Other", "-", ""},
        // Without the ColorSpecification the substrate is not known, even when the object names one.
        {"<SubstrateType>Board</SubstrateType>", "", false, "Other", "Board", "-"},
        {"<PrintProcess>Gravure</PrintProcess>", "", false, "Other", "-", "Gravure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object_attributes + " / " + c.spec_attributes);
        const std::string spec_id = c.spec_exists ? "cs" : "missing";
        const std::string resources =
            "<ObjectCollection><Object ObjectType=\"Standard\" Name=\"Ink\" Id=\"1\"><ColorValues>"
            "<ReflectanceSpectrum ColorSpecification=\"" +
            spec_id +
            "\">0.5 0.5</ReflectanceSpectrum></ColorValues>"
            "<PhysicalAttributes>" +
            c.object_attributes +
            "</PhysicalAttributes></Object></ObjectCollection>"
            "<ColorSpecificationCollection><ColorSpecification Id=\"cs\"><PhysicalAttributes>" +
            c.spec_attributes + "</PhysicalAttributes></ColorSpecification></ColorSpecificationCollection>";
        Cxf_document document;
        ASSERT_EQ(read_buffer(document, cxf3(resources)), 1U);
        ASSERT_EQ(document.ink_entries.size(), 1);
        const Cxf_ink_entry& entry = document.ink_entries[0];
        EXPECT_EQ(s(entry.substrate_name), c.substrate_name);
        EXPECT_EQ(s(entry.substrate_type), std::string(c.substrate_type) == "-" ? "" : c.substrate_type);
        EXPECT_EQ(s(entry.print_process), std::string(c.print_process) == "-" ? "" : c.print_process);
    }
}

TEST(CxfEntryCompletion, AddsToAnEntryOfTheSameName)
{
    // Objects of one name at several tints gather in one entry, tints ascending; an unnamed object is
    // named after its Id.
    const std::string objects =
        "<ObjectCollection>"
        "<Object ObjectType=\"Standard\" Name=\"Ink\" Id=\"full\" GUID=\"g1\"/>"
        "<Object ObjectType=\"Standard\" Name=\"Ink\" Id=\"half\" GUID=\"g2\"/>"
        "<Object ObjectType=\"Standard\" Id=\"nameless\"/>"
        "</ObjectCollection>";
    Cxf_document document;
    ASSERT_EQ(read_buffer(document, cxf3(objects)), 1U);
    ASSERT_EQ(document.ink_entries.size(), 2);
    EXPECT_EQ(s(document.ink_entries[1].spot_ink_name), "nameless");

    cxf_ink_entry_from_object(document, document.objects.objects[1], 50.0F, 0);
    cxf_ink_entry_from_object(document, document.objects.objects[0], 0.0F, 0);
    // A tint the set holds already is not added again.
    cxf_ink_entry_from_object(document, document.objects.objects[0], 100.0F, 0);
    ASSERT_EQ(document.ink_entries.size(), 2);
    const Cxf_ink_entry& ink = document.ink_entries[0];
    EXPECT_EQ(s(ink.inventory_id), "g1");  // the texts of the entry as it was made
    ASSERT_EQ(ink.measurement_sets.size(), 1);
    EXPECT_EQ(substrate_measurements(ink),
              (std::vector<std::pair<float, std::string>>{{0.0F, "full"}, {50.0F, "half"}, {100.0F, "full"}}));
    EXPECT_EQ(document.current_ink_entry, nullptr);
    EXPECT_EQ(document.current_measurement_set, nullptr);
}

// An object placed on a chart: its Location names it "P<page> R<row> C<column>".
std::string chart_object(const std::string& type, const std::string& id, int column, const std::string& content)
{
    return "<Object ObjectType=\"" + type + "\" Id=\"" + id + "\">" + content +
           "<TagCollection Name=\"Location\"><Tag Name=\"Page\" Value=\"1\"/><Tag Name=\"Row\" Value=\"1\"/>"
           "<Tag Name=\"Column\" Value=\"" +
           std::to_string(column) + "\"/></TagCollection></Object>";
}

const std::string patch_spectrum =
    "<ColorValues><ReflectanceSpectrum ColorSpecification=\"cs\">0.5 0.4 0.3</ReflectanceSpectrum></ColorValues>";

std::string spot_target(const std::string& spot, const std::string& percentage)
{
    return "<DeviceColorValues><ColorCMYKPlusN ColorSpecification=\"cs\"><Cyan>0</Cyan><Magenta>0</Magenta>"
           "<Yellow>0</Yellow><Black>0</Black><SpotColor><Name>" +
           spot + "</Name><Percentage>" + percentage + "</Percentage></SpotColor></ColorCMYKPlusN></DeviceColorValues>";
}

const std::string blank_target =
    "<DeviceColorValues><ColorCMYK ColorSpecification=\"cs\"><Cyan>0</Cyan><Magenta>0</Magenta>"
    "<Yellow>0</Yellow><Black>0</Black></ColorCMYK></DeviceColorValues>";

TEST(CxfEntryCompletion, GroupsTargetsByTheirSpot)
{
    // A chart of the paper and a 40 % patch, first as targets, then as measured.
    const std::string objects = "<ObjectCollection>" + chart_object("Target", "t1", 1, blank_target) +
                                chart_object("Target", "t2", 2, spot_target(" Leaf Green ", "40")) +
                                chart_object("Standard", "m1", 1, patch_spectrum) +
                                chart_object("Standard", "m2", 2, patch_spectrum) + "</ObjectCollection>";
    Cxf_document document;
    ASSERT_EQ(read_buffer(document, cxf3(objects)), 1U);
    EXPECT_EQ(document.import_mode, cxf_import_targets);
    ASSERT_EQ(document.ink_entries.size(), 1);
    const Cxf_ink_entry& entry = document.ink_entries[0];
    EXPECT_EQ(s(entry.spot_ink_name), "Leaf Green");
    EXPECT_EQ(substrate_measurements(entry), (std::vector<std::pair<float, std::string>>{{0.0F, "m1"}, {40.0F, "m2"}}));
    // The measured objects take the spot's name; the targets keep their places' names.
    EXPECT_EQ(s(document.objects.objects[2].name), "Leaf Green");
    EXPECT_EQ(s(document.objects.objects[3].name), "Leaf Green");
    EXPECT_EQ(s(document.objects.objects[1].name), "P1 R1 C2");

    // Without a blank target there is no paper: only the patch.
    const std::string no_paper = "<ObjectCollection>" + chart_object("Target", "t2", 2, spot_target("Ink", "60")) +
                                 chart_object("Standard", "m2", 2, patch_spectrum) + "</ObjectCollection>";
    Cxf_document patch_only;
    ASSERT_EQ(read_buffer(patch_only, cxf3(no_paper)), 1U);
    ASSERT_EQ(patch_only.ink_entries.size(), 1);
    EXPECT_EQ(substrate_measurements(patch_only.ink_entries[0]),
              (std::vector<std::pair<float, std::string>>{{60.0F, "m2"}}));

    // Targets of two spots at once, or with process colour, are no single-spot targets: no entry.
    const std::string mixed =
        "<DeviceColorValues><ColorCMYKPlusN ColorSpecification=\"cs\"><Cyan>10</Cyan>"
        "<SpotColor><Name>Ink</Name><Percentage>50</Percentage></SpotColor>"
        "</ColorCMYKPlusN></DeviceColorValues>";
    const std::string none = "<ObjectCollection>" + chart_object("Target", "t3", 3, mixed) +
                             chart_object("Standard", "m3", 3, patch_spectrum) + "</ObjectCollection>";
    Cxf_document nothing;
    ASSERT_EQ(read_buffer(nothing, cxf3(none)), 1U);
    EXPECT_EQ(nothing.ink_entries.size(), 0);
    EXPECT_EQ(nothing.import_mode, cxf_import_targets);
}

}  // namespace
