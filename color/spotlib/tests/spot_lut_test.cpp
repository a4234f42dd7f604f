/*
 * Checks the reference-counted record of 16-bit planes, XYZ floats and a name: how it starts, what
 * assignment copies, when it is deleted and how a channel kind leads to a plane entry.
 * Spot_lut_ptr holds the references, while the count lives in the record and belongs to the
 * object, not to its contents. The assignment and lifetime tests rest on that split. The lookup
 * test compares addresses, which tells entries apart even when they hold the same number.
 */
#include "color/spotlib/spot_lut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/support/desc_literals.h"

namespace {

using text_test::view_w;

TEST(SpotLut, NewRecordIsAllZeroWithEmptyName)
{
    const auto lut = std::make_unique<Spot_lut>();
    EXPECT_EQ(lut->reference_count(), 0);
    EXPECT_EQ(lut->xyz_present, 0);
    EXPECT_EQ(lut->name.length, 0);
    for (const auto& plane : lut->planes) {
        EXPECT_TRUE(std::all_of(std::begin(plane), std::end(plane), [](std::uint16_t v) { return v == 0; }));
    }
    EXPECT_TRUE(std::all_of(std::begin(lut->xyz), std::end(lut->xyz), [](float v) { return v == 0.0F; }));
}

TEST(SpotLut, AssignmentCopiesPlanesXyzAndNameButNotTheCount)
{
    Spot_lut_ptr source(new Spot_lut());
    source->planes[spot_lut_opacity][65535] = 123;
    source->planes[spot_lut_cyan][0] = 7;
    source->xyz_present = 1;
    // The last float of the XYZ table. With the last opacity entry and the first cyan entry it
    // reveals a copy that stops short.
    source->xyz[spot_lut_entries * spot_lut_xyz_stride - 1] = 0.5F;
    const String_desc name = view_w(u"Reflex Blue");
    dsc_assign_w(&source->name, &name);

    Spot_lut_ptr target(new Spot_lut());
    // The second reference raises target's count to 2 while source stays at 1, so a copied count
    // would show up as 1.
    Spot_lut_ptr second = target;
    *target = *source;
    EXPECT_EQ(target->planes[spot_lut_opacity][65535], 123);
    EXPECT_EQ(target->planes[spot_lut_cyan][0], 7);
    EXPECT_EQ(target->xyz_present, 1);
    EXPECT_EQ(target->xyz[spot_lut_entries * spot_lut_xyz_stride - 1], 0.5F);
    EXPECT_EQ(text_test::str_w(target->name), u"Reflex Blue");
    EXPECT_EQ(target->reference_count(), 2);
    EXPECT_EQ(source->reference_count(), 1);
}

// A record that says when it is deleted.
class Watched_lut : public Spot_lut {
public:
    explicit Watched_lut(bool& deleted) : deleted_(deleted) {}
    ~Watched_lut() override { deleted_ = true; }

private:
    bool& deleted_;
};

// The last reference, and only the last, deletes the record. That its owned name goes with it is left
// to the leak detector of the sanitizer build, which reports the name's storage otherwise.
TEST(SpotLut, LastReferenceFreesTheRecord)
{
    bool deleted = false;
    auto* lut = new Watched_lut(deleted);
    const String_desc name = view_w(u"Warm Red");
    dsc_assign_w(&lut->name, &name);
    Spot_lut_ptr first(lut);
    {
        // Built from the raw pointer, not from first, yet it joins the same count because the
        // count is kept inside the record.
        const Spot_lut_ptr second(lut);
        EXPECT_EQ(lut->reference_count(), 2);
    }
    EXPECT_EQ(lut->reference_count(), 1);
    EXPECT_FALSE(deleted);
    first.reset();
    EXPECT_TRUE(deleted);
}

TEST(SpotLut, PlaneEntryByChannelKind)
{
    Spot_lut_ptr lut(new Spot_lut());
    struct Case {
        int kind;
        int plane;
    };
    const Case cases[] = {{0, spot_lut_cyan},   {1, spot_lut_magenta}, {2, spot_lut_yellow}, {3, spot_lut_black},
                          {4, spot_lut_orange}, {5, spot_lut_green},   {6, spot_lut_white},  {7, spot_lut_silver}};
    for (const Case& c : cases) {
        EXPECT_EQ(spot_lut_plane_entry(lut.get(), c.kind, 40000), &lut->planes[c.plane][40000]) << c.kind;
    }
    // Kinds outside 0..7 share one dummy entry, whatever the tint, lying in no plane.
    std::uint16_t* dummy = spot_lut_plane_entry(lut.get(), 8, 0);
    for (const int kind : {-1, 9, 10, 1000}) {
        EXPECT_EQ(spot_lut_plane_entry(lut.get(), kind, 65535), dummy) << kind;
    }
    // The planes lie back to back, so one range from the first entry to one past the last covers
    // them all.
    const auto* first = &lut->planes[0][0];
    const auto* past = first + spot_lut_plane_count * spot_lut_entries;
    EXPECT_TRUE(dummy < first || dummy >= past);
}

}  // namespace
