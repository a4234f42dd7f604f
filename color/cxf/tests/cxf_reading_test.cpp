// The reading driver: which generation a root is read as, the four entries and their failures,
// progress, the dispatcher kept between readings, and the completion of CxF3 documents by what they
// hold.
#include "color/cxf/cxf_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color/cxf/tests/cxf_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

namespace {

using cxf_test::core_ns;
using cxf_test::cxf2_ns;
using cxf_test::cxf3;
using cxf_test::read_buffer;
using cxf_test::s;
using text_test::W;

// Parses the text into the tree; the test fails on a parse error.
void parse(Xml_document& tree, const std::string& xml)
{
    const String_desc bytes = text_test::view_n(xml);
    String_desc error(dsc_type_w);
    ASSERT_EQ(tree.parse_utf8(&bytes, &error), 1) << s(error);
}

std::vector<std::string> entry_names(const Cxf_document& document)
{
    std::vector<std::string> names;
    for (const Cxf_ink_entry& entry : document.ink_entries) {
        names.push_back(s(entry.spot_ink_name));
    }
    return names;
}

// ---- Detection.

TEST(CxfReading, DetectsTheGenerationFromTheRoot)
{
    const std::string upper_core = "HTTP://COLOREXCHANGEFORMAT.COM/CXF3-CORE";
    struct Case {
        std::string xml;
        Cxf_version version;
        std::string core_prefix;
    };
    const Case cases[] = {
        // CxF 1: the root's name and its Version, whatever else the root carries.
        {"<CXF Name=\"x\" Version=\"1.0\" xmlns:cc=\"" + core_ns + "\"><cc:Resources/></CXF>", Cxf_version::cxf1,
         "(untouched)"},
        {"<CXF Version=\"2.0\"/>", Cxf_version::cxf2, ""},
        {"<cxf Version=\"1.0\"/>", Cxf_version::cxf2, ""},
        {"<CXF version=\"1.0\"/>", Cxf_version::cxf2, ""},
        // The core URI under a prefix: CxF3 with a Resources child under it, else CxF 2.
        {"<cc:CxF xmlns:cc=\"" + core_ns + "\"><cc:Resources/></cc:CxF>", Cxf_version::cxf3, core_ns + ":"},
        {"<cc:CxF xmlns:cc=\"" + core_ns + "\"><cc:FileInformation/></cc:CxF>", Cxf_version::cxf2, "cc:"},
        {"<cc:CxF xmlns:cc=\"" + core_ns + "\"><Resources/></cc:CxF>", Cxf_version::cxf2, "cc:"},
        // The core URI as default namespace.
        {"<CxF xmlns=\"" + core_ns + "\"><Resources/></CxF>", Cxf_version::cxf3, core_ns + ":"},
        // Both URIs declared: the last declaration decides.
        {"<CxF xmlns:v2=\"" + cxf2_ns + "\" xmlns:cc=\"" + core_ns + "\"><cc:Resources/></CxF>", Cxf_version::cxf3,
         core_ns + ":"},
        {"<CxF xmlns:cc=\"" + core_ns + "\" xmlns:v2=\"" + cxf2_ns + "\"><cc:Resources/></CxF>", Cxf_version::cxf2,
         "v2:"},
        // The URIs compare ignoring case; the prefix keeps the URI as the document wrote it.
        {"<cc:CxF xmlns:cc=\"" + upper_core + "\"><cc:Resources/></cc:CxF>", Cxf_version::cxf3, upper_core + ":"},
        // The CxF 2 URI over a CxF3 structure.
        {"<cc:CxF xmlns:cc=\"" + cxf2_ns + "\"><cc:Resources/></cc:CxF>", Cxf_version::cxf3, cxf2_ns + ":"},
        {"<cc:CxF xmlns:cc=\"" + cxf2_ns + "\"><cc:Palette/></cc:CxF>", Cxf_version::cxf2, "cc:"},
        // No declaration of either URI: CxF 2 without prefix.
        {"<Anything/>", Cxf_version::cxf2, ""},
        {"<CxF xmlnscc=\"" + core_ns + "\"><Resources/></CxF>", Cxf_version::cxf2, ""},
        {"<CxF xmlns:cc=\"" + core_ns + "/\"><cc:Resources/></CxF>", Cxf_version::cxf2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Xml_document tree;
        parse(tree, c.xml);
        W prefix(u"(untouched)");
        String_desc out(dsc_type_w);
        dsc_assign_w(&out, &prefix.d);
        EXPECT_EQ(cxf_detect_version(&tree.root, &out), c.version);
        EXPECT_EQ(s(out), c.core_prefix);
    }
}

// Core elements match their handlers under whatever core URI the document declared.
TEST(CxfReading, ReadsCxf3UnderTheDeclaredCoreUri)
{
    const std::string objects =
        "ObjectCollection><cc:Object ObjectType=\"Standard\" Name=\"Blue\" Id=\"1\"/>"
        "</cc:ObjectCollection></cc:Resources></cc:CxF>";
    for (const std::string& uri : {core_ns, std::string("HTTP://COLOREXCHANGEFORMAT.COM/CXF3-CORE"), cxf2_ns}) {
        SCOPED_TRACE(uri);
        Cxf_document document;
        EXPECT_EQ(read_buffer(document, "<cc:CxF xmlns:cc=\"" + uri + "\"><cc:Resources><cc:" + objects), 1U);
        ASSERT_EQ(document.objects.count(), 1);
        EXPECT_EQ(s(document.objects.objects[0].name), "Blue");
        EXPECT_EQ(document.import_mode, cxf_import_objects);
    }
}

TEST(CxfReading, HandsOtherDocumentsToTheCxf2Reader)
{
    // An arbitrary XML document reads as an empty CxF 2 document.
    Cxf_document empty;
    EXPECT_EQ(read_buffer(empty, "<html><body>Not a colour</body></html>"), 0U);
    EXPECT_EQ(empty.import_mode, cxf_import_none);
    EXPECT_EQ(empty.objects.count(), 0);

    // A prefixed core without Resources: the CxF 2 reader with that prefix.
    Cxf_document cxf2;
    EXPECT_EQ(read_buffer(cxf2, "<cc:CxF xmlns:cc=\"" + core_ns +
                                    "\"><cc:Palette><cc:ColorSet><cc:Color ColorName=\"Red\"/></cc:ColorSet>"
                                    "</cc:Palette></cc:CxF>"),
              1U);
    EXPECT_EQ(cxf2.import_mode, cxf_import_cxf2);
    ASSERT_EQ(cxf2.objects.count(), 1);
    EXPECT_EQ(s(cxf2.objects.objects[0].name), "Red");
}

// ---- Entries.

TEST(CxfReading, ReadsAFileNamedAfterItsPath)
{
    Temp_folder folder("cxf_reading");
    folder.write("Brand Colours.cxf", cxf3("<ObjectCollection><Object Name=\"Blue\" Id=\"1\"/></ObjectCollection>"));
    Cxf_document document;
    const W path(text_test::wide_path(folder / "Brand Colours.cxf"));
    EXPECT_EQ(cxf_document_read_file(document, &path.d), 1U);
    EXPECT_EQ(s(document.name), "Brand Colours");
    EXPECT_EQ(document.objects.count(), 1);

    // A file that is missing, or not XML: the load's or the parser's status, only the name kept.
    Cxf_document missing;
    const W absent(text_test::wide_path(folder / "absent.cxf"));
    const Cond_value status = cxf_document_read_file(missing, &absent.d);
    EXPECT_FALSE(cond_ok(status));
    EXPECT_NE(status, 0U);
    EXPECT_EQ(s(missing.name), "absent");

    folder.write("broken.cxf", "<CxF><Resources></CxF>");
    Cxf_document broken;
    String_desc error(dsc_type_w);
    Cxf_read_options options;
    options.error = &error;
    const W broken_path(text_test::wide_path(folder / "broken.cxf"));
    EXPECT_EQ(cxf_document_read_file(broken, &broken_path.d, options), 0U);
    EXPECT_EQ(s(broken.name), "broken");
    EXPECT_FALSE(s(error).empty());
    EXPECT_EQ(broken.objects.count(), 0);
}

TEST(CxfReading, ReadsBuffersTextsAndElements)
{
    const std::string xml = cxf3("<ObjectCollection><Object Name=\"Blue\" Id=\"1\"/></ObjectCollection>");

    // Buffers and texts have no name: the document's is emptied.
    Cxf_document from_buffer;
    dsc_assign_cstr_w(&from_buffer.name, u"old");
    EXPECT_EQ(read_buffer(from_buffer, xml), 1U);
    EXPECT_EQ(s(from_buffer.name), "");
    EXPECT_EQ(from_buffer.objects.count(), 1);

    Cxf_document from_text;
    dsc_assign_cstr_w(&from_text.name, u"old");
    const W text(text_test::widen(xml));
    EXPECT_EQ(cxf_document_read_text(from_text, &text.d), 1U);
    EXPECT_EQ(s(from_text.name), "");
    EXPECT_EQ(from_text.objects.count(), 1);

    // An element keeps the name.
    Xml_document tree;
    parse(tree, xml);
    Cxf_document from_element;
    dsc_assign_cstr_w(&from_element.name, u"kept");
    EXPECT_EQ(cxf_document_read_element(from_element, &tree.root), 1U);
    EXPECT_EQ(s(from_element.name), "kept");
    EXPECT_EQ(from_element.objects.count(), 1);

    // Neither a document nor an element.
    Cxf_document nothing;
    EXPECT_EQ(cxf_document_read(nothing, nullptr, nullptr), 0U);

    // Text the parser rejects: 0, and its message.
    Cxf_document rejected;
    String_desc error(dsc_type_w);
    Cxf_read_options options;
    options.error = &error;
    EXPECT_EQ(read_buffer(rejected, "<CxF><unclosed></CxF>", options), 0U);
    EXPECT_FALSE(s(error).empty());
    const W bad_text(u"<CxF");
    EXPECT_EQ(cxf_document_read_text(rejected, &bad_text.d, options), 0U);
}

// ---- Progress.

struct Progress_log {
    std::vector<std::int64_t> bytes;
    std::int64_t size = 0;
    std::vector<std::int32_t> visited;
    std::int32_t total = 0;
};

void on_parse(void* data, std::int64_t offset, std::int64_t size)
{
    auto* log = static_cast<Progress_log*>(data);
    log->bytes.push_back(offset);
    log->size = size;
}

void on_walk(void* data, std::int32_t visited, std::int32_t total)
{
    auto* log = static_cast<Progress_log*>(data);
    log->visited.push_back(visited);
    log->total = total;
}

// `count` objects of six walked elements each (Object, ColorValues, ColorCIELab, L, A, B).
std::string many_objects(int count)
{
    std::string objects = "<ObjectCollection>";
    for (int i = 0; i < count; ++i) {
        objects += "<Object ObjectType=\"Standard\" Name=\"Patch " + std::to_string(i) + "\" Id=\"" +
                   std::to_string(i) +
                   "\"><ColorValues><ColorCIELab ColorSpecification=\"cs\"><L>50.25</L>"
                   "<A>-12.5</A><B>33.75</B></ColorCIELab></ColorValues></Object>";
    }
    return cxf3(objects + "</ObjectCollection>");
}

TEST(CxfReading, ReportsParseAndWalkProgress)
{
    const std::string xml = many_objects(4000);
    ASSERT_GT(xml.size(), static_cast<std::size_t>(xml_parse_progress_step));
    Progress_log log;
    Cxf_read_options options;
    options.parse_progress = on_parse;
    options.progress = on_walk;
    options.user_data = &log;
    Cxf_document document;
    EXPECT_EQ(read_buffer(document, xml, options), 1U);
    EXPECT_EQ(document.objects.count(), 4000);

    ASSERT_GE(log.bytes.size(), 1U);
    EXPECT_EQ(log.size, static_cast<std::int64_t>(xml.size()));
    for (std::size_t k = 0; k < log.bytes.size(); ++k) {
        EXPECT_GE(log.bytes[k], static_cast<std::int64_t>(k + 1) * xml_parse_progress_step);
    }
    // 24000 elements and more visited: a report as the count first passes each multiple of 5000.
    EXPECT_EQ(log.visited, (std::vector<std::int32_t>{5001, 10001, 15001, 20001}));
    EXPECT_GT(log.total, 24000);

    // An element alone reports nothing; nor does a CxF 2 document.
    Progress_log quiet;
    Xml_document tree;
    parse(tree, xml);
    Cxf_document from_element;
    EXPECT_EQ(cxf_document_read_element(from_element, &tree.root), 1U);
    options.user_data = &quiet;
    Cxf_document cxf2;
    EXPECT_EQ(read_buffer(cxf2, "<Palette/>", options), 0U);
    EXPECT_TRUE(quiet.visited.empty());
}

// ---- The dispatcher slot.

TEST(CxfReading, KeepsTheDispatcherForTheNextReading)
{
    const std::string first = many_objects(2);
    const std::string second =
        cxf3("<ObjectCollection><Object Name=\"Second\" Id=\"s\"/></ObjectCollection>",
             "<sic:SpotInkCharacterisation SpotInkName=\"Ink\"><sic:MeasurementSet Background=\"Substrate\">"
             "<sic:Measurement TintLevel=\"100\" ObjectRef=\"s\"/></sic:MeasurementSet>"
             "</sic:SpotInkCharacterisation>");
    std::unique_ptr<Xml_dispatcher> slot;
    Cxf_read_options options;
    options.dispatcher_slot = &slot;

    Cxf_document one;
    EXPECT_EQ(read_buffer(one, first, options), 1U);
    ASSERT_NE(slot, nullptr);
    const Xml_dispatcher* kept = slot.get();
    const std::int32_t parents = slot->handlers.count();
    const std::int32_t uris = slot->namespaces->known_uris.size();

    // The second reading registers nothing and fills the second document only.
    Cxf_document two;
    EXPECT_EQ(read_buffer(two, second, options), 1U);
    EXPECT_EQ(slot.get(), kept);
    EXPECT_EQ(slot->handlers.count(), parents);
    EXPECT_EQ(slot->namespaces->known_uris.size(), uris);
    EXPECT_EQ(slot->handler_object, &two);
    EXPECT_EQ(one.objects.count(), 2);
    ASSERT_EQ(two.objects.count(), 1);
    EXPECT_EQ(s(two.objects.objects[0].name), "Second");
    EXPECT_EQ(entry_names(two), (std::vector<std::string>{"Ink"}));
    EXPECT_EQ(two.import_mode, cxf_import_ink_entries);

    // CxF 1 and CxF 2 readings leave the slot alone.
    Cxf_document three;
    EXPECT_EQ(read_buffer(three, "<CXF Version=\"1.0\"/>", options), 1U);
    EXPECT_EQ(slot.get(), kept);
}

// ---- Completion of CxF3 documents.

TEST(CxfReading, TurnsEveryObjectIntoAnEntryWhenThereIsNone)
{
    const std::string objects =
        "<ObjectCollection>"
        "<Object ObjectType=\"Standard\" Name=\"Blue\" Id=\"1\"><ColorValues><ReflectanceSpectrum "
        "ColorSpecification=\"cs\">0.1 0.2 0.3</ReflectanceSpectrum></ColorValues></Object>"
        "<Object ObjectType=\"Standard\" Id=\"unnamed\"/>"
        "</ObjectCollection>";
    Cxf_document document;
    EXPECT_EQ(read_buffer(document, cxf3(objects)), 1U);
    EXPECT_EQ(document.import_mode, cxf_import_objects);
    EXPECT_EQ(document.objects.count(), 2);  // the objects remain
    EXPECT_EQ(entry_names(document), (std::vector<std::string>{"Blue", "unnamed"}));
    const Cxf_measurement_set& set = document.ink_entries[0].measurement_sets[0];
    EXPECT_EQ(s(set.background), "Substrate");
    ASSERT_EQ(set.measurements.size(), 1);
    EXPECT_EQ(set.measurements[0].tint_level, 100.0F);
    EXPECT_EQ(s(set.measurements[0].object_ref), "1");
}

TEST(CxfReading, KeepsTheEntriesADocumentSpellsOut)
{
    const std::string custom =
        "<sic:SpotInkCharacterisation SpotInkName=\"Orange\"><sic:MeasurementSet Background=\"Substrate\">"
        "<sic:Measurement TintLevel=\"100\" ObjectRef=\"1\"/></sic:MeasurementSet></sic:SpotInkCharacterisation>";
    Cxf_document document;
    EXPECT_EQ(read_buffer(document, cxf3("<ObjectCollection><Object Name=\"Orange 100\" Id=\"1\"/>"
                                         "<Object Name=\"Other\" Id=\"2\"/></ObjectCollection>",
                                         custom)),
              1U);
    EXPECT_EQ(document.import_mode, cxf_import_ink_entries);
    EXPECT_EQ(entry_names(document), (std::vector<std::string>{"Orange"}));

    // "sic" is bound by the reading itself: a document may use the prefix without declaring it.
    const std::string undeclared =
        "<CxF xmlns=\"" + core_ns + "\"><Resources/><CustomResources>" + custom + "</CustomResources></CxF>";
    Cxf_document bound;
    EXPECT_EQ(read_buffer(bound, undeclared), 1U);
    EXPECT_EQ(entry_names(bound), (std::vector<std::string>{"Orange"}));
}

// Documents of the published form with the spot-ink characterisation and quality-control
// extensions, and with a colour page and PantoneLive colours.
TEST(CxfReading, ReadsDocumentsWithExtensions)
{
    Cxf_document inks;
    const String_desc inks_path = cxf_test::fixture_path("cxf3_spot_ink_qc.cxf");
    ASSERT_EQ(cxf_document_read_file(inks, &inks_path), 1U);
    EXPECT_EQ(inks.import_mode, cxf_import_ink_entries);
    EXPECT_EQ(inks.objects.count(), 5);
    ASSERT_EQ(entry_names(inks), (std::vector<std::string>{"Orange 021"}));
    const Cxf_ink_entry& entry = inks.ink_entries[0];
    EXPECT_EQ(s(entry.substrate_name), "Gloss coated");
    EXPECT_EQ(s(entry.inventory_id), "INK-021");
    ASSERT_EQ(entry.measurement_sets.size(), 2);
    EXPECT_EQ(s(entry.measurement_sets[1].background), "Process_Black");
    // Measurements sorted by tint whatever order the document gives.
    EXPECT_EQ(entry.measurement_sets[1].measurements[0].tint_level, 0.0F);
    EXPECT_EQ(s(entry.measurement_sets[1].measurements[0].object_ref), "k0");
    ASSERT_EQ(inks.qc_sets.size(), 1);
    const Cxf_tolerance_set& tolerances = inks.qc_sets[0].tolerance_sets[0];
    EXPECT_EQ(s(tolerances.color_specification), "CS_M0");
    ASSERT_EQ(tolerances.tolerances.size(), 2);
    EXPECT_EQ(s(tolerances.tolerances[0].name), "dE2000Tol");
    EXPECT_EQ(tolerances.tolerances[0].first, 2.0F);
    EXPECT_EQ(tolerances.custom_tolerances[0].max, 1.2F);

    // The colour page's page becomes the entry, each Obj a measurement at the tint its PantoneLive
    // colour or its tint quantity gives; the full-tone PantoneLive colour names the entry.
    Cxf_document page;
    const String_desc page_path = cxf_test::fixture_path("cxf3_color_page_live.cxf");
    ASSERT_EQ(cxf_document_read_file(page, &page_path), 1U);
    EXPECT_EQ(page.import_mode, cxf_import_objects);
    ASSERT_EQ(entry_names(page), (std::vector<std::string>{"Leaf Green Master"}));
    EXPECT_EQ(s(page.ink_entries[0].substrate_name), "Coated board");
    EXPECT_EQ(page.pl_colors.count(), 2);
    const Cxf_list<Cxf_measurement>& row = page.ink_entries[0].measurement_sets[0].measurements;
    ASSERT_EQ(row.size(), 3);
    EXPECT_EQ(row[0].tint_level, 0.0F);
    EXPECT_EQ(s(row[0].object_ref), "paper");
    EXPECT_EQ(row[1].tint_level, 40.0F);
    EXPECT_EQ(row[2].tint_level, 100.0F);
}

TEST(CxfReading, PassesOverTheElementsItSkips)
{
    // Skipped children and their subtrees: a Comment inside each would otherwise land somewhere.
    const std::string objects =
        "<ObjectCollection><Object Name=\"A\" Id=\"1\"><ColorValues>"
        "<ColorCIELCh><ColorCIELab ColorSpecification=\"x\"><L>99</L></ColorCIELab></ColorCIELCh>"
        "</ColorValues><DeviceColorValues><ColorRGB><ColorCMYK ColorSpecification=\"y\"/></ColorRGB>"
        "</DeviceColorValues></Object></ObjectCollection>"
        "<ColorSpecificationCollection><ColorSpecification Id=\"cs\"><MeasurementSpec><GeometryChoice>"
        "<UnknownGeometry><SphereGeometry>d/8</SphereGeometry></UnknownGeometry></GeometryChoice>"
        "</MeasurementSpec></ColorSpecification></ColorSpecificationCollection>"
        "<ProfileCollection><ObjectCollection><Object Name=\"hidden\" Id=\"2\"/></ObjectCollection></ProfileCollection>";
    const std::string vendor = text_test::narrow(cxf_namespace_uri(Cxf_namespace::vendor));
    const std::string cai = text_test::narrow(cxf_namespace_uri(Cxf_namespace::cai));
    const std::string custom =
        "<p:Prism xmlns:p=\"" + vendor +
        "\"><Object Name=\"hidden\"/></p:Prism>"
        "<cai:ColorAdditionnalInformation xmlns:cai=\"" +
        cai +
        "\"/>"
        "<plv1:PantoneLive><plv1:PLLibrary><plv1:PLColor ref=\"r\"><plv1:DependentStandard name=\"d\"/>"
        "<plv1:WorkingStandard/><plv1:WorkflowRestriction/></plv1:PLColor></plv1:PLLibrary></plv1:PantoneLive>";
    Cxf_document document;
    EXPECT_EQ(read_buffer(document, cxf3(objects, custom)), 1U);
    ASSERT_EQ(document.objects.count(), 1);
    const Cxf_object& object = document.objects.objects[0];
    EXPECT_EQ(object.color_values.lab_l, 0.0F);
    EXPECT_EQ(s(object.color_values.lab_color_specification), "");
    EXPECT_EQ(s(object.device_values.cmyk_color_specification), "");
    ASSERT_EQ(document.color_specs.size(), 1);
    EXPECT_EQ(s(document.color_specs[0].sphere_geometry), "");
    EXPECT_EQ(document.pl_colors.count(), 1);
}

}  // namespace
