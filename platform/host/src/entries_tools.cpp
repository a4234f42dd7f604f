// Tools (AcroView): registering plug-in tools, the active and the default tool, the state word and
// cursors. What a tool asks of the page view under the pointer is in entries_page_view.cpp.
#include "viewer_internal.h"

#include <algorithm>

namespace host {

namespace {

// ---- Tools.
void view_register_tool(Tool_record* tool)
{
    if (tool == nullptr || tool->size != tool_record_size) raise(error_bad_parameter);
    state().tools.push_back(tool);
}

Tool_record* view_default_tool()
{
    return &state().default_tool;
}

bool is_plugin_tool(const Tool_record* tool)
{
    const auto& tools = state().tools;
    return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

void view_set_active_tool(Tool_record* tool, std::int32_t persistent)
{
    auto& s = state();
    if (tool != &s.default_tool && !is_plugin_tool(tool)) raise(error_bad_object);
    if (s.active_tool == tool) return;
    Tool_record* previous = s.active_tool;
    s.active_tool = tool;
    if (previous != nullptr && is_plugin_tool(previous) && previous->deactivate != nullptr) {
        callback_proc<Tool_deactivate_fn>(previous->deactivate)(previous);
    }
    if (is_plugin_tool(tool) && tool->activate != nullptr) {
        callback_proc<Tool_activate_fn>(tool->activate)(tool, persistent);
    }
}

std::uint32_t view_state_word()
{
    return state().tool_state_word;
}
void view_set_cursor(Cursor cursor)
{
    state().shown_cursor = cursor;
}

}  // namespace

void serve_tool_entries()
{
    serve<Table_id::AcroView, 19>(view_default_tool);
    serve<Table_id::AcroView, 21>(view_set_active_tool);
    serve<Table_id::AcroView, 156>(view_state_word);
    serve<Table_id::AcroView, 160>(view_set_cursor);
    serve<Table_id::AcroView, 443>(view_register_tool);
}

}  // namespace host
