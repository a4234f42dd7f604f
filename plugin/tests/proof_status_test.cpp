// Document evaluation against real proof documents: the signature over the information values and the
// output-intent profile, the values read, the record cache, the state rule and the approval keywords.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin/proof_status.h"
#include "plugin/proof_values.h"
#include "plugin/tests/proof_fixture.h"

namespace {

using proof_fixture::Proof;
using proof_fixture::Signature;

// A display profile made now: usable with any validity.
proof_fixture::Bytes fresh_display()
{
    return proof_fixture::with_creation_time(proof_fixture::display_profile(), std::time(nullptr));
}

// StateRule shows that a monitor state of outdated or none gives proof_state_attention, so tests
// that expect proof_state_ok need a usable display. SetUp runs before each test body, and the base
// fixture is set up first, before the display profile is put in place.
class Evaluation : public Proof_test {
protected:
    void SetUp() override
    {
        Proof_test::SetUp();
        use_display(fresh_display());
    }
};

// One row of the signature table. The change is applied to a fresh standard proof before it is
// written to a file, so a row spells out just its difference from that proof. The change is a
// std::function because two rows capture a local string, which a plain function pointer cannot do.
struct Signature_case {
    const char* name;
    std::function<void(Proof*)> change;
    bool valid;
};

// Each row is built, written, opened and evaluated through the same steps. Proof::signature is a
// mode and not a stored text, so the builder signs the values as the row left them. That is why
// rows that alter a signed value still expect a valid proof, while
// FrozenProofsKeepTheirSignaturesOverExactlyTheNineValues below holds the signature fixed and
// expects the same kind of change to break it.
TEST_F(Evaluation, SignatureDecidesWhetherTheDocumentIsAProof)
{
    using proof_fixture::set_entry;
    using proof_fixture::utf16be;
    const std::string long_value(600, 'x');
    const Signature_case cases[] = {
        {"16-bit sum", [](Proof*) {}, true},
        {"8-bit sum", [](Proof* p) { p->signature = Signature::text8; }, true},
        {"upper-case hexadecimal", [](Proof* p) { p->signature = Signature::upper16; }, false},
        {"wrong sums", [](Proof* p) { p->signature = Signature::wrong; }, false},
        {"no signature", [](Proof* p) { p->signature = Signature::absent; }, false},
        {"UTF-16 values, 16-bit sum",
         [](Proof* p) {
             set_entry(p, "Vrk_Lumora_OrigTitle", utf16be("Frühjahr – Broschüre"));
             set_entry(p, "Vrk_Lumora_OrigAuthor", utf16be("Jörg"));
         },
         true},
        {"UTF-16 values, 8-bit sum",
         [](Proof* p) {
             set_entry(p, "Vrk_Lumora_OrigTitle", utf16be("Frühjahr – Broschüre"));
             p->signature = Signature::text8;
         },
         true},
        {"Windows-1252 bytes", [](Proof* p) { set_entry(p, "Vrk_Lumora_OrigAuthor", "J\xF6rg \x80 \x93quoted\x94"); },
         true},
        {"checksummed keys missing",
         [](Proof* p) {
             // Both removed keys are among the nine signed ones, so this row shows that a signed
             // value may be missing without making the proof invalid, provided the signature was
             // made without it too.
             proof_fixture::remove_entry(p, "Vrk_Lumora_OrigCreator");
             proof_fixture::remove_entry(p, "Vrk_Lumora_PrintHotfolder");
         },
         true},
        {"a value of 600 bytes, 16-bit sum", [&](Proof* p) { set_entry(p, "Vrk_Lumora_OrigTitle", long_value); }, true},
        {"a value of 600 bytes, 8-bit sum",
         [&](Proof* p) {
             set_entry(p, "Vrk_Lumora_OrigTitle", long_value);
             p->signature = Signature::text8;
         },
         true},
        {"embedded zero byte, 16-bit sum",
         [](Proof* p) { set_entry(p, "Vrk_Lumora_OrigTitle", std::string("ab\0cd", 5)); }, true},
        {"embedded zero byte, 8-bit sum",
         [](Proof* p) {
             // The explicit length of 5 is needed: built from the literal alone, the string would
             // end at the zero byte and hold just "ab".
             set_entry(p, "Vrk_Lumora_OrigTitle", std::string("ab\0cd", 5));
             p->signature = Signature::text8;
         },
         true},
        {"uncompressed profile", [](Proof* p) { p->compress_profile = false; }, true},
        {"no output intent", [](Proof* p) { p->profile.clear(); }, false},
        {"version 2", [](Proof* p) { set_entry(p, "Vrk_Lumora_Version", "2.0"); }, false},
        {"no version", [](Proof* p) { proof_fixture::remove_entry(p, "Vrk_Lumora_Version"); }, false},
        {"no resolution", [](Proof* p) { proof_fixture::remove_entry(p, "Vrk_Lumora_ResolutionDpi"); }, false},
    };
    // One status serves the whole table, so what a valid row left in it is still there when the
    // next row is evaluated. The null pointers and the default gamut checked below therefore show
    // that an invalid document clears the values of the proof before it, for example "upper-case
    // hexadecimal" after "8-bit sum".
    Proof_status status;
    int index = 0;
    for (const auto& c : cases) {
        Proof proof = proof_fixture::standard_proof(print_profile());
        c.change(&proof);
        host_abi::Doc doc = open_proof(proof, "case" + std::to_string(index++) + ".pdf");
        const std::int32_t state = proof_evaluate_document(&status, doc);
        EXPECT_EQ(proof_is_valid(&status, doc), c.valid ? 1 : 0) << c.name;
        // Any state but proof_state_none counts as a proof here; whether it is ok or needs
        // attention depends on the measurement and the monitor, not on the signature.
        EXPECT_EQ(state != proof_state_none, c.valid) << c.name;
        if (!c.valid) {
            // A document that is no proof leaves nothing of itself in the status.
            EXPECT_EQ(status.current_document, nullptr) << c.name;
            EXPECT_EQ(status.profile, nullptr) << c.name;
            EXPECT_EQ(status.minimum_gamut, proof_default_minimum_gamut) << c.name;
        }
    }
}

// Proofs already in the field carry signatures over exactly the nine values the plug-in sums, and
// the fixture builder keeps its own copy of that list: neither may change. Each frozen proof below
// holds its stored values, a profile made by a fixed rule and its two signatures (the 16-bit and the
// 8-bit sum), computed outside this code with zlib's Adler-32 over the values as the proofing server
// stores them; the values are spelled out here, not taken from the builder's standard proof, which
// may change. Each of the nine values changed (or added where the proof lacks it) breaks the
// signature; every other value changed (or added) leaves it whole. So a key added to, dropped from or
// moved in either list fails here.
TEST_F(Evaluation, FrozenProofsKeepTheirSignaturesOverExactlyTheNineValues)
{
    using Values = std::vector<std::pair<std::string, std::string>>;
    // A signature is two Adler-32 sums of eight hexadecimal digits each, first the values, then
    // the profile. Both proofs share one profile, so all four texts end in 95817d62. In the ASCII
    // proof the 16-bit and the 8-bit sum of the values also share their low half, 30a2: Adler-32
    // adds up bytes there, and the zero high byte of an ASCII character adds nothing.
    struct Frozen {
        const char* name;
        Values values;
        const char* signature16;
        const char* signature8;
    };
    const Frozen frozen[] = {
        {"every value, ASCII",
         {{"Vrk_Lumora_Version", "1.0"},
          {"Vrk_Lumora_OrigFileName", "brochure.pdf"},
          {"Vrk_Lumora_OrigTitle", "Spring brochure"},
          {"Vrk_Lumora_OrigCreator", "Layout 7"},
          {"Vrk_Lumora_OrigAuthor", "A. Designer"},
          {"Vrk_Lumora_OrigCreationDate", "D:20260301120000"},
          {"Vrk_Lumora_PrintProfile", "Fixture printer.icc"},
          {"Vrk_Lumora_HiRes_FileName", "brochure_hires.pdf"},
          {"Vrk_Lumora_ProfileDesc", "Fixture printer"},
          {"Vrk_Lumora_PrintHotfolder", "\\\\server\\hot\\print"},
          {"Vrk_Lumora_ResolutionDpi", "150"},
          {"Vrk_Lumora_ValidTime", "30"},
          {"Vrk_Lumora_MinimumGamut", "80"},
          {"Vrk_Lumora_MaxDeltaE", "12"},
          {"Vrk_Lumora_ColorServerURL", "http://prism.example/jmf?file={lumorafilename}"},
          {"Vrk_Lumora_TileLocationURL", "http://prism.example/tiles/job7"}},
         "8af630a295817d62",
         "457b30a295817d62"},
        {"UTF-16 and Windows-1252 values, three of the nine missing",
         {{"Vrk_Lumora_Version", "1.0"},
          {"Vrk_Lumora_OrigFileName", proof_fixture::utf16be("Frühjahr.pdf")},
          {"Vrk_Lumora_OrigTitle", proof_fixture::utf16be("Frühjahr – Broschüre")},
          {"Vrk_Lumora_OrigAuthor", "J\xF6rg \x80"},
          {"Vrk_Lumora_OrigCreationDate", "D:20251224093000+01'00'"},
          {"Vrk_Lumora_PrintProfile", "ISO Coated v2.icc"},
          {"Vrk_Lumora_ProfileDesc", "ISO Coated v2"},
          {"Vrk_Lumora_ResolutionDpi", "150"}},
         "fd871eb095817d62",
         "e14414cd95817d62"},
    };
    const std::set<std::string> nine = {
        "Vrk_Lumora_OrigFileName",   "Vrk_Lumora_OrigTitle",        "Vrk_Lumora_OrigCreator",
        "Vrk_Lumora_OrigAuthor",     "Vrk_Lumora_OrigCreationDate", "Vrk_Lumora_PrintProfile",
        "Vrk_Lumora_HiRes_FileName", "Vrk_Lumora_ProfileDesc",      "Vrk_Lumora_PrintHotfolder"};
    // Every other value a proof carries or the viewer shows, each with another value that reads well.
    const Values others = {
        {"Vrk_Lumora_Version", "1.5"},
        {"Vrk_Lumora_ResolutionDpi", "300"},
        {"Vrk_Lumora_ValidTime", "45"},
        {"Vrk_Lumora_MinimumGamut", "70"},
        {"Vrk_Lumora_MaxDeltaE", "3.5"},
        {"Vrk_Lumora_TileSizeX", "512"},
        {"Vrk_Lumora_TileSizeY", "512"},
        {"Vrk_Lumora_TileResolutionDpi", "600"},
        {"Vrk_Lumora_TileLocationURL", "http://elsewhere.example/tiles/job7"},
        {"Vrk_Lumora_ColorServerURL", "http://elsewhere.example/jmf"},
        {"Vrk_Lumora_ColorServerApprovals", "ONRELEASE_BUT=\"with remarks\""},
        {"Vrk_Lumora_OrigProducer", "Producer 9"},
        {"Vrk_Lumora_WidthPt", "595"},
        {"Vrk_Lumora_HeightPt", "842"},
        {"Vrk_Lumora_HiRes_ResolutionDpi", "2400"},
        {"Vrk_Lumora_HiRes_Date", "D:20260302080000"},
        {"Vrk_Lumora_Email", "proofs@prism.example"},
        {"Title", "Another title"},
    };
    // The profile's rule: byte i is (37 i + 11) mod 256, then the size 256 in the first four bytes and
    // "CMYK" at 16, as an ICC header has them.
    proof_fixture::Bytes profile(256);
    // For example, byte 0 is 11, byte 1 is 48 and byte 7 is 270 - 256 = 14. With the size and
    // "CMYK" written over it, the 256 bytes add up to 32097, and one more is 0x7D62, the last four
    // digits of every frozen signature. A change to any of these bytes therefore needs new
    // signatures.
    for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>((37 * i + 11) & 0xFF);
    const std::uint8_t head[] = {0x00, 0x00, 0x01, 0x00};
    std::copy(std::begin(head), std::end(head), profile.begin());
    const std::string space = "CMYK";
    std::copy(space.begin(), space.end(), profile.begin() + 16);

    Proof_status status;
    int index = 0;
    // Writes the proof to a file of its own and judges it as the plug-in reads it back. The
    // evaluation has to come first, because proof_is_valid answers from what the evaluation left
    // in the status. The four passes below make 28 calls each (1 whole proof, 9 signed values, 18
    // others), so the files run from frozen0.pdf to frozen111.pdf.
    const auto valid = [&](const Proof& proof) {
        host_abi::Doc doc = open_proof(proof, "frozen" + std::to_string(index++) + ".pdf");
        proof_evaluate_document(&status, doc);
        return proof_is_valid(&status, doc) != 0;
    };
    for (const Frozen& f : frozen) {
        for (const bool eight_bit : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (eight_bit ? ", 8-bit sum" : ", 16-bit sum"));
            const std::string signature = eight_bit ? f.signature8 : f.signature16;
            Proof proof;
            proof.profile = profile;
            for (const auto& [key, bytes] : f.values) proof_fixture::set_entry(&proof, key, bytes);
            // The fixture builder signs as the proofing server does.
            proof.signature = eight_bit ? Signature::text8 : Signature::text16;
            EXPECT_EQ(proof_fixture::signature_text(proof), signature);
            // From here on the builder must not sign. The frozen text goes in as an ordinary
            // entry, and the copies made below keep it while one value changes. With a signing
            // mode left on, each copy would get a signature that fits its changed value and the
            // nine EXPECT_FALSE checks would fail.
            proof.signature = Signature::absent;
            proof_fixture::set_entry(&proof, "Vrk_Lumora_Signature", signature);
            EXPECT_TRUE(valid(proof));
            for (const std::string& key : nine) {
                Proof changed = proof;
                proof_fixture::set_entry(&changed, key, "changed");
                EXPECT_FALSE(valid(changed)) << key;
            }
            for (const auto& [key, bytes] : others) {
                Proof changed = proof;
                proof_fixture::set_entry(&changed, key, bytes);
                EXPECT_TRUE(valid(changed)) << key;
            }
        }
    }
}

// Sets values that differ from what an unread entry would leave, then follows them into the
// record. The fractions in 3.5 and 72.5 would be lost if these were read as whole numbers.
TEST_F(Evaluation, ValidProofCarriesItsValuesAndProfile)
{
    Proof proof = proof_fixture::standard_proof(print_profile());
    proof_fixture::set_entry(&proof, "Vrk_Lumora_ValidTime", "45");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_MinimumGamut", "70");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_MaxDeltaE", "3.5");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_ResolutionDpi", "72.5");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_TileSizeY", "512");
    // A resolution of 0 is not taken over: the record is expected to hold 300 instead, so code
    // that divides by the tile resolution does not meet this zero.
    proof_fixture::set_entry(&proof, "Vrk_Lumora_TileResolutionDpi", "0");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_TileLocationURL", "http://tiles.example/job7/");
    Proof_status status;
    host_abi::Doc doc = open_proof(proof);
    ASSERT_NE(proof_evaluate_document(&status, doc), proof_state_none);
    const Proof_record* record = proof_find_record(&status, doc);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->validity_days, 45U);
    EXPECT_EQ(record->minimum_gamut, 70);
    EXPECT_FLOAT_EQ(record->tolerance, 3.5F);
    EXPECT_FLOAT_EQ(record->resolution_dpi, 72.5F);
    EXPECT_EQ(record->tile_width, 1024);
    EXPECT_EQ(record->tile_height, 512);
    EXPECT_FLOAT_EQ(record->tile_dpi, 300.0F);
    // dsc_cstr_n takes a pointer to a descriptor that is not const, while the record is const
    // here, hence the cast.
    EXPECT_STREQ(dsc_cstr_n(const_cast<String_desc*>(&record->tile_location)), "http://tiles.example/job7/");
    EXPECT_TRUE(std::ranges::equal(record->profile.bytes(), print_profile()));
    EXPECT_TRUE(static_cast<bool>(record->profile.block()));  // measured in place
    // The status points into the record and holds no profile of its own. The pointer is good for
    // as long as the record is kept, and RecordsAreReadOnceAndRestoredPerDocument checks that
    // dropping the record resets it.
    EXPECT_EQ(status.profile, &record->profile);
    EXPECT_EQ(status.current_document, doc);
    // The print profile is the display's linear printer: a small gamut inside sRGB, fully matched.
    EXPECT_EQ(record->gamut_match, 100);
    EXPECT_LT(record->max_difference, 1.0F);
}

// None of these values is signed, so bad text in them leaves the proof valid and each number falls
// back on its own. The texts fail in different ways: a minus sign, plain words, a number followed
// by letters ("12px" is not read as 12), and "nan", which common parsers accept as a float but
// which would make every comparison with the tolerance false.
TEST_F(Evaluation, NumbersThatDoNotParseKeepTheirDefaults)
{
    Proof proof = proof_fixture::standard_proof(print_profile());
    // The validity is unsigned, so a -1 that was converted instead of refused would turn into a
    // huge number of days and a monitor profile would hardly ever count as outdated.
    proof_fixture::set_entry(&proof, "Vrk_Lumora_ValidTime", "-1");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_MinimumGamut", "eighty");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_MaxDeltaE", "nan");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_ResolutionDpi", "high");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_TileSizeX", "-512");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_TileSizeY", "12px");
    Proof_status status;
    host_abi::Doc doc = open_proof(proof);
    ASSERT_NE(proof_evaluate_document(&status, doc), proof_state_none);
    const Proof_record* record = proof_find_record(&status, doc);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->validity_days, proof_default_validity_days);
    EXPECT_EQ(record->minimum_gamut, proof_default_minimum_gamut);
    EXPECT_FLOAT_EQ(record->tolerance, proof_default_tolerance);
    EXPECT_FLOAT_EQ(record->resolution_dpi, proof_default_resolution_dpi);
    EXPECT_EQ(record->tile_width, proof_default_tile_size);
    EXPECT_EQ(record->tile_height, proof_default_tile_size);
}

TEST_F(Evaluation, ProfileStreamsAreReadWholeUpToTheLimit)
{
    // The sums only need bytes: profiles that are no ICC profile still make a valid proof (whose
    // measurement then fails). The first four bytes, where an ICC header states the profile's size,
    // size the reading's buffer: whatever they state, the stream is read whole.
    struct Case {
        std::size_t size;
        std::uint32_t stated;  // the first four bytes, big-endian
        bool valid;
    };
    // Used in the last row, which states exactly the limit while its stream is one byte longer.
    // The row must be refused, so the limit holds for the bytes really read and not just for the
    // size the header states. The rows stating 0x5A000000 show the reverse: a stated size of about
    // 1.4 GiB does not refuse a short stream.
    constexpr auto max = static_cast<std::uint32_t>(proof_max_profile_bytes);
    const Case cases[] = {
        {65536, 0x5A000000, true},
        {65537, 0x5A000000, true},
        {1000003, 0x5A000000, true},
        {proof_max_profile_bytes + 1, 0x5A000000, false},
        {100, 100, true},      // shorter than a header
        {200000, 1000, true},  // the stream goes on past the stated size
        {5000, 900000, true},  // the stream ends before it
        {proof_max_profile_bytes + 1, max, false},
    };
    Proof_status status;
    int index = 0;
    for (const auto& c : cases) {
        Proof proof = proof_fixture::standard_proof(proof_fixture::Bytes(c.size, 0));
        for (int k = 0; k < 4; ++k) {
            // Writes the stated size with the highest byte first. For 1000, which is 0x000003E8,
            // the shifts by 24, 16, 8 and 0 give 00, 00, 03 and E8.
            proof.profile[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(c.stated >> (24 - 8 * k));
        }
        // The rest of the stream is zero, so a buffer filled with zeros could pass for a complete
        // reading. A last byte that differs makes a lost end show up in the comparison below.
        proof.profile.back() = 0xA5;
        host_abi::Doc doc = open_proof(proof, "size" + std::to_string(index++) + ".pdf");
        EXPECT_EQ(proof_evaluate_document(&status, doc) != proof_state_none, c.valid) << c.size << ", " << c.stated;
        if (c.valid) {
            const Proof_record* record = proof_find_record(&status, doc);
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(std::ranges::equal(record->profile.bytes(), proof.profile)) << c.size << ", " << c.stated;
            // The stream is no ICC profile, so nothing can be measured, and the match stays at 0
            // although the signature is valid.
            EXPECT_EQ(record->gamut_match, 0) << c.size;
        }
    }
}

// The status holds a copy of the current document's limits, while the records keep those of each
// document. The minimum gamut in the status goes from 70 (a) to 80 (b) and back to 70 when a is
// evaluated again. The record count stays at 2, which shows that the second visit to a uses its
// record and adds none.
TEST_F(Evaluation, RecordsAreReadOnceAndRestoredPerDocument)
{
    Proof first = proof_fixture::standard_proof(print_profile());
    proof_fixture::set_entry(&first, "Vrk_Lumora_MinimumGamut", "70");
    proof_fixture::set_entry(&first, "Vrk_Lumora_MaxDeltaE", "5");
    proof_fixture::set_entry(&first, "Vrk_Lumora_ValidTime", "60");
    Proof second = proof_fixture::standard_proof(print_profile());
    Proof_status status;
    host_abi::Doc a = open_proof(first, "a.pdf");
    host_abi::Doc b = open_proof(second, "b.pdf");
    ASSERT_EQ(proof_evaluate_document(&status, a), proof_state_ok);
    ASSERT_EQ(proof_evaluate_document(&status, b), proof_state_ok);
    EXPECT_EQ(status.minimum_gamut, 80);
    EXPECT_EQ(status.records.count(), 2);
    ASSERT_EQ(proof_evaluate_document(&status, a), proof_state_ok);
    EXPECT_EQ(status.records.count(), 2);
    EXPECT_EQ(status.minimum_gamut, 70);
    EXPECT_FLOAT_EQ(status.tolerance, 5.0F);
    EXPECT_EQ(status.validity_days, 60U);
    EXPECT_EQ(status.current_document, a);

    // Document a is the current one, so the status still points at its profile. Dropping the
    // record must clear that pointer as well, or it would refer to a profile that is gone. The
    // record of b is not touched.
    proof_drop_record(&status, a);
    EXPECT_EQ(proof_find_record(&status, a), nullptr);
    EXPECT_EQ(status.profile, nullptr);
    EXPECT_NE(proof_find_record(&status, b), nullptr);
}

// A document that is no proof gets a record too, and the second evaluation adds no other. Finding
// a record therefore does not mean that the document is a proof: callers have to look at its valid
// flag or ask proof_is_valid.
TEST_F(Evaluation, FailedReadIsRememberedAsNoProof)
{
    Proof proof = proof_fixture::standard_proof(print_profile());
    proof.signature = Signature::wrong;
    Proof_status status;
    host_abi::Doc doc = open_proof(proof);
    EXPECT_EQ(proof_evaluate_document(&status, doc), proof_state_none);
    ASSERT_NE(proof_find_record(&status, doc), nullptr);
    EXPECT_EQ(proof_evaluate_document(&status, doc), proof_state_none);
    EXPECT_EQ(status.records.count(), 1);
}

// ---- The state rule.

struct State_case {
    // A non-zero value settles the state as ok, whatever the other fields say: one row passes with
    // colour management off, no monitor profile, a match of 0 and a difference of 50 against a
    // tolerance of 12.
    std::int16_t approved;
    std::int32_t color_management;
    std::int16_t monitor;
    std::int32_t gamut;
    std::int32_t minimum;
    float difference;
    float tolerance;
    std::int32_t state;
};

// The document is evaluated once, then each row writes its inputs straight into the record and the
// status, since proof_get_state works the state out anew at each call. Both limits are inclusive:
// a match of 80 against a minimum of 80 and a difference of 12 against a tolerance of 12 are ok,
// while 79 and 12.01 need attention.
TEST_F(Evaluation, StateRule)
{
    const State_case cases[] = {
        {0, 1, monitor_state_usable, 80, 80, 12.0F, 12.0F, proof_state_ok},
        {0, 1, monitor_state_usable, 79, 80, 1.0F, 12.0F, proof_state_attention},
        {0, 1, monitor_state_usable, 100, 80, 12.01F, 12.0F, proof_state_attention},
        {0, 0, monitor_state_usable, 100, 80, 1.0F, 12.0F, proof_state_attention},
        {0, 1, monitor_state_outdated, 100, 80, 1.0F, 12.0F, proof_state_attention},
        {0, 1, monitor_state_none, 100, 80, 1.0F, 12.0F, proof_state_attention},
        {1, 0, monitor_state_none, 0, 80, 50.0F, 12.0F, proof_state_ok},
        {1, 1, monitor_state_usable, 10, 80, 1.0F, 12.0F, proof_state_ok},
    };
    Proof_status status;
    host_abi::Doc doc = open_proof(proof_fixture::standard_proof(print_profile()));
    ASSERT_NE(proof_evaluate_document(&status, doc), proof_state_none);
    Proof_record* record = proof_find_record(&status, doc);
    for (const auto& c : cases) {
        record->approved = c.approved;
        record->gamut_match = c.gamut;
        record->minimum_gamut = c.minimum;
        record->max_difference = c.difference;
        record->tolerance = c.tolerance;
        status.color_management = c.color_management;
        status.monitor_state = c.monitor;
        EXPECT_EQ(proof_get_state(&status, doc), c.state)
            << c.approved << ' ' << c.color_management << ' ' << c.monitor << ' ' << c.gamut << ' ' << c.difference;
    }
    // The last row left the record approved, so this also shows that the valid flag is asked
    // before the approval: an approved document that is no proof has no state.
    record->valid = 0;
    EXPECT_EQ(proof_get_state(&status, doc), proof_state_none);
}

// A difference never measured is within no tolerance: a proof may carry a minimum gamut of 0 (the
// minimum is not signed), so the difference alone must keep such a proof from counting as within.
TEST_F(Evaluation, ProofWhoseProfilesCannotBeComparedIsNeverWithinTolerance)
{
    const proof_fixture::Bytes& whole = print_profile();
    const proof_fixture::Bytes cmyk = proof_fixture::cmyk_profile(17);
    // Guards the row below that takes the first 1000 bytes: with a shorter profile, begin() + 1000
    // would point past its end.
    ASSERT_GT(cmyk.size(), 1000U);
    struct Case {
        const char* name;
        proof_fixture::Bytes profile;
    };
    const Case cases[] = {
        {"a CMYK profile's first 1000 bytes", proof_fixture::Bytes(cmyk.begin(), cmyk.begin() + 1000)},
        {"header only", proof_fixture::Bytes(whole.begin(), whole.begin() + 128)},
        {"no profile at all", proof_fixture::Bytes(3000, 0x5A)},
    };
    Proof_status status;
    int index = 0;
    for (const Case& c : cases) {
        Proof proof = proof_fixture::standard_proof(c.profile);
        // With a minimum of 0, the failed match of 0 passes the gamut check, and a tolerance of
        // 1000 would let through almost any number left in the difference. What remains to hold
        // the state at attention is the flag that says the difference was not measured.
        proof_fixture::set_entry(&proof, "Vrk_Lumora_MinimumGamut", "0");
        proof_fixture::set_entry(&proof, "Vrk_Lumora_MaxDeltaE", "1000");
        host_abi::Doc doc = open_proof(proof, "uncompared" + std::to_string(index++) + ".pdf");
        EXPECT_EQ(proof_evaluate_document(&status, doc), proof_state_attention) << c.name;
        const Proof_record* record = proof_find_record(&status, doc);
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(record->minimum_gamut, 0) << c.name;
        EXPECT_TRUE(record->difference_unmeasured) << c.name;
        EXPECT_FALSE(proof_difference_ok(&status)) << c.name;
    }
    // The same proof with its whole profile is measured and within.
    Proof proof = proof_fixture::standard_proof(whole);
    proof_fixture::set_entry(&proof, "Vrk_Lumora_MinimumGamut", "0");
    host_abi::Doc doc = open_proof(proof, "compared.pdf");
    EXPECT_EQ(proof_evaluate_document(&status, doc), proof_state_ok);
    // The status comes from three documents that could not be measured, so the flag was last true.
    // It has to be reset for a document that was measured.
    EXPECT_FALSE(status.difference_unmeasured);
    EXPECT_TRUE(proof_difference_ok(&status));
}

// Colour management counts as on unless the preference says off, in whatever letter case. An empty
// preference also gives 1, so a viewer that has stored no choice does not push every proof to
// attention.
TEST_F(Evaluation, ColourManagementPreferenceIsReadCaseInsensitively)
{
    Proof_status status;
    auto& preference = host::state().preferences[host_abi::pref_color_management];
    for (const auto& [text, flag] : {std::pair<const char*, int>{"Color Management Off", 0},
                                     {"color management off", 0},
                                     {"Color Management On", 1},
                                     {"", 1}}) {
        preference = text;
        EXPECT_EQ(proof_color_management_on(&status), flag) << text;
    }
}

// ---- Approval keywords.

TEST_F(Evaluation, ApprovalKeywordsComeAndGoWithTheirDocument)
{
    Proof_status status;
    EXPECT_FALSE(proof_has_keyword_state(&status, keyword_release_but));
    String_desc name(dsc_type_w);
    // With no approvals read, the plug-in's built-in keyword names apply. They are looked up
    // either by keyword or by the kind of stamp.
    proof_keyword_name(&status, keyword_release, &name);
    EXPECT_EQ(std::u16string(dsc_cstr_w(&name)), u"release");
    EXPECT_EQ(proof_keyword_name_for_kind(&status, stamp_rejected), "reject");

    Proof proof = proof_fixture::standard_proof(print_profile());
    // Of these entries just ONRELEASE_BUT carries a quoted text, and that text becomes the
    // keyword's name. The byte F6 is read as Windows-1252 and comes out as "ö"; the stray "x"
    // after the closing quote does no harm.
    proof_fixture::set_entry(&proof, "Vrk_Lumora_ColorServerApprovals", "ONRELEASE ONRELEASE_BUT=\"J\xF6rg K.\" x");
    host_abi::Doc doc = open_proof(proof, "with.pdf");
    Proof unclosed = proof_fixture::standard_proof(print_profile());
    proof_fixture::set_entry(&unclosed, "Vrk_Lumora_ColorServerApprovals", "ONRELEASE_BUT=\"open");
    host_abi::Doc other = open_proof(unclosed, "unclosed.pdf");

    // Neither document has been evaluated, so reading approvals does not depend on a record. The
    // document with the unclosed quote comes first, while no keyword is set, so the check after it
    // shows that a text without its closing quote gives no keyword at all.
    proof_read_approvals(&status, other);
    EXPECT_FALSE(proof_has_keyword_state(&status, keyword_release_but));
    proof_read_approvals(&status, doc);
    EXPECT_TRUE(proof_has_keyword_state(&status, keyword_release_but));
    proof_keyword_name(&status, keyword_release_but, &name);
    EXPECT_EQ(std::u16string(dsc_cstr_w(&name)), u"Jörg K.");

    // The keywords belong to the document they were last read from. Closing another document must
    // leave them alone; dropping their own document brings the built-in name "release" back.
    proof_drop_approvals(&status, other);
    EXPECT_TRUE(proof_has_keyword_state(&status, keyword_release_but));
    proof_drop_approvals(&status, doc);
    EXPECT_FALSE(proof_has_keyword_state(&status, keyword_release_but));
    EXPECT_EQ(proof_keyword_name_for_kind(&status, stamp_approved), "release");
}

TEST_F(Evaluation, ServerAddressCountsOnlyForValidProofs)
{
    Proof proof = proof_fixture::standard_proof(print_profile());
    proof_fixture::set_entry(&proof, "Vrk_Lumora_ColorServerURL", "http://server/jmf");
    // The copy keeps the same server address and differs in its signature alone, so the different
    // answers below can come from nothing but the validity.
    Proof invalid = proof;
    invalid.signature = Signature::wrong;
    Proof_status status;
    host_abi::Doc doc = open_proof(proof, "valid.pdf");
    host_abi::Doc bad = open_proof(invalid, "invalid.pdf");
    EXPECT_FALSE(proof_has_server_url(&status, doc));  // not evaluated yet
    proof_evaluate_document(&status, doc);
    proof_evaluate_document(&status, bad);
    // The invalid document was evaluated last, which leaves the status without a current document.
    // The address is still found, so it is looked up by the document asked about and not by the
    // current one.
    EXPECT_TRUE(proof_has_server_url(&status, doc));
    EXPECT_FALSE(proof_has_server_url(&status, bad));
}

// ---- Deleting stamps.

TEST_F(Evaluation, DeletingStampsRemovesThePluginsStampsOfThePageInView)
{
    Proof proof = proof_fixture::standard_proof(print_profile());
    proof.pages = 2;
    // The outer list is the pages, the inner one the annotations of a page. The first page mixes
    // the plug-in's accept and reject stamps with others that must survive; the second has an
    // accept stamp that must stay because its page is not in view.
    proof.annotations = {{{"Kelm_Lumora_Accept"}, {"Other_Stamp"}, {"Kelm_Lumora_Reject"}, {""}},
                         {{"Kelm_Lumora_Accept"}}};
    Proof_status status;
    host_abi::Doc doc = open_proof(proof);
    ASSERT_NE(proof_evaluate_document(&status, doc), proof_state_none);
    EXPECT_EQ(status.approved, 1);

    annot_delete_stamps(&status);
    // Lists a page's annotations in order as they stand at the time of the call, so it shows the
    // result of the deletion. An annotation whose /Name is not a PDF name appears as "-", which
    // keeps it visible in the comparison.
    const auto names = [&](std::size_t page_index) {
        std::string list;
        for (auto& annot : host::annotations(*view().doc->page_objects.at(page_index))) {
            auto entry = annot.getKey("/Name");
            list += (entry.isName() ? entry.getName() : std::string("-")) + " ";
        }
        return list;
    };
    EXPECT_EQ(names(0), "/Other_Stamp - ");
    EXPECT_EQ(names(1), "/Kelm_Lumora_Accept ");
    // The approval is withdrawn although the second page still holds an accept stamp. Both copies
    // of the flag have to change: proof_get_state goes by the one in the record, as StateRule
    // shows, so a record left at 1 would keep the document ok.
    EXPECT_EQ(status.approved, 0);
    EXPECT_EQ(proof_find_record(&status, doc)->approved, 0);
}

}  // namespace
