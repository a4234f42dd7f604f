// The colorants a library describes, the queries the spot-colour merger asks of them, and the ink masks.
#include <algorithm>
#include <array>
#include <string_view>

#include "color/profiles/icc_colorants.h"
#include "color/icc/profile_load.h"
#include "color/measurement/meas_file.h"
#include "color/values/color_value_chain_ops.h"
#include "color/values/static_colors.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_library_text.h"
#include "rtl/system/fs_ops.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/text_encoding.h"

namespace {

// Colorant index -> ink bit: the extra process inks follow C, M, Y, K in this order.
constexpr int extra_ink_bits[] = {slib_ink_orange, slib_ink_green, slib_ink_violet, slib_ink_8th};
// The first four places of a colorant list belong to the process colours, so extra ink n sits at
// index 4 + n; the mask, fallback and mixing code all count on this.
constexpr std::int32_t first_extra_colorant = 4;

// The eighth colour of the fallback list (Y, M, C, K); the other extra inks are static colours.
constexpr Cval_four eighth_color_ymck{100.0F, 100.0F, 0.0F, 0.0F};
constexpr std::string_view eighth_color_name = "8th Color";

}  // namespace

// Finds the file that describes the colorants. The stored profile path wins when that file exists;
// otherwise a file of the same name is looked for in the library's own folder. A stored path
// p/ref.icc with a library at lib/a thus falls back to lib/ref.icc. The out text is written only
// on success, and callers test bit 0 of the result.
Cond_value CSpotcolorGradFileBase::ResolveReferencePath(String_desc* out) const
{
    if (!dsc_is_empty_w(&icc_profile) && (file_exists(&icc_profile) & 1) != 0) {
        dsc_assign_w(out, &icc_profile);
        return 1;
    }
    String_desc folder(dsc_type_w);
    String_desc base(dsc_type_w);
    String_desc type(dsc_type_w);
    // The library path supplies only the folder and the profile path only the name and type. An
    // empty base name is refused here, since joining it would yield no usable file name.
    if ((path_split(&file_path, nullptr, &folder, nullptr) & 1) == 0 ||
        (path_split(&icc_profile, &base, nullptr, &type) & 1) == 0 || dsc_is_empty_w(&base)) {
        return zazo_err_no_cxf;
    }
    String_desc file_name(dsc_type_w);
    dsc_concat_w(&file_name, &base, &type);
    String_desc beside(dsc_type_w);
    path_join(&beside, &folder, &file_name);
    if ((file_exists(&beside) & 1) == 0) {
        return zazo_err_no_cxf;
    }
    dsc_assign_w(out, &beside);
    return 1;
}

// Fills both colorant members from the reference file. A false return can leave them partly
// filled, so BuildColorants clears them again before it falls back.
bool CSpotcolorGradFileBase::colorants_from_reference()
{
    String_desc path(dsc_type_w);
    if ((ResolveReferencePath(&path) & 1) == 0) {
        return false;
    }
    // Once the file opens as a profile the answer is final: if its colorant list fails or comes
    // out empty, the measurement reader is not tried.
    if (Profile_block_ptr profile = prof_load_by_name(&path)) {
        return colorant_list(*profile, &colorants_, &colorant_colours_) && colorants_.count() > 0;
    }
    // Not a profile: a measurement file (CGATS) whose channels are the colorants, their measured
    // solids the colours.
    Meas_file measurement;
    dsc_assign_w(&measurement.value_file_name, &path);
    if (!cond_ok(measurement.read_text(1, nullptr, nullptr, nullptr, 0))) {
        return false;
    }
    measurement.build_colorant_list(&colorants_);
    measurement.get_channel_colors(nullptr, &colorant_colours_);
    return colorants_.count() > 0;
}

// Makes a list from the inks the tints use, when no reference file gives one. It adds no entries
// to colorant_colours_, which stays empty.
void CSpotcolorGradFileBase::colorants_fallback()
{
    const int mask = UsedInkMaskAll();
    std::int32_t count = 4;
    // The highest extra ink in use sets the length, and the lower ones are included even if
    // unused, so that each keeps its index. With violet alone in the mask the count is 7, orange
    // and green fill indexes 4 and 5, and violet lands at 6, where ColorantInkBit expects it.
    if ((mask & slib_ink_8th) != 0) {
        count = 8;
    } else if ((mask & slib_ink_violet) != 0) {
        count = 7;
    } else if ((mask & slib_ink_green) != 0) {
        count = 6;
    } else if ((mask & slib_ink_orange) != 0) {
        count = 5;
    }
    colorants_.set_cmyk();
    const Cval_static_colors& statics = cval_static_colors();
    const Color_value* extras[] = {&statics.orange, &statics.green, &statics.violet};
    for (std::int32_t i = first_extra_colorant; i < count && i < first_extra_colorant + 3; ++i) {
        static_cast<void>(colorants_.add(extras[i - first_extra_colorant]));
    }
    if (count > 7) {
        Color_value eighth;
        cval_init_named_cmyk(&eighth, eighth_color_name, eighth_color_ymck);
        static_cast<void>(colorants_.add(&eighth));
    }
}

// Builds the list on first need. A non-empty list counts as built, so the queries below can call
// this each time at little cost, and later changes to the tints or the profile path have no effect
// until RebuildColorants.
void CSpotcolorGradFileBase::BuildColorants()
{
    if (colorants_.count() > 0) {
        return;
    }
    colorants_.entries.remove_all();
    colorant_colours_.remove_all();
    if (!colorants_from_reference()) {
        colorants_.entries.remove_all();
        colorant_colours_.remove_all();
        colorants_fallback();
    }
}

// Emptying the entries is what makes BuildColorants run again; it clears the colours itself. A
// list given through SetColorants is dropped too.
void CSpotcolorGradFileBase::RebuildColorants()
{
    colorants_.entries.remove_all();
    BuildColorants();
}

// Installs a list from outside. If it is non-empty, BuildColorants leaves it alone; an empty one
// is replaced at the next query.
void CSpotcolorGradFileBase::SetColorants(const Colorant_list& list, const Float3_array& colours)
{
    colorants_.assign(list);
    colorant_colours_.set_size(colours.size());
    std::copy(colours.begin(), colours.end(), colorant_colours_.begin());
}

int CSpotcolorGradFileBase::UsedInkMaskAll() const noexcept
{
    int mask = 0;
    for (const CSpotInk& spot : spots) {
        for (const CSpotTint& tint : spot.tints) {
            mask |= tint.InkMask();
        }
    }
    return mask;
}

// Only the full tint is asked, so an ink used just in lighter tints does not show here, while
// UsedInkMaskAll would report it. A spot without a 100 tint gives 0.
int CSpotcolorGradFileBase::UsedInkMaskOf(const char* spot_name)
{
    const CSpotTint* tint = FindSpotTint(spot_name, 100.0F);
    return tint != nullptr ? tint->InkMask() : 0;
}

int CSpotcolorGradFileBase::UsedInkMask(const Colorant_list& list)
{
    int mask = 0;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        String_desc item;
        if (list.is_named_spot(i, true, true) && list.item_name(i, &item)) {
            mask |= UsedInkMaskOf(dsc_cstr_n(&item));
        }
    }
    return mask;
}

// The white and silver results merely echo the flags. Every out pointer may be null. The count
// leaves out white and silver: seven colorants with the white flag give a count of 7, and white is
// then added to the list after them.
void CSpotcolorGradFileBase::GetColorants(std::uint32_t flags, std::int32_t* count_out, std::int32_t* white_out,
                                          std::int32_t* silver_out, Colorant_list* list)
{
    if (white_out != nullptr) {
        *white_out = (flags & slib_colorants_white) != 0 ? 1 : 0;
    }
    if (silver_out != nullptr) {
        *silver_out = (flags & slib_colorants_silver) != 0 ? 1 : 0;
    }
    BuildColorants();
    std::int32_t count = colorants_.count();
    if (list != nullptr) {
        for (std::int32_t i = 0; i < colorants_.count(); ++i) {
            if (i < first_extra_colorant) {
                // The process entries are folded in a copy, so the library's own list keeps its
                // values.
                Color_value folded(*colorants_.item(i));
                static_cast<void>(cval_fold_process_parts(&folded, 0, nullptr));
                static_cast<void>(list->add(&folded));
            } else {
                static_cast<void>(list->add(colorants_.item(i)));
            }
        }
        // The count is read back from the list, so entries the caller already had in it are
        // included.
        count = list->count();
    }
    if (count_out != nullptr) {
        *count_out = count;
    }
    if (list != nullptr) {
        const Cval_static_colors& statics = cval_static_colors();
        if ((flags & slib_colorants_white) != 0) {
            static_cast<void>(list->add(&statics.white));
        }
        if ((flags & slib_colorants_silver) != 0) {
            static_cast<void>(list->add(&statics.silver));
        }
    }
}

bool CSpotcolorGradFileBase::HasColorant(const Color_value* colour)
{
    BuildColorants();
    return colorants_.contains(colour);
}

// The position in the list decides the bit, not the colour's name or values: index 5 gives
// extra_ink_bits[1], green, even when the list came from a reference file. Process colours and
// indexes above 7 give 0.
int CSpotcolorGradFileBase::ColorantInkBit(const Color_value* colour)
{
    BuildColorants();
    const std::int32_t index = colorants_.index_of(colour);
    if (index < first_extra_colorant || index >= first_extra_colorant + 4) {
        return 0;
    }
    return extra_ink_bits[index - first_extra_colorant];
}

// Process colours are recognised by value wherever they stand. A named spot below first_extra is
// looked up among the library's colorants; from first_extra on it can only be white or silver, and
// only if the caller allows that one.
int CSpotcolorGradFileBase::ChannelKindOf(const Colorant_list& list, std::int32_t i, std::int32_t first_extra,
                                          bool white_allowed, bool silver_allowed)
{
    const Color_value* entry = list.item(i);
    const Cval_static_colors& statics = cval_static_colors();
    if (!list.is_named_spot(i, true, true)) {
        if (cval_equal(entry, &statics.cyan)) {
            return slib_cmyk_c;
        }
        if (cval_equal(entry, &statics.magenta)) {
            return slib_cmyk_m;
        }
        if (cval_equal(entry, &statics.yellow)) {
            return slib_cmyk_y;
        }
        if (cval_equal(entry, &statics.black)) {
            return slib_cmyk_k;
        }
        return slib_channel_none;
    }
    if (i >= first_extra) {
        if (white_allowed && cval_equal(entry, &statics.white)) {
            return slib_cmyk_wt;
        }
        if (silver_allowed && cval_equal(entry, &statics.silver)) {
            return slib_cmyk_si;
        }
        return slib_channel_none;
    }
    const int bit = ColorantInkBit(entry);
    if ((bit & slib_ink_8th) != 0) {
        return slib_cmyk_8th;
    }
    if ((bit & slib_ink_violet) != 0) {
        return slib_cmyk_violet;
    }
    if ((bit & slib_ink_green) != 0) {
        return slib_cmyk_gr;
    }
    if ((bit & slib_ink_orange) != 0) {
        return slib_cmyk_or;
    }
    return slib_channel_none;
}

// Sorts separations into those the library must convert and the process colorants that replace
// them. The candidates are named spots that are neither excluded nor already colorants of this
// library. With null separations there are no candidates, but the work is done for the inks of the
// whole library.
void CSpotcolorGradFileBase::ClassifySeparations(const Colorant_list* separations, const Colorant_list& excluded,
                                                 int merge_type, std::int32_t* count_out, std::int32_t* white_out,
                                                 std::int32_t* silver_out, Colorant_list* list_out,
                                                 Colorant_list* colorants_out)
{
    Colorant_list candidates;
    candidates.unlimited = 1;
    bool compute = true;
    int ink_flags = 0;
    if (separations != nullptr) {
        for (std::int32_t i = 0; i < separations->count(); ++i) {
            const Color_value* entry = separations->item(i);
            if (separations->is_named_spot(i, false, false) && !excluded.contains(entry) && !HasColorant(entry)) {
                static_cast<void>(candidates.add(entry));
            }
        }
        ink_flags = UsedInkMask(candidates);
        // A given list without candidates needs no conversion: the count and both flags become 0,
        // and the resulting list is just the excluded colours.
        compute = candidates.count() > 0;
    } else {
        ink_flags = UsedInkMaskAll();
    }

    Colorant_list result;
    result.assign(excluded);
    std::int32_t count = 0;
    if (compute && merge_type != slib_merge_none) {
        Colorant_list process;
        process.unlimited = 1;
        if (merge_type == slib_merge_colorants) {
            // The ink mask is passed on as colorant flags, which relies on white and silver having
            // the same bits in both sets.
            GetColorants(static_cast<std::uint32_t>(ink_flags) & (slib_colorants_white | slib_colorants_silver), &count,
                         nullptr, nullptr, &process);
        } else {
            process.set_cmyk();
            count = 4;
        }
        static_cast<void>(result.add_missing(process));
    }
    const bool by_colorants = compute && merge_type == slib_merge_colorants;
    if (count_out != nullptr) {
        *count_out = compute ? count : 0;
    }
    if (white_out != nullptr) {
        *white_out = by_colorants && (ink_flags & slib_ink_white) != 0 ? 1 : 0;
    }
    if (silver_out != nullptr) {
        *silver_out = by_colorants && (ink_flags & slib_ink_silver) != 0 ? 1 : 0;
    }
    if (list_out != nullptr) {
        list_out->assign(result);
        // list_out also gets the candidates, while colorants_out holds only the excluded colours
        // and the process colorants.
        static_cast<void>(list_out->add_missing(candidates));
    }
    if (colorants_out != nullptr) {
        colorants_out->assign(result);
    }
}

// Expresses a spot's full tint as one named CMYK colour by mixing the extra inks into its YMCK
// values. It returns false, leaving out untouched, for an index out of range or a spot with no 100
// tint.
bool CSpotcolorGradFileBase::SpotAsProcessColor(std::int32_t index, Color_value* out)
{
    if (index < 0 || index >= spots.size()) {
        return false;
    }
    CSpotInk& spot = spots[index];
    const CSpotTint* full = spot.FindTint(100.0F);
    if (full == nullptr) {
        return false;
    }
    BuildColorants();
    // Zeroed first, so a channel that GetChannels does not fill adds nothing to the mix.
    std::array<float, max_process_channels> channels{};
    full->GetChannels(channels.data(), max_process_channels);
    Cval_four ymck{};
    full->GetYmck(&ymck);
    // The list may be longer than the channel array, so the smaller size bounds the loop.
    const std::int32_t count = std::min(colorants_.count(), max_process_channels);
    for (std::int32_t i = first_extra_colorant; i < count; ++i) {
        const Cval_four& colorant = colorants_.item(i)->channels;
        for (std::size_t k = 0; k < 4; ++k) {
            // Each extra ink adds its own YMCK values in proportion to its channel. A channel of
            // 50 with a colorant of 100, 100, 0, 0 adds 50 to Y and to M; a Y of 70 then reaches
            // 120, and the clamp below brings it back to 100.
            ymck[k] += channels[static_cast<std::size_t>(i)] / 100.0F * colorant[k];
        }
    }
    for (float& value : ymck) {
        value = std::clamp(value, 0.0F, 100.0F);
    }
    String_desc name8;
    dsc_init_encode_ansi_n(&name8, &spot.name);
    // The null test matters because a string_view must not be built from a null pointer with a
    // non-zero length.
    cval_set_named_cmyk(out, std::string_view(name8.text_n() != nullptr ? name8.text_n() : "", dsc_length_n(&name8)),
                        full->GetTint(), ymck);
    return true;
}
