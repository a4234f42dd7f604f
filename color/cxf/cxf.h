// color/cxf: CxF colour exchange documents: the document model every reader fills (cxf_document.h), reading all
// three generations (cxf_reading.h), and spot-ink characterisation records (cxf_spot_ink.h) imported from
// documents and written as CxF3 (cxf_import.h, cxf3_writer.h).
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
