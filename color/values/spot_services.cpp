/*
 * Forwards start-up registration to the colour-text parser's own registration function.
 */
#include "color/values/spot_services.h"

#include "color/values/color_value_text_parse.h"

void spot_register_services() noexcept
{
    cval_register_text_parsers();
}
