#include "color/cxf/cxf_document.h"

#include "rtl/text/desc_hash.h"

// ---- Object collection.

std::int32_t Cxf_object_collection::add_indexed(const Cxf_object& object)
{
    std::int32_t position = 0;
    if (index.lookup(object.id, position) != 0) {
        return position;
    }
    // The copy goes in first: should indexing run out of storage, the object is there unindexed,
    // never an index entry pointing past the list.
    position = objects.add_growing(object);
    if (position >= 0) {
        index.set_value(object.id, position);
    }
    return position;
}

std::int32_t Cxf_object_collection::append(const Cxf_object& object)
{
    return objects.add_growing(object);
}

void Cxf_object_collection::set_at(std::int32_t position, const Cxf_object& object)
{
    objects.set_at_grow(position, object);
}

int Cxf_object_collection::position_of(const String_desc* id, std::int32_t* position) const noexcept
{
    return index.lookup(*id, *position);
}

const Cxf_object* Cxf_object_collection::find(const String_desc* id) const noexcept
{
    std::int32_t position = 0;
    if (index.lookup(*id, position) == 0 || position < 0 || position >= objects.size()) {
        return nullptr;
    }
    return objects.element(position);
}

const Cxf_object* Cxf_object_collection::find_by_name_and_type(const String_desc* name,
                                                               const String_desc* object_type) const noexcept
{
    for (const Cxf_object& object : objects) {
        if ((name == nullptr || dsc_equals_w(&object.name, name) != 0) &&
            (object_type == nullptr || dsc_equals_w(&object.object_type, object_type) != 0)) {
            return &object;
        }
    }
    return nullptr;
}

// ---- PantoneLive table.

Cxf_pl_table::~Cxf_pl_table()
{
    // The map never frees its values: every record it holds is released here, before the map drops
    // its keys. The value walk copies no keys, so the release cannot fail.
    map_.for_each_value([](Cxf_pl_color*& color) noexcept {
        delete color;
        color = nullptr;
    });
}

void Cxf_pl_table::put(const Cxf_pl_color& color)
{
    put(&color.ref, color);
}

void Cxf_pl_table::put(const String_desc* key, const Cxf_pl_color& color)
{
    Cxf_pl_color* existing = nullptr;
    if (map_.lookup(*key, existing) != 0 && existing != nullptr) {
        *existing = color;
        return;
    }
    // The copy is made before the key goes in, so the map never holds a key without its record.
    auto copy = std::make_unique<Cxf_pl_color>(color);
    Cxf_pl_color*& slot = map_.set_at(*key);
    slot = copy.release();
}

int Cxf_pl_table::lookup(const String_desc* key, Cxf_pl_color* out) const
{
    const Cxf_pl_color* color = find(key);
    if (color == nullptr) {
        return 0;
    }
    *out = *color;
    return 1;
}

const Cxf_pl_color* Cxf_pl_table::find(const String_desc* key) const noexcept
{
    Cxf_pl_color* color = nullptr;
    return map_.lookup(*key, color) != 0 ? color : nullptr;
}

// ---- Document.

Cxf_document::~Cxf_document()
{
    current_object.reset();
    current_spectrum.reset();
    current_color_spec.reset();
    current_ink_entry.reset();
    current_measurement_set.reset();
    current_measurement.reset();
    current_qc_set.reset();
    current_tolerance_set.reset();
    current_custom_tolerance.reset();
    current_spot_percentage.reset();
    current_pl_color.reset();
    current_colorant.reset();
    current_physical_attributes = nullptr;
    // The members go in reverse order of declaration: the default ColorSpecification id, the
    // PantoneLive table, the QC sets, the ink entries, the ColorSpecification elements, the objects with
    // their index, the tag arrays, the texts.
}
