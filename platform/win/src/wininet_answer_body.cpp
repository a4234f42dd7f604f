// An answer's body on its way from the transfer to its reader, and the reads that take it. Built into
// the platform library and into the transfer back end alike: the back end hands the pieces over, the
// reads take them.
#include <algorithm>
#include <cstring>
#include <memory>

#include "wininet_internal.h"

namespace win::inet {

void Answer_body::open_room(void* into, std::size_t count) noexcept
{
    room_ = static_cast<char*>(into);
    room_size_ = count;
    room_used_ = std::min(kept(), count);
    if (room_used_ != 0) std::memcpy(room_, kept_.get() + kept_at_, room_used_);
    kept_at_ += room_used_;
    if (kept() == 0) drop();
}

std::size_t Answer_body::close_room() noexcept
{
    const std::size_t used = room_used_;
    room_ = nullptr;
    room_size_ = 0;
    room_used_ = 0;
    return used;
}

bool Answer_body::take(std::string_view piece)
{
    if (kept() != 0) return false;
    const std::size_t into_room = std::min(piece.size(), room_left());
    const std::size_t rest = piece.size() - into_room;
    // The storage to keep the rest in comes first, so that a refusal takes nothing. It is as large as
    // the largest rest so far: one of libcurl's writes at most.
    if (rest > kept_capacity_) {
        kept_ = std::make_unique_for_overwrite<char[]>(rest);
        kept_capacity_ = rest;
    }
    if (into_room != 0) std::memcpy(room_ + room_used_, piece.data(), into_room);
    room_used_ += into_room;
    if (rest != 0) std::memcpy(kept_.get(), piece.data() + into_room, rest);
    kept_at_ = 0;
    kept_end_ = rest;
    return true;
}

DWORD Answer_stream::read(void* into, std::size_t count, std::size_t& read) noexcept
{
    read = 0;
    if (failed_ != ERROR_SUCCESS) return failed_;
    body_.open_room(into, count);
    while (body_.room_left() != 0 && !ended()) {
        if (const DWORD error = step(); error != ERROR_SUCCESS) {
            failed_ = error;
            body_.close_room();
            return error;
        }
    }
    read = body_.close_room();
    return ERROR_SUCCESS;
}

DWORD Answer_stream::available(std::size_t& bytes) noexcept
{
    bytes = 0;
    if (failed_ != ERROR_SUCCESS) return failed_;
    // No room is open: the first piece that comes is kept whole.
    while (body_.kept() == 0 && !ended()) {
        if (const DWORD error = step(); error != ERROR_SUCCESS) {
            failed_ = error;
            return error;
        }
    }
    bytes = body_.kept();
    return ERROR_SUCCESS;
}

}  // namespace win::inet
