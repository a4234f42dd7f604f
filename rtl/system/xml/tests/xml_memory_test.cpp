// Running out of memory: the model's writers report it instead of leaving pieces out, and a parse
// raises it only after Expat has been left and freed.
//
// This test program replaces the global allocator with one that can be told to refuse large
// requests. Expat allocates with malloc and is not affected.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "rtl/system/xml/tests/xml_test_util.h"
#include "rtl/system/xml/xml_element.h"
#include "tests/support/replaced_allocator.h"

namespace {

std::atomic<std::size_t> refuse_above{std::numeric_limits<std::size_t>::max()};

}  // namespace

void* test_allocator::allocate(std::size_t size)
{
    if (size > refuse_above.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

namespace {

// While it lives, requests of more than `bytes` fail.
class Refuse_allocations_above {
public:
    explicit Refuse_allocations_above(std::size_t bytes) noexcept { refuse_above.store(bytes); }
    ~Refuse_allocations_above() { refuse_above.store(std::numeric_limits<std::size_t>::max()); }
    Refuse_allocations_above(const Refuse_allocations_above&) = delete;
    Refuse_allocations_above& operator=(const Refuse_allocations_above&) = delete;
};

using xml_test::str;
using xml_test::w;

// A tree whose text takes about a megabyte.
Xml_element& big_tree(Xml_element& root)
{
    const String_desc name = w(u"root");
    root.set_name(&name);
    const String_desc item = w(u"item");
    const String_desc text = w(std::u16string(1000, u'x'));
    for (int i = 0; i < 500; ++i) {
        root.add_child(&item, &text);
    }
    return root;
}

TEST(XmlMemory, WriterReportsInsteadOfLeavingPiecesOut)
{
    Xml_element root;
    big_tree(root);
    String_desc out = w(u"previous");
    String_desc appended = w(u"head");
    {
        const Refuse_allocations_above guard(64 * 1024);
        EXPECT_EQ(root.to_text(&out, false, false), zazo_vmgeterr);
        EXPECT_EQ(root.to_text_bare(&out), zazo_vmgeterr);
        EXPECT_EQ(root.write_text(&appended, 0), zazo_vmgeterr);
    }
    EXPECT_EQ(str(out), u"previous");
    EXPECT_EQ(str(appended), u"head");
    // With memory the same call succeeds, with every element in it.
    ASSERT_EQ(root.to_text(&out, false, false), 1U);
    EXPECT_GT(dsc_length_w(&out), 500U * 1000);
}

TEST(XmlMemory, TypedTextWritersReportAndKeepTheOldText)
{
    Xml_element e;
    const String_desc old_text = w(u"old");
    e.set_text(&old_text);
    const std::vector<float> floats(10000, 1.5F);
    const std::vector<std::uint16_t> words(10000, 0xBEEF);
    {
        const Refuse_allocations_above guard(1024);
        EXPECT_EQ(e.set_text_floats(floats), zazo_vmgeterr);
        EXPECT_EQ(e.set_text_words_hex(words), zazo_vmgeterr);
    }
    EXPECT_EQ(str(e.text), u"old");
}

TEST(XmlMemory, AddChildAnswersNull)
{
    Xml_element parent;
    const String_desc name = w(u"c");
    const Refuse_allocations_above guard(sizeof(Xml_element) - 1);
    EXPECT_EQ(parent.add_child(&name, nullptr), nullptr);
    EXPECT_EQ(parent.child_count(), 0);
}

TEST(XmlMemory, ParseRaisesAfterLeavingExpat)
{
    Xml_document doc;
    const String_desc text = xml_test::n("<a><b/><c/></a>");
    {
        const Refuse_allocations_above guard(sizeof(Xml_element) - 1);
        // The root exists already; the first child cannot be made. The sanitizer checks that the
        // parser and the part of the tree built are freed.
        EXPECT_THROW(doc.parse_utf8(&text, nullptr), std::bad_alloc);
    }

    // Later in a parse: the collected children of an open element (each with attributes and a text)
    // cannot be kept once there are too many for the allowed request. They are taken apart, not leaked
    // (the sanitizer checks), and the document parses whole once memory is there.
    std::string many = "<a>";
    for (int i = 0; i < 20000; ++i) {
        many += "<b k=\"v\">t</b>";
    }
    many += "</a>";
    const String_desc big = xml_test::n(many);
    {
        const Refuse_allocations_above later(80 * 1024);
        EXPECT_THROW(doc.parse_utf8(&big, nullptr), std::bad_alloc);
    }
    ASSERT_EQ(doc.parse_utf8(&big, nullptr), 1);
    EXPECT_EQ(doc.root.child_count(), 20000);
}

}  // namespace
