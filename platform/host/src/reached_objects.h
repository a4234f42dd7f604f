// The objects a document reaches from its trailer: what a writer writes of it.
#ifndef LUMORA_PLATFORM_HOST_SRC_REACHED_OBJECTS_H
#define LUMORA_PLATFORM_HOST_SRC_REACHED_OBJECTS_H

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <functional>
#include <map>
#include <set>

namespace host {

// Reads every indirect object `pdf` reaches from its trailer (through dictionaries, arrays and
// streams' dictionaries; every dictionary entry, those whose value reads as null too), and calls
// `each` with it, once per object, until `each` answers false. The objects met, in the order of their
// numbers. Raises what the PDF library raises as it reads them.
std::set<QPDFObjGen> reached_objects(QPDF& pdf, const std::function<bool(QPDFObjectHandle&)>& each);

// Adds to `reached` the object streams that `table` (the document's cross-reference table) takes the
// objects of `reached` from: an object the document reads from an object stream it reads through that
// stream, which is reached too.
void add_object_streams_read(const std::map<QPDFObjGen, QPDFXRefEntry>& table, std::set<QPDFObjGen>& reached);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_REACHED_OBJECTS_H
