// Reading document information values through the viewer: the two encodings of a text string, the
// re-encoding into the system's 8-bit encoding, the buffer limit and what counts as missing.
#include <gtest/gtest.h>

#include <string>

#include "plugin/proof_info.h"
#include "plugin/proof_status.h"
#include "plugin/tests/proof_fixture.h"

namespace {

// Reads information values from one document that has an entry for each encoding and length of
// interest, once as 16-bit and once as 8-bit text, with and without re-encoding. The two helpers
// fill the output with "before" ahead of each read, so a value that is not found must also leave
// the caller's text alone. The remaining tests open further proofs beside that document, for the
// report lines built from such values and for deleting stamps.
class Info_values : public Proof_test {
protected:
    host_abi::Doc doc_ = nullptr;

    void SetUp() override
    {
        Proof_test::SetUp();
        proof_fixture::Proof proof;
        // Values with zero bytes need their explicit length, or std::string would stop at the
        // first zero. "Odd" has a mark, one whole unit and a stray byte. "Largest" and "Huge" lie
        // on either side of the size limit, one byte apart.
        proof.entries = {
            {"Utf16", std::string("\xFE\xFF\x00\x31\x00\x2E\x00\x30", 8)},
            {"Odd", std::string("\xFE\xFF\x00\x41\x00", 5)},
            {"Utf16Path", proof_fixture::utf16be("/srv/Prüfdrucke/Kachel Ordner/job")},
            {"Empty", ""},
            {"Number", "42", true},
            {"Long511", std::string(511, 'a')},
            {"Long512", std::string(512, 'b')},
            {"Largest", std::string(proof_info_max_value_bytes, 'l')},
            {"Huge", std::string(proof_info_max_value_bytes + 1, 'h')},
            // PDFDocEncoding: 0x80 is a bullet, 0x92 the trade mark sign, 0xE9 e acute.
            {"PdfDoc", "\x80 \x92 caf\xE9"},
        };
        proof.signature = proof_fixture::Signature::absent;
        doc_ = open_proof(proof, "info.pdf");
    }

    std::u16string text16(const char* key, bool reencode, bool* found)
    {
        String_desc text(dsc_type_w);
        dsc_assign_cstr_w(&text, u"before");
        *found = proof_info_text(doc_, key, &text, reencode);
        // Built from the descriptor's length, so text after an embedded zero would show up in the
        // comparison.
        return std::u16string(dsc_cstr_w(&text), dsc_length_w(&text));
    }

    std::string text8(const char* key, bool reencode, bool* found)
    {
        String_desc text;
        dsc_assign_cstr_n(&text, "before");
        *found = proof_info_text8_desc(doc_, key, &text, reencode);
        return std::string(dsc_cstr_n(&text), dsc_length_n(&text));
    }
};

TEST_F(Info_values, SixteenBitReads)
{
    struct Case {
        const char* key;
        bool reencode;
        bool found;
        std::u16string text;
    };
    // The limit is inclusive and counts stored bytes: "Largest" is read whole, one byte more is
    // refused in both modes. A stray last byte is dropped, so "Odd" gives just A. Empty,
    // non-string and absent entries all count as not found.
    const Case cases[] = {
        {"Utf16", false, true, u"1.0"},
        {"Utf16", true, true, u"1.0"},
        {"Odd", false, true, u"A"},
        {"Empty", false, false, u"before"},
        {"Number", false, false, u"before"},
        {"Missing", false, false, u"before"},
        {"Long512", false, true, std::u16string(512, u'b')},
        {"Largest", false, true, std::u16string(proof_info_max_value_bytes, u'l')},
        {"Huge", false, false, u"before"},
        {"Huge", true, false, u"before"},
        // Stored bytes read as Windows-1252; re-encoded through PDFDocEncoding into Windows-1252.
        {"PdfDoc", false, true, u"€ ’ café"},
        {"PdfDoc", true, true, u"• ™ café"},
    };
    for (const auto& c : cases) {
        bool found = false;
        EXPECT_EQ(text16(c.key, c.reencode, &found), c.text) << c.key << ' ' << c.reencode;
        EXPECT_EQ(found, c.found) << c.key << ' ' << c.reencode;
    }
}

TEST_F(Info_values, EightBitReads)
{
    struct Case {
        const char* key;
        bool reencode;
        bool found;
        std::string text;
    };
    // Without re-encoding the value must fit 512 bytes with its final zero, so 511 characters pass
    // and 512 fail. Re-encoding moves the bullet from 80 to 95 and the trade mark sign from 92 to
    // 99, while E9 is the same in both encodings. The path literal is split after \xFC because the
    // f and d that follow would be read as more hex digits.
    const Case cases[] = {
        // The mark bytes, then the zero byte that ends a C string.
        {"Utf16", false, true, "\xFE\xFF"},
        {"Long511", false, true, std::string(511, 'a')},
        {"Long512", false, false, "before"},
        {"Empty", false, false, "before"},
        {"Number", true, false, "before"},
        {"PdfDoc", false, true, "\x80 \x92 caf\xE9"},
        {"PdfDoc", true, true, "\x95 \x99 caf\xE9"},
        // UTF-16BE decoded by the viewer into Windows-1252: whole, whatever its length or evenness.
        {"Utf16", true, true, "1.0"},
        {"Odd", true, true, "A"},
        {"Utf16Path", true, true,
         "/srv/Pr\xFC"
         "fdrucke/Kachel Ordner/job"},
    };
    for (const auto& c : cases) {
        bool found = false;
        EXPECT_EQ(text8(c.key, c.reencode, &found), c.text) << c.key << ' ' << c.reencode;
        EXPECT_EQ(found, c.found) << c.key << ' ' << c.reencode;
    }
    // A null buffer only asks whether the value would fit the given size: 511 characters and the
    // zero take exactly 512.
    EXPECT_TRUE(proof_info_text8(doc_, "Long511", nullptr, 512, false));
    EXPECT_FALSE(proof_info_text8(doc_, "Long512", nullptr, 512, false));
    // The value has 8 stored bytes. They are refused for a buffer of 4, although the text before
    // the first zero byte is only two long.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(proof_info_text8(doc_, "Utf16", small, sizeof small, false));
    EXPECT_EQ(small[0], 'x');
}

TEST_F(Info_values, ReportLinesByStringTableKeys)
{
    proof_fixture::Proof proof = proof_fixture::standard_proof(proof_fixture::linear_rgb_profile(2));
    host_abi::Doc doc = open_proof(proof, "report.pdf");
    String_desc lines(dsc_type_w);
    // All three calls share one output, so the checks below can tell that only the title added a
    // line. A missing value still returns true; an unknown key id returns false.
    EXPECT_TRUE(proof_info_report_line(doc, 26, 43, &lines));     // the title, with its label
    EXPECT_TRUE(proof_info_report_line(doc, 30, 47, &lines));     // no producer: no line
    EXPECT_FALSE(proof_info_report_line(doc, 9999, 43, &lines));  // no such key text
    const std::u16string text(dsc_cstr_w(&lines));
    EXPECT_NE(text.find(u"Spring brochure\r\n"), std::u16string::npos) << std::string(text.begin(), text.end());
    // The first line break is also the last two units, so there is exactly one line.
    EXPECT_EQ(text.find(u"\r\n"), text.size() - 2);

    char buffer[64] = {};
    EXPECT_TRUE(proof_info_text8_by_id(doc, 24, buffer, sizeof buffer, true));
    EXPECT_STREQ(buffer, "1.0");
    EXPECT_FALSE(proof_info_text8_by_id(doc, 9999, buffer, sizeof buffer, true));
}

TEST_F(Info_values, ReportsShowALongValueCut)
{
    proof_fixture::Proof proof = proof_fixture::standard_proof(proof_fixture::linear_rgb_profile(2));
    // A pair of surrogates (U+1F600) sits across the cut.
    std::string title(2 * (proof_info_max_display_units - 2), '\0');
    // The even bytes stay zero, which makes each pair the UTF-16BE unit for T.
    for (std::size_t i = 1; i < title.size(); i += 2) title[i] = 'T';
    proof_fixture::set_entry(&proof, "Vrk_Lumora_OrigTitle",
                             "\xFE\xFF" + title + std::string("\xD8\x3D\xDE\x00", 4) + std::string(4000, 'x'));
    host_abi::Doc doc = open_proof(proof, "long.pdf");
    String_desc lines(dsc_type_w);
    EXPECT_TRUE(proof_info_report_line(doc, 26, 43, &lines));
    const std::u16string text(dsc_cstr_w(&lines));
    // With a limit of N units the T's fill N - 2 and the pair takes the next two. Room for the
    // ellipsis would leave only its first half, so the whole pair goes.
    const std::u16string shown = std::u16string(proof_info_max_display_units - 2, u'T') + u"\u2026\r\n";
    ASSERT_GE(text.size(), shown.size());
    // Compares the tail only, since the label stands in front of the value.
    EXPECT_EQ(text.substr(text.size() - shown.size()), shown);
}

TEST_F(Info_values, SelectedStampIsDeletedAlone)
{
    proof_fixture::Proof proof = proof_fixture::standard_proof(proof_fixture::linear_rgb_profile(2));
    proof.annotations = {{{"Kelm_Lumora_Accept"}, {"Kelm_Lumora_Reject"}, {"Other"}}};
    host_abi::Doc doc = open_proof(proof, "stamps.pdf");
    auto& view = *host::state().views.back();
    // Fetches the list anew on each call, because the deletions below change it.
    auto page_annots = [&] { return host::annotations(*view.doc->page_objects.at(0)); };

    Proof_status status;
    proof_evaluate_document(&status, doc);
    // A selected plug-in stamp goes alone.
    view.page_view.current_annot = page_annots().at(1);
    // Index 1 is the reject stamp, so the accept stamp and the approval in the status must
    // survive.
    annot_delete_stamps(&status);
    ASSERT_EQ(page_annots().size(), 2U);
    EXPECT_EQ(page_annots().at(0).getKey("/Name").getName(), "/Kelm_Lumora_Accept");
    EXPECT_EQ(status.approved, 1);

    // A selected annotation that is no plug-in stamp leaves the walk over the whole page.
    view.page_view.current_annot = page_annots().at(1);
    // Index 1 is now "Other". The walk removes the accept stamp, clears the approval and spares
    // the selected annotation itself.
    annot_delete_stamps(&status);
    ASSERT_EQ(page_annots().size(), 1U);
    EXPECT_EQ(page_annots().at(0).getKey("/Name").getName(), "/Other");
    EXPECT_EQ(status.approved, 0);
}

}  // namespace
