// Document entries the proof evaluation reads beyond the object model: the page view's current
// annotation (AcroView 337).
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

}  // namespace

void serve_docs_entries() {
    serve<Table_id::AcroView, 337>(view_current_annot);
}

}  // namespace host
