// The dispatcher: handler lookup by (parent, child), skipping, progress, and canonical names under
// namespace scopes; and the handler table it keeps its entries in.
#include "rtl/system/xml/xml_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/system/xml/tests/xml_test_util.h"

namespace {

using xml_test::parse;
using xml_test::show;
using xml_test::str;
using xml_test::w;

// What the callbacks saw, in order: "enter:<local name>", "leave:<local name>",
// "unknown:<parent>/<child>" (the names the dispatcher looked up).
struct Recorder {
    std::vector<std::string> events;
    int enter_answer = 1;
    std::vector<std::int32_t> progress;
};

// The element's name without the prefix the document chose.
std::string local(const Xml_element& element)
{
    String_desc name(dsc_type_w);
    xml_get_local_name(&element.name, &name);
    return show(name);
}

int on_enter(void* object, Xml_element* child)
{
    auto* r = static_cast<Recorder*>(object);
    r->events.push_back("enter:" + local(*child));
    return r->enter_answer;
}

int on_enter_other(void* object, Xml_element* child)
{
    static_cast<Recorder*>(object)->events.push_back("other:" + local(*child));
    return 1;
}

void on_leave(void* object, Xml_element* child)
{
    static_cast<Recorder*>(object)->events.push_back("leave:" + local(*child));
}

void on_unknown(void* object, const String_desc* parent, const String_desc* child)
{
    static_cast<Recorder*>(object)->events.push_back("unknown:" + show(*parent) + "/" + show(*child));
}

void on_progress(void* user_data, std::int32_t visited, std::int32_t total)
{
    auto* r = static_cast<Recorder*>(user_data);
    r->progress.push_back(visited);
    r->progress.push_back(total);
}

void add(Xml_dispatcher& d, std::u16string_view parent, std::u16string_view child, Xml_enter_fn enter = on_enter,
         Xml_leave_fn leave = on_leave)
{
    const String_desc p = w(parent);
    const String_desc c = w(child);
    d.add_handler(&p, &c, enter, leave, false);
}

void skip(Xml_dispatcher& d, std::u16string_view parent, std::u16string_view child)
{
    const String_desc p = w(parent);
    const String_desc c = w(child);
    d.add_skip(&p, &c);
}

TEST(XmlDispatcher, CallsHandlersByParentAndChild)
{
    Xml_document doc;
    ASSERT_EQ(parse(doc, "<r><a><b/><c/></a><x/><s><deep/></s><a/></r>"), "");
    Recorder r;
    Xml_dispatcher d(&r, on_unknown, false);
    add(d, u"r", u"a");
    add(d, u"a", u"b");
    add(d, u"r", u"a", on_enter_other, nullptr);  // the first registration of a pair wins
    skip(d, u"r", u"s");
    d.walk(&doc.root);
    const std::vector<std::string> expected = {
        "enter:a", "enter:b", "leave:b", "unknown:a/c", "leave:a", "unknown:r/x", "enter:a", "leave:a",
    };
    EXPECT_EQ(r.events, expected);
}

TEST(XmlDispatcher, EnterAnsweringZeroPassesOverSubtreeAndLeave)
{
    Xml_document doc;
    ASSERT_EQ(parse(doc, "<r><a><b/></a></r>"), "");
    Recorder r;
    r.enter_answer = 0;
    Xml_dispatcher d(&r, on_unknown, false);
    add(d, u"r", u"a");
    add(d, u"a", u"b");
    d.walk(&doc.root);
    EXPECT_EQ(r.events, std::vector<std::string>{"enter:a"});
}

TEST(XmlDispatcher, SkipsNeedAnUnrecognisedCallback)
{
    Xml_document doc;
    ASSERT_EQ(parse(doc, "<r><s/></r>"), "");
    Recorder r;
    Xml_dispatcher silent(&r, nullptr, false);
    skip(silent, u"r", u"s");
    EXPECT_EQ(silent.handlers.count(), 0);
    silent.walk(&doc.root);
    EXPECT_TRUE(r.events.empty());
}

TEST(XmlDispatcher, ProgressEvery5000Children)
{
    std::string xml = "<r>";
    for (int i = 0; i < 12000; ++i) {
        xml += "<i/>";
    }
    xml += "</r>";
    Xml_document doc;
    ASSERT_EQ(parse(doc, xml), "");
    Recorder r;
    Xml_dispatcher d(&r, nullptr, false);
    d.init(&doc, on_progress, &r);
    d.walk(&doc.root);
    EXPECT_EQ(r.progress, (std::vector<std::int32_t>{5001, 12000, 10001, 12000}));
}

// The canonical names the dispatcher looks up, seen through an unrecognised callback.
std::vector<std::string> canonical_pairs(std::string_view xml)
{
    Xml_document doc;
    EXPECT_EQ(parse(doc, xml), "");
    Recorder r;
    Xml_dispatcher d(&r, on_unknown, true);
    const String_desc prefix = w(u"cc");
    const String_desc core = w(u"http://example.com/core");
    d.add_namespace(&prefix, &core);
    add(d, u"http://example.com/core:Root", u"http://example.com/core:Object");
    add(d, u"http://example.com/core:Object", u"http://example.com/ext:Tag");
    d.walk(&doc.root);
    return r.events;
}

TEST(XmlDispatcher, CanonicalNamesDoNotDependOnPrefixes)
{
    // Registration made the core URI index 0 and the extension URI index 1.
    const std::vector<std::string> expected = {"enter:Object", "enter:Tag", "leave:Tag", "leave:Object"};
    EXPECT_EQ(canonical_pairs("<cc:Root><cc:Object><x:Tag xmlns:x=\"http://example.com/ext\"/></cc:Object></cc:Root>"),
              expected);
    EXPECT_EQ(canonical_pairs("<a:Root xmlns:a=\"http://example.com/core\" xmlns:b=\"http://example.com/ext\">"
                              "<a:Object><b:Tag/></a:Object></a:Root>"),
              expected);
    // A default namespace binds names without prefix; a URI with a trailing ':' is the same URI.
    EXPECT_EQ(canonical_pairs("<Root xmlns=\"http://example.com/core:\"><Object>"
                              "<Tag xmlns=\"http://example.com/ext\"/></Object></Root>"),
              expected);
}

TEST(XmlDispatcher, UnknownUrisAndUnboundPrefixesStayUnresolved)
{
    // The document binds "u" to a URI nobody declared or registered: the prefix stays unbound, and
    // is reported twice (once as unbound, once as a pair without entry).
    EXPECT_EQ(canonical_pairs("<cc:Root><u:Object xmlns:u=\"http://elsewhere\"/></cc:Root>"),
              (std::vector<std::string>{"unknown:0:Root/u:Object", "unknown:0:Root/u:Object"}));
    // A document's own binding of a declared prefix takes precedence inside it.
    EXPECT_EQ(canonical_pairs("<cc:Root><cc:Object xmlns:cc=\"http://example.com/ext\"/></cc:Root>"),
              (std::vector<std::string>{"unknown:0:Root/1:Object"}));
    // An unbound parent is reported as the pair of its own name.
    EXPECT_EQ(canonical_pairs("<zz:Root/>"), (std::vector<std::string>{"unknown:zz:Root/zz:Root"}));
}

TEST(XmlNamespaceMap, InternDeclareAndCanonical)
{
    Xml_namespace_map map;
    String_desc out(dsc_type_w);
    const String_desc registration = w(u"urn:a:b:Local");
    map.intern_name(&registration, &out);
    EXPECT_EQ(str(out), u"0:Local");
    EXPECT_EQ(str(map.known_uris[0]), u"urn:a:b");
    const String_desc plain = w(u"Plain");
    map.intern_name(&plain, &out);
    EXPECT_EQ(str(out), u"1:Plain");

    // No scope open: no prefix is bound; a name without prefix takes the empty URI's index.
    const String_desc prefixed = w(u"p:X");
    out = w(u"untouched");
    EXPECT_EQ(map.canonical_name(&prefixed, &out), 0);
    EXPECT_EQ(str(out), u"untouched");
    EXPECT_EQ(map.canonical_name(&plain, &out), 1);
    EXPECT_EQ(str(out), u"1:Plain");

    const String_desc p = w(u"p");
    const String_desc uri = w(u"urn:a:b:");
    map.declare(&p, &uri);
    EXPECT_EQ(map.known_uris.size(), 2);
    EXPECT_EQ(map.canonical_name(&prefixed, &out), 1);
    EXPECT_EQ(str(out), u"0:X");

    // An element's scope is inherited by its children and dropped when it closes.
    Xml_element outer;
    const String_desc xmlns_q = w(u"xmlns:q");
    const String_desc known = w(u"urn:a:b");
    outer.add_attribute(&xmlns_q, &known);
    Xml_element inner;
    const String_desc q = w(u"q:Y");
    map.push_scope(outer);
    map.push_scope(inner);
    EXPECT_EQ(map.canonical_name(&q, &out), 1);
    EXPECT_EQ(str(out), u"0:Y");
    map.pop_scope();
    map.pop_scope();
    EXPECT_EQ(map.canonical_name(&q, &out), 0);
    EXPECT_EQ(map.scopes.size(), 1);
    // Popping with nothing open does no harm.
    map.pop_scope();
    map.pop_scope();
    EXPECT_EQ(map.scope_flags.size(), 0);
}

TEST(XmlHandlerTable, ManyEntriesAcrossBlocksAndBuckets)
{
    // More pairs than a node block holds, under parents and children that share buckets.
    Recorder r;
    Xml_dispatcher d(&r, nullptr, false);
    for (int parent = 0; parent < 30; ++parent) {
        for (int child = 0; child < 40; ++child) {
            add(d, u"p" + std::u16string(static_cast<std::size_t>(parent), u'x'),
                u"c" + std::u16string(static_cast<std::size_t>(child), u'y'));
        }
    }
    EXPECT_EQ(d.handlers.count(), 30);
    const String_desc parent = w(u"p" + std::u16string(29, u'x'));
    const String_desc child = w(u"c" + std::u16string(39, u'y'));
    const Xml_handler_entry* entry = d.handlers.find_entry(&parent, &child);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(str(entry->names.parent), str(parent));
    EXPECT_EQ(str(entry->names.child), str(child));
    EXPECT_EQ(entry->enter, on_enter);
    const String_desc missing = w(u"c");
    EXPECT_NE(d.handlers.find_entry(&parent, &missing), nullptr);
    const String_desc absent = w(u"nope");
    EXPECT_EQ(d.handlers.find_entry(&parent, &absent), nullptr);
    EXPECT_EQ(d.handlers.find_entry(&absent, &child), nullptr);

    // A table with entries keeps its buckets; an emptied one takes a new count.
    EXPECT_FALSE(d.handlers.init_table(17, true));
    d.handlers.clear();
    EXPECT_EQ(d.handlers.count(), 0);
    EXPECT_EQ(d.handlers.find_entry(&parent, &child), nullptr);
    EXPECT_TRUE(d.handlers.init_table(17, false));
    EXPECT_FALSE(d.handlers.has_bucket_array());
    add(d, u"a", u"b");
    EXPECT_EQ(d.handlers.bucket_count(), 17U);
    EXPECT_TRUE(d.handlers.has_bucket_array());
}

}  // namespace
