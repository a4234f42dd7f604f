#include "color/spotlib/spot_ink.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "color/calib/knot_curve.h"
#include "color/spotlib/tint_batch_internal.h"

Slib_dotgain& Slib_dotgain::assign(const Slib_dotgain& other)
{
    if (this == &other) {
        return *this;
    }
    clear();
    for (std::int32_t i = 0; i < other.count(); ++i) {
        add(other.x[i], other.y[i]);
    }
    return *this;
}

void Slib_dotgain::clear() noexcept
{
    x.remove_all();
    y.remove_all();
}

std::int32_t Slib_dotgain::add(float base, float value)
{
    y.add(value);
    return x.add(base);
}

int slib_dotgain_normalize(Slib_dotgain* knots)
{
    const std::int32_t n = knots->count();
    if (n == 0) {
        knots->add(0.0F, 0.0F);
        knots->add(100.0F, 100.0F);
        return 2;
    }
    if (n >= 2) {
        return n;
    }
    const float x0 = knots->x[0];
    const bool inside = x0 > 0.0F && x0 < 100.0F;
    if (x0 == 0.0F || inside) {
        knots->add(100.0F, 100.0F);
    }
    if (x0 != 0.0F) {
        knots->x.insert_at(0, 0.0F);
        knots->y.insert_at(0, 0.0F);
    }
    return knots->count();
}

int slib_dotgain_reset(Slib_dotgain* knots)
{
    knots->clear();
    return slib_dotgain_normalize(knots);
}

bool slib_dotgain_sample(Slib_dotgain* knots, float* table, std::int32_t n)
{
    Knot_curve curve;
    curve.remove_all();
    slib_dotgain_normalize(knots);
    for (std::int32_t i = 0; i < knots->count(); ++i) {
        curve.add_knot(knots->x[i] / 100.0F, knots->y[i] / 100.0F);
    }
    return (curve.sample_table(table, n, 1.0F) & 1) != 0;
}

void slib_copy_ramp(Spot_tint_ramp* target, const Spot_tint_ramp& source)
{
    if (target == &source) {
        return;
    }
    target->set_size(source.size());
    for (std::int32_t i = 0; i < source.size(); ++i) {
        (*target)[i].Assign(source[i]);
    }
}

CSpotInk::CSpotInk(const CSpotInk& other)
{
    *this = other;
}

CSpotInk& CSpotInk::operator=(const CSpotInk& other)
{
    if (this == &other) {
        return *this;
    }
    dsc_assign_w(&name, &other.name);
    slib_copy_ramp(&tints, other.tints);
    slib_copy_ramp(&tints_over_black, other.tints_over_black);
    dotgain_on = other.dotgain_on;
    dotgain = other.dotgain;
    background = other.background;
    live = other.live;
    dsc_assign_n(&palette_id, &other.palette_id);
    return *this;
}

std::int32_t CSpotInk::find_index(float tint, std::int32_t* stop) const noexcept
{
    std::int32_t i = 0;
    for (; i < tints.size(); ++i) {
        const float d = tints[i].GetTint() - tint;
        if (std::fabs(d) < slib_tint_tolerance) {
            return i;
        }
        if (d > 0.0F) {
            break;
        }
    }
    *stop = i;
    return -1;
}

CSpotTint* CSpotInk::FindTint(float tint) noexcept
{
    std::int32_t stop = 0;
    const std::int32_t i = find_index(tint, &stop);
    return i >= 0 ? tints.element(i) : nullptr;
}

bool CSpotInk::FindTintInterval(float x, CSpotTint** lower, CSpotTint** upper) noexcept
{
    for (std::int32_t i = 0; i + 1 < tints.size(); ++i) {
        if (tints[i].GetTint() <= x && x <= tints[i + 1].GetTint()) {
            *lower = tints.element(i);
            *upper = tints.element(i + 1);
            return true;
        }
    }
    return false;
}

CSpotTint* CSpotInk::FindOrInsertTint(float tint, bool* created)
{
    *created = false;
    std::int32_t stop = 0;
    const std::int32_t i = find_index(tint, &stop);
    if (i >= 0) {
        return tints.element(i);
    }
    tints.insert_at(stop, CSpotTint(tint));
    *created = true;
    return tints.element(stop);
}

CSpotTint* CSpotInk::GetOrAddTint(float tint)
{
    bool created = false;
    return FindOrInsertTint(tint, &created);
}

namespace {

CSpotTint* new_tint_in(Spot_tint_ramp* ramp, float tint)
{
    const CSpotTint fresh(tint);
    for (std::int32_t i = 0; i < ramp->size(); ++i) {
        const float at = (*ramp)[i].GetTint();
        if (at == tint) {
            (*ramp)[i].Assign(fresh);
            return ramp->element(i);
        }
        if (at > tint) {
            ramp->insert_at(i, fresh);
            return ramp->element(i);
        }
    }
    return ramp->element(ramp->add(fresh));
}

// Strictly ascending and every tint a number: the ramp NewTint leaves from an empty one, in which
// the place of a tint is where the sorted order puts it.
bool strictly_ascending(const Spot_tint_ramp& ramp) noexcept
{
    for (std::int32_t i = 0; i < ramp.size(); ++i) {
        const float at = ramp[i].GetTint();
        if (std::isnan(at) || (i > 0 && !(ramp[i - 1].GetTint() < at))) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace spotlib_detail {

CSpotTint* Tint_batch::add(float tint)
{
    return &entries_.emplace_back(tint);
}

void Tint_batch::place_into(Spot_tint_ramp* ramp)
{
    if (entries_.empty()) {
        return;
    }
    if (!strictly_ascending(*ramp)) {
        for (const CSpotTint& entry : entries_) {
            new_tint_in(ramp, entry.GetTint())->Assign(entry);
        }
        entries_.clear();
        return;
    }
    const auto tint_of = [this](std::size_t k) { return entries_[k].GetTint(); };
    // The numbers of a ramp placed one by one stay strictly ascending, whatever lies between them. A tint
    // that is not a number compares with nothing, so it is appended; later numbers are inserted before
    // the first greater number, so the ones at most the largest number present when it came go before
    // it, and the others after it. Such entries are kept with that largest number (none: before every
    // number), in the order they came, which is also the order of those numbers.
    struct Not_a_number {
        std::size_t entry;
        bool after_numbers;  // some number was present when it came
        float largest;       // the largest then
    };
    std::vector<Not_a_number> not_numbers;
    std::vector<std::size_t> order;
    order.reserve(entries_.size());
    const std::int32_t held = ramp->size();
    bool any_number = held > 0;
    float largest = held > 0 ? ramp->element(held - 1)->GetTint() : 0.0F;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const float tint = tint_of(k);
        if (std::isnan(tint)) {
            not_numbers.push_back({k, any_number, largest});
            continue;
        }
        largest = any_number ? std::max(largest, tint) : tint;
        any_number = true;
        order.push_back(k);
    }
    // Sorted by tint, equal tints in the order added; of each run of equal tints the last one stays,
    // as it would have replaced the ones before it. Entries added in ascending order (as a file lists
    // a ramp) are that order already.
    const bool ascending = std::adjacent_find(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                               return !(tint_of(a) < tint_of(b));
                           }) == order.end();
    if (!ascending) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return tint_of(a) < tint_of(b); });
    }
    std::vector<std::size_t> kept;
    kept.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k + 1 == order.size() || tint_of(order[k]) < tint_of(order[k + 1])) {
            kept.push_back(order[k]);
        }
    }

    if (not_numbers.empty() && !kept.empty() &&
        (held == 0 || ramp->element(held - 1)->GetTint() < tint_of(kept.front()))) {
        // Every entry goes behind the ramp (the usual case: a file lists a ramp in ascending order).
        ramp->set_size(held + static_cast<std::int32_t>(kept.size()));
        for (std::size_t k = 0; k < kept.size(); ++k) {
            ramp->element(held + static_cast<std::int32_t>(k))->Assign(entries_[kept[k]]);
        }
        entries_.clear();
        return;
    }
    // Merged with the ramp's entries; an entry of a tint the ramp holds takes that entry's place. The
    // entries that are not numbers go in behind the numbers up to their largest.
    Spot_tint_ramp merged;
    merged.set_size(held + static_cast<std::int32_t>(kept.size() + not_numbers.size()));
    std::int32_t out = 0;
    std::int32_t i = 0;
    std::size_t k = 0;
    std::size_t n = 0;
    while (i < held || k < kept.size()) {
        const bool from_batch = k < kept.size() && (i == held || !((*ramp)[i].GetTint() < tint_of(kept[k])));
        const CSpotTint& number = from_batch ? entries_[kept[k]] : (*ramp)[i];
        while (n < not_numbers.size() && (!not_numbers[n].after_numbers || not_numbers[n].largest < number.GetTint())) {
            merged[out++].Assign(entries_[not_numbers[n++].entry]);
        }
        if (from_batch) {
            if (i < held && (*ramp)[i].GetTint() == number.GetTint()) {
                ++i;  // replaced by the batch's entry
            }
            ++k;
        } else {
            ++i;
        }
        merged[out++].Assign(number);
    }
    while (n < not_numbers.size()) {
        merged[out++].Assign(entries_[not_numbers[n++].entry]);
    }
    merged.set_size(out);
    *ramp = std::move(merged);
    entries_.clear();
}

}  // namespace spotlib_detail

CSpotTint* CSpotInk::NewTint(float tint)
{
    return new_tint_in(&tints, tint);
}

CSpotTint* CSpotInk::NewTintSecondRamp(float tint)
{
    return new_tint_in(&tints_over_black, tint);
}

bool CSpotInk::HasBackgroundTint() noexcept
{
    return background != 0 && FindTint(0.0F) != nullptr;
}
