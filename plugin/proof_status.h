// The proof status: whether the active document is a valid on-screen proof and in which state it may
// be stamped.
//
// A proof carries entries "Vrk_Lumora_..." in its document information dictionary and the print
// profile as its output intent. The first evaluation of a document reads them once into a
// `Proof_record`, checks the signature over nine values and the profile (proof_values.h), and
// measures the print profile against the monitor profile (proof_monitor.h); later evaluations of the
// same document reuse the record until the document closes. The single `Proof_status` holds the
// values of the current document, the monitor's state and the approval keywords.
//
// Proof states: 0 no valid proof, 1 the proof may be approved as it stands, 3 the display cannot be
// trusted for it (stamps then say why).
//
// Everything here runs on the viewer's user-interface thread; the lists keep one cursor each, so no
// two walks of a list may overlap. Host errors are caught inside: a value that cannot be read counts
// as missing. A value that could not be read for want of storage does not: the read then fails
// with std::bad_alloc.
#ifndef LUMORA_PLUGIN_PROOF_STATUS_H
#define LUMORA_PLUGIN_PROOF_STATUS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/host_abi.h"
#include "plugin/proof_gamut.h"
#include "plugin/proof_profile.h"
#include "plugin/stamp_annotation.h"
#include "plugin/startup_parts.h"
#include "plugin/tile_grid.h"
#include "plugin/tile_worker.h"
#include "rtl/text/ptr_list.h"
#include "rtl/text/string_desc.h"

// ---- Defaults of the values a proof may set.
inline constexpr std::uint32_t proof_default_validity_days = 30;
inline constexpr std::int32_t proof_default_minimum_gamut = 80;
inline constexpr float proof_default_tolerance = 12.0F;
inline constexpr float proof_default_resolution_dpi = 150.0F;
inline constexpr std::int32_t proof_default_tile_size = 1024;
inline constexpr float proof_default_tile_dpi = 300.0F;

// Tiles not placed that the report names one by one; it counts the rest.
inline constexpr std::size_t proof_named_missing_tiles = 8;

// ---- Reading the output-intent profile.
// The stream is read whole into one buffer, sized by the ICC header's profile size; a stream whose
// first bytes state no usable size starts with this many bytes.
inline constexpr std::size_t proof_profile_initial = 65536;
// A profile stream that decodes to more than this is taken for damage (or a compression bomb) and
// the document for no proof. Real print profiles stay far below it.
inline constexpr std::size_t proof_max_profile_bytes = 32U * 1024U * 1024U;

// ---- Proof states.
inline constexpr std::int32_t proof_state_none = 0;
inline constexpr std::int32_t proof_state_ok = 1;
inline constexpr std::int32_t proof_state_attention = 3;

// ---- Monitor states (proof_monitor.h).
inline constexpr std::int16_t monitor_state_none = 0;        // no monitor profile is known
inline constexpr std::int16_t monitor_state_unreadable = 1;  // named, but no ICC profile
inline constexpr std::int16_t monitor_state_outdated = 2;    // older than the validity period
inline constexpr std::int16_t monitor_state_usable = 3;

// ---- Approval keyword states.
inline constexpr std::int32_t keyword_release = 1;
inline constexpr std::int32_t keyword_reject = 2;
inline constexpr std::int32_t keyword_release_but = 3;

// What the status keeps of one evaluated document.
struct Proof_record {
    host_abi::Doc document = nullptr;  // the key of the record list
    std::int16_t valid = 0;            // 1 once the signature matched
    std::int16_t approved = 0;         // the page in view carries an Approved stamp
    std::uint32_t validity_days = proof_default_validity_days;
    std::int32_t minimum_gamut = proof_default_minimum_gamut;
    std::int32_t gamut_match = 0;  // measured, percent
    float max_difference = 0.0F;   // measured largest colour difference
    // The print and monitor profiles could not be compared: the two values above were never measured,
    // and a difference never measured is within no tolerance.
    bool difference_unmeasured = false;
    float resolution_dpi = 0.0F;
    std::int32_t tile_width = proof_default_tile_size;
    std::int32_t tile_height = proof_default_tile_size;
    float tile_dpi = proof_default_tile_dpi;
    String_desc tile_location{dsc_type_n};
    // The tile location leads out of the proof's folder (tile_grid.h): as written, or through a link
    // found when a tile was read. No tile is taken from there, and the report says why.
    std::int16_t tile_location_refused = 0;
    // Tiles asked for and not placed (Tile_missing, tile_worker.h): how many, how many of them for
    // their size, and the first proof_named_missing_tiles with why, named as the reviewer may see them
    // (tile_shown_name), for the report.
    struct Missing_tile {
        Tile_missing reason = Tile_missing::none;
        std::uint32_t status = 0;  // the server's, for Tile_missing::status
        std::u16string name;
    };
    std::uint32_t tiles_missing = 0;
    std::uint32_t tiles_too_large = 0;
    std::vector<Missing_tile> tiles_missing_named;
    Proof_profile profile;       // the output-intent profile, owned
    Tile_grid_array tile_grids;  // per page from 0, built on first need (tile_grid.h)
    float tolerance = proof_default_tolerance;
};

// An entry of the keyword list. The two built-in entries have no document.
struct Approval_keyword {
    std::int32_t state = 0;
    std::string keyword;
    std::string name;
    host_abi::Doc document = nullptr;
};

class Proof_status final : public Status_part {
public:
    // Reads the viewer's colour-management preference and finds the monitor profile; inserts the
    // built-in keywords (2, "ONREJECT", "reject") and then (1, "ONRELEASE", "release"). Raises
    // std::bad_alloc when storage runs out, the monitor profile's search included.
    Proof_status();
    // Deletes every record and keyword entry.
    ~Proof_status() override;
    Proof_status(const Proof_status&) = delete;
    Proof_status& operator=(const Proof_status&) = delete;

    // ---- What start-up calls.
    void doc_opened(host_abi::Doc doc) override;        // proof_read_approvals
    void doc_closing(host_abi::Doc doc) override;       // proof_drop_approvals, proof_drop_record
    std::int32_t evaluate(host_abi::Doc doc) override;  // proof_evaluate_document
    void clear_current() override { current_document = nullptr; }
    host_abi::Doc current() const override { return current_document; }
    void reread_color_management() override;
    void stamp_facts(host_abi::Doc doc, Stamp_proof_facts* facts) const override;

    // ---- The values of the current document and of the monitor.
    std::int32_t color_management = 1;  // 0 when the viewer's colour management is off
    std::int16_t monitor_state = monitor_state_none;
    String_desc monitor_path{dsc_type_w};
    String_desc monitor_description{dsc_type_w};
    std::int64_t monitor_created = -1;  // seconds since 1970; -1 when unknown
    std::uint32_t validity_days = proof_default_validity_days;
    std::int32_t minimum_gamut = proof_default_minimum_gamut;
    std::int32_t gamut_match = 0;
    float max_difference = 0.0F;
    bool difference_unmeasured = false;  // as in Proof_record
    // The print profile of the document being read or evaluated: the profile of its record, borrowed;
    // null when there is none.
    const Proof_profile* profile = nullptr;
    std::int16_t approved = 0;
    float tolerance = proof_default_tolerance;
    // The monitor profile and its transforms of the last measurement, for the next document.
    Proof_monitor_transforms monitor_transforms;
    // Documents whose read ran out of storage (proof_read_metadata, proof_read_approvals). The viewer's
    // PDF library may have lost objects of them on the way, taking a failed allocation for damage: none
    // of them is read again, nor judged, until it closes.
    std::vector<host_abi::Doc> unread_documents;
    // The lists' cursors are walk state, not value: queries on a const status walk them too.
    mutable Ptr_list records;   // of Proof_record, owned by the status
    mutable Ptr_list keywords;  // of Approval_keyword, owned by the status
    host_abi::Doc current_document = nullptr;
};

// The status object while init has made it (start-up's status), else null.
Proof_status* proof_status();

// ---- Evaluation.

// The document's proof state, after reading the document once (later calls reuse the record). Sets
// the current document and copies its values into the status; a document that is no proof resets
// the status values and answers 0. Raises std::bad_alloc for a document whose read ran out of storage
// (now, or earlier while it was open: Proof_status::unread_documents).
std::int32_t proof_evaluate_document(Proof_status* status, host_abi::Doc doc);
// Reads the information values and the profile into a new record at the front of the list; true when
// the signature matched. A failed read leaves its record in the list, not valid. When storage runs
// out along the read (std::bad_alloc raised, or a refusal swallowed on the way: storage_watch.h), the
// record is removed, the document listed in unread_documents and std::bad_alloc raised: the document
// is then neither a proof nor none.
bool proof_read_metadata(Proof_status* status, host_abi::Doc doc);
// 0 without a valid record; else 1 when (approved, or colour management on, monitor usable and gamut
// match not below the minimum) and (approved, or the largest difference was measured and is not above
// the tolerance); else 3.
std::int32_t proof_get_state(const Proof_status* status, host_abi::Doc doc);
// The record of the document, or null. Borrowed: valid until the record is dropped.
Proof_record* proof_find_record(const Proof_status* status, host_abi::Doc doc);
// The record's valid flag; 0 without a record.
std::int16_t proof_is_valid(const Proof_status* status, host_abi::Doc doc);
// True when the document is a valid proof whose colour-server address is not empty.
bool proof_has_server_url(const Proof_status* status, host_abi::Doc doc);
// The approved flag from the stamp on the page the document's view shows; then the measured values
// and the flag are copied into the document's record.
void proof_refresh_approved(Proof_status* status, host_abi::Doc doc);
// Copies the measured gamut match, largest difference (or that it could not be measured) and approved
// flag into the document's record.
void proof_store_measurement(const Proof_status* status, host_abi::Doc doc);
// Destroys the document's record; the status's profile reference is cleared in every case.
void proof_drop_record(Proof_status* status, host_abi::Doc doc);
// Re-reads the colour-management flag: 0 when the viewer's preference 110 reads "Color Management Off"
// (letter case aside), else 1.
std::int32_t proof_color_management_on(Proof_status* status);

// ---- Tests on the current values.
bool proof_gamut_ok(const Proof_status* status);
bool proof_difference_ok(const Proof_status* status);

// ---- Approval keywords.

// Reads "Vrk_Lumora_ColorServerApprovals" and inserts (3, "ONRELEASE_BUT", name, doc) when it names
// one. When storage runs out along the read, inserts nothing, lists the document in
// unread_documents and raises std::bad_alloc.
void proof_read_approvals(Proof_status* status, host_abi::Doc doc);
// Removes the document's "ONRELEASE_BUT" entries.
void proof_drop_approvals(Proof_status* status, host_abi::Doc doc);
// True when any entry, of any document, has the state.
bool proof_has_keyword_state(const Proof_status* status, std::int32_t state);
// The name of the newest entry with the state as 16-bit text (read as ANSI); empty when none.
void proof_keyword_name(const Proof_status* status, std::int32_t state, String_desc* out);
// The name of the newest entry whose state is the stamp kind, as 8-bit text; empty when none.
std::string proof_keyword_name_for_kind(const Proof_status* status, Stamp_kind kind);
// That name for the kind of stamp on the page the document's view shows.
std::string proof_keyword_name_in_view(const Proof_status* status, host_abi::Doc doc);

// ---- Command 94: deletes the plug-in's stamps of the page in view of the current document (or of
// the active document view without one): the current annotation alone when it is a plug-in stamp,
// else every plug-in stamp of the page. The approved flag is refreshed after each removal.
void annot_delete_stamps(Proof_status* status);

#endif  // LUMORA_PLUGIN_PROOF_STATUS_H
