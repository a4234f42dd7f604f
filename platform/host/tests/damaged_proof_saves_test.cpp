// A reviewer stamps and saves a proof whose file is damaged: in a place the viewer reads only after the
// open (the output intent's profile, the information dictionary, a page's content), or so that the PDF
// library rebuilds its cross-reference table as it opens the proof. Damage the library repairs whole is
// saved, and every object of the proof comes back; damage that costs an object or a stream's data keeps
// the proof from being written, and its file keeps every byte. A proof that another program writes
// over while it is open is not written either.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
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

// No cross-reference table where the trailer says it is: the library rebuilds one from the objects it
// finds in the file as it opens it.
void drop_xref_table(std::string& bytes)
{
    const std::size_t at = bytes.rfind("\nxref\n");
    bytes.replace(at + 1, 4, "xxxx");
}

// A page content stream that shows the word "endstream" (as an embedded PDF file or a PostScript form
// holds it in its data), uncompressed, on page 1; page 2's content stream is empty.
constexpr const char* content_with_the_word = "BT /F1 12 Tf 72 720 Td (the word endstream in text) Tj ET";

void give_pages_their_contents(const std::string& path)
{
    const std::string rewritten = path + ".contents";
    {
        QPDF pdf;
        pdf.processFile(path.c_str());
        std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
        pages.at(0).replaceKey("/Contents", pdf.newStream(content_with_the_word));
        pages.at(1).replaceKey("/Contents", pdf.newStream(""));
        QPDFWriter writer(pdf, rewritten.c_str());
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.setDeterministicID(true);
        writer.write();
    }
    fs::rename(rewritten, path);
}

// The numbers of the objects the damage is done to.
struct Objects {
    int root;
    int info;
    int profile;
    int content;        // page 1's, holding the word "endstream"
    int empty_content;  // page 2's
};

// Where each difference between a proof and what was saved of it lies ("/Root/Pages/Kids/0/Contents:
// data"): every object reached from the original's catalogue and information dictionary must be in
// the saved proof, in the same place, with the same values and the same decoded stream data. The saved
// proof may hold more (the stamp, its /Annots). A stream whose length the library recovered may have
// taken in the end of line before "endstream": the same data and one end of line more is the same.
class Object_comparison {
public:
    std::vector<std::string> differences;

    void compare(QPDFObjectHandle original, QPDFObjectHandle saved, const std::string& where)
    {
        if (original.isIndirect() && saved.isIndirect() &&
            !compared_.insert({original.getObjGen(), saved.getObjGen()}).second) {
            return;
        }
        if (original.getTypeCode() != saved.getTypeCode()) {
            differences.push_back(where + ": " + original.getTypeName() + " became " + saved.getTypeName());
        } else if (original.isStream()) {
            compare(original.getDict(), saved.getDict(), where);
            const std::string old_data = data_of(original);
            const std::string new_data = data_of(saved);
            if (new_data != old_data && new_data != old_data + "\n" && new_data != old_data + "\r\n") {
                differences.push_back(where + ": data");
            }
        } else if (original.isArray()) {
            if (original.getArrayNItems() != saved.getArrayNItems()) {
                differences.push_back(where + ": items");
                return;
            }
            for (int i = 0; i < original.getArrayNItems(); ++i) {
                compare(original.getArrayItem(i), saved.getArrayItem(i), where + "/" + std::to_string(i));
            }
        } else if (original.isDictionary()) {
            for (const std::string& key : original.getKeys()) {
                if (key == "/Length" && original.hasKey("/Filter") == saved.hasKey("/Filter")) continue;
                compare(original.getKey(key), saved.getKey(key), where + key);
            }
        } else if (original.unparse() != saved.unparse()) {
            differences.push_back(where + ": " + original.unparse() + " became " + saved.unparse());
        }
    }

private:
    static std::string data_of(QPDFObjectHandle stream)
    {
        auto data = stream.getStreamData(qpdf_dl_generalized);
        return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
    }
    std::set<std::pair<QPDFObjGen, QPDFObjGen>> compared_;
};

std::vector<std::string> objects_missing(const std::string& original_path, const std::string& saved_path)
{
    QPDF original;
    original.processFile(original_path.c_str());
    QPDF saved;
    saved.processFile(saved_path.c_str());
    Object_comparison comparison;
    for (const char* key : {"/Root", "/Info"}) {
        comparison.compare(original.getTrailer().getKey(key), saved.getTrailer().getKey(key), key);
    }
    return comparison.differences;
}

std::size_t stamps_on_page_1(const std::string& path)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    return pdf_builder::annotations(pdf, 0).size();
}

class Damaged_proof_saves : public Proof_viewer {};

TEST_F(Damaged_proof_saves, RepairedDamageIsSavedWholeAndLossIsRefused)
{
    struct Case {
        const char* what;
        void (*damage)(std::string& bytes, const Objects& objects);
        bool saves;
    };
    const Case cases[] = {
        // Repaired whole as the library reads the object after the open.
        {"the profile's /Length too short",
         [](std::string& b, const Objects& o) { set_length(b, o.profile, [](long n) { return n / 2; }); }, true},
        {"the profile's /Length too long",
         [](std::string& b, const Objects& o) { set_length(b, o.profile, [](long n) { return n + n / 8; }); }, true},
        {"the information dictionary's offset 2 bytes on",
         [](std::string& b, const Objects& o) { move_xref_entry(b, o.info, 2); }, true},
        {"the information dictionary's offset 3 bytes back",
         [](std::string& b, const Objects& o) { move_xref_entry(b, o.info, -3); }, true},
        {"the profile's offset 3 bytes on", [](std::string& b, const Objects& o) { move_xref_entry(b, o.profile, 3); },
         true},
        {"the profile's offset 2 bytes back",
         [](std::string& b, const Objects& o) { move_xref_entry(b, o.profile, -2); }, true},
        {"the information dictionary without endobj", [](std::string& b, const Objects& o) { drop_endobj(b, o.info); },
         true},
        {"the profile without endobj", [](std::string& b, const Objects& o) { drop_endobj(b, o.profile); }, true},
        // The library finds the empty stream's end where its data starts, and reads it as empty.
        {"the empty page content's /Length 5",
         [](std::string& b, const Objects& o) { set_length(b, o.empty_content, [](long) { return 5; }); }, true},
        // Repaired whole at the open: the table rebuilt finds every object.
        {"the catalogue's offset 2 bytes on", [](std::string& b, const Objects& o) { move_xref_entry(b, o.root, 2); },
         true},
        {"no cross-reference table", [](std::string& b, const Objects&) { drop_xref_table(b); }, true},

        // The library gives up on the object: it is read as null.
        {"the information dictionary's header broken",
         [](std::string& b, const Objects& o) { break_header(b, o.info); }, false},
        {"the profile's header broken", [](std::string& b, const Objects& o) { break_header(b, o.profile); }, false},
        // The table rebuilt for the one object no longer lists the other, which reads as null without a
        // word from the library: after the open, or at the open.
        {"the information dictionary's offset off and the profile's header broken",
         [](std::string& b, const Objects& o) {
             move_xref_entry(b, o.info, 2);
             break_header(b, o.profile);
         },
         false},
        {"the catalogue's offset off and the information dictionary's header broken",
         [](std::string& b, const Objects& o) {
             move_xref_entry(b, o.root, 2);
             break_header(b, o.info);
         },
         false},
        {"the catalogue's offset off and the page content's header broken",
         [](std::string& b, const Objects& o) {
             move_xref_entry(b, o.root, 2);
             break_header(b, o.content);
         },
         false},
        {"no cross-reference table and the information dictionary's header broken",
         [](std::string& b, const Objects& o) {
             drop_xref_table(b);
             break_header(b, o.info);
         },
         false},
        {"no cross-reference table and the profile's header broken",
         [](std::string& b, const Objects& o) {
             drop_xref_table(b);
             break_header(b, o.profile);
         },
         false},
        // The library finds no data for the stream and reads it as empty.
        {"the profile's data without an end", [](std::string& b, const Objects& o) { drop_stream_ends(b, o.profile); },
         false},
        // The library ends the stream at the word "endstream" in its data: the rest of the page is lost.
        {"the page content's /Length 10 short, the word endstream in its data",
         [](std::string& b, const Objects& o) { set_length(b, o.content, [](long n) { return n - 10; }); }, false},
        {"the page content's /Length 5 long, the word endstream in its data",
         [](std::string& b, const Objects& o) { set_length(b, o.content, [](long n) { return n + 5; }); }, false},
    };
    load();
    const std::string original_path = write(proof(2), "original.pdf");
    give_pages_their_contents(original_path);
    const std::string original = proof_bytes_of(original_path);
    const std::size_t trailer = original.rfind("trailer");
    const std::size_t content_key = original.find("/Contents ");
    const Objects objects{object_named_by(original, "/Root", trailer), object_named_by(original, "/Info", trailer),
                          object_named_by(original, "/DestOutputProfile"), object_named_by(original, "/Contents"),
                          object_named_by(original, "/Contents", content_key + 1)};
    {
        // Page 1 shows the word, page 2 is empty.
        QPDF read;
        read.processFile(original_path.c_str());
        ASSERT_EQ(read.getObjectByID(objects.content, 0).getStreamData()->getSize(),
                  std::string(content_with_the_word).size());
        ASSERT_EQ(read.getObjectByID(objects.empty_content, 0).getStreamData()->getSize(), 0U);
        ASSERT_GE(read.getTrailer().getKey("/Info").getKeys().size(), 15U);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = original;
        c.damage(bytes, objects);
        ASSERT_EQ(bytes.size(), original.size());
        folder.write("damaged.pdf", bytes);
        const std::string path = (folder / "damaged.pdf").string();
        err.str("");
        const int code = run("open " + script_word(path) + "\ntool approved\nclick 100 100\nsave\n");
        if (c.saves) {
            EXPECT_EQ(code, 0) << err.str();
            const auto check = pdf_builder::check(path);
            EXPECT_EQ(check.exit_code, 0) << check.report;
            EXPECT_EQ(objects_missing(original_path, path), std::vector<std::string>());
            EXPECT_EQ(stamps_on_page_1(path), 1U);
        } else {
            EXPECT_EQ(code, 2);
            EXPECT_NE(err.str().find("cannot save " + path +
                                     ": the PDF library met damage in the document, and parts of it may be lost; "
                                     "it is not written\n"),
                      std::string::npos)
                << err.str();
            EXPECT_TRUE(proof_bytes_of(path) == bytes) << "the damaged proof keeps every byte";
        }
        ASSERT_EQ(run("close\n"), 0) << err.str();
    }
}

// Another program writes over the proof a session has open, in place (as a copy over a file with a
// second name does, or dd conv=notrunc): what the session's document reads from then on is the other's.
// It is written neither over its file nor to another, however the file was written over (a program may
// put the modification time back; the change time it cannot), and the file keeps the other's bytes.
TEST_F(Damaged_proof_saves, AProofWrittenOverWhileOpenIsNotWritten)
{
    enum class Over { nothing, same_size, same_size_time_put_back, other_size, cut_short };
    struct Case {
        const char* what;
        Over over;
    };
    const Case cases[] = {
        {"nothing written over", Over::nothing},
        {"another proof of the same size", Over::same_size},
        {"another proof of the same size, the modification time put back", Over::same_size_time_put_back},
        {"a larger proof", Over::other_size},
        {"the proof cut short", Over::cut_short},
    };
    load();
    // A proof of the same size with other values: a mix of the two would show the other's values.
    const proof_fixture::Proof one = proof();
    const std::string original = proof_bytes_of(write(one, "before.pdf"));
    proof_fixture::Proof same_size = one;
    proof_fixture::set_entry(&same_size, "Vrk_Lumora_MaxDeltaE", "13");
    proof_fixture::set_entry(&same_size, "Vrk_Lumora_ValidTime", "29");
    const std::string same_size_bytes = proof_bytes_of(write(same_size, "same_size.pdf"));
    proof_fixture::Proof larger = one;
    larger.pages = 3;
    const std::string larger_bytes = proof_bytes_of(write(larger, "larger.pdf"));
    ASSERT_EQ(same_size_bytes.size(), original.size());
    ASSERT_GT(larger_bytes.size(), original.size());
    for (const Case& c : cases) {
        for (const bool save_as : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (save_as ? ", saved to another file" : ", saved over its file"));
            folder.write("proof.pdf", original);
            const std::string path = (folder / "proof.pdf").string();
            ASSERT_EQ(run("open " + script_word(path) + "\ntool approved\nclick 100 100\n"), 0) << err.str();
            struct stat before {};
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
            const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(file, 0);
            const std::string& other = c.over == Over::other_size ? larger_bytes : same_size_bytes;
            if (c.over == Over::cut_short) {
                ASSERT_EQ(::ftruncate(file, static_cast<off_t>(original.size() / 2)), 0);
            } else if (c.over != Over::nothing) {
                ASSERT_EQ(::pwrite(file, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
            }
            ::close(file);
            if (c.over == Over::same_size_time_put_back) {
                const timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            }
            const std::string as_left = proof_bytes_of(path);
            const std::string target = save_as ? (folder / "copy.pdf").string() : path;
            err.str("");
            const int code = run(save_as ? "save " + script_word(target) + "\n" : "save\n");
            if (c.over == Over::nothing) {
                EXPECT_EQ(code, 0) << err.str();
                EXPECT_EQ(objects_missing((folder / "before.pdf").string(), target), std::vector<std::string>());
                EXPECT_EQ(stamps_on_page_1(target), 1U);
            } else {
                EXPECT_EQ(code, 2);
                EXPECT_NE(
                    err.str().find("cannot save " + target + ": " +
                                   (save_as ? "its file was written over while the document was read from "
                                              "it, and parts of it may be lost; it is not written\n"
                                            : "the file changed since it was opened, and is left as it is now\n")),
                    std::string::npos)
                    << err.str();
                EXPECT_TRUE(proof_bytes_of(path) == as_left) << "the file keeps what the other program wrote";
                EXPECT_FALSE(fs::exists(folder / "copy.pdf"));
            }
            ASSERT_EQ(run("close\n"), 0) << err.str();
            fs::remove(folder / "copy.pdf");
        }
    }
}

}  // namespace
