/*
 * Exercises a list that links nodes around untyped element pointers and walks them with one cursor
 * kept in the list itself. A walk is a rewind, which puts the cursor on the head, followed by
 * advance until it answers false. Removal acts on the node under the cursor, so it can be mixed
 * into a walk. The head is a node without an element, so the helpers read an element after advance
 * has answered true, not right after rewind.
 */
#include "rtl/text/ptr_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The elements met by a full walk, as one letter each.
std::string walk(Ptr_list& list)
{
    std::string seen;
    list.rewind();
    while (list.advance()) {
        seen += *static_cast<const char*>(list.current()->element);
    }
    return seen;
}

class PtrListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (char* e : {&a, &b, &c}) {
            list.insert_front(e);
        }
    }

    // Walks to the node holding the element; false when it is not met.
    bool walk_to(const char* element)
    {
        list.rewind();
        while (list.advance()) {
            if (list.current()->element == element) {
                return true;
            }
        }
        return false;
    }

    char a = 'a';
    char b = 'b';
    char c = 'c';
    char d = 'd';
    Ptr_list list;
};

TEST_F(PtrListTest, NewestComesFirst)
{
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(walk(list), "cba");
    EXPECT_EQ(list.head()->next()->element, &c);
}

TEST_F(PtrListTest, RemovingDuringAWalkContinuesWithTheNextNode)
{
    ASSERT_TRUE(walk_to(&b));
    list.remove_current();
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.current()->element, &c) << "the cursor moves back to the node before";
    ASSERT_TRUE(list.advance());
    EXPECT_EQ(list.current()->element, &a);
    EXPECT_FALSE(list.advance());
    EXPECT_EQ(walk(list), "ca");
}

TEST_F(PtrListTest, RemovingEveryNodeLeavesAnEmptyList)
{
    list.rewind();
    while (list.advance()) {
        // Removal puts the cursor back on the head, so the next advance meets the new first node:
        // c, then b, then a.
        list.remove_current();
    }
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.head()->next(), nullptr);
    EXPECT_EQ(walk(list), "");
}

TEST_F(PtrListTest, RemoveWithoutAnElementUnderTheCursorDoesNothing)
{
    list.remove_current();  // no cursor yet
    EXPECT_EQ(list.count(), 3);
    list.rewind();  // on the head
    list.remove_current();
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.current(), list.head());
    EXPECT_EQ(walk(list), "cba");
}

TEST_F(PtrListTest, SecondRemovalInARowRemovesTheNodeNowUnderTheCursor)
{
    ASSERT_TRUE(walk_to(&b));
    list.remove_current();
    list.remove_current();  // the cursor stands on c, which must be unlinked from the head
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.current(), list.head());
    ASSERT_TRUE(list.advance());
    EXPECT_EQ(list.current()->element, &a);
    EXPECT_EQ(walk(list), "a");
}

TEST_F(PtrListTest, InsertingDuringAWalkDoesNotLoseNodesOnRemoval)
{
    ASSERT_TRUE(walk_to(&c));
    // The node before c is now that of d, no longer the head. A removal that relied on the
    // predecessor met during the walk would drop d from the chain as well.
    list.insert_front(&d);  // goes between the head and the cursor node
    list.remove_current();
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(walk(list), "dba");
}

TEST(PtrList, AdvanceAnswersFalseWithoutCursorOrNodes)
{
    Ptr_list list;
    EXPECT_EQ(list.cursor(), nullptr);
    EXPECT_FALSE(list.advance()) << "no cursor before the first walk";
    EXPECT_EQ(list.current(), list.head()) << "current rewinds first";
    // The cursor now stands on the head, so false means that no node follows; the first call had
    // no cursor to move.
    EXPECT_FALSE(list.advance());
    EXPECT_EQ(list.count(), 0);
}

TEST_F(PtrListTest, FreeNodesKeepsTheElementsAndTheListStaysUsable)
{
    list.free_nodes();
    EXPECT_EQ(list.count(), 0);
    // The head node is freed too, so the insertion below has to work from a list without one.
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_FALSE(list.advance());
    EXPECT_EQ(a, 'a');
    list.insert_front(&d);
    EXPECT_EQ(walk(list), "d");
}

}  // namespace
