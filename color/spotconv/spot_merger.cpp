/*
 * Classifies a job's colour separations, resolves each library spot to an ink record and builds
 * the pixel action that merges the spots into the process colours. Setup fills the flag words and
 * lays out the output channels, RegisterSpots obtains converter spots or fallback recipes, and
 * CreateMergeAction passes flags, spot indices and paper to a new action. These steps share arrays
 * indexed by separation, so the order is Setup, then a cut mark search if wanted, then
 * PrepareSpots, then a merge. Spots absent from the library end up in warning texts and do not
 * stop the merge.
 */
#include "color/spotconv/spot_merger.h"

#include <algorithm>
#include <new>
#include <span>
#include <string>

#include "color/actions/pixel_action.h"
#include "color/convdata/colorant_list.h"
#include "color/values/static_colors.h"
#include "color/spotlib/spot_ink.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

// Source lines the reports carry; log readers match on them.
constexpr std::int32_t line_no_library = 1890;
constexpr std::int32_t line_no_converter = 1901;
constexpr std::int32_t line_cxf_missing = 2523;
constexpr std::int32_t line_spot_missing = 2537;
constexpr std::int32_t line_no_library_name = 2554;

// The order C, M, Y, K is the order of the first four separation slots; the constructor puts these
// names there and CheckNames compares the slots with them.
constexpr std::array<std::string_view, 4> process_names{"Cyan", "Magenta", "Yellow", "Black"};
// The fallback recipe of a spot nothing else describes: 50 % black (C, M, Y, K).
constexpr std::array<float, 4> fallback_cmyk{0.0F, 0.0F, 0.0F, 50.0F};

// The result points into the descriptor's own text, so it holds only while `d` lives unchanged. An
// empty descriptor gives an empty view without its text pointer being touched.
std::string_view view_n(const String_desc& d) noexcept
{
    const std::size_t length = dsc_length_n(&d);
    return length == 0 ? std::string_view() : std::string_view(d.text_n(), length);
}

// The length travels with the pointer, so `text` needs no terminating zero.
void assign_n(String_desc* target, std::string_view text)
{
    String_desc view;
    dsc_view_buf_n(&view, text.data(), text.size());
    dsc_assign_n(target, &view);
}

// 8-bit library text (UTF-8 when valid, else ANSI) as a 16-bit text.
String_desc widen(std::string_view text)
{
    String_desc view;
    dsc_view_buf_n(&view, text.data(), text.size());
    String_desc wide(dsc_type_w);
    dsc_decode_utf8_or_ansi_w(&wide, &view);
    return wide;
}

// Both names are widened first, so the case folding works on characters and not on bytes, and an
// ANSI spelling can match a UTF-8 spelling of the same name.
bool equal_nocase(std::string_view a, std::string_view b)
{
    const String_desc wa = widen(a);
    const String_desc wb = widen(b);
    return dsc_compare_nocase_w(&wa, &wb) == 0;
}

// Any letter case counts, so "NONE" is also taken as no ink.
bool is_none(std::string_view name)
{
    return equal_nocase(name, "None");
}

// A colour's own CMYK (C, M, Y, K) from its Y, M, C, K channels.
std::array<float, 4> cmyk_of(const Color_value& colour) noexcept
{
    // Channels {10, 20, 30, 40} are Y 10, M 20, C 30, K 40 and come out as {30, 20, 10, 40}.
    return {colour.channels[2], colour.channels[1], colour.channels[0], colour.channels[3]};
}

// " (C..M..Y..K..)" appended to the 16-bit text.
void append_recipe(String_desc* text, const std::array<float, 4>& cmyk)
{
    String_desc part(dsc_type_w);
    fao_format_w(&part, u" (C!FM!FY!FK!F)", cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    dsc_append_w(text, &part);
}

// A list entry, joined to the list by ", ".
void append_entry(String_desc* list, std::string_view name)
{
    // No separator goes before the first entry. A recipe appended right after an entry therefore
    // belongs to the latest name, as in "A (C..M..Y..K..), B".
    if (dsc_length_w(list) != 0) {
        dsc_append_cstr_w(list, u", ");
    }
    const String_desc wide = widen(name);
    dsc_append_w(list, &wide);
}

// A null `out` means that the caller does not want the text.
void assign_out(String_desc* out, const String_desc& text)
{
    if (out != nullptr) {
        dsc_assign_w(out, &text);
    }
}

}  // namespace

// Also 1 when the library separations found are marked to be skipped, because the count looks at
// the library bit alone.
int spoco_has_library_spots(const SpocoMerger& merger) noexcept
{
    return merger.CountLibrarySpots() > 0 ? 1 : 0;
}

// The index -1 means "no converter spot". The layout is made here so that the kinds and the output
// count agree with the default process count before any Setup.
SpocoMerger::SpocoMerger()
{
    spot_indices_.fill(-1);
    for (std::size_t i = 0; i < process_names.size(); ++i) {
        assign_n(&names_.at(i), process_names.at(i));
    }
    layout_outputs();
}

SpocoMerger::~SpocoMerger() = default;

// Names, library name, paper, special ink presence and output layout keep their values. With the
// flags at 0 no library spot is counted, so PrepareSpots returns at once until Setup or
// SetProcessNames sets flags again.
void SpocoMerger::Reset() noexcept
{
    separations_.reset();
    converter_.reset();
    separation_count_ = 4;
    spot_indices_.fill(-1);
    flags_.fill(0);
}

// A non-empty name makes Setup compare separations with this one name instead of reading the list
// of white names. An empty one switches the white list off, and Setup then recognises no
// separation as white.
void SpocoMerger::SetWhiteName(const String_desc* name)
{
    dsc_assign_w(&white_name_, name);
    white_list_ = dsc_length_w(&white_name_) != 0 ? 1 : 0;
}

// An empty argument leaves its slot alone. A given name turns the slot into a library spot and
// replaces whatever flags it had: with black alone given, slot 3 gets flag 1 and slots 0 to 2 stay
// as they were. Setup overwrites the slots its own list covers, so names meant to last must be set
// after it.
void SpocoMerger::SetProcessNames(std::string_view cyan, std::string_view magenta, std::string_view yellow,
                                  std::string_view black)
{
    const std::array<std::string_view, 4> given{cyan, magenta, yellow, black};
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (!given.at(i).empty()) {
            assign_n(&names_.at(i), given.at(i));
            flags_.at(i) = spot_sep_library;
        }
    }
}

void SpocoMerger::GetSpecialPresence(std::int32_t* white, std::int32_t* varnish, std::int32_t* silver,
                                     std::int32_t* cold_foil) const noexcept
{
    if (white != nullptr) {
        *white = white_;
    }
    if (varnish != nullptr) {
        *varnish = varnish_;
    }
    if (silver != nullptr) {
        *silver = silver_;
    }
    if (cold_foil != nullptr) {
        *cold_foil = cold_foil_;
    }
}

// Separations with the skip bit are counted too, although RegisterSpots passes over them, so a
// positive count does not promise a registered spot.
std::int32_t SpocoMerger::CountLibrarySpots() const noexcept
{
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < separation_count_; ++i) {
        if ((flags_.at(static_cast<std::size_t>(i)) & spot_sep_library) != 0) {
            ++count;
        }
    }
    return count;
}

// Returns the separation index, not the converter's spot index, and the first match wins when a
// name occurs twice.
std::int32_t SpocoMerger::FindLibrarySpot(std::string_view name) const
{
    for (std::int32_t i = 0; i < separation_count_; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if ((flags_.at(at) & spot_sep_library) != 0 && equal_nocase(view_n(names_.at(at)), name)) {
            return i;
        }
    }
    return -1;
}

// Translates a separation index into the converter's spot index for the getters below. It gives -1
// without a converter, for an index out of range, for a separation with no flags, and for one that
// was never registered.
std::int32_t SpocoMerger::spot_of(std::int32_t i) const noexcept
{
    if (converter_ == nullptr || !valid_separation(i) || flags_.at(static_cast<std::size_t>(i)) == 0) {
        return -1;
    }
    return spot_indices_.at(static_cast<std::size_t>(i));
}

// 0 stands for "no spot", so a caller that must tell it from a real tolerance of 0 has to check
// the spot index as well.
float SpocoMerger::GetTolCaution(std::int32_t i) const noexcept
{
    const std::int32_t spot = spot_of(i);
    return spot < 0 ? 0.0F : converter_->GetTolCaution(spot);
}

float SpocoMerger::GetTolError(std::int32_t i) const noexcept
{
    const std::int32_t spot = spot_of(i);
    return spot < 0 ? 0.0F : converter_->GetTolError(spot);
}

// An L of -1 lies outside the lightness scale of 0 to 100, so it marks a separation without a
// spot.
std::array<float, 3> SpocoMerger::GetLab(std::int32_t i) const noexcept
{
    const std::int32_t spot = spot_of(i);
    return spot < 0 ? std::array<float, 3>{-1.0F, 0.0F, 0.0F} : converter_->GetLab(spot);
}

// Goes by kind and not by position: with eight process channels the last one has the unused kind,
// so comparing `i` with the process count would give another answer.
bool SpocoMerger::IsProcessChannel(std::int32_t i) const noexcept
{
    const std::int32_t kind = OutputKind(i);
    return (kind >= 0 && kind <= 3) || (kind >= spoco_kind_fifth && kind <= spoco_kind_seventh);
}

// The range is tested here as well because OutputKind answers "unused" for an index out of range,
// which would otherwise match a question for the unused kind.
bool SpocoMerger::IsChannelKind(std::int32_t i, std::int32_t kind) const noexcept
{
    return i >= 0 && i < output_count_ && OutputKind(i) == kind;
}

std::int32_t SpocoMerger::OutputKind(std::int32_t i) const noexcept
{
    return i >= 0 && i < output_count_ ? kinds_.at(static_cast<std::size_t>(i)) : spoco_kind_unused;
}

// The limit is the size of the array and not the current separation count. Setup rewrites just the
// slots of its list, so slots beyond the count can still hold values from a longer earlier list.
std::uint32_t SpocoMerger::SeparationFlags(std::int32_t i) const noexcept
{
    return i >= 0 && i < max_separations ? flags_.at(static_cast<std::size_t>(i)) : 0;
}

std::int32_t SpocoMerger::SpotIndex(std::int32_t i) const noexcept
{
    return i >= 0 && i < max_separations ? spot_indices_.at(static_cast<std::size_t>(i)) : -1;
}

// The view points into the stored name and goes stale when Setup or SetProcessNames gives the slot
// a new one.
std::string_view SpocoMerger::SeparationName(std::int32_t i) const noexcept
{
    return i >= 0 && i < max_separations ? view_n(names_.at(static_cast<std::size_t>(i))) : std::string_view();
}

// Without a converter the result is empty, which SetupFromLibrary turns into zazo_nospococc.
Spot_library_ptr SpocoMerger::GetLibrary() const
{
    return converter_ != nullptr ? Spot_library_ptr(converter_->Library()) : Spot_library_ptr();
}

// The old converter goes first, whether or not the library then loads, so spot indices taken from
// it no longer mean anything until PrepareSpots fills them again.
Cond_value SpocoMerger::CreateSpotColor(const String_desc* path, std::int32_t mode, Pixel_action* calibration,
                                        bool strict)
{
    converter_.reset(new (std::nothrow) CCcSpotColor());
    if (converter_ == nullptr) {
        return zazo_vmgeterr;
    }
    // Any mode other than merge_neugebauer becomes 0.
    converter_->SetMergeMode(mode == CCcSpotColor::merge_neugebauer ? CCcSpotColor::merge_neugebauer : 0);
    // No path is a valid case: the converter works without a library and takes its spots from
    // recipes.
    if (path == nullptr || dsc_length_w(path) == 0) {
        return cond_normal;
    }
    const Cond_value status = converter_->SetLibrary(path, calibration, strict);
    // The name is kept after a successful load; RegisterSpots uses it to choose between "not found
    // in this library" and "no library given".
    if (cond_ok(status)) {
        dsc_assign_w(&library_name_, path);
    }
    return status;
}

// Three cases of `path` differ: null resets the present converter and creates none, an empty text
// is an error if a library is required and otherwise gives a converter without one, and other
// texts load that library.
Cond_value SpocoMerger::InitSpotColor(const String_desc* path, std::int32_t mode, Pixel_action* calibration,
                                      bool library_required, bool strict, Spoco_reporter* reporter)
{
    if (converter_ != nullptr) {
        converter_->Reset();
    }
    if (path == nullptr) {
        return cond_normal;
    }
    if (dsc_length_w(path) == 0 && library_required) {
        if (reporter != nullptr) {
            reporter->report_status(report_source, line_no_library, zazo_nospococc, 0);
        }
        return zazo_nospococc;
    }
    const Cond_value status = CreateSpotColor(path, mode, calibration, strict);
    // A null converter after the call can come from a failed allocation alone, so this is where
    // that failure is told from a library error. Library errors are returned without a report.
    if (converter_ == nullptr) {
        if (reporter != nullptr) {
            reporter->report_status(report_source, line_no_converter, zazo_vmgeterr, 0);
        }
        return zazo_vmgeterr;
    }
    return status;
}

// Process channels come first, then the special inks that are present, in the fixed order white,
// varnish, silver, cold foil. Four process channels with white and silver give C, M, Y, K, white,
// silver and an output count of 6. The merge action is given this count, so the layout must be
// remade whenever the process count or a presence flag changes.
void SpocoMerger::layout_outputs() noexcept
{
    kinds_.fill(spoco_kind_unused);
    // Index 7 is held at 6 so that it does not read past the kind table; the value it picks up is
    // cleared again below.
    for (std::int32_t i = 0; i < process_count_; ++i) {
        kinds_.at(static_cast<std::size_t>(i)) =
            spot_channel_process_kinds.at(static_cast<std::size_t>(std::min(i, 6)));
    }
    // The eighth process channel has no kind of its own; it stays unused for the output colorants.
    if (process_count_ > static_cast<std::int32_t>(spot_channel_process_kinds.size())) {
        kinds_.at(spot_channel_process_kinds.size()) = spoco_kind_unused;
    }
    output_count_ = process_count_;
    // At most eight process channels plus these four make twelve, which stays within the sixteen
    // outputs of the merge action.
    const std::array<std::pair<std::int32_t, std::int32_t>, 4> specials{{{white_, spoco_kind_white},
                                                                         {varnish_, spoco_kind_varnish},
                                                                         {silver_, spoco_kind_silver},
                                                                         {cold_foil_, spoco_kind_cold_foil}}};
    // The output count doubles as the write position, so an absent ink leaves no gap.
    for (const auto& [present, kind] : specials) {
        if (present != 0) {
            kinds_.at(static_cast<std::size_t>(output_count_++)) = kind;
        }
    }
}

// Gives each separation a flag word that decides how it is merged, and finds out which special ink
// channels the output needs. It must run before PrepareSpots and before the cut mark searches,
// since it replaces the flag words. A null `path` leaves the choice of library to an earlier call.
Cond_value SpocoMerger::Setup(const Colorant_list* separations, const Colorant_list* excluded, const String_desc* path,
                              std::int32_t mode, Pixel_action* calibration, bool library_required,
                              Spoco_reporter* reporter, std::int32_t process_count, bool white, bool silver,
                              bool strict, bool check_library)
{
    // A process count of 0 stands for plain CMYK.
    const std::int32_t count = process_count == 0 ? 4 : process_count;
    // The spot records hold eight process planes and the outputs sixteen channels; anything else would
    // write past them.
    if (count < 1 || count > max_process) {
        return zazo_paramerr;
    }
    Cond_value status = InitSpotColor(path, mode, calibration, library_required, strict, reporter);
    if (!cond_ok(status)) {
        return status;
    }
    // Presence is worked out afresh from this list, so a special ink of an earlier job does not
    // leave its channel behind.
    white_ = varnish_ = silver_ = cold_foil_ = 0;
    process_count_ = count;
    if (separations_ == nullptr) {
        separations_.reset(new (std::nothrow) Colorant_list());
        if (separations_ == nullptr) {
            return zazo_vmgeterr;
        }
    }
    separations_->entries.set_size(0);
    // Separations beyond the array size are cut off, and a null list counts as empty, so the loop
    // below never reads a null `separations`.
    separation_count_ = separations != nullptr ? std::min(separations->entries.size(), max_separations) : 0;

    Desc_array white_names;
    Desc_array varnish_names;
    Desc_array silver_names;
    Desc_array cold_foil_names;
    // The single white name takes precedence: when it is set, the list of white names is not read.
    const bool by_white_name = white_list_ != 0 && dsc_length_w(&white_name_) != 0;
    if (white_list_ != 0 && !by_white_name) {
        // The result of reading a name list is dropped here and below, so a list that could not be
        // read does not change the status of Setup.
        static_cast<void>(spot_read_white_names(&white_names));
    }
    if (varnish_list_ != 0) {
        static_cast<void>(spot_read_varnish_names(&varnish_names));
    }
    if (silver_list_ != 0) {
        static_cast<void>(spot_read_silver_names(&silver_names));
    }
    if (cold_foil_list_ != 0) {
        static_cast<void>(spot_read_coldfoil_names(&cold_foil_names));
    }
    // Without a library the check for `check_library` is passed over and the spots keep their
    // library bit, to be given recipes later.
    CSpotcolorGradFileBase* library = converter_ != nullptr ? converter_->Library() : nullptr;

    for (std::int32_t i = 0; i < separation_count_; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const Color_value* colour = separations->item(i);
        String_desc name;
        static_cast<void>(separations->item_name(i, &name));
        dsc_assign_n(&names_.at(at), &name);
        separations_->add(colour);
        // The library calls below need a terminated string, which a view does not promise.
        const std::string name_text(view_n(name));

        std::uint32_t flags = 0;
        // The library bit needs both a spot colour and absence from the excluded list. A colour
        // that fails either test starts at 0.
        if ((excluded == nullptr || !excluded->contains(colour)) && cval_kind(colour) == cval_kind_spot) {
            flags = spot_sep_library;
            // A spot the library does not know goes back to 0. It is then neither registered nor
            // given a fallback recipe, and MergeBlock8 can keep its channel as an ordinary one.
            if (check_library && library != nullptr &&
                library->FindSpotByName(name_text.c_str(), false, nullptr) == nullptr) {
                flags = 0;
            }
        }
        if (white) {
            const String_desc wide_name = widen(name_text);
            const bool is_white = by_white_name ? dsc_compare_nocase_w(&white_name_, &wide_name) == 0
                                                : spot_name_in_list(white_names, name_text);
            if (is_white) {
                // A library spot that is also a white ink ends at 1 | 2 = 3. The merge action
                // takes only the exact value 1 as a library spot, so 3 makes it a white ink.
                flags |= spot_sep_white;
                white_ = 1;
            }
            // A spot whose library recipe contains white needs the white channel even when the job
            // has no white separation. The test for the exact value leaves out the white ink
            // itself, which has just received its own bit.
            if (flags == spot_sep_library && converter_ != nullptr && converter_->SpotUsesWhite(name_text.c_str())) {
                white_ = 1;
            }
        }
        // Varnish and cold foil have no switch among the parameters; their name lists stay empty,
        // and so match nothing, unless the matching list setting is on.
        if (spot_name_in_list(varnish_names, name_text)) {
            flags |= spot_sep_varnish;
            varnish_ = 1;
        }
        if (spot_name_in_list(cold_foil_names, name_text)) {
            flags |= spot_sep_cold_foil;
            cold_foil_ = 1;
        }
        if (silver) {
            if (spot_name_in_list(silver_names, name_text)) {
                flags |= spot_sep_silver;
                silver_ = 1;
            }
            // Works as for white, but by now the flag word may also hold a white, varnish or
            // cold-foil bit, and such an ink is not asked whether it uses silver.
            if (flags == spot_sep_library && converter_ != nullptr && converter_->SpotUsesSilver(name_text.c_str())) {
                silver_ = 1;
            }
        }
        flags_.at(at) = flags;
    }
    // Has to follow the loop, because any separation, even the last, can still switch on a special
    // channel.
    layout_outputs();
    return status;
}

// Lets the library sort the separations into library spots and other colours, then runs Setup with
// that result. A null `path` works with the library already loaded.
Cond_value SpocoMerger::SetupFromLibrary(const Colorant_list* separations, const Colorant_list& device,
                                         const String_desc* path, std::int32_t merge_type, std::int32_t mode,
                                         Pixel_action* calibration, bool library_required, bool strict,
                                         bool check_library, Spoco_reporter* reporter, Colorant_list* library_spots,
                                         Colorant_list* other_colours)
{
    Cond_value status = cond_normal;
    if (path != nullptr) {
        status = InitSpotColor(path, mode, calibration, library_required, strict, reporter);
        if (!cond_ok(status)) {
            return status;
        }
    }
    const Spot_library_ptr library = GetLibrary();
    if (!library) {
        return zazo_nospococc;
    }
    // The results are gathered in local lists and handed over at the end, after the last use of
    // the caller's input lists.
    Colorant_list spots;
    Colorant_list others;
    std::int32_t process_count = 0;
    std::int32_t white = 0;
    std::int32_t silver = 0;
    library->ClassifySeparations(separations, device, merge_type, &process_count, &white, &silver, &spots, &others);
    // Without a library spot or a process channel there is nothing to merge: Setup is left out,
    // the earlier flags and layout stay, and the caller still gets both lists.
    if (spots.entries.size() > 0 && process_count > 0) {
        // The null path keeps Setup from loading the library a second time. The other colours go
        // in as the excluded list, so they cannot receive the library bit.
        status = Setup(&spots, &others, nullptr, mode, calibration, library_required, reporter, process_count,
                       white != 0, silver != 0, strict, check_library);
    }
    if (library_spots != nullptr) {
        library_spots->assign(spots);
    }
    if (other_colours != nullptr) {
        other_colours->assign(others);
    }
    return status;
}

// Gives the converter one spot per library separation and records its index. If the library cannot
// supply it, the recipe is chosen in this order: the separation's own CMYK, full ink of one
// process colour for slots 0 to 3, a recipe from the ink lists, 50 % black. `unresolved` receives
// the job colours that found no recipe in the ink lists, `recipes` the job colours used as
// fallbacks.
Cond_value SpocoMerger::RegisterSpots(Pixel_action* action, Spoco_reporter* reporter, String_desc* message,
                                      String_desc* cxf_message, Colorant_list* unresolved, Colorant_list* recipes)
{
    // A bare converter is enough here, as recipes can supply the spots without a library.
    if (converter_ == nullptr) {
        converter_.reset(new (std::nothrow) CCcSpotColor());
        if (converter_ == nullptr) {
            return zazo_vmgeterr;
        }
    }
    converter_->SetDefaultDotGain();
    if (unresolved != nullptr) {
        unresolved->entries.set_size(0);
    }
    if (recipes != nullptr) {
        recipes->entries.set_size(0);
    }
    String_desc missing(dsc_type_w);
    String_desc cxf_missing(dsc_type_w);
    CSpotcolorGradFileBase* library = converter_->Library();

    for (std::int32_t k = 0; k < separation_count_; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const std::uint32_t flags = flags_.at(at);
        // A separation passed over here keeps the index it had, which is -1 when the call comes
        // from PrepareSpots.
        if ((flags & spot_sep_library) == 0 || (flags & spot_sep_skip) != 0) {
            continue;
        }
        const std::string name(view_n(names_.at(at)));
        // An empty name ends the whole loop, so separations after it are not registered either.
        if (name.empty()) {
            break;
        }
        // This comparison is exact, unlike the other name searches here: a list entry in another
        // letter case does not suppress the spot.
        if (ignore_ != nullptr &&
            std::any_of(ignore_->begin(), ignore_->end(), [&](const String_desc& n) { return view_n(n) == name; })) {
            continue;
        }
        std::int32_t index =
            converter_->AddSpoco(name.c_str(), action, process_count_, white_ != 0, silver_ != 0, removal_mode_);
        const bool spot_missing = index == -1;
        bool cxf_absent = false;
        // With the chain flag set, being in the library is not enough: the ink must also have a
        // background, otherwise it counts as absent and takes the fallback path although AddSpoco
        // may have returned an index.
        if (library != nullptr && library->GetChainFlag() != 0) {
            const CSpotInk* ink = library->FindSpot(name.c_str(), false, nullptr);
            cxf_absent = ink == nullptr || ink->background == 0;
        }
        if (spot_missing || cxf_absent) {
            std::array<float, 4> cmyk = fallback_cmyk;
            bool resolved = false;
            // Special inks have further bits set and are not looked up. A recipe found in one of
            // the lists keeps the name out of the warning texts.
            if (!is_none(name) && flags == spot_sep_library) {
                Cval_four ymck{};
                // The search stops at the first list that has the name, so contour comes before
                // white when both contain it.
                for (const auto list : {Spot_ink_list::contour, Spot_ink_list::white, Spot_ink_list::silver,
                                        Spot_ink_list::varnish, Spot_ink_list::cold_foil}) {
                    String_desc path(dsc_type_w);
                    spot_ink_list_path(list, &path);
                    if (spot_read_ink_cmyk(&path, name, &ymck) != 0) {
                        // The lists give Y, M, C, K; swapping the first and third value makes C,
                        // M, Y, K.
                        cmyk = {ymck[2], ymck[1], ymck[0], ymck[3]};
                        resolved = true;
                        break;
                    }
                }
            }
            // "None" and the special inks are expected to be absent from a library; only the others
            // are listed.
            const bool listed = !resolved && !is_none(name);
            if (listed && spot_missing) {
                append_entry(&missing, name);
            }
            if (listed && cxf_absent) {
                append_entry(&cxf_missing, name);
            }
            const Color_value* own = nullptr;
            // Looks for the job's own definition of the colour. There is no list before the first
            // Setup or after a Reset, and the slots named by SetProcessNames then get no match.
            for (std::int32_t j = 0; separations_ != nullptr && j < separations_->entries.size(); ++j) {
                if (equal_nocase(cval_name(separations_->item(j)), name)) {
                    own = separations_->item(j);
                    break;
                }
            }
            if (own != nullptr) {
                const std::array<float, 4> own_cmyk = cmyk_of(*own);
                if (listed) {
                    // The recipe must follow directly on the name added above, so it is written
                    // under the same condition.
                    if (spot_missing) {
                        append_recipe(&missing, own_cmyk);
                    }
                    if (unresolved != nullptr) {
                        unresolved->add(own);
                    }
                }
                // Filled for names found in the ink lists too, so `recipes` can hold colours that
                // `unresolved` does not.
                if (!is_none(name) && recipes != nullptr) {
                    recipes->add(own);
                }
                // Replaces the index from AddSpoco, which matters when the spot was found but
                // lacked its background.
                index = converter_->AddSpotFromAction(name.c_str(), own_cmyk, action, process_count_, removal_mode_);
            }
            // Reached when there was no own colour, or when adding it failed. A spot that AddSpoco
            // supplied and that has no own colour keeps its index.
            if (index == -1) {
                // The first four slots stand for the process colours, so an unknown name there
                // prints as its own ink at full strength: slot 2 gives C 0, M 0, Y 100, K 0. This
                // also replaces a recipe from the ink lists.
                if (k < 4) {
                    cmyk = {0.0F, 0.0F, 0.0F, 0.0F};
                    cmyk.at(at) = 100.0F;
                }
                if (listed && spot_missing) {
                    append_recipe(&missing, cmyk);
                }
                index = converter_->AddSpotFromAction(name.c_str(), cmyk, action, process_count_, removal_mode_);
            }
        }
        spot_indices_.at(at) = index;
        // The bits are tested one by one, so an ink found in two lists receives both marks.
        if ((flags & spot_sep_white) != 0) {
            converter_->MarkWhite(index);
        }
        if ((flags & spot_sep_varnish) != 0) {
            converter_->MarkVarnish(index);
        }
        if ((flags & spot_sep_silver) != 0) {
            converter_->MarkSilver(index);
        }
        if ((flags & spot_sep_cold_foil) != 0) {
            converter_->MarkColdFoil(index);
        }
    }

    // With a library name both texts can arise, each with its own output. Without one the text
    // says that no library was given, and `cxf_message` is left untouched.
    if (dsc_length_w(&library_name_) != 0) {
        if (dsc_length_w(&cxf_missing) != 0) {
            String_desc text(dsc_type_w);
            fao_format_msg_w(&text, zazo_cxf_notfound_detail, &cxf_missing);
            if (reporter != nullptr) {
                reporter->set_status(zazo_cxf_notfound);
                reporter->report_text(report_source, line_cxf_missing, &text, 3);
            }
            assign_out(cxf_message, text);
        }
        if (dsc_length_w(&missing) != 0) {
            String_desc text(dsc_type_w);
            fao_format_msg_w(&text, zazo_spoco_notfound, &missing, &library_name_);
            if (reporter != nullptr) {
                reporter->set_status(zazo_spoco_notfound);
                reporter->report_text(report_source, line_spot_missing, &text, 3);
            }
            assign_out(message, text);
        }
    } else if (dsc_length_w(&missing) != 0) {
        String_desc text(dsc_type_w);
        fao_format_msg_w(&text, zazo_spoco_notgiven, &missing);
        if (reporter != nullptr) {
            reporter->set_status(zazo_spoco_notgiven);
            reporter->report_text(report_source, line_no_library_name, &text, 3);
        }
        assign_out(message, text);
    }
    // Missing spots are warnings: the merge goes on with the fallbacks.
    return cond_normal;
}

// Registers the spots and measures the paper, both of which CreateMergeAction relies on. Without
// library spots it returns at once and leaves indices and paper as they are.
Cond_value SpocoMerger::PrepareSpots(Pixel_action* action, Spoco_reporter* reporter, String_desc* message,
                                     String_desc* cxf_message, Colorant_list* recipes)
{
    if (CountLibrarySpots() == 0) {
        return cond_normal;
    }
    // Old indices belong to earlier registrations; a separation that is skipped this time must not
    // keep one.
    spot_indices_.fill(-1);
    const Cond_value status = RegisterSpots(action, reporter, message, cxf_message, nullptr, recipes);
    if (cond_ok(status) && action != nullptr) {
        // The action may write every channel a pixel has; the paper keeps the first sixteen.
        std::array<std::uint16_t, pixel_max_channels> zero{};
        std::array<std::uint16_t, pixel_max_channels> out{};
        // A pixel of zeros is no ink, so the result is the process colour of the bare paper, which
        // the merge action takes out and lays down again around the spots under the process
        // colours.
        action->convert16(zero.data(), out.data());
        std::copy_n(out.begin(), paper_.size(), paper_.begin());
    }
    return status;
}

// Builds a merge action from the present flags, indices, layout and paper. Later changes to these
// members call for a new action. The XYZ path needs both callbacks; the block functions below pass
// none.
Cond_value SpocoMerger::CreateMergeAction(bool inverted, float threshold_percent,
                                          std::unique_ptr<Merge_spots_with_scg>* out, Spot_cmyk_to_xyz_fn cmyk_to_xyz,
                                          Spot_xyz_to_cmyk_fn xyz_to_cmyk)
{
    if (out == nullptr) {
        return zazo_paramerr;
    }
    // Without a converter an empty one is made; if that allocation fails, the joint test below
    // catches it.
    if (converter_ == nullptr) {
        converter_.reset(new (std::nothrow) CCcSpotColor());
    }
    std::unique_ptr<Merge_spots_with_scg> action(new (std::nothrow) Merge_spots_with_scg());
    if (action == nullptr || converter_ == nullptr) {
        return zazo_vmgeterr;
    }
    // Setup leaves one entry per separation in the list; without a list the input is taken as four
    // channels.
    const std::int32_t input_count = separations_ != nullptr ? separations_->entries.size() : 4;
    const Cond_value status =
        action->setup(*converter_, separation_count_, flags_, spot_indices_, input_count, process_count_, output_count_,
                      inverted, std::clamp(threshold_percent, 0.0F, 100.0F), paper_,
                      Spot_special_presence{white_ != 0, varnish_ != 0, silver_ != 0, cold_foil_ != 0}, xyz_switch_);
    // The half-built action is deleted on return, and `*out` keeps what it held.
    if (!cond_ok(status)) {
        return status;
    }
    action->set_callbacks(cmyk_to_xyz, xyz_to_cmyk);
    *out = std::move(action);
    return status;
}

// Closes up the channels behind the merged output. Separations with no flags are kept and moved
// down, flagged ones are dropped, and the freed channels become 0. With 4 outputs, 7 separations
// and flags 1, 0, 1 in slots 4 to 6, channel 5 moves to 4 and channels 5 and 6 are cleared. The
// values are read from `pixel` itself, so the destination must already hold the separations in
// order.
void SpocoMerger::merge_pixel_rest(std::uint8_t* pixel, std::int32_t destination_size) const noexcept
{
    const std::int32_t end = std::min(separation_count_, destination_size);
    std::int32_t next = output_count_;
    // `next` never passes `j`, so a value is read before its place can be overwritten, and one
    // forward pass is enough.
    for (std::int32_t j = output_count_; j < end; ++j) {
        if (flags_.at(static_cast<std::size_t>(j)) == 0) {
            pixel[next++] = pixel[j];
        }
    }
    for (; next < end; ++next) {
        pixel[next] = 0;
    }
}

// `destination_size` is both the number of channels and the distance between pixels, while the
// source has its own step. One action serves the whole block.
Cond_value SpocoMerger::MergeBlock8(const std::uint8_t* source, std::int32_t source_step, std::int32_t source_row,
                                    std::int32_t width, std::uint8_t* destination, std::int32_t destination_size,
                                    std::int32_t destination_row, std::int32_t rows, bool inverted,
                                    float threshold_percent)
{
    std::unique_ptr<Merge_spots_with_scg> action;
    const Cond_value status = CreateMergeAction(inverted, threshold_percent, &action, nullptr, nullptr);
    if (!cond_ok(status)) {
        return status;
    }
    for (std::int32_t y = 0; y < rows; ++y) {
        // The row offset is worked out in pointer width, because the product of row and row
        // distance can exceed 32 bits in a large image.
        const std::uint8_t* in = source + static_cast<std::ptrdiff_t>(y) * source_row;
        std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(y) * destination_row;
        action->convert_row8(in, source_step, out, destination_size, width);
        // The merge writes the output channels first; this second pass over the row then tidies
        // the channels behind them.
        for (std::int32_t x = 0; x < width; ++x) {
            merge_pixel_rest(out, destination_size);
            out += destination_size;
        }
    }
    return cond_normal;
}

// As the 8-bit version, but the destination step and row distance count 16-bit values, and
// channels behind the merged output are not closed up.
Cond_value SpocoMerger::MergeBlock8To16(const std::uint8_t* source, std::int32_t source_step, std::int32_t source_row,
                                        std::int32_t width, std::uint16_t* destination, std::int32_t destination_step,
                                        std::int32_t destination_row, std::int32_t rows, bool inverted,
                                        float threshold_percent)
{
    std::unique_ptr<Merge_spots_with_scg> action;
    const Cond_value status = CreateMergeAction(inverted, threshold_percent, &action, nullptr, nullptr);
    if (!cond_ok(status)) {
        return status;
    }
    // The clamp keeps the inner loop within one pixel of the buffer, whatever the input count.
    const std::int32_t inputs = std::clamp(action->input_count(), 0, pixel_max_channels);
    // Each pixel widened into a zero-padded pixel buffer, a chunk of them per call of the row entry.
    std::array<std::uint16_t, static_cast<std::size_t>(pixel_max_channels) * pixel_row_chunk> wide{};
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::uint8_t* in = source + static_cast<std::ptrdiff_t>(y) * source_row;
        std::uint16_t* out = destination + static_cast<std::ptrdiff_t>(y) * destination_row;
        for (std::int32_t done = 0; done < width;) {
            // The last chunk takes what is left: if a chunk were 64 pixels, a width of 150 would
            // go in steps of 64, 64 and 22.
            const std::int32_t n = std::min(width - done, pixel_row_chunk);
            std::fill_n(wide.begin(), static_cast<std::size_t>(n) * pixel_max_channels, std::uint16_t{0});
            // `in` moves on with each pixel and carries over to the next chunk, so it is set anew
            // only at the start of a row.
            for (std::int32_t p = 0; p < n; ++p, in += source_step) {
                std::uint16_t* to = wide.data() + static_cast<std::size_t>(p) * pixel_max_channels;
                for (std::int32_t c = 0; c < inputs; ++c) {
                    to[c] = pixel_widen8(in[c]);
                }
            }
            action->convert_row16(wide.data(), pixel_max_channels, out, destination_step, n);
            out += static_cast<std::ptrdiff_t>(n) * destination_step;
            done += n;
        }
    }
    return cond_normal;
}

// Appends the colours of the output channels to `out` in channel order. The return value is the
// channel count even when `out` is null or a channel without a colour was passed over, so it can
// be larger than the number of entries added.
std::int32_t SpocoMerger::GetOutputColorants(Colorant_list* out, const Colorant_list* extra_process) const
{
    const Cval_static_colors& statics = cval_static_colors();
    // The position in this table is the kind number, so the order must follow the kind constants.
    const std::array<const Color_value*, 11> by_kind{
        &statics.cyan,   &statics.magenta,  &statics.yellow, &statics.black, &statics.white, &statics.varnish,
        &statics.silver, &statics.coldfoil, &statics.orange, &statics.green, &statics.violet};
    for (std::int32_t i = 0; out != nullptr && i < output_count_; ++i) {
        const std::int32_t kind = kinds_.at(static_cast<std::size_t>(i));
        if (kind < 0 || kind >= static_cast<std::int32_t>(by_kind.size())) {
            continue;
        }
        const Color_value* colour = by_kind.at(static_cast<std::size_t>(kind));
        // The extra list is expected to start with the four basic colours: the fifth process kind
        // reads entry 4 and the seventh entry 6. A list that is too short leaves the standard
        // colour in place.
        const std::int32_t extra = kind - spoco_kind_fifth + 4;
        if (kind >= spoco_kind_fifth && extra_process != nullptr && extra < extra_process->entries.size()) {
            colour = extra_process->item(extra);
        }
        out->add(colour);
    }
    return output_count_;
}

// Writes one line for each of the first four slots that has a name other than its process colour,
// and returns whether there was any. The comparison is exact, so "cyan" counts as a substitute for
// "Cyan". The text is emptied first, so the final length test sees new lines alone.
bool SpocoMerger::CheckNames(String_desc* text) const
{
    dsc_assign_w(text, nullptr);
    for (std::size_t i = 0; i < process_names.size(); ++i) {
        const std::string_view name = view_n(names_.at(i));
        if (!name.empty() && name != process_names.at(i)) {
            const String_desc process = widen(process_names.at(i));
            const String_desc separation = widen(name);
            String_desc line(dsc_type_w);
            fao_format_msg_w(&line, zazo_priparam_substcol, &process, &separation);
            dsc_append_w(text, &line);
        }
    }
    return dsc_length_w(text) != 0;
}

// Marks one separation to be skipped and returns its name as the list spells it. The ink list sets
// the search order: its first entry that occurs among the separations wins, even if a later entry
// matches an earlier separation.
bool SpocoMerger::find_cut_mark(Spot_ink_list list, String_desc* out)
{
    Desc_array names;
    String_desc path(dsc_type_w);
    spot_ink_list_path(list, &path);
    if (spot_read_ink_names(&path, &names) == 0) {
        return false;
    }
    for (const String_desc& listed : names) {
        for (std::int32_t i = 0; i < separation_count_; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const String_desc name = widen(view_n(names_.at(at)));
            if (dsc_compare_nocase_w(&listed, &name) == 0) {
                // The other bits stay, so a library spot becomes 1 | 16 = 17. That is no longer
                // the exact library value, so the merge makes no step for it, and as it is not 0
                // either, merge_pixel_rest drops its channel.
                flags_.at(at) |= spot_sep_skip;
                dsc_assign_w(out, &listed);
                return true;
            }
        }
    }
    return false;
}

// Unlike find_cut_mark it marks each matching separation, in separation order. Names are added
// behind those already in `out`, and the return value counts just the new ones.
std::int32_t SpocoMerger::collect_cut_marks(Spot_ink_list list, Desc_array* out)
{
    Desc_array names;
    String_desc path(dsc_type_w);
    spot_ink_list_path(list, &path);
    if (spot_read_ink_names(&path, &names) == 0) {
        return 0;
    }
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < separation_count_; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const std::string_view name = view_n(names_.at(at));
        if (spot_name_in_list(names, name)) {
            flags_.at(at) |= spot_sep_skip;
            out->insert_at(out->size(), widen(name));
            ++count;
        }
    }
    return count;
}

// More than a query: a match sets the skip bit. It therefore belongs after Setup, which rewrites
// the flags, and before PrepareSpots, which reads them.
bool SpocoMerger::FindContourName(String_desc* out)
{
    return find_cut_mark(Spot_ink_list::contour, out);
}
bool SpocoMerger::FindPerfcutName(String_desc* out)
{
    return find_cut_mark(Spot_ink_list::perfcut, out);
}
// Sets the skip bit on its matches too, so the same place in the call order applies.
std::int32_t SpocoMerger::CollectContourNames(Desc_array* out)
{
    return collect_cut_marks(Spot_ink_list::contour, out);
}
std::int32_t SpocoMerger::CollectPerfcutNames(Desc_array* out)
{
    return collect_cut_marks(Spot_ink_list::perfcut, out);
}
