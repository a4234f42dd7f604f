/*
 * Builds, copies, fills and merges a library: its inks with their tints, its texts and defaults,
 * an optional overprint table and an optional parent. Char names are decoded to wide text before a
 * lookup or an append. The getters by name all pass through GetTint, which adds the ink or the
 * tint when it is missing, so a read can grow the library and mark it modified. Pointers returned
 * to inks and tints point into the library's own arrays and are borrowed until those next change
 * size.
 */
#include "color/spotlib/spot_library.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "color/spotlib/spot_library_text.h"
#include "rtl/text/text_encoding.h"

// A null name is decoded as an empty one.
String_desc slib_decode_name(const char* name)
{
    String_desc view;
    dsc_view_cstr_n(&view, name != nullptr ? name : "");
    String_desc out(dsc_type_w);
    dsc_decode_utf8_or_ansi_w(&out, &view);
    return out;
}

String_desc slib_decode_ansi(const char* name)
{
    String_desc out(dsc_type_w);
    dsc_decode_ansi_cstr_w(&out, name);
    return out;
}

// The view borrows the characters of text, so it lasts only while that text is neither changed nor
// freed.
std::u16string_view slib_view(const String_desc& text) noexcept
{
    const std::size_t length = dsc_length_w(&text);
    return length == 0 ? std::u16string_view{} : std::u16string_view(text.text_w(), length);
}

CSpotcolorGradFileBase::CSpotcolorGradFileBase()
{
    Reset();
}

CSpotcolorGradFileBase::CSpotcolorGradFileBase(const CSpotcolorGradFileBase& other)
{
    // CopyFrom leaves the progress members and the device transform alone, so they need their
    // defaults first.
    Reset();
    CopyFrom(other);
}

CSpotcolorGradFileBase::~CSpotcolorGradFileBase()
{
    FreeContents();
}

void CSpotcolorGradFileBase::FreeContents() noexcept
{
    FreeOverprintTable();
    parent_.reset();
    ClearContents();
}

void CSpotcolorGradFileBase::Reset() noexcept
{
    ClearContents();
    proportional_merge = 1;
    FreeOverprintTable();
    parent_.reset();
    de_metric = 0;
    chain_switch_ = 0;
    strict_book_match = 0;
    progress_ = nullptr;
    progress_context_ = nullptr;
    progress_interval = default_progress_interval;
}

// Leaves the overprint table, the parent, the merge and match switches and the progress members as
// they are; Reset and FreeContents deal with the first two themselves.
void CSpotcolorGradFileBase::ClearContents() noexcept
{
    dsc_free_w(&name);
    dsc_free_n(&copyright);
    dsc_free_w(&remarks);
    dsc_free_w(&file_path);
    dsc_free_w(&error_text);
    dsc_free_w(&icc_profile);
    save_mode = 0;
    spots.remove_all();
    dotgain.clear();
    default_tol_caution = 0.0F;
    default_tol_error = 0.0F;
    modified_ = 0;
    device_transform_ = nullptr;
    colorants_.entries.remove_all();
    colorants_.overflow = 0;
    colorant_colours_.remove_all();
}

// Moves the contents of a freshly read library in by swapping, so read is left with this library's
// cleared texts, inks and knots. The path must not be this library's own file_path, which is freed
// before the path is assigned. Parent, switches and progress members stay as they were.
void CSpotcolorGradFileBase::take_read_contents(CSpotcolorGradFileBase& read, const String_desc& path)
{
    ClearContents();
    dsc_assign_w(&file_path, &path);
    dsc_swap_w(&name, &read.name);
    dsc_swap_n(&copyright, &read.copyright);
    dsc_swap_w(&icc_profile, &read.icc_profile);
    dsc_swap_w(&remarks, &read.remarks);
    spots.swap(read.spots);
    std::swap(dotgain.x, read.dotgain.x);
    std::swap(dotgain.y, read.dotgain.y);
    default_tol_caution = read.default_tol_caution;
    default_tol_error = read.default_tol_error;
    SetColorants(read.colorants_, read.colorant_colours_);
    // Without a table in read, the one already here stays. Block and pointer are swapped together
    // because the pointer points into the block.
    if (read.overprint_table_ != nullptr) {
        std::swap(overprint_block_, read.overprint_block_);
        std::swap(overprint_table_, read.overprint_table_);
    }
}

void CSpotcolorGradFileBase::CopyFrom(const CSpotcolorGradFileBase& other)
{
    if (this == &other) {
        return;
    }
    spots.assign(other.spots);
    dotgain = other.dotgain;
    dsc_assign_w(&name, &other.name);
    dsc_assign_n(&copyright, &other.copyright);
    dsc_assign_w(&file_path, &other.file_path);
    save_mode = other.save_mode;
    dsc_assign_w(&remarks, &other.remarks);
    dsc_assign_w(&icc_profile, &other.icc_profile);
    proportional_merge = other.proportional_merge;
    default_tol_caution = other.default_tol_caution;
    default_tol_error = other.default_tol_error;
    // The copy counts as unmodified and starts without an error text, whatever the source's state.
    modified_ = 0;
    dsc_free_w(&error_text);
    parent_.reset();
    de_metric = other.de_metric;
    chain_switch_ = other.chain_switch_;
    strict_book_match = other.strict_book_match;
    colorants_.assign(other.colorants_);
    colorant_colours_.set_size(other.colorant_colours_.size());
    std::copy(other.colorant_colours_.begin(), other.colorant_colours_.end(), colorant_colours_.begin());
    FreeOverprintTable();
    // The old table was freed just above, so a fresh one is allocated; if that fails, the copy
    // simply has no table.
    if (other.overprint_table_ != nullptr && AllocOverprintTable() != 0) {
        std::memcpy(overprint_table_, other.overprint_table_, overprint_floats * sizeof(float));
    }
    if (other.parent_) {
        static_cast<void>(AppendParent(other.parent_));
    }
}

// Returns the table's float count, or 0 when the allocation fails, which leaves both members null.
// A table already present is kept with its values.
std::int32_t CSpotcolorGradFileBase::AllocOverprintTable()
{
    if (overprint_table_ != nullptr) {
        return static_cast<std::int32_t>(overprint_floats);
    }
    // Zero-filled, so entries a reader does not supply read 0 rather than whatever the block held.
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[overprint_block_bytes]());
    if (!block) {
        return 0;
    }
    // Moves the start up to the next aligned address: with an alignment of 16 and a remainder of
    // 4, for example, the offset is 12. The block therefore has to hold up to overprint_alignment
    // - 1 bytes beyond the floats.
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(block.get()) % overprint_alignment;
    const std::size_t offset = misalignment == 0 ? 0 : overprint_alignment - misalignment;
    overprint_block_ = std::move(block);
    overprint_table_ = reinterpret_cast<float*>(overprint_block_.get() + offset);
    return static_cast<std::int32_t>(overprint_floats);
}

void CSpotcolorGradFileBase::FreeOverprintTable() noexcept
{
    overprint_block_.reset();
    overprint_table_ = nullptr;
}

std::int32_t CSpotcolorGradFileBase::find_index_n(const char* spot_name) const
{
    const String_desc wide = slib_decode_name(spot_name);
    return FindSpotIndex(&wide);
}

// Does not set modified_; GetTint does so when it then adds a tint.
CSpotInk* CSpotcolorGradFileBase::FindOrAppendSpot(const char* spot_name)
{
    const std::int32_t found = find_index_n(spot_name);
    if (found >= 0) {
        return spots.element(found);
    }
    // Decoded as the lookup above decodes it, so that the name found next time is the name appended.
    CSpotInk fresh;
    fresh.name = slib_decode_name(spot_name);
    return spots.element(spots.add(fresh));
}

// Appends without looking for an ink of the same name, so repeated names are possible. The new
// ink's ramp is empty, so NewTint gives it its first entry.
CSpotTint* CSpotcolorGradFileBase::AppendSpotWithTint(const String_desc* spot_name, float tint, CSpotInk** spot_out)
{
    CSpotInk fresh;
    dsc_assign_w(&fresh.name, spot_name);
    CSpotInk* spot = spots.element(spots.add(fresh));
    if (spot_out != nullptr) {
        *spot_out = spot;
    }
    return spot->NewTint(tint);
}

CSpotTint* CSpotcolorGradFileBase::AppendSpotWithTint(const char* spot_name, float tint, CSpotInk** spot_out)
{
    const String_desc wide = slib_decode_name(spot_name);
    return AppendSpotWithTint(&wide, tint, spot_out);
}

// The source itself gains a 100 % tint if it has none. The copy takes only the name and the first
// ramp; the second ramp, dot gain, switches and palette id keep their defaults.
bool CSpotcolorGradFileBase::AppendSpotCopy(CSpotInk* spot)
{
    static_cast<void>(spot->GetOrAddTint(100.0F));
    CSpotInk copy;
    dsc_assign_w(&copy.name, &spot->name);
    slib_copy_ramp(&copy.tints, spot->tints);
    return spots.add(copy) >= 0;
}

CSpotTint* CSpotcolorGradFileBase::GetTint(const char* spot_name, float tint)
{
    CSpotInk* spot = FindOrAppendSpot(spot_name);
    bool created = false;
    CSpotTint* entry = spot->FindOrInsertTint(tint, &created);
    // An ink just appended has no tints, so a new ink also ends up here with created set.
    if (created) {
        modified_ = 1;
    }
    return entry;
}

float CSpotcolorGradFileBase::GetOpacity(const char* spot_name)
{
    return GetTint(spot_name, 100.0F)->GetOpacity();
}

std::int32_t CSpotcolorGradFileBase::GetOrder(const char* spot_name)
{
    // Orders from 0 up are returned one higher, so a stored 2 gives 3; negative ones come back
    // unchanged.
    const std::int32_t order = slib_round_to_int(GetTint(spot_name, 100.0F)->GetOrder());
    // The saturated top stays where it is rather than wrapping round.
    return order >= 0 && order < INT32_MAX ? order + 1 : order;
}

float CSpotcolorGradFileBase::GetTolCaution(const char* spot_name)
{
    const float value = GetTint(spot_name, 100.0F)->GetTolCaution();
    // Zero, a negative value or NaN in the tint means the library's default applies.
    return value > 0.0F ? value : default_tol_caution;
}

float CSpotcolorGradFileBase::GetTolError(const char* spot_name)
{
    const float value = GetTint(spot_name, 100.0F)->GetTolError();
    return value > 0.0F ? value : default_tol_error;
}

void CSpotcolorGradFileBase::MergeSpotsFrom(const CSpotcolorGradFileBase& other)
{
    // Each incoming ink replaces one ink of exactly its name: the k-th incoming ink of a name the k-th
    // ink of that name here, so merging a copy leaves the library as it was, repeated names included.
    // The inks replaced are found in one pass, each name hashed once per ink on either side.
    std::unordered_map<std::u16string_view, std::int32_t> incoming;
    for (const CSpotInk& spot : other.spots) {
        ++incoming[slib_view(spot.name)];
    }
    std::vector<std::int32_t> replaced;
    // Example: with A, B, A here and A, C incoming, only the first A is marked, since its count
    // drops to 0. After the appends and the removal the list is B, A, then the incoming A and C.
    for (std::int32_t i = 0; i < spots.size(); ++i) {
        const auto found = incoming.find(slib_view(spots[i].name));
        if (found != incoming.end() && found->second > 0) {
            --found->second;
            replaced.push_back(i);
        }
    }
    incoming.clear();  // its names view the inks, which the appends below may move
    // Copies first, then the removal: the inks replaced all lie before the copies, and a library
    // merged into itself still holds every ink it copies. The kept inks keep their order, followed by
    // the copies in the other's order.
    const std::int32_t count = other.spots.size();
    // The count is taken before the loop, because a library merged into itself grows with each
    // append.
    for (std::int32_t i = 0; i < count; ++i) {
        spots.add(other.spots[i]);
    }
    // The indexes were gathered in ascending order and still hold, as the copies went in behind
    // them.
    spots.remove_at(replaced);
}
