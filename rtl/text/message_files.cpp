// Loading the catalogue: the language's message files with their fallbacks, and storing their texts.
#include "rtl/text/message_files.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/text/message_files_internal.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/text_encoding.h"
#include "rtl/text/text_ops_internal.h"
#include "win/modules.h"
#include "win/nls.h"

namespace {

constexpr char16_t no_folder_text[] =
    u"Failed to load messages. Directory containing message files could not be determined.";

// The facility low byte of an edition's own "oem" messages is 100 plus the edition (100 is "d", the
// default edition).
constexpr std::uint32_t oem_edition_base = 100;

// Null means no reporting. The release store and acquire load let a hook set on one thread see
// what that thread prepared before setting it.
std::atomic<Msg_progress_hook> progress_hook{nullptr};

using msg_files::text_of;

// A null target is allowed, so callers can pass optional outputs straight through.
void set_text(String_desc* out, std::u16string_view text)
{
    if (out != nullptr) {
        text_ops::assign_units<char16_t>(out, std::span<const char16_t>(text.data(), text.size()));
    }
}

void report_progress(const String_desc* file_name, bool ok)
{
    // Loaded once, so that a hook removed between the test and the call cannot lead to a call
    // through null.
    const Msg_progress_hook hook = progress_hook.load(std::memory_order_acquire);
    if (hook == nullptr) {
        return;
    }
    String_desc label(dsc_type_n);
    String_desc result(dsc_type_n);
    String_desc detail(dsc_type_n);
    dsc_view_cstr_n(&label, "Reading messages: ");
    dsc_view_cstr_n(&result, ok ? "ok" : "error");
    dsc_view_cstr_n(&detail, "");
    // The first three descriptors live on this stack frame, so a hook that wants to keep a text
    // must copy it.
    hook(&label, &result, &detail, file_name);
}

// Fresh placeholders: only the built-in "!{year}", and not even that while the year cannot be had, so
// that texts show the placeholder rather than a made-up year.
void reset_placeholders(Msg_placeholder_map& map)
{
    map.remove_all();
    static_cast<void>(map.init_hash_table(Msg_placeholder_map::bucket_count, true));
    // Opens the map again, so that the next file compiled may define placeholders.
    map.file_placeholders_fixed = false;
    map.builtin_count = 0;
    const std::optional<std::u16string> year = msg_files::link_year_text();
    if (!year) {
        return;
    }
    const std::u16string name = u"!{year}";
    const String_desc key = text_ops::view_of<char16_t>(name);
    if (String_desc* value = map.at(&key)) {
        set_text(value, *year);
    }
    // msg_read_file compares the map's count with this number to tell whether a file has added
    // placeholders of its own.
    map.builtin_count = 1;
}

// The folder of the program's executable, through its last separator; empty when it cannot be had.
std::u16string program_folder()
{
    std::u16string path(1024, u'\0');
    const win::DWORD n = win::GetModuleFileNameW(nullptr, path.data(), static_cast<win::DWORD>(path.size()));
    // A result equal to the buffer size means that the path was cut, and a cut path could name the
    // wrong folder.
    if (n == 0 || n >= path.size()) {
        return {};
    }
    path.resize(n);
    const auto end = path.find_last_of(u"\\/");
    // The separator is kept because msg_load_language_file puts the file name directly behind the
    // folder.
    return end == std::u16string::npos ? std::u16string() : path.substr(0, end + 1);
}

}  // namespace

std::u16string msg_files::text_of(const String_desc* d)
{
    // A descriptor of another type counts as empty, so a language or folder passed as narrow text
    // is treated as not given.
    if (d == nullptr || d->type != dsc_type_w) {
        return {};
    }
    const auto units = text_ops::units<char16_t>(d);
    return {units.begin(), units.end()};
}

void msg_set_progress_hook(Msg_progress_hook hook) noexcept
{
    progress_hook.store(hook, std::memory_order_release);
}

// Compiles one file into the caller's tables, or into the shared catalogue when tables is null.
// The key index and the tables must exist first, since msg_compile_file hands its messages to
// msg_store_message, which looks them up there. The result is nonzero when msg_compile_file
// reports success.
int msg_read_file(const String_desc* file_name, String_desc* error_text, Msg_table_array* tables)
{
    Msg_table_array& array = tables != nullptr ? *tables : msg_catalogue_tables();
    msg_build_key_index(msg_facilities());
    array.create_tables(msg_facilities());
    if (tables == nullptr) {
        msg_install_catalogue();
    }
    Msg_placeholder_map& placeholders = msg_placeholders();
    // The first file finds an empty map and resets it, leaving a count and builtin_count of 1 when
    // the year is known. If that file adds two placeholders the count is 3, so the next file finds
    // them fixed; if it adds none, the next may still define some. A caller with its own tables
    // starts afresh, and this replaces the shared placeholders too.
    if (placeholders.count() == 0 || tables != nullptr) {
        reset_placeholders(placeholders);
    } else if (placeholders.count() > placeholders.builtin_count) {
        // Placeholders come from the first file that defines them; later files only use them.
        placeholders.file_placeholders_fixed = true;
    }
    const int opened = msg_compile_file(file_name, error_text, msg_store_message, nullptr, &array);
    report_progress(file_name, opened != 0);
    return opened;
}

// Receives one compiled message. A key known to the index fills its table slot; an unknown one may
// define a placeholder or is dropped. The result is 1 on every path, so a message without a place
// is not reported as an error.
Cond_value msg_store_message(void* context, Cond_value value, const String_desc* prefix, const String_desc* key,
                             std::span<const char16_t> text)
{
    auto* array = static_cast<Msg_table_array*>(context);
    const auto prefix_units = text_ops::units<char>(prefix);
    const auto key_units = text_ops::units<char>(key);
    const std::string_view prefix_text(prefix_units.data(), prefix_units.size());
    const std::string_view key_text(key_units.data(), key_units.size());
    const String_desc text_view = text_ops::view_of<char16_t>(text);

    std::uint32_t entry = 0;
    if (msg_key_index().find(prefix_text, key_text, &entry)) {
        // The index packs the table into the high 16 bits and the position into the low 16, so
        // 0x00020005 is text 5 of table 2.
        const auto table = static_cast<std::int32_t>(entry >> 16);
        const auto index = static_cast<std::int32_t>(entry & 0xFFFFU);
        // The entry comes from the key index, not from this array, so both numbers are checked
        // against the array's sizes before use.
        if (array == nullptr || table >= array->size() || index >= (*array)[table].texts.size()) {
            return 1;
        }
        Msg_text_table& slot_table = (*array)[table];
        if (slot_table.present[index] != 0) {
            return 1;  // the first definition wins
        }
        String_desc expanded(dsc_type_w);
        // Placeholders are replaced when the text is stored, so a definition that comes later does
        // not change texts already in the tables.
        msg_expand_placeholders(&text_view, &expanded);
        dsc_swap_w(&slot_table.texts[index], &expanded);
        slot_table.present[index] = 1;
        return 1;
    }

    Msg_placeholder_map& placeholders = msg_placeholders();
    // A value of 0x00670008 gives 0x67, or 103. With edition 3 the messages of facility bytes 100
    // and 103 may define placeholders, and those of 101 or 102 may not.
    const std::uint32_t facility_low = (value >> 16) & 0xFFU;
    if (!placeholders.file_placeholders_fixed && prefix_text.starts_with("oem") &&
        (facility_low == oem_edition_base || facility_low == oem_edition_base + msg_get_edition())) {
        String_desc wide_key(dsc_type_w);
        dsc_decode_ansi_core_w(&wide_key, key);
        // The key is lower-cased and wrapped, so key "Product" defines "!{product}".
        const std::u16string name = u"!{" + msg_files::lower(text_of(&wide_key)) + u"}";
        const String_desc name_view = text_ops::view_of<char16_t>(name);
        if (String_desc* slot = placeholders.at(&name_view)) {
            // Unlike message texts there is no test for an earlier value, so a later definition
            // replaces it. The text is stored as written, without expanding placeholders inside
            // it.
            dsc_assign_w(slot, &text_view);
        }
    }
    return 1;
}

// Tries file names from the most specific to the plainest and reports the language that was found.
// For "fr" these are base_fr, then base_enu, and base_en if that fails; the bare base name is read
// when none of them succeeded. The folder must end with its separator, as none is added here.
Cond_value msg_load_language_file(const String_desc* language, String_desc* language_out, String_desc* error_text,
                                  const String_desc* folder, const String_desc* base_name)
{
    const std::u16string folder_text = text_of(folder);
    const std::u16string prefix = folder_text + text_of(base_name) + u"_";
    const auto read = [error_text](const std::u16string& path) -> Cond_value {
        const String_desc name = text_ops::view_of<char16_t>(path);
        return static_cast<Cond_value>(msg_read_file(&name, error_text, nullptr));
    };

    std::u16string code = msg_files::lower(text_of(language));
    const bool given = !code.empty();
    if (code == u"en") {
        code = u"enu";
    } else if (code == u"de") {
        code = u"deu";
    } else if (!given) {
        code = msg_files::lower(msg_files::user_language_abbreviation());
    }

    Cond_value status = read(prefix + code + u".msg");
    // A three-letter code falls back to its first two letters, so "deu" is followed by "de" and
    // "enu" by "en".
    if (!cond_ok(status) && code.size() == 3) {
        code.resize(2);
        status = read(prefix + code + u".msg");
    }
    // Done just when the caller named no language: one asked for by name does not turn into the
    // user's primary language.
    if (!cond_ok(status) && !given) {
        code = msg_files::lower(msg_files::primary_language_abbreviation());
        status = read(prefix + code + u".msg");
    }
    // English is read even after the language's own file succeeded. The order matters:
    // msg_store_message keeps a text that is present, so English fills only entries still without
    // one. When the code is already English, both of its names have been tried above.
    if (code != u"enu" && code != u"en") {
        Cond_value english = read(prefix + u"enu.msg");
        if (!cond_ok(english)) {
            english = read(prefix + u"en.msg");
        }
        if (!cond_ok(status)) {
            code = u"en";
            status = english;
        }
    }
    if (!cond_ok(status)) {
        status = read(folder_text + text_of(base_name) + u".msg");
        // The plain file has no language in its name, so an empty one is reported, also when that
        // read fails.
        code.clear();
    }
    // The three-letter forms serve for file names; callers get "en" and "de" back.
    if (code == u"enu") {
        code = u"en";
    } else if (code == u"deu") {
        code = u"de";
    }
    set_text(language_out, code);
    return status;
}

// Sets the application, settles language and folder, then loads through msg_load_language_file.
// Returns 1 when messages are available and 0 otherwise. A failed load is recorded as not loaded,
// so a later call tries again.
int msg_init(std::uint32_t application, std::uint32_t edition, String_desc* error_text, const String_desc* folder,
             const String_desc* language)
{
    // Must come before loading, because msg_store_message uses the edition to choose which "oem"
    // messages define placeholders.
    msg_set_application(application, edition);
    const std::u16string asked = msg_files::lower(text_of(language));
    if (msg_is_loaded()) {
        const String_desc current = msg_get_language();
        // With messages loaded, naming no language or the current one needs no reading, and a
        // different folder is then ignored.
        if (asked.empty() || asked == text_of(&current)) {
            return 1;
        }
        // Texts of the old language must go first, since a text already present wins over one read
        // later.
        msg_reset_catalogue();
    }
    if (!asked.empty()) {
        const String_desc asked_view = text_ops::view_of<char16_t>(asked);
        msg_set_language(&asked_view);
    }
    std::u16string folder_text = text_of(folder);
    if (folder_text.empty()) {
        folder_text = program_folder();
    }

    String_desc error(dsc_type_w);
    bool loaded = false;
    if (folder_text.empty()) {
        set_text(&error, no_folder_text);
    } else {
        const String_desc current = msg_get_language();
        const String_desc folder_view = text_ops::view_of<char16_t>(folder_text);
        String_desc base(dsc_type_w);
        dsc_view_cstr_w(&base, msg_library_base_name);
        String_desc reported(dsc_type_w);
        loaded = cond_ok(msg_load_language_file(&current, &reported, &error, &folder_view, &base));
        msg_set_loaded(loaded);
        if (loaded) {
            // The language found may differ from the one asked for, for instance "en" after a
            // fallback, so the reported one is recorded.
            msg_set_language(&reported);
        }
    }
    // The caller's text is written on failure alone; what was collected during a successful load
    // is dropped.
    if (!loaded && error_text != nullptr) {
        dsc_assign_w(error_text, &error);
    }
    return loaded ? 1 : 0;
}
