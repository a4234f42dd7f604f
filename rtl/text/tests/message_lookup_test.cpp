#include "rtl/text/message_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/desc_literals.h"

namespace {

using text_test::owned_w;
using text_test::str_n;
using text_test::str_w;
using text_test::view_w;

// A catalogue as message files would fill it: texts by value, keys found by walking the tables.
class Test_catalogue : public Msg_catalogue {
public:
    void add(Cond_value value, std::u16string_view text)
    {
        texts_.insert_or_assign(cond_without_severity(value), owned_w(text));
    }

    const String_desc* find_text(Cond_value value) const override
    {
        const auto found = texts_.find(cond_without_severity(value));
        return found == texts_.end() ? nullptr : &found->second;
    }

    bool find_key(std::string_view prefix, std::string_view key, std::uint32_t* entry) const override
    {
        const auto tables = msg_facilities();
        for (std::uint32_t t = 0; t < tables.size(); ++t) {
            if (prefix != tables[t]->prefix) {
                continue;
            }
            for (std::uint32_t j = 0; j < tables[t]->key_count; ++j) {
                if (key == tables[t]->keys[j]) {
                    *entry = (t << 16) | j;
                    return true;
                }
            }
        }
        return false;
    }

private:
    std::map<Cond_value, String_desc> texts_;
};

// Every test starts and ends with nothing installed, as the process starts.
class MessageLookup : public ::testing::Test {
protected:
    void TearDown() override
    {
        msg_set_lookup_hook(nullptr);
        msg_set_catalogue(nullptr);
        msg_set_application(0, 0);
        msg_set_language(nullptr);
        msg_set_loaded(false);
    }

    static std::u16string lookup(Cond_value value, std::uint32_t flags, std::int32_t capacity = 1024)
    {
        std::vector<char16_t> buffer(static_cast<std::size_t>(std::max(capacity, 1)));
        std::uint16_t length = 0xBEEF;
        EXPECT_EQ(msg_lookup_text(value, &length, buffer.data(), capacity, flags), 1U);
        return {buffer.data(), length};
    }

    Test_catalogue catalogue_;
};

TEST_F(MessageLookup, FallbackWithoutHookOrCatalogue)
{
    for (const std::uint32_t flags : {0U, 1U, 4U, 8U, 12U}) {
        EXPECT_EQ(lookup(zazo_vmgeterr, flags), u"Message number 0801841A") << flags;
    }
    // The fallback is cut at a small capacity, and nothing is written without a buffer.
    EXPECT_EQ(lookup(zazo_vmgeterr, 1, 7), u"Message");
    std::uint16_t length = 5;
    EXPECT_EQ(msg_lookup_text(zazo_vmgeterr, &length, nullptr, 10, 1), 1U);
    EXPECT_EQ(length, 0);
    // A registered catalogue without the text changes nothing.
    msg_set_catalogue(&catalogue_);
    EXPECT_EQ(lookup(zazo_vmgeterr, 12), u"Message number 0801841A");
}

TEST_F(MessageLookup, CatalogueTextsAndPrefixes)
{
    catalogue_.add(zazo_errcrefil, u"cannot create the file");
    msg_set_catalogue(&catalogue_);
    EXPECT_EQ(lookup(zazo_errcrefil, 1), u"cannot create the file");
    EXPECT_EQ(lookup(zazo_errcrefil, 4), u"-E, cannot create the file");
    EXPECT_EQ(lookup(zazo_errcrefil, 8), u"-LUMORA, cannot create the file");
    EXPECT_EQ(lookup(zazo_errcrefil, 12), u"-LUMORA-E, cannot create the file");
    // The severity letter is the value's, whatever severity the catalogue was filled under.
    EXPECT_EQ(lookup(cond_without_severity(zazo_errcrefil) | cond_severity_info, 4), u"-I, cannot create the file");
    msg_set_application(2, 3);
    EXPECT_EQ(lookup(zazo_errcrefil, 12), u"-KELMPROOF-E, cannot create the file");
    // A text that fills the capacity exactly keeps its end cut by the prefix; a prefix that does not
    // fit at all leaves the text alone.
    EXPECT_EQ(lookup(zazo_errcrefil, 4, 22), u"-E, cannot create the ");
    EXPECT_EQ(lookup(zazo_errcrefil, 12, 5), u"canno");
    // The descriptor forms.
    String_desc wide(dsc_type_w);
    EXPECT_EQ(str_w(*msg_get_text_w(zazo_errcrefil, &wide, 1)), u"cannot create the file");
    EXPECT_EQ(str_w(msg_make_text_w(zazo_errcrefil, 4)), u"-E, cannot create the file");
    catalogue_.add(zazo_errwrifil, u"\u00e9crire \u20ac");
    String_desc narrow;
    EXPECT_EQ(str_n(*msg_get_text(zazo_errwrifil, &narrow, 1)),
              "\xE9"
              "crire \x80");
    char chars[4];
    std::uint16_t length = 0;
    fao_msg_text_chars(&length, zazo_errwrifil, chars, 4);
    EXPECT_EQ(std::string(chars, length),
              "\xE9"
              "cri");
}

Cond_value hook_text(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity)
{
    if (value == rms_fnf) {
        // Claims more units than it may write: the lookup must not believe it.
        for (std::int32_t i = 0; i < capacity; ++i) {
            buffer[i] = u'h';
        }
        *length = 0xFFFF;
        return 1;
    }
    return 0;
}

TEST_F(MessageLookup, HookDecidesBeforeTheCatalogue)
{
    catalogue_.add(rms_fnf, u"from the catalogue");
    msg_set_catalogue(&catalogue_);
    msg_set_lookup_hook(hook_text);
    EXPECT_EQ(lookup(rms_fnf, 1, 3), u"hhh");
    // An even status sends the value to the fallback even when the catalogue would know it.
    catalogue_.add(rms_eof, u"end of file");
    EXPECT_EQ(lookup(rms_eof, 1), u"Message number 0001827A");
}

TEST_F(MessageLookup, CodeFromKey)
{
    Cond_value value = 7;
    const String_desc key = view_w(u"zazo_vmgeterr");
    EXPECT_EQ(msg_code_from_key(&key, &value), 0);  // no key index yet
    msg_set_catalogue(&catalogue_);
    ASSERT_EQ(msg_code_from_key(&key, &value), 1);
    EXPECT_EQ(value, 0x08018418U);
    const std::pair<std::u16string, Cond_value> found[] = {
        {u"rms__fnf", 0x00018290},
        {u"tqm_adobe_cmm", 0x08068018},
        {u"cxfm_msg_8010", 0x08078010},
    };
    for (const auto& [text, expected] : found) {
        const String_desc k = view_w(text);
        EXPECT_EQ(msg_code_from_key(&k, &value), 1) << text_test::hex_w(text);
        EXPECT_EQ(value, expected);
    }
    value = 7;
    const std::u16string long_key = u"zazo_" + std::u16string(252, u'a');
    for (const std::u16string& text :
         {std::u16string(u"zazo_VMGETERR"), std::u16string(u"zazovmgeterr"), std::u16string(u"zazo_vmgeterr "),
          std::u16string(u"zazo_nosuchkey"), std::u16string(u""), long_key}) {
        const String_desc k = view_w(text);
        EXPECT_EQ(msg_code_from_key(&k, &value), 0);
    }
    EXPECT_EQ(value, 7U);
}

TEST_F(MessageLookup, StripPrefix)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"-LUMORA-E, cannot create", u"cannot create"},
        {u"  \t-KELMCXF-W,   spaced", u"spaced"},
        {u"-LUMORA-plain", u"plain"},
        {u"first line -LUMORA-E,\r\n second", u"first line second"},
        {u"-LUMORA-E, one -KELMSPOT-I, two", u"one two"},
        {u"no prefix - here", u"no prefix - here"},
        {u"-LUMORA-", u""},
    };
    for (const auto& [input, expected] : cases) {
        String_desc text = owned_w(input);
        msg_strip_prefix(&text);
        EXPECT_EQ(str_w(text), expected) << text_test::hex_w(input);
    }
}

TEST_F(MessageLookup, Settings)
{
    EXPECT_FALSE(msg_is_loaded());
    msg_set_loaded(true);
    EXPECT_TRUE(msg_is_loaded());
    const String_desc code = view_w(u"DEU");
    msg_set_language(&code);
    EXPECT_EQ(str_w(msg_get_language()), u"deu");
    msg_set_application(6, 8);
    EXPECT_EQ(msg_get_application(), 6U);
    EXPECT_EQ(msg_get_edition(), 8U);
    msg_set_application(7, 9);
    EXPECT_EQ(msg_get_application(), 0U);
    EXPECT_EQ(msg_get_edition(), 0U);
    EXPECT_STREQ(msg_application_name(7), "");
}

// ---- Message vectors.

class MessageVector : public MessageLookup {
protected:
    void SetUp() override
    {
        catalogue_.add(ss_accvio, u"access violation at !XL");
        catalogue_.add(rms_fnf, u"file !AZ not found");
        catalogue_.add(zazo_errcrefil, u"cannot create !AZ (!UL)");
        catalogue_.add(zazo_copyright, u"");
        msg_set_catalogue(&catalogue_);
    }
};

TEST_F(MessageVector, WalksMessagesAndTheirArguments)
{
    String_desc out;
    const std::array<Fao_slot, 1> empty_vector = {0};
    msg_format_vector(&out, empty_vector);
    EXPECT_EQ(str_n(out), "");
    msg_format_vector(&out, {});
    EXPECT_EQ(str_n(out), "");

    const auto vector = fao_slots(8, zazo_errcrefil, 2, "a.txt", 5, rms_fnf, "b.txt", zazo_copyright, 0);
    msg_format_vector(&out, vector);
    EXPECT_EQ(str_n(out), "cannot create a.txt (5)\nfile b.txt not found");
    // A system message reads the slots after it without consuming them.
    const auto system = fao_slots(2, ss_accvio, 0x1234);
    msg_format_vector(&out, system);
    EXPECT_EQ(str_n(out), "access violation at 00001234\nMessage number 00001234");
}

TEST_F(MessageVector, CountsNeverRunPastTheSlots)
{
    String_desc out;
    // The head claims more slots than there are; a message claims more arguments than remain.
    const auto vector = fao_slots(200, zazo_errcrefil, 99, "x");
    msg_format_vector(&out, vector);
    EXPECT_EQ(str_n(out), "cannot create x (!UL)");
    // No count at all: the message formats with zero arguments (empty texts and zeros).
    const auto bare = fao_slots(1, zazo_errcrefil);
    msg_format_vector(&out, bare);
    EXPECT_EQ(str_n(out), "cannot create  (0)");
    // A file-service message at the end has no argument left.
    const auto last = fao_slots(1, rms_fnf);
    msg_format_vector(&out, last);
    EXPECT_EQ(str_n(out), "file !AZ not found");
}

TEST_F(MessageVector, WideVectorsCarryTheirFlags)
{
    String_desc out(dsc_type_w);
    const auto vector = fao_slots((12U << 16) | 5U, zazo_errcrefil, 2, u"w", 1, rms_fnf);
    msg_format_vector_w(&out, vector);
    // Each text gets the prefix of the vector's flags; a 16-bit text reads 16-bit arguments.
    EXPECT_EQ(str_w(out), u"-LUMORA-E, cannot create w (1)\n-LUMORA-E, file !AZ not found");
}

}  // namespace
