// Page tile grids: how a page of a proof is cut into high-resolution tiles, where the page sits and
// where the tile files live.
//
// A grid is built once per page on first request and kept in the document's `Proof_record`
// (`Proof_record::tile_grids`, indexed by page number from 0) until the document closes. An entry
// whose coverage map is null has not been built. The tile loader (tile_worker.h) marks requested
// cells in the coverage map, so a cell is asked for once per grid, and marks them again once their
// tile is back.
//
// Everything here runs on the viewer's user-interface thread.
#ifndef LUMORA_PLUGIN_TILE_GRID_H
#define LUMORA_PLUGIN_TILE_GRID_H

#include <cstdint>
#include <string_view>

#include "host/host_abi.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

class Proof_status;
struct Proof_record;

// Limits on what a document may declare. Values outside them make no grid (no tiles for the page):
// they come from the document, and a grid of absurd size would only exhaust memory.
inline constexpr std::int32_t tile_max_pixels = 65536;   // tile width or height
inline constexpr float tile_max_dpi = 100000.0F;         // tile and proof resolution
inline constexpr std::int64_t tile_max_cells = 1 << 20;  // columns x rows of one page
inline constexpr std::int32_t tile_max_pages = 1 << 20;  // pages a document may have grids for

// A cell's coverage byte. Any other than tile_cell_free keeps the cell from being asked for again.
inline constexpr std::uint8_t tile_cell_free = 0;   // not asked for
inline constexpr std::uint8_t tile_cell_asked = 1;  // asked for, its tile on its way: queued, being read,
                                                    // or read and waiting to be placed
inline constexpr std::uint8_t tile_cell_back = 2;   // its tile placed (now or in an earlier session), or
                                                    // back without one, named in the report

// A rectangle in page space (points, y upwards).
struct Tile_rect {
    float left = 0.0F;
    float bottom = 0.0F;
    float right = 0.0F;
    float top = 0.0F;
};

struct Tile_grid {
    float page_left = 0.0F;  // media box origin, points
    float page_bottom = 0.0F;
    float resolution_dpi = 0.0F;  // the proof's own resolution
    std::int32_t tile_width = 0;  // pixels
    std::int32_t tile_height = 0;
    float tile_dpi = 0.0F;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    String_desc base{dsc_type_w};      // tile files' location without ".pdf"
    String_desc folder{dsc_type_w};    // the folder tile files must lie in once links are followed; empty: any
    std::uint8_t* coverage = nullptr;  // owned, columns x rows bytes, cell (c, r) at r * columns + c
    std::uint64_t serial = 0;          // tells this build apart from any earlier grid at the same address

    // Tile size in points.
    double tile_width_pt() const noexcept { return tile_width / (static_cast<double>(tile_dpi) / 72.0); }
    double tile_height_pt() const noexcept { return tile_height / (static_cast<double>(tile_dpi) / 72.0); }

    // The cell holding the page point: floor((x - x0) / w), floor((y - y0) / h). Points left of or below
    // the origin give negative cells; results are held within the 32-bit range.
    void cell_at(float x, float y, std::int32_t* column, std::int32_t* row) const noexcept;
    // The tile's area weighted by the part of it inside `visible`; 0 for a negative cell or a tile
    // entirely outside. Only ranks tiles and tells visible from invisible.
    float visible_share(const Tile_rect& visible, std::int32_t column, std::int32_t row) const noexcept;
    // The coverage byte of a cell, or null for a cell outside the grid (or an unbuilt grid).
    std::uint8_t* coverage_at(std::int32_t column, std::int32_t row) noexcept;
};

// Dyn_array hooks: a new grid is empty (unbuilt); dropping one frees its coverage map and base.
struct Tile_grid_traits {
    static constexpr bool trivially_relocatable = true;  // no pointer into itself
    static void construct(Tile_grid* grid) noexcept;
    static void destroy(Tile_grid* grid) noexcept;
    static void assign(Tile_grid& target, const Tile_grid& source);
};
using Tile_grid_array = Dyn_array<Tile_grid, Tile_grid_traits>;

// The page's grid, built on first request; null when the document is null, has no record in the
// status, or declares sizes that make no usable grid. Cells whose tile the page already shows (an
// image drawn upright at the cell's corner, no larger than a tile: pasted in an earlier session) are
// marked when the grid is built, so they are not fetched and pasted again. Borrowed: valid until the record is dropped or
// a grid of a later page is first asked for (the array may then move).
Tile_grid* tile_page_grid(const Proof_status* status, host_abi::Doc doc, std::int32_t page);

// The page's grid when it has been built, without building it; null otherwise.
Tile_grid* tile_built_grid(const Proof_status* status, host_abi::Doc doc, std::int32_t page);

// Whether a proof's declared tile location would lead out of the proof's own folder. A location that
// is a web address ("http:") or an absolute path (rooted, or a drive letter and a separator) names
// the producer's own tile storage and is taken as it stands. Any other location is relative: it is
// read against the folder of the proof itself, never against the viewer's current folder, and may not
// leave it. True when it would: a ".." that climbs above the folder, or a drive letter without a
// separator after it ("D:tiles", which names the current folder of drive D).
bool tile_location_leaves_folder(std::string_view location);

// The base location derived from a document path (8-bit, as the viewer gives it): the path with a
// final ".pdf" (any letter case) cut, as 16-bit text read as ANSI.
void tile_base_from_path(const char* path, String_desc* out);

#endif  // LUMORA_PLUGIN_TILE_GRID_H
