// Placing a stamp as an undoable step, run by the stand-in viewer's Undo and Redo.
#include <gtest/gtest.h>

#include "bound_viewer.h"
#include "plugin/stamp_undo.h"

namespace {

using host_abi::Device_rect;

class Stamp_undo : public Bound_viewer {
protected:
    // The annotation dictionaries of the first page, in the viewer's document.
    std::vector<QPDFObjectHandle> annots() { return pdf_builder::annotations(*view().doc->pdf, 0); }
    std::size_t live_blocks() { return host::state().blocks.live(); }

    void place(Stamp_kind kind, std::int32_t x, std::int32_t y, const char16_t* text = u"Contents")
    {
        Device_rect rect{x, y, x, y};
        String_desc contents(dsc_type_w);
        dsc_assign_cstr_w(&contents, text);
        stamp_add_with_undo(page_view(), &rect, kind, &contents);
    }
};

TEST_F(Stamp_undo, UndoRedoUndoLeavesThePageAsBefore)
{
    open({{"/Subtype /Text /Contents (a note)"}});
    place(stamp_rejected, 100, 100, u"Größe");
    auto& list = view().undo;
    ASSERT_EQ(list.steps.size(), 1u);
    EXPECT_EQ(list.steps[0].undo_title, u"Undo");
    EXPECT_EQ(list.steps[0].redo_title, u"Redo");
    EXPECT_EQ(list.group_depth, 0);
    ASSERT_EQ(annots().size(), 2u);
    const auto first_rect = annots()[1].getKey("/Rect").unparse();

    ASSERT_TRUE(viewer.undo()) << err.str();
    ASSERT_EQ(annots().size(), 1u);
    EXPECT_EQ(annots()[0].getKey("/Subtype").getName(), "/Text");

    // Redo builds the stamp again from the record: same place (not widened twice), kind and text.
    ASSERT_TRUE(viewer.redo()) << err.str();
    ASSERT_EQ(annots().size(), 2u);
    auto again = annots()[1];
    EXPECT_EQ(again.getKey("/Rect").unparse(), first_rect);
    EXPECT_EQ(again.getKey("/Name").getName(), "/Kelm_Lumora_Rejected");
    EXPECT_EQ(again.getKey("/Contents").getUTF8Value(), "Größe");
    EXPECT_EQ(live_blocks(), 2u);  // the record and the map's block for the re-creation

    // The first annotation is gone for good: this undo finds the re-creation through the map.
    ASSERT_TRUE(viewer.undo()) << err.str();
    ASSERT_EQ(annots().size(), 1u);
    // A second redo replaces the map's block, freeing the earlier one.
    ASSERT_TRUE(viewer.redo());
    EXPECT_EQ(live_blocks(), 2u);
    ASSERT_TRUE(viewer.undo());
    EXPECT_EQ(annots().size(), 1u);

    auto pdf = saved();
    auto kept = pdf_builder::annotations(*pdf, 0);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].getKey("/Contents").getUTF8Value(), "a note");
    EXPECT_TRUE(host::state().frames.empty());
}

TEST_F(Stamp_undo, PlacingHandsBackTheDefaultTool)
{
    open({{}});
    auto& s = host::state();
    host_abi::Tool_record other{};
    other.size = host_abi::tool_record_size;
    s.tools.push_back(&other);
    s.active_tool = &other;
    place(stamp_approved, 50, 50);
    EXPECT_EQ(s.active_tool, &s.default_tool);
    s.tools.clear();
}

TEST_F(Stamp_undo, AnUndoThatFindsNoStampRemovesNothing)
{
    open({{"/Subtype /Text"}});
    place(stamp_approved, 100, 100);
    ASSERT_EQ(annots().size(), 2u);
    // Someone else removed the stamp; there is no re-creation to fall back on.
    view().doc->pages[0].getKey("/Annots").eraseItem(1);
    ASSERT_TRUE(viewer.undo()) << err.str();
    EXPECT_EQ(annots().size(), 1u);
}

// Where the viewer fails half-way, the block of the viewer's memory goes back on that path too.
TEST_F(Stamp_undo, BlocksGoBackWhenTheViewerFailsHalfWay)
{
    open({{"/Subtype /Text"}});
    auto& view_entries = host::state().entries[static_cast<std::size_t>(host_abi::Table_id::AcroView)];
    const auto add_undo = view_entries.at(497);
    view_entries.at(497) = nullptr;  // the viewer files no undo record
    const host_abi::Cos_obj handle = host::hand_out(annots().at(0));
    Device_rect rect{100, 100, 100, 100};
    String_desc contents(dsc_type_w);
    EXPECT_FALSE(stamp_new_undo({handle.id, handle.generation}, page_view(), &rect, stamp_approved, &contents));
    EXPECT_EQ(live_blocks(), 0u);
    view_entries.at(497) = add_undo;

    place(stamp_approved, 100, 100);
    ASSERT_TRUE(viewer.undo());
    auto& dict_entries = host::state().entries[static_cast<std::size_t>(host_abi::Table_id::ASExtra)];
    dict_entries.at(59) = nullptr;  // the re-created stamp cannot be mapped
    EXPECT_TRUE(viewer.redo());     // the failure stays inside the redo
    EXPECT_EQ(live_blocks(), 1u);   // the record alone: the re-creation's block went back
}

TEST_F(Stamp_undo, RecordsAreReleasedWhenTheyLeaveTheList)
{
    open({{}});
    place(stamp_approved, 100, 100);
    EXPECT_EQ(live_blocks(), 1u);
    // A new step after an undo drops the undone one.
    ASSERT_TRUE(viewer.undo());
    place(stamp_rejected, 200, 200);
    EXPECT_EQ(view().undo.steps.size(), 1u);
    EXPECT_EQ(live_blocks(), 1u);
    // Clearing the list (after the verdicts were sent) releases the rest.
    stamp_clear_undo_list(&view());
    EXPECT_TRUE(view().undo.steps.empty());
    EXPECT_EQ(live_blocks(), 0u);
    EXPECT_FALSE(viewer.undo());
    // So does closing the document.
    place(stamp_approved_but, 300, 300);
    EXPECT_EQ(live_blocks(), 1u);
    ASSERT_TRUE(viewer.close());
    EXPECT_EQ(live_blocks(), 0u);
}

}  // namespace
