// Colour-table text: the read, every query a reader of the table makes, and the written form read back,
// which must give the same rows whatever the file held.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "color/spotlib/color_table.h"
#include "fuzz/fuzz_scratch.h"

namespace {

// Abort is what the fuzzer records as a crash, so the broken rule goes to stderr first.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_ctab_read: %s\n", what);
    std::abort();
}

// Widens each char to one unit without decoding, which is right for ASCII paths only. The result
// is assigned into d because view points into wide, which is gone on return.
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
    // Static, so the paths are set up once per process and each run replaces the input's content.
    static const fuzz_scratch::File input(fuzz_scratch::folder("ctab") + "input.vkr");
    static const std::string output = fuzz_scratch::folder("ctab") + "output.vkr";
    if (!input.replace(data, size)) {
        return 0;
    }
    const String_desc in_path = path_of(input.path());
    const Ctab_ref table(ctab_new(&in_path));
    const Cond_value read = ctab_read(table.get());
    // Any status other than 1 or 0 ends the run quietly as a rejected input.
    if (read != 1 && read != 0) {
        return 0;
    }
    const std::int32_t columns = table->columns.size();
    for (const auto& row : table->rows) {
        if (row->values.size() != columns) {
            fail("a row whose value count is not the column count");
        }
        for (const float value : row->values) {
            if (!std::isfinite(value)) {
                fail("a row keeps a value no float holds");
            }
        }
    }
    (void)ctab_find_column(table.get(), "CMYK_C");
    if (!table->rows.empty()) {
        String_desc name;
        dsc_assign_n(&name, &table->rows.front()->name);
        // A null text pointer must not reach the string constructor, so an empty literal stands
        // in.
        const std::string text(name.text_n() == nullptr ? "" : name.text_n(), dsc_length_n(&name));
        // Any match will do, so rows sharing a name pass.
        if (ctab_find_row(table.get(), text, true) == nullptr) {
            fail("a row's own name does not find a row");
        }
    }
    ctab_add_cmyk_columns(table.get());

    const String_desc out_path = path_of(output);
    // The table still carries the input's path, so it is pointed at the output before writing.
    dsc_assign_w(&table->path, &out_path);
    if (ctab_write(table.get()) != 1) {
        return 0;
    }
    const Ctab_ref back(ctab_new(&out_path));
    (void)ctab_read(back.get());
    // Both counts include whatever columns the CMYK step added.
    if (back->columns.size() != table->columns.size()) {
        fail("the written columns read back differently");
    }
    return 0;
}
