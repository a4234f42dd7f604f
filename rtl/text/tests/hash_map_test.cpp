/*
 * Tests a hash map keyed by string descriptors, with narrow and with 16-bit keys. put and get turn
 * plain string literals into descriptor views, and map_entries flattens a map into a vector so
 * that order and content can be compared in one step. Each test builds its own map, so no state
 * passes from one to the next. Together they pin the hash values, the bucket order, the moment at
 * which memory is taken and the copying of keys.
 */
#include "rtl/text/hash_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rtl/text/string_desc.h"
#include "tests/support/desc_literals.h"

namespace {

// Keys go in as class-1 views.
using text_test::str_n;
using text_test::view_n;
using text_test::view_w;

// V is deduced from the map and from the value alike, so the two must agree: a plain 1 fits a map
// of std::int32_t because that type is int.
template <class V>
void put(Hash_map<V>& map, std::string_view key, V value)
{
    map.set_value(view_n(key), value);
}

template <class V>
int get(const Hash_map<V>& map, std::string_view key, V& value)
{
    return map.lookup(view_n(key), value);
}

// Every entry in iteration order.
std::vector<std::pair<std::string, std::int32_t>> map_entries(const Hash_map<std::int32_t>& map)
{
    std::vector<std::pair<std::string, std::int32_t>> out;
    String_desc key(dsc_type_n);
    auto position = map.start_position();
    // An empty map gives a false start position, so the loop does not run. next_assoc hands out
    // the entry at position and moves position on, so it has to be called once per round.
    while (position) {
        std::int32_t value = 0;
        map.next_assoc(position, key, &value);
        // str_n makes a std::string of the key, because the next round writes into the same
        // descriptor.
        out.emplace_back(str_n(key), value);
    }
    return out;
}

TEST(HashMap, AnUnusedMapFindsNothingAndAllocatesNothing)
{
    // The map is const, so a search cannot create the entry it looks for. The bucket count is
    // already 17 although no array exists yet.
    const Hash_map<std::int32_t> map(10);
    std::int32_t value = 42;
    EXPECT_EQ(get(map, "anything", value), 0);
    EXPECT_EQ(value, 42) << "the output stays untouched";
    EXPECT_EQ(map.find_node(view_n("")), nullptr);
    EXPECT_FALSE(map.has_bucket_array());
    EXPECT_FALSE(map.has_node_blocks());
    EXPECT_EQ(map.bucket_count(), 17U);
    EXPECT_EQ(map.count(), 0);
    EXPECT_FALSE(map.start_position());
}

TEST(HashMap, SetAtInsertsZeroOnceAndReturnsTheSameSlotAfterwards)
{
    Hash_map<std::int32_t> map(10);
    std::int32_t& slot = map.set_at(view_n("vmgeterr"));
    EXPECT_EQ(slot, 0);
    // Written through the reference, so the -1 is in the map itself; the put below replaces it
    // with 7 without adding an entry.
    slot = -1;  // a name known not to exist
    EXPECT_EQ(&map.set_at(view_n("vmgeterr")), &slot);
    EXPECT_EQ(map.count(), 1);
    put(map, "vmgeterr", 7);
    std::int32_t value = 0;
    EXPECT_EQ(get(map, "vmgeterr", value), 1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(map.count(), 1);
}

TEST(HashMap, KeysAreCaseSensitiveAndTheEmptyKeyLandsInBucketZero)
{
    Hash_map<std::int32_t> map(10);
    put(map, "Cyan", 1);
    put(map, "CYAN", 2);
    put(map, "", 3);
    std::int32_t value = 0;
    EXPECT_EQ(get(map, "cyan", value), 0);
    EXPECT_EQ(get(map, "CYAN", value), 1);
    EXPECT_EQ(value, 2);
    // Both start at 99, so the zeros below must have been written by find_node. An empty key
    // leaves the hash at 0, and 0 modulo 17 is bucket 0.
    std::uint32_t hash = 99;
    std::uint32_t bucket = 99;
    const auto* node = map.find_node(view_n(""), &hash, &bucket);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 3);
    EXPECT_EQ(hash, 0U);
    EXPECT_EQ(bucket, 0U);
}

TEST(HashMap, HighBytesHashAsSignedValues)
{
    Hash_map<std::int32_t> map(10);
    put(map, "K\xE4se", 1);
    std::uint32_t hash = 0;
    std::uint32_t bucket = 0;
    ASSERT_NE(map.find_node(view_n("K\xE4se"), &hash, &bucket), nullptr);
    // Each step multiplies by 33 and adds the character, and 0xE4 counts as -28: 75, then 75*33-28
    // = 2447, then 2447*33+115 = 80866, then 80866*33+101 = 2668679. That modulo 17 is 2.
    EXPECT_EQ(hash, 2668679U);
    EXPECT_EQ(bucket, 2U) << "unsigned bytes would hash to 2947463, bucket 3";
}

TEST(HashMap, KeysAreOwnedCopies)
{
    Hash_map<std::int32_t> map(10);
    std::string caller = "Orange";
    map.set_value(view_n(caller), 5);  // a view of the caller's buffer
    // Had the map kept the view, its key would now read Violet and Orange would no longer match.
    caller = "Violet";
    std::int32_t value = 0;
    EXPECT_EQ(get(map, "Orange", value), 1);
    EXPECT_EQ(get(map, "Violet", value), 0);
    EXPECT_EQ(map.find_node(view_n("Orange"))->key.klass, dsc_class_owned);
}

TEST(HashMap, IterationVisitsBucketsInOrderAndTheNewestOfABucketFirst)
{
    Hash_map<std::int32_t> map(10);
    // With 17 buckets: "a" (97) and "r" (114) share bucket 12, "b" (98) is in 13, "" in 0.
    put(map, "a", 1);
    put(map, "b", 2);
    put(map, "r", 3);
    put(map, "", 4);
    // Bucket 0 comes first, then bucket 12 with the newer r ahead of a, then bucket 13. The order
    // of insertion was a, b, r and the empty key.
    const std::vector<std::pair<std::string, std::int32_t>> expected = {{"", 4}, {"r", 3}, {"a", 1}, {"b", 2}};
    EXPECT_EQ(map_entries(map), expected);

    // Past the end nothing is given and the key is left alone.
    const String_desc kept = view_n("kept");
    String_desc key(dsc_type_n);
    dsc_copy_n(&key, &kept);
    // A default position is false, the same state in which a finished walk ends. The value pointer
    // can be left out when just the key is wanted.
    Hash_map<std::int32_t>::Position end;
    map.next_assoc(end, key);
    EXPECT_EQ(str_n(key), "kept");
}

TEST(HashMap, NodesComeFromBlocksInAddressOrder)
{
    // With 3 as the argument the first three nodes are neighbours. The fourth is counted but its
    // address is not compared, because it need not follow the third.
    Hash_map<std::int32_t> map(3);
    std::vector<const Hash_map<std::int32_t>::Node*> nodes;
    for (const char* key : {"k0", "k1", "k2", "k3"}) {
        put(map, key, 1);
        nodes.push_back(map.find_node(view_n(key)));
    }
    EXPECT_EQ(nodes[1], nodes[0] + 1);
    EXPECT_EQ(nodes[2], nodes[1] + 1);
    EXPECT_EQ(map.count(), 4);
}

TEST(HashMap, RemoveAllThenReinsertStartsAFreshBucketArrayOfTheSameCount)
{
    Hash_map<std::int32_t> map(10);
    // false puts off the bucket array until the first insertion, while the new count of 257 is
    // kept at once.
    ASSERT_TRUE(map.init_hash_table(257, false));
    EXPECT_FALSE(map.has_bucket_array());
    for (int i = 0; i < 25; ++i) {
        put(map, "key" + std::to_string(i), i);
    }
    map.remove_all();
    EXPECT_EQ(map.count(), 0);
    EXPECT_FALSE(map.has_bucket_array());
    EXPECT_FALSE(map.has_node_blocks());
    EXPECT_FALSE(map.start_position());
    EXPECT_EQ(map.bucket_count(), 257U);

    // remove_all gave the array back, so this insertion has to allocate it again, with the count
    // that was remembered.
    put(map, "again", 9);
    EXPECT_TRUE(map.has_bucket_array());
    EXPECT_EQ(map.bucket_count(), 257U);
    std::int32_t value = 0;
    EXPECT_EQ(get(map, "key3", value), 0);
    EXPECT_EQ(map_entries(map), (std::vector<std::pair<std::string, std::int32_t>>{{"again", 9}}));
}

TEST(HashMap, A257BucketMapKeepsItsBucketsAndIteratesEveryEntryOnce)
{
    Hash_map<std::int32_t> map(10);
    ASSERT_TRUE(map.init_hash_table(257, true));
    EXPECT_TRUE(map.has_bucket_array());
    constexpr int entry_count = 1000;
    for (int i = 0; i < entry_count; ++i) {
        put(map, "spot " + std::to_string(i), i);
    }
    EXPECT_EQ(map.bucket_count(), 257U);
    EXPECT_EQ(map.count(), entry_count);

    std::set<std::int32_t> seen;
    std::uint32_t last_bucket = 0;
    for (const auto& [key, value] : map_entries(map)) {
        std::uint32_t bucket = 0;
        // find_node accepts null for the hash when just the bucket is wanted. Bucket numbers may
        // repeat during the walk but must not go down.
        map.find_node(view_n(key), nullptr, &bucket);
        EXPECT_GE(bucket, last_bucket) << key;
        last_bucket = bucket;
        EXPECT_EQ(key, "spot " + std::to_string(value));
        seen.insert(value);
    }
    // A set drops repeats, so a size of 1000 shows that no entry was missed; the multiset below
    // keeps them and would show an entry visited twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(entry_count));

    // The value walk reaches the same entries once each, and what it writes stays in the map.
    std::multiset<std::int32_t> walked;
    map.for_each_value([&walked](std::int32_t& value) {
        walked.insert(value);
        // Negated after it was recorded, so walked still holds the old values.
        value = -value;
    });
    EXPECT_EQ(walked, std::multiset<std::int32_t>(seen.begin(), seen.end()));
    std::int32_t value = 0;
    ASSERT_EQ(map.lookup(view_n("spot 7"), value), 1);
    EXPECT_EQ(value, -7);
}

TEST(HashMap, InitHashTableRefusesWhatWouldLoseEntriesOrDivideByZero)
{
    Hash_map<std::int32_t> map(10);
    EXPECT_FALSE(map.init_hash_table(0, true));
    EXPECT_EQ(map.bucket_count(), 17U);
    put(map, "x", 1);
    // The map holds an entry now, so a new bucket count is refused rather than the entry moved,
    // and x can still be found.
    EXPECT_FALSE(map.init_hash_table(31, true));
    EXPECT_EQ(map.bucket_count(), 17U);
    std::int32_t value = 0;
    EXPECT_EQ(get(map, "x", value), 1);
}

TEST(HashMapW, SixteenBitKeysHashUnsignedAndHoldPointers)
{
    Hash_map_w<float*> map(10);
    float gradation[4] = {};
    // The map keeps the pointer and not the floats, so the array has to outlive its use through
    // the map.
    map.set_value(view_w(u"K\u00E4se"), gradation);
    map.set_at(view_w(u"none"));  // a known name without a table: null

    float* found = nullptr;
    EXPECT_EQ(map.lookup(view_w(u"K\u00E4se"), found), 1);
    EXPECT_EQ(found, gradation);
    // Non-null beforehand, so the null below must come from the map. A result of 1 with a null
    // value differs from the 0 of a missing key.
    found = gradation;
    EXPECT_EQ(map.lookup(view_w(u"none"), found), 1);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(map.lookup(view_w(u"k\u00E4se"), found), 0);

    std::uint32_t hash = 0;
    // This key is not in the map, yet find_node writes its hash all the same. As an unsigned unit
    // it counts 228, not -28.
    map.find_node(view_w(u"\u00E4"), &hash);
    EXPECT_EQ(hash, 0xE4U);

    String_desc key(dsc_type_w);
    auto position = map.start_position();
    int visited = 0;
    while (position) {
        map.next_assoc(position, key);
        EXPECT_EQ(key.type, dsc_type_w);
        ++visited;
    }
    EXPECT_EQ(visited, 2);
}

}  // namespace
