// The public header of color/cxf: CxF documents: the object model, readers, writer, spot-ink records and
// tool settings. It lists what other modules may use: including it brings in all of them, and the layering
// check (module_layers.txt, tools/layering) refuses another module's include of any other header of this
// folder. A header used across modules for the first time is added here.
#ifndef LUMORA_COLOR_CXF_CXF_H
#define LUMORA_COLOR_CXF_CXF_H

#include "color/cxf/cxf3_handlers.h"
#include "color/cxf/cxf3_writer.h"
#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_import.h"
#include "color/cxf/cxf_queries.h"
#include "color/cxf/cxf_reading.h"
#include "color/cxf/cxf_spot_ink.h"
#include "color/cxf/cxf_spot_ink_ops.h"
#include "color/cxf/cxf_tool_settings.h"
#include "color/cxf/tint_completion.h"

#endif  // LUMORA_COLOR_CXF_CXF_H
