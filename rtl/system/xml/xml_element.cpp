/*
 * Builds, searches, changes and frees a tree of elements, each with a name, a text, attributes and
 * children it owns. Attributes are two parallel arrays whose sizes must stay equal, since a name
 * and its value share an index. Numeric getters and setters convert to or from text and otherwise
 * rest on the same name search as the text ones. Children come from the heap or from the node
 * store's blocks, and freeing or removing one has to respect that difference. Helpers for
 * splitting qualified names and for the current time stand at the end.
 */
#include "rtl/system/xml/xml_element.h"

#include <chrono>
#include <new>
#include <span>
#include <string_view>

#include "rtl/system/xml/xml_internal.h"
#include "rtl/system/xml/xml_node_store.h"
#include "rtl/text/desc_array_ops.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/iso8601.h"
#include "rtl/text/number_text.h"

namespace {

// The attribute index of the first pair with that name, or -1.
std::int32_t attribute_index(const Xml_element& element, const String_desc* attribute) noexcept
{
    // The search is linear, and where a name occurs twice the first pair is the one read and
    // changed.
    return desc_array_find_w(element.attribute_names, attribute);
}

// Search over the children from *position on, by name or by text; *position moves past the match.
template <String_desc Xml_element::*Field>
Xml_element* find_from(const Xml_element& element, const String_desc* wanted, std::int32_t* position) noexcept
{
    // A negative position counts as 0. For children named a, b, a, a search for "a" from 0 matches
    // index 0 and leaves position 1; the next matches index 2 and leaves 3; the one after returns
    // null and position stays 3.
    for (std::int32_t i = *position < 0 ? 0 : *position; i < element.children.size(); ++i) {
        Xml_element* child = element.children[i];
        if (dsc_equals_w(&(child->*Field), wanted) != 0) {
            *position = i + 1;
            return child;
        }
    }
    *position = element.children.size();
    return nullptr;
}

// A copy of the element and everything below it, on the heap with texts of its own.
std::unique_ptr<Xml_element> copy_subtree(const Xml_element& from)
{
    auto copy = std::make_unique<Xml_element>();
    dsc_assign_w(&copy->name, &from.name);
    dsc_assign_w(&copy->text, &from.text);
    const std::int32_t pairs = from.attribute_count();
    copy->attribute_names.set_size(pairs);
    copy->attribute_values.set_size(pairs);
    for (std::int32_t i = 0; i < pairs; ++i) {
        dsc_assign_w(&copy->attribute_names[i], &from.attribute_names[i]);
        dsc_assign_w(&copy->attribute_values[i], &from.attribute_values[i]);
    }
    // Filled slot by slot: a copy that fails leaves only whole children (and empty slots) to free.
    copy->children.set_size(from.child_count());
    for (std::int32_t i = 0; i < from.child_count(); ++i) {
        // The recursion returns an owning pointer, and release() hands that ownership to the slot,
        // from which the destructor of `copy` frees it.
        copy->children[i] = copy_subtree(*from.children[i]).release();
    }
    return copy;
}

}  // namespace

Xml_element::Xml_element() noexcept = default;

Xml_element::~Xml_element()
{
    clear();
}

// Takes away the name, the attributes and the whole subtree; the element's text is left as it is.
void Xml_element::clear() noexcept
{
    dsc_clear_w(&name);
    attribute_names.remove_all();
    attribute_values.remove_all();
    for (Xml_element* child : children) {
        // Parsed children live in the node store's blocks, so a plain delete would be wrong for
        // them; dispose serves both kinds.
        Xml_node_store::dispose(child);
    }
    // The pointers are dead after the loop, so the slots have to go before anything reads the
    // children again.
    children.remove_all();
}

void Xml_element::set_name(const String_desc* value)
{
    dsc_assign_w(&name, value);
}

void Xml_element::set_text(const String_desc* value)
{
    dsc_assign_w(&text, value);
}

// ---- Attributes.

void Xml_element::add_attribute(const String_desc* attribute, const String_desc* value)
{
    // The copies are made before the arrays grow: the texts given may be elements of these very
    // arrays, which growing moves. Swapping them in cannot fail, so names and values pair up.
    String_desc name_copy(dsc_type_w);
    String_desc value_copy(dsc_type_w);
    dsc_assign_w(&name_copy, attribute);
    dsc_assign_w(&value_copy, value);
    // Existing names are not searched: adding a name twice leaves two pairs, of which the getters
    // see the first.
    const std::int32_t index = attribute_names.size();
    try {
        attribute_names.set_size(index + 1);
        attribute_values.set_size(index + 1);
    } catch (const std::bad_alloc&) {
        // If the names grew and the values could not, this brings both back to the same size; if
        // the names failed to grow, they already have it.
        attribute_names.set_size(index);
        throw;
    }
    dsc_swap_w(&attribute_names[index], &name_copy);
    dsc_swap_w(&attribute_values[index], &value_copy);
}

// Changes the first pair of that name in place and appends one if there is none, so repeated calls
// do not pile up pairs.
void Xml_element::set_attribute(const String_desc* attribute, const String_desc* value)
{
    const std::int32_t index = attribute_index(*this, attribute);
    if (index < 0) {
        add_attribute(attribute, value);
        return;
    }
    dsc_assign_w(&attribute_values[index], value);
}

int Xml_element::get_attribute(const String_desc* attribute, String_desc* out) const
{
    const std::int32_t index = attribute_index(*this, attribute);
    if (index < 0) {
        // `out` keeps its old content here, so a caller may put a default into it beforehand.
        return 0;
    }
    dsc_assign_w(out, &attribute_values[index]);
    return 1;
}

int Xml_element::get_attribute_or_clear(const String_desc* attribute, String_desc* out) const
{
    if (get_attribute(attribute, out) == 0) {
        // get_attribute leaves `out` alone on a miss; clearing it keeps an earlier value from
        // being taken for this one.
        dsc_clear_w(out);
        return 0;
    }
    return 1;
}

int Xml_element::get_attribute_at(std::int32_t index, String_desc* name_out, String_desc* value_out) const
{
    // The bound is checked against the names alone, which also covers the values because the
    // arrays have equal sizes. Either output may be null when the caller does not want it.
    if (index < 0 || index >= attribute_names.size()) {
        return 0;
    }
    if (name_out != nullptr) {
        dsc_assign_w(name_out, &attribute_names[index]);
    }
    if (value_out != nullptr) {
        dsc_assign_w(value_out, &attribute_values[index]);
    }
    return 1;
}

int Xml_element::get_attribute_int(const String_desc* attribute, std::int32_t* out) const
{
    const std::int32_t index = attribute_index(*this, attribute);
    // Parsed into a local first, so the caller's variable changes only on success.
    std::int32_t value = 0;
    if (index < 0 || !num_parse_int_whole_w(&attribute_values[index], &value)) {
        return 0;
    }
    *out = value;
    return 1;
}

int Xml_element::get_attribute_float(const String_desc* attribute, float* out) const
{
    const std::int32_t index = attribute_index(*this, attribute);
    float value = 0.0F;
    if (index < 0 || !num_parse_float_whole_w(&attribute_values[index], &value)) {
        return 0;
    }
    *out = value;
    return 1;
}

int Xml_element::get_attribute_real(const String_desc* attribute, float* out, bool* refused) const
{
    const std::int32_t index = attribute_index(*this, attribute);
    if (index < 0) {
        return 0;
    }
    const String_desc& value = attribute_values[index];
    // A view of the stored text, valid as long as the attribute is not changed.
    const std::u16string_view units(value.text_w(), dsc_length_w(&value));
    const Num_real number = num_read_real_w(units);
    // The flag is set but not reset, so one flag can collect refusals over several reads; the
    // caller has to start it at false.
    if (number.status == Num_real_status::refused && refused != nullptr) {
        *refused = true;
    }
    // After the number nothing but white space may follow. With 3 units used, "1.5 " is accepted,
    // while in "1.5mm" the search finds the "m" at index 3 and the read fails.
    if (number.status != Num_real_status::number ||
        units.find_first_not_of(u" \t\n\v\f\r", number.used) != units.npos) {
        return 0;
    }
    *out = number.value;
    return 1;
}

int Xml_element::get_attribute_double(const String_desc* attribute, double* out) const
{
    const std::int32_t index = attribute_index(*this, attribute);
    if (index < 0) {
        return 0;
    }
    std::size_t used = 0;
    const double value = num_parse_double_w(&attribute_values[index], &used);
    // Failure means that no unit was used. Text after the number is not looked at, which makes
    // this getter more lenient than get_attribute_real.
    if (used == 0) {
        return 0;
    }
    *out = value;
    return 1;
}

void Xml_element::set_attribute_double(const String_desc* attribute, double value)
{
    String_desc value_text(dsc_type_w);
    xml_double_to_text_w(value, &value_text);
    set_attribute(attribute, &value_text);
}

void Xml_element::set_attribute_float(const String_desc* attribute, float value)
{
    String_desc value_text(dsc_type_w);
    // The 4 stands where add_child_float passes its number of decimals.
    num_float_to_text_w(value, 4, &value_text);
    set_attribute(attribute, &value_text);
}

void Xml_element::set_attribute_uint(const String_desc* attribute, std::uint32_t value)
{
    String_desc value_text(dsc_type_w);
    num_uint_to_text_w(value, &value_text);
    set_attribute(attribute, &value_text);
}

void Xml_element::add_attribute_int(const String_desc* attribute, std::int32_t value)
{
    String_desc value_text(dsc_type_w);
    num_uint_to_text_w(static_cast<std::uint32_t>(value), &value_text);
    // Appends, unlike the set_attribute functions for numbers, so it suits names that the element
    // does not have yet.
    add_attribute(attribute, &value_text);
}

// ---- Children.

Xml_element* Xml_element::add_child(const String_desc* child_name, const String_desc* child_text)
{
    try {
        auto child = std::make_unique<Xml_element>();
        dsc_assign_w(&child->name, child_name);
        dsc_assign_w(&child->text, child_text);
        // The child is released only after the array has taken its pointer: if growing fails, the
        // unique_ptr still owns the child and frees it, and the tree is unchanged.
        children.add(child.get());
        return child.release();
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a null result here, whereas add_attribute lets the
        // exception through, so callers have to check the pointer.
        return nullptr;
    }
}

Xml_element* Xml_element::add_child_float(const String_desc* child_name, float value, int decimals)
{
    String_desc value_text(dsc_type_w);
    num_float_to_text_w(value, decimals, &value_text);
    // The returned child belongs to this element, and null means what it means for add_child.
    return add_child(child_name, &value_text);
}

Xml_element* Xml_element::add_child_int(const String_desc* child_name, std::uint32_t value)
{
    String_desc value_text(dsc_type_w);
    num_uint_to_text_w(value, &value_text);
    return add_child(child_name, &value_text);
}

Xml_element* Xml_element::find_child(const String_desc* child_name) const noexcept
{
    std::int32_t position = 0;
    // Looks at direct children only and starts at the front, so it returns the first of several
    // with the same name.
    return find_from<&Xml_element::name>(*this, child_name, &position);
}

const Xml_element* Xml_element::find_child_const(const String_desc* child_name) const noexcept
{
    return find_child(child_name);
}

Xml_element* Xml_element::find_first_child(const String_desc* child_name, std::int32_t* position) const noexcept
{
    *position = 0;
    return find_from<&Xml_element::name>(*this, child_name, position);
}

Xml_element* Xml_element::find_next_child(const String_desc* child_name, std::int32_t* position) const noexcept
{
    // The position is a plain index just past the last match. If the match at index 2 is removed,
    // the child from index 3 moves to 2 while the position is still 3, so the caller has to step
    // it back by one to avoid missing that child.
    return find_from<&Xml_element::name>(*this, child_name, position);
}

Xml_element* Xml_element::find_first_child_by_text(const String_desc* child_text, std::int32_t* position) const noexcept
{
    *position = 0;
    return find_from<&Xml_element::text>(*this, child_text, position);
}

Xml_element* Xml_element::find_next_child_by_text(const String_desc* child_text, std::int32_t* position) const noexcept
{
    return find_from<&Xml_element::text>(*this, child_text, position);
}

std::unique_ptr<Xml_element> Xml_element::remove_child(const String_desc* child_name)
{
    for (std::int32_t i = 0; i < children.size(); ++i) {
        if (dsc_equals_w(&children[i]->name, child_name) != 0) {
            // Removes the first match and stops, so further children of that name stay.
            return remove_child_at(i);
        }
    }
    return nullptr;
}

std::unique_ptr<Xml_element> Xml_element::remove_child_at(std::int32_t index)
{
    if (index < 0 || index >= children.size()) {
        return nullptr;
    }
    Xml_element* child = children[index];
    if (!Xml_node_store::holds(*child)) {
        dyn_array_remove_at(children, index);
        // A heap child was made with make_unique, so a unique_ptr can take it over as it is, and
        // pointers to it stay valid.
        return std::unique_ptr<Xml_element>(child);
    }
    // A parsed child lives in blocks that stay with the tree: the caller gets a copy of its own.
    std::unique_ptr<Xml_element> copy = copy_subtree(*child);
    // The copy is complete before the tree is touched, so a failed allocation leaves the child in
    // place. Pointers to the old child or anything below it are dead after the dispose; the caller
    // has to use the copy.
    dyn_array_remove_at(children, index);
    Xml_node_store::dispose(child);
    return copy;
}

// ---- Names.

void xml_get_local_name(const String_desc* name, String_desc* out)
{
    const std::span<const char16_t> units = xml_units(name);
    // Goes back to the last colon: "p:Object" gives "Object", a name without a colon comes back
    // whole, and "p:" gives an empty text.
    std::size_t start = units.size();
    while (start > 0 && units[start - 1] != u':') {
        --start;
    }
    xml_assign_units(out, units.subspan(start));
}

void xml_get_prefix(const String_desc* name, String_desc* out)
{
    const std::span<const char16_t> units = xml_units(name);
    std::size_t end = 0;
    while (end < units.size() && units[end] != u':') {
        ++end;
    }
    // The colon is kept: "p:Object" gives "p:" and a name without a colon gives an empty text. The
    // prefix ends at the first colon but the local name starts after the last, so for "a:b:c" the
    // two parts are "a:" and "c".
    xml_assign_units(out, end < units.size() ? units.first(end + 1) : units.first(0));
}

// ---- Time stamps.

void xml_format_time_now(String_desc* out)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The cast to whole seconds drops the fraction instead of rounding it.
    date_to_iso8601_w(std::chrono::duration_cast<std::chrono::seconds>(now).count(), out);
}
