// Threads and synchronisation with real threads. Every wait is bounded so that a fault fails the
// test instead of hanging it; threads hand over through events, never through sleeps. A short
// time-out appears only where a test shows that something does not happen.
#include "rtl/system/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <deque>
#include <string>

#include "rtl/system/threads_internal.h"
#include "tests/support/desc_literals.h"

namespace {

constexpr std::uint32_t bound = 10000;  // ms
constexpr std::uint32_t absence = 50;   // ms

using text_test::N;

TEST(Threads, PriorityLevelsClampToTheTable)
{
    const struct {
        int level;
        int priority;
    } cases[] = {
        {-3, win::THREAD_PRIORITY_LOWEST},       {-2, win::THREAD_PRIORITY_LOWEST},
        {-1, win::THREAD_PRIORITY_BELOW_NORMAL}, {0, win::THREAD_PRIORITY_NORMAL},
        {1, win::THREAD_PRIORITY_ABOVE_NORMAL},  {2, win::THREAD_PRIORITY_HIGHEST},
        {3, win::THREAD_PRIORITY_HIGHEST},       {-1000, win::THREAD_PRIORITY_LOWEST},
        {1000, win::THREAD_PRIORITY_HIGHEST},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sync_thread_priority(c.level), c.priority) << c.level;
    }
}

struct Run_record {
    void* seen_data = nullptr;
    std::string thread_name;
    Cond_value status = 1;
};

Cond_value record_run(void* data)
{
    auto* record = static_cast<Run_record*>(data);
    record->seen_data = data;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    record->thread_name = name;
    return record->status;
}

TEST(Threads, ContextRunsTheCallbackNamedAndJoins)
{
    Run_record record;
    Thread_context context(false);
    EXPECT_EQ(context.join(0), 1);  // idle: nothing to wait for
    EXPECT_EQ(context.kill(), 0);
    ASSERT_EQ(context.start(record_run, &record, &N("tile loader"), 3), 1);
    EXPECT_EQ(context.join(bound), 1);
    EXPECT_EQ(record.seen_data, &record);
    EXPECT_EQ(record.thread_name, "tile loader");
    EXPECT_EQ(context.join(0), 1);  // finished: the thread closed its handle

    // Started again, the name stays when none is given.
    record.thread_name.clear();
    ASSERT_EQ(context.start(record_run, &record, nullptr, 0), 1);
    EXPECT_EQ(context.join(bound), 1);
    EXPECT_EQ(record.thread_name, "tile loader");
}

// A creator that joins while the worker closes its own handle: the join must neither fail nor touch
// a closed handle, however the two interleave.
TEST(Threads, JoinRacingTheWorkersOwnCloseIsSafe)
{
    Run_record record;
    for (int i = 0; i < 100; ++i) {
        Thread_context context(false);
        ASSERT_EQ(context.start(record_run, &record, nullptr, 0), 1);
        ASSERT_EQ(context.join(i % 2 == 0 ? 0 : bound), 1) << "round " << i;
    }
}

struct Gate {
    Sync_event started{nullptr};
    Sync_event go{nullptr};
    Sync_event done{nullptr};
    std::atomic<bool> finished{false};
};

Cond_value wait_at_gate(void* data)
{
    auto* gate = static_cast<Gate*>(data);
    gate->started.set();
    const int passed = gate->go.wait(bound);
    gate->finished = true;
    gate->done.set();
    return passed != 0 ? 1 : 2;
}

TEST(Threads, JoinTimesOutWhileTheThreadRuns)
{
    Gate gate;
    Thread_context context(false);
    ASSERT_EQ(context.start(wait_at_gate, &gate, nullptr, 0), 1);
    EXPECT_EQ(context.start(wait_at_gate, &gate, nullptr, 0), 0);  // one thread per context at a time
    EXPECT_EQ(context.join(absence), 0);
    gate.go.set();
    EXPECT_EQ(context.join(0), 1);
    EXPECT_TRUE(gate.finished.load());
}

TEST(Threads, DestroyingARunningContextWaitsForItsThread)
{
    Gate gate;
    {
        Thread_context context(false);
        ASSERT_EQ(context.start(wait_at_gate, &gate, nullptr, 0), 1);
        gate.go.set();
    }
    EXPECT_TRUE(gate.finished.load());
}

// A context that deletes itself: its destructor runs on the worker, and does not wait for the
// thread it runs on.
class Self_deleting final : public Thread_context {
public:
    explicit Self_deleting(Sync_event* destroyed) : Thread_context(true), destroyed_(destroyed) {}
    ~Self_deleting() override { destroyed_->set(); }

private:
    Sync_event* destroyed_;
};

TEST(Threads, ContextDeletedWhenDoneFreesItself)
{
    Sync_event destroyed(nullptr);
    Run_record record;
    auto* context = new Self_deleting(&destroyed);
    ASSERT_EQ(context->start(record_run, &record, nullptr, 0), 1);
    // From here the context belongs to its thread.
    EXPECT_EQ(destroyed.wait(bound), 1);
    EXPECT_EQ(record.seen_data, &record);
}

TEST(Threads, KillGivesTheThreadUpWithoutTouchingTheContextAgain)
{
    Gate gate;
    {
        Thread_context context(true);  // would delete itself, were it not given up
        ASSERT_EQ(context.start(wait_at_gate, &gate, nullptr, 0), 1);
        ASSERT_EQ(gate.started.wait(bound), 1);  // a thread given up before it ran would never run
        EXPECT_EQ(context.kill(), 1);
        EXPECT_EQ(context.join(0), 1);  // idle again
        EXPECT_EQ(context.kill(), 0);
    }
    // The context is gone; the thread runs on to its end and leaves it alone.
    gate.go.set();
    EXPECT_EQ(gate.done.wait(bound), 1);
}

class Recording_hook final : public Thread_hook {
public:
    int start(Thread_context* context) override
    {
        started = context;
        return 7;
    }
    int join(Thread_context* /*context*/, std::uint32_t milliseconds) override
    {
        joined_for = milliseconds;
        return 9;
    }
    int kill(Thread_context* /*context*/) override { return 11; }

    Thread_context* started = nullptr;
    std::uint32_t joined_for = 0;
};

TEST(Threads, InstalledHookTakesOver)
{
    Recording_hook hook;
    sync_set_thread_hook(&hook);
    Run_record record;
    {
        Thread_context context(false);
        EXPECT_EQ(context.start(record_run, &record, &N("hooked"), 0), 7);
        EXPECT_EQ(hook.started, &context);
        EXPECT_EQ(context.callback(), &record_run);
        EXPECT_EQ(context.user_data(), &record);
        EXPECT_EQ(std::string(context.name().text_n(), dsc_length_n(&context.name())), "hooked");
        EXPECT_EQ(context.join(25), 9);
        EXPECT_EQ(hook.joined_for, 25U);
        EXPECT_EQ(context.kill(), 11);
    }
    sync_set_thread_hook(nullptr);
    EXPECT_EQ(record.seen_data, nullptr);  // no thread of ours ran
}

TEST(Threads, NamingTheThreadReturnsNormally)
{
    char saved[32] = {};
    pthread_getname_np(pthread_self(), saved, sizeof saved);
    sync_set_thread_name("main of tests");
    char now[32] = {};
    pthread_getname_np(pthread_self(), now, sizeof now);
    EXPECT_STREQ(now, "main of tests");
    pthread_setname_np(pthread_self(), saved);
}

// ---- A worker that drains a queue filled by another thread.

struct Work_queue {
    win::CRITICAL_SECTION lock;
    Sync_event more{nullptr};
    std::deque<int> items;  // -1 ends the work
    long long sum = 0;
    int taken = 0;
};

Cond_value drain(void* data)
{
    auto* queue = static_cast<Work_queue*>(data);
    for (;;) {
        if (queue->more.wait(bound) == 0) {
            return 2;
        }
        for (;;) {
            sync_lock_enter(&queue->lock);
            sync_lock_enter(&queue->lock);  // taken recursively, as nested helpers do
            int item = 0;
            const bool have = !queue->items.empty();
            if (have) {
                item = queue->items.front();
                queue->items.pop_front();
            }
            sync_lock_leave(&queue->lock);
            sync_lock_leave(&queue->lock);
            if (!have) {
                break;
            }
            if (item < 0) {
                return 1;
            }
            queue->sum += item;
            ++queue->taken;
        }
    }
}

TEST(Threads, WorkerDrainsAQueueUnderTheLock)
{
    Work_queue queue;
    sync_lock_init(&queue.lock);
    Thread_context worker(false);
    ASSERT_EQ(worker.start(drain, &queue, &N("drain"), -1), 1);
    constexpr int count = 5000;
    for (int i = 1; i <= count; ++i) {
        sync_lock_enter(&queue.lock);
        queue.items.push_back(i == count ? -1 : i);
        sync_lock_leave(&queue.lock);
        queue.more.set();
    }
    ASSERT_EQ(worker.join(bound), 1);
    EXPECT_EQ(queue.taken, count - 1);
    EXPECT_EQ(queue.sum, static_cast<long long>(count - 1) * count / 2);
    EXPECT_TRUE(queue.items.empty());
    sync_lock_delete(&queue.lock);
}

// ---- Events and mutexes.

struct Ping_pong {
    Sync_event ping{nullptr};
    Sync_event pong{nullptr};
    int rounds = 0;
};

Cond_value answer_pings(void* data)
{
    auto* game = static_cast<Ping_pong*>(data);
    for (int i = 0; i < game->rounds; ++i) {
        if (game->ping.wait(bound) == 0) {
            return 2;
        }
        game->pong.set();
    }
    return 1;
}

TEST(Sync_objects, EventPingPong)
{
    Ping_pong game;
    game.rounds = 1000;
    Thread_context partner(false);
    ASSERT_EQ(partner.start(answer_pings, &game, nullptr, 0), 1);
    for (int i = 0; i < game.rounds; ++i) {
        ASSERT_EQ(game.ping.set(), 1);
        ASSERT_EQ(game.pong.wait(bound), 1) << "round " << i;
        EXPECT_EQ(game.pong.poll(), 0);  // the wait consumed the signal
    }
    EXPECT_EQ(partner.join(bound), 1);
}

Cond_value wait_without_limit(void* data)
{
    return static_cast<Sync_event*>(data)->wait(0) != 0 ? 1 : 2;
}

TEST(Sync_objects, EventWaitOfZeroWaitsUntilSet)
{
    Sync_event event(nullptr);
    EXPECT_EQ(event.poll(), 0);
    Thread_context waiter(false);
    ASSERT_EQ(waiter.start(wait_without_limit, &event, nullptr, 0), 1);
    EXPECT_EQ(waiter.join(absence), 0);
    event.set();
    EXPECT_EQ(waiter.join(bound), 1);
    EXPECT_EQ(event.poll(), 0);
}

TEST(Sync_objects, NamedObjectsAreShared)
{
    Sync_event a(u"LumoraThreadsTest");
    Sync_event b(u"LumoraThreadsTest");
    ASSERT_NE(a.handle(), nullptr);
    ASSERT_NE(b.handle(), nullptr);
    EXPECT_EQ(a.set(), 1);
    EXPECT_EQ(b.poll(), 1);
    EXPECT_EQ(a.poll(), 0);  // one signal, consumed once

    Sync_mutex first(u"LumoraThreadsTest.lock");
    Sync_mutex second(u"LumoraThreadsTest.lock");
    EXPECT_EQ(first.lock(0), 1);
    struct Probe {
        Sync_mutex* mutex;
        int result = -1;
    } probe{&second};
    Thread_context other(false);
    ASSERT_EQ(other.start(
                  [](void* data) -> Cond_value {
                      auto* p = static_cast<Probe*>(data);
                      p->result = p->mutex->lock(0);  // held elsewhere: returns at once
                      return 1;
                  },
                  &probe, nullptr, 0),
              1);
    EXPECT_EQ(other.join(bound), 1);
    EXPECT_EQ(probe.result, 0);
    EXPECT_EQ(first.unlock(), 1);
    EXPECT_EQ(second.lock(0), 1);
    EXPECT_EQ(second.unlock(), 1);
}

TEST(Sync_objects, AbandonedMutexIsAcquiredByTheNextLock)
{
    Sync_mutex mutex(nullptr);
    Thread_context leaver(false);
    ASSERT_EQ(leaver.start([](void* data) -> Cond_value { return static_cast<Sync_mutex*>(data)->lock(bound); }, &mutex,
                           nullptr, 0),
              1);
    ASSERT_EQ(leaver.join(bound), 1);
    EXPECT_EQ(mutex.lock(0), 1);
    EXPECT_EQ(mutex.unlock(), 1);
    EXPECT_EQ(mutex.unlock(), 0);  // not held any more
}

TEST(Sync_objects, ClosedObjectsReportFailure)
{
    Sync_event event(nullptr);
    event.close();
    event.close();
    EXPECT_EQ(event.set(), 0);
    EXPECT_EQ(event.poll(), 0);
    Sync_mutex mutex(nullptr);
    mutex.close();
    EXPECT_EQ(mutex.lock(0), 0);
    EXPECT_EQ(mutex.unlock(), 0);
}

}  // namespace
