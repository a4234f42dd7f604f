// Comparison of colour values and the chain of alternates.
#include <algorithm>
#include <cmath>
#include <new>

#include "color/values/color_value.h"
#include "color/values/color_value_internal.h"

namespace {

using cval_detail::is_spot;

// The limit is inclusive, and a NaN tint equals nothing, not even itself, since the comparison is
// then false.
bool tints_equal(float a, float b) noexcept
{
    return std::fabs(a - b) <= cval_tint_tolerance;
}

bool triples_equal(const Color_value* a, const Color_value* b) noexcept
{
    const auto ta = cval_triple(a);
    const auto tb = cval_triple(b);
    return std::equal(ta.begin(), ta.end(), tb.begin());
}

template <class Pred>
bool any_part(const Color_value* chain, Pred pred) noexcept
{
    for (; chain != nullptr; chain = chain->next) {
        if (pred(chain)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Compares two single parts and never follows next. The kind decides which fields count, so two
// spots with equal channels but different names differ.
bool cval_equal_part(const Color_value* a, const Color_value* b) noexcept
{
    const std::uint32_t kind = cval_kind(a);
    if (kind != cval_kind(b)) {
        return false;
    }
    switch (kind) {
    case cval_kind_spot:
        return cval_get_space(a) == cval_get_space(b) && a->name == b->name && tints_equal(a->tint, b->tint);
    case cval_kind_registration:
        return tints_equal(a->tint, b->tint);
    case cval_kind_lab:
    case cval_kind_hsb:
    case cval_kind_rgb:
        return triples_equal(a, b);
    case cval_kind_cmyk:
    case cval_kind_single:
        return a->channels == b->channels;
    default:
        return false;
    }
}

// Alternates may stand in any order: each part of a is looked up along the whole of b, so X, Y
// equals Y, X. The length check keeps a from matching a longer b that merely contains it.
bool cval_equal(const Color_value* a, const Color_value* b) noexcept
{
    if (a->next == nullptr && b->next == nullptr) {
        return cval_equal_part(a, b);
    }
    if (cval_chain_length(a) != cval_chain_length(b)) {
        return false;
    }
    for (const Color_value* part = a; part != nullptr; part = part->next) {
        if (!any_part(b, [part](const Color_value* other) { return cval_equal_part(part, other); })) {
            return false;
        }
    }
    return true;
}

bool cval_differs(const Color_value* a, const Color_value* b) noexcept
{
    return !cval_equal(a, b);
}

// Refuses a second non-spot part and a spot whose name v already carries; the head v counts in
// both tests. Registration colour neither takes nor becomes an alternate.
bool cval_can_add_alternate(const Color_value* v, const Color_value* other) noexcept
{
    if (cval_is_registration(v)) {
        return false;
    }
    const bool chain_has_process = any_part(v, [](const Color_value* p) { return !is_spot(p); });
    for (const Color_value* part = other; part != nullptr; part = part->next) {
        if (cval_is_registration(part)) {
            return false;
        }
        if (!is_spot(part)) {
            if (chain_has_process) {
                return false;
            }
        } else if (any_part(v, [part](const Color_value* p) { return is_spot(p) && p->name == part->name; })) {
            return false;
        }
    }
    return true;
}

// Links a deep copy of other, so the caller keeps its own chain. On refusal or failed allocation
// it returns false with v untouched.
bool cval_add_alternate(Color_value* v, const Color_value* other, bool at_end) noexcept
{
    if (!cval_can_add_alternate(v, other)) {
        return false;
    }
    auto* copy = new (std::nothrow) Color_value;
    if (copy == nullptr) {
        return false;
    }
    cval_copy(copy, other);
    Color_value* copy_tail = copy;
    while (copy_tail->next != nullptr) {
        copy_tail = copy_tail->next;
    }
    if (at_end) {
        Color_value* tail = v;
        while (tail->next != nullptr) {
            tail = tail->next;
        }
        tail->next = copy;
    } else {
        // The copied chain goes in behind the head in its own order: adding X, Y to v, A gives v,
        // X, Y, A. The copy's tail must take over v->next before that is replaced, or A would be
        // lost.
        copy_tail->next = v->next;
        v->next = copy;
    }
    return true;
}

// Each channel is capped at 100 after every addition: 60 and 50 give 100. out is zeroed before the
// parts are read, so it must not be a channel array of the chain itself.
void cval_sum_chain(const Color_value* v, Cval_four& out) noexcept
{
    out = {};
    for (const Color_value* part = v; part != nullptr; part = part->next) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = std::min(out[i] + part->channels[i], 100.0F);
        }
    }
}

std::size_t cval_chain_length(const Color_value* v) noexcept
{
    std::size_t n = 0;
    for (; v != nullptr; v = v->next) {
        ++n;
    }
    return n;
}

bool cval_is_registration(const Color_value* v) noexcept
{
    return cval_kind(v) == cval_kind_registration || (is_spot(v) && cval_name(v) == "All");
}

bool cval_is_none(const Color_value* v) noexcept
{
    return is_spot(v) && cval_name(v) == "None";
}

bool cval_is_pure_black(const Color_value* v) noexcept
{
    static constexpr Cval_four black_ymck{0.0F, 0.0F, 0.0F, 100.0F};
    // Black is the last channel. The match is exact, so a black of 99.9 fails, and having any
    // alternate rules the value out.
    return v->next == nullptr && !cval_is_registration(v) && v->channels == black_ymck;
}
