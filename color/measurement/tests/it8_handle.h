// Little CMS's IT8 reader, the independent reader the CGATS tests compare with: a handle that frees
// the loaded sheet.
#ifndef LUMORA_COLOR_MEASUREMENT_TESTS_IT8_HANDLE_H
#define LUMORA_COLOR_MEASUREMENT_TESTS_IT8_HANDLE_H

#include <lcms2.h>

#include <memory>

struct It8_closer {
    void operator()(void* handle) const noexcept { cmsIT8Free(handle); }
};
using It8_handle = std::unique_ptr<void, It8_closer>;

#endif  // LUMORA_COLOR_MEASUREMENT_TESTS_IT8_HANDLE_H
