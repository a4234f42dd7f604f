#include "plugin/tile_worker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/host_binding.h"
#include "plugin/http_client.h"
#include "plugin/page_holder.h"
#include "plugin/proof_status.h"
#include "plugin/resource_module.h"
#include "plugin/tile_grid.h"
#include "rtl/text/byte_buffer.h"
#include "rtl/text/fao_format.h"
#include "win/files.h"
#include "win/sync.h"

using namespace host_abi;

namespace {

// The tile queue, shared by the user-interface thread and the worker. `lock` guards the two lists
// and `stopping`; everything else belongs to the user-interface thread.
struct Tile_queue {
    bool started = false;
    win::HANDLE thread = nullptr;
    win::HANDLE event = nullptr;  // automatic reset: one wake-up per queued request
    win::CRITICAL_SECTION lock;
    bool lock_ready = false;
    Tile_request* head = nullptr;  // requests, first in first out
    Tile_request* tail = nullptr;
    Tile_request* done = nullptr;  // finished tiles, last in first out
    bool stopping = false;
    win::HWND window = nullptr;
    bool class_registered = false;
    const Proof_status* status = nullptr;  // the drawing hook's, for the drain
    // The worker's download in progress, which stopping aborts: unloading never waits on a silent
    // server.
    Http_cancel transfer;

    ~Tile_queue();
};

void stop(Tile_queue& q);

// A plug-in unloaded without stopping still must not leave its thread running into unmapped code.
// Stopping asks for no storage; should a stand-in raise all the same, nothing leaves the destructor.
Tile_queue::~Tile_queue()
{
    try {
        stop(*this);
    } catch (...) {
    }
}

Tile_queue& queue()
{
    static Tile_queue tiles;
    return tiles;
}

class Section_lock {
public:
    explicit Section_lock(win::CRITICAL_SECTION* section) : section_(section) { win::EnterCriticalSection(section_); }
    ~Section_lock() { win::LeaveCriticalSection(section_); }
    Section_lock(const Section_lock&) = delete;
    Section_lock& operator=(const Section_lock&) = delete;

private:
    win::CRITICAL_SECTION* section_;
};

void free_list(Tile_request* head)
{
    while (head != nullptr) {
        std::unique_ptr<Tile_request> request(head);
        head = head->next;
    }
}

// Whether the system call that just failed did so for want of storage.
bool ran_short_of_storage()
{
    return win::GetLastError() == win::ERROR_NOT_ENOUGH_MEMORY;
}

// ---- Starting (user-interface thread).
// Makes the parts in turn, up to the first that cannot be made, whose call's last error stays.
void start_parts(Tile_queue& q)
{
    q.started = true;
    q.stopping = false;
    q.transfer.reset();
    win::InitializeCriticalSection(&q.lock);
    q.lock_ready = true;
    q.event = win::CreateEventW(nullptr, win::FALSE, win::FALSE, nullptr);
    if (q.event == nullptr) return;
    q.thread = win::CreateThread(nullptr, 0, tile_worker, nullptr, win::CREATE_SUSPENDED, nullptr);
    if (q.thread == nullptr) return;
    win::ResumeThread(q.thread);
    win::WNDCLASSW window_class{win::CS_HREDRAW | win::CS_VREDRAW, tile_window_proc, res_module(), tile_window_class};
    if (win::RegisterClassW(&window_class) == 0) return;
    q.class_registered = true;
    q.window = win::CreateWindowExW(0, tile_window_class, u"", win::WS_OVERLAPPEDWINDOW, win::CW_USEDEFAULT,
                                    win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT, nullptr, nullptr,
                                    res_module(), nullptr);
}

// Starts the event, the worker and the window, or nothing: a part that could not be made leaves the
// machinery stopped, for the next draw to start again. One missing for want of storage raises
// std::bad_alloc, so that the draw fails instead of going on without tiles for good.
void start_machinery(Tile_queue& q)
{
    try {
        start_parts(q);
    } catch (...) {
        stop(q);
        throw;
    }
    if (q.thread != nullptr && q.window != nullptr) return;
    const bool ran_short = ran_short_of_storage();
    stop(q);
    if (ran_short) throw std::bad_alloc();
}

void enqueue(Tile_queue& q, std::unique_ptr<Tile_request> request)
{
    {
        Section_lock guard(&q.lock);
        Tile_request* raw = request.release();
        if (q.tail != nullptr) {
            q.tail->next = raw;
        } else {
            q.head = raw;
        }
        q.tail = raw;
    }
    win::SetEvent(q.event);
}

// Whether a tile's name is an address: its first five characters are exactly "http:". Anything else
// ("HTTP:", "https:") is a file name.
bool is_web_name(std::u16string_view name)
{
    return name.starts_with(u"http:");
}

std::u16string_view units_of(const String_desc* text)
{
    return text->text_w() != nullptr ? std::u16string_view(text->text_w(), dsc_length_w(text)) : std::u16string_view();
}

// ---- Fetching (worker thread).

// A tile at the cap comes through the Internet services, whose own limit is no lower.
static_assert(win::internet_max_answer_bytes >= tile_max_bytes);

bool certificate_refused(win::DWORD error)
{
    return error == win::ERROR_INTERNET_SEC_CERT_DATE_INVALID || error == win::ERROR_INTERNET_SEC_CERT_CN_INVALID ||
           error == win::ERROR_INTERNET_INVALID_CA || error == win::ERROR_INTERNET_SEC_INVALID_CERT ||
           error == win::ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
}

// Why a download that gave no tile gave none. An answer longer than the cap is too large, whether the
// download stopped at the cap or the Internet services refused it before (their limit is no lower),
// whatever its status. A redirect that led to no answer is named as one: by the certificate refused
// where it led, else by its status. Otherwise a status other than 200 says why, whether or not its
// body came whole; under a 200, a body in a content coding is no tile, and one that broke off is cut
// short. No status means that no answer's head came.
Tile_missing download_missing(int got, win::DWORD error, win::DWORD status, bool redirect_failed)
{
    if (got == 0 && error == win::ERROR_HTTP_ANSWER_TOO_LARGE) return Tile_missing::too_large;
    if (redirect_failed) {
        return certificate_refused(error) ? Tile_missing::certificate_refused : Tile_missing::redirect_failed;
    }
    if (status != 0 && status != 200) return Tile_missing::status;
    if (got != 0 || error == win::ERROR_INTERNET_DECODING_FAILED) return Tile_missing::not_a_tile;
    return status != 0 ? Tile_missing::cut_short : Tile_missing::no_answer;
}

bool fetch_http(const String_desc* url, Tile_request* request)
{
    String_desc agent(dsc_type_w);
    dsc_view_cstr_w(&agent, tile_http_agent);
    // The tile is read into its own buffer, which never grows past the cap.
    Byte_buffer buffer{tile_max_bytes};
    win::DWORD error = 0;
    win::DWORD status = 0;
    bool redirect_failed = false;
    const int got = http_get_tile(&agent, win::INTERNET_OPEN_TYPE_PRECONFIG, url, &buffer, &error, &status, nullptr,
                                  &queue().transfer, &redirect_failed);
    request->answer_status = status;
    if (got == 0 || status != 200) {
        request->ran_short = error == win::ERROR_NOT_ENOUGH_MEMORY;
        request->missing = download_missing(got, error, status, redirect_failed);
        return false;
    }
    std::uint32_t used = 0;
    request->data = buffer.release(&used);
    request->size = used;
    if (used == 0) request->missing = Tile_missing::not_a_tile;
    return used > 0;
}

// Where the file lies, every link on the way of it and of the folder followed: inside the folder,
// outside it, nowhere to be found (nothing there, or nothing that resolves), or not known for want of
// storage.
enum class Tile_place { inside, outside, unknown, ran_short };
Tile_place tile_place(String_desc* name, String_desc* folder)
{
    win::BOOL inside = win::FALSE;
    if (!win::final_path_within(dsc_cstr_w(name), dsc_cstr_w(folder), &inside)) {
        return ran_short_of_storage() ? Tile_place::ran_short : Tile_place::unknown;
    }
    return inside ? Tile_place::inside : Tile_place::outside;
}

// An open tile file, closed on every way out.
class Tile_file {
public:
    explicit Tile_file(win::HANDLE handle) : handle_(handle) {}
    ~Tile_file()
    {
        if (handle_ != win::INVALID_HANDLE_VALUE) win::CloseHandle(handle_);
    }
    Tile_file(const Tile_file&) = delete;
    Tile_file& operator=(const Tile_file&) = delete;
    win::HANDLE get() const { return handle_; }

private:
    win::HANDLE handle_;
};

bool fetch_file(String_desc* name, Tile_request* request)
{
    if (!dsc_is_empty_w(&request->folder)) {
        const Tile_place place = tile_place(name, &request->folder);
        if (place != Tile_place::inside) {
            request->left_folder = place == Tile_place::outside;
            request->ran_short = place == Tile_place::ran_short;
            if (place == Tile_place::unknown) request->missing = Tile_missing::unreadable;
            return false;
        }
    }
    // Whatever stops the reading below, before the file ends, is the file's: unless storage ran short.
    const auto unreadable = [&] {
        request->ran_short = ran_short_of_storage();
        if (!request->ran_short) request->missing = Tile_missing::unreadable;
        return false;
    };
    // Only a regular file is a tile: the file stand-in opens without waiting and refuses anything
    // else, as a missing tile. A pipe in a tile's place would hold the worker in its open for good,
    // and the viewer, which waits for the worker when it stops, with it; a device never ends.
    const Tile_file file(win::CreateFileW(dsc_cstr_w(name), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                          win::OPEN_EXISTING, 0, nullptr));
    if (file.get() == win::INVALID_HANDLE_VALUE) return unreadable();
    win::LARGE_INTEGER length{};
    if (win::GetFileSizeEx(file.get(), &length) == win::FALSE) return unreadable();
    if (length.QuadPart <= 0) {
        request->missing = Tile_missing::not_a_tile;
        return false;
    }
    if (static_cast<std::uint64_t>(length.QuadPart) > tile_max_bytes) {
        request->missing = Tile_missing::too_large;
        return false;
    }
    const auto size = static_cast<std::uint32_t>(length.QuadPart);
    auto data = std::make_unique<std::uint8_t[]>(size);
    // A file shorter than it was a moment ago is a partial tile: no tile.
    for (std::uint32_t done = 0; done < size;) {
        win::DWORD read = 0;
        if (win::ReadFile(file.get(), data.get() + done, size - done, &read, nullptr) == win::FALSE) {
            return unreadable();
        }
        if (read == 0) {
            request->missing = Tile_missing::cut_short;
            return false;
        }
        done += read;
    }
    request->data = std::move(data);
    request->size = size;
    return true;
}

// Reads the request's tile; true when it holds a JPEG to place.
bool fetch(Tile_request* request)
{
    String_desc name(dsc_type_w);
    tile_name(*request, &name);
    if (!(is_web_name(units_of(&name)) ? fetch_http(&name, request) : fetch_file(&name, request))) return false;
    Tile_jpeg_frame frame;
    // Only a four-component JPEG is CMYK; anything else would be shown with the wrong colours. A frame
    // the page cannot decode would leave a hole in it.
    if (tile_jpeg_frame(request->data.get(), request->size, &frame) == 0 || !tile_jpeg_page_takes(frame) ||
        frame.components != 4 || frame.width <= 0 || frame.height <= 0) {
        request->missing = Tile_missing::not_a_tile;
        return false;
    }
    // A frame larger than its cell (one pixel of rounding aside) would cover its neighbours or the
    // whole page, and a tile whose markers break off would be saved into the proof as it is.
    if (frame.width - 1 > request->tile_width || frame.height - 1 > request->tile_height ||
        !tile_jpeg_whole(request->data.get(), request->size)) {
        request->missing = Tile_missing::not_a_tile;
        return false;
    }
    request->image_width = frame.width;
    request->image_height = frame.height;
    return true;
}

// ---- Placing (user-interface thread).

// The request's document is still open and its grid the one that asked.
bool still_wanted(const Tile_queue& q, const Tile_request& request)
{
    const Tile_grid* grid = tile_built_grid(q.status, request.document, request.page);
    if (grid == nullptr || grid->serial != request.grid) return false;
    Page_view view = nullptr;
    host_guarded([&] {
        view = host_call<Table_id::AcroView, acroview_page_view>(
            host_call<Table_id::AcroView, acroview_view_of_doc>(request.document));
    });
    return view == request.page_view;
}

float fixed_to_float(Fixed value)
{
    return host_call<Table_id::AcroSupport, acrosupport_fixed_to_float>(value);
}
Fixed float_to_fixed(double value)
{
    return host_call<Table_id::AcroSupport, acrosupport_float_to_fixed>(static_cast<float>(value));
}

// Tells the window that finished tiles wait. A message the queue has no room for is sent again a
// little later, until it goes or the worker is asked to stop: a tile on the done list is never left
// there unannounced.
void announce_done(Tile_queue& q, win::HWND window)
{
    while (win::PostMessageW(window, win::WM_USER, 0, 0) == win::FALSE) {
        if (!ran_short_of_storage()) return;  // the window is gone: nothing waits for the tile
        // The event is the worker's wake-up: a request queued meanwhile waits in the list, looked at
        // under the lock before the worker sleeps again.
        win::WaitForSingleObject(q.event, 20);
        const Section_lock guard(&q.lock);
        if (q.stopping) return;
    }
}

// Asks the process's new-handler to make room, as operator new does when storage runs out: true when
// it answered (what ran short may be tried again), false without one or when it raised.
bool new_handler_made_room() noexcept
{
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return false;
    try {
        handler();
        return true;
    } catch (...) {
        return false;
    }
}

// Sets the coverage byte of the request's cell (tile_grid.h), where the grid it was asked for from is
// still the page's.
void mark_cell(const Tile_queue& q, const Tile_request& request, std::uint8_t mark)
{
    Tile_grid* grid = tile_built_grid(q.status, request.document, request.page);
    if (grid == nullptr || grid->serial != request.grid) return;
    if (std::uint8_t* covered = grid->coverage_at(request.column, request.row)) *covered = mark;
}

// A tile the worker could not read for want of storage: read again when the new-handler made room,
// else its cell is unmarked for the next draw to ask for again.
void ask_again(Tile_queue& q, std::unique_ptr<Tile_request> request)
{
    if (new_handler_made_room()) {
        enqueue(q, std::move(request));
        return;
    }
    mark_cell(q, *request, tile_cell_free);
}

// Counts a tile that was not read in its proof's record, and keeps its name and why while the report
// has room for one more.
void note_missing(Proof_record& record, const Tile_request& request)
{
    constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    if (record.tiles_missing < most) ++record.tiles_missing;
    if (request.missing == Tile_missing::too_large && record.tiles_too_large < most) ++record.tiles_too_large;
    if (record.tiles_missing_named.size() >= proof_named_missing_tiles) return;
    String_desc name(dsc_type_w);
    tile_name(request, &name);
    String_desc shown(dsc_type_w);
    tile_shown_name(&name, &shown);
    record.tiles_missing_named.push_back({request.missing, request.answer_status, std::u16string(units_of(&shown))});
}

}  // namespace

bool tile_download(const String_desc* url, Tile_request* request)
{
    return fetch_http(url, request);
}

void tile_name(const Tile_request& request, String_desc* out)
{
    tile_cell_name(&request.base, request.column, request.row, out);
}

void tile_cell_name(const String_desc* base, std::int32_t column, std::int32_t row, String_desc* out)
{
    fao_format_w(out, u"!AS_t_!UL_!UL.jpg", base, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row));
}

void tile_shown_name(const String_desc* name, String_desc* out)
{
    std::u16string shown(units_of(name));
    // What lies between "//" and the last "@" before the path is the user name and password.
    if (is_web_name(shown) && shown.compare(5, 2, u"//") == 0) {
        const std::size_t authority = 7;
        const std::size_t end = std::min(shown.find_first_of(u"/?#", authority), shown.size());
        const std::size_t at = std::u16string_view(shown).substr(authority, end - authority).rfind(u'@');
        if (at != std::u16string_view::npos) shown.erase(authority, at + 1);
    }
    dsc_assign_buf_w(shown.data(), shown.size(), out);
}

std::vector<std::size_t> tile_fetch_order(std::span<const float> shares)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        if (shares[i] > 0.0F) order.push_back(i);
    }
    // Stable: among equal shares the earlier cell of the table goes first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return shares[a] > shares[b]; });
    return order;
}

void tile_page_view_hook(Page_view view, void*, void* client_data)
{
    const auto* status = static_cast<const Proof_status*>(client_data);
    if (view == nullptr || status == nullptr) return;
    Doc doc = nullptr;
    std::int32_t page = 0;
    if (!host_guarded([&] {
            Doc_view doc_view = host_call<Table_id::AcroView, acroview_view_of_page_view>(view);
            page = host_call<Table_id::AcroView, acroview_page_index>(view);
            doc = host_call<Table_id::AcroView, acroview_doc_of_view>(doc_view);
        }) ||
        doc == nullptr || proof_is_valid(status, doc) == 0) {
        return;
    }
    Tile_grid* grid = tile_page_grid(status, doc, page);
    if (grid == nullptr) return;

    float zoom = 0.0F;
    if (!host_guarded([&] {
            Fixed fixed = 0;
            std::int32_t kind = 0;
            host_call<Table_id::AcroView, 537>(view, &fixed, &kind);
            zoom = fixed_to_float(fixed);
        })) {
        return;
    }
    if (!(static_cast<double>(zoom) * 72.0 / grid->resolution_dpi >= 1.0)) return;

    Tile_queue& q = queue();
    q.status = status;
    if (!q.started) start_machinery(q);
    if (q.thread == nullptr || q.window == nullptr) return;

    Tile_rect visible;
    if (!host_guarded([&] {
            Device_rect device{};
            host_call<Table_id::AcroView, 406>(view, &device);
            Fixed_rect page_rect{};
            host_call<Table_id::AcroView, acroview_device_to_page_rect>(view, &device, &page_rect);
            visible.left = fixed_to_float(page_rect.left);
            visible.bottom = fixed_to_float(page_rect.bottom);
            visible.right = fixed_to_float(page_rect.right);
            visible.top = fixed_to_float(page_rect.top);
        })) {
        return;
    }

    std::int32_t c0 = 0;
    std::int32_t r0 = 0;
    std::int32_t c1 = 0;
    std::int32_t r1 = 0;
    grid->cell_at(visible.left, visible.bottom, &c0, &r0);
    grid->cell_at(visible.right, visible.top, &c1, &r1);
    // Cells outside the grid have no share: the table covers only the visible cells inside it.
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, grid->columns - 1);
    r1 = std::min(r1, grid->rows - 1);
    if (c0 > c1 || r0 > r1) return;
    const auto width = static_cast<std::size_t>(c1 - c0 + 1);
    const auto height = static_cast<std::size_t>(r1 - r0 + 1);
    std::vector<float> shares(width * height, 0.0F);
    for (std::size_t c = 0; c < width; ++c) {
        for (std::size_t r = 0; r < height; ++r) {
            const auto column = c0 + static_cast<std::int32_t>(c);
            const auto row = r0 + static_cast<std::int32_t>(r);
            const std::uint8_t* covered = grid->coverage_at(column, row);
            if (covered != nullptr && *covered == tile_cell_free) {
                shares[c * height + r] = grid->visible_share(visible, column, row);
            }
        }
    }

    for (const std::size_t best : tile_fetch_order(shares)) {
        const float share = shares[best];
        const auto column = c0 + static_cast<std::int32_t>(best / height);
        const auto row = r0 + static_cast<std::int32_t>(best % height);
        *grid->coverage_at(column, row) = tile_cell_asked;
        std::unique_ptr<Tile_request> request;
        try {
            request = std::make_unique<Tile_request>();
            request->page_view = view;
            request->document = doc;
            request->page = page;
            request->column = column;
            request->row = row;
            request->tile_width = grid->tile_width;
            request->tile_height = grid->tile_height;
            request->image_width = grid->tile_width;
            request->image_height = grid->tile_height;
            request->resolution = grid->tile_dpi;
            request->share = share;
            request->base = grid->base;
            request->folder = grid->folder;
            request->page_left = grid->page_left;
            request->page_bottom = grid->page_bottom;
            request->grid = grid->serial;
        } catch (const std::bad_alloc&) {
            // Not on its way: the next draw asks for it again, as for a tile the worker could not read
            // for want of storage.
            *grid->coverage_at(column, row) = tile_cell_free;
            continue;
        }
        enqueue(q, std::move(request));
    }
}

win::DWORD tile_worker(void*)
{
    Tile_queue& q = queue();
    for (;;) {
        std::unique_ptr<Tile_request> request;
        {
            Section_lock guard(&q.lock);
            while (!q.stopping && q.head == nullptr) {
                win::LeaveCriticalSection(&q.lock);
                win::WaitForSingleObject(q.event, win::INFINITE);
                win::EnterCriticalSection(&q.lock);
            }
            if (q.stopping) return 0;
            request.reset(q.head);
            q.head = q.head->next;
            if (q.head == nullptr) q.tail = nullptr;
            request->next = nullptr;
        }
        // A tile asked for again (one that ran short) is read afresh: nothing of the try before stays.
        request->ran_short = false;
        request->missing = Tile_missing::none;
        request->answer_status = 0;
        bool fetched = false;
        try {
            fetched = fetch(request.get());
        } catch (const std::bad_alloc&) {
            request->ran_short = true;
        }
        if (!fetched) {
            request->data.reset();
            // A tile not read is never placed: one whose reading gave no other reason counts as no tile.
            if (!request->ran_short && !request->left_folder && request->missing == Tile_missing::none) {
                request->missing = Tile_missing::not_a_tile;
            }
        }
        // A tile not read goes back too, so that the report can say why it is missing, and so does one
        // that ran short, so that its cell is asked for again.
        win::HWND window = nullptr;
        {
            Section_lock guard(&q.lock);
            if (q.stopping || q.window == nullptr) continue;
            request->next = q.done;
            q.done = request.release();
            window = q.window;
        }
        announce_done(q, window);
    }
}

win::LRESULT tile_window_proc(win::HWND window, win::UINT message, win::WPARAM wparam, win::LPARAM lparam)
{
    if (message != win::WM_USER) return win::DefWindowProcW(window, message, wparam, lparam);
    try {
        tile_drain_done();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

void tile_drain_done()
{
    Tile_queue& q = queue();
    if (!q.lock_ready) return;
    for (;;) {
        std::unique_ptr<Tile_request> request;
        {
            Section_lock guard(&q.lock);
            if (q.done == nullptr) return;
            request.reset(q.done);
            q.done = q.done->next;
            request->next = nullptr;
        }
        // A tile for a document closed (or a grid rebuilt) meanwhile has nowhere to go; one for a page
        // view that is no longer the document's is asked for again by the next draw.
        if (!still_wanted(q, *request)) {
            mark_cell(q, *request, tile_cell_free);
            continue;
        }
        if (request->ran_short) {
            ask_again(q, std::move(request));
            continue;
        }
        if (request->left_folder) {
            if (Proof_record* record = proof_find_record(q.status, request->document)) {
                record->tile_location_refused = 1;
            }
        } else if (request->missing != Tile_missing::none) {
            if (Proof_record* record = proof_find_record(q.status, request->document)) note_missing(*record, *request);
        } else {
            tile_place_image(*request);
        }
        // Back, placed or not: no longer on its way.
        mark_cell(q, *request, tile_cell_back);
    }
}

bool tile_place_image(const Tile_request& request)
{
    if (!(request.resolution > 0.0F) || request.data == nullptr || request.size == 0) return false;
    const double f = request.resolution / 72.0;
    const double width_pt = request.image_width / f;
    const double height_pt = request.image_height / f;
    // Cells count from the page origin, so the tile goes there too.
    const double x = request.page_left + request.column * (request.tile_width / f);
    const double y = request.page_bottom + request.row * (request.tile_height / f);

    Image_attributes attributes{};
    attributes.flags = 1U | image_has_decode;
    attributes.width = request.image_width;
    attributes.height = request.image_height;
    attributes.bits_per_component = 8;
    // Inverted CMYK, as JPEG encoders store it (Adobe APP14).
    for (int i = 0; i < 8; ++i) attributes.decode[i] = i % 2 == 0 ? 0x10000 : 0;
    attributes.intent = null_atom;

    Pde_element space = nullptr;
    Pde_element image = nullptr;
    Fixed_rect page_rect{};
    bool placed = host_guarded([&] {
        const Fixed matrix[6] = {float_to_fixed(width_pt), 0, 0, float_to_fixed(height_pt), float_to_fixed(x),
                                 float_to_fixed(y)};
        page_rect = Fixed_rect{matrix[4], float_to_fixed(y + height_pt), float_to_fixed(x + width_pt), matrix[5]};
        space = host_call<Table_id::PDFEditWrite, 37>(host_call<Table_id::Core, core_make_atom>("DeviceCMYK"));
        Filter_array filters{};
        filters.count = 1;
        filters.specs[0].name = host_call<Table_id::Core, core_make_atom>("DCTDecode");
        image = host_call<Table_id::PDFEditWrite, 22>(&attributes, image_attributes_size, matrix, 1, space, nullptr,
                                                      &filters, 0, request.data.get(), request.size);
    });
    if (placed) {
        placed = host_guarded([&] {
            Page_holder page;
            page.acquire(request.document, request.page);
            const Extension extension = host_binding().extension;
            Pde_content content = host_call<Table_id::PagePDEContent, pagepde_acquire_content>(page.get(), extension);
            const bool written = host_guarded([&] {
                host_call<Table_id::PDFEditWrite, 4>(content, 0x7FFFFFFE, image);
                host_call<Table_id::PagePDEContent, 3>(page.get(), extension);
            });
            host_guarded([&] { host_call<Table_id::PagePDEContent, pagepde_release_content>(page.get(), extension); });
            if (!written) throw Host_error{error_general};
        });
    }
    if (space != nullptr) host_guarded([&] { host_call<Table_id::PDFEditRead, pdfeditread_release_element>(space); });
    if (image != nullptr) host_guarded([&] { host_call<Table_id::PDFEditRead, pdfeditread_release_element>(image); });
    if (!placed) return false;
    host_guarded([&] {
        Device_rect device{};
        host_call<Table_id::AcroView, 413>(request.page_view, &page_rect, &device);
        host_call<Table_id::AcroView, 408>(request.page_view, &device);
        host_call<Table_id::AcroView, 127>(request.page_view);
    });
    return true;
}

namespace {

void stop(Tile_queue& q)
{
    if (!q.started) return;
    if (q.lock_ready) {
        {
            Section_lock guard(&q.lock);
            q.stopping = true;
        }
        if (q.event != nullptr) win::SetEvent(q.event);
    }
    q.transfer.cancel();
    if (q.thread != nullptr) {
        win::WaitForSingleObject(q.thread, win::INFINITE);
        win::CloseHandle(q.thread);
        q.thread = nullptr;
    }
    if (q.window != nullptr) {
        win::DestroyWindow(q.window);
        q.window = nullptr;
    }
    if (q.class_registered) {
        win::UnregisterClassW(tile_window_class, res_module());
        q.class_registered = false;
    }
    free_list(q.head);
    free_list(q.done);
    q.head = q.tail = q.done = nullptr;
    if (q.event != nullptr) {
        win::CloseHandle(q.event);
        q.event = nullptr;
    }
    if (q.lock_ready) {
        win::DeleteCriticalSection(&q.lock);
        q.lock_ready = false;
    }
    q.status = nullptr;
    q.started = false;
}

}  // namespace

void tile_worker_stop()
{
    stop(queue());
}

bool tile_worker_running()
{
    const Tile_queue& q = queue();
    return q.thread != nullptr && q.window != nullptr;
}
