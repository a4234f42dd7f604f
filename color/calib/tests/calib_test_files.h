// Helpers of the calibration tests: binary blocks built word by word, read back through the file
// layer, and XML fragments parsed into elements.
#ifndef LUMORA_COLOR_CALIB_TESTS_CALIB_TEST_FILES_H
#define LUMORA_COLOR_CALIB_TESTS_CALIB_TEST_FILES_H

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "color/calib/density_limit.h"
#include "color/calib/knot_curve.h"
#include "rtl/system/file_handle.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/byte_buffer.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace calib_test {

// One 32-bit word of a block: an integer or a float's bits.
using Word = std::variant<std::int32_t, float>;

// The words little-endian, or with each word's bytes reversed (as a big-endian writer stores them).
inline std::string words(std::initializer_list<Word> list, bool reversed = false)
{
    std::string bytes;
    for (const Word& w : list) {
        const std::uint32_t bits = std::holds_alternative<float>(w)
                                       ? std::bit_cast<std::uint32_t>(std::get<float>(w))
                                       : static_cast<std::uint32_t>(std::get<std::int32_t>(w));
        for (int i = 0; i < 4; ++i) {
            const int shift = reversed ? 24 - 8 * i : 8 * i;
            bytes.push_back(static_cast<char>((bits >> shift) & 0xFFU));
        }
    }
    return bytes;
}

inline std::string bytes_of(const Byte_buffer& buffer)
{
    return {reinterpret_cast<const char*>(buffer.data()), buffer.used()};
}

// The bytes as a file in a temporary folder, open for reading at its start.
class Byte_file {
public:
    explicit Byte_file(std::string_view bytes)
    {
        folder_.write("block.bin", bytes);
        const std::u16string path = text_test::wide_path(folder_.path() + "/block.bin");
        const String_desc name = text_test::view_w(path);
        EXPECT_EQ(file_open(&handle_, &name, file_flag_read), 1U);
    }
    ~Byte_file() { (void)file_close(handle_); }
    Byte_file(const Byte_file&) = delete;
    Byte_file& operator=(const Byte_file&) = delete;

    File_handle* get() const noexcept { return handle_; }

private:
    Temp_folder folder_{"lumora_calib"};
    File_handle* handle_ = nullptr;
};

// The document element of a UTF-8 XML text.
class Parsed_xml {
public:
    explicit Parsed_xml(std::string_view text)
    {
        const String_desc utf8 = text_test::view_n(text);
        EXPECT_EQ(document_.parse_utf8(&utf8, nullptr), 1) << text;
    }
    const Xml_element* root() const noexcept { return &document_.root; }

private:
    Xml_document document_;
};

// The knots of a curve, in order.
inline std::vector<std::pair<float, float>> knots_of(const Knot_curve& curve)
{
    std::vector<std::pair<float, float>> knots;
    for (std::int32_t i = 0; i < curve.count(); ++i) {
        float x = 0.0F;
        float y = 0.0F;
        curve.get_knot(i, &x, &y);
        knots.emplace_back(x, y);
    }
    return knots;
}

// The knots equal within a tolerance: for curves that went through a number text.
inline ::testing::AssertionResult knots_near(const Knot_curve& curve,
                                             const std::vector<std::pair<float, float>>& expected,
                                             float tolerance = 1e-6F)
{
    const auto knots = knots_of(curve);
    bool same = knots.size() == expected.size();
    for (std::size_t i = 0; same && i < knots.size(); ++i) {
        same = std::fabs(knots[i].first - expected[i].first) <= tolerance &&
               std::fabs(knots[i].second - expected[i].second) <= tolerance;
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    auto text = [](const std::vector<std::pair<float, float>>& list) {
        std::string out;
        for (const auto& [x, y] : list) {
            out += "(" + std::to_string(x) + ", " + std::to_string(y) + ") ";
        }
        return out;
    };
    return ::testing::AssertionFailure() << "knots " << text(knots) << "expected " << text(expected);
}

// A curve of these knots, each through add_knot.
inline Knot_curve curve_of(std::initializer_list<std::pair<float, float>> knots)
{
    Knot_curve curve;
    for (const auto& [x, y] : knots) {
        curve.add_knot(x, y);
    }
    return curve;
}

// A density limit of this method and range, through Set (which clamps rather than refuses).
inline CDensityLimit limit_of(std::int32_t method, float min, float max)
{
    CDensityLimit limit;
    limit.Set(method, min, max);
    return limit;
}

inline Knot_curve identity()
{
    Knot_curve curve;
    curve.reset();
    return curve;
}

// A temporary folder whose files the library names by 16-bit paths.
class Named_files {
public:
    // The 16-bit path of a file in the folder (which need not exist).
    String_desc name(std::string_view file) const
    {
        return text_test::owned_w(text_test::wide_path(folder_.path() + "/" + std::string(file)));
    }
    void write(std::string_view file, std::string_view bytes) const { folder_.write(std::string(file), bytes); }
    std::string read(std::string_view file) const { return folder_.read(std::string(file)); }
    bool exists(std::string_view file) const { return std::filesystem::exists(folder_ / std::string(file)); }
    const Temp_folder& folder() const noexcept { return folder_; }

private:
    Temp_folder folder_{"lumora_calib"};
};

// The value of an attribute, empty when it is missing.
inline std::u16string attribute(const Xml_element& element, std::u16string_view name)
{
    const String_desc key = text_test::view_w(name);
    String_desc value(dsc_type_w);
    (void)element.get_attribute(&key, &value);
    return text_test::str_w(value);
}

}  // namespace calib_test

#endif  // LUMORA_COLOR_CALIB_TESTS_CALIB_TEST_FILES_H
