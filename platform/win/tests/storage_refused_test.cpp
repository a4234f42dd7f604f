// The stand-ins when storage runs out. This test program's allocator (tests/support/replaced_allocator.h)
// refuses the requests a test arms, counted from then on over every thread; without a new-handler a
// refusal raises std::bad_alloc. Whatever a refusal does to a call, it never leaves a lock taken, a
// handle half made, a wait that cannot wait, or a path taken for one that is not there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "tests/support/replaced_allocator.h"
#include "tests/support/temp_folder.h"
#include "win/files.h"
#include "win/sync.h"
#include "win/window.h"

namespace storage_refused_test {

std::atomic<long> requests_counted{0};
std::atomic<long> first_refused{0};  // 0: nothing refused
std::atomic<long> last_refused{0};
std::atomic<bool> refusal_happened{false};

}  // namespace storage_refused_test

void* test_allocator::allocate(std::size_t size)
{
    using namespace storage_refused_test;
    const long first = first_refused.load();
    if (first != 0) {
        const long n = requests_counted.fetch_add(1) + 1;
        if (n >= first && n <= last_refused.load()) {
            refusal_happened.store(true);
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

namespace storage_refused_test {

using namespace win;

constexpr DWORD refusal_bound = 10000;  // ms

// While it lives, requests `first` to `last` from now on are refused.
class Refusing {
public:
    Refusing(long first, long last) noexcept
    {
        first_refused.store(0);
        refusal_happened.store(false);
        requests_counted.store(0);
        last_refused.store(last);
        first_refused.store(first);
    }
    ~Refusing() { first_refused.store(0); }
    Refusing(const Refusing&) = delete;
    Refusing& operator=(const Refusing&) = delete;
};

// The call made with the n-th request refused, for every n up to the first that the call no longer
// reaches; `check` judges each call.
template <class Call>
void refuse_each_request(Call call)
{
    for (long n = 1;; ++n) {
        SCOPED_TRACE("request " + std::to_string(n) + " refused");
        bool reached = false;
        {
            const Refusing refusing(n, n);
            call();
            reached = refusal_happened.load();
        }
        if (!reached) return;
    }
}

// A handle refused for want of storage leaves nothing half made: the registry's lock is free (a
// handle destroyed while it was held would hang the thread), the name is taken only by a live
// event, and the next creation works. Run in a child whose every step is bounded by an alarm.
TEST(Storage_refused, AnEventThatCouldNotBeMadeLeavesNothingBehind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        ::alarm(refusal_bound / 1000);
        std::string problems;
        // A new event without a name and with one, and one opened by the name of a live event.
        HANDLE live = CreateEventW(nullptr, TRUE, FALSE, u"Local\\storage live");
        const struct {
            const char16_t* name;
            DWORD after;  // a wait on the event made again afterwards
        } cases[] = {
            {nullptr, WAIT_TIMEOUT}, {u"Local\\storage new", WAIT_TIMEOUT}, {u"Local\\storage live", WAIT_OBJECT_0}};
        for (const auto& c : cases) {
            refuse_each_request([&] {
                HANDLE event = nullptr;
                try {
                    event = CreateEventW(nullptr, TRUE, FALSE, c.name);
                } catch (const std::bad_alloc&) {
                }
                if (event == nullptr) return;
                if (SetEvent(event) == FALSE || WaitForSingleObject(event, 0) != WAIT_OBJECT_0) {
                    problems += "an event made under refusal does not work\n";
                }
                CloseHandle(event);
            });
            HANDLE again = CreateEventW(nullptr, TRUE, FALSE, c.name);
            if (again == nullptr || WaitForSingleObject(again, 0) != c.after) {
                problems += "no working event after the refusals\n";
            }
            CloseHandle(again);
        }
        CloseHandle(live);
        std::fputs(problems.c_str(), stderr);
        std::_Exit(problems.empty() ? 0 : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// A wait asks for no storage: a thread that ran out can still wait for its work or the word to stop.
TEST(Storage_refused, WaitsAskForNoStorage)
{
    HANDLE events[3];
    for (HANDLE& event : events) event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    {
        const Refusing refusing(1, LONG_MAX);
        EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, refusal_bound), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(events[1], refusal_bound), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0);
        EXPECT_FALSE(refusal_happened.load());
    }
    for (HANDLE event : events) CloseHandle(event);
}

LRESULT ignoring_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// A message the queue has no room for is refused with ERROR_NOT_ENOUGH_MEMORY, never an exception:
// the tile worker posts from its own thread.
TEST(Storage_refused, APostTheQueueHasNoRoomForIsRefused)
{
    WNDCLASSW window_class{CS_HREDRAW | CS_VREDRAW, ignoring_proc, nullptr, u"Storage refused class"};
    ASSERT_NE(RegisterClassW(&window_class), 0);
    HWND window = CreateWindowExW(0, u"Storage refused class", u"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    int refused = 0;
    {
        const Refusing refusing(1, LONG_MAX);
        for (int i = 0; i < 1000; ++i) {
            try {
                if (PostMessageW(window, WM_USER, 0, 0) == FALSE) {
                    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
                    ++refused;
                }
            } catch (...) {
                ADD_FAILURE() << "an exception left PostMessageW";
                break;
            }
        }
    }
    EXPECT_GT(refused, 0);
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
    }
    DestroyWindow(window);
    EXPECT_NE(UnregisterClassW(u"Storage refused class", nullptr), 0);
}

// Where a path leads, with storage refused on the way: the answer given with storage to spare, or
// std::bad_alloc, or ERROR_NOT_ENOUGH_MEMORY; never a path taken for one that is not there, which
// would drop a tile as missing.
TEST(Storage_refused, WhereAPathLeadsIsNeverNotFoundForWantOfStorage)
{
    const Temp_drive drive('S');
    drive.write("one/x.txt", "x");
    refuse_each_request([&] {
        BOOL inside = 7;
        try {
            if (final_path_within(u"S:\\one\\x.txt", u"S:\\one", &inside) != FALSE) {
                EXPECT_EQ(inside, TRUE);
            } else {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
            }
        } catch (const std::bad_alloc&) {
        }
    });
}

// The last look at a file a program holds runs where nothing may be raised (a send's, inside the
// Internet services): storage refused in the path's resolution or in the holder's look is an answer,
// ERROR_NOT_ENOUGH_MEMORY, never an exception, and never the file found changed.
TEST(Storage_refused, ALookAtAHeldFileAnswersWhenStorageRunsOut)
{
    const Temp_drive drive('H');
    drive.write("held/proof.pdf", "%PDF-");
    set_held_file_claim([](const std::string& posix_path, const Attribute_change&) -> std::optional<BOOL> {
        // The holder's own look takes storage too.
        const std::string known = posix_path + " as known";
        return known.empty() ? FALSE : TRUE;
    });
    int short_of_storage = 0;
    refuse_each_request([&] {
        BOOL answer = TRUE;
        EXPECT_NO_THROW(answer = held_file_is_as_known(u"H:\\held\\proof.pdf"));
        if (answer == FALSE) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
            ++short_of_storage;
        }
    });
    set_held_file_claim({});
    EXPECT_GT(short_of_storage, 0);
}

}  // namespace storage_refused_test
