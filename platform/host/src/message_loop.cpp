// The user-interface loop's delivery of posted window messages: window procedures of the plug-in run
// here, on the thread that drives the viewer, one message at a time.
#include <chrono>
#include <ostream>
#include <thread>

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        if (deliver_queued() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    deliver_queued();
}

}  // namespace host
