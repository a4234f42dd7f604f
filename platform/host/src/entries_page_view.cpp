// Page views (AcroView): the document view and page a page view shows, its zoom, the map between
// device and page space, the window's visible area and redrawing, and what a tool asks of the view
// under the pointer: dragging out a rectangle, the annotation under a point, the one selected.
#include "viewer_internal.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>

namespace host {

Page_object& page_of_view(const Page_view_object& view)
{
    auto& pages = view.doc_view->doc->page_objects;
    if (view.page_index < 0 || static_cast<std::size_t>(view.page_index) >= pages.size()) raise(error_out_of_range);
    return *pages[static_cast<std::size_t>(view.page_index)];
}

namespace {

// The page's media box, normalised; a page without a usable one is shown as US Letter, the size
// viewers assume for it.
QPDFObjectHandle::Rectangle media_box(const Page_object& page)
{
    auto box = QPDFPageObjectHelper(page_dict(page)).getMediaBox();
    if (!box.isRectangle()) return QPDFObjectHandle::Rectangle(0, 0, 612, 792);
    auto r = box.getArrayAsRectangle();
    return QPDFObjectHandle::Rectangle(std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                                       std::max(r.lly, r.ury));
}

Fixed to_fixed(double value)
{
    double scaled = std::round(value * 65536.0);
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) raise(error_out_of_range);
    return static_cast<Fixed>(scaled);
}

// ---- What the view shows.
Doc_view view_of_page_view(Page_view view)
{
    return checked(view).doc_view;
}
std::int32_t view_page_index(Page_view view)
{
    return checked(view).page_index;
}
Page page_of_page_view(Page_view view)
{
    return &page_of_view(checked(view));
}

void view_zoom(Page_view view, Fixed* zoom, std::int32_t* zoom_type)
{
    auto& object = checked(view);
    if (zoom != nullptr) *zoom = static_cast<Fixed>(object.zoom * 65536.0);
    if (zoom_type != nullptr) *zoom_type = 0;
}

// The annotation the reviewer selected in the page view, while it is still an annotation of the page
// the view shows; 0 when there is none.
std::int32_t view_current_annot(Page_view view, Annot* out)
{
    auto& object = checked(view);
    if (out == nullptr) raise(error_bad_parameter);
    if (object.current_annot.isNull()) return 0;
    for (auto& annot : annotations(page_of_view(object))) {
        if (annot.isSameObjectAs(object.current_annot)) {
            auto handed = hand_out(annot);
            *out = Annot{handed.id, handed.generation};
            return 1;
        }
    }
    return 0;
}

// ---- The page view's geometry and redrawing.
void view_visible_rect(Page_view view, Device_rect* visible)
{
    checked(view);
    if (visible == nullptr) raise(error_bad_parameter);
    *visible = Device_rect{0, 0, page_view_window_width, page_view_window_height};
}

std::int32_t device_unit(double value)
{
    double rounded = std::round(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) raise(error_out_of_range);
    return static_cast<std::int32_t>(rounded);
}

void view_page_to_device_rect(Page_view view, const Fixed_rect* page_rect, Device_rect* out)
{
    const auto& object = checked(view);
    if (page_rect == nullptr || out == nullptr) raise(error_bad_parameter);
    // The page point at the window's origin, and device units per point.
    const Page_point origin = device_to_page(object, 0, 0);
    auto x = [&](Fixed v) { return device_unit((v / 65536.0 - origin.x) * object.zoom); };
    auto y = [&](Fixed v) { return device_unit((origin.y - v / 65536.0) * object.zoom); };
    const std::int32_t x1 = x(page_rect->left);
    const std::int32_t x2 = x(page_rect->right);
    const std::int32_t y1 = y(page_rect->top);
    const std::int32_t y2 = y(page_rect->bottom);
    *out = Device_rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void view_invalidate(Page_view view, const Device_rect* rect)
{
    checked(view);
    if (rect == nullptr) raise(error_bad_parameter);
    state().redraws.invalidated.emplace_back(view, *rect);
}

void view_draw_now(Page_view view)
{
    checked(view);
    ++state().redraws.immediate_draws;
}

// ---- Rectangles under the pointer.
void view_device_to_page_rect(Page_view view, const Device_rect* device, Fixed_rect* out)
{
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
void view_drag_rect(Page_view view, std::int32_t x, std::int32_t y, Device_rect* out)
{
    checked(view);
    if (out == nullptr) raise(error_bad_parameter);
    auto end = state().drag_to.value_or(std::make_pair(x, y));
    *out =
        Device_rect{std::min(x, end.first), std::min(y, end.second), std::max(x, end.first), std::max(y, end.second)};
}

// The topmost (last drawn) annotation whose rectangle holds the point.
std::int32_t view_hit_annot(Page_view view, std::int32_t x, std::int32_t y, Annot* out)
{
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

Page_point device_to_page(const Page_view_object& view, double x, double y)
{
    auto box = media_box(page_of_view(view));
    return Page_point{(x + view.scroll_x) / view.zoom + box.llx, box.ury - (y + view.scroll_y) / view.zoom};
}

bool point_on_page(const Page_view_object& view, double x, double y)
{
    auto box = media_box(page_of_view(view));
    Page_point p = device_to_page(view, x, y);
    return p.x >= box.llx && p.x <= box.urx && p.y >= box.lly && p.y <= box.ury;
}

Redraw_log& redraw_log()
{
    return state().redraws;
}

void serve_page_view_entries()
{
    serve<Table_id::AcroView, 107>(view_of_page_view);
    serve<Table_id::AcroView, 109>(page_of_page_view);
    serve<Table_id::AcroView, 112>(view_page_index);
    serve<Table_id::AcroView, 127>(view_draw_now);
    serve<Table_id::AcroView, 337>(view_current_annot);
    serve<Table_id::AcroView, 406>(view_visible_rect);
    serve<Table_id::AcroView, 408>(view_invalidate);
    serve<Table_id::AcroView, 413>(view_page_to_device_rect);
    serve<Table_id::AcroView, 414>(view_device_to_page_rect);
    serve<Table_id::AcroView, 424>(view_drag_rect);
    serve<Table_id::AcroView, 426>(view_hit_annot);
    serve<Table_id::AcroView, 537>(view_zoom);
}

}  // namespace host
