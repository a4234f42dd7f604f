/*
 * Turns condition values into message texts and full message keys back into values. The text
 * functions all end in msg_lookup_text, which has find_message_text fill a caller's buffer and
 * then adds the prefix if one is wanted. The descriptor versions wrap it with a fixed buffer, and
 * the 8-bit ones convert the 16-bit result afterwards. msg_code_from_key goes the other way,
 * through the catalogue and the facility tables. The hook and catalogue are process-wide settings
 * read afresh on each call, so they must be set beforehand.
 */
#include "rtl/text/message_lookup.h"

#include <algorithm>
#include <array>
#include <string>

#include "rtl/text/fao_engine.h"
#include "rtl/text/message_internal.h"
#include "rtl/text/text_encoding.h"
#include "rtl/text/text_ops_internal.h"

namespace {

// The text of a value that has none of its own.
constexpr char16_t fallback_format[] = u"Message number !XL";

// The lookup without prefix: hook, else catalogue, else the fallback. Capacity above 0.
void find_message_text(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity, bool* found)
{
    Cond_value status = 0;
    // An installed hook shuts the catalogue out completely: when it returns an even status, the
    // fallback follows and the catalogue is not asked.
    if (const Msg_lookup_hook hook = msg_current_hook()) {
        std::uint16_t n = 0;
        status = hook(value, &n, buffer, capacity);
        // The hook is outside code: never believe a count beyond the buffer.
        *length = static_cast<std::uint16_t>(std::min<std::int32_t>(n, capacity));
    } else if (const Msg_catalogue* catalogue = msg_current_catalogue()) {
        if (const String_desc* text = catalogue->find_text(value)) {
            const auto units = text_ops::units<char16_t>(text);
            const auto n = std::min(units.size(), static_cast<std::size_t>(capacity));
            std::copy_n(units.begin(), n, buffer);
            *length = static_cast<std::uint16_t>(n);
            status = 1;
        }
    }
    *found = cond_ok(status);
    if (*found) {
        return;
    }
    // Reached without a source, without a stored text, or after a hook declined; the length is
    // then reset, so nothing such a hook wrote is kept.
    String_desc format(dsc_type_w);
    dsc_view_cstr_w(&format, fallback_format);
    const std::array<Fao_slot, 1> args = {value};
    // Output full only cuts the text, which is all a small buffer can hold.
    *length = 0;
    (void)fao_engine_argv_w(&format, length, buffer, capacity, args);
}

}  // namespace

Cond_value msg_lookup_text(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity,
                           std::uint32_t flags)
{
    std::uint16_t ignored = 0;
    std::uint16_t* n = length != nullptr ? length : &ignored;
    *n = 0;
    // Must come before the lookup, which relies on a real buffer and a capacity above 0.
    if (buffer == nullptr || capacity <= 0) {
        return 1;
    }
    capacity = std::min(capacity, fao_capacity_max);
    bool found = false;
    find_message_text(value, n, buffer, capacity, &found);
    // The found flag keeps the prefix off the fallback text, whatever the flags ask for.
    if (found && flags > 1) {
        msg_add_prefix(value, n, buffer, capacity, flags);
    }
    return 1;
}

String_desc* msg_get_text_w(Cond_value value, String_desc* out, std::uint32_t flags)
{
    // The buffer bounds prefix and text together, so a longer message loses its end here even
    // though the output descriptor could grow.
    std::array<char16_t, msg_text_units> buffer;
    std::uint16_t length = 0;
    msg_lookup_text(value, &length, buffer.data(), msg_text_units, flags);
    text_ops::assign_units<char16_t>(out, std::span<const char16_t>(buffer.data(), length));
    return out;
}

String_desc msg_make_text_w(Cond_value value, std::uint32_t flags)
{
    String_desc text(dsc_type_w);
    msg_get_text_w(value, &text, flags);
    return text;
}

String_desc* msg_get_text(Cond_value value, String_desc* out, std::uint32_t flags)
{
    const String_desc wide = msg_make_text_w(value, flags);
    String_desc narrow;
    dsc_init_encode_ansi_n(&narrow, &wide);
    dsc_swap_n(out, &narrow);
    return out;
}

Cond_value fao_msg_text_chars(std::uint16_t* length, Cond_value value, char* buffer, std::int32_t maximum)
{
    String_desc narrow;
    msg_get_text(value, &narrow, msg_flag_no_prefix);
    const auto units = text_ops::units<char>(&narrow);
    const auto room = static_cast<std::size_t>(std::max(maximum, 0));
    // A null buffer or a negative maximum makes the count 0, so nothing is copied and the reported
    // length is 0.
    const std::size_t n = buffer == nullptr ? 0 : std::min(units.size(), room);
    std::copy_n(units.begin(), n, buffer);
    if (length != nullptr) {
        *length = static_cast<std::uint16_t>(std::min<std::size_t>(n, fao_capacity_max));
    }
    return 1;
}

int msg_code_from_key(const String_desc* key, Cond_value* out)
{
    if (key == nullptr || key->type != dsc_type_w) {
        return 0;
    }
    const auto units = text_ops::units<char16_t>(key);
    if (units.size() > msg_key_max) {
        return 0;
    }
    std::string narrow;
    for (const char16_t u : units) {
        // Upper case is refused, not lowered. What passes is plain ASCII, so the narrowing cast
        // below loses nothing.
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
        if (!allowed) {
            return 0;
        }
        narrow.push_back(static_cast<char>(u));
    }
    // The prefix runs through the first run of underscores: the system and file-service prefixes
    // ("ss__", "rms__") end in two, and cutting after the first would never find their keys.
    const auto underscore = narrow.find('_');
    const Msg_catalogue* catalogue = msg_current_catalogue();
    if (underscore == std::string::npos || catalogue == nullptr) {
        return 0;
    }
    // For "rms__fnf" the first underscore is at 3 and the key starts at 5, giving "rms__" and
    // "fnf". A key ending in its underscores is all prefix, with an empty message key.
    const auto key_start = narrow.find_first_not_of('_', underscore);
    const std::string_view whole(narrow);
    const std::string_view prefix = whole.substr(0, key_start == std::string::npos ? whole.size() : key_start);
    std::uint32_t entry = 0;
    if (!catalogue->find_key(prefix, whole.substr(prefix.size()), &entry)) {
        return 0;
    }
    // The entry comes from outside this module: check both of its indexes before using them.
    const auto tables = msg_facilities();
    // The table index is in the high half and the key index in the low half: 0x00020005 is key 5
    // of table 2.
    const std::uint32_t table = entry >> 16;
    const std::uint32_t index = entry & 0xFFFFU;
    if (table >= tables.size() || index >= tables[table]->key_count) {
        return 0;
    }
    // A null output is allowed, so a caller can merely ask whether the key exists.
    if (out != nullptr) {
        *out = msg_facility_value(*tables[table], index);
    }
    return 1;
}
