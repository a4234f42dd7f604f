// rtl/system/xml: the XML document model the library's XML formats are read and written through: the element
// tree over Expat (xml_element.h), and the dispatcher that walks a parsed tree calling handlers by parent and
// child element (xml_dispatcher.h, xml_handler_table.h).
#ifndef LUMORA_RTL_SYSTEM_XML_XML_H
#define LUMORA_RTL_SYSTEM_XML_XML_H

#include "rtl/system/xml/xml_dispatcher.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_handler_table.h"

#endif  // LUMORA_RTL_SYSTEM_XML_XML_H
