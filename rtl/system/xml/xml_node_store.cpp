#include "rtl/system/xml/xml_node_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "rtl/text/text_encoding.h"

namespace {

std::uintptr_t round_up(std::uintptr_t value, std::size_t alignment) noexcept
{
    return (value + alignment - 1) / alignment * alignment;
}

// Room for one more entry, growing the list by doubling (reserve alone would grow it by one each
// time), so that an entry added afterwards cannot fail.
template <class T>
void make_room_for_one(std::vector<T>& list)
{
    if (list.size() == list.capacity()) {
        list.reserve(std::max<std::size_t>(16, 2 * list.capacity()));
    }
}

// A class-5 view of units the store keeps NUL-terminated.
void view_terminated(String_desc* target, const char16_t* units, std::size_t length) noexcept
{
    dsc_free_w(target);
    target->length = static_cast<std::uint16_t>(length);
    target->klass = dsc_class_literal;
    target->pointer = const_cast<char16_t*>(units);
}

// Texts past a short descriptor's length are owned class-7 copies, as the descriptor layer makes them.
void decode_owned(String_desc* target, std::string_view utf8)
{
    String_desc view(dsc_type_n);
    dsc_view_buf_n(&view, utf8.data(), utf8.size());
    dsc_decode_utf8_w(target, &view);
}

}  // namespace

Xml_node_store::~Xml_node_store() = default;

Xml_node_store& Xml_node_store::attach(Xml_element* top)
{
    top->store_ = std::make_unique<Xml_node_store>();
    return *top->store_;
}

std::span<std::byte> Xml_node_store::new_block(std::size_t bytes)
{
    const bool huge = bytes >= huge_page_bytes;
    // A huge-page block asks for one huge page more, so that its usable part can start on a boundary;
    // the part skipped is never touched and so never takes memory.
    const std::size_t asked = huge ? bytes + huge_page_bytes : bytes;
    make_room_for_one(blocks_);
    blocks_.emplace_back(static_cast<std::byte*>(::operator new(asked)));
    std::byte* start = blocks_.back().get();
    if (huge) {
        start += round_up(reinterpret_cast<std::uintptr_t>(start), huge_page_bytes) -
                 reinterpret_cast<std::uintptr_t>(start);
#ifdef MADV_HUGEPAGE
        // Advice only: where the kernel has no huge pages to give, small ones serve as before.
        madvise(start, bytes, MADV_HUGEPAGE);
#endif
    }
    return {start, bytes};
}

std::byte* Xml_node_store::take(std::size_t bytes, std::size_t alignment, bool* shared)
{
    const auto at = reinterpret_cast<std::uintptr_t>(room_.data());
    std::size_t skip = round_up(at, alignment) - at;
    if (room_.size() < skip || room_.size() - skip < bytes) {
        if (bytes > next_block_bytes_ / 4) {
            *shared = false;
            return new_block(bytes).data();
        }
        room_ = new_block(next_block_bytes_);
        // A document that outgrows the first block is a large one: on to huge-page blocks at once,
        // then doubling.
        next_block_bytes_ = std::min(std::max(2 * next_block_bytes_, huge_page_bytes), largest_block_bytes);
        skip = 0;  // blocks start aligned for anything
    }
    *shared = true;
    std::byte* taken = room_.data() + skip;
    room_ = room_.subspan(skip + bytes);
    return taken;
}

Xml_element* Xml_node_store::new_element()
{
    bool shared = false;
    void* slot = take(sizeof(Xml_element), alignof(Xml_element), &shared);
    auto* element = ::new (slot) Xml_element();
    element->stored_ = true;
    return element;
}

void Xml_node_store::dispose(Xml_element* element) noexcept
{
    if (element == nullptr) {
        return;
    }
    if (element->stored_) {
        std::destroy_at(element);
    } else {
        delete element;
    }
}

void Xml_node_store::set_text(String_desc* target, std::string_view utf8)
{
    if (utf8.empty()) {
        return;
    }
    if (utf8.size() > dsc_max_short) {
        decode_owned(target, utf8);
        return;
    }
    // Decoded straight into the block: no sequence gives more units than it has bytes, so the bytes'
    // count (and the terminating 0) is room enough, and what the decoding did not use goes back.
    const std::size_t room_units = utf8.size() + 1;
    bool shared = false;
    auto* units = reinterpret_cast<char16_t*>(take(room_units * sizeof(char16_t), alignof(char16_t), &shared));
    const std::size_t length = dsc_decode_utf8_into(utf8, std::span<char16_t>(units, utf8.size()));
    units[length] = u'\0';
    if (shared) {
        std::byte* const used_end = reinterpret_cast<std::byte*>(units + length + 1);
        room_ = std::span<std::byte>(used_end, room_.data() + room_.size());
    }
    view_terminated(target, units, length);
}

void Xml_node_store::set_name(String_desc* target, std::string_view utf8)
{
    if (utf8.empty()) {
        return;
    }
    if (utf8.size() > dsc_max_short) {
        decode_owned(target, utf8);
        return;
    }
    auto found = names_.find(utf8);
    if (found == names_.end()) {
        String_desc decoded(dsc_type_w);
        set_text(&decoded, utf8);
        found = names_.emplace(std::string(utf8), Name_units{decoded.text_w(), decoded.length}).first;
    }
    view_terminated(target, found->second.units, found->second.length);
}
