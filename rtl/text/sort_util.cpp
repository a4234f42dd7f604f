/*
 * Orders texts and sorts key arrays in place. The text entries run a case-insensitive comparison
 * first and pass its result to one template, which reads the units itself only to break a tie. The
 * sort entries turn the count into a size, wrap the raw arrays in spans and hand a shared sorting
 * loop a callback that exchanges two positions, so keys and companions stay in step.
 */
#include "rtl/text/sort_util.h"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "rtl/text/desc_compare.h"
#include "rtl/text/text_ops_internal.h"

namespace {

template <typename Unit>
int compare_text(const String_desc* a, const String_desc* b, int nocase)
{
    if (nocase != 0) {
        return nocase;
    }
    const auto x = text_ops::units<Unit>(a);
    const auto y = text_ops::units<Unit>(b);
    const std::size_t common = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto vx = text_ops::value_of(x[i]);
        const auto vy = text_ops::value_of(y[i]);
        if (vx != vy) {
            return vx < vy ? -1 : 1;
        }
    }
    // With equal lengths this span is empty and counts as all blanks, so the last return sees only
    // differing lengths. With nocase 0, "ab" against "ab " gives 0 and against "abc" gives -1.
    const auto extra = (x.size() > y.size() ? x : y).subspan(common);
    if (std::all_of(extra.begin(), extra.end(), [](Unit u) { return u == text_ops::unit<Unit>(' '); })) {
        return 0;
    }
    return x.size() > y.size() ? 1 : -1;
}

// The one insertion pass per gap; `exchange` swaps keys and companions at two positions.
template <typename Key, typename Exchange>
void shell_sort(std::span<Key> keys, Exchange exchange)
{
    for (std::size_t gap = keys.size() / 2; gap > 0; gap /= 2) {
        for (std::size_t i = gap; i < keys.size(); ++i) {
            // Testing j >= gap first keeps the unsigned j - gap from wrapping. Equal keys can
            // still change order: in 2, 2, 1, 3 the gap of 2 moves the first 2 behind the second.
            for (std::size_t j = i; j >= gap && keys[j - gap] > keys[j]; j -= gap) {
                exchange(j - gap, j);
            }
        }
    }
}

std::size_t count_of(int count) noexcept
{
    // A negative count must not reach the cast, which would make it a huge size.
    return count < 2 ? 0 : static_cast<std::size_t>(count);
}

template <typename Key>
void sort_with_companions(int count, Key* keys, int* companion_a, int* companion_b)
{
    const std::size_t n = count_of(count);
    if (n == 0) {
        return;
    }
    const std::span<Key> k(keys, n);
    // Since n is at least 2 here, an empty span can only mean a null companion.
    const std::span<int> a = companion_a != nullptr ? std::span<int>(companion_a, n) : std::span<int>();
    const std::span<int> b = companion_b != nullptr ? std::span<int>(companion_b, n) : std::span<int>();
    shell_sort(k, [&](std::size_t i, std::size_t j) {
        std::swap(k[i], k[j]);
        if (!a.empty()) {
            std::swap(a[i], a[j]);
        }
        if (!b.empty()) {
            std::swap(b[i], b[j]);
        }
    });
}

}  // namespace

int util_compare_text(const String_desc* a, const String_desc* b)
{
    return compare_text<char>(a, b, dsc_compare_nocase_n(a, b));
}

int util_compare_text_w(const String_desc* a, const String_desc* b)
{
    return compare_text<char16_t>(a, b, dsc_compare_nocase_w(a, b));
}

void util_shell_sort_int(int count, int* keys, int* companion_a, int* companion_b)
{
    sort_with_companions(count, keys, companion_a, companion_b);
}

void util_shell_sort_uint(int count, std::uint32_t* keys, int* companion_a, int* companion_b)
{
    sort_with_companions(count, keys, companion_a, companion_b);
}

void util_shell_sort_float_records(int count, float* keys, void* records, std::size_t record_size)
{
    const std::size_t n = count_of(count);
    if (n == 0) {
        return;
    }
    // Zero is tested first to avoid dividing by it; a byte total that would wrap returns before
    // any key moves.
    if (record_size != 0 && n > std::numeric_limits<std::size_t>::max() / record_size) {
        return;
    }
    const std::span<float> k(keys, n);
    const std::span<std::byte> bytes(static_cast<std::byte*>(records), records == nullptr ? 0 : n * record_size);
    shell_sort(k, [&](std::size_t i, std::size_t j) {
        std::swap(k[i], k[j]);
        if (!bytes.empty()) {
            // With 12-byte records, positions 1 and 3 cover bytes 12 to 23 and 36 to 47; i and j
            // differ by the gap, so the ranges never overlap.
            const auto first = bytes.subspan(i * record_size, record_size);
            const auto second = bytes.subspan(j * record_size, record_size);
            std::swap_ranges(first.begin(), first.end(), second.begin());
        }
    });
}
