// Resolving a colour page after its walk: patch tints from PantoneLive colours and "TINT PERCENT"
// quantities, and the target and substrate rows of "IFS Palettes" documents.
#include "color/cxf/cxf_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/cxf/tests/cxf_test_support.h"

namespace {

using cxf_test::cxf3;
using cxf_test::s;
using cxf_test::walk_cxf3;

// The tints and object references of a row, "ref@tint".
std::vector<std::string> patches(const Cxf_measurement_set& row)
{
    std::vector<std::string> out;
    for (const Cxf_measurement& m : row.measurements) {
        // The cast cuts off the fraction, so a tint of 99.5 would read as "99". The expected
        // strings below therefore suit whole tints.
        out.push_back(s(m.object_ref) + "@" + std::to_string(static_cast<int>(m.tint_level)));
    }
    return out;
}

// Reads a CxF3 text holding objects and a colour page, and resolves the page.
void read_page(Cxf_document& document, const std::string& objects, const std::string& custom)
{
    // An ASSERT in a void helper ends the helper but not the test that called it. After a failed
    // walk the caller goes on with an unresolved document, which is why tests check sizes before
    // they index.
    ASSERT_EQ(walk_cxf3(document, cxf3("<ObjectCollection>" + objects + "</ObjectCollection>", custom)), "");
    // The walk stores the page and leaves the document in colour page mode. The tints and texts
    // checked below come from the separate resolving call that follows.
    ASSERT_EQ(document.import_mode, cxf_import_color_page);
    EXPECT_EQ(cxf_document_resolve_color_page(document), 1);
    // Resolving moves the mode on to objects, so a second run on the same document has to set the
    // mode back first.
    EXPECT_EQ(document.import_mode, cxf_import_objects);
}

// The object collection is empty here, so the tints can come from nowhere but the PLColor
// elements, matched by their ref to the Id of each patch.
TEST(CxfColorPage, TakesTintsFromPantoneLiveColours)
{
    // "half" stands on both pages, to show that one colour serves several rows. Its master
    // standard "ignored" would turn up as the name of "Page 2" if a tint below 100 supplied texts.
    const std::string custom =
        "<cp:ColorPage Name=\"Brand\"><cp:Page Name=\"Page 1\"><cp:Row><cp:Obj Id=\"half\"/><cp:Obj Id=\"full\"/>"
        "</cp:Row></cp:Page><cp:Page Name=\"Page 2\"><cp:Row><cp:Obj Id=\"half\"/></cp:Row></cp:Page></cp:ColorPage>"
        "<plv1:PantoneLive><plv1:PLLibrary>"
        "<plv1:PLColor ref=\"half\" Tint=\"50\"><plv1:MasterStandard name=\"ignored\"/></plv1:PLColor>"
        "<plv1:PLColor ref=\"full\" Tint=\"100\"><plv1:MasterStandard name=\"Orange 021\"/>"
        "<plv1:Substrate name=\"Coated\"/><plv1:PrintingCondition name=\"Offset\"/><plv1:Finish name=\"Gloss\"/>"
        "</plv1:PLColor></plv1:PLLibrary></plv1:PantoneLive>";
    Cxf_document document;
    read_page(document, "", custom);
    // Each of the two pages becomes an ink entry, and the indexes 0 and 1 below rely on that.
    ASSERT_EQ(document.ink_entries.size(), 2);
    const Cxf_ink_entry& first = document.ink_entries[0];
    EXPECT_EQ(patches(first.measurement_sets[0]), (std::vector<std::string>{"half@50", "full@100"}));
    // The full tint names the page after the colour's master standard and conditions.
    EXPECT_EQ(s(first.spot_ink_name), "Orange 021");
    EXPECT_EQ(s(first.substrate_name), "Coated");
    EXPECT_EQ(s(first.print_process), "Offset");
    EXPECT_EQ(s(first.surface_finish), "Gloss");
    // A tint of 50 alone leaves the page's texts as they were.
    const Cxf_ink_entry& second = document.ink_entries[1];
    EXPECT_EQ(patches(second.measurement_sets[0]), (std::vector<std::string>{"half@50"}));
    // The entry keeps the name it took from the Name attribute of its page.
    EXPECT_EQ(s(second.spot_ink_name), "Page 2");
    EXPECT_EQ(s(second.substrate_name), "");
}

TEST(CxfColorPage, TakesTintsFromTintPercentQuantities)
{
    // Both quantities hold the number 40, so the units alone decide which of them counts as a
    // tint.
    const std::string objects =
        "<Object Id=\"t40\"><PhysicalAttributes><Quantity Units=\"TINT PERCENT\">40</Quantity></PhysicalAttributes></Object>"
        "<Object Id=\"other units\"><PhysicalAttributes><Quantity Units=\"MM\">40</Quantity></PhysicalAttributes></Object>";
    const std::string custom =
        "<cp:ColorPage Name=\"Brand\"><cp:Page Name=\"P\"><cp:Row>"
        "<cp:Obj Id=\"t40\"/><cp:Obj Id=\"other units\"/><cp:Obj Id=\"missing\"/>"
        "</cp:Row></cp:Page></cp:ColorPage>";
    Cxf_document document;
    read_page(document, objects, custom);
    // A quantity in other units and a reference without an object both end at tint 0 and raise no
    // error, and the rest of the row is still resolved.
    EXPECT_EQ(patches(document.ink_entries[0].measurement_sets[0]),
              (std::vector<std::string>{"t40@40", "other units@0", "missing@0"}));

    // A tint the patch already has is kept.
    Cxf_document again;
    read_page(again, objects, custom);
    // Patch 1 is "other units", which the first run left at 0. The value 70 differs from both 0
    // and 40, so an overwritten tint would show.
    again.ink_entries[0].measurement_sets[0].measurements[1].tint_level = 70.0F;
    again.import_mode = cxf_import_color_page;
    cxf_document_resolve_color_page(again);
    EXPECT_EQ(again.ink_entries[0].measurement_sets[0].measurements[1].tint_level, 70.0F);
}

TEST(CxfColorPage, AddsTheSubstrateOfATargetInIfsPalettes)
{
    // Three objects named A1 precede or follow s1 with other types. A search by name alone would
    // stop at t1 or s0, so finding s1 takes the type as well.
    const std::string objects =
        "<Object Id=\"t1\" Name=\"A1\" ObjectType=\"Target\"/>"
        "<Object Id=\"s0\" Name=\"A1\" ObjectType=\"Trial\"/>"
        "<Object Id=\"s1\" Name=\"A1\" ObjectType=\"Substrate\"/>"
        "<Object Id=\"t2\" Name=\"B1\" ObjectType=\"Target\"/>"
        "<Object Id=\"t3\" Name=\"C1\" ObjectType=\"Target\"/>"
        "<Object Id=\"s3\" Name=\"C1\" ObjectType=\"Substrate\"/>"
        "<Object Id=\"i1\" Name=\"A1\" ObjectType=\"Ink\"/>"
        "<Object Id=\"p\"><PhysicalAttributes><Quantity Units=\"TINT PERCENT\">40</Quantity>"
        "</PhysicalAttributes></Object>";
    // The row of t3 has a matching substrate s3 but holds two patches, so it shows that a row must
    // consist of the target alone to gain one.
    const std::string custom =
        "<cp:ColorPage Name=\"IFS palettes\"><cp:Page Name=\"Inks\">"
        "<cp:Row><cp:Obj Id=\"t1\"/></cp:Row>"                    // a target with a substrate
        "<cp:Row><cp:Obj Id=\"t2\"/></cp:Row>"                    // a target without one
        "<cp:Row><cp:Obj Id=\"t3\"/><cp:Obj Id=\"p\"/></cp:Row>"  // two patches
        "<cp:Row><cp:Obj Id=\"i1\"/></cp:Row>"                    // not a target
        "<cp:Row><cp:Obj Id=\"unknown\"/></cp:Row>"
        "</cp:Page><cp:Page Name=\"Targets\"><cp:Row><cp:Obj Id=\"t1\"/></cp:Row></cp:Page>"
        "</cp:ColorPage>";
    Cxf_document document;
    read_page(document, objects, custom);
    // The page "Targets" repeats the row of t1 but yields no entry of its own.
    ASSERT_EQ(document.ink_entries.size(), 1);
    const Cxf_list<Cxf_measurement_set>& rows = document.ink_entries[0].measurement_sets;
    ASSERT_EQ(rows.size(), 5);
    // The substrate is appended after the target at tint 0, and the target itself counts as the
    // full tint.
    EXPECT_EQ(patches(rows[0]), (std::vector<std::string>{"t1@100", "s1@0"}));
    EXPECT_EQ(patches(rows[1]), (std::vector<std::string>{"t2@100"}));
    // The object p has a tint quantity of 40, yet its patch gets 100: in this kind of document the
    // quantity does not set the tint.
    EXPECT_EQ(patches(rows[2]), (std::vector<std::string>{"t3@100", "p@100"}));
    EXPECT_EQ(patches(rows[3]), (std::vector<std::string>{"i1@100"}));
    EXPECT_EQ(patches(rows[4]), (std::vector<std::string>{"unknown@100"}));
}

}  // namespace
