// Conversion data files written into a temporary folder for the tests, and the paths to read them by.
#ifndef LUMORA_COLOR_CONVDATA_TESTS_DAT_TEST_SUPPORT_H
#define LUMORA_COLOR_CONVDATA_TESTS_DAT_TEST_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "color/calib/grad_sampling.h"
#include "rtl/text/string_desc.h"
#include "tests/fixtures/dat_builder/dat_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/desc_literals.h"
#include "win/registry.h"
#include "rtl/system/tests/scratch_registry.h"

namespace dat_test {

// An owned 16-bit descriptor of an ASCII or Latin-1 text.
inline String_desc wide(const std::string& text)
{
    const std::u16string units(text.begin(), text.end());
    String_desc d(dsc_type_w);
    dsc_assign_buf_w(units.data(), units.size(), &d);
    return d;
}

inline std::u16string text_of(const String_desc& d)
{
    return std::u16string(d.text_w(), dsc_length_w(&d));
}

class Dat_folder {
public:
    // Writes the bytes as a file of that name; its path.
    String_desc write(const std::string& name, const std::string& bytes) const
    {
        folder_.write(name, bytes);
        return path(name);
    }
    String_desc path(const std::string& name) const { return text_test::path_w(folder_ / name); }
    const Temp_folder& folder() const noexcept { return folder_; }

private:
    Temp_folder folder_{"lumora_dat"};
};

// A 64-cube RGB-to-CMYK table whose node (i1, i2, i3) holds node(i1, i2, i3) as bytes Y, M, C, K.
template <class Node>
std::vector<std::uint8_t> rgb_table(Node node)
{
    return dat_fixture::rgb_table_of(node);
}

// The smallest file: version 3, no tables, no knot lists, no text.
inline dat_fixture::Dat_spec minimal_spec(std::uint8_t version = 3)
{
    dat_fixture::Dat_spec spec;
    spec.version = version;
    return spec;
}

// Fills a knot list (a record's curve, a model's input or output curve) with these knots.
inline void set_curve(Point_list* curve, std::initializer_list<float> xs, std::initializer_list<float> ys)
{
    curve->count = static_cast<std::int32_t>(xs.size());
    curve->x = std::make_unique<float[]>(xs.size());
    curve->y = std::make_unique<float[]>(ys.size());
    std::copy(xs.begin(), xs.end(), curve->x.get());
    std::copy(ys.begin(), ys.end(), curve->y.get());
}

}  // namespace dat_test

#endif  // LUMORA_COLOR_CONVDATA_TESTS_DAT_TEST_SUPPORT_H
