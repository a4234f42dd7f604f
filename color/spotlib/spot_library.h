// CSpotcolorGradFileBase: the in-memory spot-colour library: an ordered set of named spot inks with
// library-wide texts, switches, tolerances and a common dot-gain curve, the process and extra colorants the
// library describes, an optional CMYK overprint table and a parent library whose inks lookups search too.
//
// A library is reference counted (Ref_counted): the count is 0 after construction, every holder takes
// one (Spot_library_ptr), and the holder that drops it to 0 deletes the library through its virtual
// destructor. The count is a plain counter: a library and its parent chain serve one thread at a time.
//
// The chain never becomes circular: AppendParent refuses the library itself and any library whose own
// chain leads back to it.
//
// Pointers to inks and tints returned by the lookups and the editing calls are borrowed: valid until the
// spot array (or the ink's ramp) next changes size, or the library holding them is destroyed. A library
// named through an out argument gets no new reference.
#ifndef LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_H
#define LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "color/colorimetry/float3.h"
#include "color/convdata/colorant_list.h"
#include "color/values/color_value.h"
#include "color/spotlib/slib_ink_list.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library_ptr.h"
#include "color/spotlib/spot_tint.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

class H_icc_s;
class CSpotcolorGradFileBase;
class Cmyk_merge_action;
class Cxf_document;
struct Cxf_job;
struct Cxf_spot_ink;

// The progress report of the bulk importers: the item's index and the item count.
using Slib_progress_fn = void (*)(void* context, std::int32_t index, std::int32_t total);

// Bits of GetColorants' flags: append the static White, the static Silver.
inline constexpr std::uint32_t slib_colorants_white = 4;
inline constexpr std::uint32_t slib_colorants_silver = 8;

// The actual (measured or simulated) Lab of a separations-report row: the callback fills lab and answers
// non-zero, or answers 0 when it has none for this entry.
using Slib_actual_lab_fn = int (*)(void* context, const CSpotInk* ink, const CSpotTint* entry, float* lab);

// Save modes: the .csv kind writes the separations report; the .spot kind writes a Lab library.
inline constexpr std::uint32_t slib_save_mode_report = 1;
inline constexpr std::uint32_t slib_spot_mode_lab = 2;

// The maker's line: the copyright of the .vkr export and of a library saved without one.
inline constexpr std::string_view slib_maker_line = "Kelm Lumora";

// Merge types of ClassifySeparations.
inline constexpr int slib_merge_none = 1;       // no process colorants
inline constexpr int slib_merge_colorants = 2;  // the library's colorants

class CSpotcolorGradFileBase : public Ref_counted {
public:
    // Floats of the overprint table: four CMYK values per node of a 5-point grid over eight axes.
    static constexpr std::size_t overprint_floats = 1'562'500;
    // Its block, with room to align the table to 16 bytes.
    static constexpr std::size_t overprint_alignment = 16;
    static constexpr std::size_t overprint_block_bytes = overprint_floats * sizeof(float) + overprint_alignment;
    static constexpr std::int32_t default_progress_interval = 1000;
    // The highest process channel count of SpotAsProcessColor.
    static constexpr std::int32_t max_process_channels = slib_max_process_channels;

    // ---- Fields the readers and writers fill.

    String_desc name{dsc_type_w};  // an empty name becomes the file's base name on save
    String_desc copyright{dsc_type_n};
    String_desc icc_profile{dsc_type_w};  // ICC profile or measurement file of the colorants
    String_desc remarks{dsc_type_w};      // lines separated by CR LF
    String_desc file_path{dsc_type_w};
    std::uint32_t save_mode = 0;
    std::int32_t proportional_merge = 1;
    // The inks in order, with the index the lookups answer from (an ink's name changes through
    // spots.rename only).
    Slib_ink_list spots;
    Slib_dotgain dotgain;  // the common dot-gain knots
    float default_tol_caution = 0.0F;
    float default_tol_error = 0.0F;
    String_desc error_text{dsc_type_w};
    std::int32_t de_metric = 0;  // colour-difference metric of opacities computed at CxF import
    // 1: a lookup whose best match is the bare colour-book number fails.
    std::uint32_t strict_book_match = 0;
    std::int32_t progress_interval = default_progress_interval;

    CSpotcolorGradFileBase();
    // Reset, then CopyFrom(other).
    CSpotcolorGradFileBase(const CSpotcolorGradFileBase& other);
    CSpotcolorGradFileBase& operator=(const CSpotcolorGradFileBase&) = delete;
    virtual ~CSpotcolorGradFileBase();

    // Loads a library file by its file kind, compared ignoring case (spot_library_load.cpp): ".ase"
    // ReadAse, ".cxf" and ".cxfx" LoadCxfFile (not strict), ".lcp" ReadLcp, ".lab" ReadLab, ".scgx"
    // ReadScgx, any other kind (none included) ReadScg. When the reader succeeds, file_path takes the
    // path when it is still empty and the modified flag is cleared. False, with "missing filename" in
    // error_text, for an empty path; otherwise the reader's result. Every reader leaves the library as
    // it was when it fails (the inks, their entries, the texts, the path and the flags), with the reason
    // in error_text.
    [[nodiscard]] virtual bool LoadFile(const String_desc* path);

    // ---- Library files in text form. Paths are 16-bit text; a failure leaves its message in error_text.

    // Writes the .scg text (first ramps, common knots, tolerances). True when written: the path becomes
    // file_path and the modified flag is cleared. False when the file cannot be opened or a record or
    // the close fails.
    [[nodiscard]] bool WriteScg(const String_desc* path);
    // Replaces the content with the .scg file's; ProportionalMerge is off afterwards. False on a syntax
    // error, a value no float holds or a line longer than 1023 bytes, or when the file cannot be opened
    // or read: the library then stays as it was but for error_text.
    [[nodiscard]] bool ReadScg(const String_desc* path);
    // Adds the inks of a .lab file (the first row always starts a new ink); the path is not taken. A
    // refused file (the faults of ReadScg) adds nothing and changes nothing but error_text.
    [[nodiscard]] bool ReadLab(const String_desc* path);
    // Adds the inks of an .lcp colour list: Lab colours as new inks, CMYK colours into the best-matching
    // ink (or a new one) at 100 %. The path and the profile are taken; the content is not cleared. A
    // refused file (as ReadScg, or one that ends before its blocks do) changes nothing but error_text.
    [[nodiscard]] bool ReadLcp(const String_desc* path);

    // ---- Swatch exchange files (.ase, spot_library_ase.cpp): big-endian blocks of named swatches.

    // Merges the file's colour swatches into the inks as their 100 % entries (the library is not
    // cleared; the path becomes file_path), once every block of the file was read. A swatch goes into the ink FindOrAppendSpot gives its name
    // (in ANSI where ANSI holds it, else in UTF-8), prefixed "group: " inside a named group; Lab is taken as it stands (L scaled from 0..1),
    // CMYK through the device transform, RGB through the default RGB-to-CMYK conversion and then as
    // CMYK, and a gray level g (0 black, 1 white) as black (1 - g) x 100 % with no other ink, then as
    // CMYK. A device swatch met without a device transform, or with a value that is not a finite
    // number, is skipped with a message in error_text and reading goes on (the answer is true). A
    // block that does not fit in the file, an unknown block type or colour model, a group inside a
    // group, a group end outside one, and a file that does not begin with "ASEF" and a block count
    // refuse the file: false with the reason in error_text, the library as it was. False, with
    // "errreafil" in error_text, when the file cannot be read whole.
    [[nodiscard]] bool ReadAse(const String_desc* path);
    // Writes the 100 % Lab values of the inks that have a 100 % entry on their first ramp as Lab spot
    // swatches (no groups), replacing the file. Names longer than a swatch can hold are cut. The path
    // and the modified flag are not changed and no message is set; false when the file cannot be
    // created or written.
    [[nodiscard]] bool WriteAse(const String_desc* path) const;

    // ---- Reference count (Ref_counted's, through Spot_library_ptr).
    [[nodiscard]] std::int32_t RefCount() const noexcept { return reference_count(); }

    // ---- Life.

    // Frees everything the library holds: overprint table, parent, colorants, texts, knots and spots.
    void FreeContents() noexcept;
    // ClearContents, then ProportionalMerge 1, no overprint table, no parent, metric, chain switch and
    // strict match 0, no progress callback, interval 1000.
    void Reset() noexcept;
    // Texts and spots emptied, save mode 0, knots freed, tolerances 0, modified 0, no device transform,
    // colorants and their colours emptied. The readers call it before they fill the library.
    void ClearContents() noexcept;
    // Takes the other's spots, knots, texts, switches, tolerances, colorants and overprint table (copied);
    // modified 0, error text empty; the own parent released and the other's parent appended. Progress
    // callback and interval are not copied.
    void CopyFrom(const CSpotcolorGradFileBase& other);

    // ---- Overprint table.

    // Without a table, a fresh zeroed one of overprint_floats aligned to 16 bytes; a table held stays as
    // it is. overprint_floats, or 0 (no table) when the block cannot be had.
    std::int32_t AllocOverprintTable();
    // Frees the table; the library has none afterwards.
    void FreeOverprintTable() noexcept;
    [[nodiscard]] bool HasOverprintTable() const noexcept { return overprint_table_ != nullptr; }
    // A new merge action (grid 5) over the table, owned by the caller, who deletes it before the table
    // goes; null when it cannot be allocated. Callers check HasOverprintTable first.
    [[nodiscard]] Cmyk_merge_action* NewCmykMergeAction() const;
    // The table (layout in color/spotlib/cmyk_merge_action.h), or null without one. Borrowed until
    // FreeOverprintTable or the library's end.
    [[nodiscard]] float* OverprintTable() noexcept { return overprint_table_; }
    [[nodiscard]] const float* OverprintTable() const noexcept { return overprint_table_; }

    // ---- Colorants (each builds the colorant list first when it is empty).

    // *white_out and *silver_out (when given) the flags' white and silver bits; *count_out the colorant
    // count. With a list, every colorant appended (the first four folded, so a colorant named after a
    // process ink becomes the process value) and *count_out the list's size; then White and Silver by the
    // flags, after the count.
    void GetColorants(std::uint32_t flags, std::int32_t* count_out, std::int32_t* white_out, std::int32_t* silver_out,
                      Colorant_list* list);
    [[nodiscard]] bool HasColorant(const Color_value* colour);
    // By the colorant's index: 4 orange 1, 5 green 2, 6 violet 16, 7 eighth colour 32; 0 for any other
    // index or a colour the list lacks.
    [[nodiscard]] int ColorantInkBit(const Color_value* colour);
    // The tint channel code (slib_cmyk_*, or slib_channel_none) of separation i of a list.
    [[nodiscard]] int ChannelKindOf(const Colorant_list& list, std::int32_t i, std::int32_t first_extra,
                                    bool white_allowed, bool silver_allowed);
    // Sorts a separation list into process colorants and spot candidates for the merger (see the source).
    void ClassifySeparations(const Colorant_list* separations, const Colorant_list& excluded, int merge_type,
                             std::int32_t* count_out, std::int32_t* white_out, std::int32_t* silver_out,
                             Colorant_list* list_out, Colorant_list* colorants_out);
    // Copies of the list and colours replace the colorants.
    void SetColorants(const Colorant_list& list, const Float3_array& colours);
    // Empties the colorant list and builds it again.
    void RebuildColorants();
    // The full-tone process colour of spot `index` (its 100 % entry, extra channels folded in through the
    // colorants' process values, clipped to 0..100) as a named CMYK colour. False, out untouched, for an
    // index outside the spots or a spot without a 100 % entry.
    bool SpotAsProcessColor(std::int32_t index, Color_value* out);
    [[nodiscard]] const Colorant_list& Colorants() const noexcept { return colorants_; }
    [[nodiscard]] const Float3_array& ColorantColours() const noexcept { return colorant_colours_; }

    // The file the ICC-profile text names: as written, else under its name and type in the folder of
    // file_path. 1 with the path in *out; zazo_err_no_cxf with *out untouched when neither exists.
    [[nodiscard]] Cond_value ResolveReferencePath(String_desc* out) const;
    // Builds the colorant list and colours unless the list has entries: from the referenced ICC profile,
    // else measurement file, else C, M, Y, K with the extra inks up to the highest one the spots use.
    void BuildColorants();
    // The OR of the ink-use masks of every tint of every first ramp of this library (no parents).
    [[nodiscard]] int UsedInkMaskAll() const noexcept;
    // The OR of the 100 % masks of the list's named spots, found through the chain.
    [[nodiscard]] int UsedInkMask(const Colorant_list& list);
    // The 100 % mask of one spot found through the chain; 0 when absent.
    [[nodiscard]] int UsedInkMaskOf(const char* spot_name);

    // ---- Spot editing. Returned pointers are borrowed (see above).

    // The spot FindSpotIndex matches (the name read as UTF-8 when valid, else ANSI), else a new spot
    // appended under the name read the same way.
    CSpotInk* FindOrAppendSpot(const char* spot_name);
    // Appends a new spot (*spot_out when given) and returns its NewTint(tint). The 8-bit name is read as
    // UTF-8 when valid, else ANSI.
    CSpotTint* AppendSpotWithTint(const String_desc* spot_name, float tint, CSpotInk** spot_out);
    CSpotTint* AppendSpotWithTint(const char* spot_name, float tint, CSpotInk** spot_out);
    // Appends a spot of the given one's name holding copies of its first ramp; a 100 % entry is inserted
    // into the given spot first when it has none.
    bool AppendSpotCopy(CSpotInk* spot);
    // FindOrAppendSpot, then FindOrInsertTint; an inserted entry sets the modified flag.
    CSpotTint* GetTint(const char* spot_name, float tint);
    // Through GetTint(name, 100), so a missing spot or 100 % entry is created. ORDER rounds half away from
    // zero (saturating, NaN 0), plus one when not negative. The tolerances fall back to the defaults when
    // the entry's is 0 or less.
    float GetOpacity(const char* spot_name);
    std::int32_t GetOrder(const char* spot_name);
    float GetTolCaution(const char* spot_name);
    float GetTolError(const char* spot_name);
    // Each of the other's spots replaces one spot of exactly its name, when there is one left: the k-th
    // of a name the k-th of that name here. The spots replaced are removed, the others keep their
    // order, and copies of all of the other's spots follow in their order. Merging a copy of a library
    // (or the library itself) therefore leaves it as it was, repeated names included; without repeated
    // names each of the other's spots replaces the first spot of its name.
    void MergeSpotsFrom(const CSpotcolorGradFileBase& other);

    // ---- The XML file form (.scgx): the whole library, colorants, both ramps with their spectra, dot
    // gain, live-colour identifiers and the overprint table.

    // Writes the library to the path (UTF-8 with the XML header). True when saved; the modified flag is
    // then cleared. The path field is not changed and no message is set.
    [[nodiscard]] bool WriteScgx(const String_desc* path);
    // Empties the library (ProportionalMerge stays unless the file sets it, the overprint table unless
    // it gives one), takes the path and reads the file. False, with only the error text set (the
    // library as it was), when the file cannot be read, the parser refuses it (a syntax error, entity
    // expansion beyond the parser's bound, elements nested too deeply: the text gives the parser's
    // message with line and column), its root is not the library's, or a value holds a number no
    // float holds (beyond the float range, "inf", "nan"; the text names the line of its element).
    // Other problems inside an accepted document are appended to the error text and reading goes on.
    [[nodiscard]] bool ReadScgx(const String_desc* path);

    // ---- Exports for other systems and save by file kind. Paths are 16-bit text and are written exactly
    // as given. A solid entry is an entry of an ink's first ramp whose tint is exactly 100; only solids
    // are exported, except by WriteOce. Integers are rounded half away from zero. The text writers
    // answer false, with the reason in error_text, when the file cannot be opened or a record or the
    // close fails; the XML writers answer the XML model's save result without a message.

    // The CMYK colour table in colour-table text: name, the maker's line as copyright, ICC profile,
    // remarks and one "name : C M Y K" row per solid. The modified flag is cleared; the library's own
    // copyright and path stay as they are. False at once for an empty path.
    [[nodiscard]] bool WriteVkr(const String_desc* path);
    // "name|C,M,Y,K|0,0,0|2" per solid (integer percent).
    [[nodiscard]] bool WriteXff(const String_desc* path);
    // Two lines per solid: the name, then "C M Y K" on 0..255 (percent x 2.55 in single precision).
    [[nodiscard]] bool WriteXkn(const String_desc* path);
    // Comma-separated: a header of the file's name part and the process (and used extra) ink columns,
    // then per solid the name and one "%.1f" value per column.
    [[nodiscard]] bool WriteCsv(const String_desc* path);
    // An XML library of every ink's whole first ramp as CMYK hex values; inks with an empty ramp are
    // left out.
    [[nodiscard]] bool WriteOce(const String_desc* path);
    // An XML library of one entry per ink: Lab (mode slib_spot_mode_lab) or CMYK (any other mode). The
    // entry is the first-ramp entry at 100 % (within the tint tolerance), else the highest tint; inks
    // with an empty ramp are left out.
    [[nodiscard]] bool WriteSpot(const String_desc* path, std::uint32_t mode);
    // Tab-separated report per solid: channel values, target Lab, the Lab the device transform gives
    // for the channels (0, 0, 0 without one), dE and dE2000 and whether dE2000 is within the tolerance;
    // with a callback also the actual Lab it supplies. See spot_library_separations.cpp.
    [[nodiscard]] bool WriteSeparationsReport(const String_desc* path, Slib_actual_lab_fn callback, void* context);

    // Saves by the path's file kind (ignoring case): .vkr, .xff (or none), .xkn, .csv (mode
    // slib_save_mode_report: the separations report, with the callback and context), .oce, .spot (with
    // the mode), .scgx, .scg. An empty name first becomes the file's name part, an empty copyright the
    // maker's line, whatever the kind. False for an empty path and, writing nothing and leaving the
    // error text as it is, for any other kind; else the writer's answer.
    [[nodiscard]] bool Save(const String_desc* path, std::uint32_t mode, Slib_actual_lab_fn callback, void* context);
    // Save(file_path, save_mode, callback, context).
    [[nodiscard]] bool SaveToPath(Slib_actual_lab_fn callback, void* context);

    // ---- Lookup and the parent chain.

    // The best match in this library's own spots: book_score of the name (then, when nothing matched,
    // of the name without a "(CXFX)" or "(CXF)" suffix) against each ink; the earlier ink wins a tie.
    // -1 when nothing matches, or when the best score is the bare book number and the match is strict.
    [[nodiscard]] std::int32_t FindSpotIndex(const String_desc* spot_name) const;
    // Parents first (unless only_this), then this library's FindSpotIndex. *library_out (when given)
    // names the library where the ink was found. The 8-bit name is read as UTF-8 when valid, else ANSI.
    CSpotInk* FindSpot(const char* spot_name, bool only_this, CSpotcolorGradFileBase** library_out);
    CSpotInk* FindSpotW(const String_desc* spot_name, bool only_this, CSpotcolorGradFileBase** library_out);
    CSpotInk* FindSpotByName(const char* spot_name, bool only_this, CSpotcolorGradFileBase** library_out);
    // This library's own spots hold a match (null: the empty name).
    [[nodiscard]] bool HasSpot(const char* spot_name) const;
    // The first own ink of exactly this name; -1 when none.
    [[nodiscard]] std::int32_t FindSpotExactIndex(const String_desc* spot_name) const;
    // The first own ink of this name ignoring case; null when none.
    CSpotInk* FindSpotNoCase(const String_desc* spot_name);
    // The spot as FindSpot finds it through the chain, then the first entry of its first ramp within
    // slib_tint_tolerance of the tint (whole ramp scanned); null when either is absent.
    CSpotTint* FindSpotTint(const char* spot_name, float tint);
    CSpotTint* FindSpotTintByName(const char* spot_name, float tint);
    // Appends the library at the end of the chain; the reference passed is released on return. Nothing
    // changes when it is already a parent in the chain, and it is refused (false) when it is this library
    // or its own chain reaches this library. True when it is (or already was) in the chain.
    bool AppendParent(Spot_library_ptr library);
    // The parent, borrowed; null at the end of the chain.
    [[nodiscard]] CSpotcolorGradFileBase* Parent() const noexcept { return parent_.get(); }
    // The chain switch of the deepest library whose switch is not 0, else this library's.
    [[nodiscard]] std::int32_t GetChainFlag() const noexcept;
    void SetChainSwitch(std::int32_t value) noexcept { chain_switch_ = value; }
    void SetProgressCallback(Slib_progress_fn callback, void* context) noexcept;
    // Calls the progress callback for an index that is a multiple of the interval, when both are set.
    void ReportProgress(std::int32_t index, std::int32_t total) const;
    void SetModified(std::uint8_t modified) noexcept { modified_ = modified; }
    [[nodiscard]] bool IsModified() const noexcept { return modified_ != 0; }
    [[nodiscard]] bool IsProportionalMerge() const noexcept { return proportional_merge != 0; }

    // ---- CxF import (spot_library_cxf_import.cpp). Fresh entries replace earlier entries of the same
    // tint wholesale: channels the import does not set are back at their defaults.

    // Imports every spot-ink characterisation entry of a read document, in order, stopping at the first
    // entry import that fails (strict: spectra demanded and the final checks made). Only entries of
    // number 0 are taken (the per-spectrum entries are passed over). A given 8-bit ANSI name (null or
    // empty: none) renames the ink of a document that holds exactly one entry. An ink refused for its
    // spectra (cxf_ink_refused) is left out with its message, naming it, and the import goes on. 1, the
    // refusals' messages appended to error_text a line each. The status of the first failing entry
    // import, or, when no entry was imported at all, the last refusal's status: the inks are then as
    // they were before the call (what the import changed is taken back) and error_text holds this
    // import's messages, the failing ink's (its name, then the reason) last.
    [[nodiscard]] Cond_value ImportCxfDocument(const Cxf_document& document, const String_desc* ink_name, bool strict);
    // Imports one characterisation into the ink its name matches (FindSpotIndex), else a new ink with a
    // 100 % entry. Selection mode 1 or more without selection: only the solid's Lab on the substrate,
    // at the slot-10 tint level. Otherwise a first-ramp entry per slot measured on the substrate and a
    // second-ramp entry per slot measured over black (Lab and spectrum), and, when the paper was measured
    // over black, OPACITY (percent, by de_metric) on the first-ramp entries of the slots measured both
    // ways. 1.
    Cond_value ImportSpotInk(const Cxf_spot_ink& record);
    // ImportSpotInk for every ink of the job, in order, whatever its entry number. 1.
    Cond_value ImportCxfJob(const Cxf_job& job);
    // Every colour object of the document as a live-colour ink: found by name ignoring case (else
    // appended with a 100 % entry), marked live with the 8-bit palette id, its entry at the object's
    // tint holding the object's Lab, sRGB and (as its 8-bit name) its GUID. Progress is reported per
    // object index through ReportProgress. 1.
    Cond_value ImportLiveColors(const Cxf_document& document, const char* palette_id);
    // Reads a CxF document of any generation from the file and imports it (ImportCxfDocument, no
    // name). True when both succeeded. False, the library as it was, with error_text "file PATH: " and
    // the reason: the reading's message (the parser's, with line and column; a refused value with its
    // line), the file layer's message when there was no text, "the document holds no colours", or the
    // import's messages.
    bool LoadCxfFile(const String_desc* path, bool strict);
    // The same from an 8-bit buffer in memory, the 8-bit name going to the import.
    bool LoadCxfBuffer(const String_desc* buffer, const String_desc* ink_name, bool strict);
    // Builds the library from CxF documents in memory: the name becomes the 16-bit key, buffer i is
    // read and imported strictly under names[i] (8-bit; missing or empty: no override), and the spots
    // the colour names list (8-bit) get the ORDER of their 100 % entry from their place in it. The
    // modified flag is cleared. zazo_err_read_cxf_from_pdf at the first buffer that cannot be read or
    // imported (what the buffers before it imported stays), else 1.
    [[nodiscard]] Cond_value BuildFromCxf(const String_desc* key, std::span<const String_desc> names,
                                          std::span<const String_desc> buffers,
                                          std::span<const String_desc> colour_names);

    // The transform that turns device values into Lab for the swatch-exchange reader and the separations
    // report; not owned, cleared by ClearContents.
    void SetDeviceTransform(H_icc_s* transform) noexcept { device_transform_ = transform; }
    [[nodiscard]] H_icc_s* DeviceTransform() const noexcept { return device_transform_; }

private:
    // ClearContents, then the path and what a reader read into a library of its own: texts, spots,
    // knots, tolerances, colorants, and the overprint table when it has one (else this one's stays).
    // The error text and ProportionalMerge are the caller's to take.
    void take_read_contents(CSpotcolorGradFileBase& read, const String_desc& path);
    // The colorants from the referenced ICC profile or measurement file; false when neither gives any.
    bool colorants_from_reference();
    // C, M, Y, K and the extra inks up to the highest one the spots use.
    void colorants_fallback();
    // The colour-name list's ORDER values of BuildFromCxf.
    void order_from_colour_names(std::span<const String_desc> colour_names);
    // The own spot of an 8-bit name, found as FindOrAppendSpot finds it; -1 when none.
    std::int32_t find_index_n(const char* spot_name) const;

    Spot_library_ptr parent_;
    std::int32_t chain_switch_ = 0;
    H_icc_s* device_transform_ = nullptr;
    Colorant_list colorants_;
    Float3_array colorant_colours_;
    std::uint8_t modified_ = 0;
    std::unique_ptr<std::uint8_t[]> overprint_block_;
    float* overprint_table_ = nullptr;
    Slib_progress_fn progress_ = nullptr;
    void* progress_context_ = nullptr;
};

#endif  // LUMORA_COLOR_SPOTLIB_SPOT_LIBRARY_H
