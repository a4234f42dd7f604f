// Document entries the proof evaluation reads beyond the object model: the page view's current
// annotation (AcroView 337) and the document's permission check (PDModel 361).
#include "viewer_internal.h"

namespace host {

namespace {

// The annotation the reviewer selected in the page view, while it is still an annotation of the page
// the view shows; 0 when there is none.
std::int32_t view_current_annot(Page_view view, Annot* out) {
    auto& object = checked(view);
    if (out == nullptr) raise(error_bad_parameter);
    if (object.current_annot.isNull()) return 0;
    for (auto& annot : annotations(page_of_view(object))) {
        if (annot.isSameObjectAs(object.current_annot)) {
            auto handed = hand_out(annot);
            *out = Annot{handed.id, handed.generation};
            return 1;
        }
    }
    return 0;
}

// Permission objects and operations the plug-in asks about.
constexpr std::int32_t permission_object_annots = 6;
constexpr std::int32_t permission_operation_modify = 2;

// 0 when the document permits the change, else 1. Only the annotation change is known here; any other
// question is answered by the document's general permission to modify.
std::int32_t doc_permission_denied(Doc doc, std::int32_t object, std::int32_t operation, void*) {
    QPDF& pdf = *checked_doc(doc).pdf;
    if (object == permission_object_annots && operation == permission_operation_modify) {
        return pdf.allowModifyAnnotation() ? 0 : 1;
    }
    return pdf.allowModifyAll() ? 0 : 1;
}

}  // namespace

void serve_docs_entries() {
    serve<Table_id::AcroView, 337>(view_current_annot);
    serve<Table_id::PDModel, 361>(doc_permission_denied);
}

}  // namespace host
