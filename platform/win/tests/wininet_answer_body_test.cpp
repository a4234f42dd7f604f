// An answer's body on its way to its reader: the bytes read back as they came, whatever the sizes of
// the pieces the transfer hands over and of the reads; what a read's room cannot take kept for the
// next read, one piece at most; and the reads of a stream that fails failing from then on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/src/wininet_internal.h"

namespace {

using win::DWORD;
using win::inet::Answer_body;
using win::inet::Answer_stream;

std::string bytes_of(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
}

// A transfer that hands the body over in pieces of the size given, `per_step` pieces a step (as
// libcurl hands over several writes in one perform), and may fail after `fail_after` pieces.
class Pieces final : public Answer_stream {
public:
    Pieces(std::string body, std::size_t piece, std::size_t per_step, std::size_t fail_after = SIZE_MAX)
        : body_(std::move(body)), piece_(piece), per_step_(per_step), fail_after_(fail_after)
    {
    }
    std::size_t steps = 0;
    std::size_t most_kept = 0;
    std::size_t held_back = 0;  // pieces the body refused for now, as libcurl keeps them

protected:
    DWORD step() noexcept override
    {
        ++steps;
        for (std::size_t n = 0; n < per_step_ && at_ < body_.size(); ++n) {
            if (given_ == fail_after_) return win::ERROR_HTTP_ANSWER_CUT_OFF;
            const std::string_view next = std::string_view(body_).substr(at_, piece_);
            if (!body().take(next)) {
                ++held_back;
                break;
            }
            most_kept = std::max(most_kept, body().kept());
            at_ += next.size();
            ++given_;
        }
        return win::ERROR_SUCCESS;
    }
    bool ended() const noexcept override { return at_ == body_.size(); }

private:
    std::string body_;
    std::size_t piece_;
    std::size_t per_step_;
    std::size_t fail_after_;
    std::size_t at_ = 0;
    std::size_t given_ = 0;
};

TEST(WininetAnswerBody, BytesComeBackAsTheyCameWhateverThePiecesAndTheReads)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t piece;     // as libcurl hands them over
        std::size_t per_step;  // pieces a step
        std::size_t read;      // as the reader asks for them (0: what a query says is at hand)
    };
    const Case cases[] = {
        {"one read for the whole body", 1'000'000, 16384, 100, 1'000'000},
        {"one read larger than the body", 100'000, 16384, 3, 1'000'000},
        {"reads of the query's size", 300'000, 16384, 100, 0},
        {"reads smaller than a piece", 100'000, 16384, 100, 1000},
        {"reads of odd sizes, pieces of odd sizes", 250'000, 777, 5, 4099},
        {"pieces of one byte", 5000, 1, 7, 333},
        {"an empty body", 0, 16384, 1, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sent = bytes_of(c.size);
        Pieces stream(sent, c.piece, c.per_step);
        std::string read;
        for (;;) {
            std::size_t count = c.read;
            if (count == 0) {
                ASSERT_EQ(stream.available(count), win::ERROR_SUCCESS);
                EXPECT_LE(count, c.piece) << "what is at hand is one piece at most";
                if (count == 0) break;
            }
            std::string piece(count, '\0');
            std::size_t got = 0;
            ASSERT_EQ(stream.read(piece.data(), count, got), win::ERROR_SUCCESS);
            // A read fills its room unless the body ended.
            EXPECT_TRUE(got == count || read.size() + got == sent.size());
            read.append(piece, 0, got);
            if (got == 0) break;
        }
        EXPECT_TRUE(read == sent);
        EXPECT_LE(stream.most_kept, c.piece);
        std::size_t end = 1;
        EXPECT_EQ(stream.available(end), win::ERROR_SUCCESS);
        EXPECT_EQ(end, 0U);
    }
}

// A read of the whole body takes each piece straight into its room: nothing is kept on the way, and
// no piece is held back.
TEST(WininetAnswerBody, ARoomForTheWholeBodyKeepsNothing)
{
    const std::string sent = bytes_of(500'000);
    Pieces stream(sent, 16384, 50);
    std::string read(sent.size(), '\0');
    std::size_t got = 0;
    ASSERT_EQ(stream.read(read.data(), read.size(), got), win::ERROR_SUCCESS);
    EXPECT_EQ(got, sent.size());
    EXPECT_TRUE(read == sent);
    EXPECT_EQ(stream.most_kept, 0U);
    EXPECT_EQ(stream.held_back, 0U);
}

TEST(WininetAnswerBody, AKeptPieceGoesFirstAndAnotherWaitsForRoom)
{
    Answer_body body;
    char room[4];
    body.open_room(room, sizeof room);
    ASSERT_TRUE(body.take("abcdef"));
    EXPECT_EQ(body.room_left(), 0U);
    EXPECT_EQ(body.kept(), 2U);
    EXPECT_FALSE(body.take("gh")) << "one piece kept at most";
    EXPECT_EQ(body.close_room(), 4U);
    EXPECT_EQ(std::string(room, 4), "abcd");
    char next[8];
    body.open_room(next, sizeof next);
    EXPECT_EQ(body.kept(), 0U);
    ASSERT_TRUE(body.take("gh"));
    EXPECT_EQ(body.close_room(), 4U);
    EXPECT_EQ(std::string(next, 4), "efgh");
    // Without a room (a query), a piece is kept whole; dropped, it is gone.
    ASSERT_TRUE(body.take("ijk"));
    EXPECT_EQ(body.kept(), 3U);
    body.drop();
    EXPECT_EQ(body.kept(), 0U);
}

// A transfer that fails fails the read under way and every read and query after it; what was read
// before stays read.
TEST(WininetAnswerBody, AFailedTransferFailsEveryLaterRead)
{
    const std::string sent = bytes_of(100'000);
    Pieces stream(sent, 1000, 4, 30);
    std::string read(10'000, '\0');
    std::size_t got = 0;
    ASSERT_EQ(stream.read(read.data(), read.size(), got), win::ERROR_SUCCESS);
    EXPECT_EQ(got, read.size());
    std::string rest(sent.size(), '\0');
    EXPECT_EQ(stream.read(rest.data(), rest.size(), got), win::ERROR_HTTP_ANSWER_CUT_OFF);
    EXPECT_EQ(got, 0U);
    const std::size_t steps = stream.steps;
    std::size_t at_hand = 1;
    EXPECT_EQ(stream.available(at_hand), win::ERROR_HTTP_ANSWER_CUT_OFF);
    EXPECT_EQ(at_hand, 0U);
    EXPECT_EQ(stream.read(rest.data(), 1, got), win::ERROR_HTTP_ANSWER_CUT_OFF);
    EXPECT_EQ(stream.steps, steps) << "a failed transfer is not brought on again";
}

}  // namespace
