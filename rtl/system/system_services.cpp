#include "rtl/system/system_services.h"

#include <string>

#include "rtl/system/os_services.h"
#include "rtl/system/sys_text_internal.h"
#include "rtl/system/version_info.h"
#include "rtl/text/message_files.h"
#include "rtl/text/number_text.h"

namespace {

// A locale that gives no separator leaves the parsers with the point.
std::u16string separator_for_number_parsers()
{
    String_desc separator(dsc_type_w);
    os_get_decimal_separator(&separator);
    const std::u16string_view text = sys_detail::view_w(&separator);
    return text.empty() ? std::u16string(u".") : std::u16string(text);
}

// Static, so the registrations can borrow them for the life of the process.
constexpr Num_decimal_separator decimal_separator{separator_for_number_parsers};
constexpr Msg_link_year link_year{ver_get_link_year};

}  // namespace

bool system_register_services() noexcept
{
    const bool separator = num_register_decimal_separator(&decimal_separator);
    const bool year = msg_register_link_year(&link_year);
    return separator && year;
}
