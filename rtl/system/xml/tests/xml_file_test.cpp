// Loading and saving XML files through the file layer, in a temporary folder mapped as drive T:.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rtl/system/xml/tests/xml_test_util.h"
#include "rtl/system/xml/xml_element.h"

namespace {

namespace fs = std::filesystem;
using xml_test::show;
using xml_test::str;
using xml_test::w;

// Each test gets a new folder of its own. The drive mapping is an environment variable and so
// holds for the whole process: tests of this fixture must not run side by side in one process.
class XmlFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X, so this must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/lumora_xml_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("LUMORA_DRIVE_T", root_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("LUMORA_DRIVE_T");
        // With an error code remove_all does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Reads past the file layer and in binary mode, so that line ends and encoding are compared
    // byte by byte. A file that cannot be opened reads as empty.
    std::string read_posix(const std::string& name) const
    {
        std::ifstream in(fs::path(root_) / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string root_;
};

TEST_F(XmlFile, SavedTreeIsUtf8WithItsDeclarationAndLoadsBack)
{
    Xml_element root;
    const String_desc name = w(u"Gradation");
    root.set_name(&name);
    const String_desc knot = w(u"Knot");
    // One unit that takes two bytes in UTF-8, and a surrogate pair that must become a single
    // four-byte sequence.
    const String_desc text = w(u"\u00E9\xD83D\xDE00");
    root.add_child(&knot, &text);

    const String_desc path = w(u"T:\\out.xml");
    ASSERT_EQ(root.save_file(&path), 1U);
    EXPECT_EQ(read_posix("out.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Gradation>\r\n"
              "\t<Knot>\xC3\xA9\xF0\x9F\x98\x80</Knot>\r\n</Gradation>\r\n");

    Xml_document doc;
    String_desc error(dsc_type_w);
    ASSERT_EQ(doc.load_file(&path, &error), 1U) << show(error);
    EXPECT_EQ(str(doc.root.name), u"Gradation");
    EXPECT_EQ(str(doc.root.child_at(0)->text), str(text));

    // Saving again truncates.
    root.clear();
    root.set_name(&knot);
    // The new text is shorter than the old file, so any bytes left over would show in the
    // comparison.
    ASSERT_EQ(root.save_file(&path), 1U);
    EXPECT_EQ(read_posix("out.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Knot/>\r\n");
}

TEST_F(XmlFile, LoadFailures)
{
    Xml_document doc;
    String_desc error(dsc_type_w);
    const String_desc missing = w(u"T:\\missing.xml");
    EXPECT_FALSE(cond_ok(doc.load_file(&missing, &error)));

    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(fs::path(root_) / "bad.xml", std::ios::binary) << "<a><b></a>";
    const String_desc bad = w(u"T:\\bad.xml");
    EXPECT_EQ(doc.load_file(&bad, &error), 0U);
    EXPECT_NE(show(error).find("mismatched tag"), std::string::npos) << show(error);

    // A file the parser could not take whole is refused before it is read (the file is sparse).
    const fs::path huge = fs::path(root_) / "huge.xml";
    std::ofstream(huge, std::ios::binary) << "<a>";
    // One byte over the limit is the smallest size that must be refused.
    fs::resize_file(huge, xml_max_input_bytes + 1);
    const String_desc huge_path = w(u"T:\\huge.xml");
    EXPECT_EQ(doc.load_file(&huge_path, &error), zazo_vmgeterr);
}

}  // namespace
