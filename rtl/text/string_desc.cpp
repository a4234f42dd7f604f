#include "rtl/text/string_desc.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "rtl/text/text_ops_internal.h"

// Both twins share one implementation over the unit type; the exported `_n` / `_w` entries only pick
// the unit. Storage is raw allocator memory: a class-6 buffer is the text and its 0 unit, a class-7
// block is a signed 32-bit count, the text and its 0 unit, with the descriptor pointing past the count.

namespace {

using Long_count = std::int32_t;

constexpr std::size_t max_long_count = static_cast<std::size_t>(std::numeric_limits<Long_count>::max());

// What an empty descriptor hands to interfaces that want a terminated text. A static, not the
// descriptor's own zero length field: descriptors are moved by byte copy and the field's bytes are
// not a text of either width on every layout.
template <typename Unit>
constexpr Unit empty_text[1] = {};

template <typename Unit>
void check_twin([[maybe_unused]] const String_desc* d) noexcept
{
    assert(d == nullptr || d->type == text_ops::Twin<Unit>::type);
}

bool is_owned(const String_desc* d) noexcept
{
    return d->klass == dsc_class_owned || d->klass == dsc_class_long;
}

bool is_borrowed(const String_desc* d) noexcept
{
    return d->klass == dsc_class_view || d->klass == dsc_class_literal;
}

void make_empty_owned(String_desc* d) noexcept
{
    d->length = 0;
    d->klass = dsc_class_owned;
    d->pointer = nullptr;
}

void swap_contents(String_desc* a, String_desc* b) noexcept
{
    std::swap(a->length, b->length);
    std::swap(a->type, b->type);
    std::swap(a->klass, b->klass);
    std::swap(a->pointer, b->pointer);
}

// The class-7 block begins with the count, just before the text.
std::byte* long_block(void* text) noexcept
{
    return static_cast<std::byte*>(text) - sizeof(Long_count);
}

std::size_t read_long_count(void* text) noexcept
{
    Long_count count = 0;
    std::memcpy(&count, long_block(text), sizeof count);
    // Only this file writes counts, never a negative one.
    assert(count >= 0);
    return count < 0 ? 0 : static_cast<std::size_t>(count);
}

void write_long_count(void* text, std::size_t n) noexcept
{
    const auto count = static_cast<Long_count>(n);
    std::memcpy(long_block(text), &count, sizeof count);
}

std::size_t length_of(const String_desc* d) noexcept
{
    if (d->klass == dsc_class_long && d->pointer != nullptr) {
        return read_long_count(d->pointer);
    }
    return d->length;
}

template <typename Unit>
std::span<const Unit> text_of(const String_desc* d) noexcept
{
    return {static_cast<const Unit*>(d->pointer), length_of(d)};
}

// Bytes for a header, n units and the terminating unit. A size that does not fit is refused as the
// allocator refuses the largest request.
std::size_t block_bytes(std::size_t n, std::size_t unit, std::size_t header)
{
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    if (n >= (max - header) / unit) {
        throw std::bad_alloc();
    }
    return header + (n + 1) * unit;
}

template <typename Unit>
Unit* new_short_text(std::size_t n)
{
    auto* text = static_cast<Unit*>(::operator new(block_bytes(n, sizeof(Unit), 0)));
    text[n] = Unit{};
    return text;
}

template <typename Unit>
Unit* new_long_text(std::size_t n)
{
    if (n > max_long_count) {
        throw std::bad_alloc();
    }
    // The allocator aligns the block for any type; the text after the 4-byte count stays aligned
    // for 16-bit units.
    auto* block = static_cast<std::byte*>(::operator new(block_bytes(n, sizeof(Unit), sizeof(Long_count))));
    auto* text = static_cast<Unit*>(static_cast<void*>(block + sizeof(Long_count)));
    write_long_count(text, n);
    text[n] = Unit{};
    return text;
}

void release(String_desc* d) noexcept
{
    if (d->klass == dsc_class_owned) {
        ::operator delete(d->pointer);
        d->length = 0;
        d->pointer = nullptr;
    } else if (d->klass == dsc_class_long) {
        if (d->pointer != nullptr) {
            ::operator delete(long_block(d->pointer));
        }
        make_empty_owned(d);
    }
    // Views own nothing and keep pointer and length.
}

void clear(String_desc* d) noexcept
{
    release(d);
    d->length = 0;
}

bool is_view_of(const String_desc* a, const String_desc* b) noexcept
{
    return is_borrowed(a) && a->pointer == b->pointer && a->length == length_of(b);
}

template <typename Unit>
void copy_units(std::span<const Unit> from, Unit* to) noexcept
{
    if (!from.empty()) {
        std::memcpy(to, from.data(), from.size_bytes());
    }
}

template <typename Unit>
String_desc* make_long(String_desc* target, const Unit* text, std::size_t n)
{
    Unit* copy = new_long_text<Unit>(n);
    copy_units(std::span<const Unit>(text, n), copy);
    target->length = 1;
    target->type = text_ops::Twin<Unit>::type;
    target->klass = dsc_class_long;
    target->pointer = copy;
    return target;
}

// Outside text of up to 65535 units is borrowed; a longer one cannot be described by a view and is
// copied into a class-7 block.
template <typename Unit>
String_desc* take_view(String_desc* target, const Unit* text, std::size_t n, std::uint8_t view_class)
{
    if (n > dsc_max_short) {
        return make_long(target, text, n);
    }
    target->length = static_cast<std::uint16_t>(n);
    target->type = text_ops::Twin<Unit>::type;
    target->klass = view_class;
    target->pointer = const_cast<Unit*>(text);
    return target;
}

template <typename Unit>
String_desc* view_cstr(String_desc* target, const Unit* text)
{
    const std::size_t n = text == nullptr ? 0 : std::char_traits<Unit>::length(text);
    return take_view(target, text, n, dsc_class_literal);
}

template <typename Unit>
String_desc* init_empty(String_desc* target) noexcept
{
    return ::new (static_cast<void*>(target)) String_desc(text_ops::Twin<Unit>::type);
}

template <typename Unit>
Unit* alloc(String_desc* d, std::size_t n)
{
    check_twin<Unit>(d);
    if (is_owned(d) && length_of(d) == n) {
        auto* text = static_cast<Unit*>(d->pointer);
        if (text != nullptr) {
            text[n] = Unit{};
        }
        return text;
    }
    if (n == 0) {
        release(d);
        make_empty_owned(d);
        return nullptr;
    }
    // The new storage is had before the old is let go, so a refused request changes nothing.
    const bool is_long = n > dsc_max_short;
    Unit* text = is_long ? new_long_text<Unit>(n) : new_short_text<Unit>(n);
    release(d);
    d->length = is_long ? 1 : static_cast<std::uint16_t>(n);
    d->klass = is_long ? dsc_class_long : dsc_class_owned;
    d->pointer = text;
    return text;
}

// The result is built in a fresh descriptor and swapped in, so a and b may be the target itself or
// views into its text.
template <typename Unit>
int concat(String_desc* target, const String_desc* a, const String_desc* b)
{
    check_twin<Unit>(target);
    check_twin<Unit>(a);
    check_twin<Unit>(b);
    const std::span<const Unit> first = a == nullptr ? std::span<const Unit>() : text_of<Unit>(a);
    const std::span<const Unit> second = b == nullptr ? std::span<const Unit>() : text_of<Unit>(b);
    // Each part is below 2^31, so the sum cannot wrap; dsc_alloc refuses what a count cannot hold.
    const std::size_t total = first.size() + second.size();
    if (total == 0) {
        clear(target);
        return 1;
    }
    String_desc fresh(text_ops::Twin<Unit>::type);
    const std::span<Unit> room(alloc<Unit>(&fresh, total), total);
    const std::span<const Unit> head = first.first(std::min(first.size(), room.size()));
    copy_units(head, room.data());
    const std::span<Unit> rest = room.subspan(head.size());
    copy_units(second.first(std::min(second.size(), rest.size())), rest.data());
    swap_contents(target, &fresh);
    return 1;  // fresh now holds the target's old text and frees it
}

template <typename Unit>
int copy(String_desc* target, const String_desc* source)
{
    return concat<Unit>(target, source, nullptr);
}

template <typename Unit>
String_desc* assign(String_desc* target, const String_desc* source)
{
    check_twin<Unit>(target);
    check_twin<Unit>(source);
    if (target == source) {
        return target;
    }
    if (is_borrowed(target)) {
        make_empty_owned(target);
    }
    if (source != nullptr && is_view_of(source, target)) {
        return target;
    }
    copy<Unit>(target, source);
    return target;
}

template <typename Unit>
String_desc* assign_cstr(String_desc* target, const Unit* text)
{
    if (text == nullptr || text[0] == Unit{}) {
        check_twin<Unit>(target);
        clear(target);
        return target;
    }
    String_desc view(text_ops::Twin<Unit>::type);
    view_cstr(&view, text);
    return assign<Unit>(target, &view);
}

// An operand of a concatenation: a descriptor, or a NUL-terminated text taken as a class-5 view
// (null as an empty one). Implicit, so that one routine serves every mix of the two.
template <typename Unit>
class Operand {
public:
    Operand(const String_desc* d) : desc_(d) {}
    Operand(const Unit* text) : desc_(&view_) { view_cstr(&view_, text); }
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;
    const String_desc* desc() const noexcept { return desc_; }

private:
    String_desc view_{text_ops::Twin<Unit>::type};
    const String_desc* desc_;
};

template <typename Unit>
int concat_operands(String_desc* target, const Operand<Unit>& a, const Operand<Unit>& b)
{
    return concat<Unit>(target, a.desc(), b.desc());
}

template <typename Unit>
String_desc* init_concat(String_desc* target, const Operand<Unit>& a, const Operand<Unit>& b)
{
    concat_operands<Unit>(init_empty<Unit>(target), a, b);
    return target;
}

template <typename Unit>
Unit* truncate(String_desc* d, std::size_t n)
{
    check_twin<Unit>(d);
    if (n == 0) {
        clear(d);
    } else if (d->klass == dsc_class_long) {
        if (read_long_count(d->pointer) < n) {
            return nullptr;
        }
        write_long_count(d->pointer, n);
    } else {
        if (d->length < n) {
            return nullptr;
        }
        // A class-5 view promises a 0 unit after its text; a shorter one no longer has it and must
        // be copied before it is handed out as a terminated text.
        if (d->klass == dsc_class_literal && n < d->length) {
            d->klass = dsc_class_view;
        }
        d->length = static_cast<std::uint16_t>(n);
    }
    return static_cast<Unit*>(d->pointer);
}

template <typename Unit>
const Unit* cstr(String_desc* d)
{
    check_twin<Unit>(d);
    if (d->klass == dsc_class_view) {
        copy<Unit>(d, d);  // a buffer view may lack its terminator
    }
    // Class 7 holds 1 in the length field.
    if (d->length != 0) {
        return static_cast<const Unit*>(d->pointer);
    }
    return empty_text<Unit>;
}

void assign_by_type(String_desc* target, const String_desc* source)
{
    if (target->type == dsc_type_w) {
        assign<char16_t>(target, source);
    } else {
        assign<char>(target, source);
    }
}

std::size_t unit_size(const String_desc* d) noexcept
{
    return d->type == dsc_type_w ? sizeof(char16_t) : sizeof(char);
}

// True when the view `part` starts inside the owned text of `owner` (its terminator position
// included). Compared through std::less, which orders unrelated pointers too.
bool starts_inside(const String_desc* part, const String_desc* owner) noexcept
{
    if (!is_owned(owner) || owner->pointer == nullptr || part->pointer == nullptr) {
        return false;
    }
    const auto* begin = static_cast<const std::byte*>(owner->pointer);
    const auto* end = begin + length_of(owner) * unit_size(owner);
    const auto* at = static_cast<const std::byte*>(part->pointer);
    const std::less<const std::byte*> before;
    return !before(at, begin) && !before(end, at);
}

// Keeps the units a view into d's own text describes, moved to the front of d's storage; the storage
// holds at least that many units and a terminator, so no allocation is needed.
void keep_own_part(String_desc* d, const String_desc* part) noexcept
{
    const std::size_t unit = unit_size(d);
    const auto* begin = static_cast<const std::byte*>(d->pointer);
    const auto* at = static_cast<const std::byte*>(part->pointer);
    const std::size_t offset = static_cast<std::size_t>(at - begin) / unit;
    const std::size_t n = std::min<std::size_t>(part->length, length_of(d) - offset);
    if (n == 0) {
        release(d);
        return;
    }
    auto* text = static_cast<std::byte*>(d->pointer);
    std::memmove(text, at, n * unit);
    std::memset(text + n * unit, 0, unit);
    if (d->klass == dsc_class_long) {
        write_long_count(d->pointer, n);
    } else {
        d->length = static_cast<std::uint16_t>(n);
    }
}

}  // namespace

// ---- The record.

String_desc::~String_desc()
{
    release(this);
}

String_desc::String_desc(const String_desc& other) : type(other.type)
{
    assign_by_type(this, &other);
}

String_desc& String_desc::operator=(const String_desc& other)
{
    if (type == other.type) {
        assign_by_type(this, &other);
    } else {
        String_desc copy_of_other(other);
        swap_contents(this, &copy_of_other);
    }
    return *this;
}

String_desc::String_desc(String_desc&& other) noexcept
    : length(other.length), type(other.type), klass(other.klass), pointer(other.pointer)
{
    make_empty_owned(&other);
}

String_desc& String_desc::operator=(String_desc&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    if (is_borrowed(&other) && other.type == type && starts_inside(&other, this)) {
        // Taking the view as it is would leave it pointing into the text released below.
        keep_own_part(this, &other);
    } else {
        release(this);
        length = other.length;
        type = other.type;
        klass = other.klass;
        pointer = other.pointer;
    }
    make_empty_owned(&other);
    return *this;
}

// ---- Construction.

String_desc* dsc_init_empty_n(String_desc* target) noexcept
{
    return init_empty<char>(target);
}
String_desc* dsc_init_empty_w(String_desc* target) noexcept
{
    return init_empty<char16_t>(target);
}

String_desc* dsc_view_cstr_n(String_desc* target, const char* text)
{
    return view_cstr(target, text);
}
String_desc* dsc_view_cstr_w(String_desc* target, const char16_t* text)
{
    return view_cstr(target, text);
}

String_desc* dsc_view_buf_n(String_desc* target, const char* text, std::size_t length)
{
    return take_view(target, text, length, dsc_class_view);
}

String_desc* dsc_view_buf_w(String_desc* target, const char16_t* text, std::size_t length)
{
    return take_view(target, text, length, dsc_class_view);
}

String_desc* dsc_make_long_n(String_desc* target, const char* text, std::size_t length)
{
    return make_long(target, text, length);
}

String_desc* dsc_make_long_w(String_desc* target, const char16_t* text, std::size_t length)
{
    return make_long(target, text, length);
}

String_desc* dsc_init_copy_n(String_desc* target, const String_desc* source)
{
    return assign<char>(init_empty<char>(target), source);
}

String_desc* dsc_init_copy_w(String_desc* target, const String_desc* source)
{
    return assign<char16_t>(init_empty<char16_t>(target), source);
}

String_desc* dsc_init_copy_to_w(const String_desc* source, String_desc* target)
{
    return dsc_init_copy_w(target, source);
}

String_desc* dsc_init_concat_n(String_desc* target, const String_desc* a, const String_desc* b)
{
    return init_concat<char>(target, a, b);
}

String_desc* dsc_init_concat_w(String_desc* target, const String_desc* a, const String_desc* b)
{
    return init_concat<char16_t>(target, a, b);
}

String_desc* dsc_init_concat_cstr_n(String_desc* target, const String_desc* a, const char* b)
{
    return init_concat<char>(target, a, b);
}

String_desc* dsc_init_concat_cstr_w(String_desc* target, const String_desc* a, const char16_t* b)
{
    return init_concat<char16_t>(target, a, b);
}

String_desc* dsc_init_cstr_concat_n(String_desc* target, const char* a, const String_desc* b)
{
    return init_concat<char>(target, a, b);
}

String_desc* dsc_init_cstr_concat_w(String_desc* target, const char16_t* a, const String_desc* b)
{
    return init_concat<char16_t>(target, a, b);
}

// ---- Assignment and copy.

String_desc* dsc_assign_n(String_desc* target, const String_desc* source)
{
    return assign<char>(target, source);
}
String_desc* dsc_assign_w(String_desc* target, const String_desc* source)
{
    return assign<char16_t>(target, source);
}
String_desc* dsc_assign_n_alt(String_desc* target, const String_desc* source)
{
    return assign<char>(target, source);
}

String_desc* dsc_assign_cstr_n(String_desc* target, const char* text)
{
    return assign_cstr(target, text);
}
String_desc* dsc_assign_cstr_w(String_desc* target, const char16_t* text)
{
    return assign_cstr(target, text);
}

String_desc* dsc_assign_buf_w(const char16_t* text, std::size_t length, String_desc* target)
{
    String_desc view(dsc_type_w);
    take_view(&view, text, length, dsc_class_view);
    return assign<char16_t>(target, &view);
}

String_desc* dsc_set_view_cstr_w(String_desc* target, const char16_t* text)
{
    check_twin<char16_t>(target);
    clear(target);
    return view_cstr(target, text);
}

int dsc_copy_n(String_desc* target, const String_desc* source)
{
    return copy<char>(target, source);
}
int dsc_copy_w(String_desc* target, const String_desc* source)
{
    return copy<char16_t>(target, source);
}

void dsc_swap_n(String_desc* a, String_desc* b) noexcept
{
    swap_contents(a, b);
}
void dsc_swap_w(String_desc* a, String_desc* b) noexcept
{
    swap_contents(a, b);
}

// ---- Freeing.

void dsc_free_n(String_desc* target) noexcept
{
    release(target);
}
void dsc_free_w(String_desc* target) noexcept
{
    release(target);
}
void dsc_clear_n(String_desc* target) noexcept
{
    clear(target);
}
void dsc_clear_w(String_desc* target) noexcept
{
    clear(target);
}

// ---- Storage.

char* dsc_alloc_n(String_desc* target, std::size_t n)
{
    return alloc<char>(target, n);
}
char16_t* dsc_alloc_w(String_desc* target, std::size_t n)
{
    return alloc<char16_t>(target, n);
}
char* dsc_truncate_n(String_desc* target, std::size_t n)
{
    return truncate<char>(target, n);
}
char16_t* dsc_truncate_w(String_desc* target, std::size_t n)
{
    return truncate<char16_t>(target, n);
}

// ---- Concatenation.

int dsc_concat_n(String_desc* target, const String_desc* a, const String_desc* b)
{
    return concat<char>(target, a, b);
}
int dsc_concat_w(String_desc* target, const String_desc* a, const String_desc* b)
{
    return concat<char16_t>(target, a, b);
}

int dsc_set_concat_n(String_desc* target, const String_desc* a, const String_desc* b)
{
    return concat<char>(target, a, b);
}

int dsc_set_concat_w(String_desc* target, const String_desc* a, const String_desc* b)
{
    return concat<char16_t>(target, a, b);
}

int dsc_append_n(String_desc* target, const String_desc* source)
{
    return concat<char>(target, target, source);
}
int dsc_append_w(String_desc* target, const String_desc* source)
{
    return concat<char16_t>(target, target, source);
}

int dsc_append_cstr_n(String_desc* target, const char* text)
{
    return concat_operands<char>(target, target, text);
}
int dsc_append_cstr_w(String_desc* target, const char16_t* text)
{
    return concat_operands<char16_t>(target, target, text);
}

// ---- Access.

std::size_t dsc_length_n(const String_desc* d) noexcept
{
    return length_of(d);
}
std::size_t dsc_length_w(const String_desc* d) noexcept
{
    return length_of(d);
}
bool dsc_is_empty_n(const String_desc* d) noexcept
{
    return length_of(d) == 0;
}
bool dsc_is_empty_w(const String_desc* d) noexcept
{
    return length_of(d) == 0;
}
bool dsc_is_borrowed_n(const String_desc* d) noexcept
{
    return is_borrowed(d);
}
bool dsc_is_borrowed_w(const String_desc* d) noexcept
{
    return is_borrowed(d);
}

const char* dsc_cstr_n(String_desc* d)
{
    return cstr<char>(d);
}
const char16_t* dsc_cstr_w(String_desc* d)
{
    return cstr<char16_t>(d);
}

bool dsc_is_view_of_n(const String_desc* a, const String_desc* b) noexcept
{
    return is_view_of(a, b);
}
bool dsc_is_view_of_w(const String_desc* a, const String_desc* b) noexcept
{
    return is_view_of(a, b);
}

char16_t dsc_unit_at_w(const String_desc* d, std::size_t index) noexcept
{
    assert(index < length_of(d));
    return static_cast<const char16_t*>(d->pointer)[index];
}

char16_t* dsc_unit_ptr_w(const String_desc* d, std::size_t index) noexcept
{
    assert(index <= length_of(d));
    return static_cast<char16_t*>(d->pointer) + index;
}

void dsc_copy_text_to_w(const String_desc* d, char16_t* buffer) noexcept
{
    check_twin<char16_t>(d);
    copy_units(text_of<char16_t>(d), buffer);
}
