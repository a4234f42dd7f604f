// High-resolution tiles: when the reviewer zooms a valid proof beyond its own resolution, the tiles
// covering the visible part of the page are fetched (largest visible share first) and pasted into
// the page as CMYK JPEG images.
//
// Two threads share the tile queue. The viewer's user-interface thread runs the drawing hook (which
// queues requests), the hidden window's procedure, the drain and the placing; it alone touches grids,
// coverage maps and the viewer. The worker thread takes requests, reads the tile from a file or over
// HTTP, and hands finished tiles back through the done list and a message to the hidden window. Both
// lists change only under the queue's critical section; the worker sleeps on an automatic-reset event
// and tests the request list only while holding the section.
//
// The machinery starts on the first draw that needs a tile and lives until tile_worker_stop (the
// plug-in's unload), which ends and joins the worker, destroys the window and frees every request.
// The proof status given to the drawing hook must outlive it.
#ifndef LUMORA_PLUGIN_TILE_WORKER_H
#define LUMORA_PLUGIN_TILE_WORKER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/host_abi.h"
#include "rtl/text/string_desc.h"
#include "win/window.h"

// A tile larger than this is no tile: the download or read stops, the cell stays empty and the
// status report names the tile (Tile_missing::too_large).
inline constexpr std::uint32_t tile_max_bytes = 64U * 1024U * 1024U;
// Where the start-of-image marker may begin.
inline constexpr std::size_t tile_jpeg_search = 512;
// Agent text of the tile downloads.
inline constexpr const char16_t* tile_http_agent = u"Lumora";
// The hidden window's class.
inline constexpr const char16_t* tile_window_class = u"Kelm Lumora";

// Why a tile asked for was not placed. Its cell stays marked (a cell is asked for once a document),
// and the status report names the tile with the reason (Proof_record::tiles_missing_named).
enum class Tile_missing : std::uint8_t {
    none,                 // placed, or not fetched yet
    too_large,            // larger than tile_max_bytes: not read
    cut_short,            // its answer broke off after the head (cut off, reset, the wait run out), or its file
                          // ended before its length
    status,               // the server answered with a status other than 200 (Tile_request::answer_status), whether
                          // or not its body came
    no_answer,            // no answer's head came: the address refused, no connection, the connection closed or
                          // the wait ran out first
    not_a_tile,           // what came is no whole CMYK JPEG that fits its cell: empty, another image, an answer
                          // in a content coding the request did not take
    unreadable,           // its file is missing, no regular file, or cannot be read
    redirect_failed,      // the server passed it on (Tile_request::answer_status, the redirect's status) to
                          // where it could not be fetched: too many redirects in a row, no http or https
                          // address, https to http, or the next address gave no answer
    certificate_refused,  // the server passed it on to a server whose certificate was refused
};

// One queued tile; owned by whichever list holds it, then by its current handler.
struct Tile_request {
    Tile_request* next = nullptr;
    host_abi::Page_view page_view = nullptr;
    host_abi::Doc document = nullptr;
    std::int32_t page = 0;
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t tile_width = 0;  // pixels, from the grid
    std::int32_t tile_height = 0;
    std::unique_ptr<std::uint8_t[]> data;  // JPEG bytes, null until fetched
    std::uint32_t size = 0;
    std::int32_t image_width = 0;  // the tile size, then the JPEG's own
    std::int32_t image_height = 0;
    float resolution = 0.0F;  // tile resolution, dpi
    float share = 0.0F;       // visible share when queued
    String_desc base{dsc_type_w};
    String_desc folder{dsc_type_w};             // the grid's: the folder the tile file must lie in, or empty
    bool left_folder = false;                   // the tile file led out of that folder: not read
    bool ran_short = false;                     // storage ran out while it was read: no tile yet, but no missing one
    Tile_missing missing = Tile_missing::none;  // why it was not read, and the report says so
    std::uint32_t answer_status = 0;            // the HTTP status of its answer, 0 before one came
    float page_left = 0.0F;                     // the grid's page origin, so placing matches the cells
    float page_bottom = 0.0F;
    std::uint64_t grid = 0;  // serial of the grid that asked; a rebuilt grid drops the tile
};

// The frame header of a JPEG.
struct Tile_jpeg_frame {
    std::uint8_t marker = 0;  // the header's marker code, which names the kind of frame (C0 baseline, C2 progressive)
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t components = 0;  // 0 when the header is cut before its component count
};

// The order in which the drawing hook queues the visible cells: the indexes of `shares` (the visible
// share of each cell) that have a share, largest share first, equal shares in the order of the table.
std::vector<std::size_t> tile_fetch_order(std::span<const float> shares);
// The page-view drawing hook (AcroView 397); client data: the Proof_status.
void tile_page_view_hook(host_abi::Page_view view, void* unused, void* client_data);
// The worker thread's routine; returns once tile_worker_stop asks it to. Nothing leaves it: storage
// that runs out while a tile is read hands the tile back as one that ran short, and the wait and the
// message to the window ask for no storage that could fail them for good.
win::DWORD tile_worker(void* parameter);
// The hidden window's procedure: WM_USER drains the done list (answer 0); everything else goes to
// DefWindowProcW.
win::LRESULT tile_window_proc(win::HWND window, win::UINT message, win::WPARAM wparam, win::LPARAM lparam);
// Places every finished tile whose grid still exists (the document still open) and frees them all.
// A tile refused for leading out of the proof's folder is not placed: it marks the proof's record
// (Proof_record::tile_location_refused) instead; one that was not read for any other reason
// (Tile_missing) is counted there and named with its reason (Proof_record::tiles_missing). Each marks
// its cell as back (tile_cell_back), so that the report tells the cells still on their way. A tile the worker could not read for want of storage goes to the
// process's new-handler, as a request of operator new's would: when it made room the worker reads
// the tile again; otherwise (the handler raised, and whoever installed it has counted the refusal)
// its cell is unmarked, so that the next draw asks for it again.
void tile_drain_done();
// Pastes one tile into its page as a CMYK JPEG image and has the view redraw it. False when the
// viewer refused.
bool tile_place_image(const Tile_request& request);

// Finds the first start-of-image marker within the first tile_jpeg_search offsets and walks the
// markers after it, each segment stepped over by its length, to the first frame header (any of SOF0
// to SOF15), which alone describes the image. 1 when one was found before the first scan, else 0
// with the output untouched.
int tile_jpeg_frame(const std::uint8_t* bytes, std::size_t count, Tile_jpeg_frame* frame);
// Whether the page can show a frame of that kind: baseline (C0) or progressive (C2) Huffman coding,
// the JPEG that PDF's DCTDecode filter decodes (ISO 32000-1, 7.4.8). Extended, lossless,
// hierarchical and arithmetic-coded frames are not.
bool tile_jpeg_page_takes(const Tile_jpeg_frame& frame);
// True when, from the start-of-image marker tile_jpeg_frame finds, the markers run whole to an
// end-of-image marker: each segment's length inside the data, a frame header, and at least one scan
// whose entropy-coded data ends at a marker (T.81 B.1). Bytes after the end-of-image marker are not
// looked at.
bool tile_jpeg_whole(const std::uint8_t* bytes, std::size_t count);
// The frame's width and height; 1 when found, else 0 with the outputs untouched.
int tile_jpeg_size(const std::uint8_t* bytes, std::size_t count, std::int32_t* width, std::int32_t* height);

// Downloads a tile as the worker does (a GET of the address): true with the body in the request's
// data and size when the answer's status is 200 and its body is not empty; false otherwise, with
// ran_short set for an answer refused storage, else `missing` saying why (too_large for one longer
// than tile_max_bytes, whatever its status; redirect_failed, with answer_status, or
// certificate_refused for a redirect that led to no answer; status, with answer_status, for a status
// other than 200; not_a_tile for an empty body or one in a content coding; cut_short for a body that
// broke off; no_answer where no answer's head came). Any thread; tile_worker_stop aborts a download
// in progress.
bool tile_download(const String_desc* url, Tile_request* request);
// The tile's name: the base, "_t_", the column, "_", the row and ".jpg" (cell column 3, row 5 of
// base B is B_t_3_5.jpg), a file name or an address.
void tile_name(const Tile_request& request, String_desc* out);
void tile_cell_name(const String_desc* base, std::int32_t column, std::int32_t row, String_desc* out);
// The name as the reviewer may see it: an address without the user name and password it may carry
// (the proof's own, never shown), a file name as it is.
void tile_shown_name(const String_desc* name, String_desc* out);

// Ends and joins the worker, destroys the hidden window and its class, frees queued and finished
// requests. A download in progress is aborted, so this returns within a few seconds whatever the
// network does. The next draw that needs tiles starts everything afresh. Safe when nothing was
// started.
void tile_worker_stop();

// Whether the worker thread and the window exist (for tests).
bool tile_worker_running();

#endif  // LUMORA_PLUGIN_TILE_WORKER_H
