/*
 * Refills a colorant list from a named colour list, stopping at the first value the colorant list
 * refuses.
 */
#include "color/convdata/named_list_colorants.h"

int named_list_to_colorants(const Named_color_list* list, Colorant_list* colorants)
{
    colorants->entries.remove_all();
    colorants->overflow = 0;
    for (std::int32_t i = 0; i < named_list_count(list); ++i) {
        if (colorants->add(named_list_value(list, i)) == 0) {
            return 0;
        }
    }
    return 1;
}
