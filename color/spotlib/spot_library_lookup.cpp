// Spot lookup by name and the parent chain of a library.
#include <cmath>

#include "color/spotlib/book_name.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_library_text.h"
#include "color/spotlib/spotlib_text_internal.h"

namespace {

using spotlib_detail::upper_ascii;

// Suffixes the CxF imports append to ink names, tried in this order.
constexpr std::u16string_view cxf_suffixes[] = {u"(CXFX)", u"(CXF)"};

// The suffix must be given in capitals: only the text's side goes through upper_ascii, so a
// lower-case letter in the suffix would never match.
bool ends_with_nocase(std::u16string_view text, std::u16string_view suffix) noexcept
{
    if (text.size() < suffix.size()) {
        // Without this return the size subtraction below would wrap around, and substr would throw
        // out of a noexcept function.
        return false;
    }
    const std::u16string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (upper_ascii(tail[i]) != suffix[i]) {
            return false;
        }
    }
    return true;
}

bool is_white_space(char16_t c) noexcept
{
    // 9 to 13 are tab, line feed, vertical tab, form feed and carriage return; a no-break space
    // does not count.
    return c == u' ' || (c >= 9 && c <= 13);
}

// The name without a CxF suffix and the white space before it; false when it has no such suffix.
bool strip_cxf_suffix(std::u16string_view name, std::u16string_view* candidate) noexcept
{
    // One suffix at most comes off: "Red (CxF) (CXF)" gives "Red (CxF)". A name that is nothing
    // but a suffix gives an empty candidate and still returns true.
    for (std::u16string_view suffix : cxf_suffixes) {
        if (ends_with_nocase(name, suffix)) {
            std::u16string_view rest = name.substr(0, name.size() - suffix.size());
            while (!rest.empty() && is_white_space(rest.back())) {
                rest.remove_suffix(1);
            }
            *candidate = rest;
            return true;
        }
    }
    return false;
}


}  // namespace

std::int32_t CSpotcolorGradFileBase::FindSpotIndex(const String_desc* spot_name) const
{
    // The index gives what a walk over the inks scoring book_score would: the best score, the earliest
    // ink among those that reach it.
    const std::u16string_view text = slib_view(*spot_name);
    Slib_ink_match match = spots.best_match(text);
    std::u16string_view candidate;
    // The stripped name is tried only when the full one finds nothing, so an ink stored with its
    // suffix wins over the same name without it.
    if (match.index < 0 && strip_cxf_suffix(text, &candidate)) {
        match = spots.best_match(candidate);
    }
    // Tested after both lookups, so strict matching also rejects a same-number match reached
    // through the stripped name.
    if (match.score == book_score_same_number && strict_book_match == 1) {
        return -1;
    }
    return match.index;
}

CSpotInk* CSpotcolorGradFileBase::FindSpotW(const String_desc* spot_name, bool only_this,
                                            CSpotcolorGradFileBase** library_out)
{
    // Parents answer first, and the recursion runs to the end of the chain before any library
    // looks at its own inks: with A's parent B and B's parent C, the order is C, B, A. An ink in a
    // parent therefore hides one of that name here.
    if (!only_this && parent_) {
        if (CSpotInk* found = parent_->FindSpotW(spot_name, false, library_out)) {
            return found;
        }
    }
    const std::int32_t i = FindSpotIndex(spot_name);
    if (i < 0) {
        return nullptr;
    }
    // Written only on a hit, with the library that holds the ink; after a null result the caller's
    // variable keeps its old value.
    if (library_out != nullptr) {
        *library_out = this;
    }
    return spots.element(i);
}

CSpotInk* CSpotcolorGradFileBase::FindSpot(const char* spot_name, bool only_this, CSpotcolorGradFileBase** library_out)
{
    const String_desc wide = slib_decode_name(spot_name);
    return FindSpotW(&wide, only_this, library_out);
}

CSpotInk* CSpotcolorGradFileBase::FindSpotByName(const char* spot_name, bool only_this,
                                                 CSpotcolorGradFileBase** library_out)
{
    return FindSpot(spot_name, only_this, library_out);
}

bool CSpotcolorGradFileBase::HasSpot(const char* spot_name) const
{
    // The index refers to this library's own inks, so a spot that only a parent holds gives false.
    return find_index_n(spot_name) >= 0;
}

std::int32_t CSpotcolorGradFileBase::FindSpotExactIndex(const String_desc* spot_name) const
{
    // No suffix stripping, book scoring or parent search here, unlike FindSpotIndex.
    return spots.find_exact(slib_view(*spot_name));
}

CSpotInk* CSpotcolorGradFileBase::FindSpotNoCase(const String_desc* spot_name)
{
    const std::int32_t i = spots.find_nocase(slib_view(*spot_name));
    return i < 0 ? nullptr : spots.element(i);
}

namespace {

CSpotTint* tint_within(CSpotInk* spot, float tint) noexcept
{
    // Lets callers pass a lookup's result straight in, found or not.
    if (spot == nullptr) {
        return nullptr;
    }
    for (CSpotTint& entry : spot->tints) {
        // The first entry in ramp order within the tolerance wins, even if a later one is closer.
        if (std::fabs(entry.GetTint() - tint) < slib_tint_tolerance) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

CSpotTint* CSpotcolorGradFileBase::FindSpotTint(const char* spot_name, float tint)
{
    // The tint is sought only in the ink the name lookup chose: if a parent's ink lacks it, a
    // same-named ink here is not tried.
    return tint_within(FindSpot(spot_name, false, nullptr), tint);
}

CSpotTint* CSpotcolorGradFileBase::FindSpotTintByName(const char* spot_name, float tint)
{
    const String_desc wide = slib_decode_name(spot_name);
    return tint_within(FindSpotW(&wide, false, nullptr), tint);
}

// The new library goes to the far end of the chain, which makes it the first one FindSpotW
// searches.
bool CSpotcolorGradFileBase::AppendParent(Spot_library_ptr library)
{
    if (!library) {
        return false;
    }
    // Already some link's parent: the chain stays as it is.
    for (const CSpotcolorGradFileBase* link = Parent(); link != nullptr; link = link->Parent()) {
        if (link == library.get()) {
            return true;
        }
    }
    // The library itself, or a library whose chain meets this one, would close a circle.
    for (const CSpotcolorGradFileBase* other = library.get(); other != nullptr; other = other->Parent()) {
        for (const CSpotcolorGradFileBase* link = this; link != nullptr; link = link->Parent()) {
            // Example: this library has parent B, and the new library C also has parent B. Linking
            // C behind B would make B and C each other's parent, and the chain walks would never
            // end.
            if (other == link) {
                return false;
            }
        }
    }
    CSpotcolorGradFileBase* link = this;
    while (link->parent_) {
        link = link->parent_.get();
    }
    link->parent_ = std::move(library);
    return true;
}

std::int32_t CSpotcolorGradFileBase::GetChainFlag() const noexcept
{
    std::int32_t flag = chain_switch_;
    for (const CSpotcolorGradFileBase* link = Parent(); link != nullptr; link = link->Parent()) {
        if (link->chain_switch_ != 0) {
            // The farthest parent with a nonzero switch decides: own 1, parent 0, grandparent 2
            // gives 2.
            flag = link->chain_switch_;
        }
    }
    return flag;
}

void CSpotcolorGradFileBase::SetProgressCallback(Slib_progress_fn callback, void* context) noexcept
{
    progress_ = callback;
    progress_context_ = context;
}

void CSpotcolorGradFileBase::ReportProgress(std::int32_t index, std::int32_t total) const
{
    // The interval test must precede the remainder, which would otherwise divide by zero. With
    // interval 10 and total 25, indexes 0, 10 and 20 report; there is no closing call at the
    // total.
    if (progress_ != nullptr && progress_interval > 0 && index % progress_interval == 0) {
        progress_(progress_context_, index, total);
    }
}
