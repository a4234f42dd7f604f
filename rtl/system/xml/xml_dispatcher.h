// The XML dispatcher: readers of large XML formats register, for each pair of parent and child
// element names, an enter and a leave callback, and let the dispatcher walk a parsed tree, calling
// the handlers of the pairs it meets, reporting pairs it does not know and reporting progress every
// 5000 elements.
//
// With namespace support, a namespace map turns every element name into a canonical form that does
// not depend on the prefixes a document chose: the index of the namespace URI in the map's list of
// known URIs, a colon and the local name ("3:Object"). Handlers are then registered with names of the
// form "URI:local name", and only URIs the reader declared or registered are ever bound: a document
// cannot make the dispatcher match a URI it does not know.
//
// Nothing is reported but through the callbacks: unknown pairs and unbound prefixes go to the
// unrecognised-element callback when there is one, and are passed over silently otherwise.
#ifndef LUMORA_RTL_SYSTEM_XML_XML_DISPATCHER_H
#define LUMORA_RTL_SYSTEM_XML_XML_DISPATCHER_H

#include <cstdint>
#include <memory>
#include <new>

#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_handler_table.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// ---- Namespace map.

// A prefix bound to the index of a known URI.
struct Xml_namespace_binding {
    String_desc prefix{dsc_type_w};
    std::uint32_t uri_index = 0;
};

struct Xml_namespace_binding_traits {
    static constexpr bool trivially_relocatable = true;  // a descriptor holds no pointer into itself
    static void construct(Xml_namespace_binding* b) noexcept { ::new (static_cast<void*>(b)) Xml_namespace_binding(); }
    static void destroy(Xml_namespace_binding* b) noexcept { std::destroy_at(b); }
    static void assign(Xml_namespace_binding& target, const Xml_namespace_binding& source)
    {
        dsc_assign_w(&target.prefix, &source.prefix);
        target.uri_index = source.uri_index;
    }
};

// One scope: the bindings in force inside an element. Destroying it frees every prefix text, then
// the storage.
class Xml_namespace_scope {
public:
    Dyn_array<Xml_namespace_binding, Xml_namespace_binding_traits> bindings;

    // The binding of the prefix, or null.
    const Xml_namespace_binding* find(const String_desc* prefix) const noexcept;
    // Replaces the index of the prefix's binding, else appends a binding.
    void bind(const String_desc* prefix, std::uint32_t uri_index);
    // Becomes a copy of the other scope.
    void assign(const Xml_namespace_scope& other);
};

struct Xml_namespace_scope_traits {
    static constexpr bool trivially_relocatable = true;  // its array points only at heap storage
    static void construct(Xml_namespace_scope* s) noexcept { ::new (static_cast<void*>(s)) Xml_namespace_scope(); }
    static void destroy(Xml_namespace_scope* s) noexcept { std::destroy_at(s); }
    static void assign(Xml_namespace_scope& target, const Xml_namespace_scope& source) { target.assign(source); }
};

class Xml_namespace_map {
public:
    // The scopes, innermost last.
    Dyn_array<Xml_namespace_scope, Xml_namespace_scope_traits> scopes;
    // One flag per open element: 1 when that element opened a scope.
    Dyn_array<std::uint8_t> scope_flags;
    // The namespace URIs; a URI's position is its canonical index.
    Desc_array known_uris;

    // Splits a registration name (URI, ':', local name) at its last ':' (none: an empty URI and the
    // whole name), makes the URI known, and when `out` is given writes the canonical name into it.
    void intern_name(const String_desc* name, String_desc* out);
    // Makes the URI known and binds the prefix to it in the outermost scope (opened when there is
    // none): an existing binding of the prefix there is replaced.
    void declare(const String_desc* prefix, const String_desc* uri);
    // Opens the element's scope: its "xmlns" and "xmlns:prefix" attributes bind prefixes to URIs
    // that are known (others are ignored), on top of the enclosing scope's bindings.
    void push_scope(const Xml_element& element);
    // Closes the innermost element's scope.
    void pop_scope() noexcept;
    // The canonical form of an element name under the innermost scope: 1 with `out` written, or 0
    // (out untouched) for a prefix that is not bound. A name without prefix takes the default
    // namespace when one is bound, else the empty URI's index when that is known, else stays as it is.
    int canonical_name(const String_desc* name, String_desc* out);

private:
    // The index of the URI, made known when new.
    std::uint32_t intern_uri(const String_desc* uri);
};

// ---- Dispatcher.

// Called for a pair that has no entry, and for an element whose prefix is not bound.
using Xml_unrecognised_fn = void (*)(void* handler_object, const String_desc* parent, const String_desc* child);
// Progress of a walk: (user data, elements visited, the document's element count).
using Xml_walk_progress_fn = void (*)(void* user_data, std::int32_t visited, std::int32_t total);

class Xml_dispatcher {
public:
    // The walk reports progress each time the visited count passes another step.
    static constexpr std::int32_t progress_step = 5000;

    void* handler_object;                           // every callback is called with it
    Xml_unrecognised_fn unrecognised;               // may be null
    std::unique_ptr<Xml_namespace_map> namespaces;  // null without namespace support
    Xml_walk_progress_fn progress = nullptr;
    void* progress_data = nullptr;
    std::int32_t total = 0;
    std::int32_t visited = 0;
    std::int32_t threshold = 0;
    std::int32_t step = 0;
    Xml_handler_table handlers;

    // An empty handler table with its 257 buckets, progress fields zero, and an empty namespace map
    // when `with_namespaces`.
    Xml_dispatcher(void* handler, Xml_unrecognised_fn unrecognised_callback, bool with_namespaces);
    // Frees the namespace map, then the handler table.
    ~Xml_dispatcher();
    Xml_dispatcher(const Xml_dispatcher&) = delete;
    Xml_dispatcher& operator=(const Xml_dispatcher&) = delete;

    // Sets up progress for a walk of the document: total = its element count, visited 0, threshold
    // and step progress_step.
    void init(const Xml_document* document, Xml_walk_progress_fn progress_callback, void* user_data) noexcept;
    // Binds a prefix for the whole walk (Xml_namespace_map::declare); nothing without a namespace map.
    void add_namespace(const String_desc* prefix, const String_desc* uri);
    // Registers the pair. With a namespace map both names are "URI:local name" and are stored in
    // canonical form. The first registration of a pair wins.
    void add_handler(const String_desc* parent, const String_desc* child, Xml_enter_fn enter, Xml_leave_fn leave,
                     bool skip);
    // Registers the pair to be passed over, when there is an unrecognised-element callback (without
    // one, unknown pairs pass silently anyway).
    void add_skip(const String_desc* parent, const String_desc* child);
    // Walks the element's children (the element itself is not dispatched): for each child the
    // entry of (element name, child name) decides: none reports the pair and passes over the child;
    // skip passes over it; an enter callback answering 0 passes over its subtree and its leave
    // callback; else the child is walked in turn and then left.
    void walk(Xml_element* element);
};

#endif  // LUMORA_RTL_SYSTEM_XML_XML_DISPATCHER_H
