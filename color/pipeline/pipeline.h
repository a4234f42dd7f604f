// color/pipeline: the pixel actions a conversion chain is made of besides ICC transforms: conversion data and
// device conversions (dat_actions.h, device_actions.h), CMYK post-processing (cmyk_post_actions.h), and the
// separation mappers between colorant lists (separation_mapper.h).
#ifndef LUMORA_COLOR_PIPELINE_PIPELINE_H
#define LUMORA_COLOR_PIPELINE_PIPELINE_H

#include "color/pipeline/cmyk_post_actions.h"
#include "color/pipeline/dat_actions.h"
#include "color/pipeline/device_actions.h"
#include "color/pipeline/separation_mapper.h"
#include "color/pipeline/spot_channel_kinds.h"

#endif  // LUMORA_COLOR_PIPELINE_PIPELINE_H
