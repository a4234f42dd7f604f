// The objects a document reaches from its trailer (see reached_objects.h).
#include "reached_objects.h"

#include <utility>
#include <vector>

namespace host {

std::set<QPDFObjGen> reached_objects(QPDF& pdf, const std::function<bool(QPDFObjectHandle&)>& each)
{
    std::vector<QPDFObjectHandle> to_visit{pdf.getTrailer()};
    std::set<QPDFObjGen> seen;
    while (!to_visit.empty()) {
        QPDFObjectHandle object = std::move(to_visit.back());
        to_visit.pop_back();
        if (object.isIndirect()) {
            if (!seen.insert(object.getObjGen()).second) continue;
            if (!each(object)) break;
        }
        if (object.isStream()) {
            to_visit.push_back(object.getDict());
        } else if (object.isArray()) {
            for (QPDFObjectHandle& item : object.getArrayAsVector()) to_visit.push_back(std::move(item));
        } else if (object.isDictionary()) {
            // Every entry, those whose value reads as null too (which the library's other ways of
            // walking a dictionary pass over as absent).
            for (auto& [key, value] : object.getDictAsMap()) to_visit.push_back(std::move(value));
        }
    }
    return seen;
}

void add_object_streams_read(const std::map<QPDFObjGen, QPDFXRefEntry>& table, std::set<QPDFObjGen>& reached)
{
    std::set<QPDFObjGen> streams;
    for (const QPDFObjGen& object : reached) {
        const auto entry = table.find(object);
        if (entry != table.end() && entry->second.getType() == 2) {
            streams.insert(QPDFObjGen(entry->second.getObjStreamNumber(), 0));
        }
    }
    reached.merge(streams);
}

}  // namespace host
