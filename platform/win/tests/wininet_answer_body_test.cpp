// An answer's body in blocks: the bytes read back as they came, in pieces of any size; the storage
// it takes bounded by what arrived, whatever length the peer states, and exactly the body where the
// stated length is the body's; blocks let go of as the reading leaves them behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/win/src/wininet_internal.h"

namespace {

using win::inet::Answer_body;
using win::inet::answer_body_first_block;

std::string bytes_of(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
}

TEST(WininetAnswerBody, BytesComeBackAsTheyCameAndStorageFollowsWhatArrived)
{
    struct Case {
        const char* what;
        std::size_t size;                     // bytes that arrive
        std::size_t piece;                    // as libcurl hands them over
        std::optional<std::uint64_t> stated;  // the head's length
        std::size_t read_piece;               // as a reader takes them
    };
    constexpr std::uint64_t lie = 60'000'000;
    const Case cases[] = {
        {"stated and sent", 1'000'000, 16384, 1'000'000, 16384},
        {"stated and sent, odd pieces", 1'000'000, 1000, 1'000'000, 7777},
        {"no length", 1'000'000, 16384, std::nullopt, 16384},
        {"a length far past what came", 100'000, 16384, lie, 16384},
        {"a length short of what came", 1'000'000, 16384, 10, 16384},
        {"a block's worth", answer_body_first_block, 16384, std::nullopt, 65536},
        {"one byte", 1, 1, 1, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sent = bytes_of(c.size);
        Answer_body body;
        for (std::size_t at = 0; at < sent.size(); at += c.piece) {
            body.append(std::string_view(sent).substr(at, c.piece), c.stated);
        }
        ASSERT_EQ(body.size(), sent.size());
        // Never more than what arrived and as much again (at least a first block); exactly the body when
        // the stated length is its own.
        EXPECT_LE(body.held(), std::max(2 * sent.size(), answer_body_first_block));
        if (c.stated == sent.size()) {
            EXPECT_EQ(body.held(), sent.size());
        }

        std::string read;
        for (std::size_t at = 0; at < sent.size(); at += c.read_piece) {
            const std::size_t count = std::min(c.read_piece, sent.size() - at);
            std::string piece(count, '\0');
            const std::size_t held_before = body.held();
            body.read(at, count, piece.data());
            read += piece;
            EXPECT_LE(body.held(), held_before);
            // What is kept covers what is left to read.
            EXPECT_GE(body.held(), sent.size() - (at + count));
        }
        EXPECT_TRUE(read == sent);
        EXPECT_EQ(body.held(), 0U);  // all read: every block let go
        EXPECT_EQ(body.size(), sent.size());
    }
}

TEST(WininetAnswerBody, AMovedBodyGoesWholeAndClearingEmptiesIt)
{
    const std::string sent = bytes_of(300'000);
    Answer_body body;
    body.append(sent, std::nullopt);
    Answer_body moved(std::move(body));
    EXPECT_EQ(body.size(), 0U);  // NOLINT(bugprone-use-after-move): a moved-from body is empty
    EXPECT_EQ(body.held(), 0U);
    std::string read(sent.size(), '\0');
    moved.read(0, read.size(), read.data());
    EXPECT_TRUE(read == sent);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.append("again", std::nullopt);
    std::string again(5, '\0');
    moved.read(0, 5, again.data());
    EXPECT_EQ(again, "again");
}

}  // namespace
