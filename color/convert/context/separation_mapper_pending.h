// The simple separation mapper's factory as the context calls it, until the pipeline's separation
// mappers are in the tree; weak, so that builds without them link and the context sees a null address.
#ifndef LUMORA_COLOR_CONVERT_CONTEXT_SEPARATION_MAPPER_PENDING_H
#define LUMORA_COLOR_CONVERT_CONTEXT_SEPARATION_MAPPER_PENDING_H

#include "color/convert/data/colorant_list.h"

class Separation_mapper_action_simple;

[[gnu::weak]] bool sep_new_simple_mapper(const Colorant_list& input, const Colorant_list& output, Colorant_list* used,
                                         Separation_mapper_action_simple** action);

#endif  // LUMORA_COLOR_CONVERT_CONTEXT_SEPARATION_MAPPER_PENDING_H
