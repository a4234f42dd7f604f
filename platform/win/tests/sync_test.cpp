// Synchronisation stand-ins with real threads. Every wait is bounded (a failing test ends instead of
// hanging) and no test sleeps to order threads: they hand over through events. A short time-out is
// used only to show that something does not happen.
#include "win/sync.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win/security.h"

namespace {

using namespace win;

// Used where the event has to arrive. Reaching this limit makes the wait return WAIT_TIMEOUT, so a
// lost signal shows up as a failed check.
constexpr DWORD bound = 10000;  // ms: far beyond what any step takes
// Used where the event must not arrive. The full time is spent on each passing run, so a larger
// value slows the tests down.
constexpr DWORD absence = 50;   // ms: long enough to see a wrong wake-up in practice

// Closes a handle at the end of a scope.
class Handle {
public:
    // Takes over the handle, which must not be closed elsewhere. A null from a failed create call
    // is accepted, so a test can build the object first and check get() afterwards.
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    // Not copyable, because two owners would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Runs a lambda on a CreateThread thread.
template <class Body>
HANDLE start_thread(Body* body, DWORD flags = 0)
{
    // A lambda without captures converts to the plain function pointer CreateThread wants, and the
    // body travels as its raw argument. Only the address is passed, so the body and whatever it
    // captures by reference have to stay alive until the thread has ended. The body's return value
    // becomes the exit code.
    return CreateThread(
        nullptr, 0, [](void* raw) -> DWORD { return (*static_cast<Body*>(raw))(); }, body, flags, nullptr);
}

TEST(Sync, EventPingPongBetweenTwoThreads)
{
    // Both events are auto-reset (second argument FALSE) and start unset. Each successful wait
    // uses up its signal, so no round can pass on a signal left over from the round before.
    Handle ping(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle pong(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    constexpr int rounds = 2000;
    int seen = 0;  // written by each side only while the other waits
    auto partner = [&]() -> DWORD {
        for (int i = 0; i < rounds; ++i) {
            // A time-out ends the partner with code 1, which the exit code check at the end of the
            // test would show.
            if (WaitForSingleObject(ping.get(), bound) != WAIT_OBJECT_0) {
                return 1;
            }
            // Counted before pong is signalled. The other order would let the main thread read the
            // counter while it is being written.
            ++seen;
            SetEvent(pong.get());
        }
        return 0;
    };
    Handle thread(start_thread(&partner));
    ASSERT_NE(thread.get(), nullptr);
    for (int i = 0; i < rounds; ++i) {
        ASSERT_TRUE(SetEvent(ping.get()));
        ASSERT_EQ(WaitForSingleObject(pong.get(), bound), WAIT_OBJECT_0) << "round " << i;
        // One signal gives exactly one pass through the partner's loop: after round 0 the counter
        // is 1, after round 1 it is 2. A signal counted twice would break this at once.
        ASSERT_EQ(seen, i + 1);
    }
    ASSERT_EQ(WaitForSingleObject(thread.get(), bound), WAIT_OBJECT_0);
    // Starts with a value other than 0, so a call that writes nothing cannot look like a clean
    // exit.
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 0U);
}

TEST(Sync, AutoResetReleasesOneWaiterPerSignal)
{
    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle woke(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> released{0};
    auto waiter = [&]() -> DWORD {
        if (WaitForSingleObject(event.get(), bound) != WAIT_OBJECT_0) {
            return 1;
        }
        // Raised before woke is set, so that the main thread finds the new count once its wait on
        // woke returns.
        ++released;
        SetEvent(woke.get());
        return 0;
    };
    constexpr int waiters = 3;
    std::vector<HANDLE> threads;
    for (int i = 0; i < waiters; ++i) {
        threads.push_back(start_thread(&waiter));
        ASSERT_NE(threads.back(), nullptr);
    }
    // A waiter need not have reached its wait when the signal comes. The event stays set until
    // some thread takes it, so a late start loses nothing.
    for (int signal = 1; signal <= waiters; ++signal) {
        ASSERT_TRUE(SetEvent(event.get()));
        ASSERT_EQ(WaitForSingleObject(woke.get(), bound), WAIT_OBJECT_0);
        // The wait above emptied woke again. A further signal within this time could only come
        // from a second waiter let through by the same SetEvent.
        EXPECT_EQ(WaitForSingleObject(woke.get(), absence), WAIT_TIMEOUT) << "a second waiter woke";
        EXPECT_EQ(released.load(), signal);
    }
    // The waiters use locals of this test, so they have to end before it returns. With wait-all,
    // WAIT_OBJECT_0 means that every one of the three threads has ended.
    EXPECT_EQ(WaitForMultipleObjects(waiters, threads.data(), TRUE, bound), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);  // every signal was consumed
    for (HANDLE thread : threads) {
        CloseHandle(thread);
    }
}

TEST(Sync, ManualResetReleasesAllAndStaysSet)
{
    // The second argument TRUE makes this a manual-reset event, which a successful wait does not
    // clear.
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto waiter = [&]() -> DWORD { return WaitForSingleObject(event.get(), bound) == WAIT_OBJECT_0 ? 0 : 1; };
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(start_thread(&waiter));
    }
    // Some threads may not be waiting yet. They still get through, because the event stays set for
    // those that come later.
    ASSERT_TRUE(SetEvent(event.get()));
    ASSERT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, bound), WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        DWORD code = STILL_ACTIVE;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 0U);
        CloseHandle(thread);
    }
    // A time-out of 0 only looks at the state. Asking twice shows that the first successful wait
    // left the event set, where an auto-reset event would fail the second.
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(event.get()));
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

TEST(Sync, CriticalSectionIsRecursiveAndExclusive)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    long counter = 0;  // plain: the section alone keeps the increments apart
    auto worker = [&]() -> DWORD {
        for (int i = 0; i < 5000; ++i) {
            EnterCriticalSection(&section);
            // The same thread enters again while it is inside. Without recursion it would block on
            // itself here and the wait for the workers would time out.
            EnterCriticalSection(&section);
            ++counter;
            LeaveCriticalSection(&section);
            // Still inside after the inner leave. If that leave gave up the section altogether,
            // this increment would race with the other workers and updates could get lost.
            ++counter;
            LeaveCriticalSection(&section);
        }
        return 0;
    };
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(start_thread(&worker));
    }
    ASSERT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, bound), WAIT_OBJECT_0);
    // Four workers, 5000 rounds, two increments a round: 40000. A lost update makes the total
    // smaller.
    EXPECT_EQ(counter, 4 * 5000 * 2);
    for (HANDLE thread : threads) {
        CloseHandle(thread);
    }

    // Held twice here: another thread gets in only after both leaves, and its stray Leave changes
    // nothing.
    Handle entered(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    auto intruder = [&]() -> DWORD {
        // This thread does not own the section. If its leave were counted, the depth would drop
        // from 2 to 1, the main thread's first leave would free the section, and the second check
        // for absence below would see entered set.
        LeaveCriticalSection(&section);
        EnterCriticalSection(&section);
        SetEvent(entered.get());
        LeaveCriticalSection(&section);
        return 0;
    };
    Handle thread(start_thread(&intruder));
    EXPECT_EQ(WaitForSingleObject(entered.get(), absence), WAIT_TIMEOUT);
    // Depth goes from 2 to 1, so the intruder stays outside.
    LeaveCriticalSection(&section);
    EXPECT_EQ(WaitForSingleObject(entered.get(), absence), WAIT_TIMEOUT);
    LeaveCriticalSection(&section);
    EXPECT_EQ(WaitForSingleObject(entered.get(), bound), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread.get(), bound), WAIT_OBJECT_0);
    // Comes after the wait for the intruder, which still has to leave the section after it has set
    // entered.
    DeleteCriticalSection(&section);
}

TEST(Sync, MutexOwnershipRecursionAndRelease)
{
    // TRUE makes the creating thread the owner at once, with a count of 1. The wait below raises
    // it to 2, which is why two releases succeed further down and the third is refused.
    Handle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_NE(mutex.get(), nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);  // the owner takes it again

    DWORD other_result = 0;
    DWORD other_error = 0;
    auto other = [&]() -> DWORD {
        other_result = WaitForSingleObject(mutex.get(), 0);
        // The last error belongs to the calling thread, so it is cleared and read back inside this
        // lambda. The main thread could not see it.
        SetLastError(0);
        // Packs two answers into one value. WAIT_TIMEOUT is 0x102, so a release that succeeded
        // would give 0x10102 and fail the comparison below.
        other_result |= ReleaseMutex(mutex.get()) ? 0x10000U : 0U;
        other_error = GetLastError();
        return 0;
    };
    Handle thread(start_thread(&other));
    ASSERT_EQ(WaitForSingleObject(thread.get(), bound), WAIT_OBJECT_0);
    EXPECT_EQ(other_result, WAIT_TIMEOUT);  // not acquired, and not released by a stranger
    EXPECT_EQ(other_error, ERROR_NOT_OWNER);

    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(Sync, MutexLeftByAnEndedThreadIsAbandoned)
{
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    auto leaver = [&]() -> DWORD {
        WaitForSingleObject(mutex.get(), bound);
        WaitForSingleObject(mutex.get(), bound);  // held twice, released never
        return 0;
    };
    Handle thread(start_thread(&leaver));
    ASSERT_EQ(WaitForSingleObject(thread.get(), bound), WAIT_OBJECT_0);
    // An abandoned wait still hands over the mutex, so it has to be released like any other.
    EXPECT_EQ(WaitForSingleObject(mutex.get(), bound), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex.get()));  // owned once, by us
    // The ended thread had a count of 2, but the new owner starts at 1. If the old count were
    // carried over, this second release would succeed.
    EXPECT_FALSE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);  // abandonment is reported once
    EXPECT_TRUE(ReleaseMutex(mutex.get()));

    // A thread not made by CreateThread abandons its mutexes when it ends too.
    std::thread([&] { WaitForSingleObject(mutex.get(), bound); }).join();
    // Waits with time-out 0, so the mutex must already be marked as abandoned when join returns.
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
}

TEST(Sync, NamedObjectsAreSharedWithinTheProcess)
{
    // An arbitrary old error. Creating a new named object has to overwrite it with ERROR_SUCCESS,
    // because callers tell new from existing by the last error alone.
    SetLastError(123);
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"Global\\LumoraTestEvent");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Asks for an auto-reset event that starts set, while the existing one is manual-reset and
    // unset. The checks below tell which of the two came back.
    HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"Global\\LumoraTestEvent");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Two handles to one object. Each needs its own CloseHandle, and the object lasts until both
    // are closed.
    EXPECT_NE(first, second);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);  // the existing state, not the new arguments
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    // The same name in the session's own namespace is another object; "Local\" is the bare name.
    Handle local(CreateEventW(nullptr, TRUE, FALSE, u"LumoraTestEvent"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    Handle local_again(CreateEventW(nullptr, TRUE, FALSE, u"Local\\LumoraTestEvent"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    SetLastError(0);
    // Events and mutexes share one set of names, so a name held by an event cannot become a mutex.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Global\\LumoraTestEvent"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    CloseHandle(first);
    CloseHandle(second);
    Handle fresh(CreateEventW(nullptr, TRUE, FALSE, u"Global\\LumoraTestEvent"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // the name went with its last handle
    // The old event was left set. Finding this one unset shows that it is a new object and not the
    // old one found again.
    EXPECT_EQ(WaitForSingleObject(fresh.get(), 0), WAIT_TIMEOUT);

    // After the prefix a name must not contain another backslash.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Global\\a\\b"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // 261 characters, one more than MAX_PATH.
    const std::u16string long_name(MAX_PATH + 1, u'n');
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, long_name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST(Sync, WaitForMultipleObjectsTakesAllOrTheFirst)
{
    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    Handle manual(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    // The position in the array decides the answer of a wait-any: the event is WAIT_OBJECT_0, the
    // mutex WAIT_OBJECT_0 + 1.
    HANDLE both[] = {event.get(), mutex.get()};

    // Mutex free, event not set: a wait-all takes neither, a wait-any takes the mutex.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    // Also proves that the timed-out wait-all took nothing. Had it kept the mutex, the count would
    // have been 2 after the wait-any and this second release would succeed.
    EXPECT_FALSE(ReleaseMutex(mutex.get()));

    SetEvent(event.get());
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);  // consumed by the wait-all
    EXPECT_TRUE(ReleaseMutex(mutex.get()));

    HANDLE first_set[] = {manual.get(), event.get()};
    // Only the manual event is set here, since the wait-all above used up the other one. Its index
    // 0 is the answer.
    EXPECT_EQ(WaitForMultipleObjects(2, first_set, FALSE, 0), WAIT_OBJECT_0);

    int not_a_handle = 0;
    // The second entry is an address that no create call returned. One bad entry fails the wait as
    // a whole, and the unset event before it does not turn the answer into a time-out.
    HANDLE bad[] = {event.get(), &not_a_handle};
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Naming the same object twice is refused for a wait-all.
    HANDLE twice[] = {event.get(), event.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The count has to lie between 1 and MAXIMUM_WAIT_OBJECTS. The array has just two entries, so
    // the larger count below must be refused before the entries are read.
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, both, FALSE, 0), WAIT_FAILED);
}

TEST(Sync, WaitTimesOutAfterItsTime)
{
    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const DWORD before = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(event.get(), 30), WAIT_TIMEOUT);
    // The unsigned difference stays right even if the tick count wraps to 0 between the two
    // readings.
    EXPECT_GE(GetTickCount() - before, 30U);
}

TEST(Sync, SuspendedThreadRunsOnlyAfterResume)
{
    std::atomic<bool> ran{false};
    // Not atomic: it is read after the wait for the thread's end, when nobody writes it any more.
    DWORD id_inside = 0;
    auto body = [&]() -> DWORD {
        ran = true;
        id_inside = GetCurrentThreadId();
        return 0x2A;
    };
    DWORD id = 0;
    // Calls CreateThread directly because start_thread does not hand out the thread id.
    Handle thread(CreateThread(
        nullptr, 0, [](void* raw) -> DWORD { return (*static_cast<decltype(body)*>(raw))(); }, &body, CREATE_SUSPENDED,
        &id));
    ASSERT_NE(thread.get(), nullptr);
    EXPECT_NE(id, 0U);
    EXPECT_NE(id, GetCurrentThreadId());

    // A suspended thread counts as running: its handle is not signalled and its exit code is
    // STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_FALSE(ran.load());

    EXPECT_TRUE(SetThreadPriority(thread.get(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(thread.get()), THREAD_PRIORITY_HIGHEST);
    SetLastError(0);
    // 3 lies just above THREAD_PRIORITY_HIGHEST, which is 2, and is not a valid level. The refused
    // call must leave the earlier priority in place.
    EXPECT_FALSE(SetThreadPriority(thread.get(), 3));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRIORITY);
    EXPECT_EQ(GetThreadPriority(thread.get()), THREAD_PRIORITY_HIGHEST);

    // Returns the suspend count from before the call: 1 means this call set the thread going. For
    // the ended thread further down the answer is 0.
    EXPECT_EQ(ResumeThread(thread.get()), 1U);
    ASSERT_EQ(WaitForSingleObject(thread.get(), bound), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(id_inside, id);
    EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, 0x2AU);
    EXPECT_EQ(ResumeThread(thread.get()), 0U);

    // No safe way to end another thread: refused, and said so.
    SetLastError(0);
    EXPECT_FALSE(TerminateThread(thread.get(), 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // ResumeThread returns a count, so failure is the largest DWORD and not 0. An event is a valid
    // handle but of the wrong kind.
    EXPECT_EQ(ResumeThread(event.get()), 0xFFFFFFFFU);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetThreadPriority(event.get()), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Sync, DuplicateHandleOutlivesTheOriginal)
{
    HANDLE original = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    // Both handles lead to one event. DUPLICATE_SAME_ACCESS copies the access rights, so the
    // access argument 0 has no effect.
    ASSERT_TRUE(
        DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_TRUE(CloseHandle(original));
    // The closed handle is refused although the event itself lives on through the copy.
    EXPECT_FALSE(SetEvent(original));
    EXPECT_TRUE(SetEvent(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Sync, ThreadNameFollowsTheDebuggerConvention)
{
    std::string seen;
    auto body = [&]() -> DWORD {
        // "Prüfung" in Windows-1252, then more than the 15 bytes the system keeps.
        const char name[] =
            "Pr\xFC"
            "fung des Tiles";
        // The four values are the record type, the address of the name, the thread (0xFFFFFFFF for
        // the calling one) and flags.
        const ULONG_PTR arguments[4] = {THREAD_NAME_INFO_TYPE, reinterpret_cast<ULONG_PTR>(name), 0xFFFFFFFF, 0};
        // Must return normally. The exception is taken as a request to rename the thread, and the
        // lines below still have to run.
        RaiseException(MS_VC_THREAD_NAME_EXCEPTION, 0, 4, arguments);
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seen = buffer;
        return 0;
    };
    Handle thread(start_thread(&body));
    ASSERT_EQ(WaitForSingleObject(thread.get(), bound), WAIT_OBJECT_0);
    // The FC byte becomes two bytes in UTF-8, so 2 + 2 + 11 bytes fill the limit of 15 and "les"
    // is cut off. The literals are split because the f that follows would be read as another hex
    // digit.
    EXPECT_EQ(seen,
              "Pr\xC3\xBC"
              "fung des Ti");  // UTF-8, 15 bytes
}

TEST(Sync, InterlockedCountersWrapLikeWindows)
{
    std::atomic<LONG> counter{INT_MAX};
    // The new value is returned, not the old one. One step past INT_MAX gives INT_MIN, and the
    // step back returns to INT_MAX.
    EXPECT_EQ(InterlockedIncrement(&counter), INT_MIN);
    EXPECT_EQ(InterlockedDecrement(&counter), INT_MAX);
    counter = 0;
    auto worker = [&]() -> DWORD {
        for (int i = 0; i < 10000; ++i) {
            InterlockedIncrement(&counter);
        }
        return 0;
    };
    HANDLE threads[4];
    // By reference, so that the handles land in the array the wait below reads.
    for (HANDLE& thread : threads) {
        thread = start_thread(&worker);
    }
    ASSERT_EQ(WaitForMultipleObjects(4, threads, TRUE, bound), WAIT_OBJECT_0);
    EXPECT_EQ(counter.load(), 40000);
    for (HANDLE thread : threads) {
        CloseHandle(thread);
    }
}

}  // namespace
