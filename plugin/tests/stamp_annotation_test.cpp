// Stamp annotations built and classified by the plug-in's code against the stand-in viewer; the
// saved documents are read back with qpdf.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>

#include <climits>
#include <string>

#include "bound_viewer.h"
#include "plugin/stamp_annotation.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_env.h"
#include "win/modules.h"

namespace {

using host_abi::Annot;
using host_abi::Device_rect;
using host_abi::Table_id;

// Compares edge by edge without putting them in order. That matters because widened rectangles
// have a top greater than their bottom, and the same area with those two swapped must count as
// different.
bool same_rect(const Device_rect& a, const Device_rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string rect_text(const Device_rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Reads from whichever module is the resource module at the time of the call, so the same id can
// give English or German bytes. The copy is made before the resource is released.
std::string stamp_resource(std::uint16_t id)
{
    std::uint32_t size = 0;
    win::HGLOBAL handle = nullptr;
    const void* data = res_load_stamp(id, &size, &handle);
    std::string bytes(static_cast<const char*>(data), size);
    res_free_stamp(handle);
    return bytes;
}

// Asks qpdf to undo all filters it can, so the result is the plain content and can be compared
// with the bytes in the resource.
std::string decoded(QPDFObjectHandle stream)
{
    auto buffer = stream.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// A failed ASSERT leaves only this helper, and the calling test goes on. The tolerance allows for
// rounded numbers in the file: 0.6667 is accepted for 2/3, being off by about 0.00003.
void expect_numbers(QPDFObjectHandle array, std::initializer_list<double> values, const char* what)
{
    ASSERT_TRUE(array.isArray()) << what;
    ASSERT_EQ(static_cast<std::size_t>(array.getArrayNItems()), values.size()) << what;
    int i = 0;
    for (double v : values) EXPECT_NEAR(pdf_builder::number(array.getArrayItem(i++)), v, 1e-4) << what;
}

// The stamps' dates are local times in Berlin.
class Stamps : public Bound_viewer {
protected:
    Scoped_time_zone zone_{"Europe/Berlin"};
};

TEST_F(Stamps, BuildsTheDictionaryAndTheAppearanceOfEachKind)
{
    open({{}});
    struct Case {
        Stamp_kind kind;
        std::int32_t x, y;
    };
    // The order matters: annotations are read back in the order they were created, and each is
    // matched to its case by index. The separate positions would expose a mix-up.
    const Case cases[] = {{stamp_approved, 100, 100}, {stamp_rejected, 300, 100}, {stamp_approved_but, 100, 400}};
    // The last character has no place in Windows-1252, so the text survives only if it is stored
    // as Unicode.
    const std::u16string text = u"Größe € 中";
    String_desc contents = text_test::view_w(text);
    for (const auto& c : cases) {
        Device_rect rect{c.x, c.y, c.x, c.y};
        Annot annot = stamp_create_annotation(page_view(), &rect, c.kind, &contents);
        EXPECT_NE(annot.id, 0u);
        // A click without dragging: 150 by 75 device units around the point.
        EXPECT_TRUE(same_rect(rect, Device_rect{c.x - 75, c.y + 38, c.x + 75, c.y - 37})) << rect_text(rect);
    }
    EXPECT_TRUE(host::state().frames.empty());
    EXPECT_EQ(out.str(), "");  // no alert

    auto pdf = saved();
    auto annots = pdf_builder::annotations(*pdf, 0);
    ASSERT_EQ(annots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto& a = annots[i];
        const auto& c = cases[i];
        const Stamp_kind_info& info = *stamp_kind_info(c.kind);
        SCOPED_TRACE(std::string(info.name));
        EXPECT_EQ(a.getKey("/Type").getName(), "/Annot");
        EXPECT_EQ(a.getKey("/Subtype").getName(), "/Stamp");
        // Device y runs down from the top of the 842-point page at zoom 1.
        expect_numbers(a.getKey("/Rect"), {c.x - 75.0, 842.0 - c.y - 38, c.x + 75.0, 842.0 - c.y + 37}, "Rect");
        // 4 is the Print flag, without which a viewer leaves the annotation out when printing.
        EXPECT_EQ(a.getKey("/F").getIntValue(), 4);
        EXPECT_EQ(a.getKey("/Subj").getStringValue(), info.subject);
        // In November Berlin is one hour ahead of UTC, hence +01'00'; in another time zone both
        // the hour and the offset would differ, which is why the fixture fixes the zone.
        EXPECT_EQ(a.getKey("/CreationDate").getStringValue(), "D:20231114231320+01'00'");
        EXPECT_EQ(a.getKey("/M").getStringValue(), "D:20231114231320+01'00'");
        EXPECT_EQ(a.getKey("/T").getUTF8Value(), "Jörg Šimek");
        expect_numbers(a.getKey("/C"), {1.0, 2.0 / 3.0, 0.0}, "C");
        EXPECT_EQ(a.getKey("/Name").getName(), "/" + std::string(info.name));
        EXPECT_EQ(a.getKey("/Contents").getUTF8Value(), "Größe € 中");
        // A new stamp starts with an explicit false, not with a missing entry; annot_set_feedback
        // is what turns it to true later.
        ASSERT_TRUE(a.getKey("/CSFeedback").isBool());
        EXPECT_FALSE(a.getKey("/CSFeedback").getBoolValue());

        auto form = a.getKey("/AP").getKey("/N");
        ASSERT_TRUE(form.isStream());
        auto dict = form.getDict();
        EXPECT_EQ(dict.getKey("/Type").getName(), "/XObject");
        EXPECT_EQ(dict.getKey("/Subtype").getName(), "/Form");
        EXPECT_EQ(dict.getKey("/Name").getName(), "/FRM");
        EXPECT_EQ(dict.getKey("/FormType").getIntValue(), 1);
        auto filter = dict.getKey("/Filter");
        ASSERT_TRUE(filter.isArray());
        EXPECT_EQ(filter.getArrayItem(0).getName(), "/FlateDecode");
        expect_numbers(dict.getKey("/BBox"), {0, 0, 184.25, 104.88}, "BBox");
        expect_numbers(dict.getKey("/Matrix"), {1, 0, 0, 1, 0, 0}, "Matrix");
        // Shows that compression and the copy into the document leave the content unchanged, and
        // that each kind uses its own resource.
        EXPECT_EQ(decoded(form), stamp_resource(info.resource));

        // The stamp streams select this state by the name /GS0, so the key here and the name in
        // the resources have to change together. Its values are neutral: no overprint, full
        // opacity and normal blending.
        auto state = dict.getKey("/Resources").getKey("/ExtGState").getKey("/GS0");
        EXPECT_TRUE(state.isIndirect());
        EXPECT_EQ(state.getKey("/Type").getName(), "/ExtGState");
        EXPECT_TRUE(state.getKey("/SA").getBoolValue());
        EXPECT_FALSE(state.getKey("/OP").getBoolValue());
        EXPECT_FALSE(state.getKey("/op").getBoolValue());
        EXPECT_EQ(state.getKey("/OPM").getIntValue(), 1);
        EXPECT_EQ(state.getKey("/ca").getIntValue(), 1);
        EXPECT_EQ(state.getKey("/CA").getIntValue(), 1);
        EXPECT_EQ(state.getKey("/BM").getName(), "/Normal");
        EXPECT_EQ(state.getKey("/SMask").getName(), "/None");
        EXPECT_FALSE(state.getKey("/AIS").getBoolValue());
        auto layer = dict.getKey("/Resources").getKey("/Properties").getKey("/MC0");
        EXPECT_FALSE(layer.isIndirect());
        expect_numbers(layer.getKey("/Color"), {20224, -32768, -1}, "Color");
        EXPECT_EQ(layer.getKey("/Title").getStringValue(), "Layer 1");
        for (const char* flag : {"/Editable", "/Visible", "/Preview", "/Printed", "/Dimmed"}) {
            EXPECT_TRUE(layer.getKey(flag).getBoolValue()) << flag;
        }
    }
}

TEST_F(Stamps, AppearancesComeFromTheResourceModule)
{
    // Has to be read before the German module is set, because stamp_resource uses the current one.
    const std::string english = stamp_resource(126);
    win::HMODULE german = win::LoadLibraryW(host::from_utf8(LUMORA_GERMAN_MODULE).c_str());
    ASSERT_NE(german, nullptr);
    res_set_module(german);
    const std::string deutsch = stamp_resource(126);
    open({{}});
    Device_rect rect{100, 100, 100, 100};
    String_desc contents(dsc_type_w);
    stamp_create_annotation(page_view(), &rect, stamp_approved, &contents);
    // The resource module is reset before the library is freed, so no later load can use a stale
    // handle. The assertions come after this, so that a failing one cannot skip the clean-up.
    res_set_module(nullptr);
    win::FreeLibrary(german);

    ASSERT_FALSE(deutsch.empty());
    EXPECT_NE(deutsch, english);
    auto pdf = saved();
    auto annots = pdf_builder::annotations(*pdf, 0);
    ASSERT_EQ(annots.size(), 1u);
    EXPECT_EQ(decoded(annots[0].getKey("/AP").getKey("/N")), deutsch);
    EXPECT_EQ(annots[0].getKey("/Contents").getStringValue(), "");
}

TEST_F(Stamps, OnlyAZeroSizeRectangleIsWidened)
{
    open({{}});
    struct Case {
        Device_rect given;
        Device_rect widened;
    };
    // One zero dimension is enough to widen both, and each edge moves from where it was. For {10,
    // 10, 50, 10} that gives 10 - 75 = -65, 10 + 38 = 48, 50 + 75 = 125 and 10 - 37 = -27.
    const Case cases[] = {
        {{10, 10, 10, 10}, {-65, 48, 85, -27}},
        {{10, 10, 50, 10}, {-65, 48, 125, -27}},  // zero height
        {{10, 10, 10, 60}, {-65, 48, 85, 23}},    // zero width
        {{10, 10, 50, 60}, {10, 10, 50, 60}},     // dragged: as it is
    };
    String_desc contents(dsc_type_w);
    for (const auto& c : cases) {
        // A copy, since the call changes the rectangle it is given.
        Device_rect rect = c.given;
        EXPECT_NE(stamp_create_annotation(page_view(), &rect, stamp_approved, &contents).id, 0u);
        EXPECT_TRUE(same_rect(rect, c.widened)) << rect_text(rect);
    }
}

// A host error ends the building: the reviewer sees the viewer's error text in a note, and the
// annotation comes back as far as it was built.
TEST_F(Stamps, AHostErrorIsShownAndEndsTheBuilding)
{
    open({{}});
    String_desc contents(dsc_type_w);

    // Far outside the page's fixed-point range: the viewer refuses the page rectangle, no annotation.
    Device_rect huge{INT_MIN, INT_MAX, INT_MIN, INT_MAX};
    EXPECT_EQ(stamp_create_annotation(page_view(), &huge, stamp_approved, &contents).id, 0u);
    EXPECT_EQ(out.str(), "[alert] Note\nViewer error 5\n\n");
    EXPECT_TRUE(pdf_builder::annotations(*view().doc->pdf, 0).empty());

    // The date fails after the annotation was made: it stays, without the entries that follow.
    out.str("");
    auto& entries = host::state().entries[static_cast<int>(Table_id::ASExtra)];
    // Replaces one entry of the viewer's function table with a function that raises an error. The
    // unary plus turns the lambda into a plain function pointer, which reinterpret_cast needs.
    entries.at(118) = reinterpret_cast<host_abi::Proc>(
        +[](host_abi::Host_time, std::int32_t) -> char* { host::raise(host_abi::error_io); });
    Device_rect rect{10, 10, 10, 10};
    Annot annot = stamp_create_annotation(page_view(), &rect, stamp_rejected, &contents);
    EXPECT_NE(annot.id, 0u);
    EXPECT_EQ(out.str(), "[alert] Note\nViewer error 6\n\n");
    auto annots = pdf_builder::annotations(*view().doc->pdf, 0);
    ASSERT_EQ(annots.size(), 1u);
    // These two entries mark where the building stopped: /Subj is written before the date is asked
    // for, /CSFeedback after it. qpdf reports a missing key as null.
    EXPECT_TRUE(annots[0].getKey("/Subj").isString());
    EXPECT_TRUE(annots[0].getKey("/CSFeedback").isNull());
    EXPECT_TRUE(host::state().frames.empty());
}

TEST_F(Stamps, ClassifiesPagesByTheirStamps)
{
    // One inner list per page. Page 3 has the bare name /Accept, page 4 has a foreign suffix, an
    // empty name and a string where a name belongs, and page 5 has no annotations.
    open({
        {"/Subtype /Stamp /Name /Kelm_Lumora_Rejected", "/Subtype /Stamp /Name /Kelm_Lumora_Accept"},
        {"/Subtype /Text", "/Subtype /Stamp /Name /Kelm_Lumora_Accept_But"},
        {"/Subtype /Stamp /Name /Accept"},
        {"/Subtype /Stamp /Name /Kelm_Lumora_Other", "/Subtype /Stamp /Name /",
         "/Subtype /Stamp /Name (Kelm_Lumora_Accept)"},
        {},
        {"/Subtype /Stamp /Name /Kelm_Lumora_Accept"},
    });
    const Stamp_kind kinds[] = {stamp_rejected, stamp_approved_but, stamp_approved,
                                stamp_none,     stamp_none,         stamp_approved};
    // Stricter than the kinds above on page 3: the bare name /Accept makes the page approved, yet
    // it does not count as having a stamp, because the Kelm_Lumora_ prefix is absent.
    const std::int32_t has[] = {1, 1, 0, 0, 0, 1};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(annot_stamp_kind(page(i)), kinds[i]) << "page " << i + 1;
        EXPECT_EQ(annot_page_has_stamp(page(i)), has[i]) << "page " << i + 1;
    }
    struct Pages {
        Stamp_kind kind;
        std::int32_t count;
        const char16_t* list;
    };
    // Page numbers in the list start at 1 and are separated by commas without blanks. Page 3 is
    // included for its bare /Accept, so counting goes by kind and not by annot_page_has_stamp.
    for (const Pages& p :
         {Pages{stamp_approved, 2, u"3,6"}, Pages{stamp_rejected, 1, u"1"}, Pages{stamp_approved_but, 1, u"2"}}) {
        EXPECT_EQ(annot_count_pages(doc(), p.kind), p.count) << p.kind;
        String_desc list(dsc_type_w);
        annot_page_list(&list, doc(), p.kind);
        EXPECT_EQ(std::u16string(list.text_w(), dsc_length_w(&list)), p.list) << p.kind;
    }
    // Pages 3, 4 and 5 have no recognised stamp, and one such page is enough for 0.
    EXPECT_EQ(annot_all_pages_stamped(doc()), 0);

    // The page in view: of the given document, else of the active one.
    ASSERT_TRUE(viewer.go_to_page(4));
    EXPECT_EQ(annot_count_stamps(doc()), 1);  // "Kelm_Lumora_Other" counts; the others do not
    EXPECT_EQ(annot_page_kind_in_view(doc()), stamp_none);
    ASSERT_TRUE(viewer.go_to_page(1));
    // With null the active document is used here, whereas annot_page_kind_in_view answers
    // stamp_none for null, as the next test shows.
    EXPECT_EQ(annot_count_stamps(nullptr), 2);
    EXPECT_EQ(annot_page_kind_in_view(doc()), stamp_rejected);

    // Every page walked was given back.
    for (const auto& p : view().doc->page_objects) EXPECT_EQ(p->acquired, 0);
    EXPECT_TRUE(host::state().frames.empty());
}

TEST_F(Stamps, AllPagesStampedAndMissingDocuments)
{
    open({{"/Subtype /Stamp /Name /Kelm_Lumora_Accept"}, {"/Subtype /Stamp /Name /Kelm_Lumora_Accept_But"}}, "all.pdf");
    open({}, "none.pdf");
    EXPECT_EQ(annot_all_pages_stamped(doc(0)), 1);
    EXPECT_EQ(annot_all_pages_stamped(doc(1)), 1);  // no page lacks a stamp
    EXPECT_EQ(annot_count_pages(doc(1), stamp_approved), 0);

    EXPECT_EQ(annot_stamp_kind(nullptr), stamp_none);
    EXPECT_EQ(annot_page_has_stamp(nullptr), 0);
    EXPECT_EQ(annot_all_pages_stamped(nullptr), 0);
    EXPECT_EQ(annot_count_pages(nullptr, stamp_approved), 0);
    EXPECT_EQ(annot_page_kind_in_view(nullptr), stamp_none);
    EXPECT_EQ(annot_get_feedback(nullptr), 0);
    // There is nothing to compare; the call only has to return without touching a document.
    annot_set_feedback(nullptr, 1);
    String_desc list(dsc_type_w);
    dsc_assign_cstr_w(&list, u"old");
    annot_page_list(&list, nullptr, stamp_approved);
    EXPECT_EQ(dsc_length_w(&list), 0u);
    // A handle the viewer never gave out is no document either.
    int not_a_document = 0;
    EXPECT_EQ(annot_count_pages(reinterpret_cast<host_abi::Doc>(&not_a_document), stamp_approved), 0);
    EXPECT_TRUE(host::state().frames.empty());
}

// Counts the dictionary writes the plug-in makes (Cos 22).
struct Put_counter {
    // Static, because the viewer's table holds plain function pointers and put has no object to
    // reach its data through.
    static inline int count = 0;
    static inline host_abi::Proc original = nullptr;
    static void put(host_abi::Cos_obj dict, host_abi::Atom key, host_abi::Cos_obj value)
    {
        ++count;
        reinterpret_cast<host_abi::Entry<Table_id::Cos, 22>::Fn>(original)(dict, key, value);
    }
    Put_counter()
    {
        auto& entries = host::state().entries[static_cast<int>(Table_id::Cos)];
        // The original entry has to be saved before it is overwritten, since put passes each write
        // on to it; the writes still take effect and are merely counted.
        original = entries.at(22);
        entries.at(22) = reinterpret_cast<host_abi::Proc>(put);
        count = 0;
    }
};

TEST_F(Stamps, TheSentFlagOfThePageInView)
{
    // The four annotations on the first page cover each state of the flag: false, missing, true
    // and a number instead of a boolean. The second page is there to show that it is left alone.
    open({{"/Subtype /Stamp /Name /Kelm_Lumora_Accept /CSFeedback false", "/Subtype /Text",
           "/Subtype /Stamp /Name /Kelm_Lumora_Rejected /CSFeedback true", "/Subtype /Stamp /CSFeedback 1"},
          {"/Subtype /Stamp /Name /Kelm_Lumora_Accept /CSFeedback false"}});
    EXPECT_EQ(annot_get_feedback(doc()), 1);  // the last annotation holding a boolean

    // Installed after the document is opened, so that only writes made by the calls below are
    // counted.
    Put_counter puts;
    annot_set_feedback(doc(), 1);
    EXPECT_EQ(puts.count, 3);  // all but the one already true; a missing or non-boolean flag reads 0
    annot_set_feedback(doc(), 1);
    EXPECT_EQ(puts.count, 3);  // nothing differs any more
    EXPECT_EQ(annot_get_feedback(doc()), 1);

    auto pdf = saved();
    // The loop includes the text annotation: the flag is set on each annotation of the page, not
    // just on stamps, and the number 1 has been replaced by a real boolean.
    for (auto& a : pdf_builder::annotations(*pdf, 0)) {
        ASSERT_TRUE(a.getKey("/CSFeedback").isBool());
        EXPECT_TRUE(a.getKey("/CSFeedback").getBoolValue());
    }
    // Only the page in view is written.
    EXPECT_FALSE(pdf_builder::annotations(*pdf, 1).at(0).getKey("/CSFeedback").getBoolValue());
}

}  // namespace
