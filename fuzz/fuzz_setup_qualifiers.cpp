// Conversion set-up qualifiers: the input's first byte chooses the reader's options, the rest is a
// command text parsed into qualifiers and keywords by the tests' qualifier source. The record is read,
// written, and the written text read and written again. A name holding a quotation mark is written
// as it is, so the second reading need not give the same record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "color/setup/cc_setup.h"
#include "color/setup/tests/qualifier_text_source.h"
#include "fuzz/qualifier_fuzz_support.h"

namespace {

const qualifier_fuzz::Private_registry private_registry;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > qualifier_fuzz::text_max) {
        return 0;
    }
    const std::uint8_t options = data[0];
    setup_test::Qualifier_text_source source(qualifier_fuzz::command_text(data + 1, size - 1));
    Cc_setup setup;
    static_cast<void>(setup.read_qualifiers(source, nullptr, options & 1, (options >> 1) & 1));
    const String_desc written = setup.write_qualifiers((options >> 2) & 1);

    setup_test::Qualifier_text_source again(std::u16string_view(written.text_w(), dsc_length_w(&written)));
    Cc_setup back;
    static_cast<void>(back.read_qualifiers(again, nullptr, options & 1, (options >> 1) & 1));
    static_cast<void>(back.write_qualifiers(1));
    return 0;
}
