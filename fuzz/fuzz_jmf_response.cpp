// Feeds arbitrary bytes to the send command's reading of a production system's answer: the JMF
// refusal text, and what the reviewer is shown for each kind of outcome. Whatever the bytes, a
// failure must come with a text and a success without one, a refusal text always names its return
// code after " = ", and an answer that does not parse is never a success. The same bytes also choose
// a JMF answer whose meaning is known (a return code, a notification class, a comment, and the form it
// takes: the JMF namespace as the default, under a prefix or absent, the answer as a Response or an
// Acknowledge, below the root or the root itself): it is a delivery exactly when the code reads as the
// integer 0 and the class is neither Error nor Fatal. Under a namespace of another kind it is no JMF
// answer, and a delivery whatever it says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugin/jmf_status.h"
#include "win/kernel.h"

namespace {

bool empty_w(const String_desc& d)
{
    return dsc_length_w(&d) == 0;
}

std::u16string_view view_w(const String_desc& d)
{
    return {d.text_w() != nullptr ? d.text_w() : u"", dsc_length_w(&d)};
}

// The answer the bytes choose: the first byte picks the class (or none), the second the form, the
// bytes up to the next 0xFF spell the return code from a few characters that make numbers and
// near-numbers, the rest spell the comment.
struct Chosen_answer {
    std::string xml;
    std::u16string code;
    std::u16string comment;
    bool error_class = false;
    bool has_notification = false;
    bool foreign = false;  // under another namespace: no JMF answer
};

Chosen_answer choose_answer(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::array<std::string_view, 9> classes{"",      "Event", "Information", "Warning", "Error",
                                                             "Fatal", "ERROR", "fatal",       "Errors"};
    // The namespace declaration of the outermost element and the prefix every element is written with.
    struct Form {
        std::string_view declaration;
        std::string_view prefix;
        bool foreign;
    };
    static constexpr std::array<Form, 4> forms{{{"", "", false},
                                                {" xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"", "", false},
                                                {" xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\"", "jdf:", false},
                                                {" xmlns=\"urn:another\"", "", true}}};
    static constexpr std::string_view code_letters = " +-0123x";
    Chosen_answer chosen;
    std::size_t at = 0;
    const std::string_view kind = size > 0 ? classes[data[at++] % classes.size()] : "";
    const std::uint8_t shape = at < size ? data[at++] : 0;
    const Form& form = forms[shape % forms.size()];
    const std::string answer =
        std::string(form.prefix) + ((shape / forms.size()) % 2 == 0 ? "Response" : "Acknowledge");
    const bool answer_is_root = (shape / (2 * forms.size())) % 2 != 0;
    std::string code;
    while (at < size && data[at] != 0xFF) code += code_letters[data[at++] % code_letters.size()];
    std::string comment;
    for (++at; at < size; ++at) comment += static_cast<char>('a' + data[at] % 26);
    const std::string root = std::string(form.prefix) + "JMF";
    chosen.xml = answer_is_root ? "" : "<" + root + std::string(form.declaration) + ">";
    chosen.xml +=
        "<" + answer + (answer_is_root ? std::string(form.declaration) : "") + " ReturnCode=\"" + code + "\">";
    if (!kind.empty()) {
        chosen.has_notification = true;
        chosen.error_class = kind == "Error" || kind == "Fatal" || kind == "ERROR" || kind == "fatal";
        chosen.xml += "<" + std::string(form.prefix) + "Notification Class=\"" + std::string(kind) + "\"><" +
                      std::string(form.prefix) + "Comment>" + comment + "</" + std::string(form.prefix) + "Comment></" +
                      std::string(form.prefix) + "Notification>";
        chosen.comment.assign(comment.begin(), comment.end());
    }
    chosen.xml += "</" + answer + ">" + (answer_is_root ? "" : "</" + root + ">");
    chosen.code.assign(code.begin(), code.end());
    chosen.foreign = form.foreign;
    return chosen;
}

// Whether the return code is the integer 0: spaces around it, one sign, then zeros only.
bool reads_as_zero(std::u16string_view code)
{
    while (!code.empty() && code.front() == u' ') code.remove_prefix(1);
    while (!code.empty() && code.back() == u' ') code.remove_suffix(1);
    if (!code.empty() && (code.front() == u'+' || code.front() == u'-')) code.remove_prefix(1);
    if (code.empty()) return false;
    for (const char16_t c : code) {
        if (c != u'0') return false;
    }
    return true;
}

void check_chosen_answer(const std::uint8_t* data, std::size_t size)
{
    const Chosen_answer chosen = choose_answer(data, size);
    String_desc answer;
    dsc_make_long_n(&answer, chosen.xml.data(), chosen.xml.size());
    String_desc shown(dsc_type_w);
    const int delivered = jmf_answer_outcome(1, 0, 200, &answer, false, &shown);
    const bool refused = !chosen.foreign && (chosen.error_class || !reads_as_zero(chosen.code));
    if ((delivered == 0) != refused) std::abort();
    if (!refused) return;
    // "CLASS = CODE" or "<words for a return code> = CODE", then the comment after two line feeds.
    std::u16string tail = u" = " + chosen.code;
    if (chosen.has_notification) tail += u"\n\n" + chosen.comment;
    const std::u16string_view text = view_w(shown);
    if (text.size() <= tail.size() || text.substr(text.size() - tail.size()) != tail) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    String_desc answer;
    if (size > 0) dsc_make_long_n(&answer, reinterpret_cast<const char*>(data), size);

    String_desc error_text(dsc_type_w);
    const bool read = jmf_parse_response(&error_text, &answer) != 0;
    if (!read && !empty_w(error_text)) std::abort();
    if (!empty_w(error_text) && view_w(error_text).find(u" = ") == std::u16string_view::npos) std::abort();

    // A delivered POST with an ordinary status, one with an error status, a transport failure, and
    // an answer cut off at the most the client reads (the bytes are its first part).
    const struct {
        int posted;
        std::uint32_t error;
        std::uint32_t status;
    } outcomes[] = {{1, 0, 200}, {1, 0, 503}, {0, 12029, 0}, {0, win::ERROR_INSUFFICIENT_BUFFER, 200}};
    for (const auto& o : outcomes) {
        String_desc shown(dsc_type_w);
        const int delivered = jmf_answer_outcome(o.posted, o.error, o.status, &answer, false, &shown);
        if ((delivered != 0) == !empty_w(shown)) std::abort();
        // Only an answer that was read and carries no refusal counts as delivered.
        if (o.posted != 0 && o.status == 200 && (delivered != 0) != (read && empty_w(error_text))) std::abort();
        // Of an answer cut off, nothing read decides: the reviewer hears that the outcome is unknown.
        if (o.error == win::ERROR_INSUFFICIENT_BUFFER && view_w(shown).find(u"MiB") == std::u16string_view::npos) {
            std::abort();
        }
    }

    check_chosen_answer(data, size);
    return 0;
}
