// SpocoMerger: prepares the merging of one separation list's spot separations into process colours.
// It sorts the separations into spots merged through the spot-colour library and special inks (white,
// varnish, silver, cold foil), fills its spot converter with one spot per merged separation (falling
// back to the separation's own CMYK, the special-ink lists or fixed recipes where the library lacks
// one), reports what it could not find, and makes the Merge_spots_with_scg pixel action.
//
// Ownership: the merger owns its converter and its copy of the separation list; every merge action it
// hands out is the caller's and holds its own references to the spot records, so a later set-up leaves
// it working. A merger serves one thread at a time.
#ifndef LUMORA_COLOR_SPOTCONV_SPOT_MERGER_H
#define LUMORA_COLOR_SPOTCONV_SPOT_MERGER_H

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "color/pipeline/spot_channel_kinds.h"
#include "color/spotconv/spot_converter.h"
#include "color/spotconv/spot_ink_lists.h"
#include "color/spotconv/spot_merge_spots_action.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

class Colorant_list;
class Pixel_action;
class SpocoMerger;
struct Color_value;

// Where the merger's warnings and errors go; supplied by the caller, may be absent.
class Spoco_reporter {
public:
    virtual ~Spoco_reporter() = default;
    // A status raised at a source line (the last argument is 0).
    virtual void report_status(const char* source, std::int32_t line, Cond_value status, std::int32_t zero) = 0;
    // A message text (16-bit) at a source line (the last argument is 3).
    virtual void report_text(const char* source, std::int32_t line, const String_desc* text, std::int32_t kind) = 0;
    virtual void set_status(Cond_value status) = 0;
};

// Output channel kinds.
inline constexpr std::int32_t spoco_kind_unused = -1;
inline constexpr std::int32_t spoco_kind_white = 4;
inline constexpr std::int32_t spoco_kind_varnish = 5;
inline constexpr std::int32_t spoco_kind_silver = 6;
inline constexpr std::int32_t spoco_kind_cold_foil = 7;
// The process channels beyond the four take the pipeline's channel kinds (spot_channel_kind_of).
inline constexpr std::int32_t spoco_kind_fifth = spot_channel_kind_fifth;
inline constexpr std::int32_t spoco_kind_sixth = spot_channel_kind_sixth;
inline constexpr std::int32_t spoco_kind_seventh = spot_channel_kind_seventh;

// 1 when the merger merges at least one separation through its spot library, else 0.
[[nodiscard]] int spoco_has_library_spots(const SpocoMerger& merger) noexcept;

class SpocoMerger {
public:
    static constexpr std::int32_t max_separations = Merge_spots_with_scg::max_separations;
    static constexpr std::int32_t max_outputs = Merge_spots_with_scg::max_outputs;
    // Process channels the spot records hold planes for.
    static constexpr std::int32_t max_process = CCcSpotColor::max_merge_channels;
    // The source name of reports.
    static constexpr const char* report_source = "SpocoMerger";

    SpocoMerger();
    SpocoMerger(const SpocoMerger&) = delete;
    SpocoMerger& operator=(const SpocoMerger&) = delete;
    ~SpocoMerger();

    // Frees the separation list and the converter; 4 separations, spot indices -1, flags 0.
    void Reset() noexcept;

    void SetWhiteListSwitch() noexcept { white_list_ = 1; }
    // The one separation name (16-bit) that means white; the white list switch is on exactly when the
    // name is not empty.
    void SetWhiteName(const String_desc* name);
    void SetVarnishListSwitch() noexcept { varnish_list_ = 1; }
    void SetSilverListSwitch() noexcept { silver_list_ = 1; }
    void SetColdFoilListSwitch() noexcept { cold_foil_list_ = 1; }
    // Names (8-bit, exact) that are never registered; borrowed, null: none.
    void SetIgnoreList(const Desc_array_n* names) noexcept { ignore_ = names; }
    // Each non-empty name replaces separation i's (0..3) and makes its flags 1.
    void SetProcessNames(std::string_view cyan, std::string_view magenta, std::string_view yellow,
                         std::string_view black);
    void GetSpecialPresence(std::int32_t* white, std::int32_t* varnish, std::int32_t* silver,
                            std::int32_t* cold_foil) const noexcept;

    // Separations with flag 1.
    [[nodiscard]] std::int32_t CountLibrarySpots() const noexcept;
    // The first separation of this name (case ignored) with flag 1, else -1.
    [[nodiscard]] std::int32_t FindLibrarySpot(std::string_view name) const;
    // The converter's values of separation i's spot (0, or Lab (-1, 0, 0), without converter, spot or
    // flags).
    [[nodiscard]] float GetTolCaution(std::int32_t i) const noexcept;
    [[nodiscard]] float GetTolError(std::int32_t i) const noexcept;
    [[nodiscard]] std::array<float, 3> GetLab(std::int32_t i) const noexcept;
    // Whether output channel i is a process channel (kinds 0..3, 8..10), or of the kind; false at or
    // above the output count.
    [[nodiscard]] bool IsProcessChannel(std::int32_t i) const noexcept;
    [[nodiscard]] bool IsChannelKind(std::int32_t i, std::int32_t kind) const noexcept;
    // The converter's library with a new reference; empty without converter or library.
    [[nodiscard]] Spot_library_ptr GetLibrary() const;

    // A new converter (merge mode 1 for mode 1, else 0) with the library at the 16-bit path (none for an
    // empty path). zazo_vmgeterr, or the library's status (zazo_errreadspococc); 1.
    [[nodiscard]] Cond_value CreateSpotColor(const String_desc* path, std::int32_t mode, Pixel_action* calibration,
                                             bool strict);
    // Resets the converter; 1 without a path; zazo_nospococc for an empty path when a library is
    // required; else CreateSpotColor. Failures are reported.
    [[nodiscard]] Cond_value InitSpotColor(const String_desc* path, std::int32_t mode, Pixel_action* calibration,
                                           bool library_required, bool strict, Spoco_reporter* reporter);
    // Sorts the separations (the first 32) into library spots and special inks and lays out the output
    // channels. zazo_paramerr for a process count outside 1..8 (0 means 4).
    [[nodiscard]] Cond_value Setup(const Colorant_list* separations, const Colorant_list* excluded,
                                   const String_desc* path, std::int32_t mode, Pixel_action* calibration,
                                   bool library_required, Spoco_reporter* reporter, std::int32_t process_count,
                                   bool white, bool silver, bool strict, bool check_library);
    // Setup from the attached library's classification of the separations against the device colorants.
    // zazo_nospococc without a library; zazo_paramerr for a classified process count above 8.
    [[nodiscard]] Cond_value SetupFromLibrary(const Colorant_list* separations, const Colorant_list& device,
                                              const String_desc* path, std::int32_t merge_type, std::int32_t mode,
                                              Pixel_action* calibration, bool library_required, bool strict,
                                              bool check_library, Spoco_reporter* reporter,
                                              Colorant_list* library_spots, Colorant_list* other_colours);
    // Adds one spot per library separation to the converter, with fallbacks; missing spots are reported
    // (warnings) and described in the 16-bit message texts (each may be null). Always 1.
    Cond_value RegisterSpots(Pixel_action* action, Spoco_reporter* reporter, String_desc* message,
                             String_desc* cxf_message, Colorant_list* unresolved, Colorant_list* recipes);
    // RegisterSpots from scratch, then the paper pixel from the action. 1 when there is nothing to do.
    Cond_value PrepareSpots(Pixel_action* action, Spoco_reporter* reporter, String_desc* message,
                            String_desc* cxf_message, Colorant_list* recipes);
    // A new merge action for the set-up (the caller's); zazo_vmgeterr or the set-up's status.
    [[nodiscard]] Cond_value CreateMergeAction(bool inverted, float threshold_percent,
                                               std::unique_ptr<Merge_spots_with_scg>* out,
                                               Spot_cmyk_to_xyz_fn cmyk_to_xyz, Spot_xyz_to_cmyk_fn xyz_to_cmyk);
    // Merges 8-bit pixels (steps in bytes) into destination pixels that already hold the process values
    // and have room for the output count; separations that were not merged follow the output channels.
    [[nodiscard]] Cond_value MergeBlock8(const std::uint8_t* source, std::int32_t source_step, std::int32_t source_row,
                                         std::int32_t width, std::uint8_t* destination, std::int32_t destination_size,
                                         std::int32_t destination_row, std::int32_t rows, bool inverted,
                                         float threshold_percent);
    // Merges 8-bit pixels into 16-bit ones (source steps in bytes, destination steps in words), the
    // destination as for MergeBlock8.
    [[nodiscard]] Cond_value MergeBlock8To16(const std::uint8_t* source, std::int32_t source_step,
                                             std::int32_t source_row, std::int32_t width, std::uint16_t* destination,
                                             std::int32_t destination_step, std::int32_t destination_row,
                                             std::int32_t rows, bool inverted, float threshold_percent);
    // Appends one colour per output channel; the output count.
    std::int32_t GetOutputColorants(Colorant_list* out, const Colorant_list* extra_process) const;
    // The substitutions of process names (16-bit text); whether there are any.
    bool CheckNames(String_desc* text) const;

    // Cut-mark lists: the first list name equal to a separation name (its separation then skipped), or
    // every matching name; 16-bit.
    bool FindContourName(String_desc* out);
    bool FindPerfcutName(String_desc* out);
    std::int32_t CollectContourNames(Desc_array* out);
    std::int32_t CollectPerfcutNames(Desc_array* out);

    // Read access for the set-up's users and tests.
    [[nodiscard]] std::int32_t SeparationCount() const noexcept { return separation_count_; }
    [[nodiscard]] std::uint32_t SeparationFlags(std::int32_t i) const noexcept;
    [[nodiscard]] std::int32_t SpotIndex(std::int32_t i) const noexcept;
    [[nodiscard]] std::string_view SeparationName(std::int32_t i) const noexcept;
    [[nodiscard]] std::int32_t ProcessCount() const noexcept { return process_count_; }
    [[nodiscard]] std::int32_t OutputCount() const noexcept { return output_count_; }
    [[nodiscard]] std::int32_t OutputKind(std::int32_t i) const noexcept;
    [[nodiscard]] const std::array<std::uint16_t, max_outputs>& PaperPixel() const noexcept { return paper_; }
    [[nodiscard]] const Colorant_list* Separations() const noexcept { return separations_.get(); }
    [[nodiscard]] CCcSpotColor* Converter() const noexcept { return converter_.get(); }
    // The 16-bit spot-table path the converter's library was last opened from; empty before.
    [[nodiscard]] const String_desc& LibraryName() const noexcept { return library_name_; }

private:
    [[nodiscard]] bool valid_separation(std::int32_t i) const noexcept { return i >= 0 && i < separation_count_; }
    [[nodiscard]] std::int32_t spot_of(std::int32_t i) const noexcept;
    void layout_outputs() noexcept;
    bool find_cut_mark(Spot_ink_list list, String_desc* out);
    std::int32_t collect_cut_marks(Spot_ink_list list, Desc_array* out);
    void merge_pixel_rest(std::uint8_t* pixel, std::int32_t destination_size) const noexcept;

    std::unique_ptr<CCcSpotColor> converter_;
    std::int32_t separation_count_ = 4;
    std::array<std::int32_t, max_separations> spot_indices_{};
    std::array<String_desc, max_separations> names_{};
    std::array<std::uint32_t, max_separations> flags_{};
    std::unique_ptr<Colorant_list> separations_;
    String_desc library_name_{dsc_type_w};
    std::int32_t removal_mode_ = 1;
    std::int32_t xyz_switch_ = 0;
    std::int32_t white_list_ = 0;
    String_desc white_name_{dsc_type_w};
    std::int32_t varnish_list_ = 0;
    std::int32_t silver_list_ = 0;
    std::int32_t cold_foil_list_ = 0;
    std::int32_t process_count_ = 4;
    std::int32_t output_count_ = 4;
    std::int32_t white_ = 0;
    std::int32_t varnish_ = 0;
    std::int32_t silver_ = 0;
    std::int32_t cold_foil_ = 0;
    const Desc_array_n* ignore_ = nullptr;
    std::array<std::int32_t, max_outputs> kinds_{};
    std::array<std::uint16_t, max_outputs> paper_{};
};

#endif  // LUMORA_COLOR_SPOTCONV_SPOT_MERGER_H
