// The data folders' companions: ISO 8859-1 texts, the enciphered base64 form, the local time stamp
// with its offset, and linked queues.
#include "rtl/system/text_storage.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/text_shape.h"
#include "registry_fixture.h"
#include "rtl/system/link_queue.h"
#include "rtl/system/local_time_text.h"

namespace {

using namespace reg_test;

// Checks stored-text encoding, narrow-text conversion, local time stamps and linked queues, each
// against values worked out by hand. The encoding test first compares fixed pairs, then
// round-trips generated texts and checks length, padding and alphabet. The other tests feed
// malformed or unconvertible input, time zones set through the environment, and queue entries on
// the stack. No test depends on state left by another.
TEST(Text_storage, Base64urlRoundTripsAndKeepsItsForm)
{
    // Known encodings pin the cipher's constants and the alphabet; a round trip alone would not.
    const std::pair<std::u16string, std::u16string> known[] = {
        {u"abcd", u"uFiNpW=="},
        {u"Lumora", u"lXQIduFh"},
        {u"\u00e4\u00f6\u00fc\u20ac", u"Pf02dV=="},
        {u"", u""},
    };
    for (const auto& [text, encoded] : known) {
        W out;
        text_encode_base64url(&W(text), &out);
        EXPECT_EQ(text_of(out.d), encoded);
        W back;
        text_decode_base64url(&out, &back);
        EXPECT_EQ(text_of(back.d), text);
    }
    // Forty lengths cover each remainder modulo 3 many times, so no padding, one sign and two
    // signs all occur.
    for (std::size_t length = 1; length <= 40; ++length) {
        std::u16string text;
        for (std::size_t i = 0; i < length; ++i) {
            // The offsets stay within 0 to 94, so the text runs through printable ASCII from space
            // to tilde and survives any ANSI code page.
            text.push_back(static_cast<char16_t>(u' ' + (i * 7) % 95));
        }
        W out;
        text_encode_base64url(&W(text), &out);
        const std::u16string encoded = text_of(out.d);
        EXPECT_EQ(encoded.size(), (length + 2) / 3 * 4);
        // Length 4 gives (3 - 1) % 3 = 2 signs. The outer modulo turns the 3 that length 6 would
        // give into 0.
        const std::size_t pads = (3 - length % 3) % 3;
        // Finding the first sign exactly here also proves that none stands earlier in the text.
        EXPECT_EQ(encoded.find(u'='), pads == 0 ? std::u16string::npos : encoded.size() - pads);
        EXPECT_EQ(encoded.find_first_of(u"+/"), std::u16string::npos);
        W back;
        text_decode_base64url(&out, &back);
        EXPECT_EQ(text_of(back.d), text);
    }
}

TEST(Text_storage, DecodingAnyTextIsSafe)
{
    for (const std::u16string text : {u"=", u"==", u"a", u"ab=", u"!!!!", u"====", u"abcde", u"\u4e2d\u6587xx"}) {
        W out;
        text_decode_base64url(&W(text), &out);
        // Only whole groups of four yield bytes: "ab=" may give none, and "abcde" at most three.
        EXPECT_LE(text_of(out.d).size(), text.size() / 4 * 3);
    }
}

TEST(Text_storage, Latin1AndAnsi)
{
    N out("unchanged");
    EXPECT_EQ(text_ansi_to_latin1_n(&N("caf\xE9 \xFF"), &out), 1);
    EXPECT_EQ(bytes_of(out.d), "caf\xE9 \xFF");
    // The failed call must leave the previous result in place, which the next line checks.
    EXPECT_EQ(text_ansi_to_latin1_n(&N("5 \x80"), &out), 0);  // the euro sign is beyond U+00FF
    EXPECT_EQ(bytes_of(out.d), "caf\xE9 \xFF");
    // Without a target the call only tells whether the text can be converted.
    EXPECT_EQ(text_ansi_to_latin1_n(&N("plain"), nullptr), 1);

    EXPECT_EQ(text_latin1_to_ansi_n(&N("caf\xE9 \x80"), &out), 1);
    EXPECT_EQ(bytes_of(out.d), "caf\xE9 ?");  // U+0080 has no ANSI character
}

TEST(Local_time_text, IsoTimeCarriesTheZonesOffset)
{
    // POSIX zone strings count westward, so XYZ-2 lies two hours east of UTC and its offset is
    // written with a plus.
    const std::pair<const char*, const char*> zones[] = {
        {"XYZ-2", "+02:00"},
        {"ABC+3:30", "-03:30"},
        {"UTC0", "+00:00"},
    };
    for (const auto& [zone, offset] : zones) {
        Scoped_env tz("TZ", zone);
        W out;
        os_iso_time_with_offset(&out);
        const std::u16string text = text_of(out.d);
        // The clock moves on, so only the form of date and time is compared, while the offset must
        // match.
        EXPECT_TRUE(test_support::has_shape(std::string(text.begin(), text.end()),
                                            std::string("9999-99-99T99:99:99") + offset));
    }
}

TEST(Link_queue, InsertAndRemoveReportTheQueuesState)
{
    Queue_entry header;
    Queue_entry first;
    Queue_entry second;
    queue_init(&header);
    Queue_entry* removed = nullptr;
    // Removal answers 2 for an empty queue, 0 while entries remain and 1 when it took the last
    // one.
    EXPECT_EQ(queue_remove(&header, &removed), 2);
    EXPECT_EQ(removed, nullptr);

    // The second argument is the predecessor. The result is 0 if the queue was empty before,
    // otherwise 1.
    EXPECT_EQ(queue_insert(&first, &header), 0);
    EXPECT_EQ(queue_insert(&second, &first), 1);
    EXPECT_EQ(header.forward, &first);
    EXPECT_EQ(first.forward, &second);
    EXPECT_EQ(second.forward, &header);
    EXPECT_EQ(header.backward, &second);

    EXPECT_EQ(queue_remove(&first, &removed), 0);
    EXPECT_EQ(removed, &first);
    EXPECT_EQ(header.forward, &second);
    EXPECT_EQ(second.backward, &header);
    EXPECT_EQ(queue_remove(&second, &removed), 1);
    EXPECT_EQ(removed, &second);
    // An empty queue is a header whose two links point to itself.
    EXPECT_EQ(header.forward, &header);
    EXPECT_EQ(header.backward, &header);
}

}  // namespace
