// Meas_file::read_patch_data on any text: from a caller's text (twice, the second extending the first)
// and from a file, plain or ".csv" as the first byte chooses. Counts must stay within capacities, and a
// read that fails must leave the value table as it found it (the same table, count and room).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "color/measurement/meas_file.h"
#include "fuzz_scratch.h"
#include "meas_fuzz_support.h"
#include "rtl/text/text_encoding.h"

namespace {

// Texts longer than this add nothing a shorter one does not show.
constexpr std::size_t text_max = 1 << 16;

void check(const Meas_file& file)
{
    if (file.values != nullptr && file.values->count() > file.values->capacity()) {
        std::abort();
    }
    if (file.chart != nullptr && file.chart->patch_count() > file.chart->capacity()) {
        std::abort();
    }
}

void checked_read(Meas_file& file, const char* text)
{
    const Meas_value_table* table = file.values.get();
    const std::int32_t count = table != nullptr ? table->count() : 0;
    const std::int32_t capacity = table != nullptr ? table->capacity() : 0;
    if (file.read_patch_data(text) == 0 &&
        (file.values.get() != table ||
         (table != nullptr && (table->count() != count || table->capacity() != capacity)))) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > text_max) {
        return 0;
    }
    const std::uint8_t choice = data[0];
    Meas_file file = meas_fuzz::new_input_record();
    if ((choice & 1) != 0) {
        static const fuzz_scratch::File plain(fuzz_scratch::folder("patch_data") + "patches.txt");
        static const fuzz_scratch::File csv(fuzz_scratch::folder("patch_data") + "patches.csv");
        const fuzz_scratch::File& input = (choice & 2) != 0 ? csv : plain;
        if (!input.replace(data + 1, size - 1)) {
            return 0;
        }
        dsc_decode_ansi_cstr_w(&file.value_file_name, input.path().c_str());
        checked_read(file, nullptr);
    } else {
        if (file.reserve(0) == 0) {
            return 0;
        }
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        checked_read(file, text.c_str());
        check(file);
        checked_read(file, text.c_str());
    }
    check(file);
    return 0;
}
