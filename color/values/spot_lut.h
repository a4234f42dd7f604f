// Spot_lut: everything the merge actions need to lay one spot colour down, precomputed for each of the
// 65536 values of the spot's 16-bit tint t (0 = no ink, 65535 = solid): eleven planes of ink amounts
// (0..65535), the spot's XYZ values with its overprint coefficients, and the spot's name.
//
// One allocation (about 3.8 MB): create records with new, never on the stack. The record is shared by
// counted references: the count is 0 after construction, every holder takes one (Spot_lut_ptr does it),
// and the holder that drops it to 0 deletes the record with its name. The count is a plain counter: a
// record serves one thread at a time.
#ifndef LUMORA_COLOR_VALUES_SPOT_LUT_H
#define LUMORA_COLOR_VALUES_SPOT_LUT_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "rtl/text/string_desc.h"

// Planes, in order.
inline constexpr int spot_lut_cyan = 0;
inline constexpr int spot_lut_magenta = 1;
inline constexpr int spot_lut_yellow = 2;
inline constexpr int spot_lut_black = 3;
inline constexpr int spot_lut_orange = 4;
inline constexpr int spot_lut_green = 5;
inline constexpr int spot_lut_violet = 6;
inline constexpr int spot_lut_8th = 7;
inline constexpr int spot_lut_silver = 8;
inline constexpr int spot_lut_white = 9;
inline constexpr int spot_lut_opacity = 10;
inline constexpr int spot_lut_plane_count = 11;
// The ink planes 0..7.
inline constexpr int spot_lut_ink_planes = 8;

// Entries of each plane: one per 16-bit tint.
inline constexpr std::size_t spot_lut_entries = 65536;
// Floats per tint of the XYZ table: X, Y, Z on the substrate, then the overprint coefficients X
// multiplier, X addend, Y multiplier, Y addend, Z multiplier, Z addend.
inline constexpr std::size_t spot_lut_xyz_stride = 9;

class Spot_lut {
public:
    std::uint16_t planes[spot_lut_plane_count][spot_lut_entries];
    // Non-zero when the XYZ table is filled; selects the XYZ merge.
    std::int32_t xyz_present = 0;
    float xyz[spot_lut_entries * spot_lut_xyz_stride];
    // The spot's name (16-bit, owned).
    String_desc name{dsc_type_w};

    // Count 0, every plane and the XYZ table 0, no XYZ data, empty name.
    Spot_lut() noexcept;
    Spot_lut(const Spot_lut&) = delete;
    // Copies planes, XYZ flag and table and name; the reference count stays.
    Spot_lut& operator=(const Spot_lut& other);
    ~Spot_lut() = default;

    void add_ref() noexcept { ++ref_count_; }
    // Drops one reference; the last one deletes the record.
    void release() noexcept;
    [[nodiscard]] std::int32_t ref_count() const noexcept { return ref_count_; }

private:
    std::int32_t ref_count_ = 0;
};

// A counted reference to a record: taking one adds a reference, dropping it releases one.
class Spot_lut_ptr {
public:
    Spot_lut_ptr() noexcept = default;
    // Takes a new reference (null: empty).
    explicit Spot_lut_ptr(Spot_lut* lut) noexcept : lut_(lut)
    {
        if (lut_ != nullptr) {
            lut_->add_ref();
        }
    }
    Spot_lut_ptr(const Spot_lut_ptr& other) noexcept : Spot_lut_ptr(other.lut_) {}
    Spot_lut_ptr(Spot_lut_ptr&& other) noexcept : lut_(std::exchange(other.lut_, nullptr)) {}
    Spot_lut_ptr& operator=(Spot_lut_ptr other) noexcept
    {
        std::swap(lut_, other.lut_);
        return *this;
    }
    ~Spot_lut_ptr() { reset(); }

    void reset() noexcept
    {
        if (Spot_lut* lut = std::exchange(lut_, nullptr)) {
            lut->release();
        }
    }
    [[nodiscard]] Spot_lut* get() const noexcept { return lut_; }
    Spot_lut* operator->() const noexcept { return lut_; }
    Spot_lut& operator*() const noexcept { return *lut_; }
    explicit operator bool() const noexcept { return lut_ != nullptr; }

private:
    Spot_lut* lut_ = nullptr;
};

// The entry for tint index t of one plane, by channel kind: 0 to 5 the planes 0 to 5 (cyan, magenta,
// yellow, black, orange, green), 6 the white plane, 7 the silver plane; any other kind one static dummy
// entry shared by every call (writes to it are lost to every reader but the next).
[[nodiscard]] std::uint16_t* spot_lut_plane_entry(Spot_lut* lut, int kind, std::uint16_t t) noexcept;

#endif  // LUMORA_COLOR_VALUES_SPOT_LUT_H
