// Hidden windows and posted messages: posting from any thread, delivery in order on the thread that
// pumps, and nothing delivered to a window that is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "win/kernel.h"
#include "win/window.h"

namespace {

// Window messages travel from PostMessageW through the queue to pump, whose dispatch calls
// record_proc, which appends what it received to the shared list delivered. The fixture empties
// the queue and that list and registers the window class before each test, then destroys the
// remaining windows and unregisters the class. Tests post from their own or another thread, pump,
// and compare the list with what they sent.
struct Delivered {
    win::HWND window;
    win::UINT message;
    win::WPARAM wparam;
    win::LPARAM lparam;
    std::thread::id thread;
};
// Global because a window procedure is a plain function with no object of its own. It has no lock:
// the posting threads leave it alone, and the tests read it on the thread that pumps.
std::vector<Delivered> delivered;

win::LRESULT record_proc(win::HWND window, win::UINT message, win::WPARAM wparam, win::LPARAM lparam)
{
    delivered.push_back(Delivered{window, message, wparam, lparam, std::this_thread::get_id()});
    // An answer derived from the message lets a test tie the result of a dispatch to it: 41 gives
    // 42.
    return static_cast<win::LRESULT>(wparam) + 1;
}

// Delivers every queued message; how many there were.
int pump()
{
    int count = 0;
    win::MSG message{};
    while (win::PeekMessageW(&message, nullptr, 0, 0, win::PM_REMOVE) != 0) {
        win::DispatchMessageW(&message);
        // Counts messages taken from the queue, not deliveries, so one addressed to a destroyed
        // window still counts.
        ++count;
    }
    return count;
}

class Window_messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pumping comes before clearing, since dispatching a leftover message could itself add to
        // the list.
        pump();
        delivered.clear();
        win::WNDCLASSW window_class{win::CS_HREDRAW | win::CS_VREDRAW, record_proc, nullptr, u"Test Window Class"};
        ASSERT_NE(win::RegisterClassW(&window_class), 0);
    }
    void TearDown() override
    {
        // Windows go first, because a class that still has windows cannot be unregistered.
        for (win::HWND window : made) win::DestroyWindow(window);
        EXPECT_NE(win::UnregisterClassW(u"Test Window Class", nullptr), 0);
    }
    win::HWND make()
    {
        // The name differs in case from the registered one, so every window made here also checks
        // that class lookup ignores case.
        win::HWND window = win::CreateWindowExW(0, u"test window class", u"", win::WS_OVERLAPPEDWINDOW,
                                                win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT,
                                                win::CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        if (window != nullptr) made.push_back(window);
        return window;
    }
    std::vector<win::HWND> made;
};

TEST_F(Window_messages, PostedFromOtherThreadsAreDeliveredInOrderOnThePumpingThread)
{
    win::HWND window = make();
    ASSERT_NE(window, nullptr);
    std::thread poster([&] {
        for (win::WPARAM i = 0; i < 3; ++i) EXPECT_NE(win::PostMessageW(window, win::WM_USER, i, -7), 0);
    });
    // Joining before the pump guarantees that all three messages are queued, which makes the exact
    // count below reliable.
    poster.join();
    EXPECT_TRUE(delivered.empty());  // nothing runs until the loop pumps
    EXPECT_EQ(pump(), 3);
    ASSERT_EQ(delivered.size(), 3U);
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(delivered[i].window, window);
        EXPECT_EQ(delivered[i].message, win::WM_USER);
        EXPECT_EQ(delivered[i].wparam, i);
        EXPECT_EQ(delivered[i].lparam, -7);
        EXPECT_EQ(delivered[i].thread, std::this_thread::get_id());
    }
}

TEST_F(Window_messages, PeekWithoutRemovingLeavesTheMessageAndDispatchAnswersTheProcedure)
{
    win::HWND window = make();
    ASSERT_NE(win::PostMessageW(window, win::WM_USER, 41, 0), 0);
    win::MSG message{};
    ASSERT_NE(win::PeekMessageW(&message, nullptr, 0, 0, win::PM_NOREMOVE), 0);
    // The peeked copy is dispatched while the original stays queued, so pump delivers it again and
    // one post yields two records.
    EXPECT_EQ(win::DispatchMessageW(&message), 42);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(delivered.size(), 2U);
}

TEST_F(Window_messages, AWindowThatIsGoneReceivesNothing)
{
    win::HWND window = make();
    ASSERT_NE(win::PostMessageW(window, win::WM_USER, 1, 0), 0);
    ASSERT_NE(win::DestroyWindow(window), 0);
    // The window is already destroyed, so TearDown must not try to destroy it again.
    made.clear();
    EXPECT_EQ(pump(), 1);  // taken from the queue, but dropped
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(win::IsWindow(window), 0);
    EXPECT_EQ(win::PostMessageW(window, win::WM_USER, 2, 0), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(win::DestroyWindow(window), 0);
    // A new window never takes the old one's handle.
    EXPECT_NE(make(), window);
}

// The loop's wait between messages: it ends once a message waits (at once when one waits already,
// when another thread posts one meanwhile), or when its time is up with none.
TEST_F(Window_messages, TheWaitEndsWithAPostedMessageOrItsTime)
{
    win::HWND window = make();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, 0, win::QS_ALLPOSTMESSAGE), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, 20, win::QS_POSTMESSAGE), win::WAIT_TIMEOUT);
    ASSERT_NE(win::PostMessageW(window, win::WM_USER, 1, 0), 0);
    // With no time limit, only the message already queued can end this wait. The wait leaves it
    // there for the pump below.
    EXPECT_EQ(win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, win::INFINITE, win::QS_ALLPOSTMESSAGE),
              win::WAIT_OBJECT_0);
    EXPECT_EQ(pump(), 1);

    // A wait far longer than the test may take ends with the message another thread posts.
    const auto start = std::chrono::steady_clock::now();
    std::thread poster([&] {
        // The delay gives the main thread time to be inside its wait when the message arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_NE(win::PostMessageW(window, win::WM_USER, 2, 0), 0);
    });
    EXPECT_EQ(win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, 600000, win::QS_ALLPOSTMESSAGE),
              win::WAIT_OBJECT_0);
    poster.join();
    // The wait allows 600000 ms, ten minutes, so finishing within one minute shows that the
    // message ended it and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
    EXPECT_EQ(pump(), 1);
    ASSERT_EQ(delivered.size(), 2U);
    // Index 1, because the record of the message pumped earlier in this test is still at index 0.
    EXPECT_EQ(delivered[1].wparam, 2U);

    // Handles to wait on, or input of other kinds, are not waited for here.
    win::HANDLE handle = nullptr;
    EXPECT_EQ(win::MsgWaitForMultipleObjects(1, &handle, win::FALSE, 0, win::QS_ALLPOSTMESSAGE), win::WAIT_FAILED);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::MsgWaitForMultipleObjects(0, nullptr, win::TRUE, 0, win::QS_ALLPOSTMESSAGE), win::WAIT_FAILED);
    EXPECT_EQ(win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, 0, 0x04FF), win::WAIT_FAILED);
}

TEST_F(Window_messages, ClassErrors)
{
    win::WNDCLASSW same{0, record_proc, nullptr, u"TEST WINDOW CLASS"};
    EXPECT_EQ(win::RegisterClassW(&same), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_CLASS_ALREADY_EXISTS);
    win::WNDCLASSW no_proc{0, nullptr, nullptr, u"Other"};
    EXPECT_EQ(win::RegisterClassW(&no_proc), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::CreateWindowExW(0, u"No Such Class", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_CANNOT_FIND_WND_CLASS);
    // A live window is needed for the refused unregistration below, and its handle serves the
    // filtered peek at the end.
    ASSERT_NE(make(), nullptr);
    EXPECT_EQ(win::UnregisterClassW(u"Test Window Class", nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_CLASS_HAS_WINDOWS);
    EXPECT_EQ(win::UnregisterClassW(u"No Such Class", nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_CLASS_DOES_NOT_EXIST);
    win::MSG message{};
    // A result of 0 also means an empty queue, so only the last error shows that filtering by
    // window was refused.
    EXPECT_EQ(win::PeekMessageW(&message, made.front(), 0, 0, win::PM_REMOVE), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

}  // namespace
