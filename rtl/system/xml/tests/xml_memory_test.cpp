// Running out of memory: the model's writers report it instead of leaving pieces out, and a parse
// raises it only after Expat has been left and freed.
//
// This test program replaces the global allocator with one that can be told to refuse large
// requests, or one request counted from a point on. Expat takes its storage through operator new, so
// its requests are refused too.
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
// Requests still served before the one refused; negative: none is refused.
std::atomic<long> served_before_refusal{-1};

}  // namespace

void* test_allocator::allocate(std::size_t size)
{
    if (size > refuse_above.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    if (served_before_refusal.load(std::memory_order_relaxed) >= 0 &&
        served_before_refusal.fetch_sub(1, std::memory_order_relaxed) == 0) {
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

// While it lives, the request after the next `served` ones is refused, once.
class Refuse_one_request {
public:
    explicit Refuse_one_request(long served) noexcept { served_before_refusal.store(served); }
    ~Refuse_one_request() { served_before_refusal.store(-1); }
    Refuse_one_request(const Refuse_one_request&) = delete;
    Refuse_one_request& operator=(const Refuse_one_request&) = delete;
    // Whether the refusal came.
    bool refused() const noexcept { return served_before_refusal.load() == -1; }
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
        // Neither Expat's parser nor the first child can be made: the parse raises, and the sanitizer
        // checks that what it made is freed.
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

// Storage refused at any one request of a parse, Expat's own among them: the parse reads the whole
// input, or raises std::bad_alloc; it never answers that well-formed input is malformed (an answer
// of a production system read as no answer at all). A new-handler that makes room sees Expat's
// refusals too, and the parse then goes on whole.
TEST(XmlMemory, AParseThatRanOutOfStorageNeverReadsAsMalformed)
{
    const String_desc text = xml_test::n(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<JMF Version=\"1.1\"><Response ReturnCode=\"6\">"
        "<Notification Class=\"Error\"><Comment>Job unknown</Comment></Notification></Response></JMF>");
    Xml_document whole;
    ASSERT_EQ(whole.parse_utf8(&text, nullptr), 1);
    String_desc whole_text(dsc_type_w);
    ASSERT_EQ(whole.root.to_text_bare(&whole_text), 1U);

    for (const bool room_made : {false, true}) {
        SCOPED_TRACE(room_made ? "a new-handler makes room" : "no new-handler");
        const std::new_handler previous = std::set_new_handler(room_made ? [] {} : std::new_handler{});
        int raised = 0;
        long served = 0;
        for (bool refused = true; refused; ++served) {
            Xml_document doc;
            String_desc error(dsc_type_w);
            int result = -1;
            {
                const Refuse_one_request refusal(served);
                try {
                    result = doc.parse_utf8(&text, &error);
                } catch (const std::bad_alloc&) {
                    ++raised;
                }
                refused = refusal.refused();
            }
            if (result == -1) continue;
            SCOPED_TRACE(served);
            ASSERT_EQ(result, 1);
            String_desc tree(dsc_type_w);
            ASSERT_EQ(doc.root.to_text_bare(&tree), 1U);
            EXPECT_EQ(str(tree), str(whole_text));
        }
        std::set_new_handler(previous);
        // Expat's requests are among those refused: more than the model alone makes for five elements.
        EXPECT_GT(served, 10);
        if (room_made) {
            EXPECT_EQ(raised, 0);
        } else {
            EXPECT_GT(raised, 0);
        }
    }
}

}  // namespace
