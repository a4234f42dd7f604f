// Helpers of the CxF3 writer's tests: spot-ink records to write, the written document checked
// against our CxF3 schemas with xmllint, and read back into the CxF model.
#ifndef LUMORA_COLOR_CXF_TESTS_CXF_WRITER_TEST_SUPPORT_H
#define LUMORA_COLOR_CXF_TESTS_CXF_WRITER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_spot_ink.h"
#include "color/cxf/tests/cxf_test_support.h"
#include "tests/support/source_tree.h"

namespace cxf_writer_test {

// An ink measured on the substrate at the given slots (spectra darker with the tint) and over black
// at the others given, under D50 and 2 degrees with a 45/0 instrument.
inline Cxf_spot_ink sample_ink(const char16_t* name, std::initializer_list<std::int32_t> substrate,
                               std::initializer_list<std::int32_t> black = {})
{
    Cxf_spot_ink ink;
    dsc_assign_cstr_w(&ink.name, name);
    dsc_assign_cstr_w(&ink.document_name, name);
    dsc_assign_cstr_w(&ink.illuminant, u"D50");
    dsc_assign_cstr_w(&ink.observer, u"2_Degree");
    dsc_assign_cstr_w(&ink.geometry, u"45.0/0.0");
    dsc_assign_cstr_w(&ink.manufacturer, u"Acme");
    dsc_assign_cstr_w(&ink.substrate_name, u"Gloss coated");
    dsc_assign_cstr_w(&ink.substrate_type, u"Paper");
    dsc_assign_cstr_w(&ink.measurement_date, u"2024-03-01T10:00:00+01:00");
    for (const std::int32_t j : substrate) {
        ink.set_on_substrate(j, true);
        EXPECT_EQ(ink.set_spectrum_substrate(j, cxf_test::magenta_spectrum(static_cast<float>(j) / 10.0F)), 1);
        ink.set_lab_substrate(j, 90.0F - 4.0F * static_cast<float>(j), 6.0F * static_cast<float>(j), -1.0F);
    }
    for (const std::int32_t j : black) {
        ink.set_over_black(j, true);
        EXPECT_EQ(ink.set_spectrum_black(j, cxf_test::magenta_spectrum(0.9F)), 1);
    }
    return ink;
}

// A full ladder on the substrate, paper and solid over black.
inline Cxf_spot_ink ladder_ink(const char16_t* name)
{
    return sample_ink(name, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 10});
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "" when xmllint finds the file valid under the CxF3 core schema (which imports the two extensions),
// else its messages.
inline std::string schema_errors(const std::filesystem::path& file)
{
    const std::filesystem::path schema =
        test_support::source_path("color/cxf/tests/fixtures/cxf3_schema/cxf3_core.xsd");
    const std::filesystem::path log = file.string() + ".xmllint.log";
    const std::string command =
        "xmllint --noout --schema '" + schema.string() + "' '" + file.string() + "' > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::string messages = read_file(log);
    std::filesystem::remove(log);
    return status == 0 ? std::string() : messages.empty() ? std::string("xmllint failed") : messages;
}

// The UTF-8 document read back through the CxF3 element handlers; the test fails when it does not parse.
inline void read_back(Cxf_document& document, const std::string& utf8)
{
    const std::string error = cxf_test::walk_cxf3(document, utf8);
    ASSERT_EQ(error, "");
}

}  // namespace cxf_writer_test

#endif  // LUMORA_COLOR_CXF_TESTS_CXF_WRITER_TEST_SUPPORT_H
