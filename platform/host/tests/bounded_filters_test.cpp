// The viewer's decoders of /FlateDecode and /LZWDecode (with their PNG and TIFF predictors) and
// /RunLengthDecode, which
// take the PDF library's place in the viewer's process, decode every stream as the library's own do:
// each stream of a table is decoded by the `qpdf` program (the library's own decoders, in a process of
// its own) and by the viewer, and both give the same bytes, or both refuse the stream; only Flate data
// that did not decode, which the library's inflater takes, the viewer refuses. Past the
// viewer's bound, a read ends, and the library's own reads of a stream (an object stream) end with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bounded_filters.h"
#include "proof_viewer_fixture.h"
#include "stream_bytes.h"
#include "stream_decoding.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

extern char** environ;

namespace {

// Runs of up to 128 bytes as they are, and runs of one byte repeated (ISO 32000-1, 7.4.5).
std::string run_length(const std::string& literal, char repeated, int times)
{
    std::string encoded(1, static_cast<char>(literal.size() - 1));
    encoded += literal;
    encoded += static_cast<char>(257 - times);
    encoded += repeated;
    return encoded + static_cast<char>(128);
}

// Flate data without the checksum that ends it (the last 4 bytes).
std::string without_checksum(std::string deflated_data)
{
    deflated_data.resize(deflated_data.size() - 4);
    return deflated_data;
}

// `rows` rows of `row_bytes` bytes, each led by the PNG row type the list gives in turn; the last row
// cut to `last` bytes (its type byte included) when given.
std::string png_rows(std::size_t row_bytes, const std::vector<int>& types, std::size_t last = 0)
{
    std::string rows;
    for (std::size_t i = 0; i < types.size(); ++i) {
        rows += static_cast<char>(types[i]);
        rows += counting_bytes(row_bytes, static_cast<std::uint32_t>(i + 1));
    }
    if (last != 0) rows.resize(rows.size() - (row_bytes + 1) + last);
    return rows;
}

// PNG rows that take the Paeth predictor through every neighbourhood of a few values (ISO/IEC 15948,
// 9.4: the estimate nearest to the left, upper or upper-left sample, a tie picking them in that
// order): for each, a row of 2 samples [upper-left, upper] unfiltered, then a Paeth row whose first
// sample decodes to the left one and whose second is predicted from the three.
std::string paeth_rows_of_every_neighbourhood()
{
    const auto paeth = [](int left, int up, int up_left) {
        const int estimate = left + up - up_left;
        const int to_left = std::abs(estimate - left);
        const int to_up = std::abs(estimate - up);
        const int to_up_left = std::abs(estimate - up_left);
        if (to_left <= to_up && to_left <= to_up_left) return left;
        return to_up <= to_up_left ? up : up_left;
    };
    static constexpr int values[] = {0, 1, 2, 3, 128, 255};
    std::string rows;
    for (const int left : values) {
        for (const int up : values) {
            for (const int up_left : values) {
                const int decoded = (left * 7 + up * 3 + up_left) % 256;
                rows += {'\0',
                         static_cast<char>(up_left),
                         static_cast<char>(up),
                         '\x04',
                         static_cast<char>((left - paeth(0, up_left, 0)) & 0xff),
                         static_cast<char>((decoded - paeth(left, up, up_left)) & 0xff)};
            }
        }
    }
    return rows;
}

// Codes written from each byte's highest bit on, each as wide as its writer says.
class Code_writer {
public:
    void put(unsigned code, unsigned bits)
    {
        held_ = (held_ << bits) | code;
        held_bits_ += bits;
        while (held_bits_ >= 8) {
            held_bits_ -= 8;
            bytes += static_cast<char>((held_ >> held_bits_) & 0xff);
        }
    }
    std::string end()
    {
        if (held_bits_ > 0) bytes += static_cast<char>((held_ << (8 - held_bits_)) & 0xff);
        return bytes;
    }

private:
    std::string bytes;
    unsigned long long held_ = 0;
    unsigned held_bits_ = 0;
};

// LZW codes (ISO 32000-1, 7.4.4.2) from a clear code on, each as wide as a decoder with
// `early_change` reads it: it adds an entry for each code after the first since a clear, and widens
// its codes after the entries 510, 1022 and 2046 (511, 1023 and 2047 without early change).
class Lzw_writer {
public:
    explicit Lzw_writer(bool early_change) : early_change_(early_change ? 1 : 0) { clear(); }
    void send(unsigned code)
    {
        out_.put(code, bits_);
        ++sent_;
        const unsigned made = 258 + sent_ - 2;
        if (sent_ >= 2 &&
            (made + early_change_ == 511 || made + early_change_ == 1023 || made + early_change_ == 2047)) {
            ++bits_;
        }
    }
    void clear()
    {
        out_.put(256, bits_);
        bits_ = 9;
        sent_ = 0;
    }
    std::string end()
    {
        out_.put(257, bits_);
        return out_.end();
    }

private:
    Code_writer out_;
    unsigned early_change_;
    unsigned bits_ = 9;
    unsigned sent_ = 0;  // codes sent since the last clear
};

// Codes of 9 bits, as a table of under 253 entries takes them.
std::string lzw_codes(std::initializer_list<unsigned> codes)
{
    Code_writer out;
    for (const unsigned code : codes) out.put(code, 9);
    return out.end();
}

// `data` LZW-encoded as a writer does, clearing the table once it holds `most_entries`.
std::string lzw_encoded(const std::string& data, bool early_change = true, unsigned most_entries = 3800)
{
    Lzw_writer out(early_change);
    std::map<std::pair<unsigned, unsigned char>, unsigned> table;
    // The code of the string read and not yet sent, none before the first byte.
    constexpr unsigned none = ~0U;
    unsigned held = none;
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (held == none) {
            held = byte;
            continue;
        }
        const auto found = table.find({held, byte});
        if (found != table.end()) {
            held = found->second;
            continue;
        }
        out.send(held);
        table[{held, byte}] = 258 + static_cast<unsigned>(table.size());
        held = byte;
        if (table.size() == most_entries) {
            out.send(held);
            out.clear();
            table.clear();
            held = none;
        }
    }
    if (held != none) out.send(held);
    return out.end();
}

// LZW data that decodes to at least `size` bytes "l": after each clear, "l" and then each code the
// entry it makes, one byte longer than the one before.
std::string lzw_run(std::size_t size)
{
    Lzw_writer out(true);
    for (std::size_t decoded = 0; decoded < size; out.clear()) {
        out.send('l');
        decoded += 1;
        for (unsigned code = 258; code < 3800; ++code) {
            out.send(code);
            decoded += code - 256;
        }
    }
    return out.end();
}

// Text of few letters, so that LZW finds long strings again.
std::string repeating_text(std::size_t size)
{
    std::string text(size, 'a');
    std::uint32_t seed = 99;
    for (char& c : text) {
        seed = seed * 1103515245U + 12345U;
        c = static_cast<char>('a' + (seed >> 29) % 3);
    }
    return text;
}

// Names written in a stream's parameters in place of a null value and of a reference to an object the
// file does not hold, each as long as what replaces it in the file.
const std::string null_value = "/AsNull";
const std::string missing_object = "/AsGone";

struct Stream_case {
    const char* what;
    std::string encoded;
    std::string filter;      // the /Filter value, as PDF text
    std::string parameters;  // the /DecodeParms value, as PDF text ("" for none)
    // What it decodes to, where that is known beforehand: the cases hold what they say.
    std::optional<std::string> plain = std::nullopt;
    // Flate data that did not decode, which the library's inflater takes all the same (it takes a
    // checksum that differs for the data's end, and passes data that ends before its last block with
    // a warning): the viewer refuses it.
    bool did_not_decode = false;
};

// How the `qpdf` program (the library's own decoders) decodes object `number` of `path` at the
// specialized decode level: the bytes it gives, and whether it filtered the stream at all (it says it
// is "unable to filter" one whose filters or parameters it does not decode with) and decoded it whole
// (it warns of an "error decoding stream data", or ends with an error its decoder raised).
struct Library_decoding {
    bool filtered = false;
    bool whole = false;
    std::string bytes;
};
Library_decoding library_decoding(const Temp_folder& folder, const std::string& path, int number)
{
    const std::string said = (folder / "said.txt").string();
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string object = "--show-object=" + std::to_string(number);
    const char* argv[] = {"qpdf",       object.c_str(), "--filtered-stream-data", "--decode-level=specialized",
                          path.c_str(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "qpdf", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    Library_decoding decoding;
    char buffer[65536];
    for (ssize_t got = 0; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        decoding.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    EXPECT_EQ(spawned, 0) << "the qpdf program does not run";
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string words = bytes_of(said);
    decoding.filtered = words.find("unable to filter stream data") == std::string::npos;
    decoding.whole =
        WIFEXITED(status) && WEXITSTATUS(status) != 2 && words.find("error decoding stream data") == std::string::npos;
    return decoding;
}

TEST(BoundedFilters, StreamsDecodeAsThePdfLibrarysOwnDecodersDecodeThem)
{
    const std::string rgb_rows = png_rows(12, {0, 1, 2, 3, 4, 2, 4, 3, 1});
    const std::vector<Stream_case> cases = {
        {"Flate", deflated(counting_bytes(5000, 7)), "/FlateDecode", "", counting_bytes(5000, 7)},
        {"Flate, abbreviated", deflated(counting_bytes(300, 8)), "/Fl", ""},
        {"Flate, predictor 1", deflated(counting_bytes(300, 9)), "/FlateDecode", "<< /Predictor 1 >>"},
        {"PNG rows of every type, 3 colours", deflated(rgb_rows), "/FlateDecode",
         "<< /Predictor 12 /Colors 3 /Columns 4 >>"},
        {"PNG rows, the last cut short", deflated(png_rows(12, {2, 4, 1, 3}, 7)), "/FlateDecode",
         "<< /Predictor 15 /Colors 3 /Columns 4 >>"},
        {"PNG rows of an unknown type", deflated(png_rows(6, {2, 7, 2, 5})), "/FlateDecode",
         "<< /Predictor 10 /Columns 6 >>"},
        {"PNG rows of 16 bits", deflated(png_rows(10, {1, 3, 4, 2, 1})), "/FlateDecode",
         "<< /Predictor 13 /BitsPerComponent 16 /Columns 5 >>"},
        {"PNG rows of 1 bit", deflated(png_rows(3, {4, 1, 3, 2})), "/FlateDecode",
         "<< /Predictor 14 /BitsPerComponent 1 /Columns 20 >>"},
        {"PNG rows, the data cut short", deflated(rgb_rows).substr(0, 60), "/FlateDecode",
         "<< /Predictor 12 /Colors 3 /Columns 4 >>", std::nullopt, true},
        // The smallest rows whose Paeth estimate ties: the upper neighbour is taken for the left when
        // the two are as near.
        {"PNG Paeth rows whose estimates tie", deflated(std::string("\x00\x01\x03\x04\xff\x00", 6)), "/FlateDecode",
         "<< /Predictor 12 /Columns 2 >>", std::string("\x01\x03\x00\x03", 4)},
        {"PNG Paeth rows of every neighbourhood of few values", deflated(paeth_rows_of_every_neighbourhood()),
         "/FlateDecode", "<< /Predictor 15 /Columns 2 >>"},
        {"a cross-reference stream's rows", deflated(png_rows(7, {2, 2, 2, 2})), "/FlateDecode",
         "<< /Predictor 12 /Columns 7 >>"},
        {"TIFF, 8 bits, 3 colours", deflated(counting_bytes(12 * 5, 3)), "/FlateDecode",
         "<< /Predictor 2 /Colors 3 /Columns 4 >>"},
        {"TIFF, 16 bits, 2 colours, the last row cut short", deflated(counting_bytes(12 * 3 + 5, 4)), "/FlateDecode",
         "<< /Predictor 2 /Colors 2 /BitsPerComponent 16 /Columns 3 >>"},
        {"TIFF, 4 bits, an odd count", deflated(counting_bytes(5 * 4, 5)), "/FlateDecode",
         "<< /Predictor 2 /BitsPerComponent 4 /Columns 9 >>"},
        {"TIFF, 2 bits, 3 colours", deflated(counting_bytes(4 * 6, 6)), "/FlateDecode",
         "<< /Predictor 2 /Colors 3 /BitsPerComponent 2 /Columns 5 >>"},
        {"TIFF, 1 bit", deflated(counting_bytes(2 * 7, 10)), "/FlateDecode",
         "<< /Predictor 2 /BitsPerComponent 1 /Columns 13 >>"},
        // TIFF's predictor takes samples of any width up to 64 bits, and reads those of up to 32.
        {"TIFF, 3 bits, 3 colours, the last row cut short", deflated(counting_bytes(4 * 3 + 2, 20)), "/FlateDecode",
         "<< /Predictor 2 /Colors 3 /BitsPerComponent 3 /Columns 3 >>"},
        {"TIFF, 12 bits, 2 colours", deflated(counting_bytes(9 * 4, 21)), "/FlateDecode",
         "<< /Predictor 2 /Colors 2 /BitsPerComponent 12 /Columns 3 >>"},
        {"TIFF, 32 bits", deflated(counting_bytes(16 * 3, 22)), "/FlateDecode",
         "<< /Predictor 2 /BitsPerComponent 32 /Columns 4 >>"},
        {"TIFF, 64 bits, 2 colours", deflated(counting_bytes(48 * 2, 23)), "/FlateDecode",
         "<< /Predictor 2 /Colors 2 /BitsPerComponent 64 /Columns 3 >>"},
        {"TIFF, 64 bits, no data", deflated(""), "/FlateDecode", "<< /Predictor 2 /BitsPerComponent 64 /Columns 3 >>"},
        {"TIFF, 65 bits", deflated(counting_bytes(40, 24)), "/FlateDecode",
         "<< /Predictor 2 /BitsPerComponent 65 /Columns 2 >>"},
        {"LZW", lzw_encoded(repeating_text(30000)), "/LZWDecode", ""},
        {"LZW, abbreviated, a string made of itself", lzw_encoded(std::string(5000, 'k')), "/LZW", ""},
        {"LZW without early change", lzw_encoded(repeating_text(30000), false), "/LZWDecode", "<< /EarlyChange 0 >>"},
        {"LZW, PNG rows", lzw_encoded(rgb_rows), "/LZWDecode", "<< /Predictor 12 /Colors 3 /Columns 4 >>"},
        {"LZW cut short", lzw_encoded(repeating_text(3000)).substr(0, 900), "/LZWDecode", ""},
        {"LZW, a code past the table", lzw_codes({256, 'a', 'b', 300, 257}), "/LZWDecode", ""},
        {"LZW, /EarlyChange 2", lzw_encoded("text"), "/LZWDecode", "<< /EarlyChange 2 >>"},
        // Codes naming an entry that the table does not hold: right after a clear or at the start no
        // entry is made, and one left from a table that was cleared is gone.
        {"LZW, a clear, then the entry about to be made twice", "\x80\x40\xa0\x50\x10", "/LZWDecode", ""},
        {"LZW starting with an entry", lzw_codes({258, 258, 257}), "/LZWDecode", ""},
        {"LZW, an entry of the table before the clear", lzw_codes({256, 'A', 'B', 'C', 256, 258, 257}), "/LZWDecode",
         ""},
        // A value that is null, or a reference to an object the file does not hold, is no value (the
        // names stand for them until the file is written, which leaves out keys whose value is null).
        {"LZW, /EarlyChange null", lzw_encoded(repeating_text(3000)), "/LZWDecode",
         "<< /EarlyChange " + null_value + " >>"},
        {"PNG rows, /Colors null", deflated(rgb_rows), "/FlateDecode",
         "<< /Predictor 12 /Colors " + null_value + " /Columns 12 >>"},
        {"/Predictor null", deflated(counting_bytes(40, 17)), "/FlateDecode",
         "<< /Predictor " + null_value + " /Columns 4 >>"},
        {"/Predictor of an object the file does not hold", deflated(counting_bytes(40, 18)), "/FlateDecode",
         "<< /Predictor " + missing_object + " /Columns 4 >>"},
        {"/Columns null", deflated(counting_bytes(40, 19)), "/FlateDecode",
         "<< /Predictor 12 /Columns " + null_value + " >>"},
        {"RunLength", run_length("literal bytes", 'x', 100), "/RunLengthDecode", "",
         "literal bytes" + std::string(100, 'x')},
        {"RunLength, abbreviated", run_length("abc", 'q', 2), "/RL", "", "abcqq"},
        {"RunLength without its end", run_length("abc", 'y', 3).substr(0, 8), "/RunLengthDecode", ""},
        {"Flate, then RunLength", deflated(run_length(counting_bytes(128, 11), 'z', 128)),
         "[ /FlateDecode /RunLengthDecode ]", ""},
        {"Flate that does not inflate", "not deflated", "/FlateDecode", ""},
        // Some writers leave the checksum out, and a stream's data may hold a line end after it.
        {"Flate lacking only its checksum", without_checksum(deflated(counting_bytes(5000, 17))), "/FlateDecode", "",
         counting_bytes(5000, 17)},
        {"Flate, a line end after its checksum", deflated(counting_bytes(900, 18)) + "\r\n", "/FlateDecode", "",
         counting_bytes(900, 18)},
        // The checksum's bytes are compared however many of them are there; white space alone where it
        // would be is a line end or spaces a writer counted in /Length.
        {"Flate lacking 2 of its checksum's bytes",
         [] {
             const std::string data = deflated(counting_bytes(700, 21));
             return data.substr(0, data.size() - 2);
         }(),
         "/FlateDecode", "", counting_bytes(700, 21)},
        {"Flate lacking its checksum, line ends counted in /Length", std::string("\x78\xda\x03\x00\n\n\n\n", 8),
         "/FlateDecode", "", ""},
        {"Flate, its checksum cut to 3 bytes, the first changed",
         [] {
             std::string data = deflated(counting_bytes(700, 22));
             data[data.size() - 4] = static_cast<char>(data[data.size() - 4] ^ 1);
             return data.substr(0, data.size() - 1);
         }(),
         "/FlateDecode", "", std::nullopt, true},
        {"Flate whose last block ended early, 3 bytes after it", std::string("\x78\x01\x13\x00\x00\x00\x00\x01", 8),
         "/FlateDecode", "", std::nullopt, true},
        {"Flate, no data", "", "/FlateDecode", "", ""},
        {"Flate cut short", deflated(counting_bytes(5000, 19)).substr(0, 2500), "/FlateDecode", "", std::nullopt, true},
        {"Flate whose checksum differs",
         [] {
             std::string data = deflated(counting_bytes(5000, 20));
             data.back() = static_cast<char>(data.back() ^ 1);
             return data;
         }(),
         "/FlateDecode", "", std::nullopt, true},
        // Parameters the library does not decode with: the stream is not filtered at all.
        {"predictor 3", deflated(counting_bytes(40, 12)), "/FlateDecode", "<< /Predictor 3 /Columns 4 >>"},
        {"a predictor without /Columns", deflated(counting_bytes(40, 13)), "/FlateDecode", "<< /Predictor 12 >>"},
        {"a predictor given as text", deflated(counting_bytes(40, 14)), "/FlateDecode",
         "<< /Predictor (12) /Columns 4 >>"},
        // ... or that no row is made of: the decoding fails (the library's decoder raises it).
        {"no colours", deflated(counting_bytes(40, 15)), "/FlateDecode", "<< /Predictor 12 /Colors 0 /Columns 4 >>"},
        {"3 bits", deflated(counting_bytes(40, 16)), "/FlateDecode",
         "<< /Predictor 12 /BitsPerComponent 3 /Columns 4 >>"},
    };
    Temp_folder folder("lumora_bounded_filters");
    const std::string path = (folder / "streams.pdf").string();
    std::vector<int> numbers;
    {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        for (const Stream_case& c : cases) {
            QPDFObjectHandle stream = pdf.newStream();
            stream.replaceStreamData(c.encoded, QPDFObjectHandle::parse(c.filter),
                                     c.parameters.empty() ? QPDFObjectHandle::newNull()
                                                          : QPDFObjectHandle::parse(&pdf, c.parameters));
            kept.appendItem(stream);
        }
        pdf.getRoot().replaceKey("/Streams", kept);
        QPDFWriter writer(pdf, path.c_str());
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
        std::string bytes = bytes_of(path);
        for (const auto& [name, value] : {std::pair(null_value, "null"), std::pair(missing_object, "999 0 R")}) {
            for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at)) {
                bytes.replace(at, name.size(), value + std::string(name.size() - std::string(value).size(), ' '));
            }
        }
        folder.write("streams.pdf", bytes);
        QPDF written;
        written.processFile(path.c_str());
        for (auto& stream : written.getRoot().getKey("/Streams").aitems()) numbers.push_back(stream.getObjectID());
    }
    host::register_bounded_filters();
    QPDF pdf;
    pdf.processFile(path.c_str());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Library_decoding library = library_decoding(folder, path, numbers[i]);
        std::string decoded;
        Pl_String into("decoded", nullptr, decoded);
        const host::Stream_read read =
            host::read_stream_data(pdf.getObjectByID(numbers[i], 0), qpdf_dl_specialized, into);
        if (!library.filtered) {
            EXPECT_EQ(read, host::Stream_read::unfilterable);
            continue;
        }
        if (cases[i].did_not_decode) {
            EXPECT_EQ(read, host::Stream_read::damaged);
            continue;
        }
        EXPECT_EQ(read, library.whole ? host::Stream_read::whole : host::Stream_read::damaged);
        if (library.whole) {
            EXPECT_TRUE(decoded == library.bytes) << decoded.size() << " bytes, the library's " << library.bytes.size();
        }
        if (cases[i].plain) {
            EXPECT_TRUE(library.whole && library.bytes == *cases[i].plain);
        }
    }
}

// A proof whose output-intent profile is stored LZW-encoded is judged as the PDF library decodes it:
// a profile that decodes to its bytes gives the report of the intact proof, one that decodes to other
// bytes the report of a document that is no valid proof, and one whose codes do not decode gives no
// report: the proof is damaged.
class Lzw_profiles : public Proof_viewer {};

TEST_F(Lzw_profiles, AProofIsJudgedFromTheProfileTheLibraryDecodes)
{
    struct Case {
        const char* what;
        std::string (*encoded)(const std::string& profile);
        const char* judged;  // the report's verdict, or none where the proof is damaged
    };
    const Case cases[] = {
        {"the profile", [](const std::string& profile) { return lzw_encoded(profile); },
         "This document is a valid Kelm Lumora."},
        {"other bytes",
         [](const std::string&) {
             return lzw_codes({256, 'A', 'B', 'C', 258, 257});
         },
         "This document is not an Kelm Lumora."},
        {"a clear, then the entry about to be made twice",
         [](const std::string&) { return std::string("\x80\x40\xa0\x50\x10"); }, nullptr},
        {"an entry of the table before the clear",
         [](const std::string&) {
             return lzw_codes({256, 'A', 'B', 'C', 256, 258, 257});
         },
         nullptr},
        {"a code past the table",
         [](const std::string&) {
             return lzw_codes({256, 'a', 'b', 300, 257});
         },
         nullptr},
    };
    load();
    const std::string path = write(proof());
    std::string profile;
    {
        QPDF pdf;
        pdf.processFile(path.c_str());
        const auto data =
            pdf.getRoot().getKey("/OutputIntents").getArrayItem(0).getKey("/DestOutputProfile").getStreamData();
        profile.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lzw_path = (folder / "lzw.pdf").string();
        {
            QPDF pdf;
            pdf.processFile(path.c_str());
            QPDFObjectHandle stream =
                pdf.getRoot().getKey("/OutputIntents").getArrayItem(0).getKey("/DestOutputProfile");
            stream.replaceStreamData(c.encoded(profile), QPDFObjectHandle::newName("/LZWDecode"),
                                     QPDFObjectHandle::newNull());
            QPDFWriter writer(pdf, lzw_path.c_str());
            writer.setStreamDataMode(qpdf_s_preserve);
            writer.write();
        }
        out.str("");
        err.str("");
        const bool shown = started->open(lzw_path) && started->command(6);
        EXPECT_TRUE(started->close()) << err.str();
        if (c.judged != nullptr) {
            EXPECT_TRUE(shown) << err.str();
            EXPECT_NE(out.str().find(c.judged), std::string::npos) << out.str();
        } else {
            EXPECT_FALSE(shown);
            EXPECT_NE(err.str().find("nothing read of " + lzw_path + " is shown: the file is damaged"),
                      std::string::npos)
                << err.str();
        }
    }
}

// A stream that decodes to the bound is read whole; a byte more ends the read, with each expanding
// filter and a predictor's rows alike, and a row longer than the bound ends it before any is made.
TEST(BoundedFilters, ReadsEndPastTheBound)
{
    const std::size_t bound = host::max_decoded_stream_bytes;
    struct Case {
        const char* what;
        std::string encoded;
        std::string filter;
        std::string parameters;
        host::Stream_read read;
    };
    std::string run_length_bound;
    for (std::size_t left = bound + 1; left > 0;) {
        const std::size_t run = std::min<std::size_t>(left, 128);
        run_length_bound += static_cast<char>(257 - run);
        run_length_bound += 'r';
        left -= run;
    }
    run_length_bound += static_cast<char>(128);
    const Case cases[] = {
        {"LZW past it", lzw_run(bound + 1), "/LZWDecode", "", host::Stream_read::past_bound},
        {"Flate to the bound", deflated(std::string(bound, ' ')), "/FlateDecode", "", host::Stream_read::whole},
        {"Flate a byte past it", deflated(std::string(bound + 1, ' ')), "/FlateDecode", "",
         host::Stream_read::past_bound},
        {"PNG rows past it", deflated(std::string(bound + bound / 1000 + 2002, '\0')), "/FlateDecode",
         "<< /Predictor 12 /Columns 1000 >>", host::Stream_read::past_bound},
        {"RunLength a byte past it", run_length_bound, "/RunLengthDecode", "", host::Stream_read::past_bound},
        {"a row longer than the bound", deflated("\x02 a row"), "/FlateDecode",
         "<< /Predictor 12 /Colors 4 /BitsPerComponent 16 /Columns 2000000000 >>", host::Stream_read::past_bound},
    };
    host::register_bounded_filters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle stream = pdf.newStream();
        stream.replaceStreamData(c.encoded, QPDFObjectHandle::parse(c.filter),
                                 c.parameters.empty() ? QPDFObjectHandle::newNull()
                                                      : QPDFObjectHandle::parse(c.parameters));
        // Counted, not kept: the bound holds in the decoder, whatever the reader asks for.
        std::size_t count = 0;
        struct Counter final : Pipeline {
            std::size_t& count;
            explicit Counter(std::size_t& counted) : Pipeline("counted", nullptr), count(counted) {}
            void write(unsigned char const*, size_t length) override { count += length; }
            void finish() override {}
        } counter(count);
        EXPECT_EQ(host::read_stream_data(stream, qpdf_dl_specialized, counter, bound + 1), c.read);
        EXPECT_LE(count, bound);
        if (c.read == host::Stream_read::whole) {
            EXPECT_EQ(count, bound);
        }
    }
}

}  // namespace
