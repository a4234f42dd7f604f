// The local time stamp with its UTC offset.
#include "rtl/system/local_time_text.h"

#include <cstdint>
#include <cstdlib>

#include "rtl/system/os_services.h"
#include "rtl/text/fao_format.h"

// Reads the UTC clock once and derives both the local fields and the offset from that one reading,
// so they agree across a daylight change.
void os_iso_time_with_offset(String_desc* out)
{
    win::FILETIME now{};
    Broken_down_time local{};
    std::int32_t offset = 0;
    if (os_get_system_file_time(&now) == 0 || os_file_time_to_tm(&now, &local, &offset) == 0) {
        dsc_clear_w(out);
        return;
    }
    // The sign is written apart from the digits: -210 gives "-", 210 / 60 = 3 and 210 % 60 = 30,
    // so "-03:30".
    const std::int32_t minutes = std::abs(offset);
    String_desc sign(dsc_type_w);
    dsc_view_cstr_w(&sign, offset < 0 ? u"-" : u"+");
    fao_format_w(out, u"!4ZL-!2ZL-!2ZLT!2ZL:!2ZL:!2ZL!AS!2ZL:!2ZL", local.year + 1900, local.month + 1, local.day,
                 local.hour, local.minute, local.second, &sign, minutes / 60, minutes % 60);
}
