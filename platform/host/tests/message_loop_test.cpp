// The viewer's user-interface loop: messages posted to a window from another thread reach its
// procedure when the viewer pumps, on the pumping thread, and not before.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "host/viewer.h"
#include "win/window.h"

namespace {

std::vector<std::thread::id> ran_on;

win::LRESULT count_proc(win::HWND, win::UINT message, win::WPARAM, win::LPARAM)
{
    if (message == win::WM_USER) ran_on.push_back(std::this_thread::get_id());
    return 0;
}

TEST(Message_loop, PumpDeliversPostedMessagesOnTheViewersThread)
{
    std::ostringstream out;
    std::ostringstream err;
    host::Viewer viewer({}, out, err);
    ran_on.clear();
    win::WNDCLASSW window_class{0, count_proc, nullptr, u"Loop Test"};
    ASSERT_NE(win::RegisterClassW(&window_class), 0);
    win::HWND window = win::CreateWindowExW(0, u"Loop Test", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    std::thread worker([&] {
        win::PostMessageW(window, win::WM_USER, 0, 0);
        win::PostMessageW(window, win::WM_USER, 0, 0);
    });
    worker.join();
    EXPECT_TRUE(ran_on.empty());
    viewer.pump(0);
    ASSERT_EQ(ran_on.size(), 2U);
    EXPECT_EQ(ran_on[0], std::this_thread::get_id());

    // A longer pump keeps delivering what arrives meanwhile.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        win::PostMessageW(window, win::WM_USER, 0, 0);
    });
    viewer.pump(500);
    late.join();
    EXPECT_EQ(ran_on.size(), 3U);

    win::DestroyWindow(window);
    win::UnregisterClassW(u"Loop Test", nullptr);
    EXPECT_TRUE(err.str().empty()) << err.str();
}

}  // namespace
