// Hands a labelled colour list on as a colorant list. This sits here rather than beside
// Named_color_list (color/values), since the colorant list is this library's.
#ifndef LUMORA_COLOR_CONVDATA_NAMED_LIST_COLORANTS_H
#define LUMORA_COLOR_CONVDATA_NAMED_LIST_COLORANTS_H

#include "color/convdata/colorant_list.h"
#include "color/values/named_color_list.h"

// Empties the colorant list (its overflow flag too; the unlimited flag stays) and adds every entry's
// value in order, under the colorant list's own limit: a refused add sets its overflow flag, and the
// entries after it are not added. 1, or 0 when an add was refused.
int named_list_to_colorants(const Named_color_list* list, Colorant_list* colorants);

#endif  // LUMORA_COLOR_CONVDATA_NAMED_LIST_COLORANTS_H
