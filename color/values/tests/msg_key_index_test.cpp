/*
 * Tests the key-to-number map that the spot services supply to the message catalogue. The first
 * test drives the map directly through its table of operations, once with narrow and once with
 * wide keys. The second registers it, loads real message files through it and formats a message,
 * so it depends on registration coming before msg_init.
 */
#include "color/values/msg_key_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "color/values/spot_services.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/message_catalogue.h"
#include "rtl/text/message_files.h"
#include "rtl/text/message_lookup.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"
#include "tests/support/source_tree.h"

namespace {

using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;
using text_test::W;

// Every entry, as the iteration hands it out.
std::map<std::string, std::uintptr_t> index_entries(const Msg_key_map_ops& ops, const Msg_key_map* map)
{
    std::map<std::string, std::uintptr_t> seen;
    // The callback has no captures, so it converts to a plain function pointer; the result map
    // travels through the context pointer instead. Wide keys are narrowed to let both widths share
    // one set of expectations.
    ops.iterate(
        map,
        [](void* context, const String_desc* key, std::uintptr_t value) {
            const std::string text = key->type == dsc_type_w ? text_test::narrow(str_w(*key)) : str_n(*key);
            (*static_cast<std::map<std::string, std::uintptr_t>*>(context))[text] = value;
        },
        &seen);
    return seen;
}

TEST(MsgKeyIndex, MapsOfEitherKeyWidth)
{
    const Msg_key_map_ops& ops = *spot_msg_key_index();
    for (const std::uint8_t type : {dsc_type_n, dsc_type_w}) {
        Msg_key_map* map = ops.create(type, 10, 17, type == dsc_type_w);
        for (int i = 0; i < 25; ++i) {
            const std::string name = "key" + std::to_string(i);
            const std::u16string wide = text_test::widen(name);
            const String_desc k = type == dsc_type_n ? view_n(name) : view_w(wide);
            ops.set(map, &k, static_cast<std::uintptr_t>(i));
        }
        const String_desc k3 = type == dsc_type_n ? view_n("key3") : view_w(u"key3");
        // The key already holds 3. Replacing it must not add an entry, which the count of 25 below
        // confirms.
        ops.set(map, &k3, 300);  // overwrites
        std::uintptr_t value = 0;
        EXPECT_EQ(ops.lookup(map, &k3, &value), 1);
        EXPECT_EQ(value, 300U);
        const String_desc missing = type == dsc_type_n ? view_n("key25") : view_w(u"key25");
        // A failed lookup leaves the output alone, so the 7 has to survive it.
        value = 7;
        EXPECT_EQ(ops.lookup(map, &missing, &value), 0);
        EXPECT_EQ(value, 7U);
        // A key of the other width is simply not there, and is not stored.
        const String_desc other = type == dsc_type_n ? view_w(u"key3") : view_n("key3");
        EXPECT_EQ(ops.lookup(map, &other, &value), 0);
        // Setting a key of the wrong width is ignored without an error.
        ops.set(map, &other, 1);

        const auto seen = index_entries(ops, map);
        EXPECT_EQ(seen.size(), 25U);
        EXPECT_EQ(seen.at("key3"), 300U);
        EXPECT_EQ(seen.at("key24"), 24U);
        ops.destroy(map);
    }
    ops.destroy(nullptr);
}

// Registered by the subsystem's start-up, the map serves the catalogue: the library's own message
// files load and their texts format.
TEST(MsgKeyIndex, CatalogueLoadsThroughTheRegisteredMap)
{
    spot_register_services();
    ASSERT_EQ(msg_key_index_ops(), spot_msg_key_index());
    // The index and the catalogue are shared by the whole process, so entries from earlier tests
    // are cleared before loading.
    msg_key_index().remove_all();
    msg_reset_catalogue();

    const auto folder = test_support::source_path("rtl/text/messages");
    String_desc error(dsc_type_w);
    ASSERT_EQ(msg_init(0, 0, &error, &W(text_test::widen(folder.string() + "/")), &W(u"en")), 1)
        << text_test::narrow(str_w(error));

    Cond_value value = 0;
    EXPECT_EQ(msg_code_from_key(&W(u"tqm_no_standard_profile"), &value), 1);
    // The index yields codes without their severity, so the constant is stripped of it too.
    EXPECT_EQ(value, cond_without_severity(tqm_no_standard_profile));
    EXPECT_EQ(msg_code_from_key(&W(u"rms__fnf"), &value), 1);
    EXPECT_EQ(value, cond_without_severity(rms_fnf));

    String_desc text(dsc_type_w);
    fao_format_w(&text, u"!AS: !M", &W(u"x.icc"), zazo_erropiccprof);
    EXPECT_EQ(str_w(text), u"x.icc: Cannot open the ICC profile");

    // Leaves no loaded catalogue behind for tests that run later in the same process.
    msg_reset_catalogue();
    msg_set_catalogue(nullptr);
}

}  // namespace
