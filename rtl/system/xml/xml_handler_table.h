// The containers of the XML dispatcher: the handler table from parent element name to a handler
// map, the handler map from child element name to a handler entry, and the entry's name pair.
//
// Both levels are chained hash tables with 16-bit text keys in the library's hash-map design: a key
// hashes as h = h * 33 + unit (dsc_hash_w), its bucket is h modulo the bucket count, keys compare
// exactly. Nodes are taken from blocks of a fixed number of nodes, so registering a reader's pairs
// costs one allocation per block rather than one per entry. There is no removal of single entries
// and no growth of the bucket array: a dispatcher's table is filled once, by code, with a known
// number of pairs.
//
// Each node holds an owned copy of its key and its value; clearing frees both.
#ifndef LUMORA_RTL_SYSTEM_XML_XML_HANDLER_TABLE_H
#define LUMORA_RTL_SYSTEM_XML_XML_HANDLER_TABLE_H

#include <cstdint>
#include <cstddef>
#include <new>

#include "rtl/text/desc_hash.h"
#include "rtl/text/string_desc.h"

class Xml_element;

// Called with a child element under a registered pair; non-zero to walk into the child.
using Xml_enter_fn = int (*)(void* handler_object, Xml_element* child);
// Called after the walk through the child's subtree.
using Xml_leave_fn = void (*)(void* handler_object, Xml_element* child);

// The parent and child names of a handler entry (16-bit texts).
struct Xml_name_pair {
    String_desc parent{dsc_type_w};
    String_desc child{dsc_type_w};

    Xml_name_pair() noexcept = default;
    // Frees the child name, then the parent name (members go in reverse order).
    ~Xml_name_pair() = default;
    Xml_name_pair(const Xml_name_pair&) = delete;
    Xml_name_pair& operator=(const Xml_name_pair&) = delete;
};

struct Xml_handler_entry {
    Xml_name_pair names;
    Xml_enter_fn enter = nullptr;  // may be null
    Xml_leave_fn leave = nullptr;  // may be null
    bool skip = false;             // pass over the child and its subtree
};

// A chained hash table from 16-bit text to a value owned by the node; the design both dispatcher
// levels share.
template <class Value>
class Xml_name_table {
public:
    struct Node {
        String_desc key{dsc_type_w};  // owned copy
        Value value;
        Node* next = nullptr;  // next node of the bucket
        std::uint32_t hash = 0;
    };

    // No bucket array yet; it is made at the first insertion (or by init_table).
    Xml_name_table(std::uint32_t bucket_count, std::int32_t block_size) noexcept
        : bucket_count_(bucket_count > 0 ? bucket_count : 1), block_size_(block_size > 0 ? block_size : 1)
    {
    }
    ~Xml_name_table() { clear(); }
    Xml_name_table(const Xml_name_table&) = delete;
    Xml_name_table& operator=(const Xml_name_table&) = delete;

    std::int32_t count() const noexcept { return count_; }
    std::uint32_t bucket_count() const noexcept { return bucket_count_; }
    bool has_bucket_array() const noexcept { return buckets_ != nullptr; }

    // Frees the bucket array, allocates a zeroed one of `count` heads when asked, and records the
    // count for the array made at the first insertion. A table that holds entries is left as it is
    // (they would be lost from their buckets), and so is any table for a count of 0: both give false.
    bool init_table(std::uint32_t count, bool allocate_now)
    {
        if (count == 0 || count_ != 0) {
            return false;
        }
        delete[] buckets_;
        buckets_ = nullptr;
        bucket_count_ = count;
        if (allocate_now) {
            buckets_ = new Node*[count]();
        }
        return true;
    }

    // The key's value, or null. Borrowed: valid until clear.
    Value* find(const String_desc* key) const noexcept
    {
        const std::uint32_t hash = dsc_hash_w(key);
        Node* node = buckets_ == nullptr ? nullptr : buckets_[hash % bucket_count_];
        for (; node != nullptr; node = node->next) {
            if (node->hash == hash && dsc_equals_w(&node->key, key) != 0) {
                return &node->value;
            }
        }
        return nullptr;
    }

    // The key's value, a new default one when the key is absent (*created tells which). Out of
    // memory raises std::bad_alloc and leaves the table as it was.
    Value& find_or_add(const String_desc* key, bool* created)
    {
        if (Value* found = find(key)) {
            *created = false;
            return *found;
        }
        if (buckets_ == nullptr) {
            buckets_ = new Node*[bucket_count_]();
        }
        if (free_ == nullptr) {
            add_block();
        }
        Free_slot* const slot = free_;
        free_ = slot->next;
        Node* node = ::new (static_cast<void*>(slot)) Node();
        try {
            dsc_assign_w(&node->key, key);
        } catch (...) {
            node->~Node();
            release_slot(node);
            throw;
        }
        node->hash = dsc_hash_w(key);
        Node*& head = buckets_[node->hash % bucket_count_];
        node->next = head;
        head = node;
        ++count_;
        *created = true;
        return node->value;
    }

    // Frees every node's key and value, the bucket array and the node blocks. The bucket count and
    // block size stay.
    void clear() noexcept
    {
        if (buckets_ != nullptr) {
            for (std::uint32_t b = 0; b < bucket_count_; ++b) {
                Node* node = buckets_[b];
                while (node != nullptr) {
                    Node* const next = node->next;
                    node->~Node();
                    node = next;
                }
            }
            delete[] buckets_;
            buckets_ = nullptr;
        }
        while (blocks_ != nullptr) {
            Block* const previous = blocks_->previous;
            ::operator delete(static_cast<void*>(blocks_));
            blocks_ = previous;
        }
        free_ = nullptr;
        count_ = 0;
    }

private:
    // A block header followed by block_size_ node slots.
    struct Block {
        Block* previous;
    };
    // An unused node slot: its first bytes link the free list.
    struct Free_slot {
        Free_slot* next;
    };
    static constexpr std::size_t slots_offset = (sizeof(Block) + alignof(Node) - 1) / alignof(Node) * alignof(Node);

    void add_block()
    {
        const auto slots = static_cast<std::size_t>(block_size_);
        void* storage = ::operator new(slots_offset + slots * sizeof(Node));
        auto* block = ::new (storage) Block{blocks_};
        blocks_ = block;
        auto* first = static_cast<unsigned char*>(storage) + slots_offset;
        for (std::size_t i = slots; i-- > 0;) {
            release_slot(first + i * sizeof(Node));
        }
    }

    void release_slot(void* slot) noexcept { free_ = ::new (slot) Free_slot{free_}; }

    Node** buckets_ = nullptr;
    std::uint32_t bucket_count_;
    std::int32_t count_ = 0;
    Free_slot* free_ = nullptr;
    Block* blocks_ = nullptr;
    std::int32_t block_size_;
};

// Child element name to handler entry; 17 buckets, nodes in blocks of 10.
class Xml_handler_map : public Xml_name_table<Xml_handler_entry> {
public:
    static constexpr std::uint32_t initial_buckets = 17;
    static constexpr std::int32_t nodes_per_block = 10;

    Xml_handler_map() noexcept : Xml_name_table(initial_buckets, nodes_per_block) {}
};

// Parent element name to the handler map of its children; 257 buckets, nodes in blocks of 10.
class Xml_handler_table : public Xml_name_table<Xml_handler_map> {
public:
    static constexpr std::uint32_t initial_buckets = 257;
    static constexpr std::int32_t nodes_per_block = 10;

    Xml_handler_table() noexcept : Xml_name_table(initial_buckets, nodes_per_block) {}

    // The entry of the pair, or null.
    Xml_handler_entry* find_entry(const String_desc* parent, const String_desc* child) const noexcept
    {
        const Xml_handler_map* children = find(parent);
        return children == nullptr ? nullptr : children->find(child);
    }
};

#endif  // LUMORA_RTL_SYSTEM_XML_XML_HANDLER_TABLE_H
