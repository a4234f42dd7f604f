/*
 * Cuts pieces out of a descriptor's text. left, right, tail and slice turn their arguments into a
 * start and a count, and mid does the bounds work and the copying. The exported functions only
 * pick the unit type, char or char16_t, and widen their int arguments on the call.
 */
#include "rtl/text/desc_substr.h"

#include <algorithm>
#include <cstdint>

#include "rtl/text/text_ops_internal.h"

namespace {

using text_ops::units;

// All arithmetic on positions is done in 64 bits: an int start plus a length cannot overflow there.
template <typename Unit>
String_desc mid(const String_desc* text, std::int64_t start, std::int64_t count)
{
    const auto s = units<Unit>(text);
    const auto length = static_cast<std::int64_t>(s.size());
    // The units before the text use up part of the count: start -2 with count 5 becomes start 0
    // with count 3.
    if (start < 0) {
        count += start;
        start = 0;
    }
    // A negative count must stop here, since the cast to size_t below would make it huge.
    if (start >= length || count < 0) {
        return String_desc(text_ops::Twin<Unit>::type);
    }
    count = std::min(count, length - start);
    return text_ops::owned_copy<Unit>(s.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

template <typename Unit>
String_desc left(const String_desc* text, std::int64_t n)
{
    return mid<Unit>(text, 0, std::max<std::int64_t>(n, 0));
}

template <typename Unit>
String_desc right(const String_desc* text, std::int64_t n)
{
    const auto length = static_cast<std::int64_t>(units<Unit>(text).size());
    // Clamping first keeps length - n within the text.
    n = std::clamp<std::int64_t>(n, 0, length);
    return mid<Unit>(text, length - n, n);
}

// A position past the end gives right a negative n, so an empty text; a negative position gives
// more than the length, so the whole text.
template <typename Unit>
String_desc tail(const String_desc* text, std::int64_t position)
{
    return right<Unit>(text, static_cast<std::int64_t>(units<Unit>(text).size()) - position);
}

template <typename Unit>
String_desc slice(const String_desc* text, std::int64_t start, std::int64_t count)
{
    const auto length = static_cast<std::int64_t>(units<Unit>(text).size());
    if (start < 0) {
        start += length;
    }
    // Uses the start resolved above: on 6 units, start -4 and count -1 become start 2 and count -1
    // + 6 - 2 = 3.
    if (count < 0) {
        count += length - start;
    }
    return mid<Unit>(text, start, count);
}

}  // namespace

String_desc dsc_left_n(const String_desc* text, int n)
{
    return left<char>(text, n);
}

String_desc dsc_left_w(const String_desc* text, int n)
{
    return left<char16_t>(text, n);
}

String_desc dsc_right_n(const String_desc* text, int n)
{
    return right<char>(text, n);
}

String_desc dsc_right_w(const String_desc* text, int n)
{
    return right<char16_t>(text, n);
}

String_desc dsc_tail_n(const String_desc* text, int position)
{
    return tail<char>(text, position);
}

String_desc dsc_tail_w(const String_desc* text, int position)
{
    return tail<char16_t>(text, position);
}

String_desc dsc_mid_n(const String_desc* text, int start, int count)
{
    return mid<char>(text, start, count);
}

String_desc dsc_mid_w(const String_desc* text, int start, int count)
{
    return mid<char16_t>(text, start, count);
}

String_desc dsc_slice_n(const String_desc* text, int start, int count)
{
    return slice<char>(text, start, count);
}

String_desc dsc_slice_w(const String_desc* text, int start, int count)
{
    return slice<char16_t>(text, start, count);
}
