// Shared by the measurement-file fuzz targets: one record kept for the whole run, handed to each input
// as a new Meas_file holds it and emptied again when the input is done. A new record reserves its
// default spectral table (2,048 rows of 36 samples), which costs more under the sanitizers than reading
// a short input does; the readers grow that table as they need it, so starting from an empty one
// reaches the same paths.
#ifndef LUMORA_FUZZ_MEAS_FUZZ_SUPPORT_H
#define LUMORA_FUZZ_MEAS_FUZZ_SUPPORT_H

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_info.h"
#include "rtl/text/string_desc.h"

namespace meas_fuzz {

// The record of one input, as new except for the room of its spectral table. What the input's reads
// allocate is freed when this ends, within the input, so that libFuzzer does not take the record's
// storage for a leak and check again.
class Input_record {
public:
    Input_record() { clear(); }
    ~Input_record() { clear(); }
    Input_record(const Input_record&) = delete;
    Input_record& operator=(const Input_record&) = delete;

    // Borrowed while this lives.
    Meas_file& file() noexcept { return record(); }

private:
    static Meas_file& record()
    {
        static Meas_file kept;
        return kept;
    }

    // assign takes everything but the fields cleared below from a new record; its spectral table then
    // keeps only the rows in use, none.
    static void clear()
    {
        static const Meas_file blank;
        Meas_file& r = record();
        if (r.assign(blank) == 0) {
            r.reset();
        }
        dsc_clear_w(&r.serial_number);
        dsc_clear_w(&r.de_formula);
        dsc_clear_w(&r.sample_backing);
        meas_info_init(&r.printer_info);
        r.has_printer_info = 0;
        r.skip_range_check = 0;
    }
};

}  // namespace meas_fuzz

#endif  // LUMORA_FUZZ_MEAS_FUZZ_SUPPORT_H
