/*
 * Reads single string values from a document's information dictionary and turns them into 16-bit
 * or 8-bit text for checks, display and reports. Every reader goes down to proof_info_bytes, which
 * makes the viewer calls that fetch the stored bytes. The 16-bit readers are stacked on it:
 * decoding, then dropping zero units, then marking and cutting for a report line. The 8-bit
 * readers copy into a caller's buffer instead. Results are built in locals and handed over at the
 * end, so a failed read leaves the caller's output alone.
 */
#include "plugin/proof_info.h"

#include <cstring>

#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/proof_values.h"
#include "plugin/resource_module.h"
#include "plugin/shown_text.h"
#include "rtl/text/desc_edit.h"

using namespace host_abi;

namespace {

// The byte-order mark of a UTF-16BE text string (ISO 32000-1 clause 7.9.2.2).
bool has_utf16_mark(const std::string& bytes)
{
    // Plain char may be signed; without the casts 0xFE would compare as a negative number and the
    // mark would not be recognised.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
           static_cast<unsigned char>(bytes[1]) == 0xFF;
}

// The bytes in the system's 8-bit encoding: the viewer decodes the document's bytes into a host text
// and gives that back in its own encoding.
bool reencoded(const std::string& bytes, std::string* out)
{
    return host_guarded([&] {
        const Host_text_holder text = host_text_from_pdf(bytes);
        // The text is copied inside the guarded call, while the holder is still in scope. A null
        // answer gives an empty string and still counts as success.
        const char* system = host_call<Table_id::ASExtra, 23>(text.get(), 0);
        *out = system != nullptr ? std::string(system) : std::string();
    });
}

}  // namespace

bool proof_info_bytes(Doc doc, const char* key, std::string* out)
{
    if (doc == nullptr || key == nullptr || out == nullptr) {
        return false;
    }
    std::string bytes;
    bool found = false;
    // The guard's own result is not needed: found is set as the last step, so an early return or
    // an interrupted call leaves it false.
    host_guarded([&] {
        Cos_doc cos = host_call<Table_id::PDModel, pdmodel_cos_doc>(doc);
        if (cos == nullptr) {
            return;
        }
        Cos_obj info = host_call<Table_id::Cos, 35>(cos);
        // An object's type is tested before it is used as that type, here and for the value below.
        if (host_call<Table_id::Cos, cos_object_type>(info) != cos_dict) {
            return;
        }
        Cos_obj value = host_call<Table_id::Cos, cos_dict_get>(info, host_call<Table_id::Core, core_make_atom>(key));
        if (host_call<Table_id::Cos, cos_object_type>(value) != cos_string) {
            return;
        }
        std::int32_t length = 0;
        const char* data = host_call<Table_id::Cos, cos_string_of>(value, &length);
        // The signed length is tested for less than 1 before the cast, since a negative one would
        // become a huge size. 65536 bytes are accepted, 65537 read as missing.
        if (data == nullptr || length < 1 || static_cast<std::size_t>(length) > proof_info_max_value_bytes) {
            return;
        }
        // Copied by length, not up to a zero byte, because UTF-16BE text holds a zero byte in
        // every ASCII character.
        bytes.assign(data, static_cast<std::size_t>(length));
        found = true;
    });
    if (found) {
        *out = std::move(bytes);
    }
    return found;
}

void proof_info_cut_for_display(String_desc* text)
{
    // 1024 units stay as they are; 1025 become 1023 units plus the ellipsis, 1024 again.
    if (dsc_length_w(text) <= proof_info_max_display_units) {
        return;
    }
    // Room for the ellipsis; a surrogate pair is kept whole or left out whole.
    std::size_t keep = proof_info_max_display_units - 1;
    // With keep at 1023 the last kept unit is index 1022. If that is a high surrogate, its partner
    // would be cut off, so 1022 units are kept.
    if (const char16_t last = dsc_unit_at_w(text, keep - 1); last >= 0xD800 && last <= 0xDBFF) {
        --keep;
    }
    String_desc cut(dsc_type_w);
    dsc_view_buf_w(&cut, text->text_w(), keep);
    String_desc shown(dsc_type_w);
    dsc_assign_w(&shown, &cut);
    dsc_append_cstr_w(&shown, u"\u2026");
    dsc_assign_w(text, &shown);
}

bool proof_info_text(Doc doc, const char* key, String_desc* out, bool reencode)
{
    std::string bytes;
    if (!proof_info_bytes(doc, key, &bytes)) {
        return false;
    }
    // A UTF-16 text string is never re-encoded: the host text would stop at its first zero byte.
    if (reencode && !has_utf16_mark(bytes) && !reencoded(bytes, &bytes)) {
        return false;
    }
    String_desc text(dsc_type_w);
    proof_decode_text_string(bytes, &text);
    dsc_assign_w(out, &text);
    return true;
}

bool proof_info_display_text(Doc doc, const char* key, String_desc* out)
{
    String_desc text(dsc_type_w);
    if (!proof_info_text(doc, key, &text, true)) {
        return false;
    }
    // Done on decoded units; removing zero bytes earlier would break up UTF-16 text.
    dsc_remove_nul_w(&text);
    dsc_assign_w(out, &text);
    return true;
}

bool proof_info_shown_text(Doc doc, const char* key, String_desc* out)
{
    String_desc text(dsc_type_w);
    if (!proof_info_display_text(doc, key, &text)) {
        return false;
    }
    // Marking comes first so that the length limit applies to the text as it will be shown.
    shown_text_mark_controls(&text);
    proof_info_cut_for_display(&text);
    dsc_assign_w(out, &text);
    return true;
}

bool proof_info_text8(Doc doc, const char* key, char* buffer, std::size_t size, bool reencode)
{
    std::string bytes;
    // Equality is refused too, which leaves room for the closing zero byte. A size of 0 refuses
    // every value, so size - 1 below cannot wrap.
    if (!proof_info_bytes(doc, key, &bytes) || bytes.size() >= size) {
        return false;
    }
    // Answered before re-encoding, so true here does not promise that a re-encoded read will
    // succeed.
    if (buffer == nullptr) {
        return true;
    }
    if (reencode && !reencoded(bytes, &bytes)) {
        return false;
    }
    // The re-encoded form may be longer than the stored bytes: it is cut to the buffer.
    const std::size_t count = bytes.size() < size ? bytes.size() : size - 1;
    // For size 512, a re-encoded form of 600 bytes gives a count of 511, and the zero byte lands
    // in the last place.
    std::memcpy(buffer, bytes.data(), count);
    buffer[count] = '\0';
    return true;
}

bool proof_info_text8_desc(Doc doc, const char* key, String_desc* out, bool reencode)
{
    char buffer[proof_info_buffer_size] = {};
    if (!proof_info_text8(doc, key, buffer, sizeof buffer, reencode)) {
        return false;
    }
    String_desc text;
    dsc_view_cstr_n(&text, buffer);
    dsc_assign_n(out, &text);
    return true;
}

bool proof_info_text8_by_id(Doc doc, win::UINT key_id, char* buffer, std::size_t size, bool reencode)
{
    char key[proof_info_key_size] = {};
    if (res_load_text8_into(key_id, key, proof_info_key_size) <= 0) {
        return false;
    }
    return proof_info_text8(doc, key, buffer, size, reencode);
}

bool proof_info_report_line(Doc doc, win::UINT key_id, win::UINT label_id, String_desc* out)
{
    char key[proof_info_key_size] = {};
    if (res_load_text8_into(key_id, key, proof_info_key_size) <= 0) {
        return false;
    }
    String_desc value(dsc_type_w);
    // The label is loaded only once a value is found, so a missing value adds nothing to the
    // report and the answer is still true.
    if (proof_info_shown_text(doc, key, &value)) {
        String_desc label(dsc_type_w);
        res_load_text16(label_id, &label);
        dsc_append_w(out, &label);
        dsc_append_w(out, &value);
        dsc_append_cstr_w(out, u"\r\n");
    }
    return true;
}
