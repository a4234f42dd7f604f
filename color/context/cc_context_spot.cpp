// The context's spot-colour side: its merger, set up from the set-up record's spot table, and the
// library it keeps from the process-wide library cache.
#include "color/context/cc_context.h"

#include <new>
#include <utility>

#include "color/spotconv/spot_merger.h"
#include "color/spotlib/spot_library_cache.h"

// Makes or reuses the context's spot merger for a list of separations, and hands the context's
// library to the CxF callback beside the merger's own. An equal list skips both the set-up and the
// callback, but PrepareSpots still runs whenever the merger has library spots. A library has to be
// set before the merger's set-up to take part in it.
SpocoMerger* Cc_context::setup_spot_merger(const Colorant_list& separations, Cc_cxf_callback cxf,
                                           const Cc_spot_merger_switches& switches)
{
    Cond_value status = cond_normal;
    if (merger_ == nullptr) {
        merger_.reset(new (std::nothrow) SpocoMerger());
        if (merger_ == nullptr) {
            status = zazo_vmgeterr;
        }
    }
    const Colorant_list* held = merger_ != nullptr ? merger_->Separations() : nullptr;
    if (cond_ok(status) && (held == nullptr || !held->equals(separations))) {
        merger_->Reset();
        status = merger_->SetupFromLibrary(&separations, colorants_, &setup_.spocotable, setup_.sc_gradmode,
                                           setup_.sc_mergemode, spot_calibration(), switches.library_required,
                                           switches.strict, switches.check_library, nullptr, nullptr, nullptr);
        if (cond_ok(status) && cxf != nullptr && setup_.sc_use_cxf != 0) {
            Spot_library_ptr merger_library = merger_->GetLibrary();
            if (merger_library && library_) {
                static_cast<void>(merger_library->AppendParent(library_));
            }
            // The callback's status replaces the set-up's, so a failure here also skips
            // PrepareSpots and drops the merger below.
            status = cxf(library_, std::move(merger_library), &setup_.deformula, setup_.spot_option, 0);
        }
    }
    if (cond_ok(status) && spoco_has_library_spots(*merger_) != 0) {
        // The merger registers its spots without a background action and keeps no report.
        status = merger_->PrepareSpots(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    if (!cond_ok(status)) {
        // Dropping the merger makes the call return null and forces the next call to build a new
        // one, even for the same separations.
        merger_.reset();
    }
    last_status_ = status;
    return merger_.get();
}

Cond_value Cc_context::set_spot_library(const String_desc* key, const Cc_cxf_sources& sources)
{
    Spot_library_ptr library = slib_cache_get_or_build(key, sources.ink_names, sources.streams, sources.colour_names);
    if (!library) {
        return zazo_vmgeterr;
    }
    // Reached only with a library in hand: after a failed build the earlier one stays.
    library_ = std::move(library);
    return cond_normal;
}
