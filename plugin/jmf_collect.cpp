// Collecting the annotations the status message reports: every Stamp, Text and FreeText annotation of
// the document, page by page.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/jmf_status.h"
#include "plugin/page_holder.h"

using namespace host_abi;

namespace {

// Null and empty text both clear `out`, so a decoding that yields nothing leaves no earlier text
// behind.
void assign_w(String_desc* out, const char16_t* text)
{
    if (text == nullptr || *text == u'\0') {
        dsc_clear_w(out);
    } else {
        dsc_assign_buf_w(text, std::char_traits<char16_t>::length(text), out);
    }
}

// A PDF text string (PDFDocEncoding, or UTF-16BE after its byte-order mark) as 16-bit text, decoded
// by the viewer.
void pdf_text_to_w(std::string_view bytes, String_desc* out)
{
    // The holder is a named local so that it outlives the 16-bit text taken from it until assign_w
    // is done.
    const Host_text_holder text = host_text_from_pdf(bytes);
    assign_w(out, host_call<Table_id::ASExtra, asextra_text_utf16>(text.get(), 1));
}

// The subtype name of an annotation ("Stamp", "Text", ...).
std::string subtype_of(Annot annot)
{
    const char* name = host_call<Table_id::Core, core_atom_name>(host_call<Table_id::PDModel, 16>(annot));
    return name != nullptr ? std::string(name) : std::string();
}

// The comparison is exact, case included. An annotation whose subtype has no name arrives here as
// an empty string and is left out.
bool collected(const std::string& subtype)
{
    return subtype == "Stamp" || subtype == "Text" || subtype == "FreeText";
}

}  // namespace

// Fills the record in steps, and a step that ends early keeps what the earlier ones wrote. Page
// and status are set first, outside the guard, and the guard's result is ignored: a failure it
// reports costs this record its remaining fields, while the caller goes on with the next
// annotation.
void Annot_info::read(Annot annot, std::int32_t page_number, const String_desc* status_text)
{
    page = page_number;
    dsc_assign_w(&status, status_text);
    host_guarded([&] {
        Cos_obj dict = host_call<Table_id::PDModel, pdmodel_annot_dict>(annot);
        Cos_obj value =
            host_call<Table_id::Cos, cos_dict_get>(dict, host_call<Table_id::Core, core_make_atom>("Contents"));
        // Without a string under Contents the reading ends here: rectangle, subtype and title keep
        // their initial values, yet the record stays in the array.
        if (host_call<Table_id::Cos, cos_object_type>(value) != cos_string) return;
        std::int32_t length = 0;
        const char* bytes = host_call<Table_id::Cos, cos_string_of>(value, &length);
        if (bytes == nullptr || length < 0) return;
        pdf_text_to_w(std::string_view(bytes, static_cast<std::size_t>(length)), &contents);

        Fixed_rect box{};
        host_call<Table_id::PDModel, pdmodel_annot_rect>(annot, &box);
        // add_annotation writes the four numbers by index, so this order is also their order in
        // the message.
        const Fixed edges[4] = {box.left, box.top, box.right, box.bottom};
        for (std::size_t i = 0; i < 4; ++i) {
            rect[i] = host_call<Table_id::AcroSupport, acrosupport_fixed_to_float>(edges[i]);
        }

        const std::string name = subtype_of(annot);
        char* text = dsc_alloc_n(&subtype, name.size());
        if (text != nullptr) name.copy(text, name.size());

        // The title: its length first, then into a buffer one byte longer.
        const std::int32_t title_length = host_call<Table_id::PDModel, pdmodel_annot_title>(annot, nullptr, 0);
        // A title longer than jmf_max_title_bytes is left out whole, not cut.
        if (title_length <= 0 || title_length > jmf_max_title_bytes) return;
        std::vector<char> buffer(static_cast<std::size_t>(title_length) + 1, '\0');
        const std::int32_t got =
            host_call<Table_id::PDModel, pdmodel_annot_title>(annot, buffer.data(), title_length + 1);
        if (got <= 0) return;
        // For a title of 5 bytes the buffer has 6. Should the second call return 6, the minimum
        // keeps 5, so the extra byte never reaches the decoder.
        const std::size_t taken = std::min(static_cast<std::size_t>(got), static_cast<std::size_t>(title_length));
        pdf_text_to_w(std::string_view(buffer.data(), taken), &title);
    });
}

// Goes through every page of the document, not one, and appends to `records` without emptying it
// first. Answers 0 for a null argument or when the guard reports a failure; records gathered until
// then remain, and jmf_build_status drops them with the whole message.
int annot_collect_page(const Jmf_status_source& source, Doc doc, Annot_record_array* records)
{
    if (doc == nullptr || records == nullptr) return 0;
    return host_guarded([&] {
        const std::int32_t pages = host_call<Table_id::PDModel, pdmodel_page_count>(doc);
        for (std::int32_t index = 0; index < pages; ++index) {
            Page_holder page;
            page.acquire(doc, index);
            // Every record of a page carries the approval name of the page's first plug-in stamp.
            String_desc status(dsc_type_w);
            source.approval_name(annot_stamp_kind(page.get()), &status);
            const std::int32_t count = host_call<Table_id::PDModel, pdmodel_annot_count>(page.get());
            for (std::int32_t i = 0; i < count; ++i) {
                const Annot annot = host_call<Table_id::PDModel, pdmodel_annot_at>(page.get(), i);
                if (host_call<Table_id::PDModel, pdmodel_annot_is_valid>(annot) == 0 || !collected(subtype_of(annot))) {
                    continue;
                }
                records->emplace_back();
                // Page indexes count from 0, record pages from 1. jmf_build_status relies on this,
                // since it takes 0 to mean that no Milestone is open yet.
                records->back().read(annot, index + 1, &status);
            }
        }
    })
               ? 1
               : 0;
}
