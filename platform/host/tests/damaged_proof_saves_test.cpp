// A reviewer stamps and saves a proof whose file is damaged in a place the viewer reads only after the
// open (the output intent's profile, the information dictionary). Damage the PDF library repairs
// whole as it reads is saved, and the proof comes back whole; damage that costs an object or a
// stream's data keeps the proof from being written, and its file keeps every byte.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "proof_viewer_fixture.h"
#include "tests/support/pdf_builder.h"

namespace {

namespace fs = std::filesystem;

std::string proof_bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of the object that `key` refers to ("/Info 2 0 R"), first found from `from` on.
int object_named_by(const std::string& bytes, const std::string& key, std::size_t from = 0)
{
    const std::size_t at = bytes.find(key + " ", from);
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? 0 : std::stoi(bytes.substr(at + key.size() + 1));
}

// Where object `number`'s header ("N 0 obj") starts.
std::size_t header_of(const std::string& bytes, int number)
{
    const std::string header = std::to_string(number) + " 0 obj";
    std::size_t at = bytes.find("\n" + header);
    EXPECT_NE(at, std::string::npos) << header;
    return at + 1;
}

// Where object `number`'s offset stands in the cross-reference table (one section from object 0).
std::size_t xref_entry_of(const std::string& bytes, int number)
{
    const std::size_t table = bytes.rfind("\nxref\n");
    const std::size_t first = bytes.find('\n', table + 6) + 1;
    return first + 20 * static_cast<std::size_t>(number);
}

// The file's layout stays: every change keeps the bytes' count, so the cross-reference table still
// leads to every object but the one damaged.
void move_xref_entry(std::string& bytes, int number, int by)
{
    const std::size_t at = xref_entry_of(bytes, number);
    std::string offset = std::to_string(std::stol(bytes.substr(at, 10)) + by);
    bytes.replace(at, 10, std::string(10 - offset.size(), '0') + offset);
}

void drop_endobj(std::string& bytes, int number)
{
    const std::size_t at = bytes.find("endobj", header_of(bytes, number));
    bytes.replace(at, 6, "      ");
}

void break_header(std::string& bytes, int number)
{
    const std::size_t at = bytes.find(" obj", header_of(bytes, number));
    bytes.replace(at, 4, " jbo");
}

// Sets the stream's /Length to `length(old)`, within the width the old value had.
template <class Length>
void set_length(std::string& bytes, int number, Length length)
{
    const std::size_t key = bytes.find("/Length ", header_of(bytes, number)) + 8;
    const std::size_t end = bytes.find_first_not_of("0123456789", key);
    const std::size_t width = end - key;
    std::string value = std::to_string(length(std::stol(bytes.substr(key, width))));
    ASSERT_LE(value.size(), width);
    bytes.replace(key, width, value + std::string(width - value.size(), ' '));
}

// No "endstream" and no "endobj" from the stream's data on to the cross-reference table: the library
// finds no end of the stream's data.
void drop_stream_ends(std::string& bytes, int number)
{
    const std::size_t from = bytes.find("stream", header_of(bytes, number));
    const std::size_t to = bytes.rfind("\nxref\n");
    for (const std::string word : {"endstream", "endobj"}) {
        for (std::size_t at = bytes.find(word, from); at < to; at = bytes.find(word, at)) {
            bytes.replace(at, word.size(), std::string(word.size(), 'x'));
        }
    }
}

struct Proof_parts {
    std::map<std::string, std::string> values;  // the Vrk_Lumora_ entries
    std::string profile;                        // the output intent's profile, decoded
    std::size_t pages = 0;
    std::size_t stamps = 0;  // on page 1
};

Proof_parts parts_of(const std::string& path)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    Proof_parts parts;
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    for (const std::string& key : info.getKeys()) {
        if (key.rfind("/Vrk_Lumora_", 0) == 0) parts.values[key] = info.getKey(key).unparse();
    }
    QPDFObjectHandle intents = pdf.getRoot().getKey("/OutputIntents");
    if (intents.isArray() && intents.getArrayNItems() == 1) {
        QPDFObjectHandle profile = intents.getArrayItem(0).getKey("/DestOutputProfile");
        if (profile.isStream()) {
            auto data = profile.getStreamData(qpdf_dl_all);
            parts.profile.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
    }
    parts.pages = pdf.getAllPages().size();
    parts.stamps = pdf_builder::annotations(pdf, 0).size();
    return parts;
}

class Damaged_proof_saves : public Proof_viewer {};

TEST_F(Damaged_proof_saves, RepairedDamageIsSavedWholeAndLossIsRefused)
{
    struct Case {
        const char* what;
        // Damages the proof's bytes; `info` and `profile` are the numbers of the information
        // dictionary and of the output intent's profile stream.
        void (*damage)(std::string& bytes, int info, int profile);
        bool saves;
    };
    const Case cases[] = {
        {"the profile's /Length too short",
         [](std::string& b, int, int profile) { set_length(b, profile, [](long n) { return n / 2; }); }, true},
        {"the profile's /Length too long",
         [](std::string& b, int, int profile) { set_length(b, profile, [](long n) { return n + n / 8; }); }, true},
        {"the information dictionary's offset 2 bytes on",
         [](std::string& b, int info, int) { move_xref_entry(b, info, 2); }, true},
        {"the information dictionary's offset 3 bytes back",
         [](std::string& b, int info, int) { move_xref_entry(b, info, -3); }, true},
        {"the profile's offset 3 bytes on", [](std::string& b, int, int profile) { move_xref_entry(b, profile, 3); },
         true},
        {"the profile's offset 2 bytes back", [](std::string& b, int, int profile) { move_xref_entry(b, profile, -2); },
         true},
        {"the information dictionary without endobj", [](std::string& b, int info, int) { drop_endobj(b, info); },
         true},
        {"the profile without endobj", [](std::string& b, int, int profile) { drop_endobj(b, profile); }, true},
        // The library gives up on the object: it is read as null.
        {"the information dictionary's header broken", [](std::string& b, int info, int) { break_header(b, info); },
         false},
        {"the profile's header broken", [](std::string& b, int, int profile) { break_header(b, profile); }, false},
        // The table rebuilt for the one object no longer lists the other, which reads as null without a
        // word from the library.
        {"the information dictionary's offset off and the profile's header broken",
         [](std::string& b, int info, int profile) {
             move_xref_entry(b, info, 2);
             break_header(b, profile);
         },
         false},
        // The library finds no data for the stream and reads it as empty.
        {"the profile's data without an end", [](std::string& b, int, int profile) { drop_stream_ends(b, profile); },
         false},
    };
    load();
    const std::string original_path = write(proof(), "original.pdf");
    const std::string original = proof_bytes_of(original_path);
    const Proof_parts whole = parts_of(original_path);
    ASSERT_EQ(whole.values.size(), 15U);
    ASSERT_FALSE(whole.profile.empty());
    const int info = object_named_by(original, "/Info", original.rfind("trailer"));
    const int profile = object_named_by(original, "/DestOutputProfile");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = original;
        c.damage(bytes, info, profile);
        ASSERT_EQ(bytes.size(), original.size());
        folder.write("damaged.pdf", bytes);
        const std::string path = (folder / "damaged.pdf").string();
        err.str("");
        const int code = run("open " + path + "\ntool approved\nclick 100 100\nsave\n");
        if (c.saves) {
            EXPECT_EQ(code, 0) << err.str();
            const auto check = pdf_builder::check(path);
            EXPECT_EQ(check.exit_code, 0) << check.report;
            const Proof_parts saved = parts_of(path);
            EXPECT_EQ(saved.pages, 1U);
            EXPECT_TRUE(saved.profile == whole.profile) << "the output intent's profile";
            EXPECT_EQ(saved.values, whole.values);
            EXPECT_EQ(saved.stamps, 1U);
        } else {
            EXPECT_EQ(code, 2);
            EXPECT_NE(err.str().find("cannot save " + path +
                                     ": the PDF library met damage in the document after it was opened, and parts "
                                     "of it may be lost; it is not written\n"),
                      std::string::npos)
                << err.str();
            EXPECT_TRUE(proof_bytes_of(path) == bytes) << "the damaged proof keeps every byte";
        }
        ASSERT_EQ(run("close\n"), 0) << err.str();
    }
}

// Another program writes a proof over the bytes of the one a session has open (the same file, as a
// copy over a file with a second name does): what the session's document reads from now on is the
// other's. It is written neither over its file nor elsewhere, and the file keeps the other's bytes.
TEST_F(Damaged_proof_saves, AProofWrittenOverWhileOpenIsNotWritten)
{
    load();
    const std::string path = write(proof(), "proof.pdf");
    const std::string other = proof_bytes_of(write(proof(3), "other.pdf"));
    ASSERT_EQ(run("open " + path + "\ntool approved\nclick 100 100\n"), 0) << err.str();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
    err.str("");
    EXPECT_EQ(run("save " + (folder / "copy.pdf").string() + "\n"), 2);
    EXPECT_NE(err.str().find(": its file was written over while the document was read from it, and parts of it "
                             "may be lost; it is not written\n"),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(fs::exists(folder / "copy.pdf"));
    err.str("");
    EXPECT_EQ(run("save\n"), 2);
    EXPECT_NE(err.str().find("cannot save " + path + ": the file changed since it was opened"), std::string::npos)
        << err.str();
    EXPECT_TRUE(proof_bytes_of(path) == other);
}

}  // namespace
