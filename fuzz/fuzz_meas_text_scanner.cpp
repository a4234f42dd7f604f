// Meas_text_scanner alone: any text split as CGATS or as a ".csv" export (the first byte chooses),
// every token through every accessor. Tokens stay within the buffer, a line keeps at most max_tokens
// of them and is said to be cut only when full, a token read as a number is finite, and the lines
// counted ahead of the first are never more than the lines that follow it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "color/measurement/meas_text_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    Meas_text_scanner scanner;
    if (scanner.open_text(text.c_str()) == 0) {
        return 0;
    }
    scanner.csv = data[0] & 1;
    scanner.comment_switch = (data[0] & 2) != 0 ? 1 : 0;
    std::int32_t lines = 0;
    std::int32_t ahead = -1;
    while (scanner.next_line() != 0) {
        if (lines++ == 0) {
            ahead = scanner.count_lines_until("END_DATA", std::numeric_limits<std::int32_t>::max());
        }
        const std::int32_t n = scanner.token_count();
        if (n < 1 || n > Meas_text_scanner::max_tokens || scanner.token(n) != nullptr ||
            (scanner.line_cut() && n != Meas_text_scanner::max_tokens)) {
            std::abort();
        }
        for (std::int32_t i = 0; i < n; ++i) {
            if (std::strlen(scanner.token(i)) != scanner.token_view(i).size()) {
                std::abort();
            }
            static_cast<void>(scanner.token_is(i, "BEGIN_DATA"));
            static_cast<void>(scanner.token_has_prefix(i, "SPOT_"));
            std::string before;
            if (scanner.token_split_at(i, "CLR_", &before) != nullptr &&
                before.size() > Meas_text_scanner::max_split_prefix) {
                std::abort();
            }
            static_cast<void>(scanner.token_int(i));
            static_cast<void>(scanner.token_int64(i));
            // The number rule gives a finite value for a number and 0 for anything else.
            const Num_real number = scanner.token_real(i);
            if (number.status == Num_real_status::number ? !std::isfinite(number.value) : number.value != 0.0F) {
                std::abort();
            }
        }
    }
    if (ahead > lines - 1) {
        std::abort();
    }
    return 0;
}
