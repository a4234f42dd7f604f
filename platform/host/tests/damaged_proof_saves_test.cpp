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

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "entry_call.h"
#include "proof_viewer_fixture.h"
#include "stream_bytes.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/source_tree.h"

namespace {

namespace fs = std::filesystem;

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

// One digit of the generation that object `number`'s entry in the cross-reference table gives turned:
// references to the object name another generation than the table, and read as null.
void change_xref_generation(std::string& bytes, int number)
{
    const std::size_t at = xref_entry_of(bytes, number) + 11 + 3;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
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

// Where the stream's data starts: after its "stream" keyword and the line end that follows it.
std::size_t data_start_of(const std::string& bytes, int number)
{
    const std::size_t keyword = bytes.find("stream", header_of(bytes, number));
    return keyword + (bytes.compare(keyword + 6, 2, "\r\n") == 0 ? 8 : 7);
}

// The line end after the stream's "stream" keyword made "X": the keyword is no longer one.
void damage_stream_keyword(std::string& bytes, int number)
{
    const std::size_t keyword = bytes.find("stream", header_of(bytes, number));
    bytes.replace(keyword + 6, data_start_of(bytes, number) - keyword - 6, "X");
}

// The line end after the stream's "stream" keyword made a CR alone, as some writers end their lines.
void end_stream_keyword_with_cr(std::string& bytes, int number)
{
    const std::size_t keyword = bytes.find("stream\n", header_of(bytes, number));
    bytes[keyword + 6] = '\r';
}

// Two spaces between the stream's "stream" keyword and its line end, the two taken from its dictionary's
// own spacing so that every object stays where the table says.
void put_spaces_after_stream_keyword(std::string& bytes, int number)
{
    const std::size_t open = bytes.find("<< ", header_of(bytes, number));
    bytes.erase(open + 2, 1);
    bytes.erase(bytes.find(" >>", open), 1);
    bytes.insert(bytes.find("stream\n", open) + 6, "  ");
}

// A bit of the stream's last byte turned, where Flate data ends with its checksum.
void change_last_data_byte(std::string& bytes, int number)
{
    const std::size_t key = bytes.find("/Length ", header_of(bytes, number)) + 8;
    const std::size_t last = data_start_of(bytes, number) + std::stoul(bytes.substr(key)) - 1;
    bytes[last] = static_cast<char>(bytes[last] ^ 1);
}

// One bit of the "/" that starts the first `key` turned (0x2F ^ 0x04: "+"), as a damaged disk or
// transfer leaves it: the library reads the word as a value without a key, and makes up a key for it.
void turn_key_into_value(std::string& bytes, const std::string& key)
{
    const std::size_t at = bytes.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x04);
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

// How a writer lays a proof's objects out: each at the top level behind one table (classic), most of
// them in object streams behind a cross-reference stream, or for reading over a network (linearized:
// the first page's objects and a table for them first, the main table and trailer last); or classic
// with every stream's data uncompressed, with or without a line end before each "endstream" (a line
// end that is not the stream's data: some writers put one there, others do not).
enum class Form { classic, object_streams, linearized, uncompressed, uncompressed_line_end };

// Rewrites the proof at `path` with `change` made to it, in `form`, its streams as they were (a new
// stream is written as it is given, uncompressed).
template <class Change>
void rewrite(const std::string& path, Change change, Form form = Form::classic)
{
    const std::string rewritten = path + ".rewritten";
    {
        QPDF pdf;
        pdf.processFile(path.c_str());
        change(pdf);
        QPDFWriter writer(pdf, rewritten.c_str());
        const bool uncompressed = form == Form::uncompressed || form == Form::uncompressed_line_end;
        writer.setStreamDataMode(uncompressed ? qpdf_s_uncompress : qpdf_s_preserve);
        writer.setNewlineBeforeEndstream(form == Form::uncompressed_line_end);
        writer.setDeterministicID(true);
        if (form == Form::object_streams) writer.setObjectStreamMode(qpdf_o_generate);
        writer.setLinearization(form == Form::linearized);
        writer.write();
    }
    fs::rename(rewritten, path);
}

void give_pages_their_contents(const std::string& path)
{
    rewrite(path, [](QPDF& pdf) {
        std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
        pages.at(0).replaceKey("/Contents", pdf.newStream(content_with_the_word));
        pages.at(1).replaceKey("/Contents", pdf.newStream(""));
    });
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
            // An output intent's profile is read by its header's size: it must come back byte for byte.
            const bool profile = where.size() >= 19 && where.compare(where.size() - 19, 19, "/DestOutputProfile") == 0;
            if (new_data != old_data && (profile || (new_data != old_data + "\n" && new_data != old_data + "\r\n"))) {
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

// How a damaged proof is judged.
enum class Judged {
    // Its report is shown, and a save keeps every object with the stamp.
    whole,
    // Nothing read of it is shown, and it is not written: what the report reads may not be the file's.
    refused,
    // Its report is shown (nothing it reads was lost), but a save, which reads every stream, is refused.
    save_refused,
};

class Damaged_proof_saves : public Proof_viewer {
protected:
    // Asks for the report of the damaged proof at `path`, whose bytes are `bytes`, then saves it over
    // its file and to another, stamped first where its report is shown. Whole: the report is shown and
    // each save keeps every object of the proof at `original_path` with the stamp, `qpdf --check`
    // clean. Refused: nothing is shown, the error stream says why (`reason` leading it). Where a save
    // is refused, the file keeps every byte and no other is written.
    void expect_judged(const std::string& path, const std::string& bytes, const std::string& original_path,
                       Judged judged, const std::string& reason = "")
    {
        const std::string other = (folder / "other.pdf").string();
        out.str("");
        err.str("");
        const bool shown = started->open(path, host::Hold_off_saves::until_closed) && started->command(6);
        EXPECT_TRUE(started->close()) << err.str();
        if (judged != Judged::refused) {
            EXPECT_TRUE(shown) << err.str();
            EXPECT_NE(out.str().find("This document is a valid Kelm Lumora."), std::string::npos) << out.str();
        } else {
            EXPECT_FALSE(shown);
            EXPECT_EQ(out.str().find("[alert]"), std::string::npos) << out.str();
            EXPECT_NE(
                err.str().find("lumora-host: nothing read of " + path + " is shown: the file is damaged: " + reason),
                std::string::npos)
                << err.str();
        }
        const std::string stamp = judged == Judged::refused ? "" : "tool approved\nclick 100 100\n";
        for (const bool to_other : {false, true}) {
            SCOPED_TRACE(to_other ? "saved to another file" : "saved over its file");
            err.str("");
            const int code = run("open " + script_word(path) + "\n" + stamp + "save" +
                                 (to_other ? " " + script_word(other) : "") + "\n");
            const std::string target = to_other ? other : path;
            if (judged == Judged::whole) {
                EXPECT_EQ(code, 0) << err.str();
                if (fs::exists(target)) {
                    const auto check = pdf_builder::check(target);
                    EXPECT_EQ(check.exit_code, 0) << check.report;
                    EXPECT_EQ(objects_missing(original_path, target), std::vector<std::string>());
                    EXPECT_EQ(stamps_on_page_1(target), 1U);
                }
            } else {
                EXPECT_EQ(code, 2);
                EXPECT_NE(err.str().find("cannot save " + target +
                                         ": the PDF library met damage in the document, and parts of it may be "
                                         "lost; it is not written\n"),
                          std::string::npos)
                    << err.str();
                EXPECT_TRUE(bytes_of(path) == bytes) << "the damaged proof keeps every byte";
                EXPECT_FALSE(fs::exists(other));
            }
            ASSERT_EQ(run("close\n"), 0) << err.str();
            fs::remove(other);
            folder.write(fs::path(path).filename().string(), bytes);
        }
    }
};

TEST_F(Damaged_proof_saves, RepairedDamageIsSavedWholeAndLossIsRefused)
{
    struct Case {
        const char* what;
        void (*damage)(std::string& bytes, const Objects& objects);
        Judged judged;
    };
    const Case cases[] = {
        // Repaired whole as the library reads the object after the open.
        {"the profile's /Length too short",
         [](std::string& b, const Objects& o) { set_length(b, o.profile, [](long n) { return n / 2; }); },
         Judged::whole},
        {"the profile's /Length too long",
         [](std::string& b, const Objects& o) { set_length(b, o.profile, [](long n) { return n + n / 8; }); },
         Judged::whole},
        {"the information dictionary's offset 2 bytes on",
         [](std::string& b, const Objects& o) { move_xref_entry(b, o.info, 2); }, Judged::whole},
        {"the information dictionary's offset 3 bytes back",
         [](std::string& b, const Objects& o) { move_xref_entry(b, o.info, -3); }, Judged::whole},
        {"the profile's offset 3 bytes on", [](std::string& b, const Objects& o) { move_xref_entry(b, o.profile, 3); },
         Judged::whole},
        {"the profile's offset 2 bytes back",
         [](std::string& b, const Objects& o) { move_xref_entry(b, o.profile, -2); }, Judged::whole},
        {"the information dictionary without endobj", [](std::string& b, const Objects& o) { drop_endobj(b, o.info); },
         Judged::whole},
        {"the profile without endobj", [](std::string& b, const Objects& o) { drop_endobj(b, o.profile); },
         Judged::whole},
        {"the profile's stream keyword followed by a CR alone",
         [](std::string& b, const Objects& o) { end_stream_keyword_with_cr(b, o.profile); }, Judged::whole},
        {"the profile's stream keyword followed by spaces before its line end",
         [](std::string& b, const Objects& o) { put_spaces_after_stream_keyword(b, o.profile); }, Judged::whole},
        // The library finds the empty stream's end where its data starts, and reads it as empty.
        {"the empty page content's /Length 5",
         [](std::string& b, const Objects& o) { set_length(b, o.empty_content, [](long) { return 5; }); },
         Judged::whole},
        // Repaired whole at the open: the table rebuilt finds every object.
        {"the catalogue's offset 2 bytes on", [](std::string& b, const Objects& o) { move_xref_entry(b, o.root, 2); },
         Judged::whole},
        {"no cross-reference table", [](std::string& b, const Objects&) { drop_xref_table(b); }, Judged::whole},
        // ... with a stream length to guess that has one end, and an object without endobj.
        {"no cross-reference table and the profile's /Length too short",
         [](std::string& b, const Objects& o) {
             drop_xref_table(b);
             set_length(b, o.profile, [](long n) { return n / 2; });
         },
         Judged::whole},
        {"no cross-reference table and the profile's /Length too long",
         [](std::string& b, const Objects& o) {
             drop_xref_table(b);
             set_length(b, o.profile, [](long n) { return n + n / 8; });
         },
         Judged::whole},
        {"no cross-reference table and the information dictionary without endobj",
         [](std::string& b, const Objects& o) {
             drop_xref_table(b);
             drop_endobj(b, o.info);
         },
         Judged::whole},

        // The library gives up on the object: it is read as null.
        {"the information dictionary's header broken",
         [](std::string& b, const Objects& o) { break_header(b, o.info); }, Judged::refused},
        {"the profile's header broken", [](std::string& b, const Objects& o) { break_header(b, o.profile); },
         Judged::refused},
        // The table rebuilt for the one object no longer lists the other, which reads as null without a
        // word from the library: after the open, or at the open.
        {"the information dictionary's offset off and the profile's header broken",
         [](std::string& b, const Objects& o) {
             move_xref_entry(b, o.info, 2);
             break_header(b, o.profile);
         },
         Judged::refused},
        {"the catalogue's offset off and the information dictionary's header broken",
         [](std::string& b, const Objects& o) {
             move_xref_entry(b, o.root, 2);
             break_header(b, o.info);
         },
         Judged::refused},
        {"the catalogue's offset off and the page content's header broken",
         [](std::string& b, const Objects& o) {
             move_xref_entry(b, o.root, 2);
             break_header(b, o.content);
         },
         Judged::refused},
        {"no cross-reference table and the information dictionary's header broken",
         [](std::string& b, const Objects& o) {
             drop_xref_table(b);
             break_header(b, o.info);
         },
         Judged::refused},
        {"no cross-reference table and the profile's header broken",
         [](std::string& b, const Objects& o) {
             drop_xref_table(b);
             break_header(b, o.profile);
         },
         Judged::refused},
        // A key made a value: the library makes up a key for it as it reads the object (the catalogue
        // and the page tree at the open, the output intent later) and the document reads it without
        // the key that was there; the save would write the made-up one in its place.
        {"the output intent's /DestOutputProfile made +DestOutputProfile",
         [](std::string& b, const Objects&) { turn_key_into_value(b, "/DestOutputProfile"); }, Judged::refused},
        {"the catalogue's /OutputIntents made +OutputIntents",
         [](std::string& b, const Objects&) { turn_key_into_value(b, "/OutputIntents"); }, Judged::refused},
        {"the page's /Contents made +Contents",
         [](std::string& b, const Objects&) { turn_key_into_value(b, "/Contents"); }, Judged::refused},
        {"the page's /MediaBox made +MediaBox",
         [](std::string& b, const Objects&) { turn_key_into_value(b, "/MediaBox"); }, Judged::refused},
        // ... and, without a word from the library, an object whose number the table lists under
        // another generation than the references name.
        {"the information dictionary's entry of another generation",
         [](std::string& b, const Objects& o) { change_xref_generation(b, o.info); }, Judged::refused},
        {"the profile's entry of another generation",
         [](std::string& b, const Objects& o) { change_xref_generation(b, o.profile); }, Judged::refused},
        // The library finds no data for the stream and reads it as empty.
        {"the profile's data without an end", [](std::string& b, const Objects& o) { drop_stream_ends(b, o.profile); },
         Judged::refused},
        // ... or, its "stream" keyword no longer one, reads the object as a dictionary, without its data.
        {"the line end after the profile's stream keyword made X",
         [](std::string& b, const Objects& o) { damage_stream_keyword(b, o.profile); }, Judged::refused},
        // The profile's data inflates, but not to what its checksum is of.
        {"the profile's checksum changed",
         [](std::string& b, const Objects& o) { change_last_data_byte(b, o.profile); }, Judged::refused},
        // The library ends the stream at the word "endstream" in its data: the rest of the page is lost.
        {"the page content's /Length 10 short, the word endstream in its data",
         [](std::string& b, const Objects& o) { set_length(b, o.content, [](long n) { return n - 10; }); },
         Judged::save_refused},
        {"the page content's /Length 5 long, the word endstream in its data",
         [](std::string& b, const Objects& o) { set_length(b, o.content, [](long n) { return n + 5; }); },
         Judged::save_refused},
    };
    load();
    const std::string original_path = write(proof(2), "original.pdf");
    give_pages_their_contents(original_path);
    const std::string original = bytes_of(original_path);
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
        expect_judged((folder / "damaged.pdf").string(), bytes, original_path, c.judged);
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
    const std::string original = bytes_of(write(one, "before.pdf"));
    proof_fixture::Proof same_size = one;
    proof_fixture::set_entry(&same_size, "Vrk_Lumora_MaxDeltaE", "13");
    proof_fixture::set_entry(&same_size, "Vrk_Lumora_ValidTime", "29");
    const std::string same_size_bytes = bytes_of(write(same_size, "same_size.pdf"));
    proof_fixture::Proof larger = one;
    larger.pages = 3;
    const std::string larger_bytes = bytes_of(write(larger, "larger.pdf"));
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
            const std::string as_left = bytes_of(path);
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
                    err.str().find(
                        "cannot save " + target + ": " +
                        (save_as ? "its file was written over while the document was read from "
                                   "it, and parts of it may be lost; it is not written\n"
                                 : "the file changed since it was opened, and is left as it is now: open it again")),
                    std::string::npos)
                    << err.str();
                EXPECT_TRUE(bytes_of(path) == as_left) << "the file keeps what the other program wrote";
                EXPECT_FALSE(fs::exists(folder / "copy.pdf"));
            }
            ASSERT_EQ(run("close\n"), 0) << err.str();
            fs::remove(folder / "copy.pdf");
        }
    }
}

// A small PDF file whose object `number` ("N 0 obj << /Title (an attached file) >> endobj") stands at
// the start of a line, as a PDF file attached to another holds its own objects; its trailer names
// object `root` as its catalogue (and no information dictionary).
std::string small_pdf_holding(int number, int root = 9999)
{
    return "%PDF-1.4\n9999 0 obj\n<< /Type /Catalog >>\nendobj\n" + std::to_string(number) +
           " 0 obj\n<< /Title (an attached file) >>\nendobj\ntrailer\n<< /Root " + std::to_string(root) +
           " 0 R >>\n%%EOF\n";
}

// Puts `object` at the file's top level just before its cross-reference table, which then does not
// list it (as an object another writer left behind), and moves the table's offset on by its length.
void add_object_before_table(std::string& bytes, const std::string& object)
{
    const std::size_t table = bytes.rfind("\nxref\n") + 1;
    bytes.insert(table, object);
    const std::size_t number = bytes.find('\n', bytes.rfind("startxref")) + 1;
    const std::size_t end = bytes.find('\n', number);
    bytes.replace(number, end - number,
                  std::to_string(std::stol(bytes.substr(number, end - number)) + static_cast<long>(object.size())));
}

// The proof gets an attachment: `data` as an embedded file, uncompressed unless `compressed`.
void attach(const std::string& path, const std::string& data, bool compressed = false)
{
    rewrite(path, [&data, compressed](QPDF& pdf) {
        QPDFObjectHandle file = pdf.newStream(compressed ? deflated(data) : data);
        if (compressed) file.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
        file.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
        QPDFObjectHandle spec = QPDFObjectHandle::parse("<< /Type /Filespec /F (attached.pdf) /EF << >> >>");
        spec.getKey("/EF").replaceKey("/F", file);
        QPDFObjectHandle names = QPDFObjectHandle::parse("<< /EmbeddedFiles << /Names [ (attached.pdf) null ] >> >>");
        names.getKey("/EmbeddedFiles").getKey("/Names").setArrayItem(1, pdf.makeIndirectObject(spec));
        pdf.getRoot().replaceKey("/Names", names);
    });
}

// Page 1's content stream shows `data` after its text, uncompressed.
void show_in_content(const std::string& path, const std::string& data)
{
    rewrite(path, [&data](QPDF& pdf) {
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        page.replaceKey("/Contents", pdf.newStream("BT /F1 12 Tf 72 720 Td (a page) Tj ET\n" + data));
    });
}

// Object `info` with other values than the proof's information dictionary holds (a minimum the proof
// would pass with), as a hostile writer would show it for the proof's own.
std::string information_copy(int info)
{
    return std::to_string(info) + " 0 obj\n<< /Vrk_Lumora_MinimumGamut (10) /Title (a copy) >>\nendobj\n";
}

// The number of the attachment's stream.
int attachment_number(const std::string& bytes)
{
    const std::size_t header = bytes.rfind(" 0 obj", bytes.find("/Type /EmbeddedFile"));
    return std::stoi(bytes.substr(bytes.rfind('\n', header) + 1));
}

// The attachment's /Length becomes a reference to object `length_object`, which is written at the top
// level just before the attachment, holding the length the attachment's data has.
void make_length_indirect(std::string& bytes, int attachment, int length_object)
{
    const std::size_t header = header_of(bytes, attachment);
    const std::size_t key = bytes.find("/Length ", header) + 8;
    const std::size_t end = bytes.find_first_not_of("0123456789", key);
    const std::string length = bytes.substr(key, end - key);
    bytes.replace(key, end - key, std::to_string(length_object) + " 0 R");
    bytes.insert(header, std::to_string(length_object) + " 0 obj\n" + length + "\nendobj\n");
}

// The offset after the last "startxref" names no place in the file: the file's own table is not found.
void point_startxref_nowhere(std::string& bytes)
{
    const std::size_t number = bytes.find('\n', bytes.rfind("startxref")) + 1;
    const std::size_t end = bytes.find('\n', number);
    bytes.replace(number, end - number, std::to_string(bytes.size() * 10));
}

// An incremental update appended to the proof, as a writer that adds to a file leaves it: `object`
// written anew, with a table section that lists it and a trailer that leads back to the proof's table
// (and names object `root` as the catalogue, when given).
void append_update(std::string& bytes, int number, const std::string& object, int root = 0)
{
    const std::size_t trailer = bytes.rfind("trailer");
    const std::string previous = bytes.substr(bytes.find('\n', bytes.rfind("startxref")) + 1);
    if (root == 0) root = object_named_by(bytes, "/Root", trailer);
    const std::string kept = "/Size " + std::to_string(object_named_by(bytes, "/Size", trailer)) + " /Root " +
                             std::to_string(root) + " 0 R /Info " +
                             std::to_string(object_named_by(bytes, "/Info", trailer)) + " 0 R";
    const std::string offset = std::to_string(bytes.size());
    bytes += object;
    const std::string table = std::to_string(bytes.size());
    bytes += "xref\n" + std::to_string(number) + " 1\n" + std::string(10 - offset.size(), '0') + offset +
             " 00000 n \ntrailer\n<< " + kept + " /Prev " + std::to_string(std::stol(previous)) + " >>\nstartxref\n" +
             table + "\n%%EOF\n";
}

// Where the PDF library rebuilds the proof's cross-reference table (the file's own is gone, or leads
// a few bytes off an object), it takes each object from the last place in the file that shows its
// header: from inside an attached PDF file's data, or a page content stream's, when either shows the
// information dictionary's number; and, without a table, it takes the first trailer it finds, an
// attached file's too. The document then reads the other's object for its own: its report is not
// shown ("the file is damaged") and it is saved neither over its file nor to another, whose bytes
// stay as they are. So too where the rebuilt table rests on a guess: the information dictionary's
// number at two places with no table of the file's own to say which, or an attachment whose /Length
// must be guessed while its data could end at more than one "endstream". Where nothing the document
// reaches is taken from another's data or guessed, the rebuilt table is a whole repair and the proof
// is saved with every object it had.
TEST_F(Damaged_proof_saves, ARebuiltTableThatTakesAnObjectFromInsideAnotherIsNoRepair)
{
    enum class Holder {
        none,
        attachment,
        content,
        attachment_other_number,
        attachment_naming_the_catalogue,
        compressed_attachment,
        // An attachment whose data shows "endstream" and "endobj" early, then the information
        // dictionary's number (with other values), then more data.
        attachment_ending_early_then_a_copy,
        // ... a whole stream object "99 0 obj << >> stream xx endstream endobj", then the copy.
        attachment_holding_a_stream_then_a_copy,
        // ... "endstream", "endobj" and a stream object of a number the proof does not use, whose
        // /Length ends it at the attachment's own "endstream": no copy of any object the proof reaches.
        attachment_ending_early_then_a_stream,
        // ... "endstream", "endobj", the copy, and object 9996 holding the length up to that
        // "endstream".
        attachment_ending_early_then_a_copy_and_a_length,
    };
    enum class Damage {
        none,
        catalogue_off,
        information_off,
        no_table,
        second_information_catalogue_off,
        // No table, the attachment's /Length 4: it must be guessed.
        attachment_length_short_no_table,
        // No table, the attachment's /Length a reference to object 9996, written with the data's
        // length before the attachment.
        attachment_length_indirect_no_table,
        // A second information dictionary after the last "%%EOF", in no table, and "startxref" pointing
        // nowhere.
        copy_appended_startxref_nowhere,
        // ... with the original's header spelt as the library reads it too: signed numbers, or
        // vertical tabs between its words.
        copy_appended_original_signed,
        copy_appended_original_vertical_tabs,
        // An incremental update of the information dictionary whose table section cannot be read.
        information_updated_table_unreadable,
        // ... of the catalogue, written anew as object 9995, which the update's trailer names.
        catalogue_renumbered_table_unreadable,
    };
    struct Case {
        const char* what;
        Holder holder;
        Damage damage;
        bool whole;
    };
    const Case cases[] = {
        {"an attachment showing the information dictionary's number, the catalogue's offset 5 bytes on",
         Holder::attachment, Damage::catalogue_off, false},
        {"an attachment showing it, the information dictionary's offset 5 bytes on", Holder::attachment,
         Damage::information_off, false},
        {"an attachment showing it, no cross-reference table", Holder::attachment, Damage::no_table, false},
        {"a page content showing it, the catalogue's offset 5 bytes on", Holder::content, Damage::catalogue_off, false},
        {"a page content showing it, no cross-reference table", Holder::content, Damage::no_table, false},
        // Without a table the library takes the attached file's trailer, the first it finds.
        {"an attachment showing another number, no cross-reference table", Holder::attachment_other_number,
         Damage::no_table, false},
        // ... which may name the proof's own catalogue and no information dictionary: nothing the
        // document reaches lies in another's data, and only the trailer tells.
        {"an attachment whose trailer names the proof's catalogue, no cross-reference table",
         Holder::attachment_naming_the_catalogue, Damage::no_table, false},
        // Two of the information dictionary at the top level: the library takes the last, the file's
        // own table names the first.
        {"a second information dictionary the table does not list, the catalogue's offset 5 bytes on", Holder::none,
         Damage::second_information_catalogue_off, false},
        // The attachment's length must be guessed, and its data could end at its first "endstream"
        // or at its last: the report would show the copy's values, and a save keep them with the
        // attachment cut short.
        {"an attachment ending early then showing a copy, its /Length short, no cross-reference table",
         Holder::attachment_ending_early_then_a_copy, Damage::attachment_length_short_no_table, false},
        {"an attachment holding a stream then a copy, its /Length short, no cross-reference table",
         Holder::attachment_holding_a_stream_then_a_copy, Damage::attachment_length_short_no_table, false},
        {"an attachment ending early then a stream of an unused number, its /Length short, no cross-reference "
         "table",
         Holder::attachment_ending_early_then_a_stream, Damage::attachment_length_short_no_table, false},
        // The length object's copy inside the data makes the length land on the first "endstream".
        {"an attachment whose indirect /Length is copied inside its data, no cross-reference table",
         Holder::attachment_ending_early_then_a_copy_and_a_length, Damage::attachment_length_indirect_no_table, false},
        // The information dictionary at two places and no table of the file's own to say which.
        {"a second information dictionary after the last %%EOF, startxref pointing nowhere", Holder::none,
         Damage::copy_appended_startxref_nowhere, false},
        {"the same, the original's header \"+N +0 obj\"", Holder::none, Damage::copy_appended_original_signed, false},
        {"the same, vertical tabs in the original's header", Holder::none, Damage::copy_appended_original_vertical_tabs,
         false},
        {"an incremental update of the information dictionary, its table unreadable", Holder::none,
         Damage::information_updated_table_unreadable, false},
        // Each number at one place, but two trailers that name other catalogues.
        {"an incremental update naming a new catalogue, its table unreadable", Holder::none,
         Damage::catalogue_renumbered_table_unreadable, false},
        // Whole: nothing rebuilt, or nothing the document reaches taken from another's data.
        {"an attachment showing it, the table whole", Holder::attachment, Damage::none, true},
        {"an attachment showing another number, the catalogue's offset 5 bytes on", Holder::attachment_other_number,
         Damage::catalogue_off, true},
        {"no attachment, the information dictionary's offset 5 bytes on", Holder::none, Damage::information_off, true},
        // Compressed, the attached file's objects do not show in the proof's bytes.
        {"a compressed attachment showing it, no cross-reference table", Holder::compressed_attachment,
         Damage::no_table, true},
    };
    load();
    const std::string plain = write(proof(), "plain.pdf");
    const std::string plain_bytes = bytes_of(plain);
    const int info = object_named_by(plain_bytes, "/Info", plain_bytes.rfind("trailer"));
    const int root = object_named_by(plain_bytes, "/Root", plain_bytes.rfind("trailer"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original_path = write(proof(), "original.pdf");
        if (c.holder == Holder::attachment) attach(original_path, small_pdf_holding(info));
        if (c.holder == Holder::attachment_other_number) attach(original_path, small_pdf_holding(9998));
        if (c.holder == Holder::attachment_naming_the_catalogue) attach(original_path, small_pdf_holding(9998, root));
        if (c.holder == Holder::content) show_in_content(original_path, small_pdf_holding(info).substr(9));
        if (c.holder == Holder::compressed_attachment) attach(original_path, small_pdf_holding(info), true);
        const std::string ending_early = "attached\nendstream\nendobj\n";
        const std::string rest = "the rest of the attached data\n";
        if (c.holder == Holder::attachment_ending_early_then_a_copy) {
            attach(original_path, ending_early + information_copy(info) + rest);
        }
        if (c.holder == Holder::attachment_holding_a_stream_then_a_copy) {
            attach(original_path,
                   "attached\n99 0 obj\n<< >>\nstream\nxx\nendstream\nendobj\n" + information_copy(info) + rest);
        }
        if (c.holder == Holder::attachment_ending_early_then_a_stream) {
            attach(original_path,
                   ending_early + "9997 0 obj\n<< /Length " + std::to_string(rest.size()) + " >>\nstream\n" + rest);
        }
        if (c.holder == Holder::attachment_ending_early_then_a_copy_and_a_length) {
            attach(original_path, ending_early + information_copy(info) + "9996 0 obj\n8\nendobj\n" + rest);
        }
        std::string bytes = bytes_of(original_path);
        const std::size_t trailer = bytes.rfind("trailer");
        ASSERT_EQ(object_named_by(bytes, "/Info", trailer), info);
        if (c.damage == Damage::catalogue_off) move_xref_entry(bytes, object_named_by(bytes, "/Root", trailer), 5);
        if (c.damage == Damage::information_off) move_xref_entry(bytes, info, 5);
        if (c.damage == Damage::no_table) drop_xref_table(bytes);
        if (c.damage == Damage::second_information_catalogue_off) {
            add_object_before_table(bytes, std::to_string(info) + " 0 obj\n<< /Title (a second one) >>\nendobj\n");
            move_xref_entry(bytes, root, 5);
        }
        if (c.damage == Damage::attachment_length_short_no_table) {
            drop_xref_table(bytes);
            set_length(bytes, attachment_number(bytes), [](long) { return 4; });
        }
        if (c.damage == Damage::attachment_length_indirect_no_table) {
            drop_xref_table(bytes);
            make_length_indirect(bytes, attachment_number(bytes), 9996);
        }
        if (c.damage == Damage::copy_appended_original_signed ||
            c.damage == Damage::copy_appended_original_vertical_tabs) {
            const std::string header = std::to_string(info) + " 0 obj";
            bytes.replace(header_of(bytes, info), header.size(),
                          c.damage == Damage::copy_appended_original_signed ? "+" + std::to_string(info) + " +0 obj"
                                                                            : std::to_string(info) + "\v0\vobj");
        }
        if (c.damage == Damage::copy_appended_startxref_nowhere || c.damage == Damage::copy_appended_original_signed ||
            c.damage == Damage::copy_appended_original_vertical_tabs) {
            bytes += information_copy(info);
            point_startxref_nowhere(bytes);
        }
        if (c.damage == Damage::information_updated_table_unreadable) {
            append_update(bytes, info, information_copy(info));
            drop_xref_table(bytes);
        }
        if (c.damage == Damage::catalogue_renumbered_table_unreadable) {
            const std::size_t header = header_of(bytes, root);
            const std::size_t body = bytes.find(" 0 obj", header);
            const std::size_t end = bytes.find("endobj", header) + 6;
            append_update(bytes, 9995, "9995" + bytes.substr(body, end - body) + "\n", 9995);
            drop_xref_table(bytes);
        }
        folder.write("damaged.pdf", bytes);
        expect_judged((folder / "damaged.pdf").string(), bytes, original_path,
                      c.whole ? Judged::whole : Judged::refused);
    }
}

// Another program's write over the proof, made where the viewer tells of the open: once the open has
// read what it reads and found the file as it opened it, before the plug-in reads the proof's values
// and profile.
struct Write_at_open {
    std::string path;
    std::string bytes;
    bool rename_over = false;
    bool done = false;
};

void write_at_open(host_abi::Doc_view, std::int32_t, void* data)
{
    auto& write = *static_cast<Write_at_open*>(data);
    if (write.done) return;
    write.done = true;
    struct stat before {};
    if (::stat(write.path.c_str(), &before) != 0) return;
    if (write.rename_over) {
        const std::string beside = write.path + ".new";
        std::ofstream(beside, std::ios::binary) << write.bytes;
        fs::rename(beside, write.path);
        return;
    }
    const int file = ::open(write.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return;
    write.done = ::pwrite(file, write.bytes.data(), write.bytes.size(), 0) == static_cast<ssize_t>(write.bytes.size());
    ::close(file);
    // The modification time put back: only the change time tells.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    (void)::utimensat(AT_FDCWD, write.path.c_str(), times, 0);
}

// Another program writes another proof of the same size over the proof being opened for a report,
// without the saves' lock, after the open's last look at the file and before the plug-in reads the
// proof's values: the report would be of neither proof, and is not shown; the status fails, saying
// why. A proof renamed over the proof's name (as another session's save does) leaves the report
// reading the file it opened: it is shown, of that file.
TEST_F(Damaged_proof_saves, AReportIsShownOnlyOfTheVersionOfTheFileItOpened)
{
    enum class Over { nothing, written_over, renamed_over };
    struct Case {
        const char* what;
        Over over;
    };
    const Case cases[] = {
        {"nothing written over", Over::nothing},
        {"another proof of the same size written over it, the modification time put back", Over::written_over},
        {"another proof renamed over its name", Over::renamed_over},
    };
    load();
    const proof_fixture::Proof one = proof();
    const std::string original = bytes_of(write(one, "before.pdf"));
    proof_fixture::Proof other = one;
    proof_fixture::set_entry(&other, "Vrk_Lumora_OrigTitle", "Autumn brochure");
    const std::string other_bytes = bytes_of(write(other, "other.pdf"));
    ASSERT_EQ(other_bytes.size(), original.size());
    const std::string path = (folder / "proof.pdf").string();
    Write_at_open write_over{path, other_bytes};
    auto& s = host::state();
    s.callbacks.push_back(std::make_unique<host_abi::Callback_object>(
        host_abi::Callback_object{nullptr, reinterpret_cast<host_abi::Proc>(&write_at_open)}));
    s.notifications.insert(s.notifications.begin(), host::Notification_entry{host_abi::notify_doc_opened, nullptr,
                                                                             s.callbacks.back().get(), &write_over});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("proof.pdf", original);
        write_over.rename_over = c.over == Over::renamed_over;
        write_over.done = c.over == Over::nothing;
        out.str("");
        err.str("");
        const bool shown = started->open(path, host::Hold_off_saves::until_closed) && started->command(6);
        if (c.over == Over::written_over) {
            EXPECT_TRUE(write_over.done);
            EXPECT_FALSE(shown);
            EXPECT_NE(err.str().find("lumora-host: nothing read of " + path +
                                     " is shown: the file changed while it was being read\n"),
                      std::string::npos)
                << err.str();
            EXPECT_EQ(out.str().find("[alert]"), std::string::npos) << out.str();
        } else {
            EXPECT_TRUE(shown) << err.str();
            EXPECT_NE(out.str().find("This document is a valid Kelm Lumora."), std::string::npos) << out.str();
            EXPECT_NE(out.str().find("Original Title: Spring brochure"), std::string::npos) << out.str();
        }
        EXPECT_TRUE(started->close()) << err.str();
    }
}

// The offset after the last "startxref" moved by `by`.
void move_startxref(std::string& bytes, long by)
{
    const std::size_t number = bytes.find('\n', bytes.rfind("startxref")) + 1;
    const std::size_t end = bytes.find('\n', number);
    bytes.replace(number, end - number, std::to_string(std::stol(bytes.substr(number, end - number)) + by));
}

// The comment on the header's second line `by` bytes longer, and "startxref" with it: the table is
// found, and every offset in it is `by` bytes short.
void lengthen_header_comment(std::string& bytes, std::size_t by)
{
    bytes.insert(bytes.find('\n', bytes.find('\n') + 1), std::string(by, 'x'));
    move_startxref(bytes, static_cast<long>(by));
}

// The object stream object ("N 0 obj ... endobj") of the proof at `path` that holds object `number`.
std::string object_stream_holding(const std::string& path, int number)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    const QPDFXRefEntry entry = pdf.getXRefTable().at(QPDFObjGen(number, 0));
    EXPECT_EQ(entry.getType(), 2);
    const std::string bytes = bytes_of(path);
    const std::size_t from = header_of(bytes, entry.getObjStreamNumber());
    return bytes.substr(from, bytes.find("endobj", from) + 7 - from);
}

// An incremental update appended as a cross-reference stream, as a writer that adds to a proof in
// object streams leaves it: it lists every object as the proof's own table does (and itself), names
// the proof's catalogue and information dictionary, and leads back to the section at `previous`.
// `before` is put ahead of it, at the top level, listed by no table.
void append_stream_update(std::string& bytes, long previous, const std::string& before = "")
{
    QPDF pdf;
    pdf.processMemoryFile("proof", bytes.data(), bytes.size());
    const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
    const std::string root = pdf.getTrailer().getKey("/Root").unparse();
    const std::string info = pdf.getTrailer().getKey("/Info").unparse();
    bytes += before;
    const int own = table.rbegin()->first.getObj() + 1;
    const long offset = static_cast<long>(bytes.size());
    std::string rows;
    const auto row = [&rows](int type, long field2, int field3) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field2 >> shift) & 0xff);
        rows += static_cast<char>((field3 >> 8) & 0xff);
        rows += static_cast<char>(field3 & 0xff);
    };
    row(0, 0, 65535);
    for (int number = 1; number < own; ++number) {
        const auto entry = table.find(QPDFObjGen(number, 0));
        if (entry == table.end() || entry->second.getType() == 0) {
            row(0, 0, 0);
        } else if (entry->second.getType() == 1) {
            row(1, static_cast<long>(entry->second.getOffset()), 0);
        } else {
            row(2, entry->second.getObjStreamNumber(), entry->second.getObjStreamIndex());
        }
    }
    row(1, offset, 0);
    bytes += std::to_string(own) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(own + 1) + " /W [ 1 4 2 ] /Root " +
             root + " /Info " + info + " /Prev " + std::to_string(previous) + " /Length " +
             std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
             std::to_string(offset) + "\n%%EOF\n";
}

// `data` as a stream's /RunLengthDecode filter holds it: runs of up to 128 bytes taken as they are.
std::string run_length_encoded(const std::string& data)
{
    std::string encoded;
    for (std::size_t at = 0; at < data.size(); at += 128) {
        const std::string run = data.substr(at, 128);
        encoded += static_cast<char>(run.size() - 1);
        encoded += run;
    }
    return encoded + static_cast<char>(128);
}

// The proof at `path` (a classic one) rewritten as a hybrid file, as a writer that keeps a classic
// table for older readers lays it out: its information dictionary kept in an object stream whose data
// `encode` gives from the header and the dictionary (and filtered `filter`), listed by a
// cross-reference stream that the classic table's trailer names (/XRefStm); the classic table lists
// every other object. `before` stands at the top level ahead of the object stream, listed by no table.
template <class Encode>
std::string hybrid_file(const std::string& path, const std::string& filter, Encode encode, const std::string& before)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    const std::string bytes = bytes_of(path);
    const int info = pdf.getTrailer().getKey("/Info").getObjectID();
    const int root = pdf.getTrailer().getKey("/Root").getObjectID();
    std::map<qpdf_offset_t, int> at_offsets;
    for (const auto& [object, entry] : pdf.getXRefTable()) {
        if (entry.getType() == 1) at_offsets[entry.getOffset()] = object.getObj();
    }
    const int object_stream = at_offsets.empty() ? 1
                                                 : std::max_element(
                                                       at_offsets.begin(), at_offsets.end(),
                                                       [](const auto& a, const auto& b) {
                                                           return a.second < b.second;
                                                       })->second +
                                                       1;
    const int xref_stream = object_stream + 1;
    std::string out = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, std::size_t> offsets;
    const std::size_t table = bytes.rfind("\nxref\n") + 1;
    for (auto place = at_offsets.begin(); place != at_offsets.end(); ++place) {
        const auto next = std::next(place);
        const std::size_t end = next == at_offsets.end() ? table : static_cast<std::size_t>(next->first);
        if (place->second == info) continue;
        offsets[place->second] = out.size();
        out += bytes.substr(static_cast<std::size_t>(place->first), end - static_cast<std::size_t>(place->first));
    }
    out += before;
    const std::string header = std::to_string(info) + " 0 ";
    const std::string data = encode(header + pdf.getTrailer().getKey("/Info").unparseResolved());
    offsets[object_stream] = out.size();
    out += std::to_string(object_stream) + " 0 obj\n<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) +
           " /Filter " + filter + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
    // One row: the information dictionary, the first object of the object stream.
    std::string row(1, '\x02');
    for (int shift = 24; shift >= 0; shift -= 8) row += static_cast<char>((object_stream >> shift) & 0xff);
    row += std::string(2, '\0');
    offsets[xref_stream] = out.size();
    out += std::to_string(xref_stream) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xref_stream + 1) +
           " /W [ 1 4 2 ] /Index [ " + std::to_string(info) + " 1 ] /Length " + std::to_string(row.size()) +
           " >>\nstream\n" + row + "\nendstream\nendobj\n";
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(xref_stream + 1) + "\n";
    for (int number = 0; number <= xref_stream; ++number) {
        const auto offset = offsets.find(number);
        if (offset == offsets.end()) {
            out += "0000000000 65535 f \n";
        } else {
            const std::string text = std::to_string(offset->second);
            out += std::string(10 - text.size(), '0') + text + " 00000 n \n";
        }
    }
    out += "trailer\n<< /Size " + std::to_string(xref_stream + 1) + " /Root " + std::to_string(root) + " 0 R /Info " +
           std::to_string(info) + " 0 R /XRefStm " + std::to_string(offsets[xref_stream]) + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// An object added to the file as object number /Size ("N 0 obj" and then `text`), listed by its
// cross-reference table (one section from object 0) and reached from nothing, as an edit's leftover:
// the table and the trailer follow it.
void add_unreached_object(std::string& bytes, const std::string& text)
{
    const std::size_t table = bytes.rfind("\nxref\n") + 1;
    const std::size_t trailer = bytes.rfind("trailer");
    const int size = object_named_by(bytes, "/Size", trailer);
    const std::string number = std::to_string(size);
    const std::string offset = std::to_string(table);
    std::string tail = bytes.substr(table);
    const std::size_t count = tail.find("0 " + number + "\n");
    tail.replace(count, 2 + number.size(), "0 " + std::to_string(size + 1));
    const std::size_t entries_end = tail.find("trailer");
    tail.insert(entries_end, std::string(10 - offset.size(), '0') + offset + " 00000 n \n");
    const std::size_t size_key = tail.find("/Size " + number);
    tail.replace(size_key, 6 + number.size(), "/Size " + std::to_string(size + 1));
    bytes.resize(table);
    bytes += number + " 0 obj\n" + text;
    const std::size_t moved = bytes.size();
    bytes += tail;
    const std::size_t start = bytes.find('\n', bytes.rfind("startxref")) + 1;
    bytes.replace(start, bytes.find('\n', start) - start, std::to_string(moved));
}

// Proofs as common tools write them, damaged as transfers and editors damage files, and forged: where
// the PDF library rebuilds the table, each form's own structure says which objects are the proof's.
// Objects kept in object streams have their place there: a copy at the top level (of the information
// dictionary, or of the object stream that holds it) is a second place, refused as a copy of a classic
// proof's object is, whether the file's own table is read whole or only in part. A linearized proof's
// last trailer names no catalogue and no information dictionary, and so names no other: its tail padded
// or cut by a transfer, or its "startxref" off, it is repaired whole as the classic proof is. Bytes
// before the header move every offset the library counts: with them, an entry a few bytes off or a
// recovered stream length is repaired as without them. A proof whose last object the library could not
// read shows no report, as its save writes nothing. A transfer in text mode either way (every line
// feed made CR LF, or every CR LF a line feed) changes the profile's data and its length alike, as
// does a cut in place: compressed, its data no longer decodes; uncompressed, it is no longer the size
// its header states. Either is refused, the report too; a profile lacking only its checksum, or
// uncompressed with a wrong /Length, is whole.
TEST_F(Damaged_proof_saves, EveryFormOfAProofIsJudgedByItsOwnStructure)
{
    enum class Damage {
        // Every offset of the table 4 bytes short.
        offsets_off,
        // ... and a copy of the information dictionary appended, which no table lists.
        offsets_off_information_copied,
        // ... and a copy of the object stream that holds it, whose information dictionary passes.
        offsets_off_object_stream_copied,
        // An update as a cross-reference stream whose section leads to no earlier one.
        update_leading_nowhere,
        // ... with a copy of the information dictionary before it, which it does not list.
        update_leading_nowhere_information_copied,
        // 8 KiB of NUL bytes after the end, 2 KiB of text, "startxref" 7 bytes too high.
        nul_tail,
        text_tail,
        startxref_off,
        // The NUL bytes, after a copy of the information dictionary, or after a trailer that names one
        // of another number.
        nul_tail_information_copied,
        nul_tail_other_trailer,
        // Cut right after the last "endobj": the main table and the last object's end go.
        cut_after_last_object,
        // A byte order mark or a line end before "%PDF-", then the catalogue's entry 3 bytes off, the
        // profile's /Length too short, or a copy of the information dictionary appended with
        // "startxref" pointing nowhere.
        byte_order_mark_catalogue_off,
        line_end_catalogue_off,
        byte_order_mark_profile_length_short,
        byte_order_mark_information_copied,
        // A hybrid file whose information dictionary sits in an object stream filtered RunLength,
        // with a copy (of another minimum) ahead of it: the table whole, or "startxref" 7 bytes off.
        hybrid_run_length_copied,
        hybrid_run_length_copied_startxref_off,
        // ... in an object stream whose Flate data does not decode.
        hybrid_undecodable_copied_startxref_off,
        // ... in a Flate object stream whose data decodes to a byte more than the viewer decodes of any
        // stream, the table whole.
        hybrid_past_the_decoding_limit,
        // Every line feed made CR LF, as a text-mode transfer leaves it: the profile's data no longer
        // decodes, or, uncompressed, is no longer the size its header states.
        line_feeds_made_cr_lf,
        // Every CR LF made a line feed, as a text-mode transfer the other way leaves it: the bundled
        // example's compressed profile holds one such pair.
        cr_lf_made_line_feeds,
        // The second half of the profile's data gone, its /Length as it was.
        profile_cut_in_place,
        // The profile's compressed data without its checksum, its /Length fitting (as writers that
        // leave it out write it); or with 2 of its 4 bytes, as they are or the first changed.
        profile_without_checksum,
        profile_checksum_cut_to_2,
        profile_checksum_cut_to_2_changed,
        // The profile's data deflated in stored blocks (as zlib's level 0 writes it, and writers do
        // for data that does not compress), then every CR LF of the file made a line feed: the stored
        // block's length runs on into the checksum, and the bytes of it left are not the checksum of
        // what the block now holds.
        stored_profile_cr_lf_made_line_feeds,
        // The profile's /Length half of what it is; 2 short, where the profile ends in NUL bytes, which
        // PDF reads as white space before "endstream"; 2 more than it is.
        profile_length_short,
        profile_length_2_short,
        profile_length_2_more,
        // The "/" of the catalogue's /OutputIntents, or of the page's /Contents, made "+": the library
        // makes up a key for the word as it opens the proof.
        output_intents_key_made_value,
        page_contents_key_made_value,
        // The first table's /Prev made /PrEv: the library reads the first page's table alone, and the
        // objects only the main table lists read as null, without a word.
        first_table_without_prev,
        // An edit's leftover that nothing reaches, listed by the table: a font dictionary whose array is
        // never closed (the table whole, or every offset off), a thumbnail cut short.
        unreached_broken_object,
        unreached_broken_object_offsets_off,
        unreached_cut_stream,
        unreached_cut_stream_offsets_off,
    };
    // The proof damaged: the fixture builder's, or the bundled example, whose profile is large enough to
    // hold what a transfer changes (a CR LF in its compressed data, line feeds in its uncompressed one).
    // ... or the fixture builder's with a print profile whose description holds two line ends, as
    // CR LF, and so the profile's data.
    enum class Source { fixture, example, lined_profile };
    struct Case {
        const char* what;
        Form form;
        Damage damage;
        Judged judged;
        const char* reason;
        Source source = Source::fixture;
    };
    const Case cases[] = {
        {"object streams, every offset off", Form::object_streams, Damage::offsets_off, Judged::whole, ""},
        {"object streams, every offset off, the information dictionary copied", Form::object_streams,
         Damage::offsets_off_information_copied, Judged::refused, "the file holds object "},
        {"object streams, every offset off, the object stream that holds it copied", Form::object_streams,
         Damage::offsets_off_object_stream_copied, Judged::refused, "the file holds object "},
        {"object streams, an update leading nowhere", Form::object_streams, Damage::update_leading_nowhere,
         Judged::whole, ""},
        {"object streams, an update leading nowhere, the information dictionary copied before it", Form::object_streams,
         Damage::update_leading_nowhere_information_copied, Judged::refused, "the file holds object "},
        {"linearized, a NUL tail", Form::linearized, Damage::nul_tail, Judged::whole, ""},
        {"linearized, a text tail", Form::linearized, Damage::text_tail, Judged::whole, ""},
        {"linearized, startxref off", Form::linearized, Damage::startxref_off, Judged::whole, ""},
        {"linearized, a NUL tail after a copy of the information dictionary", Form::linearized,
         Damage::nul_tail_information_copied, Judged::refused, "the file holds object "},
        {"linearized, a NUL tail after a trailer naming another information dictionary", Form::linearized,
         Damage::nul_tail_other_trailer, Judged::refused, "the file has 3 trailers that name other catalogues"},
        {"linearized, cut after its last object", Form::linearized, Damage::cut_after_last_object, Judged::refused,
         "parts of it are lost: "},
        {"a byte order mark, the catalogue's entry off", Form::classic, Damage::byte_order_mark_catalogue_off,
         Judged::whole, ""},
        {"a line end before the header, the catalogue's entry off", Form::classic, Damage::line_end_catalogue_off,
         Judged::whole, ""},
        {"a byte order mark, the profile's /Length too short", Form::classic,
         Damage::byte_order_mark_profile_length_short, Judged::whole, ""},
        {"a byte order mark, the information dictionary copied, startxref pointing nowhere", Form::classic,
         Damage::byte_order_mark_information_copied, Judged::refused, "the file holds object "},
        {"hybrid, a RunLength object stream and a copy before it", Form::classic, Damage::hybrid_run_length_copied,
         Judged::whole, ""},
        {"hybrid, a RunLength object stream and a copy before it, startxref off", Form::classic,
         Damage::hybrid_run_length_copied_startxref_off, Judged::refused, "the file holds object "},
        // What a header that cannot be read lists is not known: the copy may be the second of two.
        {"hybrid, an object stream that does not decode and a copy before it, startxref off", Form::classic,
         Damage::hybrid_undecodable_copied_startxref_off, Judged::refused, "the file may hold object "},
        {"hybrid, an object stream decoding past the limit", Form::classic, Damage::hybrid_past_the_decoding_limit,
         Judged::refused, "parts of it are lost: "},
        {"classic, every line feed made CR LF", Form::classic, Damage::line_feeds_made_cr_lf, Judged::refused,
         "parts of it are lost: "},
        {"linearized, every line feed made CR LF", Form::linearized, Damage::line_feeds_made_cr_lf, Judged::refused,
         "parts of it are lost: "},
        {"uncompressed, every line feed made CR LF", Form::uncompressed, Damage::line_feeds_made_cr_lf, Judged::refused,
         "parts of it are lost: ", Source::example},
        {"classic, every CR LF made a line feed", Form::classic, Damage::cr_lf_made_line_feeds, Judged::refused,
         "parts of it are lost: ", Source::example},
        {"linearized, every CR LF made a line feed", Form::linearized, Damage::cr_lf_made_line_feeds, Judged::refused,
         "parts of it are lost: ", Source::example},
        {"classic, the profile cut in place", Form::classic, Damage::profile_cut_in_place, Judged::refused,
         "parts of it are lost: "},
        {"linearized, the profile cut in place", Form::linearized, Damage::profile_cut_in_place, Judged::refused,
         "parts of it are lost: "},
        {"uncompressed, the profile cut in place", Form::uncompressed, Damage::profile_cut_in_place, Judged::refused,
         "parts of it are lost: "},
        {"classic, the profile lacking only its checksum", Form::classic, Damage::profile_without_checksum,
         Judged::whole, ""},
        {"classic, the profile's checksum cut to 2 bytes", Form::classic, Damage::profile_checksum_cut_to_2,
         Judged::whole, ""},
        {"classic, the profile's checksum cut to 2 bytes, the first changed", Form::classic,
         Damage::profile_checksum_cut_to_2_changed, Judged::refused, "parts of it are lost: "},
        {"classic, the profile in stored blocks, every CR LF made a line feed", Form::classic,
         Damage::stored_profile_cr_lf_made_line_feeds, Judged::refused,
         "parts of it are lost: ", Source::lined_profile},
        {"uncompressed, the profile's /Length 2 short, its last bytes NUL", Form::uncompressed,
         Damage::profile_length_2_short, Judged::refused, "parts of it are lost: "},
        {"uncompressed with line ends before endstream, the profile's /Length 2 more", Form::uncompressed_line_end,
         Damage::profile_length_2_more, Judged::whole, ""},
        {"uncompressed with line ends before endstream, the profile's /Length too short", Form::uncompressed_line_end,
         Damage::profile_length_short, Judged::whole, ""},
        {"uncompressed, the profile's /Length too short", Form::uncompressed, Damage::profile_length_short,
         Judged::whole, ""},
        {"linearized, the catalogue's /OutputIntents made a value", Form::linearized,
         Damage::output_intents_key_made_value, Judged::refused, "parts of it are lost: "},
        {"linearized, the page's /Contents made a value", Form::linearized, Damage::page_contents_key_made_value,
         Judged::refused, "parts of it are lost: "},
        {"linearized, the first table's /Prev made /PrEv", Form::linearized, Damage::first_table_without_prev,
         Judged::refused, "parts of it are lost: "},
        {"an unreached font dictionary whose array is never closed", Form::classic, Damage::unreached_broken_object,
         Judged::whole, ""},
        {"the same, every offset off", Form::classic, Damage::unreached_broken_object_offsets_off, Judged::whole, ""},
        {"an unreached thumbnail cut short", Form::classic, Damage::unreached_cut_stream, Judged::whole, ""},
        {"the same, every offset off", Form::classic, Damage::unreached_cut_stream_offsets_off, Judged::whole, ""},
    };
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original_path = write(proof(), "original.pdf");
        if (c.source == Source::example) {
            fs::copy_file(test_support::source_path("examples/proof.pdf"), original_path,
                          fs::copy_options::overwrite_existing);
        }
        if (c.source == Source::lined_profile) {
            proof_fixture::Proof lined = proof();
            const std::string_view description = "Fixture linear RGB printer";
            const auto at =
                std::search(lined.profile.begin(), lined.profile.end(), description.begin(), description.end());
            ASSERT_NE(at, lined.profile.end());
            const std::string_view with_line_ends = "Fixture\r\nlinear\r\nRGB print";
            std::copy(with_line_ends.begin(), with_line_ends.end(), at);
            write(lined, "original.pdf");
        }
        rewrite(
            original_path,
            [&c](QPDF& pdf) {
                QPDFObjectHandle profile =
                    pdf.getRoot().getKey("/OutputIntents").getArrayItem(0).getKey("/DestOutputProfile");
                ASSERT_TRUE(profile.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
                const std::shared_ptr<Buffer> raw = profile.getRawStreamData();
                std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
                switch (c.damage) {
                case Damage::profile_without_checksum:
                    data.resize(data.size() - 4);
                    break;
                case Damage::profile_checksum_cut_to_2_changed:
                    data[data.size() - 4] = static_cast<char>(data[data.size() - 4] ^ 0x20);
                    [[fallthrough]];
                case Damage::profile_checksum_cut_to_2:
                    data.resize(data.size() - 2);
                    break;
                case Damage::stored_profile_cr_lf_made_line_feeds: {
                    const std::shared_ptr<Buffer> plain = profile.getStreamData();
                    data = compressed_at_level(
                        std::string(reinterpret_cast<const char*>(plain->getBuffer()), plain->getSize()), 0);
                    std::size_t pairs = 0;
                    for (std::size_t at = data.find("\r\n"); at != std::string::npos; at = data.find("\r\n", at + 2)) {
                        ++pairs;
                    }
                    ASSERT_EQ(pairs, 2U) << "two CR LF in its data";
                    break;
                }
                default:
                    return;
                }
                profile.replaceStreamData(data, profile.getDict().getKey("/Filter"), QPDFObjectHandle::newNull());
            },
            c.form);
        std::string bytes = bytes_of(original_path);
        const int info = [&original_path] {
            QPDF pdf;
            pdf.processFile(original_path.c_str());
            return pdf.getTrailer().getKey("/Info").getObjectID();
        }();
        // Whatever follows the last object keeps the library from reading it as cut short.
        const std::string copy = information_copy(info) + "%%EOF\n";
        switch (c.damage) {
        case Damage::offsets_off:
        case Damage::offsets_off_information_copied:
        case Damage::offsets_off_object_stream_copied:
            lengthen_header_comment(bytes, 4);
            if (c.damage == Damage::offsets_off_information_copied) bytes += copy;
            if (c.damage == Damage::offsets_off_object_stream_copied) {
                const std::string forged_path = write(proof(), "forged.pdf");
                rewrite(
                    forged_path,
                    [](QPDF& pdf) {
                        pdf.getTrailer().getKey("/Info").replaceKey("/Vrk_Lumora_MinimumGamut",
                                                                    QPDFObjectHandle::newString("10"));
                    },
                    Form::object_streams);
                bytes += object_stream_holding(forged_path, info) + "%%EOF\n";
            }
            break;
        case Damage::update_leading_nowhere:
            append_stream_update(bytes, 12345);
            break;
        case Damage::update_leading_nowhere_information_copied:
            append_stream_update(bytes, 12345, information_copy(info));
            break;
        case Damage::nul_tail:
            bytes += std::string(8192, '\0');
            break;
        case Damage::text_tail:
            for (int line = 0; line < 64; ++line) bytes += "a line of text a transfer left behind\n";
            break;
        case Damage::startxref_off:
            move_startxref(bytes, 7);
            break;
        case Damage::nul_tail_information_copied:
            bytes += copy + std::string(8192, '\0');
            break;
        case Damage::nul_tail_other_trailer:
            bytes += information_copy(9990) + "trailer\n<< /Root " + std::to_string(object_named_by(bytes, "/Root")) +
                     " 0 R /Info 9990 0 R >>\n" + std::string(8192, '\0');
            break;
        case Damage::cut_after_last_object:
            bytes.resize(bytes.rfind("endobj") + 7);
            break;
        case Damage::byte_order_mark_catalogue_off:
        case Damage::line_end_catalogue_off:
            move_xref_entry(bytes, object_named_by(bytes, "/Root", bytes.rfind("trailer")), 3);
            bytes.insert(0, c.damage == Damage::line_end_catalogue_off ? "\n" : "\xef\xbb\xbf");
            break;
        case Damage::byte_order_mark_profile_length_short:
            set_length(bytes, object_named_by(bytes, "/DestOutputProfile"), [](long n) { return n / 2; });
            bytes.insert(0, "\xef\xbb\xbf");
            break;
        case Damage::byte_order_mark_information_copied:
            bytes += information_copy(info);
            point_startxref_nowhere(bytes);
            bytes.insert(0, "\xef\xbb\xbf");
            break;
        case Damage::hybrid_run_length_copied:
        case Damage::hybrid_run_length_copied_startxref_off:
        case Damage::hybrid_undecodable_copied_startxref_off: {
            // The copy holds every value of the proof's, its minimum 10 (which the checksum leaves out).
            QPDF pdf;
            pdf.processFile(original_path.c_str());
            std::string copied = pdf.getTrailer().getKey("/Info").unparseResolved();
            const std::size_t minimum = copied.find("/Vrk_Lumora_MinimumGamut (80)");
            ASSERT_NE(minimum, std::string::npos) << copied;
            copied.replace(minimum, 29, "/Vrk_Lumora_MinimumGamut (10)");
            const std::string before = std::to_string(info) + " 0 obj\n" + copied + "\nendobj\n";
            if (c.damage == Damage::hybrid_undecodable_copied_startxref_off) {
                bytes = hybrid_file(
                    original_path, "/FlateDecode", [](const std::string& data) { return "not deflated " + data; },
                    before);
            } else {
                bytes = hybrid_file(original_path, "/RunLengthDecode", run_length_encoded, before);
            }
            if (c.damage != Damage::hybrid_run_length_copied) move_startxref(bytes, 7);
            break;
        }
        case Damage::hybrid_past_the_decoding_limit:
            bytes = hybrid_file(
                original_path, "/FlateDecode",
                [](const std::string& data) {
                    return deflated(data + std::string(host::max_decoded_stream_bytes + 1 - data.size(), ' '));
                },
                "");
            break;
        case Damage::line_feeds_made_cr_lf:
            for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 2)) {
                bytes.insert(at, 1, '\r');
            }
            break;
        case Damage::cr_lf_made_line_feeds:
        case Damage::stored_profile_cr_lf_made_line_feeds: {
            const std::size_t before = bytes.size();
            for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at)) {
                bytes.erase(at, 1);
            }
            ASSERT_LT(bytes.size(), before) << "the proof holds no CR LF";
            break;
        }
        case Damage::profile_cut_in_place: {
            const int profile = object_named_by(bytes, "/DestOutputProfile");
            const std::size_t key = bytes.find("/Length ", header_of(bytes, profile)) + 8;
            const std::size_t length = std::stoul(bytes.substr(key));
            bytes.erase(data_start_of(bytes, profile) + length / 2, length - length / 2);
            break;
        }
        case Damage::profile_without_checksum:
        case Damage::profile_checksum_cut_to_2:
        case Damage::profile_checksum_cut_to_2_changed:
            break;
        case Damage::profile_length_short:
            set_length(bytes, object_named_by(bytes, "/DestOutputProfile"), [](long n) { return n / 2; });
            break;
        case Damage::profile_length_2_short:
        case Damage::profile_length_2_more: {
            const int profile = object_named_by(bytes, "/DestOutputProfile");
            const std::size_t key = bytes.find("/Length ", header_of(bytes, profile)) + 8;
            ASSERT_EQ(bytes.compare(data_start_of(bytes, profile) + std::stoul(bytes.substr(key)) - 2, 2,
                                    std::string(2, '\0')),
                      0)
                << "the profile ends in 2 NUL bytes";
            const long by = c.damage == Damage::profile_length_2_short ? -2 : 2;
            set_length(bytes, profile, [by](long n) { return n + by; });
            break;
        }
        case Damage::output_intents_key_made_value:
            turn_key_into_value(bytes, "/OutputIntents");
            break;
        case Damage::page_contents_key_made_value:
            turn_key_into_value(bytes, "/Contents");
            break;
        case Damage::first_table_without_prev:
            bytes[bytes.find("/Prev ") + 3] = 'E';
            break;
        case Damage::unreached_broken_object:
        case Damage::unreached_broken_object_offsets_off:
            add_unreached_object(
                bytes, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [ 278 278 355 556\n>>\nendobj\n");
            if (c.damage == Damage::unreached_broken_object_offsets_off) lengthen_header_comment(bytes, 4);
            break;
        case Damage::unreached_cut_stream:
        case Damage::unreached_cut_stream_offsets_off:
            // Its data ends where the table starts: no "endstream", no "endobj".
            add_unreached_object(bytes,
                                 "<< /Type /XObject /Subtype /Image /Width 40 /Height 30 /BitsPerComponent 8 "
                                 "/ColorSpace /DeviceRGB /Length 3600 >>\nstream\n" +
                                     std::string(1200, 'x') + "\n");
            if (c.damage == Damage::unreached_cut_stream_offsets_off) lengthen_header_comment(bytes, 4);
            break;
        }
        folder.write("damaged.pdf", bytes);
        expect_judged((folder / "damaged.pdf").string(), bytes, original_path, c.judged, c.reason);
    }
}

// A page whose content decodes past the viewer's bound is no damaged page: the images found in it
// before the bound stay (the tiles' placement looks at them), and the proof is saved.
TEST_F(Damaged_proof_saves, APageContentPastTheDecodingBoundIsNoDamage)
{
    load();
    const std::string path = write(proof(), "large_content.pdf");
    rewrite(path, [](QPDF& pdf) {
        QPDFObjectHandle content = pdf.newStream();
        content.replaceStreamData(deflated(std::string(host::max_decoded_stream_bytes + 1, ' ')),
                                  QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        page.replaceKey("/Contents", content);
    });
    ASSERT_TRUE(started->open(path)) << err.str();
    const host_abi::Page page = call<host_abi::Table_id::PDModel, 84>(host::state().views.at(0)->doc.get(), 0);
    const host_abi::Pde_content content = call<host_abi::Table_id::PagePDEContent, 1>(page, nullptr);
    call<host_abi::Table_id::PagePDEContent, 2>(page, nullptr);
    EXPECT_NE(content, nullptr);
    EXPECT_TRUE(started->save((folder / "saved.pdf").string())) << err.str();
    EXPECT_TRUE(started->close()) << err.str();
}

}  // namespace
