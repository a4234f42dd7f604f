// The other loaders of language texts: plain text files through the caller's callbacks, and language
// resource modules; and the locale's language names they and the message files are chosen by.
#include "rtl/text/message_files.h"

#include <string>
#include <vector>

#include "rtl/text/message_files_internal.h"
#include "rtl/text/text_encoding.h"
#include "rtl/text/text_ops_internal.h"
#include "win/modules.h"
#include "win/nls.h"

namespace {

constexpr int abbreviation_units = 16;

std::u16string abbreviation_of(win::LCID locale)
{
    char16_t buffer[abbreviation_units] = {};
    const int written = win::GetLocaleInfoW(locale, win::LOCALE_SABBREVLANGNAME, buffer, abbreviation_units);
    // The count includes the terminating null, so 0 (the call failed) and 1 (an empty name) both
    // give an empty string, while "DEU" is reported as 4 and keeps 3 units.
    return written > 1 ? std::u16string(buffer, static_cast<std::size_t>(written - 1)) : std::u16string();
}

// Carries the caller's callbacks and context through the compiler's single context pointer; either
// callback may be null. The one instance lives on the stack of msg_load_text_files, so it is valid
// only while that call runs.
struct Text_file_context {
    Msg_text_key_callback on_key;
    Msg_line_callback on_line;
    void* context;
};

// The compiler's message callback for text files: the key widened and lower-cased, the text viewed.
Cond_value forward_text(void* context, Cond_value, const String_desc*, const String_desc* key,
                        std::span<const char16_t> text)
{
    const auto* c = static_cast<const Text_file_context*>(context);
    String_desc wide_key(dsc_type_w);
    dsc_decode_ansi_core_w(&wide_key, key);
    const auto units = text_ops::units<char16_t>(&wide_key);
    const std::u16string lowered = msg_files::lower(std::u16string(units.begin(), units.end()));
    // Both views only borrow, the key from the local string above and the text from the compiler's
    // span, so a callback that keeps either must copy it.
    const String_desc key_view = text_ops::view_of<char16_t>(lowered);
    const String_desc text_view = text_ops::view_of<char16_t>(text);
    return c->on_key != nullptr ? c->on_key(c->context, &key_view, &text_view) : 1;
}

Cond_value forward_line(void* context, Cond_value status, const String_desc* file_name, std::uint32_t line_number,
                        std::span<const char16_t> line)
{
    const auto* c = static_cast<const Text_file_context*>(context);
    return c->on_line != nullptr ? c->on_line(c->context, status, file_name, line_number, line) : 1;
}

}  // namespace

namespace msg_files {

std::u16string user_language_abbreviation()
{
    return abbreviation_of(win::LOCALE_USER_DEFAULT);
}

std::u16string primary_language_abbreviation()
{
    // The low 10 bits of a locale identifier are the primary language and 0x400 is its default
    // sublanguage: Swiss German 0x0807 becomes 0x007, then 0x0407, German of Germany.
    return abbreviation_of((win::GetUserDefaultLCID() & 0x3FFU) | 0x400U);
}

}  // namespace msg_files

Cond_value msg_load_text_files(const String_desc* folder, const String_desc* base_name, Msg_text_key_callback on_key,
                               Msg_line_callback on_line, void* context, String_desc* error_text)
{
    const std::u16string base = msg_files::text_of(folder) + msg_files::text_of(base_name);
    const std::u16string name = msg_files::text_of(base_name);
    std::vector<std::u16string> candidates;
    // Only the base name is tested, so an underscore in the folder does not count, and the size
    // check keeps the unsigned subtraction from wrapping. "help_deu" has its "_" at 8 - 4 = 4 and
    // gets a single candidate, without fallbacks.
    if (name.size() >= 4 && name[name.size() - 4] == u'_') {
        candidates.push_back(base + u".txt");
    } else {
        const std::u16string primary = msg_files::primary_language_abbreviation();
        candidates.push_back(base + u"_" + msg_files::user_language_abbreviation() + u".txt");
        candidates.push_back(base + u"_" + primary + u".txt");
        const std::u16string lowered = msg_files::lower(primary);
        // The locale functions spell the abbreviation in upper case, so it is lowered before the
        // comparison. For "ENU" the candidate just added already names the English file.
        if (lowered != u"enu" && lowered != u"en") {
            candidates.push_back(base + u"_enu.txt");
        }
    }
    Text_file_context forward{on_key, on_line, context};
    for (const std::u16string& path : candidates) {
        const String_desc path_view = text_ops::view_of<char16_t>(path);
        // The first file that compiles ends the search, so the order of the candidates is their
        // priority.
        if (msg_compile_file(&path_view, error_text, forward_text, forward_line, &forward) != 0) {
            return 1;
        }
    }
    return 0;
}

win::HMODULE msg_load_language_dll(const String_desc* base_name, bool localized)
{
    String_desc wide_base(dsc_type_w);
    if (base_name != nullptr && base_name->type == dsc_type_n) {
        dsc_decode_ansi_core_w(&wide_base, base_name);
    }
    const std::u16string base = msg_files::text_of(&wide_base);
    if (localized) {
        // The abbreviation follows the base name directly, without the "_" of the text files: a
        // Swiss German user gets "DES.dll", then "DEU.dll" after the base.
        for (const std::u16string& abbreviation :
             {msg_files::user_language_abbreviation(), msg_files::primary_language_abbreviation()}) {
            if (win::HMODULE module = win::LoadLibraryW((base + abbreviation + u".dll").c_str())) {
                return module;
            }
        }
    }
    return win::LoadLibraryW((base + u"ENU.dll").c_str());
}
