// Reading a stream decoded (Cos 32, AcroSupport 43): what decodes within the limit is read whole; a
// small stream that would inflate past it is refused without inflating the rest, as is one whose data
// did not decode.
#include <gtest/gtest.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "entry_call.h"
#include "stream_bytes.h"
#include "host/viewer.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

namespace {

using namespace host_abi;

// The entries under test, as plain functions (template arguments do not pass through test macros).
Read_stream open_stream(Cos_obj stream)
{
    return call<Table_id::Cos, 32>(stream, 2);
}
std::int32_t read_items(char* buffer, std::int32_t item_size, std::int32_t count, Read_stream stream)
{
    return call<Table_id::AcroSupport, 43>(buffer, item_size, count, stream);
}

// `size` zero bytes, deflated: a few kilobytes for every megabyte.
std::string deflated_zeros(std::size_t size)
{
    Pl_Buffer out("deflated");
    Pl_Flate flate("deflate", &out, Pl_Flate::a_deflate);
    const std::string block(1 << 20, '\0');
    for (std::size_t done = 0; done < size; done += block.size()) {
        const std::size_t count = std::min(block.size(), size - done);
        flate.write(reinterpret_cast<const unsigned char*>(block.data()), count);
    }
    flate.finish();
    std::unique_ptr<Buffer> bytes(out.getBuffer());
    return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
}

// A one-page document whose catalog holds /Data, a stream of the given encoded bytes and filter.
std::string document_with_stream(const Temp_folder& folder, const std::string& encoded, const char* filter)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
    auto pages = pdf.getRoot().getKey("/Pages");
    page.replaceKey("/Parent", pages);
    pages.replaceKey("/Kids", QPDFObjectHandle::newArray());
    pages.getKey("/Kids").appendItem(page);
    pages.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    auto stream = pdf.newStream();
    stream.replaceStreamData(encoded, QPDFObjectHandle::newName(filter), QPDFObjectHandle::newNull());
    pdf.getRoot().replaceKey("/Data", stream);
    const std::string path = (folder / "stream.pdf").string();
    QPDFWriter writer(pdf, path.c_str());
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
    return path;
}

TEST(StreamRead, DecodedStreamsAreReadWithinTheirLimitAndRefusedPastIt)
{
    struct Case {
        const char* what;
        std::string encoded;
        const char* filter;
        bool opens;
    };
    const std::string to_the_limit = deflated_zeros(host::max_decoded_stream_bytes);
    std::string checksum_changed = to_the_limit;
    checksum_changed.back() = static_cast<char>(checksum_changed.back() ^ 1);
    const Case cases[] = {
        {"inflates to the limit", to_the_limit, "/FlateDecode", true},
        // Some writers leave the checksum out: every block is there.
        {"inflates to the limit, lacking only its checksum", to_the_limit.substr(0, to_the_limit.size() - 4),
         "/FlateDecode", true},
        {"inflates past the limit", deflated_zeros(host::max_decoded_stream_bytes + 1), "/FlateDecode", false},
        {"does not inflate", "not deflated at all", "/FlateDecode", false},
        // Data a transfer or a cut changed did not decode, whatever it inflates to.
        {"ends before its last block", to_the_limit.substr(0, to_the_limit.size() / 2), "/FlateDecode", false},
        {"inflates to bytes its checksum is not of", checksum_changed, "/FlateDecode", false},
        {"has a filter no one decodes", "abc", "/JBIG2Decode", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Temp_folder folder("lumora_stream_read");
        std::ostringstream out;
        std::ostringstream err;
        host::Viewer viewer{host::Viewer_options{}, out, err};
        ASSERT_TRUE(viewer.open(document_with_stream(folder, c.encoded, c.filter))) << err.str();
        Doc doc = host::state().views.at(0)->doc.get();
        const Cos_obj catalog = call<Table_id::Cos, 34>(call<Table_id::PDModel, 78>(doc));
        const Cos_obj data = call<Table_id::Cos, 21>(catalog, call<Table_id::Core, 5>("Data"));
        if (!c.opens) {
            EXPECT_THROW(open_stream(data), Host_error);
            continue;
        }
        const Read_stream stream = open_stream(data);
        std::string chunk(1 << 20, 'x');
        std::size_t total = 0;
        for (std::int32_t got = 0; (got = call<Table_id::AcroSupport, 43>(
                                        chunk.data(), 1, static_cast<std::int32_t>(chunk.size()), stream)) > 0;) {
            total += static_cast<std::size_t>(got);
        }
        call<Table_id::AcroSupport, 45>(stream);
        EXPECT_EQ(total, host::max_decoded_stream_bytes);
    }
}

// A decoded stream of several megabytes is kept in pieces: reads of odd sizes that cross the pieces'
// seams return the bytes in order, a read asking more than is left returns whole items only, and a
// new stream made from a range of it holds exactly that range.
TEST(StreamRead, BytesComeBackInOrderAcrossPieces)
{
    const std::string original = counting_bytes(3 * host::max_stream_piece_bytes + 12345);
    Pl_Buffer out("deflated");
    Pl_Flate flate("deflate", &out, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(original.data()), original.size());
    flate.finish();
    std::unique_ptr<Buffer> deflated(out.getBuffer());
    const std::string encoded(reinterpret_cast<const char*>(deflated->getBuffer()), deflated->getSize());

    Temp_folder folder("lumora_stream_read");
    std::ostringstream text;
    std::ostringstream err;
    host::Viewer viewer{host::Viewer_options{}, text, err};
    ASSERT_TRUE(viewer.open(document_with_stream(folder, encoded, "/FlateDecode"))) << err.str();
    Doc doc = host::state().views.at(0)->doc.get();
    Cos_doc cos = call<Table_id::PDModel, 78>(doc);
    const Cos_obj data = call<Table_id::Cos, 21>(call<Table_id::Cos, 34>(cos), call<Table_id::Core, 5>("Data"));

    const Read_stream stream = open_stream(data);
    std::string read;
    std::string chunk(100003, '\0');
    for (std::int32_t got = 0; (got = call<Table_id::AcroSupport, 43>(
                                    chunk.data(), 7, static_cast<std::int32_t>(chunk.size() / 7), stream)) > 0;) {
        read.append(chunk.data(), static_cast<std::size_t>(got) * 7);
    }
    // Whole seven-byte items only: the last few bytes stay unread.
    EXPECT_EQ(read.size(), original.size() - original.size() % 7);
    EXPECT_TRUE(read == original.substr(0, read.size()));

    const std::size_t start = host::max_stream_piece_bytes - 10;
    const std::size_t length = 2 * host::max_stream_piece_bytes;
    const Cos_obj copy = call<Table_id::Cos, 14>(cos, 1, stream, static_cast<std::int32_t>(start), 0, Cos_obj{0, 0},
                                                 Cos_obj{0, 0}, static_cast<std::int32_t>(length));
    call<Table_id::AcroSupport, 45>(stream);
    const Read_stream again = open_stream(copy);
    std::string copied(length + 1, '\0');
    EXPECT_EQ(read_items(copied.data(), 1, static_cast<std::int32_t>(copied.size()), again),
              static_cast<std::int32_t>(length));
    copied.resize(length);
    EXPECT_TRUE(copied == original.substr(start, length));
    call<Table_id::AcroSupport, 45>(again);
}

}  // namespace
