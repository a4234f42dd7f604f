// ICC curves as the library's 256-byte and 16-bit curve tables: see icc_lut_tables.h.
#include "color/profiles/icc_lut_tables.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "color/profiles/icc_lut_parts_internal.h"
#include "color/icc/icc_fixed.h"

namespace {

// Table length used by icc_curv_tags_to_words when the first curve has no table of its own and the
// caller asks for no length.
constexpr int default_word_entries = 256;

// The 'curv' elements of a curve set, one after the other; false at one that is not 'curv' or does
// not fit.
bool curv_elements(std::span<const std::uint8_t> first_curve, int channels, std::vector<Icc_curve_element>& out)
{
    std::uint64_t offset = 0;
    for (int k = 0; k < channels; ++k) {
        Icc_curve_element element;
        if (!icc_curve_element_at(first_curve, offset, element) || element.type != icc_type_curv) {
            return false;
        }
        out.push_back(element);
        // The next curve starts after this one's padding, not directly after its last entry.
        offset += element.padded_size;
    }
    return true;
}

// Copies the entries out of the tag bytes, because icc_curve16_to_bytes reads an array of words.
std::vector<std::uint16_t> curve_machine_words(const Icc_curve_element& element)
{
    std::vector<std::uint16_t> words(element.count);
    for (std::uint32_t j = 0; j < element.count; ++j) {
        words[j] = icc_word_at(element.entries, j);
    }
    return words;
}

}  // namespace

// Resamples the words to at most icc_curve_points points, with x running from 0 to 1. Returns 0
// and leaves the list untouched for fewer than two words or without memory.
int icc_curve16_to_points(Point_list& points, const std::uint16_t* words, int count)
{
    if (count < 2) {
        return 0;
    }
    const int m = std::min(count, icc_curve_points);
    std::unique_ptr<float[]> x(new (std::nothrow) float[static_cast<std::size_t>(m)]);
    std::unique_ptr<float[]> y(new (std::nothrow) float[static_cast<std::size_t>(m)]);
    if (!x || !y) {
        return 0;
    }
    for (int j = 0; j < m; ++j) {
        x[static_cast<std::size_t>(j)] = static_cast<float>(j) / static_cast<float>(m - 1);
        // Position of point j among the source words. When the curve is no longer than the cap, m
        // equals count, p works out as j and the words are taken over without blending.
        const float p = static_cast<float>(j) * static_cast<float>(count - 1) / static_cast<float>(m - 1);
        const int at = std::min(static_cast<int>(p), count - 1);
        const float fraction = p - static_cast<float>(at);
        float value = words[at] / 65535.0F;
        // The second test stops the blend from reading past the last word.
        if (fraction > 0.0F && at + 1 < count) {
            value += fraction * (static_cast<float>(words[at + 1]) - static_cast<float>(words[at])) / 65535.0F;
        }
        y[static_cast<std::size_t>(j)] = value;
    }
    points.x = std::move(x);
    points.y = std::move(y);
    points.count = m;
    return 1;
}

Cond_value icc_curve16_to_bytes(int count, const std::uint16_t* words, std::uint8_t* out256)
{
    // A curve of 256 words needs no resampling: each keeps its high byte, cut and not rounded, so
    // 0x80FF becomes 0x80.
    if (count == icc_byte_curve_entries) {
        for (int j = 0; j < icc_byte_curve_entries; ++j) {
            out256[j] = static_cast<std::uint8_t>(words[j] >> 8);
        }
        return 1;
    }
    Point_list points;
    if (!icc_curve16_to_points(points, words, count)) {
        return 0;
    }
    return grad_sample_points_8bit(points, out256, 255.0F, 0, 0) ? 1 : 0;
}

std::unique_ptr<std::uint8_t[]> icc_curv_tags_to_bytes(std::span<const std::uint8_t> first_curve, int channels)
{
    std::vector<Icc_curve_element> elements;
    if (channels < 1 || !curv_elements(first_curve, channels, elements)) {
        return nullptr;
    }
    std::unique_ptr<std::uint8_t[]> curves(
        new (std::nothrow) std::uint8_t[static_cast<std::size_t>(channels) * icc_byte_curve_entries]);
    if (!curves) {
        return nullptr;
    }
    // Curve k of the tag fills bytes k x 256 onwards, with no channel swap. The number of entries
    // decides the form: none is the identity, one is a gamma, more are a sampled table.
    for (int k = 0; k < channels; ++k) {
        const Icc_curve_element& element = elements[static_cast<std::size_t>(k)];
        std::uint8_t* curve = curves.get() + static_cast<std::ptrdiff_t>(k) * icc_byte_curve_entries;
        if (element.count == 0) {
            for (int j = 0; j < icc_byte_curve_entries; ++j) {
                curve[j] = static_cast<std::uint8_t>(j);
            }
        } else if (element.count == 1) {
            const float gamma = icc_u8f8_to_float(icc_word_at(element.entries, 0));
            for (int j = 0; j < icc_byte_curve_entries; ++j) {
                // A gamma of 2.0 takes j = 128 to (128 / 255)^2 x 255 = 64.25, stored as 64.
                const float v = std::pow(static_cast<float>(j) / 255.0F, gamma) * 255.0F;
                curve[j] = static_cast<std::uint8_t>(std::clamp(v, 0.0F, 255.0F));
            }
        } else {
            const std::vector<std::uint16_t> words = curve_machine_words(element);
            // A table that cannot be converted becomes the identity, so one failed curve does not
            // cost the caller the whole set.
            if (!cond_ok(icc_curve16_to_bytes(static_cast<int>(element.count), words.data(), curve))) {
                for (int j = 0; j < icc_byte_curve_entries; ++j) {
                    curve[j] = static_cast<std::uint8_t>(j);
                }
            }
        }
    }
    return curves;
}

std::unique_ptr<std::uint16_t[]> icc_curv_tags_to_words(std::span<const std::uint8_t> first_curve, int channels,
                                                        int* entries)
{
    // The requested length is read before the count is cleared; every failure return below then
    // leaves 0 entries beside the null pointer.
    const int requested = *entries;
    *entries = 0;
    std::vector<Icc_curve_element> elements;
    if (channels < 1 || !curv_elements(first_curve, channels, elements)) {
        return nullptr;
    }
    const std::uint32_t first = elements.front().count;
    // A sampled first curve sets the length and overrides the request. If the first is a gamma and
    // the request is 0, m is 256, and a second curve of 1024 entries makes the call fail.
    const std::int64_t m =
        first >= 2 ? static_cast<std::int64_t>(first) : (requested == 0 ? default_word_entries : requested);
    // A table of another length than the first has no place in equal-length tables: refuse the set.
    if (m < 2 || m > 65536) {
        return nullptr;
    }
    // Curves with no entry or one entry pass at any length, because they are computed at m points
    // below.
    for (const Icc_curve_element& element : elements) {
        if (element.count >= 2 && element.count != static_cast<std::uint32_t>(m)) {
            return nullptr;
        }
    }
    std::unique_ptr<std::uint16_t[]> tables(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(channels * m)]);
    if (!tables) {
        return nullptr;
    }
    for (int k = 0; k < channels; ++k) {
        const Icc_curve_element& element = elements[static_cast<std::size_t>(k)];
        std::uint16_t* table = tables.get() + static_cast<std::ptrdiff_t>(k) * m;
        const float gamma = element.count == 1 ? icc_u8f8_to_float(icc_word_at(element.entries, 0)) : 1.0F;
        // Sampled curves are copied word for word. The others are evaluated at x = j / (m - 1),
        // which needs the lower bound of 2 on m: with m = 256 and gamma 2.0, j = 128 gives
        // 16512.5, stored as 16512.
        for (std::int64_t j = 0; j < m; ++j) {
            if (element.count >= 2) {
                table[j] = icc_word_at(element.entries, static_cast<std::uint64_t>(j));
                continue;
            }
            const double x = static_cast<double>(j) / static_cast<double>(m - 1);
            const double v = (element.count == 1 ? std::pow(x, static_cast<double>(gamma)) : x) * 65535.0;
            table[j] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
        }
    }
    *entries = static_cast<int>(m);
    return tables;
}
