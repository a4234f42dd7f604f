// Cxf_document: one CxF document held in memory, as every CxF reader fills it and the CxF3 writer,
// the spot-ink import and the spot-colour library read it: the file-level texts, the colour objects
// with their index by Id, the ColorSpecification elements, the quality-control sets, the spot-ink
// characterisation entries (or the pages of a colour page), and the PantoneLive colours.
//
// While a CxF3 tree is walked, the element handlers (cxf3_handlers.h) keep the record of the element
// being read in a parse cursor: the enter handler of a record element allocates the record and sets
// the cursor, its leave handler copies the record into its list and deletes it. A cursor owns its
// record while set, so a document destroyed in the middle of a walk (an exception out of a handler)
// frees every half-built record.
//
// The document serves one thread at a time. Running out of storage raises std::bad_alloc.
#ifndef LUMORA_COLOR_CXF_CXF_DOCUMENT_H
#define LUMORA_COLOR_CXF_CXF_DOCUMENT_H

#include <cstdint>
#include <memory>

#include "color/cxf/cxf_records.h"
#include "rtl/text/hash_map.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// ---- Import modes: what kind of content a read produced. The reading driver and the import into
// spot-ink records choose their completion by it.

inline constexpr std::int32_t cxf_import_none = 0;         // constructed, nothing decided yet
inline constexpr std::int32_t cxf_import_cxf1 = 4;         // set by the CxF 1 reader
inline constexpr std::int32_t cxf_import_cxf2 = 5;         // set by the CxF 2 reader
inline constexpr std::int32_t cxf_import_objects = 6;      // objects stand alone, or a colour page was resolved
inline constexpr std::int32_t cxf_import_ink_entries = 7;  // spot-ink characterisation entries were read
inline constexpr std::int32_t cxf_import_targets = 8;      // an object's TagCollection is named "Location"
inline constexpr std::int32_t cxf_import_color_page = 15;  // a ColorPage was read

// The hash maps of the model take nodes in blocks of this many.
inline constexpr std::int32_t cxf_map_block_size = 10;

// ---- The object collection.

// The objects in document order, and an index from Id to position. Only add_indexed fills the index:
// objects placed by append or set_at are not found by Id.
class Cxf_object_collection {
public:
    Cxf_list<Cxf_object> objects;
    Hash_map_w<std::int32_t> index{cxf_map_block_size};

    Cxf_object_collection() noexcept = default;
    Cxf_object_collection(const Cxf_object_collection&) = delete;
    Cxf_object_collection& operator=(const Cxf_object_collection&) = delete;

    std::int32_t count() const noexcept { return objects.size(); }

    // The position of the object indexed under its Id when there is one (an empty Id included: the
    // first object wins and nothing is added); otherwise a deep copy is appended, indexed under its
    // Id, and its position returned.
    std::int32_t add_indexed(const Cxf_object& object);
    // Appends a deep copy without indexing it; its position.
    std::int32_t append(const Cxf_object& object);
    // Copies the object over the one at the position, growing the list to hold it; a negative
    // position does nothing. The index is not touched.
    void set_at(std::int32_t position, const Cxf_object& object);

    // 1 and the position of the object indexed under the Id, or 0 with *position untouched.
    [[nodiscard]] int position_of(const String_desc* id, std::int32_t* position) const noexcept;
    // The object indexed under the Id, or null. Borrowed until the list next grows.
    [[nodiscard]] const Cxf_object* find(const String_desc* id) const noexcept;
    // The first object, in list order, whose Name and ObjectType equal the texts exactly; a null text
    // matches every object. Null when none does.
    [[nodiscard]] const Cxf_object* find_by_name_and_type(const String_desc* name,
                                                          const String_desc* object_type) const noexcept;
};

// ---- The PantoneLive table.

// The PLColors of a document by key (normally their ref). The table owns one record per key and
// frees them when destroyed.
class Cxf_pl_table {
public:
    Cxf_pl_table() noexcept = default;
    ~Cxf_pl_table();
    Cxf_pl_table(const Cxf_pl_table&) = delete;
    Cxf_pl_table& operator=(const Cxf_pl_table&) = delete;

    std::int32_t count() const noexcept { return map_.count(); }

    // Stores a copy of the colour under its own ref, replacing a colour stored there before.
    void put(const Cxf_pl_color& color);
    // Stores a copy of the colour under the key, replacing a colour stored there before.
    void put(const String_desc* key, const Cxf_pl_color& color);
    // 1 with a copy of the colour stored under the key in `out`, or 0 with `out` untouched.
    [[nodiscard]] int lookup(const String_desc* key, Cxf_pl_color* out) const;
    // The colour stored under the key, or null. Borrowed until the table is destroyed.
    [[nodiscard]] const Cxf_pl_color* find(const String_desc* key) const noexcept;

private:
    Hash_map_w<Cxf_pl_color*> map_{cxf_map_block_size};
};

// ---- The document.

class Cxf_document {
public:
    // The name part of the file read (no folder, no file type), or the Name of a ColorPage.
    String_desc name{dsc_type_w};
    // The texts of FileInformation.
    String_desc creator{dsc_type_w};
    String_desc creation_date{dsc_type_w};
    String_desc description{dsc_type_w};
    String_desc comment{dsc_type_w};
    // The Name and Value of each FileInformation Tag that has both, at the same positions.
    Desc_array tag_names;
    Desc_array tag_values;
    Cxf_object_collection objects;
    Cxf_list<Cxf_color_spec> color_specs;
    // SpotInkCharacterisation entries, or the pages of a ColorPage.
    Cxf_list<Cxf_ink_entry> ink_entries;
    Cxf_list<Cxf_qc_set> qc_sets;
    Cxf_pl_table pl_colors;
    std::int32_t import_mode = cxf_import_none;

    // Parse cursors: the record of the element being read, owned while set.
    std::unique_ptr<Cxf_object> current_object;
    std::unique_ptr<Cxf_spectrum> current_spectrum;
    std::unique_ptr<Cxf_color_spec> current_color_spec;
    std::unique_ptr<Cxf_ink_entry> current_ink_entry;
    std::unique_ptr<Cxf_measurement_set> current_measurement_set;
    std::unique_ptr<Cxf_measurement> current_measurement;
    // Not owned: the physical attributes of the current object or of the current colour
    // ColorSpecification, whichever element is being read.
    Cxf_physical_attributes* current_physical_attributes = nullptr;
    std::unique_ptr<Cxf_qc_set> current_qc_set;
    std::unique_ptr<Cxf_tolerance_set> current_tolerance_set;
    std::unique_ptr<Cxf_custom_tolerance> current_custom_tolerance;
    std::unique_ptr<Cxf_spot_percentage> current_spot_percentage;
    std::unique_ptr<Cxf_pl_color> current_pl_color;
    std::unique_ptr<Cxf_colorant> current_colorant;

    // The Id of the collection ColorSpecification of the ColorSet a CxF 2 reader is reading;
    // empty outside such a set.
    String_desc default_color_spec_id{dsc_type_w};
    // The first value of the reading that no float holds (beyond the float range, "inf", "nan"): the
    // reading then fails, naming the line of the element that holds it (0 for an element not parsed
    // from a text).
    struct Refused_value {
        bool found = false;
        std::uint32_t line = 0;
    };
    Refused_value refused_value;

    // Empty texts and lists, empty maps, import mode 0, no cursor set.
    Cxf_document() noexcept = default;
    // Deletes the record of every cursor that is set, then the lists, maps and texts.
    ~Cxf_document();
    Cxf_document(const Cxf_document&) = delete;
    Cxf_document& operator=(const Cxf_document&) = delete;
};

#endif  // LUMORA_COLOR_CXF_CXF_DOCUMENT_H
