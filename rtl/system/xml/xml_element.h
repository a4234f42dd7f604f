// The library's XML document model: a small tree of elements, each with a name, attributes as two
// parallel arrays of texts, a text (its character data) and owned child elements. All text is 16-bit
// (UTF-16) in String_desc form. Parsing runs Expat; writing produces 16-bit text with tab
// indentation, CR LF line ends and attribute wrapping at column 127.
//
// Names of elements and attributes compare unit for unit (case-sensitive). Attribute names may
// repeat: adding does not look for an existing name, and lookups take the first.
//
// Status values: 1 success, 0 not found, xml_capacity_too_small (100004) when an output array is
// full, zazo_vmgeterr (0x0801841A) when storage runs out or a result cannot be represented. The model
// reports running out of memory through that value where its contract names it (the text writers,
// add_child); elsewhere std::bad_alloc propagates as everywhere in the library.
//
// Ownership: an element owns its texts and its children, and deletes the children when it is
// cleared or destroyed; a document owns its root's subtree. A child still held by its parent must
// not be deleted by anyone else: remove_child and remove_child_at hand a child over.
//
// Storage: a parse takes the elements and texts it builds from blocks owned by the element at the top
// of the parse (the document's root, or the child a fragment parse adds), so the texts of parsed
// elements are borrowed views that stay valid as long as that element. A child taken out of a parsed
// tree is handed over as a copy with texts of its own, which outlives the tree.
//
// Hostile input: parsing never resolves external entities nor reads external DTDs, keeps Expat's
// protection against entity amplification switched on, refuses inputs of xml_max_input_bytes or
// more, stops at elements nested deeper than xml_max_depth (the model, its writer and the
// dispatcher walk trees recursively), and stops at a name, an attribute value or an element text
// longer than its limit below, before the model builds it: a document cannot make the model hold
// texts of hundreds of megabytes.
#ifndef LUMORA_RTL_SYSTEM_XML_XML_ELEMENT_H
#define LUMORA_RTL_SYSTEM_XML_XML_ELEMENT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// ---- Statuses and limits.

inline constexpr Cond_value xml_not_found = 0;
inline constexpr Cond_value xml_capacity_too_small = rms_rsz;  // 100004

// Deepest nesting a parse accepts (the document element is depth 1).
inline constexpr std::int32_t xml_max_depth = 256;
// Largest input a parse accepts, in bytes: Expat takes the length as an int.
inline constexpr std::uint64_t xml_max_input_bytes = 0x7FFFFFFF;
// Longest name of an element or attribute, attribute value and element text a parse accepts, in
// bytes of UTF-8 after entities are expanded (so in 16-bit units at most as many). A longer one
// stops the parse with "name longer than ...", "attribute value longer than ..." or "element text
// longer than ... bytes" in the error text. Texts carry the large number lists of the library's
// files: the overprint table of a spot-colour library is 1,562,500 numbers of at most 14 bytes each
// as the float-list writer makes them (21,875,000 bytes), which leaves room for wider forms.
inline constexpr std::size_t xml_max_name_bytes = 64 * 1024;
inline constexpr std::size_t xml_max_attribute_bytes = 4 * 1024 * 1024;
inline constexpr std::size_t xml_max_text_bytes = 32 * 1024 * 1024;
// Expat's protection against entity amplification: the largest ratio of expanded to input bytes,
// enforced once the expansion passes the threshold.
inline constexpr float xml_max_amplification = 100.0F;
inline constexpr unsigned long long xml_amplification_threshold = 8ULL * 1024 * 1024;
// A parse reports progress each time the input offset passes another step of this many bytes.
inline constexpr std::int64_t xml_parse_progress_step = 512000;
// The writer starts a continuation line before an attribute that would run past this column (tabs
// count two columns).
inline constexpr std::size_t xml_wrap_column = 127;

// Progress of a parse: (user data, input offset reached, input size), offsets in bytes.
using Xml_parse_progress_fn = void (*)(void* user_data, std::int64_t offset, std::int64_t size);

class Xml_node_store;

class Xml_element {
    // First, so that it goes after the fields, whose texts may be views into it.
    friend class Xml_node_store;
    // The blocks a parse with this element at its top took the elements and texts below from.
    std::unique_ptr<Xml_node_store> store_;
    // This element lives in an ancestor's blocks: destroyed in place by its parent, never deleted.
    bool stored_ = false;

public:
    String_desc name{dsc_type_w};
    Desc_array attribute_names;
    Desc_array attribute_values;  // index for index with attribute_names
    String_desc text{dsc_type_w};
    Ptr_array_of<Xml_element> children;  // owned
    // The line of the text the element's start tag begins on, counted from 1, for messages about its
    // content; 0 for an element not parsed from a text.
    std::uint32_t line = 0;

    Xml_element() noexcept;
    ~Xml_element();
    Xml_element(const Xml_element&) = delete;
    Xml_element& operator=(const Xml_element&) = delete;

    // Empties the name, the attributes and the children (each child deleted). The text stays.
    void clear() noexcept;

    // Copies.
    void set_name(const String_desc* value);
    void set_text(const String_desc* value);

    // ---- Attributes. Names and values are copied.

    std::int32_t attribute_count() const noexcept { return attribute_names.size(); }
    // Appends the pair.
    void add_attribute(const String_desc* attribute, const String_desc* value);
    // Replaces the value of the first attribute of that name, else appends the pair.
    void set_attribute(const String_desc* attribute, const String_desc* value);
    // 1 with a copy of the first matching value in `out`; 0 with `out` untouched.
    int get_attribute(const String_desc* attribute, String_desc* out) const;
    // As get_attribute, but a missing attribute empties `out`.
    int get_attribute_or_clear(const String_desc* attribute, String_desc* out) const;
    // 1 with the pair at the index (either output may be null); 0 for an index outside the attributes.
    int get_attribute_at(std::int32_t index, String_desc* name_out, String_desc* value_out) const;

    // Typed reads: 1 with *out when the attribute is there and its whole value (blanks around
    // allowed) is a number of the kind; 0 with *out untouched otherwise. The double read takes the
    // number that begins the value.
    int get_attribute_int(const String_desc* attribute, std::int32_t* out) const;
    int get_attribute_float(const String_desc* attribute, float* out) const;
    int get_attribute_double(const String_desc* attribute, double* out) const;
    // The same for values of data files, read by num_read_real (decimal numbers only): 1 with *out when
    // the whole value (blanks around allowed) is one number a float holds; 0 with *out untouched
    // otherwise. A value that begins with a number no float holds (beyond the float range, "inf",
    // "nan") also sets *refused (when given; else it is left). The model's own values, which may be
    // infinite, are read by get_attribute_float.
    int get_attribute_real(const String_desc* attribute, float* out, bool* refused) const;

    // Typed writes through set_attribute: the double as C's "%g" writes it (at most 80 characters,
    // the point always '.'); the float with at most 4 decimals, trailing zeros dropped ("12.5",
    // "50."); the unsigned number in decimal.
    void set_attribute_double(const String_desc* attribute, double value);
    void set_attribute_float(const String_desc* attribute, float value);
    void set_attribute_uint(const String_desc* attribute, std::uint32_t value);
    // Appends (no lookup) the value's 32 bits as an unsigned decimal number.
    void add_attribute_int(const String_desc* attribute, std::int32_t value);

    // ---- Typed texts.

    // "true" or "false".
    void set_text_bool(bool flag);
    // 1 with *out = 1 for the text "true" or "1", 0 for "false" or "0" (exact); else 0, *out untouched.
    int get_text_bool(int* out) const;

    // Each value in the compact number form (at most 7 significant digits and a decimal exponent,
    // "1e2", "5e-1", "0"), followed by one blank. 1, or zazo_vmgeterr with the text unchanged.
    Cond_value set_text_floats(std::span<const float> values);
    // Reads numbers from the start of the text (as wcstod reads them, blanks and line ends between
    // them skipped) until one cannot be read. *count holds the capacity on entry and the numbers found
    // on return; with a null `out` they are only counted. 1, or xml_capacity_too_small when a number
    // is found while `out` is full (*count is then the capacity).
    Cond_value get_text_floats(float* out, std::int32_t* count) const;
    // The same for values of data files, read by num_read_real (decimal numbers only): the reading
    // stops as well at a value no float holds (beyond the float range, "inf", "nan"), which sets
    // *refused (when given; else it is left). The values of the model's own texts, which may be
    // infinite, are read by get_text_floats.
    Cond_value get_text_reals(float* out, std::int32_t* count, bool* refused) const;

    // A blank, then each word as four lower-case hexadecimal digits, a blank after every 32nd word,
    // and a final blank. 1, or zazo_vmgeterr with the text unchanged.
    Cond_value set_text_words_hex(std::span<const std::uint16_t> words);
    // Reads the text's lower-case hexadecimal digits (every other character is passed over) four to
    // a word, most significant first; an incomplete last group is dropped. *count as for
    // get_text_floats; xml_capacity_too_small when a word is completed while `out` is full.
    Cond_value get_text_words_hex(std::uint16_t* out, std::int32_t* count) const;

    // ---- Children. Returned children are borrowed from this element.

    std::int32_t child_count() const noexcept { return children.size(); }
    Xml_element* child_at(std::int32_t index) const noexcept { return children[index]; }

    // A new last child with copies of the name and text (null for none), or null when storage runs out.
    Xml_element* add_child(const String_desc* child_name, const String_desc* child_text);
    // The same with the value as text: the float with that many decimals (trailing zeros dropped,
    // the point kept), the unsigned number in decimal.
    Xml_element* add_child_float(const String_desc* child_name, float value, int decimals);
    Xml_element* add_child_int(const String_desc* child_name, std::uint32_t value);

    // The first child of that name, or null.
    Xml_element* find_child(const String_desc* child_name) const noexcept;
    const Xml_element* find_child_const(const String_desc* child_name) const noexcept;
    // The first match, with *position just past it; the next match from *position on, advancing it;
    // null at the end.
    Xml_element* find_first_child(const String_desc* child_name, std::int32_t* position) const noexcept;
    Xml_element* find_next_child(const String_desc* child_name, std::int32_t* position) const noexcept;
    // The same over the children's texts.
    Xml_element* find_first_child_by_text(const String_desc* child_text, std::int32_t* position) const noexcept;
    Xml_element* find_next_child_by_text(const String_desc* child_text, std::int32_t* position) const noexcept;

    // Take a child out of the children and hand it to the caller; null when there is none.
    std::unique_ptr<Xml_element> remove_child(const String_desc* child_name);
    std::unique_ptr<Xml_element> remove_child_at(std::int32_t index);

    // ---- Parsing a fragment whose top element becomes a new last child of this element. Each
    // returns 1, or 0 with the parser's message in `error` (when given; it is emptied first). A
    // failed parse leaves the part built so far. Storage running out, the parser's own included,
    // raises std::bad_alloc: 0 always means input the parser refused.

    // The 16-bit text's bytes; Expat recognises the 16-bit encoding itself.
    int parse_into_utf16(const String_desc* text16, String_desc* error);
    // UTF-8, or the encoding the text's declaration names.
    int parse_into_utf8(const String_desc* text8, String_desc* error);
    // The 16-bit text converted to UTF-8 first.
    int parse_into_text(const String_desc* text16, String_desc* error);

    // ---- Writing. Each returns 1, or zazo_vmgeterr with the output unchanged when storage runs out
    // or the text would pass the largest descriptor.

    // The whole tree as 16-bit text, unless `no_header` first the XML declaration naming UTF-16
    // (with `utf16_header`) or UTF-8, and CR LF. The text is 16-bit either way: whoever stores it as
    // UTF-8 converts it and asks for the UTF-8 declaration.
    Cond_value to_text(String_desc* out, bool utf16_header, bool no_header) const;
    // The tree without declaration.
    Cond_value to_text_bare(String_desc* out) const;
    // Appends this element and its subtree, indented at `depth` tabs, to the 16-bit text in `buffer`.
    Cond_value write_text(String_desc* buffer, std::int32_t depth) const;

    // Writes the tree as UTF-8 with the UTF-8 declaration to a created or truncated file. 1, the file
    // layer's status, or zazo_vmgeterr.
    Cond_value save_file(const String_desc* path) const;
};

// A root element and the number of elements below it that the last parse created (the dispatcher's
// progress total).
class Xml_document {
public:
    Xml_element root;
    std::int32_t element_count = 0;

    // Parsing replaces the document's content: the root is cleared (its text too) and becomes the
    // document element. Each returns 1, or 0 with the parser's message in `error` (when given; it is
    // emptied first); a failed parse leaves the part built so far. Storage running out, the parser's
    // own included, raises std::bad_alloc: 0 always means input the parser refused.

    // UTF-8, or the encoding the text's declaration names.
    int parse_utf8(const String_desc* text8, String_desc* error);
    // The same, calling `progress` each time the input offset passes another xml_parse_progress_step
    // bytes (checked at end tags).
    int parse_utf8_progress(const String_desc* text8, Xml_parse_progress_fn progress, void* user_data,
                            String_desc* error);
    // The 16-bit text's bytes (2 per unit, little-endian); Expat recognises the 16-bit encoding.
    int parse_utf16(const String_desc* text16, String_desc* error);
    // The 16-bit text converted to UTF-8 first.
    int parse_text(const String_desc* text16, String_desc* error);

    // Reads the whole file and parses it as parse_utf8 does. 1; the file layer's status;
    // zazo_vmgeterr for a file of xml_max_input_bytes or more; or 0 with the parser's message.
    Cond_value load_file(const String_desc* path, String_desc* error);
};

// ---- Names.

// The part after the last ':' (the whole name when there is none).
void xml_get_local_name(const String_desc* name, String_desc* out);
// The part up to and including the first ':' (empty when there is none).
void xml_get_prefix(const String_desc* name, String_desc* out);

// ---- Escaping. Element text escapes & < > " ' as entities; attribute values (text_mode false)
// also the line feed ("&#x0a;") and the carriage return ("&#x0d;").

// The length of the text after escaping.
std::size_t xml_escaped_length(const String_desc* text, bool text_mode) noexcept;
// Writes the escaped text into `out`, which must hold xml_escaped_length units; returns the units
// written.
std::size_t xml_write_escaped(std::span<char16_t> out, const String_desc* text, bool text_mode) noexcept;

// ---- Time stamps.

// The current time as ISO 8601 UTC text with the offset written "+00:00".
void xml_format_time_now(String_desc* out);

#endif  // LUMORA_RTL_SYSTEM_XML_XML_ELEMENT_H
