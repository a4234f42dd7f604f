// The CxF reading driver: the entries from a file, a buffer, a text or an element, the detection of
// the generation, and the CxF3 reading through the dispatcher with its completion.
#include "color/cxf/cxf_reading.h"

#include <memory>
#include <utility>

#include "color/cxf/cxf3_handlers.h"
#include "color/cxf/cxf3_handlers_internal.h"
#include "color/cxf/cxf_entry_completion.h"
#include "color/cxf/cxf_queries.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"
#include "rtl/text/fao_format.h"

namespace {

using cxf3_detail::view;

// The tint at which an object of a document without ink entries becomes an entry of its own.
constexpr float full_tint = 100.0F;

// CxF 1 marks itself by its root alone: no namespace, a Version attribute of exactly "1.0".
bool is_cxf1(const Xml_element& root)
{
    if (dsc_equals_cstr_w(&root.name, u"CXF") == 0) {
        return false;
    }
    for (std::int32_t i = 0; i < root.attribute_count(); ++i) {
        if (dsc_equals_cstr_w(&root.attribute_names[i], u"Version") != 0 &&
            dsc_equals_cstr_w(&root.attribute_values[i], u"1.0") != 0) {
            return true;
        }
    }
    return false;
}

// The prefix an attribute declares ("xmlns:cc" declares "cc:", "xmlns" the default namespace,
// written ""); false for an attribute that declares nothing.
bool declared_prefix(const String_desc* attribute, String_desc* prefix)
{
    if (dsc_equals_cstr_w(attribute, u"xmlns") != 0) {
        dsc_clear_w(prefix);
        return true;
    }
    const String_desc xmlns_colon = view(u"xmlns:");
    const int length = dsc_starts_with_w(attribute, &xmlns_colon, 0);
    if (length == 0) {
        return false;
    }
    *prefix = dsc_tail_w(attribute, length);
    dsc_append_cstr_w(prefix, u":");
    return true;
}

// A URI of the core of either generation that shares the CxF3 element structure, in any letter case.
bool is_core_candidate(const String_desc* uri)
{
    return dsc_compare_nocase_cstr_w(uri, cxf_namespace_uri(Cxf_namespace::core)) == 0 ||
           dsc_compare_nocase_cstr_w(uri, cxf_namespace_uri(Cxf_namespace::cxf2)) == 0;
}

// The root's name split at its first ':' into the prefix (without ':') and the local name.
void split_root_name(const String_desc* name, String_desc* prefix, String_desc* local)
{
    const int colon = dsc_find_char_w(name, u':');
    *prefix = dsc_left_w(name, colon < 0 ? 0 : colon);
    *local = dsc_tail_w(name, colon + 1);
}

// ---- CxF3.

// Sets a document's completion by what the walk read (the header tells the import modes).
void complete(Cxf_document& document)
{
    if (!document.ink_entries.empty()) {
        if (document.import_mode == cxf_import_color_page) {
            static_cast<void>(cxf_document_resolve_color_page(document));
        } else {
            document.import_mode = cxf_import_ink_entries;
        }
        return;
    }
    if (document.import_mode == cxf_import_targets) {
        static_cast<void>(cxf_document_resolve_targets(document));
        return;
    }
    document.import_mode = cxf_import_objects;
    cxf_document_entries_from_objects(document, full_tint);
}

// A dispatcher for the document: a reused one, pointed at this document with its progress reset, or
// a new one with the namespaces bound and every CxF3 pair registered.
std::unique_ptr<Xml_dispatcher> cxf3_dispatcher(Cxf_document& document, const Xml_element& root,
                                                const String_desc* core_prefix, std::unique_ptr<Xml_dispatcher>* slot)
{
    if (slot != nullptr && *slot != nullptr) {
        std::unique_ptr<Xml_dispatcher> reused = std::move(*slot);
        reused->handler_object = &document;
        reused->progress = nullptr;
        reused->progress_data = nullptr;
        reused->total = 0;
        reused->visited = 0;
        reused->threshold = 0;
        reused->step = 0;
        return reused;
    }
    auto dispatcher = std::make_unique<Xml_dispatcher>(&document, nullptr, true);
    String_desc root_prefix(dsc_type_w);
    String_desc root_local(dsc_type_w);
    split_root_name(&root.name, &root_prefix, &root_local);
    // Bound outside the document's scopes, so its own declarations of these prefixes win.
    const String_desc core_uri = view(cxf_namespace_uri(Cxf_namespace::core));
    dispatcher->add_namespace(&root_prefix, &core_uri);
    const String_desc sic = view(u"sic");
    const String_desc sic_uri = view(cxf_namespace_uri(Cxf_namespace::sic));
    dispatcher->add_namespace(&sic, &sic_uri);
    cxf3_register_handlers(dispatcher.get(), core_prefix, &root_local);
    return dispatcher;
}

// Elements of a CxF3 document per object, at the least: Object, ColorValues and one colour.
constexpr std::int32_t elements_per_object = 3;
// Below this many objects the object list's own growth (an eighth of its size, at most 1024
// elements at a time) serves.
constexpr std::int32_t own_growth_limit = 8 * 1024;

// A document of many objects, read into an empty model, would chain thousands of objects per bucket
// of its object index (17 buckets until sized, never rehashed) and move its whole object list every
// 1024 objects. Sized from the document's element count, which bounds its objects: about a bucket
// per object, and a list that grows by an eighth of that bound.
void size_for(Cxf_document& document, const Xml_document* xml)
{
    if (xml == nullptr) {
        return;
    }
    const std::int32_t objects = xml->element_count / elements_per_object;
    Hash_map_w<std::int32_t>& index = document.objects.index;
    if (index.count() == 0 && objects > static_cast<std::int32_t>(index.bucket_count())) {
        static_cast<void>(index.init_hash_table(static_cast<std::uint32_t>(objects), false));
    }
    Cxf_list<Cxf_object>& list = document.objects.objects;
    if (list.empty() && objects > own_growth_limit) {
        list.set_size(0, objects / 8);
    }
}

Cond_value read_cxf3(Cxf_document& document, const Xml_document* xml, Xml_element* root, const String_desc* core_prefix,
                     const Cxf_read_options& options)
{
    std::unique_ptr<Xml_dispatcher> dispatcher = cxf3_dispatcher(document, *root, core_prefix, options.dispatcher_slot);
    if (xml != nullptr && options.progress != nullptr) {
        dispatcher->init(xml, options.progress, options.user_data);
    }
    size_for(document, xml);
    dispatcher->walk(root);
    complete(document);
    if (options.dispatcher_slot != nullptr) {
        *options.dispatcher_slot = std::move(dispatcher);
    }
    return 1;
}

}  // namespace

Cxf_version cxf_detect_version(const Xml_element* root, String_desc* core_prefix)
{
    if (is_cxf1(*root)) {
        return Cxf_version::cxf1;
    }
    Cxf_version version = Cxf_version::cxf2;
    String_desc prefix(dsc_type_w);
    String_desc declared(dsc_type_w);
    String_desc resources(dsc_type_w);
    for (std::int32_t i = 0; i < root->attribute_count(); ++i) {
        const String_desc* uri = &root->attribute_values[i];
        if (!declared_prefix(&root->attribute_names[i], &declared) || !is_core_candidate(uri)) {
            continue;
        }
        // The last candidate decides: a CxF3 structure has its Resources under the prefix declared.
        dsc_assign_w(&resources, &declared);
        dsc_append_cstr_w(&resources, u"Resources");
        if (root->find_child_const(&resources) != nullptr) {
            version = Cxf_version::cxf3;
            dsc_assign_w(&prefix, uri);
            dsc_append_cstr_w(&prefix, u":");
        } else {
            version = Cxf_version::cxf2;
            dsc_swap_w(&prefix, &declared);
        }
    }
    if (core_prefix != nullptr) {
        dsc_swap_w(core_prefix, &prefix);
    }
    return version;
}

Cond_value cxf_document_read(Cxf_document& document, Xml_document* xml, Xml_element* element,
                             const Cxf_read_options& options)
{
    Xml_element* root = element != nullptr ? element : (xml != nullptr ? &xml->root : nullptr);
    if (root == nullptr) {
        return 0;
    }
    document.refused_value = {};
    String_desc core_prefix(dsc_type_w);
    Cond_value result = 0;
    switch (cxf_detect_version(root, &core_prefix)) {
    case Cxf_version::cxf1:
        result = static_cast<Cond_value>(cxf_read_v1(document, root));
        break;
    case Cxf_version::cxf2:
        result = static_cast<Cond_value>(cxf_read_v2(document, root, &core_prefix));
        break;
    case Cxf_version::cxf3:
        result = read_cxf3(document, xml, root, &core_prefix, options);
        break;
    }
    // A value no float holds would reach a colour as infinity, NaN or black: the reading fails.
    if (document.refused_value.found) {
        if (options.error != nullptr) {
            fao_format_w(options.error, u"value beyond the float range or not a number, line !UL",
                         document.refused_value.line);
        }
        return 0;
    }
    return result;
}

Cond_value cxf_document_read_file(Cxf_document& document, const String_desc* path, const Cxf_read_options& options)
{
    String_desc name(dsc_type_w);
    static_cast<void>(path_split(path, &name, nullptr, nullptr));
    dsc_swap_w(&document.name, &name);
    Xml_document xml;
    const Cond_value loaded = xml.load_file(path, options.error);
    if (!cond_ok(loaded)) {
        return loaded;
    }
    return cxf_document_read(document, &xml, nullptr, options);
}

Cond_value cxf_document_read_buffer(Cxf_document& document, const String_desc* buffer, const Cxf_read_options& options)
{
    dsc_clear_w(&document.name);
    Xml_document xml;
    const int parsed = xml.parse_utf8_progress(buffer, options.parse_progress, options.user_data, options.error);
    if (parsed != 1) {
        return static_cast<Cond_value>(parsed);
    }
    return cxf_document_read(document, &xml, nullptr, options);
}

Cond_value cxf_document_read_text(Cxf_document& document, const String_desc* text, const Cxf_read_options& options)
{
    dsc_clear_w(&document.name);
    Xml_document xml;
    const int parsed = xml.parse_text(text, options.error);
    if (parsed != 1) {
        return static_cast<Cond_value>(parsed);
    }
    return cxf_document_read(document, &xml, nullptr, options);
}

Cond_value cxf_document_read_element(Cxf_document& document, Xml_element* element)
{
    return cxf_document_read(document, nullptr, element);
}
