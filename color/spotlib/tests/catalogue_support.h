// What the catalogue tests share: a clean catalogue for every test and its entries as plain records.
#ifndef LUMORA_COLOR_SPOTLIB_TESTS_CATALOGUE_SUPPORT_H
#define LUMORA_COLOR_SPOTLIB_TESTS_CATALOGUE_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "color/spotlib/color_catalogue.h"
#include "color/spotlib/color_catalogue_internal.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace catalogue_test {

struct Entry {
    std::string name;
    std::uint32_t kind;
    std::uint32_t space;
    Cval_four definition;  // Y, M, C, K, or L, a, b and 0
    // Values read from text as 0..1 and scaled to percent are equal within float rounding.
    bool operator==(const Entry& other) const
    {
        for (std::size_t i = 0; i < definition.size(); ++i) {
            if (std::fabs(definition[i] - other.definition[i]) > 1e-4F) {
                return false;
            }
        }
        return name == other.name && kind == other.kind && space == other.space;
    }
};

inline std::vector<Entry> entries()
{
    std::vector<Entry> out;
    for (const auto& entry : book_catalogue().entries) {
        const Color_value& v = entry->color;
        out.push_back({std::string(cval_name(&v)), cval_kind(&v), cval_get_space(&v), v.definition});
    }
    return out;
}

inline Entry cmyk(std::string name, float c, float m, float y, float k)
{
    return {std::move(name), cval_kind_spot, cval_space_cmyk, {y, m, c, k}};
}

inline Entry lab(std::string name, float l, float a, float b)
{
    return {std::move(name), cval_kind_spot, cval_space_lab, {l, a, b, 0}};
}

// A colour table of CMYK rows ("<name> : c m y k" lines) with the title.
inline std::string cmyk_table(const std::string& title, const std::string& rows)
{
    return title + "\nBEGIN_DATA_FORMAT\nSample_ID : CMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\nBEGIN_DATA\n" +
           rows + "END_DATA\n";
}

inline void PrintTo(const Entry& e, std::ostream* os)
{
    *os << e.name << " kind " << e.kind << " space " << e.space << " (" << e.definition[0] << ", " << e.definition[1]
        << ", " << e.definition[2] << ", " << e.definition[3] << ")";
}

// Every test starts from an empty catalogue whose folder was never loaded, in a folder of its own.
class Catalogue_test : public ::testing::Test {
protected:
    void SetUp() override { spotlib_detail::catalogue_reset_for_tests(); }
    void TearDown() override { spotlib_detail::catalogue_reset_for_tests(); }

    std::u16string path(const std::string& name) const { return text_test::wide_path(folder_ / name); }
    // Writes the file and reads it into the catalogue by its type.
    Cond_value read(const std::string& name, const std::string& bytes)
    {
        folder_.write(name, bytes);
        return book_read_file(&text_test::W(path(name)));
    }

    Temp_folder folder_{"catalogue"};
};

}  // namespace catalogue_test

#endif  // LUMORA_COLOR_SPOTLIB_TESTS_CATALOGUE_SUPPORT_H
