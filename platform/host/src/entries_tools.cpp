// Tools (AcroView): registering plug-in tools, the active and the default tool, the state word and
// cursors; and what a tool asks of the page view under the pointer: the map between device and page
// space, dragging out a rectangle and the annotation under a point.
#include "viewer_internal.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// The page's media box, normalised; a page without a usable one is shown as US Letter, the size
// viewers assume for it.
QPDFObjectHandle::Rectangle media_box(const Page_object& page) {
    auto box = QPDFPageObjectHelper(page_dict(page)).getMediaBox();
    if (!box.isRectangle()) return QPDFObjectHandle::Rectangle(0, 0, 612, 792);
    auto r = box.getArrayAsRectangle();
    return QPDFObjectHandle::Rectangle(std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                                       std::max(r.lly, r.ury));
}

Fixed to_fixed(double value) {
    double scaled = std::round(value * 65536.0);
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) raise(error_out_of_range);
    return static_cast<Fixed>(scaled);
}

// ---- Tools.
void view_register_tool(Tool_record* tool) {
    if (tool == nullptr || tool->size != tool_record_size) raise(error_bad_parameter);
    state().tools.push_back(tool);
}

Tool_record* view_default_tool() { return &state().default_tool; }

bool is_plugin_tool(const Tool_record* tool) {
    const auto& tools = state().tools;
    return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

void view_set_active_tool(Tool_record* tool, std::int32_t persistent) {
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

std::uint32_t view_state_word() { return state().tool_state_word; }
void view_set_cursor(Cursor cursor) { state().shown_cursor = cursor; }

// ---- Rectangles under the pointer.
void view_device_to_page_rect(Page_view view, const Device_rect* device, Fixed_rect* out) {
    if (device == nullptr || out == nullptr) raise(error_bad_parameter);
    const auto& object = checked(view);
    Page_point a = device_to_page(object, device->left, device->top);
    Page_point b = device_to_page(object, device->right, device->bottom);
    // Page space has y upwards: the top edge is the larger y, whichever way round the corners came.
    *out = Fixed_rect{to_fixed(std::min(a.x, b.x)), to_fixed(std::max(a.y, b.y)), to_fixed(std::max(a.x, b.x)),
                      to_fixed(std::min(a.y, b.y))};
}

// The reviewer drags from the pressed point to where the click action says the pointer was released
// (the same point for a plain click).
void view_drag_rect(Page_view view, std::int32_t x, std::int32_t y, Device_rect* out) {
    checked(view);
    if (out == nullptr) raise(error_bad_parameter);
    auto end = state().drag_to.value_or(std::make_pair(x, y));
    *out = Device_rect{std::min(x, end.first), std::min(y, end.second), std::max(x, end.first),
                       std::max(y, end.second)};
}

// The topmost (last drawn) annotation whose rectangle holds the point.
std::int32_t view_hit_annot(Page_view view, std::int32_t x, std::int32_t y, Annot* out) {
    const auto& object = checked(view);
    Page_point p = device_to_page(object, x, y);
    auto list = annotations(page_of_view(object));
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        auto rect = it->getKey("/Rect");
        if (!rect.isRectangle()) continue;
        auto r = rect.getArrayAsRectangle();
        if (p.x >= std::min(r.llx, r.urx) && p.x <= std::max(r.llx, r.urx) && p.y >= std::min(r.lly, r.ury) &&
            p.y <= std::max(r.lly, r.ury)) {
            if (out != nullptr) {
                Cos_obj handle = hand_out(*it);
                *out = Annot{handle.id, handle.generation};
            }
            return 1;
        }
    }
    if (out != nullptr) *out = Annot{0, 0};
    return 0;
}

}  // namespace

Page_point device_to_page(const Page_view_object& view, double x, double y) {
    auto box = media_box(page_of_view(view));
    return Page_point{(x + view.scroll_x) / view.zoom + box.llx, box.ury - (y + view.scroll_y) / view.zoom};
}

bool point_on_page(const Page_view_object& view, double x, double y) {
    auto box = media_box(page_of_view(view));
    Page_point p = device_to_page(view, x, y);
    return p.x >= box.llx && p.x <= box.urx && p.y >= box.lly && p.y <= box.ury;
}

void serve_tool_entries() {
    serve<Table_id::AcroView, 19>(view_default_tool);
    serve<Table_id::AcroView, 21>(view_set_active_tool);
    serve<Table_id::AcroView, 156>(view_state_word);
    serve<Table_id::AcroView, 160>(view_set_cursor);
    serve<Table_id::AcroView, 414>(view_device_to_page_rect);
    serve<Table_id::AcroView, 424>(view_drag_rect);
    serve<Table_id::AcroView, 426>(view_hit_annot);
    serve<Table_id::AcroView, 443>(view_register_tool);
}

}  // namespace host
