// Feeds arbitrary bytes to what the HTTP client does with a server's answer and the addresses it is
// given: the bytes as an answer body shown to the reviewer under a status taken from the first two
// bytes, and as an address (a redirect's Location or an expanded URL template) cracked into its
// parts. The parts handed out must lie inside the address, and a template expansion must keep
// every byte of literal text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugin/http_client.h"
#include "plugin/jmf_status.h"
#include "plugin/jmf_url.h"
#include "win/wininet.h"

namespace {

String_desc wide(const std::u16string& text)
{
    String_desc d(dsc_type_w);
    if (!text.empty()) dsc_assign_buf_w(text.data(), text.size(), &d);
    return d;
}

void check_part(const std::u16string& url, const char16_t* pointer, win::DWORD length)
{
    if (pointer == nullptr) {
        if (length != 0) std::abort();
        return;
    }
    const std::u16string_view whole(url);
    // The part must be a range of the address itself.
    bool inside = false;
    for (std::size_t i = 0; i + length <= whole.size() && !inside; ++i) inside = whole.data() + i == pointer;
    if (!inside) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t status = size >= 2 ? static_cast<std::uint32_t>(data[0] << 8 | data[1]) % 600 : 200;
    String_desc body;
    if (size > 0) dsc_make_long_n(&body, reinterpret_cast<const char*>(data), size);
    String_desc shown(dsc_type_w);
    const int delivered = jmf_answer_outcome(1, 0, status, &body, false, &shown);
    if ((delivered != 0) == (dsc_length_w(&shown) != 0)) std::abort();

    // The bytes as 16-bit text, a byte per unit, then two bytes per unit.
    std::u16string narrow(data, data + size);
    std::u16string paired;
    for (std::size_t i = 0; i + 1 < size; i += 2) paired.push_back(static_cast<char16_t>(data[i] << 8 | data[i + 1]));
    for (const std::u16string* text : {&narrow, &paired}) {
        const std::u16string url = *text + u'\0';
        win::URL_COMPONENTSW parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength = 1;
        parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
        if (win::InternetCrackUrlW(url.c_str(), static_cast<win::DWORD>(text->size()), 0, &parts)) {
            check_part(url, parts.lpszScheme, parts.dwSchemeLength);
            check_part(url, parts.lpszHostName, parts.dwHostNameLength);
            check_part(url, parts.lpszUserName, parts.dwUserNameLength);
            check_part(url, parts.lpszPassword, parts.dwPasswordLength);
            check_part(url, parts.lpszUrlPath, parts.dwUrlPathLength);
            check_part(url, parts.lpszExtraInfo, parts.dwExtraInfoLength);
            if ((parts.nScheme == win::INTERNET_SCHEME_HTTP || parts.nScheme == win::INTERNET_SCHEME_HTTPS) &&
                parts.nPort == 0) {
                std::abort();
            }
        }
        const String_desc address = wide(*text);
        String_desc before(dsc_type_w);
        String_desc path(dsc_type_w);
        if (http_url_parts(&address, &before, &path) == 1 &&
            dsc_length_w(&before) + dsc_length_w(&path) != text->size()) {
            std::abort();
        }

        // Values without a byte that needs encoding come back as they are; literal text stays.
        const String_desc value = wide(u"v");
        String_desc expanded(dsc_type_w);
        jmf_expand_template(&address, Jmf_url_values{&value, &value, &value, &value, &value, &value}, &expanded);
        if (text->find(u'{') == std::u16string::npos &&
            std::u16string(expanded.text_w() == nullptr ? u"" : expanded.text_w(), dsc_length_w(&expanded)) != *text) {
            std::abort();
        }
    }
    return 0;
}
