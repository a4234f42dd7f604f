// The date forms of measurement files and the measurement-source text: the input split at its first
// NUL into a date and a time text for meas_parse_date, and the whole input as a source text that
// meas_parse_source cuts in place. Outputs stay within their tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "color/measurement/meas_dates.h"
#include "color/measurement/meas_keywords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\0');
    const std::string date = text.substr(0, split);
    const std::string time = split == std::string::npos ? std::string() : text.substr(split + 1);
    String_desc creation;
    static_cast<void>(meas_parse_date(date.c_str(), time.c_str(), &creation));

    std::int32_t illuminant = 0;
    std::int32_t observer = 0;
    std::int32_t filter = 0;
    String_desc condition;
    if (meas_parse_source(text.data(), &illuminant, &observer, &filter, &condition) != 1 || illuminant < 1 ||
        illuminant > 19 || (observer != 2 && observer != 10) || filter < 1 || filter > 5) {
        std::abort();
    }
    return 0;
}
