// Page content editing, the page view's drawing geometry, the save dialog and the user-interface
// loop's delivery of posted window messages (entries_content.cpp, message_loop.cpp). Only
// platform/host and its tests include this header.
#ifndef LUMORA_HOST_ENTRIES_CONTENT_H
#define LUMORA_HOST_ENTRIES_CONTENT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_abi.h"

namespace host {

// The page view's window, in device units: what AcroView 406 reports as visible.
inline constexpr std::int32_t page_view_window_width = 800;
inline constexpr std::int32_t page_view_window_height = 600;

// What the viewer was asked to redraw, for tests that watch it.
struct Redraw_log {
    std::vector<std::pair<host_abi::Page_view, host_abi::Device_rect>> invalidated;   // AcroView 408
    int immediate_draws = 0;                                                          // AcroView 127
};
Redraw_log& redraw_log();

// The answer the next save dialog gives: the path chosen, or nothing for a cancelled dialog. A dialog
// with no answer queued is cancelled. Each dialog prints "[save dialog] <proposed name>".
void queue_save_dialog_answer(std::optional<std::string> path);

// Registers the entries of entries_content.cpp.
void serve_content_entries();

// Delivers posted window messages to their procedures on this thread for about `milliseconds`
// (at least one round, so 0 delivers what is queued now). A failure escaping a procedure is reported
// on the viewer's error stream.
void deliver_posted_messages(std::uint32_t milliseconds);

}  // namespace host

#endif  // LUMORA_HOST_ENTRIES_CONTENT_H
