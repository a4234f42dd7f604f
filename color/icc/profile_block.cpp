/*
 * Creates, copies, compares, names and saves profile blocks. Creation here runs through adopt,
 * which checks the header and takes ownership of the buffer; from_memory and clone_with_intent
 * first fill a private copy and pass it on. Bytes are altered only in such a copy, before a block
 * owns it, so shared blocks keep their contents.
 */
#include "color/icc/profile_block.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "color/icc/icc_internal.h"
#include "color/icc/icc_read.h"
#include "color/icc/icc_reader.h"
#include "rtl/system/file_replace.h"
#include "rtl/text/desc_hash.h"

namespace {

constexpr std::uint64_t intent_offset = 64;

}  // namespace

// ---- Blocks.

Profile_block::Profile_block(std::uint32_t size, std::unique_ptr<std::uint8_t[]> image, const String_desc* name)
    : size_(size), image_(std::move(image))
{
    if (name != nullptr) {
        dsc_assign_w(&name_, name);
    }
}

bool Profile_block::is_valid_image(std::span<const std::uint8_t> image) noexcept
{
    const Icc_reader reader(image);
    std::uint32_t magic = 0;
    return image.data() != nullptr && image.size() >= header_size && reader.u32(icc_magic_offset, magic) &&
           (magic == icc_magic || magic == icc_magic_reversed);
}

Profile_block_ptr Profile_block::adopt(std::unique_ptr<std::uint8_t[]>& image, std::uint32_t size,
                                       const String_desc* name)
{
    // A null pointer is given size 0, so the span never claims bytes that are not there.
    if (!is_valid_image({image.get(), image ? size : 0U})) {
        return {};
    }
    try {
        // The name is copied before the block takes the image, so a failure leaves it with the caller.
        String_desc copied{dsc_type_w};
        if (name != nullptr) {
            dsc_assign_w(&copied, name);
        }
        // Built without the image because this allocation may throw; the image moves in only once
        // the block exists.
        auto* block = new Profile_block(size, nullptr, nullptr);
        dsc_swap_w(&block->name_, &copied);
        block->image_ = std::move(image);
        return Profile_block_ptr(block);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

Profile_block_ptr Profile_block::from_memory(std::span<const std::uint8_t> image, const String_desc* name)
{
    // The size limit also keeps the cast to 32 bits below from losing anything.
    if (!is_valid_image(image) || image.size() > icc_max_image_size) {
        return {};
    }
    std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[image.size()]);
    if (!copy) {
        return {};
    }
    std::memcpy(copy.get(), image.data(), image.size());
    return adopt(copy, static_cast<std::uint32_t>(image.size()), name);
}

Profile_block_ptr Profile_block::clone_with_intent(std::int32_t intent) const
{
    std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[size_]);
    if (!copy) {
        return {};
    }
    std::memcpy(copy.get(), image_.get(), size_);
    // The write at bytes 64 to 67 lies inside the 128-byte header that every block has, so its
    // result can be ignored.
    if (intent >= 0 && intent <= 3) {
        (void)Icc_store({copy.get(), size_}).u32(intent_offset, static_cast<std::uint32_t>(intent));
    }
    return adopt(copy, size_, nullptr);
}

bool Profile_block::equals(const Profile_block& other) const noexcept
{
    // Sizes are compared first because std::equal reads as many bytes from the other block as this
    // one holds.
    return size_ == other.size_ && dsc_equals_w(&name_, &other.name_) != 0 &&
           std::equal(bytes().begin(), bytes().end(), other.bytes().begin());
}

Cond_value Profile_block::save_to_file(const String_desc* file_name) const
{
    return file_replace_contents(file_name, image_.get(), size_);
}

bool Profile_block::set_name_from_description()
{
    // Decoded into a temporary, so a missing tag leaves the old name. A malformed tag still
    // succeeds and makes the name empty.
    String_desc text{dsc_type_w};
    if (!description(&text)) {
        return false;
    }
    dsc_swap_w(&name_, &text);
    return true;
}
