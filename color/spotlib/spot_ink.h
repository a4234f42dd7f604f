// CSpotInk: one spot colour of a spot-colour library: its name, its tints in two ramps (the first on the
// substrate, kept in ascending tint order by the operations below; the second over black, entry i
// belonging to entry i of the first), an optional dot-gain curve of its own and a few switches.
//
// Ownership: the ink owns its texts, both ramps and its knot lists; inks are copied by value. Pointers to
// tint entries are borrowed until the ramp they sit in next changes size.
#ifndef LUMORA_COLOR_SPOTLIB_SPOT_INK_H
#define LUMORA_COLOR_SPOTLIB_SPOT_INK_H

#include <cstdint>
#include <new>

#include "color/spotlib/spot_tint.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// Dot-gain knots: base tints (x) and resulting values (y), both in percent, in the order they were added.
// The two lists always have the same length.
struct Slib_dotgain {
    Float_array x;
    Float_array y;

    Slib_dotgain() noexcept = default;
    Slib_dotgain(const Slib_dotgain& other) { assign(other); }
    Slib_dotgain& operator=(const Slib_dotgain& other) { return assign(other); }
    ~Slib_dotgain() = default;

    Slib_dotgain& assign(const Slib_dotgain& other);
    // Both lists freed.
    void clear() noexcept;
    // Appends a knot; the new index.
    std::int32_t add(float base, float value);
    [[nodiscard]] std::int32_t count() const noexcept { return x.size(); }
};

// Completes the lists to at least two knots: none gives (0, 0), (100, 100); a single knot at 0 gains
// (100, 100) after it; one strictly between 0 and 100 gains (0, 0) before and (100, 100) after; any other
// single knot gains (0, 0) before it. The knot count afterwards.
int slib_dotgain_normalize(Slib_dotgain* knots);
// Frees both lists, then normalizes them to the identity (0, 0), (100, 100); 2.
int slib_dotgain_reset(Slib_dotgain* knots);
// Normalizes the lists (the completed knots stay) and samples their curve (x / 100, y / 100) into n
// floats: entry i the curve at i / (n - 1), clamped to 0..1 and flat outside the knots. True when the
// table was filled.
bool slib_dotgain_sample(Slib_dotgain* knots, float* table, std::int32_t n);

class CSpotInk {
public:
    String_desc name{dsc_type_w};
    Spot_tint_ramp tints;
    Spot_tint_ramp tints_over_black;
    std::uint8_t dotgain_on = 0;
    Slib_dotgain dotgain;
    // When on, the first ramp's tint-0 entry holds the substrate the ink is printed on.
    std::uint8_t background = 0;
    // The ink came from a live colour service.
    std::uint8_t live = 0;
    String_desc palette_id{dsc_type_n};

    CSpotInk() noexcept = default;
    CSpotInk(const CSpotInk& other);
    CSpotInk& operator=(const CSpotInk& other);
    ~CSpotInk() = default;

    // ---- Tint lookup and insertion, first ramp only.

    // The first entry within slib_tint_tolerance of the tint; the walk stops at the first greater tint.
    // Null when absent.
    [[nodiscard]] CSpotTint* FindTint(float tint) noexcept;
    // The first neighbours i, i + 1 with tint(i) <= x <= tint(i + 1). False, outputs untouched, with fewer
    // than two entries or x outside.
    bool FindTintInterval(float x, CSpotTint** lower, CSpotTint** upper) noexcept;
    // FindTint's entry; else a record constructed for the tint inserted at its sorted place, *created set.
    CSpotTint* FindOrInsertTint(float tint, bool* created);
    // FindOrInsertTint without the flag.
    CSpotTint* GetOrAddTint(float tint);
    // A fresh record for the tint: it replaces an entry of exactly this tint, else goes in before the first
    // greater tint, else at the end.
    CSpotTint* NewTint(float tint);
    // NewTint on the second ramp.
    CSpotTint* NewTintSecondRamp(float tint);
    // Background on and a tint-0 entry present.
    [[nodiscard]] bool HasBackgroundTint() noexcept;

private:
    // The walk of FindTint: the matching index, or -1 with *stop the index where the walk ended.
    std::int32_t find_index(float tint, std::int32_t* stop) const noexcept;
};

// Inks are relocatable: every member holds its storage through pointers.
struct Spot_ink_traits {
    static constexpr bool trivially_relocatable = true;
    static void construct(CSpotInk* element) noexcept { ::new (static_cast<void*>(element)) CSpotInk(); }
    static void destroy(CSpotInk* element) noexcept { element->~CSpotInk(); }
    static void assign(CSpotInk& target, const CSpotInk& source) { target = source; }
};

using Spot_ink_array = Dyn_array<CSpotInk, Spot_ink_traits>;

// The ramp made an entry-by-entry copy of the other (CSpotTint::Assign).
void slib_copy_ramp(Spot_tint_ramp* target, const Spot_tint_ramp& source);

#endif  // LUMORA_COLOR_SPOTLIB_SPOT_INK_H
