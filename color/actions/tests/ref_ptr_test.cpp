// Ref_ptr: the count follows the holders, the last one deletes, and assignment takes the new
// reference before dropping the old one.
#include "color/actions/ref_ptr.h"

#include <gtest/gtest.h>

namespace {

class Shared : public Ref_counted {
public:
    explicit Shared(int* deleted) : deleted_(deleted) {}
    ~Shared() override { ++*deleted_; }

private:
    int* deleted_;
};

TEST(RefPtr, HoldersShareOneCountAndTheLastDeletes)
{
    int deleted = 0;
    auto* object = new Shared(&deleted);
    {
        Ref_ptr<Shared> a(object);
        EXPECT_EQ(object->ref_count, 1);
        {
            Ref_ptr<Shared> b(a);
            Ref_ptr<Shared> c;
            c = b;
            EXPECT_EQ(object->ref_count, 3);
            EXPECT_TRUE(c.equals(object));
        }
        EXPECT_EQ(object->ref_count, 1);
        EXPECT_EQ(deleted, 0);
        a.release();
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(a.get(), nullptr);
        a.release();  // a second release holds nothing to drop
    }
    EXPECT_EQ(deleted, 1);
}

TEST(RefPtr, SelfAssignmentKeepsTheObjectAndItsCount)
{
    int deleted = 0;
    Ref_ptr<Shared> holder(new Shared(&deleted));
    Ref_ptr<Shared>& same = holder;
    holder = same;
    EXPECT_EQ(deleted, 0);
    ASSERT_NE(holder.get(), nullptr);
    EXPECT_EQ(holder.get()->ref_count, 1);

    // Assigning over the last reference deletes the old object; an empty holder holds nothing.
    int other_deleted = 0;
    Ref_ptr<Shared> other(new Shared(&other_deleted));
    other = Ref_ptr<Shared>();
    EXPECT_EQ(other_deleted, 1);
    EXPECT_TRUE(other.equals(nullptr));
}

}  // namespace
