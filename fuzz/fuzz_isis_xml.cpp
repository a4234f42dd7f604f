// Meas_file::read_isis_xml on any XML: whatever the pages, counts and device values say, the chart must
// hold together afterwards (counts within capacities, channels within the chart's bound), and the
// measured-set operations must run on what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "color/measurement/meas_file.h"
#include "fuzz_scratch.h"
#include "rtl/text/text_encoding.h"

namespace {

// Texts longer than this add nothing a shorter one does not show.
constexpr std::size_t text_max = 1 << 16;
// Thinning keeps a matrix of every pair: only small charts are thinned here.
constexpr std::int32_t thinning_max = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > text_max) {
        return 0;
    }
    static const fuzz_scratch::File input(fuzz_scratch::folder("isis_xml") + "chart.xml");
    if (!input.replace(data, size)) {
        return 0;
    }
    Meas_file file;
    dsc_decode_ansi_cstr_w(&file.chart_file_name, input.path().c_str());
    if (!cond_ok(file.read_isis_xml()) || file.chart == nullptr || file.values == nullptr) {
        return 0;
    }
    const Meas_chart& chart = *file.chart;
    if (chart.patch_count() > chart.capacity() || file.values->count() > file.values->capacity() ||
        chart.channel_count() < 1 || chart.channel_count() > meas_max_channels) {
        std::abort();
    }
    Float3 paper{};
    Float3 dark{};
    file.paper_and_darkest(&paper, &dark);
    static_cast<void>(file.check_combinations(nullptr));
    file.merge_duplicates();
    if (file.chart->patch_count() <= thinning_max) {
        file.thin_out(1.0F);
    }
    return 0;
}
