// Profile references: what transforms, settings and colour conversions hold to name a profile.
//
// A reference is empty (no name, no block), named (the name of a profile file, loaded whenever a block
// is asked for), or in memory (a block: an embedded output-intent profile, a built profile). Setting a
// block clears the name. A reference whose file is missing stays usable: every get_block tries again.
#ifndef LUMORA_COLOR_ICC_PROFILE_REF_H
#define LUMORA_COLOR_ICC_PROFILE_REF_H

#include <cstdint>

#include "color/icc/profile_block.h"
#include "rtl/text/string_desc.h"

class Profile_ref {
public:
    // Empty.
    Profile_ref() noexcept = default;
    // Named: the name copied when given (16-bit, exactly as passed), else empty.
    explicit Profile_ref(const String_desc* name);
    Profile_ref(const Profile_ref& other);
    Profile_ref& operator=(const Profile_ref& other);
    ~Profile_ref() = default;

    // Back to empty: the block released, the name freed.
    void init_empty() noexcept;
    // Copies the other's name and block pointer; nothing when both are the same object.
    void assign(const Profile_ref& other);
    // Holds the block (with a count of its own) in place of whatever it held; the name is cleared.
    void set_block(Profile_block_ptr block) noexcept;

    // The held block, counted; else, for a named reference, prof_load_by_name(name), which is handed
    // to the caller and not kept (each call loads again unless the cache is on); else null.
    Profile_block_ptr get_block() const;
    bool is_empty() const noexcept;

    // Whether the two references name the same profile (the transform cache keys on it):
    //   neither holds a block: the names compared without regard to case;
    //   exactly one holds a block: not the same;
    //   both hold blocks: the same block is the same profile; different blocks are the same only when
    //   at least one has a non-empty description, the two descriptions are equal without regard to
    //   case, and the images are equal byte for byte (one description may well stand for two
    //   different profiles, which must not share a transform).
    bool same_profile(const Profile_ref& other) const;

    // get_block, then each output that is not null: the description, the copyright (untouched when
    // the tag is missing), the colour-space and PCS signatures. False without a block.
    bool get_info(String_desc* description, String_desc* copyright, std::uint32_t* color_space,
                  std::uint32_t* pcs) const;

    // A 16-bit text for the user: the name without a block; with one, the message of zazo_iccprofdesc
    // formatted with the description as its first argument.
    String_desc display_text() const;

    const String_desc& name() const noexcept { return name_; }
    const Profile_block_ptr& block() const noexcept { return block_; }

private:
    String_desc name_{dsc_type_w};
    Profile_block_ptr block_;
};

#endif  // LUMORA_COLOR_ICC_PROFILE_REF_H
