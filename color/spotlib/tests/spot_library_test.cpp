/*
 * Exercises the spot colour library in memory: deep copies, counted references, parent chains,
 * values read through the 100 % tint, merging, and name lookup. Each test builds its own small
 * libraries, changes them, and reads back names, indexes, counts or channel values. Many give
 * equally named inks different L* values, so that the value read back tells which ink a lookup or
 * merge picked. Libraries that become parents are created on the heap and held by counted
 * pointers, while libraries that only use a parent or stand alone may live on the stack.
 */
#include "color/spotlib/spot_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rtl/text/desc_hash.h"

namespace {

// A library on the heap, held by one counted reference.
Spot_library_ptr new_library()
{
    return Spot_library_ptr(new CSpotcolorGradFileBase());
}

// Gives the ink a single 100 % tint and writes L* into it through the returned tint. The null last
// argument means the caller does not want the ink itself.
void add_spot(CSpotcolorGradFileBase& library, const char* name, float lab_l = 50.0F)
{
    library.AppendSpotWithTint(name, 100.0F, nullptr)->SetChannel(slib_lab_l, lab_l);
}

// Copies the literal into a wide descriptor first, because FindSpotIndex takes a descriptor and
// not a character pointer.
int index_of(const CSpotcolorGradFileBase& library, const char16_t* name)
{
    String_desc text(dsc_type_w);
    dsc_assign_cstr_w(&text, name);
    return library.FindSpotIndex(&text);
}

}  // namespace

TEST(SpotLibrary, CopyTakesAnIndependentOverprintTableButNotTheProgressState)
{
    Spot_library_ptr parent = new_library();
    CSpotcolorGradFileBase source;
    add_spot(source, "Gold");
    dsc_assign_cstr_w(&source.name, u"Metallics");
    dsc_assign_cstr_w(&source.error_text, u"line 3");
    source.SetModified(1);
    source.progress_interval = 7;
    source.SetChainSwitch(3);
    // The count is in floats: 390625 grid nodes (five steps for each of eight channels) times four
    // output values.
    ASSERT_EQ(source.AllocOverprintTable(), 1'562'500);
    float* table = source.OverprintTable();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table) % 16, 0U);
    // Samples the table instead of filling it. The stride does not land on the final float, which
    // is why that one is written separately, and all indexes here are small enough for a float to
    // hold exactly.
    for (std::size_t i = 0; i < CSpotcolorGradFileBase::overprint_floats; i += 1009) {
        table[i] = static_cast<float>(i);
    }
    table[CSpotcolorGradFileBase::overprint_floats - 1] = 42.0F;
    ASSERT_TRUE(source.AppendParent(parent));

    CSpotcolorGradFileBase copy(source);
    // Written after the copy was made, so reading 0 at the same place in the copy shows that the
    // two tables share no memory.
    table[0] = -1.0F;
    const float* copied = copy.OverprintTable();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, table);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copied) % 16, 0U);
    EXPECT_EQ(copied[0], 0.0F);
    EXPECT_EQ(copied[1009], 1009.0F);
    EXPECT_EQ(copied[CSpotcolorGradFileBase::overprint_floats - 1], 42.0F);
    EXPECT_TRUE(dsc_is_empty_w(&copy.error_text));
    EXPECT_FALSE(copy.IsModified());
    // The copy starts with an interval of 1000, not the 7 set on the source, whereas the chain
    // switch of 3 does carry over.
    EXPECT_EQ(copy.progress_interval, 1000);
    EXPECT_EQ(copy.GetChainFlag(), 3);
    EXPECT_EQ(dsc_equals_cstr_w(&copy.name, u"Metallics"), 1);
    ASSERT_EQ(copy.spots.size(), 1);
    EXPECT_EQ(copy.Parent(), parent.get());
    EXPECT_EQ(parent->RefCount(), 3);  // the test, the source and the copy
}

TEST(SpotLibrary, ReferencesDeleteTheLibraryWithTheLastHolder)
{
    Spot_library_ptr child = new_library();
    {
        // The inner scope ends this handle's life before the child's, leaving the child as the
        // only holder: the count goes from 2 to 1.
        Spot_library_ptr parent = new_library();
        ASSERT_TRUE(child->AppendParent(parent));
        EXPECT_EQ(parent->RefCount(), 2);
    }
    ASSERT_NE(child->Parent(), nullptr);
    EXPECT_EQ(child->Parent()->RefCount(), 1);
    child->Reset();
    EXPECT_EQ(child->Parent(), nullptr);  // the parent went with its last reference (ASan would tell)
}

TEST(SpotLibrary, OrderRoundsHalfAwayAndSaturates)
{
    struct Case {
        float order;
        std::int32_t expected;
    };
    // Fractions move away from zero (2.4 gives 3, -0.6 gives -1) and the whole number -1 stays.
    // Zero and NaN both give 1, and values beyond the 32-bit range stop at its limits.
    const Case cases[] = {{2.4F, 3},
                          {-1.0F, -1},
                          {0.0F, 1},
                          {-0.6F, -1},
                          {std::numeric_limits<float>::quiet_NaN(), 1},
                          {1e30F, std::numeric_limits<std::int32_t>::max()},
                          {-1e30F, std::numeric_limits<std::int32_t>::min()}};
    for (const Case& c : cases) {
        CSpotcolorGradFileBase library;
        library.AppendSpotWithTint("Red", 100.0F, nullptr)->SetOrder(c.order);
        EXPECT_EQ(library.GetOrder("Red"), c.expected) << c.order;
        // The 100 % entry already exists here, so the getter has nothing to insert and the library
        // stays unmodified.
        EXPECT_FALSE(library.IsModified());
    }
}

TEST(SpotLibrary, GettersThroughTintHundredCreateWhatIsMissing)
{
    CSpotcolorGradFileBase library;
    library.default_tol_caution = 2.0F;
    library.default_tol_error = 4.0F;
    library.AppendSpotWithTint("Red", 50.0F, nullptr);
    // Only a 50 % tint exists, so the getter inserts a 100 % entry, and the caution value comes
    // from the library default set above.
    EXPECT_EQ(library.GetTolCaution("Red"), 2.0F);
    EXPECT_TRUE(library.IsModified());  // a 100 % entry had to be inserted
    ASSERT_EQ(library.spots[0].tints.size(), 2);
    // The inserted entry sits after the 50 % one. Once it has its own error tolerance, 1.5 is
    // returned and not the default of 4.
    library.spots[0].tints[1].SetChannel(slib_tol_error, 1.5F);
    EXPECT_EQ(library.GetTolError("Red"), 1.5F);

    EXPECT_EQ(library.GetOpacity("Blue"), 0.0F);
    ASSERT_EQ(library.spots.size(), 2);  // a missing spot is appended
    EXPECT_EQ(dsc_equals_cstr_w(&library.spots[1].name, u"Blue"), 1);
}

TEST(SpotLibrary, EditingAppendsCopiesAndMerges)
{
    CSpotcolorGradFileBase library;
    CSpotInk* spot = nullptr;
    library.AppendSpotWithTint("Gr\xC3\xBCn", 40.0F, &spot);  // UTF-8
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(dsc_equals_cstr_w(&spot->name, u"Gr\u00FCn"), 1);
    // The same name in another encoding decodes to the same text, yet a second ink is appended:
    // this call does not look for an existing name.
    library.AppendSpotWithTint("Gr\xFCn", 40.0F, &spot);  // Windows-1252
    EXPECT_EQ(dsc_equals_cstr_w(&spot->name, u"Gr\u00FCn"), 1);

    CSpotInk source;
    dsc_assign_cstr_w(&source.name, u"Copy me");
    source.NewTint(30.0F);
    ASSERT_TRUE(library.AppendSpotCopy(&source));
    EXPECT_EQ(source.tints.size(), 2);  // the 100 % entry was inserted into the given spot
    // Two inks from the appends above plus the copy.
    ASSERT_EQ(library.spots.size(), 3);
    EXPECT_EQ(library.spots[2].tints.size(), 2);

    CSpotcolorGradFileBase other;
    other.AppendSpotWithTint("Copy me", 100.0F, nullptr)->SetChannel(slib_lab_l, 77.0F);
    other.AppendSpotWithTint("New", 100.0F, nullptr);
    library.MergeSpotsFrom(other);
    ASSERT_EQ(library.spots.size(), 4);
    EXPECT_EQ(dsc_equals_cstr_w(&library.spots[2].name, u"Copy me"), 1);
    // The first tint is now the incoming 100 % one, so the held ink with its 30 % and 100 % tints
    // was replaced as a whole, not combined tint by tint.
    EXPECT_EQ(library.spots[2].tints[0].GetChannel(slib_lab_l), 77.0F);
    EXPECT_EQ(dsc_equals_cstr_w(&library.spots[3].name, u"New"), 1);

    // FindOrAppendSpot finds by book score before it appends.
    EXPECT_EQ(library.FindOrAppendSpot("new"), library.spots.element(3));
    EXPECT_EQ(library.spots.size(), 4);
}

namespace {

// Each ink as "name=L*" in order.
std::vector<std::string> names_and_lightness(const CSpotcolorGradFileBase& library)
{
    std::vector<std::string> out;
    for (const CSpotInk& ink : library.spots) {
        std::string name;
        for (std::size_t i = 0; i < dsc_length_w(&ink.name); ++i) {
            // Keeps only the low byte of each UTF-16 unit, which is enough for the ASCII names
            // used here.
            name += static_cast<char>(ink.name.text_w()[i]);
        }
        // Reads the first tint without a check, so every ink passed in needs at least one. The
        // number is printed with six decimals, as in "A=2.000000".
        out.push_back(name + "=" + std::to_string(ink.tints[0].GetChannel(slib_lab_l)));
    }
    return out;
}

}  // namespace

// Each incoming ink replaces one ink of exactly its name, the k-th the k-th: merging a copy of a
// library whose names repeat, or the library itself, leaves it as it was.
TEST(SpotLibrary, MergingReplacesOneInkOfItsNamePerIncomingInk)
{
    CSpotcolorGradFileBase library;
    for (int i = 0; i < 3000; ++i) {
        // Every tenth ink, from index 3 on, is named "Dup", and L* equals the index, so any
        // reordering among the repeats would show. The temporary string lives until the call
        // returns, which keeps its character pointer valid.
        add_spot(library, i % 10 == 3 ? "Dup" : ("Ink " + std::to_string(i)).c_str(), static_cast<float>(i));
    }
    const std::vector<std::string> before = names_and_lightness(library);
    const CSpotcolorGradFileBase copy(library);
    library.MergeSpotsFrom(copy);
    EXPECT_EQ(names_and_lightness(library), before);
    // Source and target are the same object here, so the merge must not lose inks it still has to
    // read.
    library.MergeSpotsFrom(library);
    EXPECT_EQ(names_and_lightness(library), before);
    EXPECT_EQ(library.FindSpotExactIndex(&copy.spots[3].name), 3);

    struct Case {
        const char* what;
        std::vector<std::pair<const char*, float>> held;
        std::vector<std::pair<const char*, float>> incoming;
        std::vector<std::string> merged;
    };
    // Inks that are not replaced keep their order, and the incoming ones follow at the end. In the
    // first case the held Dup 1 and Dup 3 go, A, B and Dup 5 stay, then Dup 10 and Dup 20 are
    // added.
    const Case cases[] = {
        {"two of three repeats replace the first two",
         {{"Dup", 1}, {"A", 2}, {"Dup", 3}, {"B", 4}, {"Dup", 5}},
         {{"Dup", 10}, {"Dup", 20}},
         {"A=2.000000", "B=4.000000", "Dup=5.000000", "Dup=10.000000", "Dup=20.000000"}},
        {"more incoming repeats than held ones",
         {{"Dup", 1}, {"A", 2}},
         {{"Dup", 10}, {"Dup", 20}},
         {"A=2.000000", "Dup=10.000000", "Dup=20.000000"}},
        {"names are matched exactly",
         {{"Dup", 1}, {"dup", 2}},
         {{"dup", 10}, {"DUP", 20}},
         {"Dup=1.000000", "dup=10.000000", "DUP=20.000000"}},
        {"without repeats each replaces the first of its name",
         {{"A", 1}, {"B", 2}, {"C", 3}},
         {{"B", 20}, {"D", 40}},
         {"A=1.000000", "C=3.000000", "B=20.000000", "D=40.000000"}},
        {"into an empty library", {}, {{"A", 1}, {"A", 2}}, {"A=1.000000", "A=2.000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSpotcolorGradFileBase held;
        for (const auto& [name, l] : c.held) {
            add_spot(held, name, l);
        }
        CSpotcolorGradFileBase incoming;
        for (const auto& [name, l] : c.incoming) {
            add_spot(incoming, name, l);
        }
        held.MergeSpotsFrom(incoming);
        EXPECT_EQ(names_and_lightness(held), c.merged);
        // The index follows: every name finds its first ink.
        for (std::int32_t i = 0; i < held.spots.size(); ++i) {
            EXPECT_LE(held.FindSpotExactIndex(&held.spots[i].name), i);
        }
    }
}

TEST(SpotLibraryLookup, ScoresCasesAndCxfSuffixes)
{
    CSpotcolorGradFileBase library;
    add_spot(library, "Gold");
    add_spot(library, "GOLD");
    add_spot(library, "PANTONE 185 C");
    struct Case {
        const char16_t* name;
        int index;
    };
    // Case is ignored and the first of equally good matches wins, so even "GOLD" gives 0 and not
    // 1. A CxF suffix is dropped only at the very end of the name, hence -1 when "x" follows it.
    const Case cases[] = {
        {u"gold", 0},          {u"GOLD", 0},         {u"Gold (cxf)", 0},    {u"Gold(CXFX)", 0}, {u"Gold (cxf) x", -1},
        {u"Silver (CXF)", -1}, {u"Pantone 185C", 2}, {u"PANTONE 185 U", 2}, {u"", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index_of(library, c.name), c.index) << static_cast<int>(c.name[0]);
    }
    // Strict: the bare book number (score 50) no longer counts; the same suffix (75) does.
    library.strict_book_match = 1;
    EXPECT_EQ(index_of(library, u"PANTONE 185 U"), -1);
    EXPECT_EQ(index_of(library, u"Pantone 185C"), 2);

    String_desc exact(dsc_type_w);
    dsc_assign_cstr_w(&exact, u"GOLD");
    // The exact search tells the two spellings apart and finds index 1, where the scored search
    // above returned 0.
    EXPECT_EQ(library.FindSpotExactIndex(&exact), 1);
    dsc_assign_cstr_w(&exact, u"gOLD");
    EXPECT_EQ(library.FindSpotExactIndex(&exact), -1);
    EXPECT_EQ(library.FindSpotNoCase(&exact), library.spots.element(0));
    EXPECT_TRUE(library.HasSpot("gold"));
    EXPECT_FALSE(library.HasSpot(nullptr));
}

TEST(SpotLibraryLookup, ChainIsSearchedFromTheDeepestParent)
{
    Spot_library_ptr p = new_library();
    Spot_library_ptr q = new_library();
    Spot_library_ptr r = new_library();
    add_spot(*p, "Red", 10.0F);
    add_spot(*q, "Red", 20.0F);
    add_spot(*p, "Only P", 30.0F);
    ASSERT_TRUE(p->AppendParent(q));

    CSpotcolorGradFileBase* where = nullptr;
    CSpotInk* ink = p->FindSpot("Red", false, &where);
    ASSERT_NE(ink, nullptr);
    // Both libraries hold "Red", but q is deeper in the chain, so its ink with L* 20 hides the one
    // in p.
    EXPECT_EQ(where, q.get());
    EXPECT_EQ(ink->tints[0].GetChannel(slib_lab_l), 20.0F);
    ink = p->FindSpotByName("Red", true, &where);
    EXPECT_EQ(where, p.get());
    EXPECT_EQ(ink->tints[0].GetChannel(slib_lab_l), 10.0F);
    p->FindSpot("Only P", false, &where);
    // q has no such ink, so the search falls back to p.
    EXPECT_EQ(where, p.get());

    ASSERT_TRUE(p->AppendParent(r));
    // The new parent joins the end of the chain, giving p -> q -> r, and does not replace q as the
    // parent of p.
    EXPECT_EQ(q->Parent(), r.get());
    EXPECT_TRUE(p->AppendParent(r));  // already there: nothing changes
    EXPECT_TRUE(p->AppendParent(q));
    EXPECT_EQ(r->Parent(), nullptr);
    EXPECT_EQ(q->RefCount(), 2);
    EXPECT_EQ(r->RefCount(), 2);

    // Circles are refused, and the passed reference is released all the same.
    EXPECT_FALSE(p->AppendParent(p));
    EXPECT_FALSE(r->AppendParent(p));
    EXPECT_FALSE(q->AppendParent(q));
    Spot_library_ptr s = new_library();
    ASSERT_TRUE(s->AppendParent(q));  // s -> q -> r
    // Accepting this would close the circle r -> s -> q -> r, although s is not directly linked to
    // r.
    EXPECT_FALSE(r->AppendParent(s));
    EXPECT_EQ(r->Parent(), nullptr);
    EXPECT_EQ(p->RefCount(), 1);
    EXPECT_EQ(s->RefCount(), 1);

    struct Flags {
        int p, q, r, expected;
    };
    // The deepest non-zero switch wins: 2, 5, 0 gives 5 and 2, 5, 7 gives 7. A zero leaves the
    // decision to the libraries before it.
    for (const Flags& f : {Flags{2, 0, 0, 2}, Flags{2, 5, 0, 5}, Flags{2, 5, 7, 7}, Flags{0, 0, 0, 0}}) {
        p->SetChainSwitch(f.p);
        q->SetChainSwitch(f.q);
        r->SetChainSwitch(f.r);
        EXPECT_EQ(p->GetChainFlag(), f.expected) << f.p << f.q << f.r;
    }
}

TEST(SpotLibraryLookup, FindSpotTintScansTheWholeRamp)
{
    Spot_library_ptr p = new_library();
    Spot_library_ptr q = new_library();
    p->AppendSpotWithTint("Red", 100.0F, nullptr);
    // Slightly off 40 on purpose: a request for 40.0 must still match this tint, while one for
    // 40.001 must not.
    q->AppendSpotWithTint("Red", 40.00005F, nullptr)->SetChannel(slib_lab_l, 61.0F);
    ASSERT_TRUE(p->AppendParent(q));
    CSpotTint* tint = p->FindSpotTint("Red", 40.0F);
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->GetChannel(slib_lab_l), 61.0F);
    EXPECT_EQ(p->FindSpotTintByName("Red", 40.0F), tint);
    EXPECT_EQ(p->FindSpotTint("Red", 40.001F), nullptr);
    EXPECT_EQ(p->FindSpotTint("Blue", 40.0F), nullptr);
}

TEST(SpotLibraryLookup, ProgressIsReportedAtTheInterval)
{
    CSpotcolorGradFileBase library;
    std::vector<int> seen;
    library.ReportProgress(0, 10);  // no callback: nothing
    // The address of the vector travels as the untyped context and is cast back in the callback,
    // so the vector must outlive the reporting calls.
    library.SetProgressCallback([](void* context, std::int32_t index,
                                   std::int32_t) { static_cast<std::vector<int>*>(context)->push_back(index); },
                                &seen);
    library.progress_interval = 3;
    for (int i = 0; i < 8; ++i) {
        library.ReportProgress(i, 8);
    }
    // Indexes divisible by the interval of 3 are reported, including 0. The last index, 7, gets no
    // extra report.
    EXPECT_EQ(seen, (std::vector<int>{0, 3, 6}));
}
