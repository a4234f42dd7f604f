/*
 * Matches the elements of a parsed tree against registered pairs of parent and child names and
 * calls the callbacks of the pairs it meets. Registration comes first: it makes namespace URIs
 * known and stores the handler keys in canonical form. The walk then goes down recursively,
 * translating each name through the namespace scopes open at that point, so that whatever prefixes
 * a document chose lead to the same keys. The scopes, their flags and the progress counters are
 * shared by all levels of the recursion, so each level has to close what it opened.
 */
#include "rtl/system/xml/xml_dispatcher.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string_view>

#include "rtl/system/xml/xml_internal.h"
#include "rtl/text/desc_array_ops.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/number_text.h"

namespace {

// Takes off one colon at most, so "urn:x:" and "urn:x" end up as the same URI. intern_name cuts a
// URI off before its separating colon, and declared URIs must arrive at that same spelling to get
// the same index. The result is a view of the input's units.
std::span<const char16_t> without_trailing_colon(std::span<const char16_t> uri) noexcept
{
    return !uri.empty() && uri.back() == u':' ? uri.first(uri.size() - 1) : uri;
}

// The canonical name: the URI's index in decimal, ':' and the local name. Built apart, so `local`
// may lie in the output's own text.
void write_canonical(std::uint32_t index, std::span<const char16_t> local, String_desc* out)
{
    std::array<char16_t, num_digits_max> digits{};
    const char16_t* end = num_uint_to_chars_w(index, digits.data(), 10);
    const auto digit_count = static_cast<std::size_t>(end - digits.data());
    String_desc built(dsc_type_w);
    char16_t* units = dsc_alloc_w(&built, digit_count + 1 + local.size());
    const std::span<char16_t> text(units, digit_count + 1 + local.size());
    std::copy(digits.cbegin(), digits.cbegin() + static_cast<std::ptrdiff_t>(digit_count), text.begin());
    text[digit_count] = u':';
    std::copy(local.begin(), local.end(), text.subspan(digit_count + 1).begin());
    dsc_swap_w(out, &built);
}

// The name an element is looked up by, its scope open: the canonical form (kept in `storage`), or,
// for a prefix that is not bound, the name as it stands, reported with `parent` (null: the element
// is the parent itself).
const String_desc* lookup_name(const Xml_dispatcher& d, const Xml_element& element, const String_desc* parent,
                               String_desc* storage)
{
    // The result points either at `storage` or at the element's own name, so both have to outlive
    // its use.
    if (d.namespaces->canonical_name(&element.name, storage) != 0) {
        return storage;
    }
    if (d.unrecognised != nullptr) {
        // After this report the walk still goes on to look up the handler under the raw name.
        d.unrecognised(d.handler_object, parent != nullptr ? parent : &element.name, &element.name);
    }
    return &element.name;
}

// A view of some units of a descriptor's text (a copy above the longest view).
String_desc desc_view_of(std::span<const char16_t> units)
{
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, units.data(), units.size());
    return view;
}

}  // namespace

// ---- Namespace scopes.

const Xml_namespace_binding* Xml_namespace_scope::find(const String_desc* prefix) const noexcept
{
    for (const Xml_namespace_binding& binding : bindings) {
        if (dsc_equals_w(&binding.prefix, prefix) != 0) {
            return &binding;
        }
    }
    return nullptr;
}

// A new scope starts as a copy of the enclosing one, and find() returns the first match. Appending
// a redeclared prefix would leave the inherited binding in front of it, so the binding is replaced
// in place.
void Xml_namespace_scope::bind(const String_desc* prefix, std::uint32_t uri_index)
{
    for (Xml_namespace_binding& binding : bindings) {
        if (dsc_equals_w(&binding.prefix, prefix) != 0) {
            binding.uri_index = uri_index;
            return;
        }
    }
    Xml_namespace_binding added;
    dsc_assign_w(&added.prefix, prefix);
    added.uri_index = uri_index;
    bindings.add(added);
}

void Xml_namespace_scope::assign(const Xml_namespace_scope& other)
{
    if (this == &other) {
        return;
    }
    bindings.set_size(other.bindings.size());
    for (std::int32_t i = 0; i < other.bindings.size(); ++i) {
        Xml_namespace_binding_traits::assign(bindings[i], other.bindings[i]);
    }
}

// ---- Namespace map.

std::uint32_t Xml_namespace_map::intern_uri(const String_desc* uri)
{
    // Handler keys carry this position as text, so the list may grow but must not be reordered or
    // shortened once names have been interned.
    std::int32_t index = desc_array_find_w(known_uris, uri);
    if (index < 0) {
        index = known_uris.add(*uri);
    }
    return static_cast<std::uint32_t>(index);
}

void Xml_namespace_map::intern_name(const String_desc* name, String_desc* out)
{
    const std::span<const char16_t> units = xml_units(name);
    // Searches from the end because the URI itself may contain colons: for "urn:x:Object" the loop
    // stops at 6, giving the URI "urn:x" (5 units) and the local name "Object". If that URI has
    // index 0, the canonical name is "0:Object".
    std::size_t colon = units.size();
    while (colon > 0 && units[colon - 1] != u':') {
        --colon;
    }
    // colon is one past the last ':' (0 when there is none).
    const String_desc uri = desc_view_of(units.first(colon > 0 ? colon - 1 : 0));
    const std::uint32_t index = intern_uri(&uri);
    if (out != nullptr) {
        write_canonical(index, units.subspan(colon), out);
    }
}

void Xml_namespace_map::declare(const String_desc* prefix, const String_desc* uri)
{
    const String_desc bare = desc_view_of(without_trailing_colon(xml_units(uri)));
    const std::uint32_t index = intern_uri(&bare);
    // The bottom flag stays 0 although scopes[0] exists, so popping that flag does not take the
    // declared bindings away.
    if (scope_flags.empty()) {
        const std::uint8_t closed = 0;
        scope_flags.add(closed);
    }
    if (scopes.empty()) {
        scopes.set_size(1);
    }
    // Scopes opened earlier hold copies of their enclosing scope and do not see this binding, so
    // prefixes are to be declared before the walk starts.
    scopes[0].bind(prefix, index);
}

void Xml_namespace_map::push_scope(const Xml_element& element)
{
    const std::uint8_t closed = 0;
    // The flag is added even when the element declares nothing, because pop_scope takes one off
    // for each element.
    scope_flags.add(closed);
    for (std::int32_t i = 0; i < element.attribute_count(); ++i) {
        const std::span<const char16_t> attribute = xml_units(&element.attribute_names[i]);
        static constexpr std::u16string_view xmlns = u"xmlns";
        if (attribute.size() < xmlns.size() || !std::equal(xmlns.begin(), xmlns.end(), attribute.begin())) {
            continue;
        }
        std::span<const char16_t> prefix = attribute.subspan(xmlns.size());
        // A plain "xmlns" leaves the prefix empty, which is how the default namespace is stored;
        // "xmlns:p" leaves ":p" and then "p".
        if (!prefix.empty()) {
            if (prefix.front() != u':') {
                continue;  // "xmlnsfoo" declares nothing
            }
            prefix = prefix.subspan(1);
        }
        const String_desc uri = desc_view_of(without_trailing_colon(xml_units(&element.attribute_values[i])));
        const std::int32_t index = desc_array_find_w(known_uris, &uri);
        if (index < 0) {
            continue;  // a URI the reader does not know binds nothing
        }
        std::uint8_t& opened = scope_flags[scope_flags.size() - 1];
        // The scope is opened at the first declaration that binds something, which spares other
        // elements the copy. Further declarations of the same element go into the same scope: with
        // two of them and one enclosing scope, `scopes` grows from 1 to 2, not 3.
        if (opened == 0) {
            opened = 1;
            const std::int32_t enclosing = scopes.size();
            scopes.set_size(enclosing + 1);
            if (enclosing > 0) {
                // Copying the inherited bindings lets canonical_name search the innermost scope
                // alone.
                scopes[enclosing].assign(scopes[enclosing - 1]);
            }
        }
        const String_desc prefix_text = desc_view_of(prefix);
        scopes[scopes.size() - 1].bind(&prefix_text, static_cast<std::uint32_t>(index));
    }
}

void Xml_namespace_map::pop_scope() noexcept
{
    if (scope_flags.empty()) {
        return;
    }
    const std::int32_t last = scope_flags.size() - 1;
    // A flag of 0 means the element shared the enclosing scope, which must stay open for its
    // siblings.
    if (scope_flags[last] != 0 && !scopes.empty()) {
        scopes.set_size(scopes.size() - 1);
    }
    scope_flags.set_size(last);
}

int Xml_namespace_map::canonical_name(const String_desc* name, String_desc* out)
{
    const std::span<const char16_t> units = xml_units(name);
    // Stops at the first colon, unlike intern_name, since a document's name starts with a prefix
    // and not with a URI. With "p" bound to index 3, "p:Object" becomes "3:Object".
    std::size_t colon = 0;
    while (colon < units.size() && units[colon] != u':') {
        ++colon;
    }
    const bool has_prefix = colon < units.size();
    const std::span<const char16_t> local = has_prefix ? units.subspan(colon + 1) : units;
    const String_desc prefix = desc_view_of(units.first(has_prefix ? colon : 0));

    // A name without a colon looks up the empty prefix and so finds the default namespace if one
    // is bound.
    const Xml_namespace_binding* binding = scopes.empty() ? nullptr : scopes[scopes.size() - 1].find(&prefix);
    if (binding != nullptr) {
        write_canonical(binding->uri_index, local, out);
        return 1;
    }
    if (has_prefix) {
        return 0;
    }
    // A handler name registered without a colon was interned under the empty URI. If that has
    // index 2, an unprefixed "Object" becomes "2:Object" and meets the key.
    const String_desc no_uri(dsc_type_w);
    const std::int32_t index = desc_array_find_w(known_uris, &no_uri);
    if (index >= 0) {
        write_canonical(static_cast<std::uint32_t>(index), units, out);
    } else {
        // With the empty URI unknown, the name keeps its form without a colon and cannot equal a
        // key that intern_name wrote, as those all contain one.
        xml_assign_units(out, units);
    }
    return 1;
}

// ---- Dispatcher.

Xml_dispatcher::Xml_dispatcher(void* handler, Xml_unrecognised_fn unrecognised_callback, bool with_namespaces)
    : handler_object(handler), unrecognised(unrecognised_callback)
{
    if (with_namespaces) {
        namespaces = std::make_unique<Xml_namespace_map>();
    }
    handlers.init_table(Xml_handler_table::initial_buckets, true);
}

Xml_dispatcher::~Xml_dispatcher()
{
    namespaces.reset();
    handlers.clear();
}

void Xml_dispatcher::init(const Xml_document* document, Xml_walk_progress_fn progress_callback,
                          void* user_data) noexcept
{
    // walk() does not reset the counters itself, so this has to be called before each walk that
    // reports progress. Handlers and namespaces are kept.
    progress = progress_callback;
    progress_data = user_data;
    total = document != nullptr ? document->element_count : 0;
    visited = 0;
    threshold = progress_step;
    step = progress_step;
}

void Xml_dispatcher::add_namespace(const String_desc* prefix, const String_desc* uri)
{
    if (namespaces != nullptr) {
        namespaces->declare(prefix, uri);
    }
}

void Xml_dispatcher::add_handler(const String_desc* parent, const String_desc* child, Xml_enter_fn enter,
                                 Xml_leave_fn leave, bool skip)
{
    String_desc parent_key(dsc_type_w);
    String_desc child_key(dsc_type_w);
    if (namespaces != nullptr) {
        // Interning also makes the URI known, which is what later allows push_scope to bind a
        // document's prefix to it.
        namespaces->intern_name(parent, &parent_key);
        namespaces->intern_name(child, &child_key);
    } else {
        dsc_assign_w(&parent_key, parent);
        dsc_assign_w(&child_key, child);
    }
    bool created = false;
    Xml_handler_map& children = handlers.find_or_add(&parent_key, &created);
    Xml_handler_entry& entry = children.find_or_add(&child_key, &created);
    // `created` now holds the answer of the second call, the one for the child; whether the parent
    // was new does not matter.
    if (!created) {
        return;  // the first registration of a pair wins
    }
    // The keys are swapped into the entry only after both lookups have used them.
    dsc_swap_w(&entry.names.parent, &parent_key);
    dsc_swap_w(&entry.names.child, &child_key);
    entry.enter = enter;
    entry.leave = leave;
    entry.skip = skip;
}

void Xml_dispatcher::add_skip(const String_desc* parent, const String_desc* child)
{
    // Without the callback the names are not interned either, so this call does not make their
    // URIs known.
    if (unrecognised != nullptr) {
        add_handler(parent, child, nullptr, nullptr, true);
    }
}

void Xml_dispatcher::walk(Xml_element* element)
{
    String_desc parent_name(dsc_type_w);
    const String_desc* parent = &element->name;
    if (namespaces != nullptr) {
        namespaces->push_scope(*element);
        // The name is kept in this call's own frame, so the walks of the children cannot overwrite
        // it. The scope opened above stays open until the end of the loop.
        parent = lookup_name(*this, *element, nullptr, &parent_name);
    }

    String_desc child_name(dsc_type_w);
    // The size is read again each time: a handler may take children out.
    for (std::int32_t i = 0; i < element->children.size(); ++i) {
        Xml_element* child = element->children[i];
        if (progress != nullptr) {
            // The count stops at the largest value instead of overflowing. Children passed over
            // are counted but what lies below them is not, so it may end below `total`.
            if (visited < std::numeric_limits<std::int32_t>::max()) {
                ++visited;
            }
            // With a step of 5000 the first report comes at element 5001 and moves the threshold
            // to 10000; the next comes at 10001.
            if (visited > threshold) {
                progress(progress_data, visited, total);
                // Compares by subtraction so that the sum cannot overflow. Once the threshold is
                // the largest value, the count can no longer pass it and reports end.
                threshold = step > std::numeric_limits<std::int32_t>::max() - threshold
                                ? std::numeric_limits<std::int32_t>::max()
                                : threshold + step;
            }
        }

        const String_desc* name = &child->name;
        if (namespaces != nullptr) {
            // The child's own declarations count for its name.
            namespaces->push_scope(*child);
            name = lookup_name(*this, *child, parent, &child_name);
            // Closed again at once, so that the early exits below have nothing to undo;
            // walk(child) opens the scope anew for the subtree.
            namespaces->pop_scope();
        }

        const Xml_handler_entry* entry = handlers.find_entry(parent, name);
        if (entry == nullptr) {
            if (unrecognised != nullptr) {
                unrecognised(handler_object, parent, name);
            }
            continue;
        }
        if (entry->skip) {
            continue;
        }
        // A missing enter callback counts as consent. After a nonzero answer the child is still
        // used, so the callback must leave it in existence.
        if (entry->enter != nullptr && entry->enter(handler_object, child) == 0) {
            continue;
        }
        walk(child);
        if (entry->leave != nullptr) {
            entry->leave(handler_object, child);
        }
    }

    if (namespaces != nullptr) {
        namespaces->pop_scope();
    }
}
