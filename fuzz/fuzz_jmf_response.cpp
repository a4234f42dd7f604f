// Feeds arbitrary bytes to the send command's reading of a production system's answer: the JMF
// error text, and what the reviewer is shown for each kind of outcome. Whatever the bytes, a
// failure must come with a text and a success without one, an error text always names its return
// code after " = ", and an answer that does not parse is never a success.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugin/jmf_status.h"

namespace {

bool empty_w(const String_desc& d)
{
    return dsc_length_w(&d) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    String_desc answer;
    if (size > 0) dsc_make_long_n(&answer, reinterpret_cast<const char*>(data), size);

    String_desc error_text(dsc_type_w);
    const bool read = jmf_parse_response(&error_text, &answer) != 0;
    if (!read && !empty_w(error_text)) std::abort();
    if (!empty_w(error_text)) {
        const std::u16string_view text(error_text.text_w(), dsc_length_w(&error_text));
        if (text.find(u" = ") == std::u16string_view::npos) std::abort();
    }

    // A delivered POST with an ordinary status, one with an error status, and a transport failure.
    const struct {
        int posted;
        std::uint32_t error;
        std::uint32_t status;
    } outcomes[] = {{1, 0, 200}, {1, 0, 503}, {0, 12029, 0}};
    for (const auto& o : outcomes) {
        String_desc shown(dsc_type_w);
        const int delivered = jmf_answer_outcome(o.posted, o.error, o.status, &answer, &shown);
        if ((delivered != 0) == !empty_w(shown)) std::abort();
        // Only an answer that was read and carries no error counts as delivered.
        if (o.status == 200 && (delivered != 0) != (read && empty_w(error_text))) std::abort();
    }
    return 0;
}
