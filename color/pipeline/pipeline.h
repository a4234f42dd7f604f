// The public header of color/pipeline: the conversion pipeline's pixel actions and separation mappers. It
// lists what other modules may use: including it brings in all of them, and the layering check
// (module_layers.txt, tools/layering) refuses another module's include of any other header of this folder.
// A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_PIPELINE_PIPELINE_H
#define LUMORA_COLOR_PIPELINE_PIPELINE_H

#include "color/pipeline/cmyk_post_actions.h"
#include "color/pipeline/dat_actions.h"
#include "color/pipeline/device_actions.h"
#include "color/pipeline/separation_mapper.h"
#include "color/pipeline/spot_channel_kinds.h"

#endif  // LUMORA_COLOR_PIPELINE_PIPELINE_H
