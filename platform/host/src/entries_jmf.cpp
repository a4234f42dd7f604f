// What the send command reads of an annotation beyond its dictionary (its subtype, rectangle and
// title: PDModel 16, 17, 22), and saving a document in place once the verdicts went out
// (AcroView 210; the writing itself is in document_save.cpp).
#include <algorithm>
#include <cstring>
#include <ostream>

#include "viewer_internal.h"

namespace host {

namespace {

QPDFObjectHandle& annotation(Annot annot) {
    auto& list = state().cos_objects;
    if (annot.id == 0 || annot.id > list.size() || !list[annot.id - 1u].isDictionary()) raise(error_bad_object);
    return list[annot.id - 1u];
}

Atom model_subtype(Annot annot) {
    auto subtype = annotation(annot).getKey("/Subtype");
    if (!subtype.isName()) raise(error_bad_object);
    return make_atom(subtype.getName().substr(1));
}

Fixed to_fixed(double value) {
    const double scaled = value * 65536.0;
    if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) raise(error_out_of_range);
    return static_cast<Fixed>(scaled);
}

// Left, top, right, bottom with y upwards, whatever order the rectangle's corners were written in.
void model_rect(Annot annot, Fixed_rect* rect) {
    if (rect == nullptr) raise(error_bad_parameter);
    auto value = annotation(annot).getKey("/Rect");
    if (!value.isRectangle()) raise(error_bad_object);
    auto r = value.getArrayAsRectangle();
    *rect = Fixed_rect{to_fixed(std::min(r.llx, r.urx)), to_fixed(std::max(r.lly, r.ury)),
                       to_fixed(std::max(r.llx, r.urx)), to_fixed(std::min(r.lly, r.ury))};
}

// The title's bytes as stored (a PDF text string); the length whole, the buffer cut to size - 1
// bytes and terminated. 0 without a title.
std::int32_t model_title(Annot annot, char* buffer, std::int32_t size) {
    auto title = annotation(annot).getKey("/T");
    if (!title.isString()) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return 0;
    }
    const std::string bytes = title.getStringValue();
    if (bytes.size() > 0x7FFFFFFF) raise(error_out_of_range);
    if (buffer != nullptr && size > 0) {
        const std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, bytes.data(), count);
        buffer[count] = '\0';
    }
    return static_cast<std::int32_t>(bytes.size());
}

// Saves the view's document to its own file: 1 when written, else 0 (the reason on the error stream).
std::int32_t view_save(Doc_view view) {
    auto& object = checked(view);
    return write_document(*object.doc, object.doc->path) ? 1 : 0;
}

}  // namespace

void serve_jmf_entries() {
    serve<Table_id::PDModel, 16>(model_subtype);
    serve<Table_id::PDModel, 17>(model_rect);
    serve<Table_id::PDModel, 22>(model_title);
    serve<Table_id::AcroView, 210>(view_save);
}

}  // namespace host
