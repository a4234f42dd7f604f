// Shared by the measurement-file fuzz targets: each input reads into a record made for it alone, so
// that nothing one input leaves in a record reaches the next, and a crash found in a run reproduces
// from its input alone. The record is new in every field but its spectral room: a default record
// reserves 2,048 spectral rows of 36 samples, which under the sanitizers costs more than reading a
// short input (the targets ran at a quarter of their speed, or less); the readers grow the spectra
// as they need, so starting from no room reaches the same paths.
#ifndef LUMORA_FUZZ_MEAS_FUZZ_SUPPORT_H
#define LUMORA_FUZZ_MEAS_FUZZ_SUPPORT_H

#include "color/measurement/meas_file.h"

namespace meas_fuzz {

// A record for one input: what Meas_file() makes, with no spectral rows reserved.
inline Meas_file new_input_record()
{
    return Meas_file(0);
}

}  // namespace meas_fuzz

#endif  // LUMORA_FUZZ_MEAS_FUZZ_SUPPORT_H
