// The objects a document reaches from its trailer: what a writer writes of it.
#ifndef LUMORA_PLATFORM_HOST_SRC_REACHED_OBJECTS_H
#define LUMORA_PLATFORM_HOST_SRC_REACHED_OBJECTS_H

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <set>

namespace host {

// Reads every indirect object `pdf` reaches from its trailer (through dictionaries, arrays and
// streams' dictionaries; every dictionary entry, those whose value reads as null too), and calls
// `each` with it, once per object, until `each` answers false. The objects met, in the order of their
// numbers. Raises what the PDF library raises as it reads them.
std::set<QPDFObjGen> reached_objects(QPDF& pdf, const std::function<bool(QPDFObjectHandle&)>& each);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_REACHED_OBJECTS_H
