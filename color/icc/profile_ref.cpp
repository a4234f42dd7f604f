/*
 * Holds a profile either as a file name or as a block in memory and turns it into a block on
 * demand. get_block prefers the held block and otherwise loads by name; get_info goes through it,
 * so asking a named reference for information can read a file. The comparison, the emptiness test
 * and the display text use only what is stored and load nothing.
 */
#include "color/icc/profile_ref.h"

#include <algorithm>
#include <utility>

#include "color/icc/profile_load.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/fao_format.h"

Profile_ref::Profile_ref(const String_desc* name)
{
    if (name != nullptr) {
        dsc_assign_w(&name_, name);
    }
}

Profile_ref::Profile_ref(const Profile_ref& other) : name_(other.name_), block_(other.block_) {}

Profile_ref& Profile_ref::operator=(const Profile_ref& other)
{
    assign(other);
    return *this;
}

void Profile_ref::init_empty() noexcept
{
    block_.reset();
    dsc_clear_w(&name_);
}

void Profile_ref::assign(const Profile_ref& other)
{
    if (this == &other) {
        return;
    }
    // The name copy may allocate, so it comes first: if it throws, the old block is still in
    // place.
    dsc_assign_w(&name_, &other.name_);
    block_ = other.block_;
}

void Profile_ref::set_block(Profile_block_ptr block) noexcept
{
    dsc_clear_w(&name_);
    block_ = std::move(block);
}

Profile_block_ptr Profile_ref::get_block() const
{
    if (block_) {
        return block_;
    }
    if (!dsc_is_empty_w(&name_)) {
        return prof_load_by_name(&name_);
    }
    return {};
}

bool Profile_ref::is_empty() const noexcept
{
    return dsc_is_empty_w(&name_) && !block_;
}

bool Profile_ref::same_profile(const Profile_ref& other) const
{
    // Two empty references also land here, and their empty names compare equal.
    if (!block_ && !other.block_) {
        return dsc_compare_nocase_w(&name_, &other.name_) == 0;
    }
    // A named reference is not loaded for the comparison, so it differs even from a block read
    // from that very file.
    if (!block_ || !other.block_) {
        return false;
    }
    if (block_ == other.block_) {
        return true;
    }
    String_desc mine{dsc_type_w};
    String_desc theirs{dsc_type_w};
    (void)block_->description(&mine);
    (void)other.block_->description(&theirs);
    if (dsc_is_empty_w(&mine) && dsc_is_empty_w(&theirs)) {
        return false;
    }
    const auto a = block_->bytes();
    const auto b = other.block_->bytes();
    // The cheaper text comparison runs first and can spare the byte scan. With both end iterators
    // given, std::equal also compares lengths, so an image that is only a prefix of the other does
    // not match.
    return dsc_compare_nocase_w(&mine, &theirs) == 0 && std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool Profile_ref::get_info(String_desc* description, String_desc* copyright, std::uint32_t* color_space,
                           std::uint32_t* pcs) const
{
    // For a named reference this local pointer may be the block's sole owner, so it must live
    // until the last output is filled.
    const Profile_block_ptr block = get_block();
    if (!block) {
        return false;
    }
    if (description != nullptr) {
        (void)block->description(description);
    }
    if (copyright != nullptr) {
        (void)block->copyright(copyright);
    }
    if (color_space != nullptr) {
        *color_space = block->color_space();
    }
    if (pcs != nullptr) {
        *pcs = block->pcs();
    }
    return true;
}

String_desc Profile_ref::display_text() const
{
    String_desc text{dsc_type_w};
    if (!block_) {
        dsc_assign_w(&text, &name_);
        return text;
    }
    String_desc description{dsc_type_w};
    (void)block_->description(&description);
    fao_format_msg_2args_w(&text, zazo_iccprofdesc, Fao_slot(&description), Fao_slot());
    return text;
}
