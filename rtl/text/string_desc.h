// String descriptors: the record every routine of the library passes text in.
//
// A descriptor is a length, a text type (8-bit or 16-bit units), a storage class that says whether
// the descriptor owns its text, and a pointer to the first unit. Views of literals and caller
// buffers are passed without copying; the same record can later own a heap copy.
//
// Every routine comes as twins: `_n` works on 8-bit descriptors (bytes, Windows-1252 text),
// `_w` on 16-bit descriptors (UTF-16 units). Lengths and positions count units of the
// descriptor's width.
//
// Storage classes:
//   1 (dsc_class_view)     borrowed view of someone else's text, not necessarily terminated
//   5 (dsc_class_literal)  borrowed view of a NUL-terminated text (the unit after the text is 0)
//   6 (dsc_class_owned)    owns a heap buffer of length + 1 units, text then a 0 unit;
//                          length 0 holds no buffer (null pointer)
//   7 (dsc_class_long)     owns a block of a signed 32-bit count, the text and a 0 unit; the pointer
//                          points just past the count and the length field holds 1
//
// Texts of up to 65535 units use classes 1, 5 and 6; a longer text is always an owned class-7 copy,
// since a 16-bit length cannot describe a longer view.
//
// The holder frees a descriptor on every path (the destructor does it). Borrowed text is never freed
// through the descriptor and must outlive it. Descriptors hold no pointer into themselves, so their
// bytes may be relocated (the dynamic arrays move elements by byte copy).
//
// Storage comes from the global allocator, which raises std::bad_alloc rather than returning null.
// The exception propagates to the caller (every holder frees its descriptors while unwinding), and a
// routine that builds its result apart (concatenation, assignment, dsc_alloc) leaves its target
// unchanged when it is raised. A size that cannot be represented (a count above 2^31 - 1 units, or a
// byte size that overflows) is refused the same way.
//
// An `_n` routine takes only 8-bit descriptors and a `_w` routine only 16-bit ones; debug builds
// assert it.
#ifndef LUMORA_RTL_TEXT_STRING_DESC_H
#define LUMORA_RTL_TEXT_STRING_DESC_H

#include <cstddef>
#include <cstdint>

// Text type codes.
inline constexpr std::uint8_t dsc_type_n = 0x0E;  // 8-bit text
inline constexpr std::uint8_t dsc_type_w = 0x03;  // 16-bit text

// Storage classes.
inline constexpr std::uint8_t dsc_class_view = 1;
inline constexpr std::uint8_t dsc_class_literal = 5;
inline constexpr std::uint8_t dsc_class_owned = 6;
inline constexpr std::uint8_t dsc_class_long = 7;

// Longest text a class 1, 5 or 6 descriptor can hold.
inline constexpr std::uint32_t dsc_max_short = 65535;

struct String_desc {
    std::uint16_t length = 0;              // units; holds 1 for class 7 (the count is before the text)
    std::uint8_t type = dsc_type_n;        // dsc_type_n or dsc_type_w; never changes
    std::uint8_t klass = dsc_class_owned;  // storage class
    void* pointer = nullptr;               // first unit of the text, or null

    // Empty owned 8-bit descriptor (dsc_init_empty_n).
    String_desc() noexcept = default;
    // Empty owned descriptor of the given text type.
    explicit String_desc(std::uint8_t text_type) noexcept : type(text_type) {}
    // Frees owned text (dsc_free_n / dsc_free_w).
    ~String_desc();

    // Copying makes an owned copy of the source's text (dsc_init_copy_n / _w); assignment follows
    // dsc_assign_n / _w. Assigning a descriptor of the other text type replaces the target wholesale,
    // type included, as a fresh copy would.
    // Moving takes the source's contents (a view stays a view) and leaves the source empty owned of
    // its type. Move-assigning a view of a part of the target's own text keeps that part, moved to
    // the front of the target's buffer, instead of leaving the target pointing at freed text.
    String_desc(const String_desc& other);
    String_desc& operator=(const String_desc& other);
    String_desc(String_desc&& other) noexcept;
    String_desc& operator=(String_desc&& other) noexcept;

    // The first unit of the text. No check of the type.
    char* text_n() const noexcept { return static_cast<char*>(pointer); }
    char16_t* text_w() const noexcept { return static_cast<char16_t*>(pointer); }
};

// ---- Construction. The target holds nothing owned (new, emptied, or a view); each returns it.

String_desc* dsc_init_empty_n(String_desc* target) noexcept;
String_desc* dsc_init_empty_w(String_desc* target) noexcept;

// Class-5 view of a NUL-terminated text; null gives an empty class-5 view with a null pointer; a text
// of more than 65535 units gives an owned class-7 copy.
String_desc* dsc_view_cstr_n(String_desc* target, const char* text);
String_desc* dsc_view_cstr_w(String_desc* target, const char16_t* text);

// Class-1 view of a buffer; more than 65535 units gives an owned class-7 copy.
String_desc* dsc_view_buf_n(String_desc* target, const char* text, std::size_t length);
String_desc* dsc_view_buf_w(String_desc* target, const char16_t* text, std::size_t length);

// Makes the target an owned class-7 copy of the units. Does not free what the target held.
String_desc* dsc_make_long_n(String_desc* target, const char* text, std::size_t length);
String_desc* dsc_make_long_w(String_desc* target, const char16_t* text, std::size_t length);

String_desc* dsc_init_copy_n(String_desc* target, const String_desc* source);
String_desc* dsc_init_copy_w(String_desc* target, const String_desc* source);
String_desc* dsc_init_copy_to_w(const String_desc* source, String_desc* target);

String_desc* dsc_init_concat_n(String_desc* target, const String_desc* a, const String_desc* b);
String_desc* dsc_init_concat_w(String_desc* target, const String_desc* a, const String_desc* b);
String_desc* dsc_init_concat_cstr_n(String_desc* target, const String_desc* a, const char* b);
String_desc* dsc_init_concat_cstr_w(String_desc* target, const String_desc* a, const char16_t* b);
String_desc* dsc_init_cstr_concat_n(String_desc* target, const char* a, const String_desc* b);
String_desc* dsc_init_cstr_concat_w(String_desc* target, const char16_t* a, const String_desc* b);

// ---- Assignment and copy. The target is a live descriptor; each returns it.

// Same descriptor, or a source that views exactly the target's text: unchanged. Null source: cleared.
// Otherwise the target becomes an owned copy of the source.
String_desc* dsc_assign_n(String_desc* target, const String_desc* source);
String_desc* dsc_assign_w(String_desc* target, const String_desc* source);
String_desc* dsc_assign_n_alt(String_desc* target, const String_desc* source);

// Null or empty text clears the target; otherwise the text is assigned as a class-5 view would be.
String_desc* dsc_assign_cstr_n(String_desc* target, const char* text);
String_desc* dsc_assign_cstr_w(String_desc* target, const char16_t* text);

// The target receives an owned copy of the units.
String_desc* dsc_assign_buf_w(const char16_t* text, std::size_t length, String_desc* target);

// Clears the target, then makes it a class-5 view of the text (class-7 copy above 65535 units).
// The text must not be the target's own owned text, which the clearing releases.
String_desc* dsc_set_view_cstr_w(String_desc* target, const char16_t* text);

// The target becomes an owned, terminated copy of the source (the source may be the target or a view
// into its text). An empty source clears the target (a view then stays an empty view). Returns 1.
int dsc_copy_n(String_desc* target, const String_desc* source);
int dsc_copy_w(String_desc* target, const String_desc* source);

void dsc_swap_n(String_desc* a, String_desc* b) noexcept;
void dsc_swap_w(String_desc* a, String_desc* b) noexcept;

// ---- Freeing.

// Owned text is released and the descriptor left empty owned (class 7 becomes class 6); a borrowed
// descriptor keeps its pointer and length.
void dsc_free_n(String_desc* target) noexcept;
void dsc_free_w(String_desc* target) noexcept;
// dsc_free, then the length field set to 0 (a view becomes an empty view).
void dsc_clear_n(String_desc* target) noexcept;
void dsc_clear_w(String_desc* target) noexcept;

// ---- Storage.

// Makes the descriptor own exactly n units and returns the text pointer for the caller to fill. An
// owned descriptor already of length n keeps its storage and content (so text can be overwritten in
// place); any other is given new storage and its old text released (a view is dropped). Otherwise
// n = 0 returns null and leaves the descriptor empty owned. Class 6 up to 65535 units, class 7 above.
// The unit after the n is 0 on return.
char* dsc_alloc_n(String_desc* target, std::size_t n);
char16_t* dsc_alloc_w(String_desc* target, std::size_t n);

// Shortens in place to n units and returns the text pointer; null (and no change) when n is past the
// length; n = 0 clears. No terminator is written: the caller writes it where it needs one. A shortened
// class-5 view becomes class 1, since the unit after its new end is not 0.
char* dsc_truncate_n(String_desc* target, std::size_t n);
char16_t* dsc_truncate_w(String_desc* target, std::size_t n);

// ---- Concatenation. Each returns 1 (storage failures raise std::bad_alloc, the target unchanged).

// target = a followed by b; a or b may be null (nothing), and either may be the target itself or a
// view into the target's text.
int dsc_concat_n(String_desc* target, const String_desc* a, const String_desc* b);
int dsc_concat_w(String_desc* target, const String_desc* a, const String_desc* b);
int dsc_set_concat_n(String_desc* target, const String_desc* a, const String_desc* b);
int dsc_set_concat_w(String_desc* target, const String_desc* a, const String_desc* b);
int dsc_append_n(String_desc* target, const String_desc* source);
int dsc_append_w(String_desc* target, const String_desc* source);
int dsc_append_cstr_n(String_desc* target, const char* text);
int dsc_append_cstr_w(String_desc* target, const char16_t* text);

// ---- Access.

// The length: the count before the text for class 7, else the length field.
std::size_t dsc_length_n(const String_desc* d) noexcept;
std::size_t dsc_length_w(const String_desc* d) noexcept;
bool dsc_is_empty_n(const String_desc* d) noexcept;
bool dsc_is_empty_w(const String_desc* d) noexcept;
bool dsc_is_borrowed_n(const String_desc* d) noexcept;
bool dsc_is_borrowed_w(const String_desc* d) noexcept;

// A NUL-terminated text for interfaces that take one. A class-1 view is first turned into an owned
// copy of itself (it may lack a terminator). An empty descriptor gives a static empty text.
// Borrowed from the descriptor: valid until the descriptor next changes.
const char* dsc_cstr_n(String_desc* d);
const char16_t* dsc_cstr_w(String_desc* d);

// True when a is borrowed, points where b points and has b's length (by the length rule, so a short
// view of the start of a class-7 text is not taken for the whole of it).
bool dsc_is_view_of_n(const String_desc* a, const String_desc* b) noexcept;
bool dsc_is_view_of_w(const String_desc* a, const String_desc* b) noexcept;

// The unit at an index and its address; the index is not checked (debug builds assert it is within
// the text, or at its end for the address).
char16_t dsc_unit_at_w(const String_desc* d, std::size_t index) noexcept;
char16_t* dsc_unit_ptr_w(const String_desc* d, std::size_t index) noexcept;

// Copies the text's units into the buffer, without a terminator.
void dsc_copy_text_to_w(const String_desc* d, char16_t* buffer) noexcept;

#endif  // LUMORA_RTL_TEXT_STRING_DESC_H
