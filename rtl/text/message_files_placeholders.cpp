// Escapes and placeholders in message texts.
#include "rtl/text/message_files.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/text/message_files_internal.h"
#include "rtl/text/text_ops_internal.h"
#include "win/nls.h"

namespace msg_files {

// The names each edition of the product line shows. No text holds a placeholder, so replacing the
// rows one after another always ends.
constinit const std::array<Product_name, product_name_count> product_names = {{
    {u"!{company}", {u"Kelm", u"Kelm", u"Kelm", u"Kelm", u"Kelm", u"Kelm", u"Kelm", u"Kelm", u"Kelm"}},
    {u"!{COMPANY}", {u"KELM", u"KELM", u"KELM", u"KELM", u"KELM", u"KELM", u"KELM", u"KELM", u"KELM"}},
    {u"!{product}",
     {u"Lumora", u"Lumora Basic", u"Lumora Studio", u"Lumora Server", u"Lumora Pro", u"Lumora Review",
      u"Lumora Connect", u"Lumora Campus", u"Lumora Partner"}},
    {u"!{PRODUCT}",
     {u"LUMORA", u"LUMORA BASIC", u"LUMORA STUDIO", u"LUMORA SERVER", u"LUMORA PRO", u"LUMORA REVIEW",
      u"LUMORA CONNECT", u"LUMORA CAMPUS", u"LUMORA PARTNER"}},
}};

}  // namespace msg_files

namespace {

std::atomic<const Msg_link_year*> link_year{nullptr};

// Once files define placeholders, lookups go by the lower-case name; the two upper-case product
// placeholders would then lose their case, so they have keys of their own.
constexpr std::u16string_view upper_case_names[][2] = {
    {u"!{COMPANY}", u"!{company_uc}"},
    {u"!{PRODUCT}", u"!{product_uc}"},
};

void replace_all(std::u16string& text, std::u16string_view what, std::u16string_view with)
{
    for (auto at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// The built-in replacements, used while message files have defined no placeholders of their own.
void expand_builtin(std::u16string& text)
{
    if (const std::optional<std::u16string> year = msg_files::link_year_text()) {
        replace_all(text, u"!{YEAR}", *year);
    }
    const std::uint32_t edition = msg_get_edition();
    // Each round replaces a row that is then gone for good, so there are at most as many rounds as rows.
    for (std::size_t round = 0; round < msg_files::product_names.size(); ++round) {
        const msg_files::Product_name* hit = nullptr;
        for (const auto& row : msg_files::product_names) {
            if (text.find(row.placeholder) != std::u16string::npos) {
                hit = &row;
                break;
            }
        }
        if (hit == nullptr) {
            return;
        }
        replace_all(text, hit->placeholder, hit->names.at(edition < msg_edition_count ? edition : 0));
    }
}

// The placeholders the map holds, from left to right, up to the first one it does not hold.
void expand_defined(std::u16string& text)
{
    const Msg_placeholder_map& map = msg_placeholders();
    std::size_t from = 0;
    for (;;) {
        const auto start = text.find(u"!{", from);
        const auto close = start == std::u16string::npos ? start : text.find(u'}', start + 2);
        if (close == std::u16string::npos) {
            return;
        }
        const std::u16string_view written = std::u16string_view(text).substr(start, close - start + 1);
        std::u16string name;
        for (const auto& pair : upper_case_names) {
            if (written == pair[0]) {
                name = pair[1];
            }
        }
        if (name.empty()) {
            name = msg_files::lower(std::u16string(written));
        }
        const String_desc key = text_ops::view_of<char16_t>(name);
        const String_desc* value = map.find(&key);
        if (value == nullptr) {
            return;
        }
        const auto units = text_ops::units<char16_t>(value);
        const std::u16string_view replacement(units.data(), units.size());
        text.replace(start, written.size(), replacement);
        from = start + replacement.size();
    }
}

}  // namespace

namespace msg_files {

std::u16string lower(std::u16string text)
{
    win::CharLowerBuffW(text.data(), static_cast<win::DWORD>(text.size()));
    return text;
}

std::optional<std::u16string> link_year_text()
{
    const Msg_link_year* record = link_year.load(std::memory_order_acquire);
    if (record == nullptr) {
        return std::nullopt;
    }
    const std::string digits = std::to_string(record->year());
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace msg_files

bool msg_register_link_year(const Msg_link_year* record) noexcept
{
    if (record != nullptr && record->year == nullptr) {
        return false;
    }
    link_year.store(record, std::memory_order_release);
    return true;
}

bool msg_expand_placeholders(const String_desc* text, String_desc* out)
{
    const auto units = text_ops::units<char16_t>(text);
    std::u16string result(units.begin(), units.end());
    replace_all(result, u"\\n", u"\n");
    replace_all(result, u"\\t", u"\t");
    const Msg_placeholder_map& map = msg_placeholders();
    if (map.count() <= map.builtin_count) {
        expand_builtin(result);
    } else {
        expand_defined(result);
    }
    const bool changed = std::u16string_view(result) != std::u16string_view(units.data(), units.size());
    if (out != nullptr) {
        text_ops::assign_units<char16_t>(out, std::span<const char16_t>(result));
    }
    return changed;
}
