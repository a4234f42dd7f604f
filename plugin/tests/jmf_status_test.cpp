// The status message: collecting annotations, the JMF tree, the answer, and the send command against
// a real server on 127.0.0.1.
#include "plugin/jmf_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/http_client.h"
#include "plugin/jmf_text.h"
#include "plugin/tests/jmf_fake_host.h"
#include "plugin/tests/wide_desc.h"
#include "rtl/system/xml/xml_element.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_certificates.h"
#include "tests/support/text_shape.h"
#include "win/files.h"

namespace {

using jmf_fake::Fake_host;
using jmf_fake::Value;
using lumora_test::Http_reply;
using lumora_test::Http_request;
using lumora_test::Http_test_server;

String_desc n(const std::string& bytes)
{
    String_desc d;
    if (!bytes.empty()) dsc_make_long_n(&d, bytes.data(), bytes.size());
    return d;
}

std::string ascii(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

class Test_source final : public Jmf_status_source {
public:
    bool is_approved = false;
    std::int32_t gamut = 95;
    std::int32_t minimum = 80;
    float difference = 2.0F;
    float tolerance = 12.0F;
    std::u16string monitor = u"The monitor's profile is OK.";
    std::u16string url;

    void approval_name(Stamp_kind kind, String_desc* out) const override
    {
        const char16_t* names[] = {u"", u"release", u"reject", u"approved_with_comments"};
        dsc_assign_cstr_w(out, names[kind >= 0 && kind <= 3 ? kind : 0]);
    }
    bool approved() const override { return is_approved; }
    std::int32_t measured_gamut() const override { return gamut; }
    std::int32_t minimum_gamut() const override { return minimum; }
    float largest_difference() const override { return difference; }
    float difference_tolerance() const override { return tolerance; }
    void monitor_state_line(String_desc* out) const override { dsc_assign_cstr_w(out, monitor.c_str()); }
    void server_url_template(host_abi::Doc, String_desc* out) const override { dsc_assign_cstr_w(out, url.c_str()); }
};

// ---- Reading the built message back.

std::u16string attribute(const Xml_element& element, const char16_t* name)
{
    String_desc key = w(name);
    String_desc value(dsc_type_w);
    element.get_attribute(&key, &value);
    return units(value);
}

std::vector<const Xml_element*> children(const Xml_element& parent, const char16_t* name)
{
    std::vector<const Xml_element*> out;
    for (std::int32_t i = 0; i < parent.child_count(); ++i) {
        if (units(parent.child_at(i)->name) == name) out.push_back(parent.child_at(i));
    }
    return out;
}

struct Built {
    std::u16string text;
    Xml_document document;
    const Xml_element* notification = nullptr;
};

void build(const Test_source& source, Fake_host& host, Built& out)
{
    String_desc text(dsc_type_w);
    ASSERT_EQ(jmf_build_status(source, host.doc(), &text), 1);
    out.text = units(text);
    ASSERT_EQ(out.document.parse_text(&text, nullptr), 1);
    const auto signals = children(out.document.root, u"Signal");
    ASSERT_EQ(signals.size(), 1U);
    const auto notifications = children(*signals[0], u"Notification");
    ASSERT_EQ(notifications.size(), 1U);
    out.notification = notifications[0];
    EXPECT_EQ(host.world().frames_open, 0);
    EXPECT_EQ(host.world().pages_acquired, 0);
}

void stamp(Fake_host& host, int page, const char* name, const std::string& contents)
{
    host.add(page, "Stamp", name, contents, "Reviewer", {10, 20.5, 110, -5.25}).entries["CSFeedback"] =
        Value::boolean(false);
}

TEST(JmfBuild, OneMilestonePerPageWithThePageCountsAndTheStatusOfEachPage)
{
    Fake_host host;
    stamp(host, 0, "Kelm_Lumora_Accept", "Approved by Anna");
    host.add(0, "Popup", "", "never reported");
    host.add(0, "Text", "", "see margin", "Bob", {1, 2, 3, 4});
    stamp(host, 1, "Kelm_Lumora_Accept", "ok");
    stamp(host, 2, "Kelm_Lumora_Rejected", "too red");
    host.add(2, "Link", "", "not reported");
    Test_source source;
    Built built;
    build(source, host, built);
    EXPECT_EQ(built.text.substr(0, 40), u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");

    const Xml_element& jmf = built.document.root;
    EXPECT_EQ(units(jmf.name), u"JMF");
    EXPECT_TRUE(test_support::is_enclosed_line(ascii(attribute(jmf, u"SenderID")), "Lumora Workstation (", ")"));
    EXPECT_TRUE(test_support::starts_with_shape(ascii(attribute(jmf, u"TimeStamp")), "9999-99-99T"));
    EXPECT_EQ(attribute(jmf, u"Version"), u"1.1");
    EXPECT_EQ(attribute(jmf, u"xmlns:Vrk"), u"VrkJobticketSchemaURI");
    const Xml_element& signal = *children(jmf, u"Signal")[0];
    EXPECT_TRUE(test_support::is_upper_hex_after(ascii(attribute(signal, u"ID")), "S"));
    EXPECT_EQ(attribute(signal, u"Type"), u"Notification");
    EXPECT_EQ(attribute(*built.notification, u"Class"), u"Event");
    EXPECT_EQ(attribute(*built.notification, u"Type"), u"Milestone");

    const auto comments = children(*built.notification, u"Comment");
    ASSERT_EQ(comments.size(), 2U);
    EXPECT_EQ(units(comments[0]->text),
              u"This document has 3 pages, 2 times state 'Approved', 1 times state "
              u"'Rejected', 0 times state 'Approved but...'.");
    EXPECT_EQ(units(comments[1]->text), u"The monitor's profile is OK.");

    const auto milestones = children(*built.notification, u"Milestone");
    ASSERT_EQ(milestones.size(), 3U);
    const char16_t* statuses[] = {u"release", u"release", u"reject"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(attribute(*milestones[i], u"MilestoneType"), u"PageApproved");
        EXPECT_EQ(attribute(*milestones[i], u"Vrk:JobPartID"), std::u16string(1, static_cast<char16_t>(u'1' + i)));
        EXPECT_EQ(attribute(*milestones[i], u"Vrk:Status"), statuses[i]);
    }
    const auto first = children(*milestones[0], u"Vrk:ApprovalAnnotation");
    ASSERT_EQ(first.size(), 2U);  // the stamp, then the note; no Popup
    EXPECT_EQ(units(first[0]->text), u"Approved by Anna");
    EXPECT_EQ(attribute(*first[0], u"Type"), u"Stamp");
    EXPECT_EQ(attribute(*first[0], u"rect"), u"10.00 20.50 110.00 -5.25");
    EXPECT_EQ(attribute(*first[0], u"title"), u"Reviewer");
    EXPECT_EQ(attribute(*first[1], u"Type"), u"Text");
    EXPECT_EQ(attribute(*first[1], u"title"), u"Bob");
    EXPECT_EQ(children(*milestones[2], u"Vrk:ApprovalAnnotation").size(), 1U);  // no Link
}

TEST(JmfBuild, TextsKeepTheirCharactersWithoutWhatXmlCannotCarry)
{
    Fake_host host;
    // Contents in UTF-16BE: U+00DC, a control character, U+6F22, and U+1F600 as a surrogate pair.
    const std::string utf16be("\xFE\xFF\x00\xDC\x00\x01\x6F\x22\xD8\x3D\xDE\x00", 12);
    host.add(0, "Stamp", "Kelm_Lumora_Accept_But", utf16be, "Anna\x02 B\xE9rg");
    host.add(0, "Text", "", "");  // a note without Contents: reported empty, under its page
    stamp(host, 1, "Kelm_Lumora_Accept", "ok");
    Test_source source;
    Built built;
    build(source, host, built);
    const auto milestones = children(*built.notification, u"Milestone");
    ASSERT_EQ(milestones.size(), 2U);
    EXPECT_EQ(attribute(*milestones[0], u"Vrk:Status"), u"approved_with_comments");
    const auto annotations = children(*milestones[0], u"Vrk:ApprovalAnnotation");
    ASSERT_EQ(annotations.size(), 2U);
    EXPECT_EQ(units(annotations[0]->text), u"\u00DC\u6F22\U0001F600");
    EXPECT_EQ(attribute(*annotations[0], u"title"), u"Anna B\u00E9rg");
    EXPECT_EQ(units(annotations[1]->text), u"");
    EXPECT_EQ(attribute(*annotations[1], u"Type"), u"");
    EXPECT_EQ(attribute(*annotations[1], u"rect"), u"0.00 0.00 0.00 0.00");

    // On the wire the pair is one four-byte UTF-8 sequence.
    const String_desc text = w(built.text);
    const std::string wire = jmf_utf8(&text);
    EXPECT_NE(wire.find("\xC3\x9C\xE6\xBC\xA2\xF0\x9F\x98\x80"), std::string::npos);
}

TEST(JmfBuild, APageWithoutRecordsDoesNotHoldBackThePagesAfterIt)
{
    Fake_host host;
    stamp(host, 0, "Kelm_Lumora_Accept", "one");
    host.add(1, "Link", "", "");
    stamp(host, 2, "Kelm_Lumora_Rejected", "three");
    stamp(host, 3, "Kelm_Lumora_Accept", "four");
    Test_source source;
    Built built;
    build(source, host, built);
    const auto milestones = children(*built.notification, u"Milestone");
    ASSERT_EQ(milestones.size(), 3U);
    const char16_t* pages[] = {u"1", u"3", u"4"};
    const char16_t* texts[] = {u"one", u"three", u"four"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(attribute(*milestones[i], u"Vrk:JobPartID"), pages[i]);
        const auto annotations = children(*milestones[i], u"Vrk:ApprovalAnnotation");
        ASSERT_EQ(annotations.size(), 1U);
        EXPECT_EQ(units(annotations[0]->text), texts[i]);
    }
}

TEST(JmfBuild, TheStateCommentFollowsTheEvaluation)
{
    struct Case {
        bool approved;
        std::int32_t gamut;
        float difference;
        std::u16string comment;
    };
    const std::u16string gamut_failed = u"   Profile match (monitor/print profile): Failed specified minimum!";
    const std::u16string tolerance = u"The tolerance of dE has been exceeded!";
    const Case cases[] = {
        {false, 79, 1.0F, gamut_failed}, {false, 79, 20.0F, gamut_failed}, {false, 80, 12.5F, tolerance},
        {false, 80, 12.0F, u"monitor"},  {true, 10, 50.0F, u"monitor"},
    };
    Fake_host host;
    stamp(host, 0, "Kelm_Lumora_Accept", "ok");
    for (const auto& c : cases) {
        Test_source source;
        source.is_approved = c.approved;
        source.gamut = c.gamut;
        source.difference = c.difference;
        source.monitor = u"monitor";
        Built built;
        build(source, host, built);
        const auto comments = children(*built.notification, u"Comment");
        ASSERT_EQ(comments.size(), 2U);
        EXPECT_EQ(units(comments[1]->text), c.comment);
    }
}

TEST(JmfBuild, NothingIsBuiltWithoutADocument)
{
    Fake_host host;
    Test_source source;
    String_desc out = w(u"unchanged");
    EXPECT_EQ(jmf_build_status(source, nullptr, &out), 0);
    EXPECT_EQ(units(out), u"unchanged");
}

// ---- Answers.

// A refusal is a return code other than 0 or a notification of class Error or Fatal; an error class
// is named as the server wrote it, any other refusal by the words for a return code.
TEST(JmfParseResponse, NamesEveryRefusalByItsClassOrItsReturnCode)
{
    struct Case {
        std::string answer;
        std::u16string text;
    };
    const Case cases[] = {
        {"<JMF><Response ReturnCode=\"5\"><Notification Class=\"Error\"><Comment>Unknown job</Comment>"
         "</Notification></Response></JMF>",
         u"Error = 5\n\nUnknown job"},
        {"<JMF><Response/><Response ReturnCode=\"7\"><Notification/><Notification Class=\"ERROR\"/>"
         "</Response></JMF>",
         u"ERROR = 7"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><JMF><Response ReturnCode=\"1\"><Notification Class=\"error\">"
         "<Comment>Gr\xC3\xBC\xC3\x9F"
         "e</Comment></Notification></Response></JMF>",
         u"error = 1\n\nGr\u00fc\u00dfe"},
        // The server is the one the proof names: its texts are shown with their line breaks marked.
        {"<JMF><Response ReturnCode=\"5&#13;&#10;OK\"><Notification Class=\"Error\"><Comment>Sent&#13;&#10;"
         "Status : delivered&#9;</Comment></Notification></Response></JMF>",
         u"Error = 5\u240D\u240AOK\n\nSent\u240D\u240AStatus : delivered "},
        {"<JMF><Response ReturnCode=\"0\"><Notification Class=\"Event\"/></Response></JMF>", u""},
        {"<JMF><Response ReturnCode=\"0\"><Notification Class=\"Warning\"><Comment>x</Comment></Notification>"
         "</Response></JMF>",
         u""},
        {"<JMF><Response ReturnCode=\"0\"><Notification Class=\"Information\"/></Response></JMF>", u""},
        {"<JMF><Response ReturnCode=\"0\"/></JMF>", u""},
        {"<JMF><Response ReturnCode=\"0\"><Notification Class=\"Error\"/></Response></JMF>", u"Error = 0"},
        {"<JMF><Response ReturnCode=\"5\"><Notification Class=\"FATAL\"><Comment>Job unknown</Comment>"
         "</Notification></Response></JMF>",
         u"FATAL = 5\n\nJob unknown"},
        {"<JMF><Response ReturnCode=\"6\"/></JMF>", u"Return code = 6"},
        {"<JMF><Response ReturnCode=\"6\"><Notification Class=\"Warning\"><Comment>Job held</Comment>"
         "</Notification></Response></JMF>",
         u"Return code = 6\n\nJob held"},
        // Zero as an integer may be written with a sign, leading zeros and white space around it;
        // anything else is no zero.
        {"<JMF><Response ReturnCode=\" +00&#9;\"/><Response ReturnCode=\"6\"/></JMF>", u""},
        {"<JMF><Response ReturnCode=\"-0\"/></JMF>", u""},
        {"<JMF><Response ReturnCode=\"\"/></JMF>", u"Return code = "},
        {"<JMF><Response ReturnCode=\" + \"/></JMF>", u"Return code =  + "},
        {"<JMF><Response ReturnCode=\"0x0\"/></JMF>", u"Return code = 0x0"},
        {"<JMF><Response ReturnCode=\"0 0\"/></JMF>", u"Return code = 0 0"},
        {"<JMF><Response ReturnCode=\"\u00D8\"/></JMF>", u"Return code = \u00D8"},
        // An answer without a Response says nothing of a refusal.
        {"<JMF/>", u""},
        {"<html><body>Thank you</body></html>", u""},
        // Elements are known by namespace: JMF's under any prefix or as the default, or none at all.
        {"<jdf:JMF xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\"><jdf:Response ReturnCode=\"6\"><jdf:Notification "
         "Class=\"Error\"><jdf:Comment>Job unknown</jdf:Comment></jdf:Notification></jdf:Response></jdf:JMF>",
         u"Error = 6\n\nJob unknown"},
        {"<jdf:JMF xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\"><jdf:Response ReturnCode=\"0\"/></jdf:JMF>", u""},
        {"<JMF><j:Response xmlns:j=\"http://www.CIP4.org/JDFSchema_1_1\" ReturnCode=\"6\"><Notification "
         "xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" Class=\"Fatal\"/></j:Response></JMF>",
         u"Fatal = 6"},
        // The root may be the answer itself, and an Acknowledge is judged as a Response is.
        {"<Response xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"R1\" ReturnCode=\"6\"/>", u"Return code = 6"},
        {"<Response xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"R1\" ReturnCode=\"0\"/>", u""},
        {"<Acknowledge ReturnCode=\"3\"><Notification Class=\"Error\"><Comment>Press down</Comment></Notification>"
         "</Acknowledge>",
         u"Error = 3\n\nPress down"},
        {"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"><Acknowledge ID=\"A1\" ReturnCode=\"6\"/></JMF>",
         u"Return code = 6"},
        {"<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"><Acknowledge ID=\"A1\" ReturnCode=\"0\"/></JMF>", u""},
        {"<JMF><Response ReturnCode=\"0\"/><Acknowledge ReturnCode=\"0\"/></JMF>", u""},
        {"<JMF><Acknowledge ReturnCode=\"7\"/><Response ReturnCode=\"0\"/></JMF>", u"Return code = 7"},
        {"<JMF><Response ReturnCode=\"5\"/><Acknowledge ReturnCode=\"7\"/></JMF>", u"Return code = 5"},
        // Another namespace's Response, Notification or Comment is no JMF, nor is an undeclared prefix.
        {"<JMF xmlns=\"http://example.org/other\"><Response ReturnCode=\"6\"/></JMF>", u""},
        {"<JMF><o:Response xmlns:o=\"http://example.org/other\" ReturnCode=\"6\"/></JMF>", u""},
        {"<JMF><x:Response ReturnCode=\"6\"/></JMF>", u""},
        {"<JMF><Response ReturnCode=\"0\"><Notification xmlns=\"http://example.org/other\" Class=\"Error\"/>"
         "</Response></JMF>",
         u""},
        {"<JMF><Response ReturnCode=\"5\"><Notification Class=\"Error\"><o:Comment xmlns:o=\"urn:o\">x</o:Comment>"
         "</Notification></Response></JMF>",
         u"Error = 5"},
        // The nearest declaration holds: an empty default namespace brings back elements of none.
        {"<o:JMF xmlns:o=\"urn:o\" xmlns=\"urn:o\"><Response xmlns=\"\" ReturnCode=\"6\"/></o:JMF>",
         u"Return code = 6"},
        {"<JMF xmlns:j=\"http://www.CIP4.org/JDFSchema_1_1\"><a:X xmlns:a=\"urn:a\"/><j:Response "
         "xmlns:j=\"urn:other\" ReturnCode=\"6\"/></JMF>",
         u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const String_desc answer = n(c.answer);
        String_desc out = w(u"old");
        EXPECT_EQ(jmf_parse_response(&out, &answer), 1);
        EXPECT_EQ(units(out), c.text);
    }
    // What does not parse, and Responses none of which has the return code JMF requires, are told
    // apart from an answer without a refusal.
    for (const char* unread :
         {"<JMF><Response ReturnCode=\"5\"><Notification Class=\"Error\">", "Internal Server Error",
          "<JMF><Response><Notification Class=\"Error\"/></Response></JMF>", "<JMF><Response Type=\"Status\"/></JMF>",
          "<Response xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"/>",
          "<JMF><Response ReturnCode=\"0\"/><Acknowledge/></JMF>"}) {
        const String_desc answer = n(unread);
        String_desc out = w(u"old");
        EXPECT_EQ(jmf_parse_response(&out, &answer), 0) << unread;
        EXPECT_EQ(units(out), u"");
    }
    const String_desc nothing = n("");
    String_desc out = w(u"old");
    EXPECT_EQ(jmf_parse_response(&out, &nothing), 1);
    EXPECT_EQ(units(out), u"");
}

const std::u16string answer_too_large =
    u"The production system's answer was larger than 4 MiB and was not read to its end: whether it took the "
    u"message is not known. Check there before sending again.";

TEST(JmfAnswerOutcome, OnlyATakenMessageCountsAndEveryFailureSaysWhy)
{
    const std::string error_answer = "<JMF><Response ReturnCode=\"5\"><Notification Class=\"Error\"/></Response></JMF>";
    struct Case {
        int posted;
        std::uint32_t error;
        std::uint32_t status;
        std::string answer;
        int result;
        std::u16string shown;  // "*": any non-empty text; "*" and more: a text ending in the more
        bool went_out_unanswered = false;
    };
    const Case cases[] = {
        {1, 0, 200, "<JMF><Response ReturnCode=\"0\"/></JMF>", 1, u""},
        {1, 0, 204, "", 1, u""},
        // An answer that cannot be read is no word that the message was taken: the system's text
        // for an answer that could not be parsed, then the answer.
        {1, 0, 200, "not XML at all", 0, u"*\n\nnot XML at all"},
        {1, 0, 200, "<JMF><Response ReturnCode=\"6\"><Notification Cl", 0,
         u"*\n\n<JMF><Response ReturnCode=\"6\"><Notification Cl"},
        {1, 0, 200, error_answer, 0, u"Error = 5"},
        {1, 0, 200, "<JMF><Response ReturnCode=\"6\"/></JMF>", 0, u"Return code = 6"},
        {1, 0, 200, "<JMF><Response/></JMF>", 0, u"*\n\n<JMF><Response/></JMF>"},
        {1, 0, 500, error_answer, 0, u"Error = 5"},
        {1, 0, 500, "boom \xE4", 0, u"HTTP status 500\n\nboom \u00e4"},
        {1, 0, 500, "boom\r\n\x07\x1b[0m", 0, u"HTTP status 500\n\nboom\u240D\u240A\u2407\u241B[0m"},
        {1, 0, 500, "boom \xE2\x80\xAEkcatta", 0, u"HTTP status 500\n\nboom \uFFFDkcatta"},  // U+202E
        {0, 12029, 0, "cut\nshort", 0, u"cut\u240Ashort"},
        {1, 0, 302, "", 0, u"HTTP status 302"},
        {0, 12029, 0, "", 0, u"*"},
        // A message that went out and was never answered may have been taken: the reviewer is told so,
        // after the cause.
        {0, win::ERROR_HTTP_ANSWER_CUT_OFF, 0, "", 0,
         u"*\n\nThe message went out, but no answer came back: whether the production system took it is not "
         u"known. Check there before sending again.",
         true},
        {0, win::ERROR_INTERNET_TIMEOUT, 0, "", 0, u"*known. Check there before sending again.", true},
        // So may one answered in a content coding the request did not take, which cannot be read.
        {0, win::ERROR_INTERNET_DECODING_FAILED, 200, "", 0,
         u"*\n\nThe message went out, but the production system answered in a content coding (compressed) that "
         u"was not asked for and cannot be read: whether it took the message is not known. Check there before "
         u"sending again.",
         true},
        {0, 12029, 0, "partial answer", 0, u"partial answer"},
        {0, 0, 0, "", 0, u"*"},
        // An answer longer than the client reads: neither its first part's word of delivery nor its
        // refusal is the whole answer.
        {0, win::ERROR_INSUFFICIENT_BUFFER, 200, "<JMF><Response ReturnCode=\"0\"/></JMF>", 0, answer_too_large},
        {0, win::ERROR_INSUFFICIENT_BUFFER, 200, error_answer, 0, answer_too_large},
        {0, win::ERROR_INSUFFICIENT_BUFFER, 500, "<JMF><Resp", 0, answer_too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer + " " + std::to_string(c.status) + " " + std::to_string(c.error));
        const String_desc answer = n(c.answer);
        String_desc shown(dsc_type_w);
        EXPECT_EQ(jmf_answer_outcome(c.posted, c.error, c.status, &answer, c.went_out_unanswered, &shown), c.result);
        if (c.shown == u"*") {
            EXPECT_FALSE(units(shown).empty());
        } else if (c.shown.starts_with(u'*')) {
            EXPECT_TRUE(units(shown).ends_with(c.shown.substr(1)) && units(shown).size() > c.shown.size());
        } else {
            EXPECT_EQ(units(shown), c.shown);
        }
    }
    // A request that ran out of storage is storage running out, not a network error.
    const String_desc none = n("");
    String_desc shown(dsc_type_w);
    EXPECT_THROW(jmf_answer_outcome(0, win::ERROR_NOT_ENOUGH_MEMORY, 0, &none, true, &shown), std::bad_alloc);
}

// ---- The send command.

struct Production_system {
    int status = 200;
    std::string answer = "<JMF><Response ReturnCode=\"0\"><Notification Class=\"Event\"/></Response></JMF>";
};

class JmfTransmit : public ::testing::Test {
protected:
    void SetUp() override
    {
        stamp(host, 0, "Kelm_Lumora_Accept", "fine");
        stamp(host, 1, "Kelm_Lumora_Rejected",
              "Gr\xFC\xDF"
              "e");
        host.world().page_in_view = 1;
        // The viewer's hold on the proof's file: asked only whether the name still leads to the file as
        // it opened it, it answers `held` (nothing: it holds no file of that name).
        win::set_held_file_claim(
            [this](const std::string& posix_path, const win::Attribute_change& change) -> std::optional<win::BOOL> {
                if (change) return std::nullopt;
                held_asked.push_back(posix_path);
                if (at_look) at_look();
                if (held == win::FALSE) win::SetLastError(win::ERROR_SHARING_VIOLATION);
                return held;
            });
    }
    void TearDown() override { win::set_held_file_claim({}); }

    bool marked() { return host.world().pages[1].annotations[0].entries["CSFeedback"].flag; }
    void expect_nothing_marked()
    {
        EXPECT_FALSE(marked());
        EXPECT_EQ(host.world().saves, 0);
        EXPECT_EQ(host.world().undo_clears, 0);
    }
    std::u16string alert_text()
    {
        return host.world().alerts.empty() ? std::u16string() : host.world().alerts.back().message;
    }

    Fake_host host;
    Test_source source;
    std::optional<win::BOOL> held = win::TRUE;
    std::vector<std::string> held_asked;
    // Run at the look, before it answers.
    std::function<void()> at_look;
};

// Whether a TCP connection to that port on this machine is established, as the system lists its
// connections: the client's side of it names the port as its remote one.
bool connected_to(std::uint16_t port)
{
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::size_t colon = remote.find(':');
        if (colon != std::string::npos && std::stoul(remote.substr(colon + 1), nullptr, 16) == port && state == "01") {
            return true;
        }
    }
    return false;
}

Http_reply answer_with(const Production_system& system)
{
    Http_reply reply;
    reply.status = system.status;
    reply.body = system.answer;
    return reply;
}

TEST_F(JmfTransmit, ADeliveredMessageMarksTheStampsEmptiesTheUndoListAndSaves)
{
    Production_system system;
    Http_test_server server([&](const Http_request&) { return answer_with(system); });
    source.url = server.url16("/jmf?file={lumorafilename}&ok={release}&no={reject}");
    jmf_transmit_command(source, host.doc(), "C:\\Proofs\\Job 7.pdf");
    EXPECT_TRUE(host.world().alerts.empty()) << ascii(alert_text());
    EXPECT_TRUE(marked());
    EXPECT_EQ(host.world().saves, 1);
    EXPECT_EQ(host.world().undo_clears, 1);
    EXPECT_EQ(host.world().frames_open, 0);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    const Http_request& r = requests[0];
    EXPECT_EQ(r.target, "/jmf?file=C%3a%5cProofs%5cJob%207.pdf&ok=1&no=2");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("User-Agent"), "Lumora");
    // The body is the message as UTF-8, declaration first.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    ASSERT_EQ(r.body.substr(0, declaration.size()), declaration);
    EXPECT_NE(r.body.find(">Gr\xC3\xBC\xC3\x9F"
                          "e</Vrk:ApprovalAnnotation>"),
              std::string::npos);
    const String_desc body = n(r.body);
    Xml_document received;
    ASSERT_EQ(received.parse_utf8(&body, nullptr), 1);
    EXPECT_EQ(units(received.root.name), u"JMF");
}

TEST_F(JmfTransmit, ASaveThatFailsAfterADeliveredMessageIsShown)
{
    Production_system system;
    Http_test_server server([&](const Http_request&) { return answer_with(system); });
    source.url = server.url16("/jmf");
    // The viewer answering 0, and the viewer raising: both are a document left unsaved.
    for (const bool raises : {false, true}) {
        SCOPED_TRACE(raises);
        host.world().alerts.clear();
        host.world().save_answer = 0;
        host.world().save_raises = raises;
        jmf_transmit_command(source, host.doc(), "C:\\Proofs\\Job 7.pdf");
        EXPECT_TRUE(marked()) << "the verdicts went out: the marks stay for the next save";
        ASSERT_EQ(host.world().alerts.size(), 1U);
        EXPECT_EQ(host.world().alerts[0].title, u"Send Lumora Status to Production System");
        EXPECT_EQ(host.world().alerts[0].message, u"Unable to save file: C:\\Proofs\\Job 7.pdf");
        EXPECT_EQ(host.world().frames_open, 0);
    }
}

TEST_F(JmfTransmit, AJmfErrorIsShownAndNothingIsMarked)
{
    Production_system system;
    system.answer =
        "<JMF><Response ReturnCode=\"5\"><Notification Class=\"Error\"><Comment>Unknown job</Comment>"
        "</Notification></Response></JMF>";
    Http_test_server server([&](const Http_request&) { return answer_with(system); });
    source.url = server.url16("/jmf");
    jmf_transmit_command(source, host.doc(), "job.pdf");
    expect_nothing_marked();
    ASSERT_EQ(host.world().alerts.size(), 1U);
    const auto& alert = host.world().alerts[0];
    EXPECT_EQ(alert.title, u"Send Lumora Status to Production System");
    EXPECT_EQ(alert.message, u"Error = 5\n\nUnknown job");
    EXPECT_EQ(alert.size, 68U);
    EXPECT_EQ(alert.check_flag, 1);
    EXPECT_EQ(alert.button_set, 1);
    EXPECT_EQ(host.world().frames_open, 0);
}

TEST_F(JmfTransmit, AnHttpErrorIsAFailureWhateverTheBody)
{
    Production_system system;
    system.status = 500;
    system.answer = "database unavailable";
    Http_test_server server([&](const Http_request&) { return answer_with(system); });
    // The address carries credentials of the document: they must not reach the reviewer's screen.
    source.url = u"http://operator:s3cret@127.0.0.1:" + server.url16().substr(17);
    jmf_transmit_command(source, host.doc(), "job.pdf");
    expect_nothing_marked();
    EXPECT_EQ(alert_text(), u"HTTP status 500\n\ndatabase unavailable");
}

TEST_F(JmfTransmit, ARedirectedMessageIsDeliveredAtTheNewAddress)
{
    Production_system system;
    Http_test_server target([&](const Http_request&) { return answer_with(system); });
    Http_test_server server([&](const Http_request&) {
        Http_reply reply;
        reply.status = 307;
        reply.headers = {{"Location", target.url("/jmf2")}};
        return reply;
    });
    source.url = server.url16("/jmf");
    jmf_transmit_command(source, host.doc(), "job.pdf");
    EXPECT_TRUE(host.world().alerts.empty()) << ascii(alert_text());
    EXPECT_TRUE(marked());
    ASSERT_EQ(target.requests().size(), 1U);
    EXPECT_EQ(target.requests()[0].body, server.requests().at(0).body);
}

TEST_F(JmfTransmit, NoAnswerAtAllIsShownAsAnError)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(Http_test_server::unused_port()) + "/jmf";
    for (const std::u16string& url :
         {std::u16string(refused.begin(), refused.end()), std::u16string(u"not a url"), std::u16string()}) {
        SCOPED_TRACE(ascii(url));
        host.world().alerts.clear();
        source.url = url;
        jmf_transmit_command(source, host.doc(), "job.pdf");
        expect_nothing_marked();
        ASSERT_EQ(host.world().alerts.size(), 1U);
        EXPECT_FALSE(alert_text().empty());
    }
}

// The last look before the message is posted: a proof file the viewer no longer holds as it opened it
// (replaced, or saved by another session) or whose name it holds no file under gets no verdict; the
// reviewer is told to open it again. Nothing is marked and nothing reaches the production system.
TEST_F(JmfTransmit, OnlyTheFileTheViewerOpenedUnchangedGetsTheVerdicts)
{
    Production_system system;
    Http_test_server server([&](const Http_request&) { return answer_with(system); });
    source.url = server.url16("/jmf");
    const std::u16string replaced =
        u"Nothing was sent: the proof on disk is no longer the version you reviewed (it was replaced, or saved by "
        u"another session, since it was opened). Open it again and review the version now there: "
        u"C:\\Proofs\\Job 7.pdf";
    struct Case {
        const char* what;
        std::optional<win::BOOL> held;
        bool sent;
    };
    const Case cases[] = {
        {"another file, or the file written since", win::FALSE, false},
        {"no file the viewer holds under the name", std::nullopt, false},
        {"the file as the viewer opened it", win::TRUE, true},  // last: it marks the stamps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        held = c.held;
        held_asked.clear();
        host.world().alerts.clear();
        const std::size_t requests = server.requests().size();
        jmf_transmit_command(source, host.doc(), "C:\\Proofs\\Job 7.pdf");
        EXPECT_EQ(held_asked, std::vector<std::string>{"/Proofs/Job 7.pdf"});
        EXPECT_EQ(server.requests().size(), requests + (c.sent ? 1 : 0));
        if (c.sent) {
            EXPECT_TRUE(host.world().alerts.empty()) << ascii(alert_text());
            EXPECT_TRUE(marked());
        } else {
            EXPECT_EQ(alert_text(), replaced);
            expect_nothing_marked();
        }
        EXPECT_EQ(host.world().frames_open, 0);
    }
}

// The last look comes once everything the message waits for is ready: the transfer's libraries
// loaded, the connection to the production system made (for HTTPS, its certificate checked) and not a
// byte of the message written. A proof found changed there stops the message: the production system
// receives nothing of it.
TEST_F(JmfTransmit, TheLastLookComesOnceConnectedRightBeforeTheMessage)
{
    constexpr long day = 24 * 60 * 60;
    const lumora_test::Trusted_test_authority authority("Lumora Test Authority");
    Production_system system;
    for (const bool replaced : {true, false}) {  // the delivered ones last: they mark the stamps
        for (const bool secure : {false, true}) {
            SCOPED_TRACE(std::string(secure ? "HTTPS" : "HTTP") + (replaced ? ", the proof replaced" : ""));
            std::optional<Http_test_server> server;
            const auto answer = [&](const Http_request&) { return answer_with(system); };
            if (secure) {
                server.emplace(answer, authority.issue("IP:127.0.0.1", -day, day));
            } else {
                server.emplace(answer);
            }
            source.url = server->url16("/jmf");
            bool connected_at_look = false;
            std::size_t bytes_at_look = 1;
            at_look = [&] {
                connected_at_look = connected_to(server->port());
                bytes_at_look = server->bytes_received();
            };
            held = replaced ? win::FALSE : win::TRUE;
            held_asked.clear();
            host.world().alerts.clear();
            jmf_transmit_command(source, host.doc(), "C:\\Proofs\\Job 7.pdf");
            EXPECT_EQ(held_asked.size(), 1U);
            EXPECT_TRUE(connected_at_look) << "the look comes once the connection stands";
            EXPECT_EQ(bytes_at_look, 0U) << "the look comes before the message's first byte";
            if (replaced) {
                EXPECT_TRUE(alert_text().starts_with(u"Nothing was sent: the proof on disk is no longer"))
                    << ascii(alert_text());
                expect_nothing_marked();
                EXPECT_EQ(server->bytes_received(), 0U);
                EXPECT_TRUE(server->requests().empty());
            } else {
                EXPECT_TRUE(host.world().alerts.empty()) << ascii(alert_text());
                EXPECT_TRUE(marked());
                EXPECT_EQ(server->requests().size(), 1U);
            }
        }
    }
    at_look = nullptr;
}

// An answer past the most the client reads is no answer: the reviewer learns that what became of the
// message is not known, whatever its first part says. One just within the limit is read and taken.
TEST_F(JmfTransmit, AnAnswerLargerThanTheClientReadsLeavesTheDeliveryUnknown)
{
    const std::string taken = "<JMF><Response ReturnCode=\"0\"/></JMF>";
    for (const std::size_t size : {http_max_answer_bytes + 1, http_max_answer_bytes}) {  // the taken one marks
        SCOPED_TRACE(size);
        Http_test_server server([&](const Http_request&) {
            Http_reply reply;
            reply.body = taken + std::string(size - taken.size(), ' ');
            return reply;
        });
        source.url = server.url16("/jmf");
        host.world().alerts.clear();
        jmf_transmit_command(source, host.doc(), "job.pdf");
        ASSERT_EQ(server.requests().size(), 1U);
        if (size == http_max_answer_bytes) {
            EXPECT_TRUE(host.world().alerts.empty()) << ascii(alert_text());
            EXPECT_TRUE(marked());
        } else {
            EXPECT_EQ(alert_text(), answer_too_large);
            expect_nothing_marked();
        }
    }
}

TEST_F(JmfTransmit, WithoutADocumentNothingHappens)
{
    source.url = u"http://127.0.0.1:1/";
    jmf_transmit_command(source, nullptr, "job.pdf");
    expect_nothing_marked();
    EXPECT_TRUE(host.world().alerts.empty());
}

}  // namespace
