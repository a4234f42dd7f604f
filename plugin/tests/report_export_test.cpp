// Saving a text through the viewer's save dialog.
#include <gtest/gtest.h>

#include <string>

#include "viewer_internal.h"
#include "plugin/report_export.h"
#include "plugin/tests/bound_viewer.h"

namespace {

// Saves a text through the viewer's save dialog and checks the file, the console output and the
// alerts. Each test first sets up how the dialog will behave, then makes a single call to
// report_save_text and looks at what it left behind.
class Report_export : public Bound_viewer {};

TEST_F(Report_export, ChosenFileGetsTheTextAsUtf16WithByteOrderMark)
{
    const std::string path = (folder / "saved.txt").string();
    host::queue_save_dialog_answer(path);
    String_desc text(dsc_type_w);
    // The length counts UTF-16 units without the terminator: 16 for the words and 2 for the line
    // break.
    dsc_assign_buf_w(u"Zustand: gepr\u00FCft\r\n", 18, &text);
    report_save_text(&text);
    EXPECT_EQ(dsc_length_w(&text), 0U);  // taken over
    EXPECT_NE(out.str().find("[save dialog] debug_messages.txt"), std::string::npos) << out.str();
    const std::string bytes = folder.read("saved.txt");
    std::string expected("\xFF\xFE", 2);
    // Each unit is written low byte first, matching the FF FE mark, so ü (U+00FC) becomes FC 00.
    for (char16_t unit : std::u16string(u"Zustand: gepr\u00FCft\r\n")) {
        expected.push_back(static_cast<char>(unit & 0xFF));
        expected.push_back(static_cast<char>(unit >> 8));
    }
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(viewer.alerts_shown(), 0);
    EXPECT_TRUE(host::state().paths.empty());  // the dialog's path was given back
}

TEST_F(Report_export, CancelledDialogWritesNothing)
{
    host::queue_save_dialog_answer(std::nullopt);
    String_desc text(dsc_type_w);
    dsc_assign_buf_w(u"x", 1, &text);
    report_save_text(&text);
    // The default name is looked up because a cancelled dialog supplies no other; no alert
    // follows, as cancelling is not an error.
    EXPECT_EQ(folder.read("debug_messages.txt"), "");
    EXPECT_EQ(viewer.alerts_shown(), 0);
}

TEST_F(Report_export, ViewerErrorIsReportedWithTheFileName)
{
    // Without the dialog entry the viewer raises; the user learns the file was not saved.
    host::state().entries[static_cast<std::size_t>(host_abi::Table_id::AcroView)].at(490) = nullptr;
    String_desc text(dsc_type_w);
    dsc_assign_buf_w(u"x", 1, &text);
    report_save_text(&text);
    EXPECT_EQ(viewer.alerts_shown(), 1);
    EXPECT_NE(out.str().find("Unable to save file: debug_messages.txt"), std::string::npos) << out.str();
}

}  // namespace
