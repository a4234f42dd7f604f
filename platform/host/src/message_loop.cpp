// The user-interface loop's delivery of posted window messages: window procedures of the plug-in run
// here, on the thread that drives the viewer, one message at a time.
#include <chrono>
#include <ostream>

#include "viewer_internal.h"
#include "win/window.h"

namespace host {

namespace {

// Delivers what is queued now; how many messages there were.
int deliver_queued()
{
    int count = 0;
    win::MSG message{};
    while (win::PeekMessageW(&message, nullptr, 0, 0, win::PM_REMOVE) != 0) {
        ++count;
        try {
            win::DispatchMessageW(&message);
        } catch (const Host_error& e) {
            *state().err << "lumora-host: viewer error " << e.code << " escaped a window procedure\n";
        } catch (const std::bad_alloc&) {
            note_storage_refused();
            *state().err << "lumora-host: out of memory in a window procedure\n";
        } catch (const std::exception& e) {
            *state().err << "lumora-host: a window procedure failed: " << e.what() << '\n';
        } catch (...) {
            *state().err << "lumora-host: a window procedure failed\n";
        }
    }
    return count;
}

}  // namespace

void deliver_posted_messages(std::uint32_t milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        deliver_queued();
        const auto now = Clock::now();
        if (now >= deadline) return;
        // Between messages the loop sleeps until the next is posted or the time is up (the rest of it
        // in whole milliseconds, rounded up), and delivers what waits once more at the end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, static_cast<win::DWORD>(left.count()),
                                       win::QS_ALLPOSTMESSAGE);
    }
}

}  // namespace host
