// Hash_map: chained hash map from a descriptor text key to one small value (an integer or a pointer).
//
// Hash_map<V> keys on 8-bit texts, Hash_map_w<V> on 16-bit texts; both are one template. A key hashes
// as h = h * 33 + unit (dsc_hash_n, with signed bytes, or dsc_hash_w); its bucket is h modulo the bucket
// count. Keys compare exactly (length, then every unit, case-sensitive), after the stored hash.
//
// Nodes come from blocks of a fixed number of nodes, so filling a map costs one allocation per block
// rather than one per entry; blocks are released only by remove_all. There is no removal of a single
// entry and no growth of the bucket array: chains lengthen as entries are added. A map starts with 17
// buckets and no bucket array; the array is made at the first insertion (or by init_hash_table).
//
// Each node holds an owned copy of its key. Values are never touched by the map: an owner whose values
// are allocations frees them by iterating before remove_all.
//
// Out of memory raises std::bad_alloc; the map is then as it was before the call.
#ifndef LUMORA_RTL_TEXT_HASH_MAP_H
#define LUMORA_RTL_TEXT_HASH_MAP_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "rtl/text/desc_hash.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// 1 when a node's key and a key are the same 8-bit text (same length and bytes).
inline int hash_key_equal8(const String_desc* node_key, const String_desc* key) noexcept
{
    return dsc_equal8(node_key, key);
}

// Key hooks of one text width: the descriptor hooks (empty key, free, copy) plus hash and equality.
template <class Text, std::uint32_t (*Hash)(const String_desc*) noexcept,
          int (*Equal)(const String_desc*, const String_desc*) noexcept>
struct Hash_key : Text {
    static std::uint32_t hash(const String_desc& key) noexcept { return Hash(&key); }
    static bool equal(const String_desc& a, const String_desc& b) noexcept { return Equal(&a, &b) != 0; }
};

using Hash_key_n = Hash_key<Desc_traits_n, dsc_hash_n, hash_key_equal8>;
using Hash_key_w = Hash_key<Desc_traits_w, dsc_hash_w, dsc_equals_w>;

template <class Key, class V>
class Basic_hash_map {
    static_assert(std::is_scalar_v<V>, "map values are integers or pointers; the map never frees them");

public:
    static constexpr std::uint32_t default_bucket_count = 17;

    struct Node {
        String_desc key;     // owned copy of the caller's key
        V value;             // zero when the node is created
        Node* next;          // next node of the same bucket, or of the free list
        std::uint32_t hash;  // full hash of the key
    };

    // A place in an iteration: before the first entry, at an entry, or at the end (false).
    class Position {
    public:
        Position() noexcept = default;  // the end
        explicit operator bool() const noexcept { return before_start_ || node_ != nullptr; }

    private:
        friend class Basic_hash_map;
        const Node* node_ = nullptr;
        bool before_start_ = false;
    };

    // An empty map: no bucket array, 17 buckets, no nodes or blocks. Nodes will be taken in blocks
    // of block_size (at least 1).
    explicit Basic_hash_map(std::int32_t block_size) noexcept : block_size_(block_size > 0 ? block_size : 1) {}

    ~Basic_hash_map() { remove_all(); }

    Basic_hash_map(const Basic_hash_map&) = delete;
    Basic_hash_map& operator=(const Basic_hash_map&) = delete;

    std::int32_t count() const noexcept { return count_; }
    std::uint32_t bucket_count() const noexcept { return bucket_count_; }
    std::int32_t block_size() const noexcept { return block_size_; }
    bool has_bucket_array() const noexcept { return buckets_ != nullptr; }
    bool has_node_blocks() const noexcept { return blocks_ != nullptr; }

    // Sets the bucket count to n, allocating n empty heads now when asked (else at the first
    // insertion). Entries are not rehashed, so a map that holds entries is left as it is, and so is
    // any map for n = 0; both answer false.
    bool init_hash_table(std::uint32_t n, bool allocate)
    {
        if (n == 0 || count_ != 0) {
            return false;
        }
        delete[] buckets_;
        buckets_ = nullptr;
        bucket_count_ = n;
        if (allocate) {
            buckets_ = new Node*[n]();
        }
        return true;
    }

    // The key's node, or null. Also gives the key's hash and bucket index when asked.
    const Node* find_node(const String_desc& key, std::uint32_t* hash = nullptr,
                          std::uint32_t* bucket = nullptr) const noexcept
    {
        std::uint32_t h = 0;
        std::uint32_t b = 0;
        const Node* node = locate(key, h, b);
        if (hash != nullptr) {
            *hash = h;
        }
        if (bucket != nullptr) {
            *bucket = b;
        }
        return node;
    }

    // 1 and the key's value when the key is present, else 0 with the value untouched.
    int lookup(const String_desc& key, V& value) const noexcept
    {
        std::uint32_t h = 0;
        std::uint32_t b = 0;
        const Node* node = locate(key, h, b);
        if (node == nullptr) {
            return 0;
        }
        value = node->value;
        return 1;
    }

    // The key's value slot, inserting the key with value 0 when it is absent. The slot stays valid
    // until remove_all.
    V& set_at(const String_desc& key)
    {
        std::uint32_t h = 0;
        std::uint32_t b = 0;
        if (Node* found = locate(key, h, b)) {
            return found->value;
        }
        if (buckets_ == nullptr) {
            buckets_ = new Node*[bucket_count_]();
        }
        Node* node = take_node();
        try {
            Key::assign(node->key, key);
        } catch (...) {
            node->next = free_;
            free_ = node;
            --count_;
            throw;
        }
        node->hash = h;
        node->next = buckets_[b];
        buckets_[b] = node;
        return node->value;
    }

    void set_value(const String_desc& key, V value) { set_at(key) = value; }

    // Before the first entry when the map holds entries, else the end.
    Position start_position() const noexcept
    {
        Position p;
        p.before_start_ = count_ > 0;
        return p;
    }

    // Gives the entry at the position (its key assigned into the caller's descriptor, its value
    // stored when asked) and advances the position. Buckets are visited in index order, and within a
    // bucket the most recent entry first. At the end nothing is given. Positions do not survive
    // remove_all.
    void next_assoc(Position& position, String_desc& key, V* value = nullptr) const
    {
        const Node* node = position.before_start_ ? first_from(0) : position.node_;
        if (node == nullptr) {
            position = Position{};
            return;
        }
        Key::assign(key, node->key);
        if (value != nullptr) {
            *value = node->value;
        }
        const Node* next = node->next;
        if (next == nullptr) {
            next = first_from(node->hash % bucket_count_ + 1);
        }
        position = Position{};
        position.node_ = next;
    }

    // Calls visit(value) for every entry's value, bucket by bucket, without copying keys: the way an
    // owner whose values are allocations releases them before remove_all.
    template <class F>
    void for_each_value(F&& visit) noexcept(noexcept(visit(std::declval<V&>())))
    {
        if (buckets_ == nullptr) {
            return;
        }
        for (std::uint32_t b = 0; b < bucket_count_; ++b) {
            for (Node* node = buckets_[b]; node != nullptr; node = node->next) {
                visit(node->value);
            }
        }
    }

    // Frees every key, the bucket array and every node block. The bucket count and block size stay.
    void remove_all() noexcept
    {
        if (buckets_ != nullptr) {
            for (std::uint32_t b = 0; b < bucket_count_; ++b) {
                for (Node* node = buckets_[b]; node != nullptr; node = node->next) {
                    Key::destroy(&node->key);
                }
            }
            delete[] buckets_;
            buckets_ = nullptr;
        }
        count_ = 0;
        free_ = nullptr;
        while (blocks_ != nullptr) {
            Block* previous = blocks_->previous;
            ::operator delete(static_cast<void*>(blocks_));
            blocks_ = previous;
        }
    }

private:
    // A node block is this link word followed by block_size nodes, allocated as one piece.
    struct Block {
        Block* previous;
    };
    static_assert(sizeof(Block) % alignof(Node) == 0, "nodes must be aligned behind the link word");

    Node* locate(const String_desc& key, std::uint32_t& hash, std::uint32_t& bucket) const noexcept
    {
        hash = Key::hash(key);
        bucket = hash % bucket_count_;
        if (buckets_ == nullptr) {
            return nullptr;
        }
        for (Node* node = buckets_[bucket]; node != nullptr; node = node->next) {
            if (node->hash == hash && Key::equal(node->key, key)) {
                return node;
            }
        }
        return nullptr;
    }

    // The head of the first non-empty bucket from index b on, or null.
    const Node* first_from(std::uint32_t b) const noexcept
    {
        if (buckets_ == nullptr) {
            return nullptr;
        }
        for (; b < bucket_count_; ++b) {
            if (buckets_[b] != nullptr) {
                return buckets_[b];
            }
        }
        return nullptr;
    }

    Node* take_node()
    {
        if (free_ == nullptr) {
            add_block();
        }
        Node* node = free_;
        free_ = node->next;
        // Nodes are used once between two remove_all calls, so the key is still the empty one made
        // with the block.
        node->value = V{};
        node->next = nullptr;
        node->hash = 0;
        ++count_;
        return node;
    }

    void add_block()
    {
        const auto n = static_cast<std::size_t>(block_size_);
        if (n > (std::numeric_limits<std::size_t>::max() - sizeof(Block)) / sizeof(Node)) {
            throw std::bad_alloc();
        }
        auto* raw = static_cast<std::byte*>(::operator new(sizeof(Block) + n * sizeof(Node)));
        blocks_ = ::new (static_cast<void*>(raw)) Block{blocks_};
        // Pushed from the last to the first, so that nodes are handed out in address order.
        for (std::size_t i = n; i-- > 0;) {
            void* place = raw + sizeof(Block) + i * sizeof(Node);
            free_ = ::new (place) Node{String_desc(Key::text_type), V{}, free_, 0};
        }
    }

    Node** buckets_ = nullptr;
    std::uint32_t bucket_count_ = default_bucket_count;
    std::int32_t count_ = 0;
    Node* free_ = nullptr;
    Block* blocks_ = nullptr;
    std::int32_t block_size_;
};

template <class V>
using Hash_map = Basic_hash_map<Hash_key_n, V>;

template <class V>
using Hash_map_w = Basic_hash_map<Hash_key_w, V>;

#endif  // LUMORA_RTL_TEXT_HASH_MAP_H
