// The annotation reads of the send command: subtype, rectangle and title (PDModel 16, 17, 22).
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "entry_call.h"
#include "host/viewer.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

namespace {

using namespace host_abi;

// The entries under test, as plain functions (template arguments do not pass through test macros).
const char* subtype(Annot annot)
{
    // What PDModel 16 returns for the annotation is no string yet; Core 7 turns it into the text
    // the test compares. A Host_error thrown on the way passes through to the caller.
    return call<Table_id::Core, 7>(call<Table_id::PDModel, 16>(annot));
}
void rect_of(Annot annot, Fixed_rect* rect)
{
    call<Table_id::PDModel, 17>(annot, rect);
}
std::int32_t title(Annot annot, char* buffer, std::int32_t size)
{
    return call<Table_id::PDModel, 22>(annot, buffer, size);
}
std::int32_t annot_count(Page page)
{
    return call<Table_id::PDModel, 157>(page);
}
std::int32_t save_view(Doc_view view)
{
    return call<Table_id::AcroView, 210>(view);
}

// One page with three annotations: a stamp with corners written the other way round and a title in
// UTF-16BE, a note without a title, and a broken one without subtype or rectangle.
std::string annotated_pdf(const Temp_folder& folder)
{
    // The place in this array gives the object number (index + 1), so the references inside the
    // strings hold only in this order: the stamp at index 3 is object 4, the first entry of
    // /Annots.
    const std::string objs[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R 5 0 R 6 0 R] >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [110 -5.25 10 20.5] /T <FEFF00C4006E006E0061> >>",
        "<< /Type /Annot /Subtype /Text /Rect [1 2 3 4] >>",
        "<< /Type /Annot >>",
    };
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objs); ++i) {
        // Taken before the object is appended, so it is the byte position at which "N 0 obj"
        // starts, as the cross-reference table needs it.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Six objects and the free entry 0 make 7, the count here and the trailer's /Size.
    out += "xref\n0 " + std::to_string(std::size(objs) + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space,
        // "n", a space and the line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(std::size(objs) + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    folder.write("annotated.pdf", out);
    return (folder / "annotated.pdf").string();
}

TEST(JmfEntries, SubtypeRectangleAndTitleOfAnAnnotation)
{
    Temp_folder folder("lumora_jmf_entries");
    std::ostringstream out;
    std::ostringstream err;
    host::Viewer viewer{host::Viewer_options{}, out, err};
    ASSERT_TRUE(viewer.open(annotated_pdf(folder))) << err.str();
    Doc doc = host::state().views.at(0)->doc.get();
    Page page = call<Table_id::PDModel, 84>(doc, 0);
    ASSERT_EQ(annot_count(page), 3);
    const Annot stamp = call<Table_id::PDModel, 152>(page, 0);
    const Annot note = call<Table_id::PDModel, 152>(page, 1);
    const Annot broken = call<Table_id::PDModel, 152>(page, 2);

    EXPECT_STREQ(subtype(stamp), "Stamp");
    EXPECT_STREQ(subtype(note), "Text");
    EXPECT_THROW(subtype(broken), Host_error);

    Fixed_rect rect{};
    // The corners are put in order and given in 65536ths: of x 110 and 10 the smaller is left, of
    // y -5.25 and 20.5 the larger is top. So 20.5 becomes 1343488 and -5.25 becomes -344064.
    rect_of(stamp, &rect);
    EXPECT_EQ(rect.left, 10 * 65536);
    EXPECT_EQ(rect.top, 20 * 65536 + 32768);
    EXPECT_EQ(rect.right, 110 * 65536);
    EXPECT_EQ(rect.bottom, -(5 * 65536 + 16384));
    EXPECT_THROW(rect_of(broken, &rect), Host_error);

    // The title's stored bytes: the length first, then the bytes cut to the buffer.
    const std::string stored(
        "\xFE\xFF\x00\xC4\x00n\x00n\x00"
        "a",
        10);
    EXPECT_EQ(title(stamp, nullptr, 0), 10);
    char buffer[16];
    // 11 is the least size that takes the 10 bytes and the closing zero.
    EXPECT_EQ(title(stamp, buffer, 11), 10);
    EXPECT_EQ(std::string(buffer, 10), stored);
    // The size counts the closing zero: of 4 bytes, 3 are the title's (FE FF 00) and the last is 0
    // in place of C4. The result is still the full length, 10.
    EXPECT_EQ(title(stamp, buffer, 4), 10);
    EXPECT_EQ(std::string(buffer, 4), std::string("\xFE\xFF\x00\x00", 4));
    EXPECT_EQ(title(note, buffer, 16), 0);
    // The calls before left FE here, so a zero shows that a missing title is written as an empty
    // string.
    EXPECT_EQ(buffer[0], '\0');
    call<Table_id::PDModel, 138>(page);
}

TEST(JmfEntries, SavingWritesTheSentFlagIntoTheDocumentsOwnFile)
{
    Temp_folder folder("lumora_jmf_save");
    std::ostringstream out;
    std::ostringstream err;
    host::Viewer viewer{host::Viewer_options{}, out, err};
    const std::string path = annotated_pdf(folder);
    ASSERT_TRUE(viewer.open(path)) << err.str();
    Doc doc = host::state().views.at(0)->doc.get();
    Page page = call<Table_id::PDModel, 84>(doc, 0);
    const Annot stamp = call<Table_id::PDModel, 152>(page, 0);
    const Cos_obj dict = call<Table_id::PDModel, 26>(stamp);
    // The 1 is the flag's value, read back as true from the saved file below.
    const Cos_obj flag = call<Table_id::Cos, 9>(call<Table_id::PDModel, 78>(doc), 0, 1);
    call<Table_id::Cos, 22>(dict, call<Table_id::Core, 5>("CSFeedback"), flag);
    call<Table_id::PDModel, 138>(page);

    const Doc_view view = call<Table_id::AcroView, 358>(doc);
    EXPECT_EQ(save_view(view), 1) << err.str();
    EXPECT_FALSE(std::filesystem::exists(path + ".lumora-tmp"));
    // A separate reader opens the file from disk, so the checks see what was saved and not the
    // viewer's objects in memory.
    QPDF saved;
    saved.processFile(path.c_str());
    QPDFObjectHandle first_page = saved.getAllPages().at(0);
    auto annots = first_page.getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    auto sent = annots.getArrayItem(0).getKey("/CSFeedback");
    // A key that is absent reads as a null object, so the type is checked before the value.
    ASSERT_TRUE(sent.isBool());
    EXPECT_TRUE(sent.getBoolValue());
}

}  // namespace
