/*
 * Orders two descriptor texts in one of two ways, each written once as a template over the unit
 * type and instantiated by thin 8-bit and 16-bit entry points. The caseless order settles empty
 * texts itself and leaves the rest to the system. The natural order walks one cursor over each
 * text in step, weighing digit runs as a whole before going on unit by unit. The two orders put an
 * empty text at opposite ends, caseless last and natural first, so a list sorted by one must not
 * be searched by the other.
 */
#include "rtl/text/desc_compare.h"

#include "rtl/text/desc_case.h"
#include "rtl/text/text_ops_internal.h"
#include "win/nls.h"

namespace {

using text_ops::units;
using text_ops::value_of;

template <typename Unit, typename Compare>
int compare_nocase(const String_desc* a, const String_desc* b, Compare system_compare)
{
    const auto x = units<Unit>(a);
    const auto y = units<Unit>(b);
    // Empty texts are settled here, so the system call below gets two counts of at least 1.
    if (x.empty()) {
        return y.empty() ? 0 : 1;
    }
    if (y.empty()) {
        return -1;
    }
    // The system answers 1, 2 or 3 for less, equal, greater. Lengths fit an int (see to_position).
    return system_compare(win::LOCALE_USER_DEFAULT, win::NORM_IGNORECASE, x.data(), text_ops::to_position(x.size()),
                          y.data(), text_ops::to_position(y.size())) -
           win::CSTR_EQUAL;
}

// The natural-order walk reads the end of a text as a 0 unit.
template <typename Unit>
class Natural_cursor {
public:
    explicit Natural_cursor(std::span<const Unit> text) noexcept : text_(text) {}

    std::uint32_t at(std::size_t ahead = 0) const noexcept
    {
        const std::size_t i = pos_ + ahead;
        return i < text_.size() ? value_of(text_[i]) : 0;
    }
    bool digit(std::size_t ahead = 0) const noexcept { return at(ahead) >= '0' && at(ahead) <= '9'; }
    // The test is >= because a cursor can step past its end, when its text is exhausted while the
    // other still holds a 0 unit.
    bool at_end() const noexcept { return pos_ >= text_.size(); }
    void advance() noexcept { ++pos_; }

    // White space, and a '0' that another '0' follows, are passed over.
    void skip_filler() noexcept
    {
        // One zero of a run is kept: "007" is read from "07", and that remaining zero is what
        // later selects the comparison from the left.
        while (!at_end() && (text_ops::is_white(static_cast<Unit>(at())) || (at() == '0' && at(1) == '0'))) {
            ++pos_;
        }
    }

private:
    // The units are not owned, so copying a cursor is cheap and the text must outlive it.
    std::span<const Unit> text_;
    std::size_t pos_ = 0;
};

// Runs that begin with '0' compare from the left: the first differing digit decides, a shorter run
// is smaller.
template <typename Unit>
int compare_left(Natural_cursor<Unit> a, Natural_cursor<Unit> b) noexcept
{
    for (;; a.advance(), b.advance()) {
        const bool da = a.digit();
        const bool db = b.digit();
        if (!da || !db) {
            return da == db ? 0 : da ? 1 : -1;
        }
        if (a.at() != b.at()) {
            return a.at() < b.at() ? -1 : 1;
        }
    }
}

// Other runs compare as numbers: the longer run is greater; at equal length the first differing
// digit decides.
template <typename Unit>
int compare_right(Natural_cursor<Unit> a, Natural_cursor<Unit> b) noexcept
{
    // Remembers the first difference but lets length overrule it: for "19" against "120" the bias
    // becomes 1 at the second digit, then the first run ends and the result is -1.
    int bias = 0;
    for (;; a.advance(), b.advance()) {
        const bool da = a.digit();
        const bool db = b.digit();
        if (!da || !db) {
            return da == db ? bias : da ? 1 : -1;
        }
        if (bias == 0 && a.at() != b.at()) {
            bias = a.at() < b.at() ? -1 : 1;
        }
    }
}

template <typename Unit>
int compare_natural_units(std::span<const Unit> x, std::span<const Unit> y) noexcept
{
    if (x.empty()) {
        return y.empty() ? 0 : -1;
    }
    if (y.empty()) {
        return 1;
    }
    Natural_cursor<Unit> a(x);
    Natural_cursor<Unit> b(y);
    for (;;) {
        a.skip_filler();
        b.skip_filler();
        if (a.digit() && b.digit()) {
            // One leading zero on either side is enough: "05" against "1" compares '0' with '1'
            // and gives -1.
            const bool fractional = a.at() == '0' || b.at() == '0';
            const int result = fractional ? compare_left(a, b) : compare_right(a, b);
            if (result != 0) {
                return result;
            }
        }
        if (a.at_end() && b.at_end()) {
            return 0;
        }
        // The run comparisons took the cursors by value, so after equal runs both still stand on
        // the first digit and the walk passes over the digits here.
        if (a.at() != b.at()) {
            return a.at() < b.at() ? -1 : 1;
        }
        a.advance();
        b.advance();
    }
}

template <typename Unit, typename Upper>
int compare_natural(const String_desc* a, const String_desc* b, bool fold_case, Upper upper)
{
    if (!fold_case) {
        return compare_natural_units<Unit>(units<Unit>(a), units<Unit>(b));
    }
    // Upper-casing works in place, so it is done on copies and the caller's texts keep their case.
    String_desc x = text_ops::owned_copy<Unit>(units<Unit>(a));
    String_desc y = text_ops::owned_copy<Unit>(units<Unit>(b));
    upper(&x);
    upper(&y);
    return compare_natural_units<Unit>(units<Unit>(&x), units<Unit>(&y));
}

}  // namespace

int dsc_compare_nocase_n(const String_desc* a, const String_desc* b)
{
    return compare_nocase<char>(a, b, win::CompareStringA);
}

int dsc_compare_nocase_w(const String_desc* a, const String_desc* b)
{
    return compare_nocase<char16_t>(a, b, win::CompareStringW);
}

int dsc_compare_nocase_cstr_n(const String_desc* a, const char* b)
{
    String_desc view;
    dsc_view_cstr_n(&view, b);
    return dsc_compare_nocase_n(a, &view);
}

int dsc_compare_nocase_cstr_w(const String_desc* a, const char16_t* b)
{
    String_desc view(dsc_type_w);
    dsc_view_cstr_w(&view, b);
    return dsc_compare_nocase_w(a, &view);
}

int dsc_compare_natural_n(const String_desc* a, const String_desc* b, bool fold_case)
{
    return compare_natural<char>(a, b, fold_case, dsc_upper_n);
}

int dsc_compare_natural_w(const String_desc* a, const String_desc* b, bool fold_case)
{
    return compare_natural<char16_t>(a, b, fold_case, dsc_upper_w);
}
