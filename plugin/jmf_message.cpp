// Building the status message: the JMF tree of the collected annotations, written as text.
#include <charconv>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "plugin/host_binding.h"
#include "plugin/jmf_status.h"
#include "plugin/jmf_text.h"
#include "plugin/resource_module.h"
#include "plugin/string_ids.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

using namespace host_abi;

namespace {

// Names and values go into the tree through here, so that no character XML cannot carry does.
void add_attribute(Xml_element& element, const char16_t* name, const String_desc* value)
{
    const String_desc key = jmf_literal(name);
    String_desc clean(dsc_type_w);
    jmf_xml_clean(value, &clean);
    element.add_attribute(&key, &clean);
}

void add_attribute(Xml_element& element, const char16_t* name, const char16_t* value)
{
    const String_desc text = jmf_literal(value);
    add_attribute(element, name, &text);
}

// Returns the new element so that the caller can go on filling it. Callers check for null before
// they use it.
Xml_element* add_child(Xml_element& parent, const char16_t* name, const String_desc* text)
{
    const String_desc key = jmf_literal(name);
    String_desc clean(dsc_type_w);
    jmf_xml_clean(text, &clean);
    return parent.add_child(&key, &clean);
}

// Element 5: what the proof's evaluation says.
void state_comment(const Jmf_status_source& source, String_desc* out)
{
    // An approved proof goes straight to the monitor line, whatever its values. Otherwise gamut
    // comes before tolerance: measured 88 against a minimum of 90 gives the gamut notice even when
    // the difference is too large as well. A value exactly at its limit passes: 90 against 90 is
    // no failure.
    const bool approved = source.approved();
    if (!approved && source.measured_gamut() < source.minimum_gamut()) {
        res_load_text16(ids_gamut_failed_notice, out);
    } else if (!approved && source.largest_difference() > source.difference_tolerance()) {
        res_load_text16(ids_tolerance_exceeded_notice, out);
    } else {
        source.monitor_state_line(out);
    }
}

// Widens each char to one 16-bit unit without decoding, which is right for ASCII only. The callers
// here pass digits, points, signs, spaces and the signal's ID.
String_desc text_w(std::string_view ascii)
{
    const std::u16string units(ascii.begin(), ascii.end());
    String_desc d(dsc_type_w);
    if (!units.empty()) dsc_assign_buf_w(units.data(), units.size(), &d);
    return d;
}

// "%.2f" in the C locale: the message is read by machines, whatever the reviewer's decimal point.
std::string fixed2(float value)
{
    // 64 characters hold any float in this form: the largest has 39 digits before the point, and
    // sign, point and two decimals make 43. So 12.5 gives "12.50".
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.00");
}

// The annotation's Contents becomes the element's text, the rest its attributes. The subtype is
// kept in 8 bits and has to be decoded first, while contents and title are 16-bit already. A rect
// reads like "10.00 200.50 110.00 180.00". When the element cannot be added, this annotation alone
// is left out.
void add_annotation(Xml_element& milestone, const Annot_info& record)
{
    Xml_element* element = add_child(milestone, u"Vrk:ApprovalAnnotation", &record.contents);
    if (element == nullptr) return;
    String_desc subtype(dsc_type_w);
    dsc_decode_ansi_w(&subtype, &record.subtype);
    add_attribute(*element, u"Type", &subtype);
    const String_desc rect = text_w(fixed2(record.rect[0]) + " " + fixed2(record.rect[1]) + " " +
                                    fixed2(record.rect[2]) + " " + fixed2(record.rect[3]));
    add_attribute(*element, u"rect", &rect);
    add_attribute(*element, u"title", &record.title);
}

}  // namespace

// Collects the records first, then builds the tree from the top down: JMF, Signal, Notification,
// and in it the comments and the Milestones. Answers 0 when collecting fails, when Signal or
// Notification cannot be added, or when the tree cannot be written as text; jmf_send_status then
// sends nothing. A page count comment whose text does not load is left out without failing the
// message.
int jmf_build_status(const Jmf_status_source& source, Doc doc, String_desc* out)
{
    Annot_record_array records;
    if (annot_collect_page(source, doc, &records) == 0) return 0;

    Xml_document message;
    Xml_element& jmf = message.root;
    const String_desc root_name = jmf_literal(u"JMF");
    jmf.set_name(&root_name);
    String_desc address(dsc_type_w);
    res_local_host_address(&address);
    String_desc sender(dsc_type_w);
    dsc_init_cstr_concat_w(&sender, u"Lumora Workstation (", &address);
    dsc_append_cstr_w(&sender, u")");
    add_attribute(jmf, u"SenderID", &sender);
    String_desc now(dsc_type_w);
    xml_format_time_now(&now);
    add_attribute(jmf, u"TimeStamp", &now);
    add_attribute(jmf, u"Version", u"1.1");
    add_attribute(jmf, u"xmlns:Vrk", u"VrkJobticketSchemaURI");

    const String_desc empty(dsc_type_w);
    Xml_element* signal = add_child(jmf, u"Signal", &empty);
    if (signal == nullptr) return 0;
    // "S" and the low 32 bits of the seconds since 1970 in upper-case hexadecimal, without zeros
    // in front.
    char hex[16];
    // The cast to an unsigned type and the mask make the wrap past 32 bits well defined.
    // 1700000000 seconds is 0x6553F100, so the ID becomes "S6553F100".
    const auto seconds = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)) & 0xFFFFFFFFU);
    const auto [hex_end, hex_error] = std::to_chars(hex, hex + sizeof hex, seconds, 16);
    std::string signal_id = "S" + std::string(hex, hex_error == std::errc() ? hex_end : hex);
    // to_chars writes hexadecimal digits in lower case. The leading S is outside a to f and passes
    // through unchanged.
    for (char& c : signal_id) c = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    const String_desc id = text_w(signal_id);
    add_attribute(*signal, u"ID", &id);
    add_attribute(*signal, u"Type", u"Notification");
    Xml_element* notification = add_child(*signal, u"Notification", &empty);
    if (notification == nullptr) return 0;
    add_attribute(*notification, u"Class", u"Event");
    add_attribute(*notification, u"Type", u"Milestone");

    String_desc format(dsc_type_w);
    if (res_load_text16(ids_page_counts, &format)) {
        // Stays 0 if the host call fails, so the comment is still written.
        std::int32_t pages = 0;
        host_guarded([&] { pages = host_call<Table_id::PDModel, pdmodel_page_count>(doc); });
        String_desc counts(dsc_type_w);
        // The arguments must match the placeholders of the loaded text in number, order and type:
        // pages, approved, rejected, approved with the third stamp kind.
        fao_format_desc_w(&counts, &format, pages, annot_count_pages(doc, stamp_approved),
                          annot_count_pages(doc, stamp_rejected), annot_count_pages(doc, stamp_approved_but));
        add_child(*notification, u"Comment", &counts);
    }
    String_desc state(dsc_type_w);
    state_comment(source, &state);
    add_child(*notification, u"Comment", &state);

    // One Milestone per page: a record of another page than the current Milestone's opens the next
    // one, so a page without records never holds back the pages after it.
    Xml_element* milestone = nullptr;
    // No collected record has page 0, so the first one always opens a Milestone. Records on pages
    // 1, 1 and 3 give two Milestones, for 1 and 3. This needs the records in page order, as
    // annot_collect_page appends them.
    std::int32_t milestone_page = 0;
    for (const Annot_info& record : records) {
        if (record.page != milestone_page && record.page > 0) {
            milestone_page = record.page;
            milestone = add_child(*notification, u"Milestone", &empty);
            if (milestone != nullptr) {
                add_attribute(*milestone, u"MilestoneType", u"PageApproved");
                const String_desc number = text_w(std::to_string(record.page));
                add_attribute(*milestone, u"Vrk:JobPartID", &number);
                // The first record speaks for its page, since all records of a page carry the same
                // status.
                add_attribute(*milestone, u"Vrk:Status", &record.status);
            }
        }
        // If a page's Milestone could not be added, its records are skipped until the next page
        // opens a new one.
        if (milestone != nullptr) add_annotation(*milestone, record);
    }
    return cond_ok(jmf.to_text(out, false, false)) ? 1 : 0;
}
