// The viewer's inflater: whole data decodes to what was compressed, handed over whole or in pieces of
// any size (a header, a block's end or a checksum split between them), data lacking only its checksum
// too; data that a transfer changed or that was cut short does not decode.
#include <gtest/gtest.h>

#include <zlib.h>

#include <qpdf/Pl_String.hh>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "flate_decoder.h"
#include "stream_bytes.h"

namespace {

std::string without_tail(std::string data, std::size_t bytes)
{
    data.resize(data.size() - bytes);
    return data;
}

std::string with_byte_changed(std::string data, std::size_t at)
{
    data[at] = static_cast<char>(data[at] ^ 0x10);
    return data;
}

// What the decoder gives for `data` handed over in pieces of `piece` bytes: the bytes, or nothing
// where it refused the data.
std::optional<std::string> inflated(const std::string& data, std::size_t piece)
{
    std::string out;
    Pl_String into("inflated", nullptr, out);
    host::Flate_decoder decoder(&into);
    try {
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const std::size_t length = std::min(piece, data.size() - at);
            decoder.write(reinterpret_cast<const unsigned char*>(data.data() + at), length);
        }
        decoder.finish();
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    return out;
}

TEST(FlateDecoder, DataDecodesOnlyWhereEveryBlockIsThereAndItsChecksumMatches)
{
    // Large enough for several blocks.
    const std::string plain = counting_bytes(150000, 3) + std::string(100000, 'r') + counting_bytes(70000, 4);
    const std::string whole = deflated(plain);
    const std::string stored = compressed_at_level(plain, 0);
    struct Case {
        const char* what;
        std::string data;
        std::optional<std::string> decoded;  // nothing: refused
    };
    const Case cases[] = {
        {"whole", whole, plain},
        {"stored blocks", stored, plain},
        {"best compression", compressed_at_level(plain, 9), plain},
        {"lacking only its checksum", without_tail(whole, 4), plain},
        {"stored blocks lacking only their checksum", without_tail(stored, 4), plain},
        {"lacking 3 of the checksum's bytes", without_tail(whole, 3), plain},
        {"lacking 1 of the checksum's bytes", without_tail(whole, 1), plain},
        {"stored blocks lacking 2 of the checksum's bytes", without_tail(stored, 2), plain},
        {"lacking its checksum, followed by line ends counted in its /Length",
         std::string("\x78\xda\x03\x00\x0a\x0a\x0a\x0a", 8), std::string()},
        {"lacking its checksum, followed by CR LF", without_tail(whole, 4) + "\r\n", plain},
        {"followed by a line end and more after its checksum", whole + "\r\nendstream", plain},
        {"empty", "", std::string()},
        {"of nothing", compressed_at_level("", 6), std::string()},
        {"of nothing, lacking only its checksum", without_tail(compressed_at_level("", 6), 4), std::string()},

        {"its checksum changed", with_byte_changed(whole, whole.size() - 2), std::nullopt},
        // The checksum's first bytes are compared however many of them came: a block that ended early
        // leaves a byte or three that are not the checksum of what it decoded to.
        {"its checksum cut to 3 bytes, the first changed", without_tail(with_byte_changed(whole, whole.size() - 4), 1),
         std::nullopt},
        {"its checksum cut to 1 byte, changed", without_tail(with_byte_changed(whole, whole.size() - 4), 3),
         std::nullopt},
        {"a last block ended early, 3 bytes after it", std::string("\x78\x01\x13\x00\x00\x00\x00\x01", 8),
         std::nullopt},
        {"line ends after its checksum's first 2 bytes", without_tail(whole, 2) + "\n\n", std::nullopt},
        {"white space then text where its checksum is", without_tail(whole, 4) + "\n\n\n\nxyz", std::nullopt},
        {"a byte of a stored block changed", with_byte_changed(stored, stored.size() / 2), std::nullopt},
        {"a byte of a compressed block changed", with_byte_changed(whole, whole.size() / 2), std::nullopt},
        {"cut in its last block", without_tail(whole, 6), std::nullopt},
        {"cut to half", whole.substr(0, whole.size() / 2), std::nullopt},
        {"stored blocks cut in the last", without_tail(stored, 5), std::nullopt},
        {"its header alone", whole.substr(0, 2), std::nullopt},
        {"a header that is none", with_byte_changed(whole, 1), std::nullopt},
        {"a preset dictionary named", std::string("\x78\xbb\x00\x00\x00\x01", 6) + whole.substr(2), std::nullopt},
        {"no header (raw blocks)", whole.substr(2), std::nullopt},
        {"not compressed at all", "plain text", std::nullopt},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {c.data.size() + 1, std::size_t{1}, std::size_t{3}, std::size_t{4093}}) {
            SCOPED_TRACE(std::string(c.what) + ", in pieces of " + std::to_string(piece));
            const std::optional<std::string> decoded = inflated(c.data, piece);
            ASSERT_EQ(decoded.has_value(), c.decoded.has_value());
            if (decoded) {
                EXPECT_TRUE(*decoded == *c.decoded) << decoded->size() << " bytes, not " << c.decoded->size();
            }
        }
    }
}

}  // namespace
