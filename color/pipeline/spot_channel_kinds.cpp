/*
 * Translates between channel kinds and their positions in spot_channel_process_kinds. With a list,
 * the colour's index there is taken as the position and its name plays no part; without one, spots
 * are matched by name and other colours by equality with the static process inks.
 */
#include "color/pipeline/spot_channel_kinds.h"

#include <algorithm>
#include <string_view>

#include "color/convdata/colorant_list.h"
#include "color/values/color_value.h"
#include "color/values/colorant_names.h"
#include "color/values/static_colors.h"

std::int32_t spot_channel_kind_index(std::int32_t kind) noexcept
{
    // Kind 8 stands at position 4, so 8 gives 4, while 4 is no kind and gives -1.
    const auto found = std::find(spot_channel_process_kinds.begin(), spot_channel_process_kinds.end(), kind);
    return found == spot_channel_process_kinds.end()
               ? -1
               : static_cast<std::int32_t>(found - spot_channel_process_kinds.begin());
}

std::int32_t spot_channel_kind_of(const Color_value& colour, const Colorant_list* list)
{
    if (list != nullptr) {
        const std::int32_t index = list->index_of(&colour);
        // Index 4 gives kind 8; an absent colour (negative index) and index 7 or above give -1.
        return index >= 0 && index < static_cast<std::int32_t>(spot_channel_process_kinds.size())
                   ? spot_channel_process_kinds.at(static_cast<std::size_t>(index))
                   : spot_channel_kind_none;
    }
    if (cval_kind(&colour) == cval_kind_spot) {
        const std::string_view name = cval_name(&colour);
        if (clr_is_cyan_name(name)) {
            return 0;
        }
        if (clr_is_magenta_name(name)) {
            return 1;
        }
        if (clr_is_yellow_name(name)) {
            return 2;
        }
        if (clr_is_black_name(name)) {
            return 3;
        }
        if (clr_is_orange_name(name) || clr_is_pink_name(name)) {
            return spot_channel_kind_fifth;
        }
        if (clr_is_green_name(name)) {
            return spot_channel_kind_sixth;
        }
        if (clr_is_violet_name(name)) {
            return spot_channel_kind_seventh;
        }
        return spot_channel_kind_none;
    }
    const Cval_static_colors& statics = cval_static_colors();
    const std::array<const Color_value*, 4> process{&statics.cyan, &statics.magenta, &statics.yellow, &statics.black};
    // The array follows the kind numbering, so the index found is itself the kind.
    for (std::size_t i = 0; i < process.size(); ++i) {
        if (cval_equal(&colour, process.at(i))) {
            return static_cast<std::int32_t>(i);
        }
    }
    return spot_channel_kind_none;
}
