/*
 * Keeps a chart's patches in one slot array, where capacity_ slots exist and the first
 * patch_count_ are in use, next to the public description fields. Patches arrive through
 * append_patch, through assign, or from a caller that reserves slots, writes them through patch_at
 * and then sets the count. Each route that changes the patches also keeps or drops the cached
 * largest id, from which append_patch numbers the next patch. The channel count follows from the
 * colour type and bounds which device values are stored, compared and named. Copying and swapping
 * are split into patches and description, so either half can be exchanged alone.
 */
#include "color/measurement/meas_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "color/measurement/chart_labels.h"
#include "color/measurement/meas_slots_internal.h"
#include "color/values/static_colors.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/text_encoding.h"

namespace {

// Device values of two charts closer than this are the same value.
constexpr float equal_value_distance = 0.1F;

// Saturates instead of wrapping, because a chart may hold far more patches than an int16 can
// count: place 40000 is stored as 32767, not as a negative number.
std::int16_t to_int16(std::int64_t value) noexcept
{
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

// ---- Meas_patch.

void Meas_patch::assign(const Meas_patch& other)
{
    // Copying onto itself is skipped before any text is assigned from its own storage.
    if (&other == this) {
        return;
    }
    id = other.id;
    dsc_assign_n(&name, &other.name);
    row = other.row;
    position = other.position;
    values = other.values;
    dsc_assign_n(&spot_name, &other.spot_name);
    spot_value = other.spot_value;
}

Meas_ymck Meas_patch::cmyk_record() const noexcept
{
    // Cyan and yellow change places: values C 100, M 50, Y 20, K 10 give the record {20, 50, 100,
    // 10}.
    return {values[2], values[1], values[0], values[3]};
}

bool Meas_patch::has_spot_name() const noexcept
{
    return !dsc_is_empty_n(&spot_name);
}

Float3 Meas_patch::first_three_values() const noexcept
{
    return {values[0], values[1], values[2]};
}

float cmyk_record_max(const Meas_ymck& record) noexcept
{
    return std::max({record[0], record[1], record[2], record[3]});
}

bool meas_default_channel_name(std::int32_t channel, String_desc* out)
{
    const auto table = cval_special_colors();
    // The sign is tested before the cast, since a negative channel would turn into a huge size_t.
    if (channel < 0 || static_cast<std::size_t>(channel) >= table.size()) {
        return false;
    }
    return cval_get_name(&table[static_cast<std::size_t>(channel)], out);
}

// ---- Meas_chart.

Meas_chart::Meas_chart()
{
    // Value initialisation leaves these at 0, which would read as a set equivalent without ink;
    // the -1 in the first place marks each one as unset.
    for (auto& cmyk : channel_cmyk) {
        cmyk = {meas_unset, 0.0F, 0.0F, 0.0F};
    }
}

Meas_chart::~Meas_chart() = default;

int Meas_chart::reserve_patches(std::int32_t n)
{
    // The patches in use keep their ids when the slots grow, so the cached largest id needs no
    // update here.
    return meas_slots_reserve(patches_, capacity_, patch_count_, n, max_patches);
}

void Meas_chart::free_patches() noexcept
{
    // The count, the capacity and the cached id are reset together with the slots. An empty chart
    // has a known largest id of 0, so the next appended patch gets id 1.
    patches_.reset();
    patch_count_ = 0;
    capacity_ = 0;
    largest_id_ = 0;
    largest_id_known_ = true;
}

void Meas_chart::set_patch_count(std::int32_t n) noexcept
{
    const std::int32_t count = std::clamp(n, 0, capacity_);
    // A different count brings slots into use or drops some, and either can change the largest id.
    // An equal count leaves the cache as it was.
    if (count != patch_count_) {
        largest_id_known_ = false;
    }
    patch_count_ = count;
}

Meas_patch* Meas_chart::patch_at(std::int32_t i) noexcept
{
    // The caller may write the id.
    largest_id_known_ = false;
    // The bound is the capacity, not the patches in use, so that reserved slots can be filled
    // before set_patch_count takes them in.
    return i >= 0 && i < capacity_ ? &patches_[static_cast<std::size_t>(i)] : nullptr;
}

const Meas_patch* Meas_chart::patch_at(std::int32_t i) const noexcept
{
    // Read access cannot change an id, so unlike the overload above this one leaves the cached
    // largest id alone.
    return i >= 0 && i < capacity_ ? &patches_[static_cast<std::size_t>(i)] : nullptr;
}

std::int32_t Meas_chart::largest_id() noexcept
{
    if (!largest_id_known_) {
        // The count starts from 0, so a chart with only negative ids still reports 0. Slots past
        // the patches in use are not looked at.
        largest_id_ = 0;
        for (std::int32_t i = 0; i < patch_count_; ++i) {
            largest_id_ = std::max(largest_id_, patches_[static_cast<std::size_t>(i)].id);
        }
        largest_id_known_ = true;
    }
    return largest_id_;
}

void Meas_chart::forget_largest_id_in(std::int32_t first, std::int32_t end) noexcept
{
    // The loop ends at the first patch that holds the largest id. Another patch may share that id;
    // the recount then simply finds the same number again. When the cache is already unknown,
    // nothing is scanned.
    for (std::int32_t i = std::max(first, 0); largest_id_known_ && i < std::min(end, patch_count_); ++i) {
        largest_id_known_ = patches_[static_cast<std::size_t>(i)].id != largest_id_;
    }
}

void Meas_chart::remove_patches(std::int32_t first, std::int32_t n)
{
    // The sum is formed in 64 bits, so a large n cannot overflow: with 10 patches, first 5 and n
    // 2147483647, the end becomes 10.
    const auto end = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{first} + n, 0, patch_count_));
    // Must come before the removal, while the ids and the old patch count are still in place.
    forget_largest_id_in(first, end);
    meas_slots_remove(patches_.get(), capacity_, patch_count_, first, n);
}

void Meas_chart::remove_patches(std::span<const std::int32_t> indexes)
{
    for (const std::int32_t i : indexes) {
        if (i >= 0 && i < patch_count_) {
            forget_largest_id_in(i, i + 1);
        }
    }
    // Runs after the loop above, which has to see each index while it still refers to its original
    // patch.
    meas_slots_remove_each(patches_.get(), capacity_, patch_count_, indexes);
}

int Meas_chart::append_patch(const String_desc* patch_name, const String_desc* spot, float spot_tint,
                             std::span<const float> device_values)
{
    if (patch_count_ >= capacity_) {
        // At the limit no growth is possible. Below it, the larger request is tried first and a
        // single extra slot only if that fails.
        if (patch_count_ == max_patches) {
            return 0;
        }
        const std::int32_t grown = meas_grown_capacity(capacity_, patch_count_ + 1, max_patches);
        if (reserve_patches(grown) == 0 && reserve_patches(patch_count_ + 1) == 0) {
            return 0;
        }
    }
    const std::int32_t k = patch_count_;
    // Taken only after any growth, because growing can replace the slot array and leave an earlier
    // reference dangling.
    Meas_patch& patch = patches_[static_cast<std::size_t>(k)];
    // A file's ids may reach the top of the range; the next one wraps rather than overflowing.
    patch.id = static_cast<std::int32_t>(static_cast<std::uint32_t>(largest_id()) + 1U);
    // After a wrap the new id is the smallest int32, so the maximum keeps the old largest id.
    largest_id_ = std::max(largest_id_, patch.id);
    // Slot k is counted from 0, row and position from 1: with 3 patches per row, k = 7 gives row 7
    // / 3 + 1 = 3 and position 7 % 3 + 1 = 2. A row length of 0 or -1 puts every patch in row 1,
    // which also avoids dividing by zero.
    if (row_length > 0) {
        patch.row = to_int16(k / row_length + 1);
        patch.position = to_int16(k % row_length + 1);
    } else {
        patch.row = 1;
        patch.position = to_int16(std::int64_t{k} + 1);
    }
    dsc_assign_n(&patch.spot_name, spot);
    patch.spot_value = spot_tint;
    // The smaller count wins: a CMYK chart given six values stores four, and given two it stores
    // two. channel_count() never exceeds the size of the values array, so the copy stays inside
    // it.
    const std::size_t stored = std::min(static_cast<std::size_t>(channel_count()), device_values.size());
    std::copy_n(device_values.begin(), stored, patch.values.begin());
    if (patch_name != nullptr) {
        dsc_assign_n(&patch.name, patch_name);
    } else {
        // The label is built from the row and position, so both must be set by now.
        chart_patch_label(patch.position, patch.row, &patch.name);
    }
    // The slot counts as in use only once it is filled.
    patch_count_ = k + 1;
    row_count = std::max<std::int32_t>(row_count, patch.row);
    return 1;
}

int Meas_chart::assign(const Meas_chart& other)
{
    if (&other == this) {
        return 1;
    }
    // Room is made before anything is overwritten, so a refusal leaves this chart as it was.
    if (reserve_patches(other.patch_count_) == 0) {
        return 0;
    }
    for (std::int32_t i = 0; i < other.patch_count_; ++i) {
        patches_[static_cast<std::size_t>(i)].assign(other.patches_[static_cast<std::size_t>(i)]);
    }
    patch_count_ = other.patch_count_;
    // The cache travels with the patches: the copied ids are the same, so the other chart's
    // largest id, known or not, holds here too.
    largest_id_ = other.largest_id_;
    largest_id_known_ = other.largest_id_known_;
    assign_description(other);
    return 1;
}

// Field by field and without the patches. A description field added to the class has to be added
// both here and in swap_description, or a description set aside and put back would lose it.
void Meas_chart::assign_description(const Meas_chart& other)
{
    if (&other == this) {
        return;
    }
    row_length = other.row_length;
    row_count = other.row_count;
    strip_count = other.strip_count;
    file_set_count = other.file_set_count;
    sequential = other.sequential;
    dsc_assign_n(&name, &other.name);
    dsc_assign_n(&target_type, &other.target_type);
    color_type = other.color_type;
    channels = other.channels;
    for (std::size_t c = 0; c < channel_names.size(); ++c) {
        dsc_assign_n(&channel_names[c], &other.channel_names[c]);
    }
    channel_cmyk = other.channel_cmyk;
    // A copy without the ink spectra would pass for a chart without them.
    if (ink_spectra.assign(other.ink_spectra) == 0) {
        throw std::bad_alloc();
    }
    isis_info = other.isis_info;
    hpdjz_info = other.hpdjz_info;
    epsonsp_info = other.epsonsp_info;
    canonspm_info = other.canonspm_info;
    csv_info = other.csv_info;
    kmfd9_info = other.kmfd9_info;
    tolerance.assign(other.tolerance);
}

void Meas_chart::swap_description(Meas_chart& other) noexcept
{
    // The same fields as assign_description, each exchanged without storage of its own.
    static_assert(std::is_nothrow_swappable_v<String_desc> && std::is_nothrow_swappable_v<Isis_info> &&
                  std::is_nothrow_swappable_v<Hpdjz_info> && std::is_nothrow_swappable_v<Epsonsp_info> &&
                  std::is_nothrow_swappable_v<Canonspm_info> && std::is_nothrow_swappable_v<Iccolor_csv_info> &&
                  std::is_nothrow_swappable_v<Kmfd9_info>);
    std::swap(row_length, other.row_length);
    std::swap(row_count, other.row_count);
    std::swap(strip_count, other.strip_count);
    std::swap(file_set_count, other.file_set_count);
    std::swap(sequential, other.sequential);
    std::swap(name, other.name);
    std::swap(target_type, other.target_type);
    std::swap(color_type, other.color_type);
    std::swap(channels, other.channels);
    std::swap(channel_names, other.channel_names);
    std::swap(channel_cmyk, other.channel_cmyk);
    ink_spectra.swap(other.ink_spectra);
    std::swap(isis_info, other.isis_info);
    std::swap(hpdjz_info, other.hpdjz_info);
    std::swap(epsonsp_info, other.epsonsp_info);
    std::swap(canonspm_info, other.canonspm_info);
    std::swap(csv_info, other.csv_info);
    std::swap(kmfd9_info, other.kmfd9_info);
    tolerance.swap(other.tolerance);
}

void Meas_chart::swap_patches(Meas_chart& other) noexcept
{
    // The cached largest id describes the ids in the slots, so it must move with them.
    std::swap(patch_count_, other.patch_count_);
    std::swap(capacity_, other.capacity_);
    std::swap(patches_, other.patches_);
    std::swap(largest_id_, other.largest_id_);
    std::swap(largest_id_known_, other.largest_id_known_);
}

bool Meas_chart::equals(const Meas_chart& other) const noexcept
{
    if (patch_count_ != other.patch_count_ || row_length != other.row_length) {
        return false;
    }
    // Only this chart's colour type sets how many values are compared; the other's type is not
    // checked. 50 and 50.05 count as equal, 50 and 50.2 do not.
    const auto count = static_cast<std::size_t>(channel_count());
    for (std::int32_t i = 0; i < patch_count_; ++i) {
        const auto& mine = patches_[static_cast<std::size_t>(i)].values;
        const auto& theirs = other.patches_[static_cast<std::size_t>(i)].values;
        for (std::size_t c = 0; c < count; ++c) {
            if (std::fabs(mine[c] - theirs[c]) >= equal_value_distance) {
                return false;
            }
        }
    }
    return true;
}

std::int32_t Meas_chart::channel_count() const noexcept
{
    switch (color_type) {
    case meas_color_rgb:
        return 3;
    case meas_color_cmyk:
        return 4;
    case meas_color_ncolor:
        return std::clamp(channels, 0, meas_max_channels);
    case meas_color_gray:
        return 1;
    // color_type is a plain integer and can hold other values. Such a chart has no channels, so
    // append_patch stores no device values and channel_name_w gives empty names.
    default:
        return 0;
    }
}

bool Meas_chart::set_channel_count(std::int32_t n) noexcept
{
    if (n < 1 || n > meas_max_channels) {
        return false;
    }
    channels = n;
    // The colour type must change with the count, since channel_count() reads `channels` for
    // n-colour charts only.
    color_type = n == 3 ? meas_color_rgb : n == 4 ? meas_color_cmyk : meas_color_ncolor;
    return true;
}

void Meas_chart::set_channel_name(std::int32_t i, const char* text)
{
    if (i >= 0 && i < meas_max_channels) {
        dsc_assign_cstr_n(&channel_names[static_cast<std::size_t>(i)], text);
    }
}

void Meas_chart::set_channel_name(std::int32_t i, const String_desc* text)
{
    // Bounded by the array, not by channel_count(), so a name may be set before the colour type
    // and channel count are; channel_name_w shows it once the channel exists.
    if (i >= 0 && i < meas_max_channels) {
        dsc_assign_n(&channel_names[static_cast<std::size_t>(i)], text);
    }
}

void Meas_chart::channel_name_w(std::int32_t i, String_desc* out) const
{
    if (i < 0 || i >= channel_count()) {
        dsc_clear_w(out);
        return;
    }
    dsc_decode_ansi_w(out, &channel_names[static_cast<std::size_t>(i)]);
}

std::int32_t Meas_chart::spot_patch_count() const noexcept
{
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < patch_count_; ++i) {
        count += patches_[static_cast<std::size_t>(i)].has_spot_name() ? 1 : 0;
    }
    return count;
}

void Meas_chart::spot_name(std::int32_t i, String_desc* out) const
{
    if (i < 0 || i >= patch_count_) {
        dsc_clear_n(out);
        return;
    }
    dsc_assign_n(out, &patches_[static_cast<std::size_t>(i)].spot_name);
}

std::int32_t Meas_chart::find_spot_name(const String_desc* text) const
{
    for (std::int32_t i = 0; i < patch_count_; ++i) {
        const Meas_patch& patch = patches_[static_cast<std::size_t>(i)];
        // Patches without a spot name are skipped first, so an empty text finds nothing rather
        // than the first unnamed patch.
        if (patch.has_spot_name() && dsc_compare_nocase_n(&patch.spot_name, text) == 0) {
            return i;
        }
    }
    return -1;
}

void Meas_chart::clear_spot_data() noexcept
{
    for (std::int32_t i = 0; i < patch_count_; ++i) {
        Meas_patch& patch = patches_[static_cast<std::size_t>(i)];
        // The ids are untouched, so the cached largest id stays valid.
        dsc_clear_n(&patch.spot_name);
        patch.spot_value = 0.0F;
    }
}

bool Meas_chart::is_cmyk_only(std::int32_t i) const noexcept
{
    return cmyk_values(i) != nullptr;
}

const float* Meas_chart::cmyk_values(std::int32_t i) const noexcept
{
    if (i < 0 || i >= patch_count_) {
        return nullptr;
    }
    const auto& values = patches_[static_cast<std::size_t>(i)].values;
    if (color_type == meas_color_cmyk) {
        // Borrowed from the slot array, like the pointer from patch_at, and good only until the
        // slots change.
        return values.data();
    }
    if (color_type != meas_color_ncolor) {
        return nullptr;
    }
    const std::int32_t count = channel_count();
    // Channels 0 to 3 are the process inks, so the check starts at 4. With six channels, a patch
    // with 20 in channel 5 is refused.
    for (std::int32_t c = 4; c < count; ++c) {
        // Written as a negated comparison so that a NaN, which fails every comparison, is refused
        // as well.
        if (!(values[static_cast<std::size_t>(c)] <= 0.0F)) {
            return nullptr;
        }
    }
    return values.data();
}

const float* Meas_chart::rgb_values(std::int32_t i) const noexcept
{
    if (i < 0 || i >= patch_count_ || color_type != meas_color_rgb) {
        return nullptr;
    }
    return patches_[static_cast<std::size_t>(i)].values.data();
}
