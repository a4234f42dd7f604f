#include "plugin/tile_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/page_holder.h"
#include "plugin/proof_status.h"
#include "plugin/resource_module.h"
#include "rtl/text/text_encoding.h"

using namespace host_abi;

namespace {

// Holds a floor or ceiling of a double within the 32-bit range (NaN counts as 0).
std::int32_t clamp_to_int32(double value) noexcept
{
    if (!(value == value)) return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, low, high));
}

bool usable_dpi(float dpi) noexcept
{
    return std::isfinite(dpi) && dpi > 0.0F && dpi <= tile_max_dpi;
}
bool usable_pixels(std::int32_t pixels) noexcept
{
    return pixels > 0 && pixels <= tile_max_pixels;
}

// Counts tiles along one side: the quotient raised to the next whole number when it has a fraction.
// -1 when the side is empty, not finite, or needs more tiles than a page may have.
std::int64_t tiles_along(double extent, double tile) noexcept
{
    if (!std::isfinite(extent) || extent <= 0.0 || !(tile > 0.0)) return -1;
    double count = std::ceil(extent / tile);
    if (!(count >= 1.0) || count > static_cast<double>(tile_max_cells)) return -1;
    return static_cast<std::int64_t>(count);
}

// The page's media box as floats: left, bottom, right, top. False on a host error.
bool page_media_box(Doc doc, std::int32_t page, Tile_rect* box)
{
    return host_guarded([&] {
        Page_holder holder;
        holder.acquire(doc, page);
        Fixed_rect fixed{};
        host_call<Table_id::PDModel, 146>(holder.get(), &fixed);
        box->left = host_call<Table_id::AcroSupport, acrosupport_fixed_to_float>(fixed.left);
        box->top = host_call<Table_id::AcroSupport, acrosupport_fixed_to_float>(fixed.top);
        box->right = host_call<Table_id::AcroSupport, acrosupport_fixed_to_float>(fixed.right);
        box->bottom = host_call<Table_id::AcroSupport, acrosupport_fixed_to_float>(fixed.bottom);
    });
}

// The document file's path: its "Cstring" form, replaced by the display text when that is a web
// address; the display text alone when there is no "Cstring" form. Empty when neither is there.
// Storage running out on the way (the viewer's block for the display text among it) raises
// std::bad_alloc, so that a path not had for want of storage is never taken for a document without one.
std::string document_path(Doc doc)
{
    std::string result;
    host_guarded([&] {
        Host_file file = host_call<Table_id::PDModel, pdmodel_doc_file>(doc);
        File_system fs = host_call<Table_id::AcroSupport, 38>(file);
        const Host_path_holder path(host_call<Table_id::AcroSupport, acrosupport_file_path>(file),
                                    Host_path_release{fs});
        std::string display;
        bool have_form = false;
        try {
            Host_frame frame;
            const Host_memory_holder text(host_call<Table_id::AcroSupport, 70>(fs, path.get()));
            if (text.get() != nullptr) display = static_cast<const char*>(text.get());
            Path_form form = nullptr;
            if (host_call<Table_id::AcroSupport, 90>(
                    fs, path.get(), host_call<Table_id::Core, core_make_atom>("Cstring"), &form) == 0) {
                if (const char* form_text = host_call<Table_id::AcroSupport, 92>(form)) {
                    result = form_text;
                    have_form = true;
                }
                host_call<Table_id::AcroSupport, 91>(fs, form);
            }
        } catch (const Host_error&) {
        }
        if (display.compare(0, 5, "http:") == 0 || !have_form) result = display;
    });
    return result;
}

// How far (points) an image's corner may lie from a cell's corner, and its size beyond the tile's,
// and still be that cell's tile: what fixed-point matrices and PDF number text can move it by.
constexpr double placed_tile_tolerance_pt = 0.01;

// Marks the cells whose tile the page already shows: an image drawn upright at the cell's corner, no
// larger than a tile. Tiles pasted in an earlier session were saved with the page; fetching and
// pasting them again would only pile up copies. A page whose content cannot be read marks nothing.
void mark_placed_tiles(Doc doc, std::int32_t page, const Tile_grid& grid, std::uint8_t* coverage)
{
    const double w = grid.tile_width_pt();
    const double h = grid.tile_height_pt();
    host_guarded([&] {
        Page_holder holder;
        holder.acquire(doc, page);
        const Extension extension = host_binding().extension;
        Pde_content content = host_call<Table_id::PagePDEContent, pagepde_acquire_content>(holder.get(), extension);
        host_guarded([&] {
            const std::int32_t count = host_call<Table_id::PDFEditRead, 2>(content);
            for (std::int32_t i = 0; i < count; ++i) {
                Pde_element element = host_call<Table_id::PDFEditRead, 3>(content, i);
                if (host_call<Table_id::PDFEditRead, 1>(element) != pde_image) continue;
                Fixed fixed[6] = {};
                host_call<Table_id::PDFEditRead, 4>(element, fixed);
                double m[6];
                for (std::size_t k = 0; k < 6; ++k) {
                    m[k] = host_call<Table_id::AcroSupport, acrosupport_fixed_to_float>(fixed[k]);
                }
                if (std::abs(m[1]) > placed_tile_tolerance_pt || std::abs(m[2]) > placed_tile_tolerance_pt ||
                    !(m[0] > 0.0) || !(m[3] > 0.0) || m[0] > w + placed_tile_tolerance_pt ||
                    m[3] > h + placed_tile_tolerance_pt) {
                    continue;
                }
                const double column = std::round((m[4] - grid.page_left) / w);
                const double row = std::round((m[5] - grid.page_bottom) / h);
                if (!(column >= 0.0 && column < grid.columns && row >= 0.0 && row < grid.rows)) continue;
                if (std::abs(grid.page_left + column * w - m[4]) > placed_tile_tolerance_pt ||
                    std::abs(grid.page_bottom + row * h - m[5]) > placed_tile_tolerance_pt) {
                    continue;
                }
                coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.columns) +
                         static_cast<std::size_t>(column)] = tile_cell_back;
            }
        });
        host_guarded([&] { host_call<Table_id::PagePDEContent, pagepde_release_content>(holder.get(), extension); });
    });
}

bool is_separator(char c) noexcept
{
    return c == '/' || c == '\\';
}
bool starts_with_drive(std::string_view location) noexcept
{
    return location.size() >= 2 &&
           ((location[0] >= 'A' && location[0] <= 'Z') || (location[0] >= 'a' && location[0] <= 'z')) &&
           location[1] == ':';
}
// A web address or an absolute path: the producer's own storage, used as it stands.
bool names_own_storage(std::string_view location) noexcept
{
    return location.starts_with("http:") || (!location.empty() && is_separator(location.front())) ||
           (starts_with_drive(location) && location.size() >= 3 && is_separator(location[2]));
}

std::uint64_t next_serial() noexcept
{
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

}  // namespace

void Tile_grid::cell_at(float x, float y, std::int32_t* column, std::int32_t* row) const noexcept
{
    *column = clamp_to_int32(std::floor((static_cast<double>(x) - page_left) / tile_width_pt()));
    *row = clamp_to_int32(std::floor((static_cast<double>(y) - page_bottom) / tile_height_pt()));
}

float Tile_grid::visible_share(const Tile_rect& visible, std::int32_t column, std::int32_t row) const noexcept
{
    if (column < 0 || row < 0) return 0.0F;
    const double w = tile_width_pt();
    const double h = tile_height_pt();
    const double left = page_left + column * w;
    const double right = left + w;
    const double bottom = page_bottom + row * h;
    const double top = bottom + h;
    double share = w * h;
    if (visible.left > left) {
        if (visible.left >= right) return 0.0F;
        share *= (right - visible.left) / w;
    }
    if (right > visible.right) {
        if (left >= visible.right) return 0.0F;
        share *= (visible.right - left) / w;
    }
    if (visible.bottom > bottom) {
        if (visible.bottom >= top) return 0.0F;
        share *= (top - visible.bottom) / h;
    }
    if (top > visible.top) {
        if (bottom >= visible.top) return 0.0F;
        share *= (visible.top - bottom) / h;
    }
    return static_cast<float>(share);
}

std::uint8_t* Tile_grid::coverage_at(std::int32_t column, std::int32_t row) noexcept
{
    if (coverage == nullptr || column < 0 || row < 0 || column >= columns || row >= rows) return nullptr;
    return coverage +
           (static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column));
}

void Tile_grid_traits::construct(Tile_grid* grid) noexcept
{
    ::new (static_cast<void*>(grid)) Tile_grid();
}

void Tile_grid_traits::destroy(Tile_grid* grid) noexcept
{
    delete[] grid->coverage;
    grid->coverage = nullptr;
    std::destroy_at(grid);
}

void Tile_grid_traits::assign(Tile_grid& target, const Tile_grid& source)
{
    std::unique_ptr<std::uint8_t[]> map;
    if (source.coverage != nullptr) {
        const auto count = static_cast<std::size_t>(source.columns) * static_cast<std::size_t>(source.rows);
        map = std::make_unique<std::uint8_t[]>(count);
        std::memcpy(map.get(), source.coverage, count);
    }
    target.base = source.base;
    target.folder = source.folder;
    delete[] target.coverage;
    target.coverage = map.release();
    target.page_left = source.page_left;
    target.page_bottom = source.page_bottom;
    target.resolution_dpi = source.resolution_dpi;
    target.tile_width = source.tile_width;
    target.tile_height = source.tile_height;
    target.tile_dpi = source.tile_dpi;
    target.columns = source.columns;
    target.rows = source.rows;
    target.serial = source.serial;
}

bool tile_location_leaves_folder(std::string_view location)
{
    if (names_own_storage(location)) return false;
    if (starts_with_drive(location)) return true;
    std::size_t depth = 0;
    for (std::size_t start = 0; start <= location.size();) {
        std::size_t end = start;
        while (end < location.size() && !is_separator(location[end])) ++end;
        const std::string_view part = location.substr(start, end - start);
        start = end + 1;
        if (part == "..") {
            if (depth == 0) return true;
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return false;
}

void tile_base_from_path(const char* path, String_desc* out)
{
    std::string text = path == nullptr ? std::string() : std::string(path);
    if (text.size() >= 4 && res_compare_nocase(text.c_str() + (text.size() - 4), ".pdf") == 0) {
        text.resize(text.size() - 4);
    }
    dsc_decode_ansi_cstr_w(out, text.c_str());
}

Tile_grid* tile_built_grid(const Proof_status* status, Doc doc, std::int32_t page)
{
    if (status == nullptr || doc == nullptr || page < 0) return nullptr;
    Proof_record* record = proof_find_record(status, doc);
    if (record == nullptr || page >= record->tile_grids.size()) return nullptr;
    Tile_grid* grid = record->tile_grids.element(page);
    return grid->coverage != nullptr ? grid : nullptr;
}

Tile_grid* tile_page_grid(const Proof_status* status, Doc doc, std::int32_t page)
{
    if (status == nullptr || doc == nullptr || page < 0 || page >= tile_max_pages) return nullptr;
    Proof_record* record = proof_find_record(status, doc);
    if (record == nullptr) return nullptr;
    Tile_grid_array& grids = record->tile_grids;
    if (page >= grids.size()) {
        // The index comes from the viewer: grow only for a page the document has.
        std::int32_t pages = 0;
        if (!host_guarded([&] { pages = host_call<Table_id::PDModel, pdmodel_page_count>(doc); }) || page >= pages) {
            return nullptr;
        }
        grids.set_size(page + 1);
    }
    Tile_grid* grid = grids.element(page);
    if (grid->coverage != nullptr) return grid;

    if (!usable_pixels(record->tile_width) || !usable_pixels(record->tile_height) || !usable_dpi(record->tile_dpi) ||
        !usable_dpi(record->resolution_dpi)) {
        return nullptr;
    }
    // Filled in place; the grid counts as built only once its coverage map is set, last.
    grid->tile_width = record->tile_width;
    grid->tile_height = record->tile_height;
    grid->tile_dpi = record->tile_dpi;
    grid->resolution_dpi = record->resolution_dpi;

    Tile_rect box;
    if (!page_media_box(doc, page, &box)) return nullptr;
    const std::int64_t columns = tiles_along(static_cast<double>(box.right) - box.left, grid->tile_width_pt());
    const std::int64_t rows = tiles_along(static_cast<double>(box.top) - box.bottom, grid->tile_height_pt());
    if (columns < 0 || rows < 0 || columns > tile_max_cells / rows) return nullptr;
    grid->page_left = box.left;
    grid->page_bottom = box.bottom;
    grid->columns = static_cast<std::int32_t>(columns);
    grid->rows = static_cast<std::int32_t>(rows);

    const std::string location(record->tile_location.text_n() != nullptr ? record->tile_location.text_n() : "",
                               dsc_length_n(&record->tile_location));
    if (!location.empty() && names_own_storage(location)) {
        dsc_decode_ansi_cstr_w(&grid->base, location.c_str());
    } else {
        if (tile_location_leaves_folder(location)) return nullptr;
        const std::string path = document_path(doc);
        // Without any path there is nowhere to look: no tiles rather than names relative to whatever
        // folder the viewer runs in.
        if (path.empty()) return nullptr;
        // Tiles beside the proof, or where a relative location leads from its folder: they must lie in
        // that folder once links are followed (the worker checks each file it opens).
        const std::size_t separator = path.find_last_of("/\\");
        const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
        if (location.empty()) {
            tile_base_from_path(path.c_str(), &grid->base);
        } else if (folder.empty()) {
            return nullptr;
        } else {
            dsc_decode_ansi_cstr_w(&grid->base, (folder + location).c_str());
        }
        if (!folder.empty() && !folder.starts_with("http:")) dsc_decode_ansi_cstr_w(&grid->folder, folder.c_str());
    }
    grid->serial = next_serial();
    auto coverage = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(columns * rows));
    mark_placed_tiles(doc, page, *grid, coverage.get());
    grid->coverage = coverage.release();
    return grid;
}
