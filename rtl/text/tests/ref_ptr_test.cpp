// Ref_ptr over both counts: what each way of making, copying, moving and dropping a holder leaves in
// the count and the holders, and that the last drop deletes exactly once. The atomic count is also
// shared by threads: holders copied and dropped at once, and a list that does not hold its objects
// searched while their last references go (the transform cache's pattern).
#include "rtl/text/ref_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

template <class Base>
class Shared : public Base {
public:
    explicit Shared(int* deleted) : deleted_(deleted) {}
    ~Shared() override
    {
        payload = 0;
        ++*deleted_;
    }

    // What holders read; the destructor writes it, so a deletion that is not ordered after every
    // holder's use shows as a race under ThreadSanitizer.
    int payload = 1;

private:
    int* deleted_;
};

// Two objects, x and y, made with no reference, and two holders a case works with.
template <class Base>
struct Holders {
    using Ptr = Ref_ptr<Shared<Base>>;
    int x_deleted = 0;
    int y_deleted = 0;
    Shared<Base>* x = new Shared<Base>(&x_deleted);
    Shared<Base>* y = new Shared<Base>(&y_deleted);
    Ptr a;
    Ptr b;
};

// What a holder is expected to hold: x, y or nothing.
enum class Held { none, x, y };

template <class Base>
struct Holder_case {
    const char* what;
    void (*steps)(Holders<Base>&);
    Held a;
    Held b;
    int x_count;  // x's references afterwards; -1: x deleted
    int y_count;
};

template <class Base>
std::vector<Holder_case<Base>> holder_cases()
{
    using H = Holders<Base>;
    using Ptr = typename H::Ptr;
    return {
        {"empty holders hold nothing and equal null", [](H& h) { h.b = nullptr; }, Held::none, Held::none, 0, 0},
        {"the constructor takes a reference of its own", [](H& h) { h.a = Ptr(h.x); }, Held::x, Held::none, 1, 0},
        {"detach hands the reference out, adopt takes it over without counting",
         [](H& h) {
             Ptr made(h.x);
             h.a = Ptr::adopt(made.detach());
             h.b = Ptr::adopt(nullptr);
         },
         Held::x, Held::none, 1, 0},
        {"copies count up and share the object",
         [](H& h) {
             h.a = Ptr(h.x);
             const Ptr copy(h.a);
             h.b = copy;
         },
         Held::x, Held::x, 2, 0},
        {"assigning a holder to itself keeps the object",
         [](H& h) {
             h.a = Ptr(h.x);
             const Ptr& same = h.a;
             h.a = same;
         },
         Held::x, Held::none, 1, 0},
        {"assigning a holder of the same object keeps it",
         [](H& h) {
             h.a = Ptr(h.x);
             h.b = h.a;
             h.a = h.b;
         },
         Held::x, Held::x, 2, 0},
        {"copy assignment over the last reference deletes the old object",
         [](H& h) {
             h.a = Ptr(h.x);
             h.b = Ptr(h.y);
             h.a = h.b;
         },
         Held::y, Held::y, -1, 2},
        {"moving leaves the source empty and the count as it was",
         [](H& h) {
             h.a = Ptr(h.x);
             Ptr moved(std::move(h.a));
             h.b = std::move(moved);
         },
         Held::none, Held::x, 1, 0},
        {"move assignment over the last reference deletes the old object",
         [](H& h) {
             h.a = Ptr(h.x);
             h.b = Ptr(h.y);
             h.a = std::move(h.b);
         },
         Held::y, Held::none, -1, 1},
        {"moving a holder onto itself keeps the object",
         [](H& h) {
             h.a = Ptr(h.x);
             Ptr& same = h.a;
             h.a = std::move(same);
         },
         Held::x, Held::none, 1, 0},
        {"reset drops one reference, the last deletes, and a second reset drops nothing",
         [](H& h) {
             h.a = Ptr(h.x);
             h.b = h.a;
             h.a.reset();
             h.a.reset();
             h.b = Ptr(h.y);
         },
         Held::none, Held::y, -1, 1},
        {"swap exchanges the objects, not the counts",
         [](H& h) {
             h.a = Ptr(h.x);
             h.b = Ptr(h.y);
             h.a.swap(h.b);
         },
         Held::y, Held::x, 1, 1},
    };
}

template <class Base>
class RefPtr : public testing::Test {
};

using Counts = testing::Types<Ref_counted, Ref_counted_atomic>;
TYPED_TEST_SUITE(RefPtr, Counts);

TYPED_TEST(RefPtr, EachOperationLeavesItsCountAndTheLastDropDeletesOnce)
{
    for (const Holder_case<TypeParam>& c : holder_cases<TypeParam>()) {
        SCOPED_TRACE(c.what);
        Holders<TypeParam> h;
        c.steps(h);
        const auto object = [&h](Held held) -> const void* {
            return held == Held::x ? h.x : held == Held::y ? h.y : nullptr;
        };
        EXPECT_EQ(h.a.get(), object(c.a));
        EXPECT_EQ(h.b.get(), object(c.b));
        EXPECT_EQ(static_cast<bool>(h.a), c.a != Held::none);
        EXPECT_EQ(h.a == nullptr, c.a == Held::none);
        EXPECT_EQ(h.a == h.b, c.a == c.b);
        EXPECT_EQ(h.x_deleted, c.x_count < 0 ? 1 : 0);
        EXPECT_EQ(h.y_deleted, c.y_count < 0 ? 1 : 0);
        if (c.x_count >= 0) {
            EXPECT_EQ(h.x->reference_count(), c.x_count);
        }
        if (c.y_count >= 0) {
            EXPECT_EQ(h.y->reference_count(), c.y_count);
        }
        if (h.a) {
            EXPECT_EQ(&*h.a, h.a.get());
            EXPECT_EQ(h.a.operator->(), h.a.get());
        }

        // Whatever the holders leave, dropping them and holding each object still alive once more
        // deletes each exactly once.
        Shared<TypeParam>* x = c.x_count < 0 ? nullptr : h.x;
        Shared<TypeParam>* y = c.y_count < 0 ? nullptr : h.y;
        h.a.reset();
        h.b.reset();
        if (c.x_count == 0) {
            static_cast<void>(typename Holders<TypeParam>::Ptr(x));
        }
        if (c.y_count == 0) {
            static_cast<void>(typename Holders<TypeParam>::Ptr(y));
        }
        EXPECT_EQ(h.x_deleted, 1);
        EXPECT_EQ(h.y_deleted, 1);
    }
}

TEST(RefPtrAtomic, IfStillHeldTakesAReferenceOnlyWhileOneIsHeld)
{
    using Ptr = Ref_ptr<Shared<Ref_counted_atomic>>;
    int deleted = 0;
    auto* object = new Shared<Ref_counted_atomic>(&deleted);
    EXPECT_FALSE(Ptr::if_still_held(object)) << "no holder yet: nothing to share";
    EXPECT_EQ(object->reference_count(), 0);
    EXPECT_FALSE(Ptr::if_still_held(nullptr));
    {
        const Ptr first(object);
        const Ptr second = Ptr::if_still_held(object);
        EXPECT_EQ(second.get(), object);
        EXPECT_EQ(object->reference_count(), 2);
    }
    EXPECT_EQ(deleted, 1);
}

// ---- Threads (run under ThreadSanitizer by scripts/tsan.sh).

TEST(RefPtrAtomicThreads, HoldersOnSeveralThreadsCountEveryReferenceAndTheLastDeletes)
{
    using Ptr = Ref_ptr<Shared<Ref_counted_atomic>>;
    int deleted = 0;
    Ptr source(new Shared<Ref_counted_atomic>(&deleted));
    std::atomic<int> read{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([own = source, &read]() mutable {
            for (int i = 0; i < 20000; ++i) {
                Ptr copy(own);
                const Ptr moved(std::move(copy));
                read += moved->payload;
            }
            own.reset();
        });
    }
    EXPECT_GE(source->reference_count(), 1);
    // The threads hold the object now: whichever drops last deletes it.
    source.reset();
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(read.load(), 4 * 20000);
    EXPECT_EQ(deleted, 1);
}

// An object a list names without holding it: its last drop takes it out of the list under the list's
// lock, then deletes it.
class Listed : public Ref_counted_atomic {
public:
    struct List {
        std::recursive_mutex lock;
        Listed* entry = nullptr;
        std::atomic<int> made{0};
        std::atomic<int> deleted{0};
    };
    explicit Listed(List* list) : list_(list) { ++list_->made; }
    ~Listed() override { ++list_->deleted; }

private:
    void last_reference_dropped() noexcept override
    {
        const std::scoped_lock guard(list_->lock);
        if (list_->entry == this) {
            list_->entry = nullptr;
        }
        delete this;
    }

    List* list_;
};

TEST(RefPtrAtomicThreads, AListSearchedWhileItsObjectsGoNeverHandsOutADroppedOne)
{
    Listed::List list;
    std::vector<std::thread> threads;
    std::atomic<int> shared{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list, &shared] {
            for (int i = 0; i < 5000; ++i) {
                Ref_ptr<Listed> held;
                {
                    const std::scoped_lock guard(list.lock);
                    held = Ref_ptr<Listed>::if_still_held(list.entry);
                    if (held) {
                        ++shared;
                    } else {
                        held = Ref_ptr<Listed>(new Listed(&list));
                        list.entry = held.get();
                    }
                }
                // Dropped outside the lock, so the last drop races the other threads' searches.
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(list.entry, nullptr);
    EXPECT_EQ(list.made.load(), list.deleted.load());
    EXPECT_EQ(list.made.load() + shared.load(), 4 * 5000);
}

}  // namespace
