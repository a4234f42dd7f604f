// The bytes of host read streams (AcroSupport streams, Cos 32), kept in pieces.
#include <cstring>

#include "viewer_internal.h"

namespace host_abi {

// Keeps a stream's bytes in a list of strings: append fills the last one and adds more, read
// copies onward from a cursor that it moves, and slice copies any range without touching that
// cursor.
Stream_object::Stream_object(std::string bytes)
{
    size_ = bytes.size();
    if (size_ != 0) pieces_.push_back(std::move(bytes));
}

void Stream_object::append(const char* data, std::size_t length)
{
    while (length > 0) {
        if (pieces_.empty() || pieces_.back().size() == pieces_.back().capacity()) {
            std::string piece;
            // A new piece is as large as all the bytes held so far, within the two limits.
            piece.reserve(std::clamp(size_, min_stream_piece_bytes, max_stream_piece_bytes));
            pieces_.push_back(std::move(piece));
        }
        std::string& last = pieces_.back();
        // Stopping at the capacity keeps the string from reallocating and copying what it holds.
        const std::size_t count = std::min(length, last.capacity() - last.size());
        last.append(data, count);
        size_ += count;
        data += count;
        length -= count;
    }
}

std::size_t Stream_object::read(char* out, std::size_t count) noexcept
{
    std::size_t done = 0;
    while (done < count && piece_ < pieces_.size()) {
        const std::string& piece = pieces_[piece_];
        const std::size_t n = std::min(count - done, piece.size() - piece_offset_);
        std::memcpy(out + done, piece.data() + piece_offset_, n);
        done += n;
        piece_offset_ += n;
        if (piece_offset_ == piece.size()) {
            ++piece_;
            piece_offset_ = 0;
        }
    }
    position_ += done;
    return done;
}

std::string Stream_object::slice(std::size_t start, std::size_t count) const
{
    std::string bytes;
    bytes.reserve(count);
    for (const std::string& piece : pieces_) {
        if (bytes.size() == count) break;
        // With pieces of 4 and 6 bytes, slice(5, 3) skips the first, leaving start at 1, and takes
        // bytes 1 to 3 of the second.
        if (start >= piece.size()) {
            start -= piece.size();
            continue;
        }
        const std::size_t n = std::min(count - bytes.size(), piece.size() - start);
        bytes.append(piece, start, n);
        start = 0;
    }
    // Shorter than count when the pieces end first.
    return bytes;
}

}  // namespace host_abi
