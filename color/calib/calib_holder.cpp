// The calibration holder of the conversion set-up, and the total-ink limit of a grid through
// gradation curves and a calibration.
#include <algorithm>
#include <cmath>
#include <new>

#include "color/calib/calib_action.h"
#include "color/calib/grad_file.h"
#include "color/calib/grid_ink_total.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_substr.h"

namespace {

// Only the last four characters count, and case does not: "press.CAL" is taken for a calibration
// file, while "cal" is too short to hold the ending and is not.
bool names_calibration_file(const String_desc* name)
{
    if (name == nullptr || dsc_length_w(name) < 4) {
        return false;
    }
    const String_desc type = dsc_right_w(name, 4);
    return dsc_compare_nocase_cstr_w(&type, u".cal") == 0;
}

}  // namespace

CCalibrationHolder::~CCalibrationHolder() = default;

// The ending of the name picks the source: file_ for a calibration file, table_ for anything else.
// While a source of the same kind is held, the call returns 1 without reading and keeps what is
// there.
Cond_value CCalibrationHolder::Load(const String_desc* name)
{
    if (names_calibration_file(name)) {
        if (file_) {
            return 1;
        }
        // The other kind is dropped before the read, so at most one of file_ and table_ is set. A
        // failed read therefore leaves the holder empty.
        table_.reset();
        std::unique_ptr<CCalibrationFile> file(new (std::nothrow) CCalibrationFile());
        if (!file) {
            return zazo_vmgeterr;
        }
        const Cond_value status = file->Read(name, 1);
        if (cond_ok(status)) {
            file_ = std::move(file);
        }
        return status;
    }
    if (table_) {
        return 1;
    }
    file_.reset();
    std::shared_ptr<std::uint8_t[]> table(new (std::nothrow) std::uint8_t[grad_table_bytes]);
    if (!table) {
        return zazo_vmgeterr;
    }
    const Cond_value status = f_sr_grad_read(name, table.get(), 0.0F);
    // The table is kept only after a good read, so CreatePixelAction cannot see a partly filled
    // one.
    if (cond_ok(status)) {
        table_ = std::move(table);
    }
    return status;
}

std::int32_t CCalibrationHolder::GetChannelCount() const noexcept
{
    return file_ ? file_->GetChannelCount() : 4;
}

// The caller owns the returned action. Null stands both for an empty holder and for a failure, and
// the three extra values matter only to a calibration file.
Pixel_action* CCalibrationHolder::CreatePixelAction(int wrap_k100, std::int32_t channels, std::int32_t extra1,
                                                    std::int32_t extra2, std::int32_t extra3)
{
    Pixel_action* action = nullptr;
    if (file_) {
        if (!cond_ok(file_->CreatePixelAction(channels, extra1, extra2, extra3, &action))) {
            return nullptr;
        }
    } else if (table_) {
        action = new (std::nothrow) Calib_by_lut(std::shared_ptr<const std::uint8_t[]>(table_), channels);
    }
    if (action == nullptr || wrap_k100 == 0) {
        return action;
    }
    Pixel_action* wrapped = new (std::nothrow) Ex_k100(action, channels);
    // Without the wrapper nothing else holds the inner action, so it is deleted here and the
    // caller gets null.
    if (wrapped == nullptr) {
        delete action;
    }
    return wrapped;
}

// Both corrections are optional; with neither, the limit step receives a null action.
Cond_value grid_apply_calibration_and_limit(Grid_4d* grid, float limit, const String_desc* calibration,
                                            const Knot_curve* curves)
{
    // Declared in the order of use, so that the actions go before the table and the holder they read.
    CCalibrationHolder holder;
    std::unique_ptr<std::uint8_t[]> table;
    std::unique_ptr<Pixel_action> action;
    if (calibration != nullptr && !dsc_is_empty_w(calibration)) {
        const Cond_value status = holder.Load(calibration);
        if (!cond_ok(status)) {
            return status;
        }
        action.reset(holder.CreatePixelAction(0, 4, 0, 0, 0));
        if (!action) {
            return zazo_vmgeterr;
        }
    }
    if (curves != nullptr) {
        // The lookup reads its table in record order, the order of the curves.
        table.reset(new (std::nothrow) std::uint8_t[grad_table_bytes]);
        if (!table) {
            return zazo_vmgeterr;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // prepare works on a copy, which leaves the caller's const curves as they were.
            Knot_curve curve(curves[k]);
            (void)curve.prepare(1.0F);  // an unprepared curve gives 0
            std::uint8_t* part = table.get() + k * Cmyk_lut_block::curve_bytes;
            for (std::size_t i = 0; i < Cmyk_lut_block::curve_bytes; ++i) {
                // Inputs run from 0 to 1 inclusive, and results are cut down, not rounded: 0.5 ·
                // 255 = 127.5 is stored as 127.
                const double v =
                    std::trunc(static_cast<double>(curve.evaluate(static_cast<float>(i) / 255.0F)) * 255.0);
                // The negated test also sends NaN to 0. Both bounds come before the cast, because
                // converting a double outside the byte range is undefined.
                part[i] = !(v > 0.0) ? std::uint8_t{0} : v >= 255.0 ? std::uint8_t{255} : static_cast<std::uint8_t>(v);
            }
        }
        std::unique_ptr<Pixel_action> lookup(new (std::nothrow) Calib_by_lut(table.get(), 4));
        if (!lookup) {
            return zazo_vmgeterr;
        }
        if (action) {
            // The curves' lookup is the first link and the calibration the second. Both pointers
            // are released only once the link exists, so a failed allocation still frees them.
            auto* link = new (std::nothrow) Link_pixel_action(lookup.get(), action.get());
            if (link == nullptr) {
                return zazo_vmgeterr;
            }
            (void)lookup.release();
            (void)action.release();
            action.reset(link);
        } else {
            action = std::move(lookup);
        }
    }
    return grid_limit_total_through_action(grid, limit, action.get());
}
