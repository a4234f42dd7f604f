// Little CMS's storage: the reserve behind the heap, the memory and mutex plug-ins of the contexts, and
// the back end made to run out of storage at every request of making and using its transforms.
#include "platform/common/lcms_storage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "color/icc/lcms_backend.h"
#include "color/icc/tests/backend_test_support.h"
#include "color/icc/tests/transform_test_support.h"
#include "tests/support/leak_check_pause.h"

namespace {

using lcms_storage::Reserve;
using lcms_storage::reserve_bytes;

// The back end's requests, counted from the moment a Failing_heap is armed; the one that fails first
// (0: none) and whether every request from it on fails too.
std::int64_t requests = 0;
std::int64_t failing_request = 0;
bool failing_from_then_on = false;

bool refuse_this_request() noexcept
{
    ++requests;
    return failing_request > 0 && (requests == failing_request || (failing_from_then_on && requests > failing_request));
}

constexpr lcms_storage::Heap failing_heap{
    [](std::size_t size) noexcept { return refuse_this_request() ? nullptr : std::malloc(size); },
    [](void* block, std::size_t size) noexcept { return refuse_this_request() ? nullptr : std::realloc(block, size); },
};

// While it lives, this module's Little CMS contexts take their storage from a heap that refuses the
// n-th request from now (0: none), or every request from the n-th on.
class Failing_heap {
public:
    explicit Failing_heap(std::int64_t n, bool from_then_on = false) noexcept
    {
        requests = 0;
        arm(n, from_then_on);
        lcms_storage::heap() = failing_heap;
    }
    ~Failing_heap() { lcms_storage::heap() = lcms_storage::c_heap; }
    Failing_heap(const Failing_heap&) = delete;
    Failing_heap& operator=(const Failing_heap&) = delete;

    static void arm(std::int64_t n, bool from_then_on) noexcept
    {
        failing_request = n > 0 ? requests + n : 0;
        failing_from_then_on = from_then_on;
    }
};

TEST(Lcms_reserve, ServesFromTheFirstFreeBlockAndJoinsBlocksGivenBack)
{
    const auto reserve = std::make_unique<Reserve>();
    void* first = reserve->take(100);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(reserve->holds(first));
    EXPECT_EQ(reserve->size_of(first), 100U);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % alignof(std::max_align_t), 0U);
    std::vector<char> elsewhere(16);
    EXPECT_FALSE(reserve->holds(elsewhere.data()));
    EXPECT_FALSE(reserve->holds(nullptr));

    // What is left is less than the whole: a request for the whole is refused, as one above it.
    EXPECT_EQ(reserve->take(reserve_bytes - 16), nullptr);
    EXPECT_EQ(reserve->take(reserve_bytes + 1), nullptr);
    void* second = reserve->take(1000);
    ASSERT_NE(second, nullptr);
    EXPECT_GE(static_cast<char*>(second) - static_cast<char*>(first), 100);
    EXPECT_EQ(reserve->blocks_out(), 2U);

    // A block given back serves again while others are still out; one that never comes back keeps
    // only its own room.
    reserve->give_back(first);
    EXPECT_EQ(reserve->take(reserve_bytes - 16), nullptr);
    void* again = reserve->take(64);
    EXPECT_EQ(again, first);
    reserve->give_back(again);
    EXPECT_NE(reserve->take(reserve_bytes / 2), nullptr);  // kept: room after the second block

    // Every block back: the whole is one block again.
    const auto fresh = std::make_unique<Reserve>();
    void* a = fresh->take(10);
    void* b = fresh->take(20);
    void* c = fresh->take(30);
    fresh->give_back(b);
    fresh->give_back(a);
    fresh->give_back(c);
    EXPECT_EQ(fresh->blocks_out(), 0U);
    EXPECT_EQ(fresh->take(reserve_bytes - 16), a);
}

TEST(Lcms_storage, RefusedRequestsComeFromTheReserveAndAreCounted)
{
    const Failing_heap heap(0);
    const lcms_storage::Watch served_by_the_heap;
    void* plain = lcms_storage::allocate(nullptr, 64);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(lcms_storage::reserve().holds(plain));
    EXPECT_FALSE(served_by_the_heap.refused());
    std::memset(plain, 'a', 64);

    Failing_heap::arm(1, false);
    const lcms_storage::Watch watch;
    void* served = lcms_storage::allocate(nullptr, 48);
    ASSERT_NE(served, nullptr);
    EXPECT_TRUE(lcms_storage::reserve().holds(served));
    EXPECT_TRUE(watch.refused());
    std::memset(served, 'b', 48);

    // A heap block the heap cannot grow or replace moves into the reserve with its bytes; a reserve
    // block moves back to the heap as soon as the heap serves again.
    Failing_heap::arm(1, true);
    void* grown = lcms_storage::reallocate(nullptr, plain, 4096);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(lcms_storage::reserve().holds(grown));
    EXPECT_EQ(std::memcmp(grown, std::vector<char>(64, 'a').data(), 64), 0);
    Failing_heap::arm(0, false);
    void* back = lcms_storage::reallocate(nullptr, served, 96);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(lcms_storage::reserve().holds(back));
    EXPECT_EQ(std::memcmp(back, std::vector<char>(48, 'b').data(), 48), 0);

    lcms_storage::release(nullptr, grown);
    lcms_storage::release(nullptr, back);
    EXPECT_EQ(lcms_storage::reserve().blocks_out(), 0U);

    // Beyond Little CMS's own limit: refused, and not counted as storage running out.
    const lcms_storage::Watch limit;
    EXPECT_EQ(lcms_storage::allocate(nullptr, static_cast<cmsUInt32Number>(lcms_storage::largest_request + 1)),
              nullptr);
    EXPECT_FALSE(limit.refused());
}

// A refused request goes to the process's new-handler as operator new's does: one that makes room has
// the request tried again; one that raises has it served from the reserve, and nothing escapes.
TEST(Lcms_storage, ARefusedRequestGoesToTheNewHandlerFirst)
{
    static int called = 0;
    struct Handler_scope {
        explicit Handler_scope(std::new_handler handler) : previous(std::set_new_handler(handler)) {}
        ~Handler_scope() { std::set_new_handler(previous); }
        std::new_handler previous;
    };
    const Failing_heap heap(1);
    {
        called = 0;
        const Handler_scope making_room([] {
            ++called;
            Failing_heap::arm(0, false);
        });
        void* block = lcms_storage::allocate(nullptr, 32);
        EXPECT_EQ(called, 1);
        EXPECT_FALSE(lcms_storage::reserve().holds(block));
        lcms_storage::release(nullptr, block);
    }
    {
        called = 0;
        Failing_heap::arm(1, false);
        const Handler_scope raising([] {
            ++called;
            throw std::bad_alloc();
        });
        const lcms_storage::Watch watch;
        void* block = lcms_storage::allocate(nullptr, 32);
        EXPECT_EQ(called, 1);
        EXPECT_TRUE(lcms_storage::reserve().holds(block));
        EXPECT_TRUE(watch.refused());
        lcms_storage::release(nullptr, block);
    }
}

TEST(Lcms_storage, AMutexWithoutStorageIsAStandInThatLocksNothing)
{
    const Failing_heap heap(1, true);
    std::vector<void*> taken;
    while (void* block = lcms_storage::reserve().take(4096)) {
        taken.push_back(block);
    }
    while (void* block = lcms_storage::reserve().take(16)) {
        taken.push_back(block);
    }
    void* mutex = lcms_storage::create_mutex(nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(lcms_storage::lock_mutex(nullptr, mutex), 1);
    lcms_storage::unlock_mutex(nullptr, mutex);
    lcms_storage::destroy_mutex(nullptr, mutex);
    for (void* block : taken) {
        lcms_storage::reserve().give_back(block);
    }

    // With storage, a real mutex.
    Failing_heap::arm(0, false);
    void* real = lcms_storage::create_mutex(nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(lcms_storage::lock_mutex(nullptr, real), 1);
    lcms_storage::unlock_mutex(nullptr, real);
    lcms_storage::destroy_mutex(nullptr, real);
    EXPECT_EQ(lcms_storage::reserve().blocks_out(), 0U);
}

// What the proof check asks of the back end: a print profile to Lab, and Lab to the monitor's RGB and
// back; each made and run over a few colours.
struct Pass {
    std::uint16_t answer = cmm_answer_ok;
    std::vector<std::uint16_t> colours;
};

Pass run_pass(const Profile_ref& cmyk, const Profile_ref& rgb)
{
    struct Step {
        std::uint32_t input_space;
        std::uint32_t output_space;
        std::vector<const Profile_ref*> profiles;
        std::size_t in_samples;
        std::size_t out_samples;
    };
    const Step steps[] = {
        {0, cmm_space_lab, {&cmyk}, 4, 3},
        {cmm_space_lab, 0, {&rgb}, 3, 3},
        {0, cmm_space_lab, {&rgb}, 3, 3},
    };
    const std::vector<std::uint16_t> inputs = {0, 0, 0, 0, 0x8000, 0x4000, 0x2000, 0x1000, 0xFFFF, 0xFFFF, 0, 0x7FFF};
    Pass pass;
    const std::array<std::int16_t, 3> intents = {3, 3, 3};
    for (const Step& step : steps) {
        void* transform = nullptr;
        const std::uint16_t made = cmm_lcms_create_transform(
            step.input_space, step.output_space, static_cast<std::int32_t>(step.profiles.size()), step.profiles.data(),
            intents.data(), options_16bit, &transform, nullptr, 0);
        if (made != cmm_answer_ok) {
            pass.answer = made;
            return pass;
        }
        const std::size_t pixels = inputs.size() / 4;
        std::vector<std::uint16_t> in(pixels * step.in_samples);
        for (std::size_t i = 0; i < in.size(); ++i) {
            in[i] = inputs[i % inputs.size()];
        }
        std::vector<std::uint16_t> out(pixels * step.out_samples);
        const std::uint16_t converted =
            cmm_lcms_translate(transform, static_cast<std::int32_t>(pixels), in.data(), out.data(), 0, 0, 0, 0);
        cmm_lcms_delete_transform(transform);
        if (converted != cmm_answer_ok) {
            pass.answer = converted;
            return pass;
        }
        pass.colours.insert(pass.colours.end(), out.begin(), out.end());
    }
    return pass;
}

class Lcms_without_storage : public Transform_test {};

// Little CMS does not check every request: with the heap refusing, it would initialise mutexes and
// evaluate pipeline stages through null, or quietly make a transform of another shape than asked for.
// With the reserve behind the heap it never sees a null pointer, and the back end refuses whatever was
// made on refused storage. So with any one request refused, each pass answers refused, and gives back
// every reserve block it took. With every request from one on refused, the reserve runs out and Little
// CMS gets null, which it checks where it may (and then keeps some of what it had made: leaks of its
// own, not looked for here): the pass answers refused. The requests are sampled, every 11th and every
// 37th: a pass takes a few hundred and Little CMS's optimiser is slow under the sanitizers (the whole
// viewer's allocation sweep, scripts/alloc_sweep.py, refuses them all).
TEST_F(Lcms_without_storage, EveryRefusedRequestEndsInARefusal)
{
    const Profile_ref cmyk = block_ref(fixture_cmyk_model());
    const Profile_ref rgb = block_ref(fixture_srgb());
    const Pass spared = run_pass(cmyk, rgb);
    ASSERT_EQ(spared.answer, cmm_answer_ok);

    struct Sweep {
        bool from_then_on;
        std::int64_t stride;
    };
    for (const Sweep sweep : {Sweep{false, 11}, Sweep{true, 37}}) {
        const char* const mode = sweep.from_then_on ? " and on" : "";
        std::int64_t n = 1;
        for (;; n += sweep.stride) {
            Pass pass;
            {
                const Failing_heap heap(n, sweep.from_then_on);
                const Leak_check_pause leaks(sweep.from_then_on);
                pass = run_pass(cmyk, rgb);
                if (requests < n) {
                    EXPECT_EQ(pass.answer, cmm_answer_ok);
                    EXPECT_EQ(pass.colours, spared.colours);
                    break;
                }
            }
            EXPECT_EQ(pass.answer, cmm_answer_refused) << "request " << n << mode << " refused";
            if (!sweep.from_then_on) {
                EXPECT_EQ(lcms_storage::reserve().blocks_out(), 0U) << "request " << n << " refused";
            }
        }
        EXPECT_GT(n, 400) << mode;  // the passes took as many requests as they do
    }
}

}  // namespace
