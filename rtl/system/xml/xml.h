// The public header of rtl/system/xml: the XML document model. It lists what other modules may use:
// including it brings in all of them, and the layering check (module_layers.txt, tools/layering) refuses
// another module's include of any other header of this folder. A header used across modules for the first
// time is added here.
#ifndef LUMORA_RTL_SYSTEM_XML_XML_H
#define LUMORA_RTL_SYSTEM_XML_XML_H

#include "rtl/system/xml/xml_dispatcher.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_handler_table.h"

#endif  // LUMORA_RTL_SYSTEM_XML_XML_H
