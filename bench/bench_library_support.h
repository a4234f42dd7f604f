// What the spot-library benchmarks share: a scratch folder of the process for their files, files
// made once per process and size, and libraries of ascending ramps to write into them.
#ifndef LUMORA_BENCH_BENCH_LIBRARY_SUPPORT_H
#define LUMORA_BENCH_BENCH_LIBRARY_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_scratch.h"
#include "color/spotlib/spot_library.h"
#include "rtl/text/string_desc.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace bench_library {

using bench_scratch::scratch_file;

inline String_desc wide_path(const std::filesystem::path& path)
{
    return text_test::owned_w(text_test::wide_path(path));
}

// The path `make` answers for the key, asked once per process: each caller (each lambda type) keeps
// its own files.
template <class Key, class Make>
const String_desc& file_once(const Key& key, Make make)
{
    static std::map<Key, String_desc> files;
    auto found = files.find(key);
    if (found == files.end()) {
        found = files.emplace(key, make()).first;
    }
    return found->second;
}

// Appends inks named prefix + number holding `tints` entries in all, `tints_per_ink` an ink, their
// tints ascending over 0..100 (distinct at the five decimals the text forms write) with Lab and CMYK
// values, and the same tints on the second ramp when asked. The ramps are set up directly: building
// them through NewTint would cost the setup a walk over the ramp per entry.
inline void add_ramps(CSpotcolorGradFileBase& library, const std::string& prefix, std::int64_t tints,
                      std::int64_t tints_per_ink, bool second_ramp)
{
    for (std::int64_t first = 0; first < tints; first += tints_per_ink) {
        const std::string name = prefix + std::to_string(first / tints_per_ink);
        CSpotInk* ink = nullptr;
        static_cast<void>(library.AppendSpotWithTint(name.c_str(), 0.0F, &ink));
        const auto n = static_cast<std::int32_t>(tints_per_ink);
        ink->tints.set_size(n);
        for (std::int32_t t = 0; t < n; ++t) {
            const auto tint = static_cast<float>(100.0 * static_cast<double>(t + 1) / static_cast<double>(n));
            CSpotTint& entry = ink->tints[t];
            entry = CSpotTint(tint);
            entry.SetChannel(slib_lab_l, 100.0F - tint / 2.0F);
            entry.SetCmyk(0.5F * tint, 10.0F, 20.0F, 5.0F);
        }
        if (second_ramp) {
            ink->tints_over_black.set_size(n);
            for (std::int32_t t = 0; t < n; ++t) {
                ink->tints_over_black[t] = CSpotTint(ink->tints[t].GetTint());
            }
        }
    }
}

}  // namespace bench_library

#endif  // LUMORA_BENCH_BENCH_LIBRARY_SUPPORT_H
