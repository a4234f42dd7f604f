// The context's spot-colour side, through the registered services of the spot-colour libraries.
#include "color/context/cc_context.h"
#include "color/setup/spot_rule_services.h"

SpocoMerger* Cc_context::setup_spot_merger(const Colorant_list& separations, void* result_flags, Cc_cxf_callback cxf,
                                           const Cc_spot_values& values)
{
    const Cc_context_spot_services* services = cc_context_spot_services();
    Cond_value status = cond_normal;
    if (services == nullptr) {
        status = zazo_vmgeterr;
    } else if (merger_ == nullptr) {
        merger_ = services->create_merger();
        if (merger_ == nullptr) {
            status = zazo_vmgeterr;
        }
    }
    if (cond_ok(status) && !services->holds_separations(*merger_, separations)) {
        services->reset_merger(*merger_);
        status = services->setup_from_library(*merger_, separations, colorants_, &setup_.spocotable,
                                              setup_.sc_gradmode, setup_.sc_mergemode, spot_calibration(), values);
        if (cond_ok(status) && cxf != nullptr && setup_.sc_use_cxf != 0) {
            CSpotcolorGradFileBase* merger_library = services->merger_library(*merger_);
            if (merger_library != nullptr && library_ != nullptr) {
                services->library_retain(library_);
                services->library_append_parent(merger_library, library_);
            }
            if (library_ != nullptr) {
                services->library_retain(library_);
            }
            // The callback releases both references.
            status = cxf(library_, merger_library, &setup_.deformula, setup_.spot_option, 0);
        }
    }
    if (cond_ok(status) && spoco_has_library_spots(*merger_) != 0) {
        status = services->prepare_spots(*merger_, result_flags);
    }
    if (!cond_ok(status)) {
        drop_merger();
    }
    last_status_ = status;
    return merger_;
}

Cond_value Cc_context::set_spot_library(const String_desc* key, const Cc_spot_values& values)
{
    const Cc_context_spot_services* services = cc_context_spot_services();
    CSpotcolorGradFileBase* library = services != nullptr ? services->library_get_or_build(key, values) : nullptr;
    if (library == nullptr) {
        return zazo_vmgeterr;
    }
    drop_library();
    library_ = library;
    return cond_normal;
}
