// The production-system URL template: percent-encoding and placeholder expansion.
#include "plugin/jmf_url.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/tests/jmf_fake_host.h"
#include "plugin/tests/wide_desc.h"

namespace {

// Follows a job's values into a server URL in three layers. The first test pins the byte escapes,
// the second feeds ready-made values through a template, and the third has the page lists gathered
// from the stamps of a fake document. The later expectations rest on the escapes of the first: a
// page list 1,4 shows up in the URL as 1%2c4.
TEST(JmfPercentEncode, KeepsUnreservedBytesAndWritesTwoDigitsForEveryOther)
{
    struct Case {
        std::string value;
        std::string encoded;
    };
    const Case cases[] = {
        {"Az09-._", "Az09-._"},
        {"a b,c", "a%20b%2cc"},
        {"\xE4\x05\x7F/~", "%e4%05%7f%2f%7e"},
        {"", ""},
    };
    for (const auto& c : cases) {
        String_desc value;
        dsc_view_buf_n(&value, c.value.data(), c.value.size());
        String_desc out;
        EXPECT_EQ(jmf_percent_encode(&value, &out), 1);
        // An empty result may come with a null text pointer, and a std::string must not be built
        // from null, so an empty literal takes its place.
        EXPECT_EQ(std::string(out.text_n() == nullptr ? "" : out.text_n(), dsc_length_n(&out)), c.encoded);
    }
    // 16-bit values go through their ANSI form.
    const String_desc wide = w(u"M\u00fcller \u20ac");
    String_desc out(dsc_type_w);
    jmf_percent_encode_w(&wide, &out);
    // In Windows-1252 the u umlaut is the single byte FC and the euro sign 80, so each gives one
    // escape; UTF-8 would give two and three.
    EXPECT_EQ(units(out), u"M%fcller%20%80");
}

TEST(JmfExpandTemplate, FillsThePlaceholdersAndKeepsEverythingElse)
{
    const String_desc file = w(u"C:\\Proofs\\job 1.pdf");
    const String_desc computer = w(u"WS-07");
    const String_desc user = w(u"Anna Berg");
    const String_desc approved = w(u"2,5");
    const String_desc rejected = w(u"");
    const String_desc approved_but = w(u"1");
    // Holds pointers, so the six descriptors must outlive it. The empty rejected list makes
    // {reject} vanish without a trace.
    const Jmf_url_values values{&file, &computer, &user, &approved, &rejected, &approved_but};
    struct Case {
        std::u16string url_template;
        std::u16string expanded;
    };
    const Case cases[] = {
        {u"http://prod/jmf", u"http://prod/jmf"},
        {u"http://prod/jmf?user={username}&x=1", u"http://prod/jmf?user=Anna%20Berg&x=1"},
        {u"{release}|{reject}|{release_but}", u"2%2c5||1"},
        {u"f={lumorafilename}&c={computername}", u"f=C%3a%5cProofs%5cjob%201.pdf&c=WS-07"},
        {u"u={UserName}", u"u={UserName}"},                     // letter case counts
        {u"a{unknown}b{username}", u"a{unknown}bAnna%20Berg"},  // other brace text stays
        {u"a{username", u"a{username"},                         // no closing brace
        {u"a}b{user{username}}", u"a}b{userAnna%20Berg}"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url_template.begin(), c.url_template.end()));
        const String_desc url_template = w(c.url_template);
        // Starts with text, so an expansion that appended, or that skipped the output for an empty
        // template, would fail.
        String_desc out = w(u"old");
        jmf_expand_template(&url_template, values, &out);
        EXPECT_EQ(units(out), c.expanded);
    }
}

TEST(JmfExpandServerUrl, TakesThePageListsFromTheDocument)
{
    jmf_fake::Fake_host host;
    // Page indexes count from 0 and the URL from 1: accept stamps on 0 and 3 become 1,4.
    host.add(0, "Stamp", "Kelm_Lumora_Accept", "ok");
    host.add(1, "Stamp", "Kelm_Lumora_Rejected", "no");
    host.add(2, "Text", "", "note");
    host.add(2, "Stamp", "Kelm_Lumora_Accept_But", "ok but");
    host.add(3, "Stamp", "Kelm_Lumora_Accept", "ok");
    const String_desc url_template = w(u"http://p/?ok={release}&no={reject}&but={release_but}&u={username}");
    const String_desc path = w(u"x.pdf");
    const String_desc computer = w(u"c");
    const String_desc user = w(u"u");
    String_desc out(dsc_type_w);
    jmf_expand_server_url(host.doc(), &url_template, &path, &computer, &user, &out);
    EXPECT_EQ(units(out), u"http://p/?ok=1%2c4&no=2&but=3&u=u");
    EXPECT_EQ(host.world().pages_acquired, 0);
    EXPECT_EQ(host.world().frames_open, 0);
}

}  // namespace
