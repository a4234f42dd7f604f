/*
 * Puts counted text descriptors through the same typed tests for char and char16_t units. The
 * class of a descriptor tells whether it views a buffer, views a terminated literal, owns its
 * text, or holds a long text with the count stored in front. The helpers build a descriptor of a
 * given class, a test runs one routine on it, and the checks compare class, length, pointer and
 * contents. The pointer matters because it tells a view from a copy and a kept buffer from a new
 * one. Views borrow, so the source strings must outlive them.
 */
#include "rtl/text/string_desc.h"
#include "rtl/text/tests/string_desc_twins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace {

// Both instantiations offer the same routine names, so one test body serves both unit widths.
template <typename U>
using Ops = string_desc_twins::Twin<U>;

template <typename U>
using Text = std::basic_string<U>;

// ASCII test text in either width.
template <typename U>
Text<U> make_text(const char* ascii)
{
    Text<U> out;
    for (const char* p = ascii; *p != '\0'; ++p) {
        // The plain cast is right for ASCII alone: where char is signed, a byte above 0x7F would
        // widen to a unit of the form 0xFFxx.
        out.push_back(static_cast<U>(*p));
    }
    return out;
}

// A text of n units cycling through the letters, so that copies at the wrong offset show.
template <typename U>
Text<U> pattern(std::size_t n)
{
    Text<U> out(n, U{});
    for (std::size_t i = 0; i < n; ++i) {
        // Unit 25 is z and unit 26 is a again, so a copy shifted by a multiple of 26 units would
        // not show.
        out[i] = static_cast<U>('a' + static_cast<int>(i % 26));
    }
    return out;
}

// Asks the length routine for the count, because the length field of a long text does not hold it.
// Empty text returns early, as its pointer may be null.
template <typename U>
Text<U> contents(const String_desc& d)
{
    const std::size_t n = Ops<U>::length(&d);
    if (n == 0) {
        return {};
    }
    return Text<U>(static_cast<const U*>(d.pointer), n);
}

// Owned text made by these routines ends in a 0 unit.
template <typename U>
bool terminated(const String_desc& d)
{
    // Reads one unit past the text. That unit exists for owned and long text, but for a buffer
    // view it may lie outside the viewed memory. An empty owned descriptor has a null pointer and
    // answers false.
    return d.pointer != nullptr && static_cast<const U*>(d.pointer)[Ops<U>::length(&d)] == U{};
}

// Makes its copy by assigning from a view. The result has class owned up to 65535 units and class
// long above that, so tests also use it to get a long text.
template <typename U>
String_desc owned(const Text<U>& text)
{
    String_desc d(Ops<U>::type);
    String_desc view(Ops<U>::type);
    Ops<U>::view_buf(&view, text.data(), text.size());
    Ops<U>::assign(&d, &view);
    return d;
}

template <typename U>
String_desc buffer_view(const Text<U>& text, std::size_t offset, std::size_t n)
{
    String_desc d(Ops<U>::type);
    Ops<U>::view_buf(&d, text.data() + offset, n);
    // Returning by value relies on a moved view staying a view; a copy would come out as owned
    // text.
    return d;
}

// Views the text up to its first 0 unit. Class literal records that a terminator follows the text,
// which lets cstr hand out the viewed pointer without copying.
template <typename U>
String_desc literal_view(const Text<U>& text)
{
    String_desc d(Ops<U>::type);
    Ops<U>::view_cstr(&d, text.c_str());
    return d;
}

template <typename U>
class StringDescTest : public ::testing::Test {
};

using Units = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(StringDescTest, Units);

TYPED_TEST(StringDescTest, TakingTextInChoosesViewUpTo65535UnitsAndLongCopyAbove)
{
    using U = TypeParam;
    using O = Ops<U>;
    struct Case {
        std::size_t n;
        bool literal;
        std::uint8_t klass;
    };
    // 65535 is the largest count a view keeps in its length field. One unit more gives class long
    // for both routines, with a copy of the text in place of the view.
    const Case cases[] = {
        {0, true, dsc_class_literal},   {1, true, dsc_class_literal},   {65535, true, dsc_class_literal},
        {65536, true, dsc_class_long},  {70001, true, dsc_class_long},  {0, false, dsc_class_view},
        {65535, false, dsc_class_view}, {65536, false, dsc_class_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " literal=" << c.literal);
        const Text<U> source = pattern<U>(c.n);
        String_desc d(O::type);
        if (c.literal) {
            O::view_cstr(&d, source.c_str());
        } else {
            O::view_buf(&d, source.data(), source.size());
        }
        EXPECT_EQ(d.type, O::type);
        EXPECT_EQ(d.klass, c.klass);
        EXPECT_EQ(O::length(&d), c.n);
        EXPECT_EQ(contents<U>(d), source);
        if (c.klass == dsc_class_long) {
            // The field reads 1 whatever the size of a long text; O::length finds the real count.
            EXPECT_EQ(d.length, 1);
            EXPECT_NE(d.pointer, source.data()) << "a long text is copied, not viewed";
            EXPECT_TRUE(terminated<U>(d));
            EXPECT_FALSE(O::is_borrowed(&d));
            O::free(&d);
            // A freed long text leaves an empty owned descriptor, not an empty long one.
            EXPECT_EQ(d.klass, dsc_class_owned);
            EXPECT_EQ(d.length, 0);
            EXPECT_EQ(d.pointer, nullptr);
        } else {
            EXPECT_EQ(d.length, c.n);
            EXPECT_EQ(d.pointer, source.data());
            EXPECT_TRUE(O::is_borrowed(&d));
        }
    }
}

TYPED_TEST(StringDescTest, NullTextGivesEmptyLiteralView)
{
    using O = Ops<TypeParam>;
    String_desc d(O::type);
    // Null counts as empty text and stays null in the descriptor, so a literal view does not
    // promise a readable terminator.
    O::view_cstr(&d, nullptr);
    EXPECT_EQ(d.klass, dsc_class_literal);
    EXPECT_EQ(d.length, 0);
    EXPECT_EQ(d.pointer, nullptr);
    EXPECT_TRUE(O::is_empty(&d));
}

TYPED_TEST(StringDescTest, MakeLongHoldsCountBeforeTextEvenForShortText)
{
    using U = TypeParam;
    using O = Ops<U>;
    // Sizes 0 and 3 would fit a short descriptor, but make_long gives class long for them as well.
    // Even the empty one has a buffer, with its terminator in it.
    for (const std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{65536}}) {
        SCOPED_TRACE(n);
        const Text<U> source = pattern<U>(n);
        String_desc d;
        O::make_long(&d, source.data(), n);
        EXPECT_EQ(d.klass, dsc_class_long);
        EXPECT_EQ(d.type, O::type);
        EXPECT_EQ(d.length, 1);
        EXPECT_EQ(O::length(&d), n);
        EXPECT_EQ(contents<U>(d), source);
        EXPECT_TRUE(terminated<U>(d));
        // The count is a signed 32-bit number that ends right where the text begins. Reading it
        // with memcpy makes no assumption about the alignment of its address.
        std::int32_t count = -1;
        std::memcpy(&count, static_cast<const char*>(d.pointer) - sizeof count, sizeof count);
        EXPECT_EQ(static_cast<std::size_t>(count), n);
        // A 16-bit text after the count must be aligned for its units.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d.pointer) % alignof(U), 0U);
    }
}

// The two routines differ for views. free leaves a view as it was, since there is nothing to
// release; clear sets its length to 0 and keeps class and pointer. Owned and long texts are
// released by both and end as empty owned descriptors.
TYPED_TEST(StringDescTest, FreeAndClearOfEachClass)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> abc = make_text<U>("abc");
    struct Expect {
        std::uint8_t klass;
        std::uint16_t length;
        bool keeps_pointer;
    };
    struct Case {
        const char* name;
        String_desc (*make)(const Text<U>&);
        Expect after_free;
        Expect after_clear;
    };
    const Case cases[] = {
        {"view",
         [](const Text<U>& t) { return buffer_view<U>(t, 0, 2); },
         {dsc_class_view, 2, true},
         {dsc_class_view, 0, true}},
        {"literal",
         [](const Text<U>& t) { return literal_view<U>(t); },
         {dsc_class_literal, 3, true},
         {dsc_class_literal, 0, true}},
        {"owned",
         [](const Text<U>& t) { return owned<U>(t); },
         {dsc_class_owned, 0, false},
         {dsc_class_owned, 0, false}},
        {"empty owned",
         [](const Text<U>&) { return String_desc(Ops<U>::type); },
         {dsc_class_owned, 0, false},
         {dsc_class_owned, 0, false}},
        {"long",
         [](const Text<U>& t) {
             String_desc d(Ops<U>::type);
             Ops<U>::make_long(&d, t.data(), t.size());
             return d;
         },
         {dsc_class_owned, 0, false},
         {dsc_class_owned, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool clearing : {false, true}) {
            String_desc d = c.make(abc);
            // Taken before the call, as the descriptor may have lost its pointer afterwards.
            void* const before = d.pointer;
            if (clearing) {
                O::clear(&d);
            } else {
                O::free(&d);
            }
            const Expect& e = clearing ? c.after_clear : c.after_free;
            EXPECT_EQ(d.klass, e.klass);
            EXPECT_EQ(d.length, e.length);
            EXPECT_EQ(d.pointer, e.keeps_pointer ? before : nullptr);
            EXPECT_EQ(d.type, O::type);
        }
    }
}

TYPED_TEST(StringDescTest, AssignSkipsSelfAndExactViewOfTargetButCopiesPartOfIt)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> hello = make_text<U>("hello");

    String_desc d = owned<U>(hello);
    void* const buffer = d.pointer;
    // Source and target share one buffer here. Releasing the target's text before noticing that
    // would destroy the source.
    O::assign(&d, &d);
    EXPECT_EQ(d.pointer, buffer);
    EXPECT_EQ(contents<U>(d), hello);

    String_desc whole(O::type);
    // Pointer and count both equal those of d, so the text is already in place and the buffer has
    // to stay at its address.
    O::view_buf(&whole, static_cast<const U*>(d.pointer), 5);
    O::assign(&d, &whole);
    EXPECT_EQ(d.pointer, buffer) << "a view of the whole own text is not copied";

    String_desc part(O::type);
    // The source lies inside the target's buffer, so its three units must be copied out before
    // that buffer is released. Units 1 to 3 of "hello" are "ell".
    O::view_buf(&part, static_cast<const U*>(d.pointer) + 1, 3);
    O::assign(&d, &part);
    EXPECT_EQ(contents<U>(d), make_text<U>("ell"));
    EXPECT_EQ(d.klass, dsc_class_owned);
    EXPECT_TRUE(terminated<U>(d));
}

TYPED_TEST(StringDescTest, AssignTable)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> left = make_text<U>("left");
    const Text<U> right = make_text<U>("right text");
    const Text<U> big = pattern<U>(65536);
    // Target and source are functions, not ready descriptors, because assignment changes the
    // target and each row needs a fresh one.
    struct Case {
        const char* name;
        String_desc (*target)(const Text<U>& left, const Text<U>& big);
        String_desc (*source)(const Text<U>& right, const Text<U>& big);
        // Passes a null descriptor pointer in place of the source; the target then ends as an
        // empty owned descriptor, even if it was a view.
        bool null_source;
        std::uint8_t klass;
        bool expect_right;  // else expect empty
    };
    // These lambdas capture nothing, which is what lets them convert to the function pointers in
    // Case. The texts therefore come in as parameters.
    auto owned_left = [](const Text<U>& l, const Text<U>&) { return owned<U>(l); };
    auto view_left = [](const Text<U>& l, const Text<U>&) { return buffer_view<U>(l, 0, l.size()); };
    auto long_target = [](const Text<U>&, const Text<U>& b) { return owned<U>(b); };
    auto owned_right = [](const Text<U>& r, const Text<U>&) { return owned<U>(r); };
    auto literal_right = [](const Text<U>& r, const Text<U>&) { return literal_view<U>(r); };
    auto empty_source = [](const Text<U>&, const Text<U>&) { return String_desc(Ops<U>::type); };
    const Case cases[] = {
        {"owned <- owned", owned_left, owned_right, false, dsc_class_owned, true},
        {"owned <- literal", owned_left, literal_right, false, dsc_class_owned, true},
        {"view <- literal", view_left, literal_right, false, dsc_class_owned, true},
        {"long <- literal", long_target, literal_right, false, dsc_class_owned, true},
        {"owned <- null", owned_left, empty_source, true, dsc_class_owned, false},
        {"view <- null", view_left, empty_source, true, dsc_class_owned, false},
        {"long <- empty", long_target, empty_source, false, dsc_class_owned, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String_desc target = c.target(left, big);
        String_desc source = c.source(right, big);
        O::assign(&target, c.null_source ? nullptr : &source);
        EXPECT_EQ(target.klass, c.klass);
        EXPECT_EQ(contents<U>(target), c.expect_right ? right : Text<U>());
        if (c.expect_right) {
            EXPECT_NE(target.pointer, static_cast<const void*>(right.data())) << "assignment copies";
            EXPECT_TRUE(terminated<U>(target));
        } else {
            EXPECT_EQ(target.pointer, nullptr);
        }
    }
    EXPECT_EQ(left, make_text<U>("left")) << "a viewed buffer is never written";
}

TYPED_TEST(StringDescTest, AssignFromLongSourceMakesLongCopy)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> big = pattern<U>(65536);
    // At 65536 units this helper returns a long text, one unit over the owned limit.
    String_desc source = owned<U>(big);
    String_desc target = owned<U>(make_text<U>("x"));
    O::assign(&target, &source);
    EXPECT_EQ(target.klass, dsc_class_long);
    // Both descriptors release their own text, so a shared pointer would be freed twice.
    EXPECT_NE(target.pointer, source.pointer);
    EXPECT_EQ(contents<U>(target), big);
}

// A short view of the start of a long text shares its pointer; taking it for the whole text would
// leave the target unchanged instead of shortening it.
TYPED_TEST(StringDescTest, AssignOneUnitViewOfLongTargetShortensIt)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> big = pattern<U>(70000);
    String_desc target = owned<U>(big);
    String_desc first(O::type);
    // The view has length field 1, and so has the long target, although that holds 70000 units.
    // With equal pointers as well, nothing but the real counts tells the two apart.
    O::view_buf(&first, static_cast<const U*>(target.pointer), 1);
    EXPECT_FALSE(O::is_view_of(&first, &target));
    O::assign(&target, &first);
    EXPECT_EQ(contents<U>(target), make_text<U>("a"));
    EXPECT_EQ(target.klass, dsc_class_owned);
}

TYPED_TEST(StringDescTest, AssignCstr)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> other = make_text<U>("other");
    const Text<U> empty;

    String_desc d = owned<U>(make_text<U>("mine"));
    void* const buffer = d.pointer;
    // The argument is the target's own buffer, so it has to be recognised before anything is
    // released.
    O::assign_cstr(&d, static_cast<const U*>(d.pointer));
    EXPECT_EQ(d.pointer, buffer) << "its own text leaves the target as it is";

    O::assign_cstr(&d, other.c_str());
    EXPECT_EQ(contents<U>(d), other);
    EXPECT_EQ(d.klass, dsc_class_owned);

    // Null and an empty text both clear the target. Owned text loses its buffer, while a literal
    // view keeps its class with length 0. That differs from assign with a null descriptor, which
    // turns a view into an owned descriptor.
    for (const U* cleared : {static_cast<const U*>(nullptr), empty.c_str()}) {
        String_desc e = owned<U>(other);
        O::assign_cstr(&e, cleared);
        EXPECT_TRUE(O::is_empty(&e));
        EXPECT_EQ(e.pointer, nullptr);
        String_desc v = literal_view<U>(other);
        O::assign_cstr(&v, cleared);
        EXPECT_EQ(v.klass, dsc_class_literal) << "clearing a view leaves an empty view";
        EXPECT_EQ(v.length, 0);
    }

    const Text<U> big = pattern<U>(65536);
    O::assign_cstr(&d, big.c_str());
    EXPECT_EQ(d.klass, dsc_class_long);
    EXPECT_EQ(contents<U>(d), big);
}

TYPED_TEST(StringDescTest, CopyOntoItselfTurnsViewIntoOwnedCopy)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> source = make_text<U>("abcdef");
    for (const bool literal : {false, true}) {
        String_desc d = literal ? literal_view<U>(source) : buffer_view<U>(source, 0, 6);
        // Unlike assign, copy does not skip a source that is the target itself. This is how a
        // descriptor gets free of the text it views: afterwards it has its own terminated buffer.
        EXPECT_EQ(O::copy(&d, &d), 1);
        EXPECT_EQ(d.klass, dsc_class_owned);
        EXPECT_NE(d.pointer, static_cast<const void*>(source.data()));
        EXPECT_EQ(contents<U>(d), source);
        EXPECT_TRUE(terminated<U>(d));
    }
}

TYPED_TEST(StringDescTest, ConcatenationWithAliasing)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> ab = make_text<U>("ab");
    const Text<U> xyz = make_text<U>("xyz");

    String_desc d = owned<U>(ab);
    // Target and both operands are one descriptor, so "ab" must be read twice before the old
    // buffer goes.
    EXPECT_EQ(O::concat(&d, &d, &d), 1);
    EXPECT_EQ(contents<U>(d), make_text<U>("abab"));

    String_desc tail(O::type);
    O::view_buf(&tail, static_cast<const U*>(d.pointer) + 1, 2);  // "ba" inside d
    String_desc suffix = literal_view<U>(xyz);
    // The first operand points into the target's old text. The new text, "ba" followed by "xyz",
    // has to be complete before that buffer is released.
    EXPECT_EQ(O::set_concat(&d, &tail, &suffix), 1);
    EXPECT_EQ(contents<U>(d), make_text<U>("baxyz"));
    EXPECT_TRUE(terminated<U>(d));

    String_desc e = literal_view<U>(xyz);
    // The viewed text must not be written to, so appending to a view builds a new owned text; xyz
    // is compared below to show it kept its contents.
    EXPECT_EQ(O::append(&e, &e), 1);
    EXPECT_EQ(contents<U>(e), make_text<U>("xyzxyz"));
    EXPECT_EQ(e.klass, dsc_class_owned);
    EXPECT_EQ(xyz, make_text<U>("xyz"));

    // A null text adds nothing and still counts as success.
    EXPECT_EQ(O::append_cstr(&e, nullptr), 1);
    EXPECT_EQ(contents<U>(e), make_text<U>("xyzxyz"));
    EXPECT_EQ(O::append_cstr(&e, ab.c_str()), 1);
    EXPECT_EQ(contents<U>(e), make_text<U>("xyzxyzab"));

    String_desc n = owned<U>(ab);
    // Null descriptors stand for empty operands: two of them empty the target, and one leaves just
    // the text of the other.
    EXPECT_EQ(O::concat(&n, nullptr, nullptr), 1);
    EXPECT_TRUE(O::is_empty(&n));
    EXPECT_EQ(n.pointer, nullptr);
    EXPECT_EQ(O::concat(&n, nullptr, &suffix), 1);
    EXPECT_EQ(contents<U>(n), xyz);
}

TYPED_TEST(StringDescTest, ConcatenationCrossesTheLongBoundary)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> big = pattern<U>(65535);
    const Text<U> one = make_text<U>("!");
    String_desc d = owned<U>(big);
    EXPECT_EQ(d.klass, dsc_class_owned);
    String_desc bang = literal_view<U>(one);
    // 65535 units is the most an owned descriptor holds, so this one unit moves the text into a
    // long buffer and changes the class of d.
    EXPECT_EQ(O::append(&d, &bang), 1);
    EXPECT_EQ(d.klass, dsc_class_long);
    EXPECT_EQ(d.length, 1);
    EXPECT_EQ(O::length(&d), 65536U);
    EXPECT_EQ(contents<U>(d), big + one);
    EXPECT_TRUE(terminated<U>(d));
    // The operands are long and are also the target. Adding their length fields would give 1 + 1,
    // so the sum has to use the real counts, 65536 twice.
    EXPECT_EQ(O::concat(&d, &d, &d), 1);
    EXPECT_EQ(O::length(&d), 2U * 65536U);
    EXPECT_EQ(contents<U>(d), big + one + big + one);
}

TYPED_TEST(StringDescTest, InitialisingRoutinesStartFromEmpty)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> ab = make_text<U>("ab");
    const Text<U> cd = make_text<U>("cd");
    String_desc a = literal_view<U>(ab);
    String_desc b = owned<U>(cd);

    // The targets are raw storage, as in the arrays that construct their elements in place.
    alignas(String_desc) unsigned char raw[4][sizeof(String_desc)];
    // The fill leaves a garbage pointer and class in the storage. An init routine that treated its
    // target as a live descriptor, and released the old text first, would follow that pointer.
    std::memset(raw, 0xA5, sizeof raw);
    String_desc* copy = O::init_copy(reinterpret_cast<String_desc*>(raw[0]), &a);
    String_desc* both = O::init_concat(reinterpret_cast<String_desc*>(raw[1]), &a, &b);
    String_desc* with_cstr = O::init_concat_cstr(reinterpret_cast<String_desc*>(raw[2]), &b, ab.c_str());
    String_desc* cstr_first = O::init_cstr_concat(reinterpret_cast<String_desc*>(raw[3]), ab.c_str(), &b);
    EXPECT_EQ(contents<U>(*copy), ab);
    EXPECT_EQ(copy->klass, dsc_class_owned);
    EXPECT_EQ(contents<U>(*both), make_text<U>("abcd"));
    EXPECT_EQ(contents<U>(*with_cstr), make_text<U>("cdab"));
    EXPECT_EQ(contents<U>(*cstr_first), make_text<U>("abcd"));
    for (String_desc* d : {copy, both, with_cstr, cstr_first}) {
        EXPECT_EQ(d->type, O::type);
        EXPECT_TRUE(terminated<U>(*d));
        // The storage is a byte array, so no destructor runs on its own and the owned text would
        // leak without this call.
        d->~String_desc();
    }

    // The storage is used again after its destructor has run. An empty descriptor holds no buffer,
    // so nothing is left to release at the end.
    String_desc* empty = O::init_empty(reinterpret_cast<String_desc*>(raw[0]));
    EXPECT_EQ(empty->klass, dsc_class_owned);
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->pointer, nullptr);
    EXPECT_EQ(empty->type, O::type);
}

TYPED_TEST(StringDescTest, AllocKeepsEqualLengthAndReplacesOtherwise)
{
    using U = TypeParam;
    using O = Ops<U>;
    String_desc d = owned<U>(make_text<U>("abc"));
    void* const buffer = d.pointer;
    // A request for the current length hands the same buffer back with its text intact. For
    // another length the checks cover size and terminator, not the contents, so a caller must fill
    // the buffer.
    U* same = O::alloc(&d, 3);
    EXPECT_EQ(static_cast<void*>(same), buffer);
    EXPECT_EQ(contents<U>(d), make_text<U>("abc"));

    U* other = O::alloc(&d, 5);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(d.klass, dsc_class_owned);
    EXPECT_EQ(d.length, 5);
    EXPECT_EQ(other[5], U{});

    // A truncated buffer kept at its new length is handed back terminated at that length.
    O::truncate(&d, 2);
    // The request is compared with the current length 2, not with the 5 units the buffer was made
    // for, so the buffer is kept.
    U* kept = O::alloc(&d, 2);
    EXPECT_EQ(static_cast<void*>(kept), static_cast<void*>(other));
    EXPECT_EQ(kept[2], U{});

    U* big = O::alloc(&d, 65536);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(d.klass, dsc_class_long);
    EXPECT_EQ(d.length, 1);
    EXPECT_EQ(O::length(&d), 65536U);
    EXPECT_EQ(big[65536], U{});
    // The rule of keeping an equal length holds for long buffers too.
    EXPECT_EQ(O::alloc(&d, 65536), big);

    // Asking for 0 units releases the text and returns null. Null is thus a normal answer here,
    // while a size that cannot be met throws.
    EXPECT_EQ(O::alloc(&d, 0), nullptr);
    EXPECT_EQ(d.klass, dsc_class_owned);
    EXPECT_EQ(d.pointer, nullptr);
}

TYPED_TEST(StringDescTest, AllocDropsAView)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> viewed = make_text<U>("abc");
    // Length 3 equals that of the viewed text, the case in which an owned buffer would be kept. A
    // view must not be kept, because the caller may write through the returned pointer into text
    // the descriptor does not own.
    for (const std::size_t n : {std::size_t{0}, std::size_t{3}}) {
        String_desc d = literal_view<U>(viewed);
        U* text = O::alloc(&d, n);
        EXPECT_EQ(d.klass, dsc_class_owned);
        EXPECT_EQ(O::length(&d), n);
        EXPECT_NE(static_cast<const void*>(text), static_cast<const void*>(viewed.data()));
    }
    EXPECT_EQ(viewed, make_text<U>("abc"));
}

TYPED_TEST(StringDescTest, RefusedSizesRaiseAndLeaveTheTargetUnchanged)
{
    using U = TypeParam;
    using O = Ops<U>;
    String_desc d = owned<U>(make_text<U>("keep"));
    void* const buffer = d.pointer;
    // The count in front of a long text is a signed 32-bit number, so 2147483647 is its limit and
    // this is the first size past it. The other size, the largest size_t, would wrap round to a
    // small number once room for a terminator was added.
    const std::size_t past_count = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    for (const std::size_t n : {past_count, std::numeric_limits<std::size_t>::max()}) {
        EXPECT_THROW(O::alloc(&d, n), std::bad_alloc);
        // The old text must survive the throw, so the size has to be refused before anything is
        // released.
        EXPECT_EQ(d.pointer, buffer);
        EXPECT_EQ(contents<U>(d), make_text<U>("keep"));
    }
}

TYPED_TEST(StringDescTest, TruncateTable)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> text = make_text<U>("abcdef");
    const Text<U> big = pattern<U>(70000);
    struct Case {
        const char* name;
        bool long_text;
        bool literal;
        bool owned_text;
        std::size_t n;
        // Null comes back in two different cases: a length past the end, which leaves the text as
        // it was, and length 0, which empties it. The length column tells them apart.
        bool null_result;
        std::size_t length;
        std::uint8_t klass;
    };
    // Truncation changes the class in two places. A literal cut short becomes a buffer view, and a
    // long text cut to 0 becomes an empty owned descriptor; a long text cut to 5 units stays long.
    const Case cases[] = {
        {"owned shorter", false, false, true, 2, false, 2, dsc_class_owned},
        {"owned same", false, false, true, 6, false, 6, dsc_class_owned},
        {"owned past end", false, false, true, 7, true, 6, dsc_class_owned},
        {"owned to zero", false, false, true, 0, true, 0, dsc_class_owned},
        {"view shorter", false, false, false, 3, false, 3, dsc_class_view},
        {"view past end", false, false, false, 9, true, 6, dsc_class_view},
        {"literal same", false, true, false, 6, false, 6, dsc_class_literal},
        // A shorter literal view has lost its terminator.
        {"literal shorter", false, true, false, 4, false, 4, dsc_class_view},
        {"long shorter", true, false, true, 5, false, 5, dsc_class_long},
        {"long past end", true, false, true, 70001, true, 70000, dsc_class_long},
        {"long to zero", true, false, true, 0, true, 0, dsc_class_owned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text<U>& source = c.long_text ? big : text;
        String_desc d = c.owned_text ? owned<U>(source)
                        : c.literal  ? literal_view<U>(source)
                                     : buffer_view<U>(source, 0, source.size());
        void* const before = d.pointer;
        U* result = O::truncate(&d, c.n);
        EXPECT_EQ(result == nullptr, c.null_result);
        if (!c.null_result && c.length != 0) {
            // Shortening happens in place, so the text keeps its address.
            EXPECT_EQ(static_cast<void*>(result), before);
        }
        EXPECT_EQ(O::length(&d), c.length);
        EXPECT_EQ(d.klass, c.klass);
        EXPECT_EQ(contents<U>(d), source.substr(0, c.length));
    }
}

TYPED_TEST(StringDescTest, CstrOfEachClass)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> abcdef = make_text<U>("abcdef");

    String_desc empty(O::type);
    // The descriptor has a null pointer, yet the caller must get a readable 0 unit, so cstr cannot
    // simply return the pointer field.
    const U* e = O::cstr(&empty);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[0], U{});
    EXPECT_NE(static_cast<const void*>(e), static_cast<const void*>(&empty));

    String_desc first3 = buffer_view<U>(abcdef, 0, 3);
    // In the viewed text the unit after "abc" is d, not a terminator. cstr therefore replaces the
    // view in the descriptor with an owned, terminated copy, which means that it can change its
    // argument.
    const U* abc = O::cstr(&first3);
    EXPECT_EQ(Text<U>(abc), make_text<U>("abc"));
    EXPECT_EQ(first3.klass, dsc_class_owned);
    EXPECT_NE(static_cast<const void*>(abc), static_cast<const void*>(abcdef.data()));

    String_desc literal = literal_view<U>(abcdef);
    EXPECT_EQ(O::cstr(&literal), abcdef.c_str()) << "a terminated view needs no copy";

    String_desc shortened = literal_view<U>(abcdef);
    // The cut makes this a buffer view, since unit 2 is now c instead of a terminator. Had it
    // stayed a literal, cstr would return all of "abcdef".
    O::truncate(&shortened, 2);
    EXPECT_EQ(Text<U>(O::cstr(&shortened)), make_text<U>("ab"));

    const Text<U> big = pattern<U>(65536);
    String_desc long_text = owned<U>(big);
    EXPECT_EQ(Text<U>(O::cstr(&long_text)), big);

    String_desc long_empty(O::type);
    // With count 0 none of the source units belong to the text, so cstr has to meet a terminator
    // and not the a at the source pointer.
    O::make_long(&long_empty, abcdef.data(), 0);
    const U* le = O::cstr(&long_empty);
    ASSERT_NE(le, nullptr);
    EXPECT_EQ(le[0], U{});
}

// The answer is true when the first descriptor borrows the second one's text with the same pointer
// and the same count. assign relies on it to skip copying, so accepting the shorter view would
// lose a truncation. Equal text at another address does not count.
TYPED_TEST(StringDescTest, IsViewOf)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> text = make_text<U>("abc");
    String_desc target = owned<U>(text);
    const auto* p = static_cast<const U*>(target.pointer);
    String_desc exact(O::type);
    O::view_buf(&exact, p, 3);
    String_desc shorter(O::type);
    O::view_buf(&shorter, p, 2);
    String_desc copy = owned<U>(text);
    EXPECT_TRUE(O::is_view_of(&exact, &target));
    EXPECT_FALSE(O::is_view_of(&shorter, &target));
    EXPECT_FALSE(O::is_view_of(&target, &exact)) << "an owner is no view";
    EXPECT_FALSE(O::is_view_of(&copy, &target));
}

TYPED_TEST(StringDescTest, SwapExchangesEverything)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> text = make_text<U>("viewed");
    String_desc a = owned<U>(make_text<U>("owned"));
    String_desc b = literal_view<U>(text);
    void* const pa = a.pointer;
    // The fields change places and no text is copied, so the view stays a view and the owned
    // buffer keeps its address under the other descriptor.
    O::swap(&a, &b);
    EXPECT_EQ(a.klass, dsc_class_literal);
    EXPECT_EQ(a.pointer, static_cast<const void*>(text.data()));
    EXPECT_EQ(b.klass, dsc_class_owned);
    EXPECT_EQ(b.pointer, pa);
    EXPECT_EQ(contents<U>(b), make_text<U>("owned"));
}

TYPED_TEST(StringDescTest, RecordCopyAndMove)
{
    using U = TypeParam;
    using O = Ops<U>;
    const Text<U> text = make_text<U>("text");
    String_desc view = literal_view<U>(text);

    // Copying a record detaches it from the viewed text and takes over the unit type along with
    // the contents.
    String_desc copied(view);
    EXPECT_EQ(copied.klass, dsc_class_owned);
    EXPECT_EQ(copied.type, O::type);
    EXPECT_EQ(contents<U>(copied), text);

    String_desc assigned(O::type);
    assigned = view;
    EXPECT_EQ(assigned.klass, dsc_class_owned);
    EXPECT_EQ(contents<U>(assigned), text);

    void* const buffer = copied.pointer;
    // Moving hands the buffer over without copying and leaves the source as an empty owned
    // descriptor of the same type, ready for use.
    String_desc moved(std::move(copied));
    EXPECT_EQ(moved.pointer, buffer);
    EXPECT_EQ(copied.klass, dsc_class_owned);  // the moved-from state is part of the contract
    EXPECT_EQ(copied.pointer, nullptr);
    EXPECT_EQ(copied.type, O::type);

    // The moved view still borrows from text, so its lifetime remains tied to that string.
    String_desc moved_view(std::move(view));
    EXPECT_EQ(moved_view.klass, dsc_class_literal) << "a moved view stays a view";
    EXPECT_EQ(moved_view.pointer, static_cast<const void*>(text.data()));

    // The buffer has now passed from copied through moved to assigned at one address, in place of
    // the text assigned held before.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.pointer, buffer);
    EXPECT_EQ(contents<U>(assigned), text);
}

// `d = view_into(d)` must not leave d pointing at the text the assignment releases.
TYPED_TEST(StringDescTest, MoveAssigningAViewOfOwnTextKeepsThatPart)
{
    using U = TypeParam;
    using O = Ops<U>;
    for (const std::size_t size : {std::size_t{9}, std::size_t{70000}}) {
        SCOPED_TRACE(size);
        const Text<U> source = pattern<U>(size);
        struct Case {
            std::size_t offset;
            std::size_t n;
        };
        // The cases are a middle part, the whole text, an empty view at the end and a single unit.
        // For 70000 units the second is capped at 65535, because view_buf would copy a longer text
        // and the view would no longer point into d. The single unit shares both pointer and
        // length field with the long text.
        for (const Case c : {Case{3, 4}, Case{0, size > 65535 ? 65535 : size}, Case{size, 0}, Case{0, 1}}) {
            String_desc d = owned<U>(source);
            String_desc part(O::type);
            O::view_buf(&part, static_cast<const U*>(d.pointer) + c.offset, c.n);
            d = std::move(part);
            EXPECT_EQ(contents<U>(d), source.substr(c.offset, c.n));
            EXPECT_FALSE(O::is_borrowed(&d));
            if (c.n != 0) {
                EXPECT_TRUE(terminated<U>(d));
            }
            // The source ends in the moved-from state and no longer points into d.
            EXPECT_EQ(part.klass, dsc_class_owned);
        }
    }
}

TEST(StringDescRecord, AssigningTheOtherTypeReplacesTheTargetWholesale)
{
    const std::u16string wide = u"wide";
    String_desc w(dsc_type_w);
    dsc_view_cstr_w(&w, wide.c_str());
    String_desc n;
    dsc_assign_cstr_n(&n, "narrow");

    // The target takes the type together with the text. If it stayed narrow, the four 16-bit units
    // would be read as bytes.
    n = w;
    EXPECT_EQ(n.type, dsc_type_w);
    EXPECT_EQ(contents<char16_t>(n), wide);

    String_desc back;
    dsc_assign_cstr_n(&back, "narrow");
    n = std::move(back);
    EXPECT_EQ(n.type, dsc_type_n);
    EXPECT_EQ(contents<char>(n), "narrow");
}

TEST(StringDescWide, UnitAccessAndAssignBuffer)
{
    const std::u16string text = u"\u00e4bc\u20ac";
    String_desc d(dsc_type_w);
    // The target comes last in this call, whereas dsc_assign_cstr_w takes it first.
    dsc_assign_buf_w(text.data(), text.size(), &d);
    EXPECT_EQ(d.klass, dsc_class_owned);
    EXPECT_NE(d.pointer, static_cast<const void*>(text.data()));
    EXPECT_EQ(dsc_unit_at_w(&d, 3), u'\u20ac');
    EXPECT_EQ(dsc_unit_ptr_w(&d, 1), static_cast<char16_t*>(d.pointer) + 1);
    // The text has four units; the fifth x shows whether the copy writes past them.
    char16_t out[5] = {u'x', u'x', u'x', u'x', u'x'};
    dsc_copy_text_to_w(&d, out);
    EXPECT_EQ(std::u16string(out, 5), text + u"x") << "no terminator is written";

    String_desc empty(dsc_type_w);
    // Empty text writes nothing, so the buffer still starts with the unit from the copy above.
    dsc_copy_text_to_w(&empty, out);
    EXPECT_EQ(out[0], u'\u00e4');

    String_desc copy(dsc_type_w);
    // The source comes first here, the other way round from init_copy. The target holds no buffer
    // yet, so initialising over it loses no text.
    dsc_init_copy_to_w(&d, &copy);
    EXPECT_EQ(contents<char16_t>(copy), text);
}

TEST(StringDescWide, SetViewCstrClearsThenViews)
{
    const std::u16string text = u"view";
    String_desc d(dsc_type_w);
    dsc_assign_cstr_w(&d, u"owned");
    // The descriptor owns a buffer at this point. It has to be released before the view is put in
    // its place, or it would leak.
    dsc_set_view_cstr_w(&d, text.c_str());
    EXPECT_EQ(d.klass, dsc_class_literal);
    EXPECT_EQ(d.pointer, static_cast<const void*>(text.data()));
    EXPECT_EQ(d.length, 4);

    const std::u16string big(65536, u'q');
    // The size limit applies here too: one unit past 65535 gives a long copy instead of a view.
    dsc_set_view_cstr_w(&d, big.c_str());
    EXPECT_EQ(d.klass, dsc_class_long);
    EXPECT_EQ(contents<char16_t>(d), big);
    // Null drops the long text and leaves an empty literal view, the same state dsc_view_cstr
    // gives for null.
    dsc_set_view_cstr_w(&d, nullptr);
    EXPECT_EQ(d.klass, dsc_class_literal);
    EXPECT_EQ(d.pointer, nullptr);
}

TEST(StringDescNarrow, AlternateAssignIsTheSameAssignment)
{
    const std::string text = "abc";
    String_desc d;
    dsc_assign_cstr_n(&d, "old");
    String_desc part;
    // The view covers the first two units of the target's own text, so this routine has to keep
    // the same aliasing rule as assign: "old" becomes "ol".
    dsc_view_buf_n(&part, static_cast<const char*>(d.pointer), 2);
    dsc_assign_n_alt(&d, &part);
    EXPECT_EQ(contents<char>(d), "ol");
    String_desc src;
    dsc_view_cstr_n(&src, text.c_str());
    dsc_assign_n_alt(&d, &src);
    EXPECT_EQ(contents<char>(d), text);
    EXPECT_EQ(d.klass, dsc_class_owned);
}

}  // namespace
