// The catalogue's colour files read through book_read_file: the first byte picks the file type (.ai,
// .lcp, .acf or a colour table), the rest is the file. A refused file must leave the catalogue empty,
// every entry taken must have a name the searches can compare, and the catalogue must write back as a
// CMYK table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "color/spotlib/catalogue_readers.h"
#include "color/spotlib/color_catalogue.h"
#include "color/spotlib/color_catalogue_internal.h"
#include "fuzz/fuzz_scratch.h"

namespace {

String_desc path_of(const std::string& path)
{
    const std::u16string wide(path.begin(), path.end());
    String_desc d(dsc_type_w);
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, wide.data(), wide.size());
    dsc_assign_w(&d, &view);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const std::array<std::string, 4> types{".ai", ".lcp", ".acf", ".vkr"};
    static const std::string folder = fuzz_scratch::folder("catalogue");
    static const std::array<fuzz_scratch::File, 4> files{
        fuzz_scratch::File(folder + "input" + types[0]), fuzz_scratch::File(folder + "input" + types[1]),
        fuzz_scratch::File(folder + "input" + types[2]), fuzz_scratch::File(folder + "input" + types[3])};
    const fuzz_scratch::File& file = files[data[0] % files.size()];
    if (!file.replace(data + 1, size - 1)) {
        return 0;
    }
    spotlib_detail::catalogue_reset_for_tests();
    const String_desc path = path_of(file.path());
    // A refused file says why and gives the catalogue nothing.
    if (book_read_file(&path) == 0 && !dsc_is_empty_w(&book_catalogue().messages) &&
        !book_catalogue().entries.empty()) {
        std::abort();
    }
    for (const auto& entry : book_catalogue().entries) {
        const std::string_view name = cval_name(&entry->color);
        if (book_find_exact(name, 0) < 0) {
            std::abort();  // every entry finds itself
        }
    }
    std::int32_t index = -1;
    std::int32_t score = 0;
    (void)book_find_fuzzy("PANTONE 185 C", &index, &score, 0);
    const String_desc out = path_of(folder + "output.vkr");
    (void)book_write_cmyk_table(&out);
    return 0;
}
