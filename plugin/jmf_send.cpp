// Sending the status message and reading the production system's answer; the send command.
#include <algorithm>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/http_client.h"
#include "plugin/jmf_status.h"
#include "plugin/jmf_text.h"
#include "plugin/jmf_url.h"
#include "plugin/resource_module.h"
#include "plugin/shown_text.h"
#include "plugin/stamp_undo.h"
#include "plugin/string_ids.h"
#include "rtl/system/os_services.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/text_encoding.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/nls.h"

using namespace host_abi;

namespace {

// Most of an answer an alert shows, in 16-bit units; the rest is left out.
constexpr std::size_t max_alert_units = 4096;

bool empty_w(const String_desc* d)
{
    return d == nullptr || dsc_length_w(d) == 0;
}
bool empty_n(const String_desc* d)
{
    return d == nullptr || dsc_length_n(d) == 0;
}

// The answer as the reviewer reads it: UTF-8 when it is well-formed, else ANSI; cut to what an alert
// can show.
void append_answer(String_desc* out, const String_desc* answer)
{
    std::size_t length = std::min<std::size_t>(dsc_length_n(answer), max_alert_units);
    // Cut before a character, not inside its UTF-8 sequence (bytes that are no UTF-8 are cut where
    // they stand).
    std::size_t cut = length;
    while (cut > 0 && cut < dsc_length_n(answer) &&
           (static_cast<unsigned char>(answer->text_n()[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    if (cut > 0) length = cut;
    const int size = static_cast<int>(length);
    String_desc text(dsc_type_w);
    const int units =
        win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, answer->text_n(), size, nullptr, 0);
    if (units > 0) {
        char16_t* buffer = dsc_alloc_w(&text, static_cast<std::size_t>(units));
        win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, answer->text_n(), size, buffer, units);
    } else {
        String_desc bytes;
        dsc_view_buf_n(&bytes, answer->text_n(), length);
        dsc_decode_ansi_w(&text, &bytes);
    }
    shown_text_mark_controls(&text);
    dsc_append_w(out, &text);
}

// The system's text for an error code, or the library's text of last resort ("Message number ...").
void error_text(std::uint32_t error, String_desc* out)
{
    os_format_system_message(error, out);
    if (empty_w(out)) msg_get_text_w(error, out, msg_flag_no_prefix);
}

// The namespace of JMF 1.x, which every version of the format shares.
constexpr std::u16string_view jmf_namespace = u"http://www.CIP4.org/JDFSchema_1_1";

// Whether the last element of `path` (its ancestors before it, the root first) is the JMF element
// of that local name: an answer may write the JMF namespace as the default one or under any prefix
// (XML namespaces, section 6.1: the nearest declaration of the prefix in force), and one written
// without any namespace is read as JMF too. An element of another namespace, or of a prefix that
// nothing declares, is no JMF element whatever its local name.
bool is_jmf_element(std::span<const Xml_element* const> path, std::u16string_view local)
{
    const std::u16string_view name = jmf_units(&path.back()->name);
    const std::size_t colon = name.find(u':');
    const std::u16string_view prefix =
        colon == std::u16string_view::npos ? std::u16string_view() : name.substr(0, colon);
    if (name.substr(colon == std::u16string_view::npos ? 0 : colon + 1) != local) return false;
    std::u16string declaration = u"xmlns";
    if (!prefix.empty()) declaration.append(u":").append(prefix);
    String_desc key(dsc_type_w);
    dsc_view_buf_w(&key, declaration.data(), declaration.size());
    for (auto at = path.rbegin(); at != path.rend(); ++at) {
        String_desc uri(dsc_type_w);
        if ((*at)->get_attribute(&key, &uri) == 0) continue;
        // An empty default namespace takes the elements below out of every namespace; a prefix cannot
        // be declared empty.
        return jmf_units(&uri).empty() ? prefix.empty() : jmf_units(&uri) == jmf_namespace;
    }
    return prefix.empty();
}

// The first JMF child of that local name (that has the attribute, when one is named, its value then
// in `value`); `path` ends with the parent, and is as it was on return.
const Xml_element* first_jmf_child(std::vector<const Xml_element*>& path, std::u16string_view local,
                                   const char16_t* attribute, String_desc* value)
{
    const Xml_element& parent = *path.back();
    const String_desc key = jmf_literal(attribute != nullptr ? attribute : u"");
    const Xml_element* found = nullptr;
    for (std::int32_t i = 0; i < parent.child_count() && found == nullptr; ++i) {
        path.push_back(parent.child_at(i));
        if (is_jmf_element(path, local) && (attribute == nullptr || path.back()->get_attribute(&key, value) != 0)) {
            found = path.back();
        }
        path.pop_back();
    }
    return found;
}

// Whether a ReturnCode reads as the integer 0 (JMF types it xs:integer: "0", "00", "+0", "-0", with
// white space around it), the one code that says the message was processed. Anything else, a code
// that is no number included, is a refusal.
bool return_code_is_zero(const String_desc* code)
{
    const std::u16string_view text(code->text_w() != nullptr ? code->text_w() : u"", dsc_length_w(code));
    constexpr std::u16string_view space = u" \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::u16string_view::npos) return false;
    std::u16string_view digits = text.substr(first, text.find_last_not_of(space) + 1 - first);
    if (digits.front() == u'+' || digits.front() == u'-') digits.remove_prefix(1);
    return !digits.empty() && digits.find_first_not_of(u'0') == std::u16string_view::npos;
}

// The refusal in one answer (a Response or an Acknowledge, the end of `path`) whose ReturnCode is
// `code`: empty when it says that the message was processed; else the error class or the words for a
// return code, " = ", the code and the comment (see jmf_parse_response).
void refusal_text(std::vector<const Xml_element*>& path, String_desc* code, String_desc* out)
{
    String_desc kind(dsc_type_w);
    const Xml_element* notification = first_jmf_child(path, u"Notification", u"Class", &kind);
    const bool error_class = notification != nullptr && (dsc_compare_nocase_cstr_w(&kind, u"error") == 0 ||
                                                         dsc_compare_nocase_cstr_w(&kind, u"fatal") == 0);
    if (!error_class && return_code_is_zero(code)) return;
    // The server is the one the proof names: what it says is shown, each part on its own line. An
    // error class is named as the server wrote it; a refusal under any other class by the words for a
    // return code in the reviewer's language.
    String_desc text(dsc_type_w);
    if (error_class) {
        dsc_assign_w(&text, &kind);
        shown_text_mark_controls(&text);
    } else if (!res_load_text16(ids_jmf_return_code, &text)) {
        dsc_assign_cstr_w(&text, u"Return code");
    }
    shown_text_mark_controls(code);
    dsc_append_cstr_w(&text, u" = ");
    dsc_append_w(&text, code);
    const Xml_element* comment = nullptr;
    if (notification != nullptr) {
        path.push_back(notification);
        comment = first_jmf_child(path, u"Comment", nullptr, nullptr);
        path.pop_back();
    }
    if (comment != nullptr) {
        String_desc comment_text(dsc_type_w);
        dsc_assign_w(&comment_text, &comment->text);
        shown_text_mark_controls(&comment_text);
        dsc_append_cstr_w(&text, u"\n\n");
        dsc_append_w(&text, &comment_text);
    }
    dsc_assign_w(out, &text);
}

// The last look at the proof before the message goes out: whether its name still leads to the file
// the viewer opened (or last saved), unchanged; the viewer holds that file and knows it. A verdict
// posted for a file replaced since (a newer version delivered over it, another review session's save)
// would be applied by the production system to a version nobody reviewed. The POST asks it once the
// connection to the production system stands, right before the message's first byte
// (Http_post_watch), so that nothing the send still waits for (the transfer's libraries, the
// connection, the certificate's checks) lies between the look and the message.
struct Last_look {
    std::u16string name;
    // A look the system had no storage for says nothing of the file: it is storage running out, raised
    // once the POST has returned (nothing may be raised inside the Internet services).
    bool out_of_memory = false;
};

bool proof_file_as_reviewed(void* context) noexcept
{
    auto& look = *static_cast<Last_look*>(context);
    if (win::held_file_is_as_known(look.name.c_str()) != win::FALSE) return true;
    if (win::GetLastError() == win::ERROR_NOT_ENOUGH_MEMORY) look.out_of_memory = true;
    return false;
}

// The refusal of a message the last look stopped. Stopped at an address a redirect led to, the message
// had reached the address before it (which took nothing, but received it): it was not delivered,
// though not "nothing was sent".
void refusal_for_replaced_proof(const String_desc* path, bool redirected, String_desc* out)
{
    dsc_clear_w(out);
    res_load_text16(redirected ? ids_send_proof_replaced_redirected : ids_send_proof_replaced, out);
    String_desc shown(dsc_type_w);
    if (path != nullptr) dsc_assign_w(&shown, path);
    shown_text_mark_controls(&shown);
    dsc_append_w(out, &shown);
}

}  // namespace

void jmf_show_alert(const String_desc* message)
{
    host_guarded([&] {
        String_desc title(dsc_type_w);
        res_load_text16(ids_send_status_title, &title);
        String_desc text(dsc_type_w);
        dsc_assign_w(&text, message);
        Host_text_holder title_text(host_call<Table_id::ASExtra, asextra_text_from_utf16>(dsc_cstr_w(&title), 1));
        Host_text_holder message_text(host_call<Table_id::ASExtra, asextra_text_from_utf16>(dsc_cstr_w(&text), 1));
        Alert_params params{};
        params.size = alert_params_size;
        params.title = title_text.get();
        params.message = message_text.get();
        params.check_flag = 1;
        params.button_set = 1;
        host_call<Table_id::AcroView, acroview_alert>(&params);
    });
}

int jmf_parse_response(String_desc* out, const String_desc* answer)
{
    dsc_clear_w(out);
    if (empty_n(answer)) return 1;
    Xml_document document;
    if (document.parse_utf8(answer, nullptr) == 0) return 0;
    std::vector<const Xml_element*> path{&document.root};
    // The answers that count: the root itself when it is a Response or an Acknowledge, else the first
    // Response and the first Acknowledge among the root's children that have a ReturnCode. Either one
    // refusing is no delivery: an Acknowledge tells how the processing the Response promised ended.
    const bool root_answers = is_jmf_element(path, u"Response") || is_jmf_element(path, u"Acknowledge");
    const String_desc code_name = jmf_literal(u"ReturnCode");
    bool without_code = false;
    for (const char16_t* kind : {u"Response", u"Acknowledge"}) {
        String_desc code(dsc_type_w);
        const Xml_element* reply = nullptr;
        if (root_answers) {
            if (!is_jmf_element(path, kind)) continue;
            if (document.root.get_attribute(&code_name, &code) != 0) reply = &document.root;
            without_code = without_code || reply == nullptr;
        } else {
            reply = first_jmf_child(path, kind, u"ReturnCode", &code);
            without_code =
                without_code || (reply == nullptr && first_jmf_child(path, kind, nullptr, nullptr) != nullptr);
        }
        if (reply == nullptr) continue;
        if (reply != &document.root) path.push_back(reply);
        refusal_text(path, &code, out);
        if (reply != &document.root) path.pop_back();
        if (!empty_w(out)) return 1;
    }
    // JMF requires a ReturnCode on every Response and Acknowledge: one of a kind none of which has it
    // does not say whether the message was processed, and is read as an answer that cannot be
    // understood. An answer with neither (an empty JMF, another XML document, elements of another
    // namespace) is no JMF answer and stays a delivery.
    return without_code ? 0 : 1;
}

int jmf_answer_outcome(int posted, std::uint32_t error, std::uint32_t status, const String_desc* answer,
                       bool went_out_unanswered, String_desc* out)
{
    dsc_clear_w(out);
    // A request that ran out of storage on the way (the transfer back end not loaded, libcurl short
    // of storage) fails the send as storage running out, not as a network error.
    if (error == win::ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
    // An answer longer than the client keeps was not read to its end: what the production system
    // made of the message is not known, and a refusal or a word of delivery read from its first part
    // would be a guess.
    if (error == win::ERROR_INSUFFICIENT_BUFFER) {
        String_desc pattern(dsc_type_w);
        if (!res_load_text16(ids_send_answer_too_large, &pattern)) {
            dsc_assign_cstr_w(&pattern,
                              u"The production system's answer was larger than !UL MiB and was not read to its end: "
                              u"whether it took the message is not known. Check there before sending again.");
        }
        fao_format_w(out, dsc_cstr_w(&pattern), static_cast<std::uint32_t>(http_max_answer_bytes / (1024U * 1024U)));
        return 0;
    }
    // Whether the answer could be read as XML: one that could not is no word of the production
    // system's that it took the message, whatever the status.
    bool readable = true;
    if (!empty_n(answer)) {
        readable = jmf_parse_response(out, answer) != 0;
        if (!empty_w(out)) return 0;
    }
    if (posted == 0 || error != 0) {
        if (!empty_n(answer)) {
            append_answer(out, answer);
        } else {
            // Nothing came back: say why, so that a failed send never passes unnoticed. An address
            // the client refused outright is an invalid URL.
            error_text(error != 0 ? error : win::ERROR_INTERNET_INVALID_URL, out);
            // A message that went out may have been taken, though no answer that can be read came back
            // (none at all, or one in a content coding the request did not take): sending again would
            // deliver the verdicts twice.
            if (went_out_unanswered && error != 0) {
                const bool coded = error == win::ERROR_INTERNET_DECODING_FAILED;
                String_desc unknown(dsc_type_w);
                if (!res_load_text16(coded ? ids_send_answer_coded : ids_send_not_answered, &unknown)) {
                    dsc_assign_cstr_w(&unknown,
                                      coded ? u"The message went out, but the production system answered in a "
                                              u"content coding (compressed) that was not asked for and cannot be "
                                              u"read: whether it took the message is not known. Check there before "
                                              u"sending again."
                                            : u"The message went out, but no answer came back: whether the production "
                                              u"system took it is not known. Check there before sending again.");
                }
                dsc_append_cstr_w(out, u"\n\n");
                dsc_append_w(out, &unknown);
            }
        }
        return 0;
    }
    if (status < 200 || status > 299) {
        // The resource module's wording, so that the line speaks the reviewer's language.
        String_desc pattern(dsc_type_w);
        if (!res_load_text16(ids_http_status, &pattern)) dsc_assign_cstr_w(&pattern, u"HTTP status !UL");
        String_desc line(dsc_type_w);
        fao_format_w(&line, dsc_cstr_w(&pattern), static_cast<std::uint32_t>(status));
        dsc_append_w(out, &line);
        if (!empty_n(answer)) {
            dsc_append_cstr_w(out, u"\n\n");
            append_answer(out, answer);
        }
        return 0;
    }
    if (!readable) {
        error_text(win::ERROR_HTTP_INVALID_SERVER_RESPONSE, out);
        dsc_append_cstr_w(out, u"\n\n");
        append_answer(out, answer);
        return 0;
    }
    return 1;
}

int jmf_send_status(const Jmf_status_source& source, Doc doc, const String_desc* url_template, const String_desc* path,
                    const String_desc* computer_name, const String_desc* user_name, String_desc* out)
{
    dsc_clear_w(out);
    String_desc url(dsc_type_w);
    jmf_expand_server_url(doc, url_template, path, computer_name, user_name, &url);
    String_desc message(dsc_type_w);
    // A message that cannot be built is not sent: an empty one would tell the production system
    // nothing and still count as delivered.
    if (jmf_build_status(source, doc, &message) == 0) return 0;
    const std::string body = jmf_utf8(&message);
    if (body.size() > 0xFFFFFFFFU) return 0;

    const String_desc agent = jmf_literal(u"Lumora");
    const String_desc headers = jmf_literal(u"Content-Type: application/x-www-form-urlencoded\r\n");
    // The production system applies the verdicts to whatever the name leads to when the message
    // arrives: the POST looks at the proof right before the message goes out.
    Last_look look{empty_w(path) ? std::u16string() : std::u16string(path->text_w(), dsc_length_w(path))};
    Http_post_watch watch;
    watch.may_send = proof_file_as_reviewed;
    watch.context = &look;
    String_desc answer(dsc_type_n);
    win::DWORD error = 0;
    win::DWORD status = 0;
    const int posted =
        http_post(&agent, win::INTERNET_OPEN_TYPE_DIRECT, &url, body.data(), static_cast<std::uint32_t>(body.size()),
                  &error, &status, &answer, &headers, nullptr, &watch);
    if (look.out_of_memory) throw std::bad_alloc();
    if (watch.stopped) {
        refusal_for_replaced_proof(path, watch.redirected, out);
        return 0;
    }
    return jmf_answer_outcome(posted, error, status, &answer, watch.went_out_unanswered, out);
}

void jmf_transmit_command(const Jmf_status_source& source, Doc doc, const char* path)
{
    if (doc == nullptr) return;
    String_desc user(dsc_type_w);
    String_desc computer(dsc_type_w);
    if (os_get_user_name(&user) == 0) dsc_clear_w(&user);
    if (os_get_computer_name(&computer) == 0) dsc_clear_w(&computer);
    String_desc url_template(dsc_type_w);
    source.server_url_template(doc, &url_template);
    String_desc path_text(dsc_type_w);
    dsc_decode_ansi_cstr_w(&path_text, path);

    String_desc shown(dsc_type_w);
    if (jmf_send_status(source, doc, &url_template, &path_text, &computer, &user, &shown) != 0 && empty_w(&shown)) {
        Doc_view view = nullptr;
        host_guarded([&] { view = host_call<Table_id::AcroView, acroview_view_of_doc>(doc); });
        annot_set_feedback(doc, 1);
        // The message carried the stamps of every page, not only of the one in view: all of them
        // went out, and none may be changed and sent again as if it had not.
        annot_set_feedback_on_stamps(doc, 1);
        stamp_clear_undo_list(view);
        // The verdicts are out and marked: a save that fails must not pass unnoticed, or the file on
        // disk would still read as unsent. The document stays modified, so saving again (elsewhere)
        // keeps the marks.
        std::int32_t saved = 0;
        if (!host_guarded([&] { saved = host_call<Table_id::AcroView, 210>(view); }) || saved == 0) {
            String_desc message(dsc_type_w);
            res_load_text16(ids_unable_to_save, &message);
            String_desc shown_path(dsc_type_w);
            dsc_assign_w(&shown_path, &path_text);
            shown_text_mark_controls(&shown_path);
            dsc_append_w(&message, &shown_path);
            jmf_show_alert(&message);
        }
    } else if (!empty_w(&shown)) {
        jmf_show_alert(&shown);
    }
}
