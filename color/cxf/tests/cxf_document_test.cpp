// The CxF model's records and containers: empty states, deep copies, the lists' operations, the
// object collection's index, the PantoneLive table and the document's ownership of its cursors.
#include "color/cxf/cxf_document.h"

#include <gtest/gtest.h>

#include <memory>

#include "color/cxf/tests/cxf_test_support.h"

namespace {

using cxf_test::s;
using text_test::W;

Cxf_object make_object(const char16_t* id, const char16_t* name, const char16_t* type = u"Standard")
{
    Cxf_object object;
    dsc_assign_cstr_w(&object.id, id);
    dsc_assign_cstr_w(&object.name, name);
    dsc_assign_cstr_w(&object.object_type, type);
    return object;
}

// The second value is one above the first, so 0.25 gives 0.25 and 1.25. Tests can tell from any
// value which spectrum it came from.
Cxf_spectrum make_spectrum(const char16_t* name, float first_value)
{
    Cxf_spectrum spectrum;
    dsc_assign_cstr_w(&spectrum.name, name);
    spectrum.values.add(first_value);
    spectrum.values.add(first_value + 1.0F);
    return spectrum;
}

TEST(CxfDocument, StartsEmpty)
{
    const Cxf_document document;
    EXPECT_EQ(document.import_mode, cxf_import_none);
    EXPECT_EQ(document.objects.count(), 0);
    EXPECT_TRUE(document.ink_entries.empty());
    EXPECT_EQ(document.pl_colors.count(), 0);
    EXPECT_EQ(document.objects.index.bucket_count(), 17U);
    EXPECT_EQ(document.objects.index.block_size(), 10);
    EXPECT_EQ(document.current_object, nullptr);

    const Cxf_object object;
    // The range starts at 255 while the colour components beside it start at 0.
    EXPECT_EQ(object.color_values.max_range, 255);
    EXPECT_EQ(object.color_values.srgb_r, 0);
    EXPECT_EQ(object.color_values.lab_l, 0.0F);
    EXPECT_EQ(object.device_values.cmyk.black, 0.0F);
    EXPECT_TRUE(object.color_values.spectra.empty());
    // A text has its wide type before anything is assigned to it, so an untouched id can be
    // handled like a filled one.
    EXPECT_EQ(object.id.type, dsc_type_w);
}

TEST(CxfDocument, CopiesObjectsDeeply)
{
    // The source lives on the heap so that the test can destroy it before it looks at the copies.
    // Each kind of nested list gets one element below, since a list missed by the copying would
    // otherwise go unnoticed.
    auto source = std::make_unique<Cxf_object>(make_object(u"o1", u"Orange"));
    source->color_values.spectra.add(make_spectrum(u"M1", 0.25F));
    Cxf_tag_collection collection;
    dsc_assign_cstr_w(&collection.name, u"Location");
    Cxf_tag tag;
    dsc_assign_cstr_w(&tag.name, u"Page");
    dsc_assign_cstr_w(&tag.value, u"2");
    collection.tags.add(tag);
    source->tag_collections.add(collection);
    Cxf_colorant colorant;
    dsc_assign_cstr_w(&colorant.name, u"Warm Red");
    source->device_values.recipe.colorants.add(colorant);
    source->device_values.recipe.tags.add(tag);
    Cxf_spot_percentage spot;
    dsc_assign_cstr_w(&spot.name, u"Orange 021");
    spot.percentage = 80.0F;
    source->device_values.spot_percentages.add(spot);
    Cxf_custom_value custom;
    custom.value = 3.0F;
    source->physical_attributes.custom_values.add(custom);

    // Two ways of copying are tried: the copy constructor directly, and a list's add followed by
    // assigning that list to another.
    Cxf_object copy = *source;
    Cxf_list<Cxf_object> list;
    list.add(*source);
    Cxf_list<Cxf_object> list_copy;
    list_copy.assign(list);
    // Both origins go away before the checks. A copy that still shared storage with them would now
    // read released memory.
    source.reset();
    list.remove_all();

    for (const Cxf_object* o : {&copy, &list_copy[0]}) {
        EXPECT_EQ(s(o->name), "Orange");
        ASSERT_EQ(o->color_values.spectra.size(), 1);
        EXPECT_EQ(s(o->color_values.spectra[0].name), "M1");
        // This is the second value of the spectrum made with 0.25, so 0.25 + 1 = 1.25.
        EXPECT_EQ(o->color_values.spectra[0].values[1], 1.25F);
        ASSERT_EQ(o->tag_collections.size(), 1);
        EXPECT_EQ(s(o->tag_collections[0].tags[0].value), "2");
        EXPECT_EQ(s(o->device_values.recipe.colorants[0].name), "Warm Red");
        EXPECT_EQ(s(o->device_values.recipe.tags[0].name), "Page");
        EXPECT_EQ(o->device_values.spot_percentages[0].percentage, 80.0F);
        EXPECT_EQ(o->physical_attributes.custom_values[0].value, 3.0F);
    }
}

TEST(CxfDocument, ListsGrowRemoveRangesAndAssign)
{
    Cxf_list<Cxf_spectrum> spectra;
    EXPECT_EQ(spectra.last_index(), -1);
    // Setting index 2 of an empty list makes its size 3, with new elements at 0 and 1.
    spectra.set_at_grow(2, make_spectrum(u"third", 3.0F));
    ASSERT_EQ(spectra.size(), 3);
    EXPECT_EQ(spectra[0].values.size(), 0);  // the elements grown in between are new, empty ones
    EXPECT_EQ(s(spectra[0].name), "");
    EXPECT_EQ(spectra.add(make_spectrum(u"fourth", 4.0F)), 3);
    // Index 0 exists already, so its element is replaced and the size stays 4.
    spectra.set_at_grow(0, make_spectrum(u"first", 1.0F));
    // The elements at 1 and 2 go, which are the empty one and "third". "fourth" moves down from
    // index 3 to 1.
    spectra.remove_range(1, 2);
    ASSERT_EQ(spectra.size(), 2);
    EXPECT_EQ(s(spectra[0].name), "first");
    EXPECT_EQ(s(spectra[1].name), "fourth");
    EXPECT_EQ(spectra.last_index(), 1);

    Cxf_list<Cxf_spectrum> target;
    // The target starts larger than the source, with 5 elements against 2, so assigning has to
    // shrink it and not just overwrite the front.
    target.set_size(5, 16);
    target.assign(spectra);
    EXPECT_EQ(target.size(), 2);
    EXPECT_EQ(target.grow_by(), 16);  // the target keeps its growth step
    EXPECT_EQ(target[1].values[0], 4.0F);
    // Assigning a list to itself must keep its elements. An assign that emptied the target before
    // copying would lose them here.
    target.assign(target);
    EXPECT_EQ(target.size(), 2);
}

TEST(CxfDocument, IndexesObjectsByTheirFirstId)
{
    Cxf_object_collection collection;
    EXPECT_EQ(collection.add_indexed(make_object(u"a", u"first")), 0);
    // A repeated id stores nothing and returns the position of the object that came first, so
    // "second" is dropped.
    EXPECT_EQ(collection.add_indexed(make_object(u"a", u"second")), 0);
    // The empty text is a key like any other: the first object without an id takes position 1, and
    // the next one is treated as its duplicate.
    EXPECT_EQ(collection.add_indexed(make_object(u"", u"no id 1")), 1);
    EXPECT_EQ(collection.add_indexed(make_object(u"", u"no id 2")), 1);
    EXPECT_EQ(collection.append(make_object(u"b", u"appended")), 2);
    // The collection holds 3 objects at this point, so placing one at 4 fills position 3 with an
    // empty object and brings the count to 5.
    collection.set_at(4, make_object(u"c", u"placed"));
    ASSERT_EQ(collection.count(), 5);
    EXPECT_EQ(s(collection.objects[0].name), "first");
    EXPECT_EQ(s(collection.objects[3].id), "");

    // The odd start value reveals whether a call wrote to the position. A failed search must leave
    // it alone.
    std::int32_t position = -7;
    EXPECT_EQ(collection.position_of(&W(u""), &position), 1);
    EXPECT_EQ(position, 1);
    position = -7;
    // Only add_indexed fills the index.
    EXPECT_EQ(collection.position_of(&W(u"b"), &position), 0);
    EXPECT_EQ(position, -7);
    // The object "c" is stored at position 4, but find goes through the index and does not see it.
    EXPECT_EQ(collection.find(&W(u"c")), nullptr);
    ASSERT_NE(collection.find(&W(u"a")), nullptr);
    EXPECT_EQ(s(collection.find(&W(u"a"))->name), "first");
}

TEST(CxfDocument, FindsObjectsByNameAndType)
{
    Cxf_object_collection collection;
    // These objects are appended and so are not in the id index. The search by name and type has
    // to work without it.
    collection.append(make_object(u"1", u"A1", u"Target"));
    collection.append(make_object(u"2", u"A1", u"Substrate"));
    collection.append(make_object(u"3", u"B1", u"Substrate"));
    EXPECT_EQ(s(collection.find_by_name_and_type(&W(u"A1"), &W(u"Substrate"))->id), "2");
    // A null argument leaves that property unchecked, and the first match in stored order wins:
    // "2" comes before "3", which is a substrate too.
    EXPECT_EQ(s(collection.find_by_name_and_type(nullptr, &W(u"Substrate"))->id), "2");
    EXPECT_EQ(s(collection.find_by_name_and_type(&W(u"B1"), nullptr)->id), "3");
    EXPECT_EQ(s(collection.find_by_name_and_type(nullptr, nullptr)->id), "1");
    // Names are compared with regard to case, so "a1" does not match "A1".
    EXPECT_EQ(collection.find_by_name_and_type(&W(u"a1"), nullptr), nullptr);
    // One object must meet both conditions. "B1" and "Target" each occur here, but on different
    // objects.
    EXPECT_EQ(collection.find_by_name_and_type(&W(u"B1"), &W(u"Target")), nullptr);
}

TEST(CxfDocument, PantoneLiveTableKeepsOneColourPerKey)
{
    Cxf_pl_table table;
    Cxf_pl_color color;
    dsc_assign_cstr_w(&color.ref, u"o1");
    color.tint = 50.0F;
    // Without a separate key the colour is stored under its own ref, here "o1". The second put
    // below therefore replaces the tint of 50 with 100.
    table.put(color);
    color.tint = 100.0F;
    dsc_assign_cstr_w(&color.master_standard, u"Orange");
    table.put(color);
    // The key given here takes the place of the ref for storing, while the stored colour keeps its
    // ref "o1". The table then holds two keys, "o1" and "alias".
    table.put(&W(u"alias"), color);
    EXPECT_EQ(table.count(), 2);

    Cxf_pl_color out;
    ASSERT_EQ(table.lookup(&W(u"o1"), &out), 1);
    EXPECT_EQ(out.tint, 100.0F);
    EXPECT_EQ(s(out.master_standard), "Orange");
    ASSERT_NE(table.find(&W(u"alias")), nullptr);
    EXPECT_EQ(s(table.find(&W(u"alias"))->ref), "o1");

    // A failed lookup returns 0 and must not touch the caller's record, so this marker value has
    // to survive it.
    out.tint = -1.0F;
    EXPECT_EQ(table.lookup(&W(u"missing"), &out), 0);
    EXPECT_EQ(out.tint, -1.0F);
    EXPECT_EQ(table.find(&W(u"missing")), nullptr);
}

TEST(CxfDocument, DestructionFreesEveryRecordACursorHolds)
{
    // A walk cut short leaves its cursors set; the leak checker of the sanitizer build sees any
    // record the document forgets.
    auto document = std::make_unique<Cxf_document>();
    document->current_object = std::make_unique<Cxf_object>(make_object(u"half", u"built"));
    document->current_object->color_values.spectra.add(make_spectrum(u"M1", 1.0F));
    // This cursor is a plain pointer into the current object and owns nothing. It must not be
    // freed on its own, as the object already releases its attributes.
    document->current_physical_attributes = &document->current_object->physical_attributes;
    document->current_spectrum = std::make_unique<Cxf_spectrum>(make_spectrum(u"M2", 2.0F));
    // Several of the records from here on get a text, so that freeing the record alone is not
    // enough: its contents have to be released too.
    document->current_color_spec = std::make_unique<Cxf_color_spec>();
    dsc_assign_cstr_w(&document->current_color_spec->id, u"cs1");
    document->current_ink_entry = std::make_unique<Cxf_ink_entry>();
    document->current_measurement_set = std::make_unique<Cxf_measurement_set>();
    document->current_measurement = std::make_unique<Cxf_measurement>();
    dsc_assign_cstr_w(&document->current_measurement->object_ref, u"o1");
    document->current_qc_set = std::make_unique<Cxf_qc_set>();
    document->current_tolerance_set = std::make_unique<Cxf_tolerance_set>();
    document->current_custom_tolerance = std::make_unique<Cxf_custom_tolerance>();
    dsc_assign_cstr_w(&document->current_custom_tolerance->label, u"dX");
    document->current_spot_percentage = std::make_unique<Cxf_spot_percentage>();
    dsc_assign_cstr_w(&document->current_spot_percentage->name, u"Orange");
    document->current_pl_color = std::make_unique<Cxf_pl_color>();
    dsc_assign_cstr_w(&document->current_pl_color->ref, u"o1");
    document->current_colorant = std::make_unique<Cxf_colorant>();
    dsc_assign_cstr_w(&document->current_colorant->name, u"Yellow");
    // A colour already stored in the table is held apart from the one under the cursor, and both
    // have to go with the document.
    Cxf_pl_color stored;
    dsc_assign_cstr_w(&stored.ref, u"o2");
    document->pl_colors.put(stored);
    // Nothing is asserted after this. The test shows its result through a crash, a double free or
    // a reported leak.
    document.reset();
}

}  // namespace
