// Internal to the XML model: the storage a parse builds its tree in.
//
// A parse makes one element per start tag and a few texts per element. Taken one by one from the
// heap, those small pieces cost more than the parsing itself and spread the tree over many pages, so
// a parse takes them from a store instead:
//   - elements and texts are carved one after the other from blocks: a first one of 64 KB, which
//     is all a small document needs, then blocks from 2 MB doubling to 8 MB, laid on huge-page
//     boundaries and offered to the kernel for huge pages, since for a large document the first
//     touch of each small page costs more than building the tree in it;
//   - texts (attribute values, character data) are decoded straight into a block, each
//     NUL-terminated, and the descriptors are class-5 views of them;
//   - element and attribute names are decoded once per distinct name and shared by every element
//     that bears them.
// A text longer than a short descriptor holds (dsc_max_short units) is an owned class-7 copy as
// anywhere else.
//
// The store belongs to the element at the top of the parse (a document's root, or the child that a
// fragment parse adds) and goes with it. The elements inside are destroyed in place by their parents
// (xml_dispose_element), never deleted; an element taken out of the tree (Xml_element::remove_child)
// leaves as a copy on the heap, since the store stays with the tree. Texts that a caller assigns
// later are owned copies as always; the store's views stay valid until the store goes.
//
// Running out of memory raises std::bad_alloc with the store as it was.
#ifndef LUMORA_RTL_SYSTEM_XML_XML_NODE_STORE_H
#define LUMORA_RTL_SYSTEM_XML_XML_NODE_STORE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtl/system/xml/xml_element.h"
#include "rtl/text/string_desc.h"

class Xml_node_store {
public:
    // The first block, the largest, and the size from which blocks are huge-page aligned.
    static constexpr std::size_t first_block_bytes = 64 * 1024;
    static constexpr std::size_t largest_block_bytes = 8 * 1024 * 1024;
    static constexpr std::size_t huge_page_bytes = 2 * 1024 * 1024;

    Xml_node_store() = default;
    // Frees the blocks. The elements in them must have been destroyed (their tree does it).
    ~Xml_node_store();
    Xml_node_store(const Xml_node_store&) = delete;
    Xml_node_store& operator=(const Xml_node_store&) = delete;

    // A new store for the element at the top of a parse, replacing the one it had. The element must
    // hold nothing of its old store any more (no children from it, its texts cleared).
    static Xml_node_store& attach(Xml_element* top);

    // A new empty element in the store.
    Xml_element* new_element();

    // The name decoded from UTF-8, shared with every earlier use of the same name.
    void set_name(String_desc* target, std::string_view utf8);
    // The text decoded from UTF-8 into the store. An empty text leaves the target as it is.
    void set_text(String_desc* target, std::string_view utf8);

    // An element of a store is destroyed in place; any other is deleted.
    static void dispose(Xml_element* element) noexcept;
    static bool holds(const Xml_element& element) noexcept { return element.stored_; }

private:
    struct Block_free {
        void operator()(std::byte* block) const noexcept { ::operator delete(block); }
    };
    struct Name_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    struct Name_units {
        const char16_t* units;
        std::size_t length;
    };

    // `bytes` at the given alignment: from the current block, else from a new one (a block of its own
    // when the request is large against the blocks being made). `shared` tells which.
    std::byte* take(std::size_t bytes, std::size_t alignment, bool* shared);
    // A new block of at least `bytes` usable bytes; its usable part.
    std::span<std::byte> new_block(std::size_t bytes);

    std::vector<std::unique_ptr<std::byte[], Block_free>> blocks_;
    std::span<std::byte> room_;  // what is left of the current block
    std::size_t next_block_bytes_ = first_block_bytes;
    std::unordered_map<std::string, Name_units, Name_hash, std::equal_to<>> names_;
};

#endif  // LUMORA_RTL_SYSTEM_XML_XML_NODE_STORE_H
