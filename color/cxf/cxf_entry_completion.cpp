// Ink entries made from objects: synthesised spot-ink elements through the CxF3 handlers, and the
// grouping of target objects.
#include "color/cxf/cxf_entry_completion.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "color/cxf/cxf3_handlers_internal.h"
#include "color/cxf/cxf_queries.h"
#include "color/cxf/cxf_spot_ink.h"
#include "rtl/text/hash_map.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/desc_trim.h"

namespace {

using namespace cxf3_detail;

constexpr const char16_t* substrate_background = u"Substrate";
constexpr const char16_t* unknown_substrate = u"Other";
constexpr const char16_t* target_type = u"Target";
// Nodes of the entry index come in blocks of this many: a block per few hundred objects.
constexpr std::int32_t entry_index_block = 256;

void add_attribute(Xml_element& element, const char16_t* name, const String_desc* value)
{
    const String_desc attribute = view(name);
    element.add_attribute(&attribute, value);
}

void add_attribute(Xml_element& element, const char16_t* name, const char16_t* value)
{
    const String_desc text = view(value);
    add_attribute(element, name, &text);
}

// The parse cursors of ink entries, set aside while synthesised elements use them and put back
// afterwards, so that a walk in progress finds its records as it left them.
class Entry_cursors_aside {
public:
    explicit Entry_cursors_aside(Cxf_document& document) noexcept
        : document_(document),
          entry_(std::move(document.current_ink_entry)),
          set_(std::move(document.current_measurement_set)),
          measurement_(std::move(document.current_measurement))
    {
    }
    ~Entry_cursors_aside()
    {
        document_.current_ink_entry = std::move(entry_);
        document_.current_measurement_set = std::move(set_);
        document_.current_measurement = std::move(measurement_);
    }
    Entry_cursors_aside(const Entry_cursors_aside&) = delete;
    Entry_cursors_aside& operator=(const Entry_cursors_aside&) = delete;

private:
    Cxf_document& document_;
    std::unique_ptr<Cxf_ink_entry> entry_;
    std::unique_ptr<Cxf_measurement_set> set_;
    std::unique_ptr<Cxf_measurement> measurement_;
};

// The attributes of a new entry's SpotInkCharacterisation element, besides its name. The substrate
// texts come from the object, else from the ColorSpecification of the spectrum measured.
void describe_entry(Xml_element& entry, const Cxf_object& object, const Cxf_color_spec* spec)
{
    add_attribute(entry, u"InventoryID", &object.guid);
    const Cxf_physical_attributes& own = object.physical_attributes;
    const String_desc* substrate = nullptr;
    if (!dsc_is_empty_w(&own.substrate_type)) {
        substrate = &own.substrate_type;
    } else if (spec != nullptr) {
        substrate = &spec->physical_attributes.substrate_type;
    }
    const bool named = substrate != nullptr && !dsc_is_empty_w(substrate) && spec != nullptr;
    if (named) {
        add_attribute(entry, u"SubstrateName", substrate);
    } else {
        add_attribute(entry, u"SubstrateName", unknown_substrate);
    }
    if (substrate != nullptr && !dsc_is_empty_w(substrate)) {
        add_attribute(entry, u"SubstrateType", substrate);
    }
    if (!dsc_is_empty_w(&own.print_process)) {
        add_attribute(entry, u"PrintProcess", &own.print_process);
    } else if (spec != nullptr) {
        add_attribute(entry, u"PrintProcess", &spec->physical_attributes.print_process);
    }
}

// The positions of a document's ink entries by name, for completing many objects at once: without
// it every object would search the entries made before it. A name maps to its first entry, as
// cxf_document_find_ink_entry finds it; entries are only appended while the index is in use.
class Entry_index {
public:
    explicit Entry_index(const Cxf_document& document)
    {
        // One bucket per object keeps the chains short (the map does not grow its bucket array).
        const std::int32_t expected = document.ink_entries.size() + document.objects.count();
        static_cast<void>(names_.init_hash_table(static_cast<std::uint32_t>(std::max(expected, 17)), false));
        for (std::int32_t i = 0; i < document.ink_entries.size(); ++i) {
            note(document.ink_entries[i].spot_ink_name, i);
        }
    }

    Cxf_ink_entry* find(Cxf_document& document, const String_desc* name) const noexcept
    {
        std::int32_t position = 0;
        if (names_.lookup(*name, position) == 0 || position < 0 || position >= document.ink_entries.size()) {
            return nullptr;
        }
        return document.ink_entries.element(position);
    }

    void note(const String_desc& name, std::int32_t position)
    {
        std::int32_t known = 0;
        if (names_.lookup(name, known) == 0) {
            names_.set_value(name, position);
        }
    }

private:
    Hash_map_w<std::int32_t> names_{entry_index_block};
};

// One spectrum of the object as a measurement (see the header). With an index, entries are found and
// noted through it.
void entry_from_spectrum(Cxf_document& document, Cxf_object& object, float tint, std::int32_t e, Entry_index* index)
{
    String_desc name(dsc_type_w);
    dsc_assign_w(&name, dsc_is_empty_w(&object.name) ? &object.id : &object.name);
    String_desc label(dsc_type_w);
    Cxf_list<Cxf_spectrum>& spectra = object.color_values.spectra;
    if (spectra.size() > 1) {
        String_desc entry_name(dsc_type_w);
        cxf_spot_ink_entry_name(&name, static_cast<std::uint32_t>(e), &entry_name, &label);
        name = std::move(entry_name);
    }

    // An entry and set that exist are worked on as copies in the cursors and written back.
    std::int32_t entry_index = -1;
    std::int32_t set_index = -1;
    Cxf_ink_entry* const found =
        index != nullptr ? index->find(document, &name) : cxf_document_find_ink_entry(document, &name);
    if (found != nullptr) {
        entry_index = static_cast<std::int32_t>(found - document.ink_entries.element(0));
        document.current_ink_entry = std::make_unique<Cxf_ink_entry>(*found);
        const String_desc substrate = view(substrate_background);
        Cxf_ink_entry& entry = *document.current_ink_entry;
        if (Cxf_measurement_set* set = cxf_ink_entry_find_set(entry, &substrate)) {
            set_index = static_cast<std::int32_t>(set - entry.measurement_sets.element(0));
            document.current_measurement_set = std::make_unique<Cxf_measurement_set>(*set);
        }
    }

    Xml_element entry;
    add_attribute(entry, u"SpotInkName", &name);
    const Cxf_color_spec* spec = nullptr;
    if (e >= 0 && e < spectra.size()) {
        static_cast<void>(cxf_document_find_color_spec(document, &spectra[e].color_specification, &spec));
        dsc_assign_w(&spectra[e].name, &label);
    }
    describe_entry(entry, object, spec);

    Xml_element set;
    add_attribute(set, u"Background", substrate_background);
    Xml_element measurement;
    const String_desc tint_level = view(u"TintLevel");
    measurement.set_attribute_float(&tint_level, tint);
    add_attribute(measurement, u"ObjectRef", &object.id);
    if (!dsc_is_empty_w(&label)) {
        add_attribute(measurement, u"ReflectanceSpectrumName", &label);
    }

    const bool new_entry = entry_index < 0;
    const bool new_set = set_index < 0;
    void* const handler_object = &document;
    if (new_entry) {
        static_cast<void>(entry_enter(handler_object, &entry));
    }
    if (new_set) {
        static_cast<void>(set_enter(handler_object, &set));
    }
    if (measurement_enter(handler_object, &measurement) != 0) {
        measurement_leave(handler_object, &measurement);
    }
    if (new_set) {
        set_leave(handler_object, &set);
    } else {
        document.current_ink_entry->measurement_sets[set_index] = *document.current_measurement_set;
        document.current_measurement_set.reset();
    }
    if (new_entry) {
        entry_leave(handler_object, &entry);
        if (index != nullptr && !document.ink_entries.empty()) {
            index->note(name, document.ink_entries.last_index());
        }
    } else {
        document.ink_entries[entry_index] = *document.current_ink_entry;
        document.current_ink_entry.reset();
    }
}

bool is_target(const Cxf_object& object)
{
    return dsc_equals_cstr_w(&object.object_type, target_type) != 0;
}

// The first non-target object named like a blank target, in list order; null when none.
Cxf_object* substrate_template(Cxf_list<Cxf_object>& objects)
{
    for (const Cxf_object& target : objects) {
        if (!is_target(target) || cxf_object_is_blank(target) == 0) {
            continue;
        }
        for (Cxf_object& candidate : objects) {
            if (!is_target(candidate) && dsc_equals_w(&candidate.name, &target.name) != 0) {
                return &candidate;
            }
        }
    }
    return nullptr;
}

// The object's spectrum (with index 0 all its spectra) as measurements of ink entries.
void entries_from_object(Cxf_document& document, Cxf_object& object, float tint, std::int32_t spectrum_index,
                         Entry_index* index)
{
    const Entry_cursors_aside aside(document);
    entry_from_spectrum(document, object, tint, spectrum_index, index);
    if (spectrum_index == 0) {
        for (std::int32_t e = 1; e < object.color_values.spectra.size(); ++e) {
            entry_from_spectrum(document, object, tint, e, index);
        }
    }
}

}  // namespace

void cxf_ink_entry_from_object(Cxf_document& document, Cxf_object& object, float tint, std::int32_t spectrum_index)
{
    entries_from_object(document, object, tint, spectrum_index, nullptr);
}

void cxf_document_entries_from_objects(Cxf_document& document, float tint)
{
    Entry_index index(document);
    for (std::int32_t i = 0; i < document.objects.count(); ++i) {
        entries_from_object(document, document.objects.objects[i], tint, 0, &index);
    }
}

int cxf_document_resolve_targets(Cxf_document& document)
{
    Cxf_list<Cxf_object>& objects = document.objects.objects;
    Cxf_object* const paper = substrate_template(objects);
    for (std::int32_t i = 0; i < objects.size(); ++i) {
        const Cxf_object& target = objects[i];
        String_desc spot(dsc_type_w);
        float percentage = 0.0F;
        if (!is_target(target) || cxf_object_single_spot(target, &spot, &percentage) == 0) {
            continue;
        }
        dsc_trim_w(&spot);
        for (std::int32_t j = 0; j < objects.size(); ++j) {
            Cxf_object& patch = objects[j];
            if (is_target(patch) || dsc_equals_w(&patch.name, &target.name) == 0) {
                continue;
            }
            if (paper != nullptr && cxf_document_find_ink_entry(document, &spot) == nullptr) {
                dsc_assign_w(&paper->name, &spot);
                cxf_ink_entry_from_object(document, *paper, 0.0F, 0);
            }
            dsc_assign_w(&patch.name, &spot);
            cxf_ink_entry_from_object(document, patch, percentage, 0);
        }
    }
    return 1;
}
