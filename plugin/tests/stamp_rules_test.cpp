// The rules of the stamps that need no viewer: PDF text strings, which names are plug-in stamps of
// which kind, the re-creation map's keys and the choice of the Contents text.
#include <gtest/gtest.h>

#include <qpdf/QPDFObjectHandle.hh>

#include <string>

#include "plugin/resource_module.h"
#include "plugin/stamp_annotation.h"
#include "plugin/stamp_text.h"
#include "plugin/stamp_tool.h"
#include "plugin/stamp_undo.h"
#include "tests/support/desc_literals.h"
#include "viewer_internal.h"

namespace {

using text_test::view_w;

std::string hex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Each text is written in the single-byte form exactly when every character has a PDFDocEncoding
// code, and a PDF reader (qpdf) decodes the bytes back to the same text.
TEST(Stamp_text, WritesPdfDocEncodingWhenItFitsElseUtf16)
{
    struct Case {
        const char* utf8;
        const char* bytes_hex;  // expected bytes
    };
    const Case cases[] = {
        {"", ""},
        {"Approved", "417070726F766564"},
        {"Größe", "4772F6DF65"},                          // Latin-1 letters keep their codes
        {"\xE2\x82\xAC 5", "A02035"},                     // the euro sign is A0 in PDFDocEncoding
        {"\xC5\xA0imek \xE2\x80\x93", "97696D656B2085"},  // Š and the en dash have codes of their own
        {"a\tb\r\nc", "6109620D0A63"},
        {"\xE6\xA0\xA1", "FEFF6821"},          // no PDFDocEncoding code: UTF-16BE
        {"\xF0\x9F\x98\x80", "FEFFD83DDE00"},  // a surrogate pair stays a pair
        {"a\xC2\xA0"
         "b",
         "FEFF006100A00062"},                              // no-break space has no code (A0 is the euro)
        {"\xC3\xBE\xC3\xBF", "FEFF00FE00FF"},              // "þÿ" would read as a byte-order mark
        {"\xC3\xAF\xC2\xBB\xC2\xBF", "FEFF00EF00BB00BF"},  // and "ï»¿" as the UTF-8 one
        {"x\x01", "FEFF00780001"},                         // control codes other than tab and line ends
    };
    for (const auto& c : cases) {
        std::u16string wide = host::from_utf8(c.utf8);
        String_desc text = view_w(wide);
        std::string bytes = stamp_pdf_text(&text);
        EXPECT_EQ(hex(bytes), c.bytes_hex) << c.utf8;
        EXPECT_EQ(QPDFObjectHandle::newString(bytes).getUTF8Value(), c.utf8) << c.bytes_hex;
    }
}

TEST(Stamp_text, AnUnpairedSurrogateBecomesTheReplacementCharacter)
{
    const char16_t units[] = {u'a', 0xD800, u'b', 0xDC00};
    String_desc text = view_w(std::u16string_view(units, 4));
    EXPECT_EQ(hex(stamp_pdf_text(&text)), "FEFF0061FFFD0062FFFD");
    EXPECT_EQ(stamp_pdf_text(nullptr), "");
}

TEST(Stamp_names, AnnotationNamesGiveTheirKind)
{
    struct Case {
        const char* name;
        Stamp_kind kind;
        bool full_name;  // contains one of the three full names
    };
    const Case cases[] = {
        {"Kelm_Lumora_Accept", stamp_approved, true},
        {"Kelm_Lumora_Rejected", stamp_rejected, true},
        {"Kelm_Lumora_Accept_But", stamp_approved_but, true},  // not taken for Approved
        {"Accept", stamp_approved, false},                     // a part of a full name
        {"But", stamp_approved_but, false},
        {"Kelm_Lumora_", stamp_approved, false},
        {"Kelm_Lumora_Other", stamp_none, false},
        {"My_Kelm_Lumora_Rejected_Copy", stamp_none, true},
        {"", stamp_none, false},  // no name is no plug-in stamp
        {"Approved", stamp_none, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stamp_kind_of_name(c.name), c.kind) << '"' << c.name << '"';
        EXPECT_EQ(stamp_name_holds_full_name(c.name), c.full_name) << '"' << c.name << '"';
    }
    ASSERT_NE(stamp_kind_info(stamp_approved_but), nullptr);
    EXPECT_EQ(stamp_kind_info(stamp_approved_but)->subject, "Approved_but");
    EXPECT_EQ(stamp_kind_info(stamp_none), nullptr);
    EXPECT_EQ(stamp_kind_info(static_cast<Stamp_kind>(4)), nullptr);
}

// Written without a fixed width, the handles (0x1, 0x23) and (0x12, 0x3) would share a key and undo
// could remove another annotation's re-creation.
TEST(Stamp_undo_key, EveryHandleHasAKeyOfItsOwn)
{
    char a[stamp_undo_key_size];
    char b[stamp_undo_key_size];
    stamp_undo_key(host_abi::Annot{0x1, 0x23}, a);
    stamp_undo_key(host_abi::Annot{0x12, 0x3}, b);
    EXPECT_STREQ(a, "0000000100000023");
    EXPECT_STREQ(b, "0000001200000003");
    stamp_undo_key(host_abi::Annot{0xFFFFFFFF, 0xABCDEF01}, a);
    EXPECT_STREQ(a, "ffffffffabcdef01");
}

TEST(Stamp_contents, FollowsTheProofState)
{
    res_set_module(nullptr);  // this program's own (English) resources
    const std::u16string monitor = u"The monitor's profile is OK.";
    const std::u16string gamut_failed = u"   Profile match (monitor/print profile): Failed specified minimum!";
    const std::u16string exceeded = u"The tolerance of dE has been exceeded!";
    struct Case {
        const char* what;
        bool server_url;
        bool approved;
        int gamut;
        int minimum;
        double tolerance;
        double difference;
        const std::u16string& expected;
    };
    const std::u16string none;
    const Case cases[] = {
        {"colour server named", true, false, 10, 90, 1.0, 9.0, none},
        {"approved flag", false, true, 10, 90, 1.0, 9.0, monitor},
        {"gamut below the minimum", false, false, 89, 90, 9.0, 1.0, gamut_failed},
        {"gamut and difference at their limits", false, false, 90, 90, 2.5, 2.5, monitor},
        {"difference above the tolerance", false, false, 95, 90, 2.5, 2.6, exceeded},
        {"negative minimum", false, false, -1, -2, 1.0, 0.5, monitor},
    };
    for (const auto& c : cases) {
        Stamp_proof_facts facts;
        facts.server_url = c.server_url;
        facts.approved = c.approved;
        facts.gamut_match = c.gamut;
        facts.minimum_gamut = c.minimum;
        facts.tolerance = c.tolerance;
        facts.max_difference = c.difference;
        dsc_assign_buf_w(monitor.data(), monitor.size(), &facts.monitor_state_line);
        String_desc contents(dsc_type_w);
        dsc_assign_cstr_w(&contents, u"left over");
        stamp_choose_contents(facts, &contents);
        EXPECT_EQ(std::u16string(contents.text_w() != nullptr ? contents.text_w() : u"", dsc_length_w(&contents)),
                  c.expected)
            << c.what;
    }
}

}  // namespace
