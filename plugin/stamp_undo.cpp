#include "plugin/stamp_undo.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/page_holder.h"

using namespace host_abi;

namespace {

constexpr const char* map_value_type = "PDAnnot*";

// From the first annotation's key to a block of the viewer's memory holding the latest re-created
// annotation. Created on the first redo; the viewer's, never destroyed.
Host_dict Recreated_stamp_map = nullptr;

Stamp_undo_record* record_of(Undo undo)
{
    return static_cast<Stamp_undo_record*>(host_call<Table_id::AcroView, 499>(undo));
}

Annot read_block(const void* block)
{
    Annot annot{};
    std::memcpy(&annot, block, sizeof annot);
    return annot;
}

// Removes the annotation from the page when it is there; false when it is not.
bool remove_from_page(Page page, Annot annot)
{
    std::int32_t index = host_call<Table_id::PDModel, pdmodel_annot_index>(page, annot);
    if (index == -1) return false;
    host_call<Table_id::PDModel, pdmodel_remove_annot>(page, index);
    return true;
}

// The document the record's page view belongs to.
Doc document_of(const Stamp_undo_record& record)
{
    return host_call<Table_id::AcroView, acroview_doc_of_view>(
        host_call<Table_id::AcroView, acroview_view_of_page_view>(record.page_view));
}

// Undo of an added stamp: the first annotation when it is still on its page, else its latest
// re-creation. Nothing when neither is found.
void stamp_remove(const Stamp_undo_record& record)
{
    Page_holder page;
    page.acquire(document_of(record), record.page_index);
    if (remove_from_page(page.get(), record.annotation) || Recreated_stamp_map == nullptr) return;
    char key[stamp_undo_key_size];
    stamp_undo_key(record.annotation, key);
    if (const void* block = host_call<Table_id::ASExtra, asextra_dict_get>(Recreated_stamp_map, key, map_value_type)) {
        remove_from_page(page.get(), read_block(block));
    }
}

// Redo of an added stamp: builds it again from the record, on its page at its rectangle, and maps
// the first annotation's key to the new one.
void stamp_recreate(const Stamp_undo_record& record)
{
    Page_holder page;
    page.acquire(document_of(record), record.page_index);
    Host_memory_holder block(host_call<Table_id::AcroSupport, acrosupport_alloc>(sizeof(Annot)));
    if (block.get() == nullptr) return;
    const Annot annot = stamp_create_on_page(page.get(), &record.page_rect, record.kind, &record.contents);
    std::memcpy(block.get(), &annot, sizeof annot);
    char key[stamp_undo_key_size];
    stamp_undo_key(record.annotation, key);
    if (Recreated_stamp_map == nullptr) Recreated_stamp_map = host_call<Table_id::ASExtra, 41>();
    void* previous = host_call<Table_id::ASExtra, asextra_dict_get>(Recreated_stamp_map, key, map_value_type);
    // The new block goes in before the old one is freed, so the map never holds freed memory.
    host_call<Table_id::ASExtra, 59>(Recreated_stamp_map, key, map_value_type, block.get(), nullptr);
    (void)block.release();  // the map's now
    if (previous != nullptr) host_call<Table_id::AcroSupport, acrosupport_free>(previous);
}

std::int32_t stamp_can_undo(Undo undo)
{
    std::int32_t valid = 0;
    host_guarded([&] {
        const Stamp_undo_record* record = record_of(undo);
        valid = record != nullptr ? host_call<Table_id::PDModel, pdmodel_annot_is_valid>(record->annotation) : 0;
    });
    return valid;
}

void stamp_undo(Undo undo)
{
    host_guarded([&] {
        const Stamp_undo_record* record = record_of(undo);
        if (record != nullptr && record->action == 0) stamp_remove(*record);
    });
}

void stamp_redo(Undo undo)
{
    host_guarded([&] {
        const Stamp_undo_record* record = record_of(undo);
        if (record != nullptr && record->action == 0) stamp_recreate(*record);
    });
}

void set_title(Host_text title, const char* text)
{
    host_guarded([&] { host_call<Table_id::ASExtra, asextra_set_text8>(title, text, 0); });
}
void stamp_undo_title(Undo, Host_text title)
{
    set_title(title, "Undo");
}
void stamp_redo_title(Undo, Host_text title)
{
    set_title(title, "Redo");
}

void stamp_release_undo(Undo undo)
{
    host_guarded([&] {
        if (Stamp_undo_record* record = record_of(undo)) {
            record->~Stamp_undo_record();
            host_call<Table_id::AcroSupport, acrosupport_free>(record);
        }
    });
}

// Redo is possible on the same condition as undo: the first annotation is still a valid object.
std::int32_t stamp_can_redo(Undo undo)
{
    return stamp_can_undo(undo);
}

void stamp_undo_nothing() {}

// Ends the life of a record placed in a block of the viewer's memory; the block is freed apart.
struct Record_destroy {
    void operator()(Stamp_undo_record* record) const noexcept { record->~Stamp_undo_record(); }
};

const Undo_handler handler_table{
    undo_handler_size, "Stamper Undo Handler", stamp_can_undo,     stamp_undo,         stamp_can_redo,     stamp_redo,
    stamp_undo_title,  stamp_redo_title,       stamp_release_undo, stamp_undo_nothing, stamp_undo_nothing,
};

}  // namespace

const Undo_handler* stamp_undo_handler()
{
    return &handler_table;
}

void stamp_undo_key(Annot annotation, char (&key)[stamp_undo_key_size])
{
    std::snprintf(key, stamp_undo_key_size, "%08x%08x", static_cast<unsigned>(annotation.id),
                  static_cast<unsigned>(annotation.generation));
}

bool stamp_new_undo(Annot annotation, Page_view view, const Device_rect* rect, Stamp_kind kind,
                    const String_desc* contents)
{
    Host_memory_holder block;
    const auto allocate = [&] {
        block.reset(host_call<Table_id::AcroSupport, acrosupport_alloc>(sizeof(Stamp_undo_record)));
    };
    if (rect == nullptr || !host_guarded(allocate) || block.get() == nullptr) return false;
    // The record lives in the viewer's block until the viewer takes both; on every other way out it
    // is destroyed here, before its block is freed.
    std::unique_ptr<Stamp_undo_record, Record_destroy> record(new (block.get()) Stamp_undo_record{});
    record->annotation = annotation;
    record->page_view = view;
    record->rect = *rect;
    record->kind = kind;
    dsc_assign_w(&record->contents, contents);
    const bool filed = host_guarded([&] {
        record->page_index = host_call<Table_id::AcroView, acroview_page_index>(view);
        host_call<Table_id::PDModel, pdmodel_annot_rect>(annotation, &record->page_rect);
        Doc_view doc_view = host_call<Table_id::AcroView, acroview_view_of_page_view>(view);
        host_call<Table_id::AcroView, 497>(doc_view, &handler_table, record.get());
    });
    if (filed) {
        (void)record.release();
        (void)block.release();
    }
    return filed;
}

void stamp_add_with_undo(Page_view view, Device_rect* rect, Stamp_kind kind, const String_desc* contents)
{
    Host_text_holder undo_title;
    Host_text_holder redo_title;
    Doc_view doc_view = nullptr;
    bool group_open = false;
    host_guarded([&] {
        undo_title.reset(host_call<Table_id::ASExtra, asextra_new_text>());
        host_call<Table_id::ASExtra, asextra_set_text8>(undo_title.get(), "Undo", 0);
        redo_title.reset(host_call<Table_id::ASExtra, asextra_new_text>());
        host_call<Table_id::ASExtra, asextra_set_text8>(redo_title.get(), "Redo", 0);
        doc_view = host_call<Table_id::AcroView, acroview_view_of_page_view>(view);
        host_call<Table_id::AcroView, 504>(doc_view);
        group_open = true;
        const Annot annot = stamp_create_annotation(view, rect, kind, contents);
        if (host_call<Table_id::PDModel, pdmodel_annot_is_valid>(annot) != 0) {
            stamp_new_undo(annot, view, rect, kind, contents);
            // One stamp per activation: the viewer's default tool takes over again.
            host_call<Table_id::AcroView, acroview_set_active_tool>(host_call<Table_id::AcroView, 19>(), 1);
        }
    });
    // The group is closed on every way out, or the viewer would file every later step into it.
    if (group_open) {
        host_guarded([&] { host_call<Table_id::AcroView, 505>(doc_view, undo_title.get(), redo_title.get()); });
    }
}

void stamp_clear_undo_list(Doc_view view)
{
    host_guarded([&] { host_call<Table_id::AcroView, 502>(view); });
}

void stamp_undo_forget_map()
{
    Recreated_stamp_map = nullptr;
}
