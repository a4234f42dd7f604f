// The CxF tool's own resources and names: the FileInformation tags that carry a job's settings and
// per-document options, the tool's TagCollection on each object, its custom tolerances, and the
// tables that translate the names of measurement conditions, filters, observers and illuminants
// (ISO 17972-1 texts, ids of the built-in colorimetry of spectral_builtin.h) into numbers.
//
// The import and the CxF3 writer read and write these keys; names compare exactly unless a line
// says otherwise. The tables are static and the lookups keep no state.
#ifndef LUMORA_COLOR_CXF_CXF_TOOL_SETTINGS_H
#define LUMORA_COLOR_CXF_CXF_TOOL_SETTINGS_H

#include <cstdint>

#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_spot_ink.h"
#include "rtl/text/string_desc.h"

// ---- FileInformation tags (Name and Value of a Tag).

inline constexpr char16_t cxf_tag_job[] = u"Swkit_Job";                                  // text: job name
inline constexpr char16_t cxf_tag_icc_profile[] = u"Swkit_IccProfile";                   // text
inline constexpr char16_t cxf_tag_icc_profile_enabled[] = u"Swkit_IccProfileEnabled";    // integer
inline constexpr char16_t cxf_tag_hide_ignored_patches[] = u"Swkit_HideIgnoredPatches";  // integer
inline constexpr char16_t cxf_tag_media_relative[] = u"Swkit_MediaRelative";             // integer
// Illuminant names joined by ",".
inline constexpr char16_t cxf_tag_reference_illuminants[] = u"Swkit_MetamerismReferenceIlluminants";
inline constexpr char16_t cxf_tag_test_illuminants[] = u"Swkit_MetamerismTestIlluminants";
// Integer bit mask of the slots that are not certified.
inline constexpr char16_t cxf_tag_ignore_patches[] = u"Swkit_IgnorePatches";
inline constexpr char16_t cxf_tag_brand_owner[] = u"BrandOwner";                         // text
inline constexpr char16_t cxf_tag_brand_owner_contact[] = u"BrandOwnerContact";          // text
inline constexpr char16_t cxf_tag_allowed_tolerance[] = u"AllowedTolerance";             // float
inline constexpr char16_t cxf_tag_allowed_tolerance_de[] = u"AllowedToleranceDe";        // tolerance key
inline constexpr char16_t cxf_tag_allowed_metameric_index[] = u"AllowedMetamericIndex";  // float
inline constexpr char16_t cxf_tag_gloss_value[] = u"GlossValue";                         // float
inline constexpr char16_t cxf_tag_gloss_angle[] = u"GlossAngle";                         // integer

// ---- The tool's TagCollection on an object, and its tags.

inline constexpr char16_t cxf_tool_collection[] = u"Swkit";
// The collection name older versions of the tool wrote; read, never written.
inline constexpr char16_t cxf_tool_collection_long[] = u"Swatchkit";
inline constexpr char16_t cxf_tool_tag_measurement_count[] = u"MeasurementCount";  // integer, written above 1
inline constexpr char16_t cxf_tool_tag_brand_owner[] = u"BrandOwner";
inline constexpr char16_t cxf_tool_tag_brand_owner_contact[] = u"BrandOwnerContact";
// "true" (read ignoring case) when the patch is a prediction; written only then.
inline constexpr char16_t cxf_tool_tag_halftone_prediction[] = u"HalftonePrediction";

// true when a TagCollection of this Name is the tool's: "Swkit" or "Swatchkit", exactly.
[[nodiscard]] bool cxf_is_tool_collection(const String_desc* name) noexcept;

// ---- Custom tolerances (Tol Label) of the quality-control sets.

inline constexpr char16_t cxf_tol_metamerism_index[] = u"MetamerismIndex";  // max = allowed index
inline constexpr char16_t cxf_tol_certify[] = u"Swkit_Certify";             // max 1 certified, 0 not

// ---- Creator versions whose LRatio the import reads differently.

inline constexpr char16_t cxf_creator_version_64[] = u"Version 1.0.0.64";
inline constexpr char16_t cxf_creator_version_65[] = u"Version 1.0.0.65";

// ---- Name tables. Each is a list of (name, id) pairs whose first pair is ("", 0). By id the first
// pair with that id answers; by name the first pair whose name equals the 8-bit name ignoring case
// (a null name counts as empty, and so matches the first pair).

// The tables: measurement conditions (DeviceIllumination: "M0_Incandescent" 1 ... "Custom" 8 to
// 10), filters (DeviceFilter: "Filter_None" 1 ... "Filter_UVExcluded" 4), observers ("2_Degree" 2,
// "10_Degree" 10: the field of view) and illuminants ("A" 1 ... "UL30" 18, the built-in ids).

// The ids of the ISO 13655 measurement conditions M0 and M1 in the conditions table (M2, M3 follow).
inline constexpr std::int32_t cxf_condition_m0 = 1;
inline constexpr std::int32_t cxf_condition_m1 = 2;

// The name of the first pair with the id, as a 16-bit text: true. An id not in the table empties
// `out` and answers false.
bool cxf_condition_name(std::int32_t id, String_desc* out);
bool cxf_filter_name(std::int32_t id, String_desc* out);
bool cxf_observer_name(std::int32_t id, String_desc* out);
bool cxf_illuminant_name(std::int32_t id, String_desc* out);

// The id of the first pair whose name equals the 8-bit name ignoring case; 0 when none.
[[nodiscard]] std::int32_t cxf_condition_id(const String_desc* name);
[[nodiscard]] std::int32_t cxf_filter_id(const String_desc* name);
[[nodiscard]] std::int32_t cxf_observer_id_n(const String_desc* name);
[[nodiscard]] std::int32_t cxf_illuminant_id_n(const String_desc* name);

// The id of a 16-bit name (converted to ANSI and looked up as above); a name that gives 0 gives the
// default conditions of CxF imports instead (spec_default_cxf_conditions: D50 and 2 degrees, or U30
// and 10 degrees under the "CxfDefaultU30Deg10" setting).
[[nodiscard]] std::int32_t cxf_illuminant_id(const String_desc* name);
[[nodiscard]] std::int32_t cxf_observer_id(const String_desc* name);

// The list becomes the ids of the text's ","-separated illuminant names, in order; names not in the
// table (and empty ones) are skipped.
void cxf_illuminant_list_parse(const String_desc* text, Cxf_illuminant_list* list);

// The job's settings from the document's FileInformation tags. Job name and ICC profile are emptied
// and ICC profile enabled, hide ignored patches and media relative set to 0 first; then each tag,
// in order, sets what it names (texts as they stand, integers by the whole-text parse, the
// illuminant lists by cxf_illuminant_list_parse). A list whose tag is absent stays as it was.
// Returns 1.
int cxf_job_read_settings(const Cxf_document& document, Cxf_job& job);

// ---- Process colours by position: 0 "Cyan", 1 "Magenta", 2 "Yellow", 3 "Black".

// The position of an 8-bit name equal (exactly) to one of the four; -1 for any other.
[[nodiscard]] std::int32_t process_colour_index(const String_desc* name) noexcept;
// The 8-bit name of position i, or i as unsigned decimal text for any other i.
void process_colour_name(std::int32_t i, String_desc* out);

#endif  // LUMORA_COLOR_CXF_CXF_TOOL_SETTINGS_H
