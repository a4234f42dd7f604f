// What a document's annotations say: the kind of a page's stamp, counts and lists of stamped pages,
// and the sent flag of the page in view.
#include <string>

#include "plugin/host_binding.h"
#include "plugin/page_holder.h"
#include "plugin/stamp_annotation.h"

using namespace host_abi;

namespace {

constexpr const char* feedback_key = "CSFeedback";

// The `Name` of an annotation as text; empty when it is missing or no name (a host error while
// reading it is swallowed).
std::string annot_name(Annot annot)
{
    std::string text;
    host_guarded([&] {
        Cos_obj dict = host_call<Table_id::PDModel, pdmodel_annot_dict>(annot);
        Cos_obj value = host_call<Table_id::Cos, cos_dict_get>(dict, host_call<Table_id::Core, core_make_atom>("Name"));
        if (const char* name =
                host_call<Table_id::Core, core_atom_name>(host_call<Table_id::Cos, cos_name_of>(value))) {
            text = name;
        }
    });
    return text;
}

// Calls `visit` with each valid annotation of the page in page order until it answers true.
template <typename Visit>
void for_each_annot(Page page, Visit&& visit)
{
    if (page == nullptr) return;
    std::int32_t count = 0;
    if (!host_guarded([&] { count = host_call<Table_id::PDModel, pdmodel_annot_count>(page); })) return;
    for (std::int32_t i = 0; i < count; ++i) {
        Annot annot{};
        bool valid = false;
        host_guarded([&] {
            annot = host_call<Table_id::PDModel, pdmodel_annot_at>(page, i);
            valid = host_call<Table_id::PDModel, pdmodel_annot_is_valid>(annot) != 0;
        });
        if (valid && visit(annot)) return;
    }
}

// Calls `visit` with each page of the document in order, acquired for the call, until it answers
// false. False when the pages could not be walked to the end that way.
template <typename Visit>
bool for_each_page(Doc doc, Visit&& visit)
{
    if (doc == nullptr) return false;
    std::int32_t count = 0;
    if (!host_guarded([&] { count = host_call<Table_id::PDModel, pdmodel_page_count>(doc); })) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        Page_holder page;
        if (!host_guarded([&] { page.acquire(doc, i); })) return false;
        if (!visit(page.get())) return false;
    }
    return true;
}

// Writes `CSFeedback` = wanted (a direct boolean) into the annotation unless it holds that value
// already (a missing entry counts as 0).
void write_feedback(Cos_doc cos, Annot annot, std::int32_t wanted)
{
    Cos_obj dict{};
    std::int32_t current = 0;
    host_guarded([&] {
        dict = host_call<Table_id::PDModel, pdmodel_annot_dict>(annot);
        Cos_obj entry =
            host_call<Table_id::Cos, cos_dict_get>(dict, host_call<Table_id::Core, core_make_atom>(feedback_key));
        current = host_call<Table_id::Cos, cos_boolean_of>(entry) != 0 ? 1 : 0;
    });
    if (current != wanted && dict.id != 0) {
        host_guarded([&] {
            host_call<Table_id::Cos, cos_dict_put>(dict, host_call<Table_id::Core, core_make_atom>(feedback_key),
                                                   host_call<Table_id::Cos, cos_make_boolean>(cos, 0, wanted));
        });
    }
}

Page page_in_view_of(Doc_view view)
{
    Page page = nullptr;
    if (view != nullptr) {
        host_guarded([&] {
            page = host_call<Table_id::AcroView, acroview_page_of_page_view>(
                host_call<Table_id::AcroView, acroview_page_view>(view));
        });
    }
    return page;
}

// The page the document's view shows; null without a document or view.
Page page_in_view(Doc doc)
{
    Doc_view view = nullptr;
    if (doc != nullptr) host_guarded([&] { view = host_call<Table_id::AcroView, acroview_view_of_doc>(doc); });
    return page_in_view_of(view);
}

}  // namespace

Stamp_kind annot_stamp_kind(Page page)
{
    Stamp_kind kind = stamp_none;
    for_each_annot(page, [&](Annot annot) {
        kind = stamp_kind_of_name(annot_name(annot));
        return kind != stamp_none;
    });
    return kind;
}

std::int32_t annot_page_has_stamp(Page page)
{
    bool found = false;
    for_each_annot(page, [&](Annot annot) { return found = stamp_name_holds_full_name(annot_name(annot)); });
    return found ? 1 : 0;
}

std::int32_t annot_count_stamps(Doc current)
{
    Doc_view view = nullptr;
    host_guarded([&] {
        view = current != nullptr ? host_call<Table_id::AcroView, acroview_view_of_doc>(current)
                                  : host_call<Table_id::AcroView, acroview_active_view>();
    });
    std::int32_t count = 0;
    for_each_annot(page_in_view_of(view), [&](Annot annot) {
        if (annot_name(annot).find(stamp_name_marker) != std::string::npos) ++count;
        return false;
    });
    return count;
}

std::int32_t annot_all_pages_stamped(Doc doc)
{
    return for_each_page(doc, [](Page page) { return annot_page_has_stamp(page) != 0; }) ? 1 : 0;
}

std::int32_t annot_count_pages(Doc doc, Stamp_kind kind)
{
    std::int32_t count = 0;
    for_each_page(doc, [&](Page page) {
        if (annot_stamp_kind(page) == kind) ++count;
        return true;
    });
    return count;
}

void annot_page_list(String_desc* out, Doc doc, Stamp_kind kind)
{
    std::u16string list;
    std::int32_t number = 0;
    for_each_page(doc, [&](Page page) {
        ++number;
        if (annot_stamp_kind(page) == kind) {
            for (char digit : std::to_string(number)) list.push_back(static_cast<char16_t>(digit));
            list.push_back(u',');
        }
        return true;
    });
    if (!list.empty() && list.back() == u',') list.pop_back();
    dsc_assign_buf_w(list.data(), list.size(), out);
}

Stamp_kind annot_page_kind_in_view(Doc doc)
{
    return annot_stamp_kind(page_in_view(doc));
}

std::int32_t annot_get_feedback(Doc doc)
{
    std::int32_t value = 0;
    for_each_annot(page_in_view(doc), [&](Annot annot) {
        host_guarded([&] {
            Cos_obj dict = host_call<Table_id::PDModel, pdmodel_annot_dict>(annot);
            Cos_obj entry =
                host_call<Table_id::Cos, cos_dict_get>(dict, host_call<Table_id::Core, core_make_atom>(feedback_key));
            value = host_call<Table_id::Cos, cos_boolean_of>(entry) != 0 ? 1 : 0;
        });
        return false;
    });
    return value;
}

void annot_set_feedback(Doc doc, std::int32_t value)
{
    const std::int32_t wanted = value != 0 ? 1 : 0;
    Cos_doc cos = nullptr;
    if (doc == nullptr || !host_guarded([&] { cos = host_call<Table_id::PDModel, pdmodel_cos_doc>(doc); })) return;
    for_each_annot(page_in_view(doc), [&](Annot annot) {
        write_feedback(cos, annot, wanted);
        return false;
    });
}

void annot_set_feedback_on_stamps(Doc doc, std::int32_t value)
{
    const std::int32_t wanted = value != 0 ? 1 : 0;
    Cos_doc cos = nullptr;
    if (doc == nullptr || !host_guarded([&] { cos = host_call<Table_id::PDModel, pdmodel_cos_doc>(doc); })) return;
    for_each_page(doc, [&](Page page) {
        for_each_annot(page, [&](Annot annot) {
            if (annot_name(annot).find(stamp_name_marker) != std::string::npos) write_feedback(cos, annot, wanted);
            return false;
        });
        return true;
    });
}
