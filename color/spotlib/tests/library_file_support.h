// Fixture of the library file tests: small files in a temporary folder and readable views of what a
// library holds.
#ifndef LUMORA_COLOR_SPOTLIB_TESTS_LIBRARY_FILE_SUPPORT_H
#define LUMORA_COLOR_SPOTLIB_TESTS_LIBRARY_FILE_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/spotlib/spot_library.h"
#include "rtl/text/fao_format.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace library_file_test {

// One ink as "name: tint tint ..." for comparing whole libraries at a glance.
inline std::vector<std::string> ink_summary(const CSpotcolorGradFileBase& library)
{
    std::vector<std::string> out;
    for (const CSpotInk& ink : library.spots) {
        std::string line = text_test::narrow(text_test::str_w(ink.name)) + ":";
        for (const CSpotTint& entry : ink.tints) {
            char number[32];
            std::snprintf(number, sizeof number, " %g", static_cast<double>(entry.GetTint()));
            line += number;
        }
        out.push_back(line);
    }
    return out;
}

inline std::string error_of(const CSpotcolorGradFileBase& library)
{
    return text_test::narrow(text_test::str_w(library.error_text));
}

// The "cannot_open" message for the path, in whatever language the messages are loaded.
inline std::string cannot_open_text(const std::u16string& path)
{
    String_desc text(dsc_type_w);
    fao_format_msg_w(&text, zazo_cannot_open, &text_test::W(path));
    return text_test::narrow(text_test::str_w(text));
}

class LibraryFiles : public ::testing::Test {
protected:
    // Writes the bytes to a file of the folder; its path.
    std::u16string file_with(const std::string& bytes, const std::string& name = "inks.txt")
    {
        folder_.write(name, bytes);
        return path(name);
    }
    std::u16string path(const std::string& name) const { return text_test::wide_path(folder_ / name); }
    std::string narrow_path(const std::string& name) const { return (folder_ / name).string(); }
    // The path as the library's 8-bit messages name it: in Windows-1252.
    std::string message_path(const std::string& name) const { return text_test::ansi_path(folder_ / name).value(); }
    std::string read(const std::string& name) const { return folder_.read(name); }

    Temp_folder folder_{"slib_files"};
};

}  // namespace library_file_test

#endif  // LUMORA_COLOR_SPOTLIB_TESTS_LIBRARY_FILE_SUPPORT_H
