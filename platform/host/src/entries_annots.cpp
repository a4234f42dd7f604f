// Annotations (PDModel): a page's annotations counted, handed out, created and removed; what is read
// of one beyond its dictionary (subtype, rectangle, title); and host times with their PDF date text
// (ASExtra), which annotations are stamped with.
#include "viewer_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

namespace host {

namespace {

// The annotation dictionary a handle stands for.
QPDFObjectHandle& annotation(Annot annot)
{
    auto& list = state().cos_objects;
    if (annot.id == 0 || annot.id > list.size() || !list[annot.id - 1u].isDictionary()) raise(error_bad_object);
    return list[annot.id - 1u];
}

std::int32_t model_annot_count(Page page)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(annotations(checked_page(page)).size(), 0x7FFFFFFF));
}

Annot model_annot(Page page, std::int32_t index)
{
    auto list = annotations(checked_page(page));
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) raise(error_out_of_range);
    auto obj = hand_out(list[static_cast<std::size_t>(index)]);
    return Annot{obj.id, obj.generation};
}

std::int32_t model_annot_valid(Annot annot)
{
    auto& list = state().cos_objects;
    if (annot.id == 0 || annot.id > list.size()) return 0;
    return list[annot.id - 1u].isDictionary() ? 1 : 0;
}

Cos_obj model_annot_dict(Annot annot)
{
    object_of(Cos_obj{annot.id, annot.generation});
    return Cos_obj{annot.id, annot.generation};
}

Atom model_subtype(Annot annot)
{
    auto subtype = annotation(annot).getKey("/Subtype");
    if (!subtype.isName()) raise(error_bad_object);
    return make_atom(subtype.getName().substr(1));
}

// Left, top, right, bottom with y upwards, whatever order the rectangle's corners were written in.
void model_rect(Annot annot, Fixed_rect* rect)
{
    if (rect == nullptr) raise(error_bad_parameter);
    auto value = annotation(annot).getKey("/Rect");
    if (!value.isRectangle()) raise(error_bad_object);
    *rect = page_space_rect(value.getArrayAsRectangle());
}

// The title's bytes as stored (a PDF text string); the length whole, the buffer cut to size - 1
// bytes and terminated. 0 without a title.
std::int32_t model_title(Annot annot, char* buffer, std::int32_t size)
{
    auto title = annotation(annot).getKey("/T");
    if (!title.isString()) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return 0;
    }
    const std::string bytes = title.getStringValue();
    if (bytes.size() > 0x7FFFFFFF) raise(error_out_of_range);
    if (buffer != nullptr && size > 0) {
        const std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, bytes.data(), count);
        buffer[count] = '\0';
    }
    return static_cast<std::int32_t>(bytes.size());
}


// Where `after` puts a new annotation: -2 at the end, -1 before the first, i after annotation i.
// Positions count annotation dictionaries; answered as a position in the raw /Annots array.
int insert_position(QPDFObjectHandle annots, std::int32_t after)
{
    const int size = annots.getArrayNItems();
    if (after == -2) return size;
    if (after < -1) raise(error_bad_parameter);
    int seen = -1;
    for (int i = 0; i < size; ++i) {
        if (!annots.getArrayItem(i).isDictionary()) continue;
        if (++seen == after) return i + 1;
    }
    if (after == -1) return 0;
    raise(error_out_of_range);
}

// The raw /Annots position of annotation dictionary `index`, or -1.
int raw_position(QPDFObjectHandle annots, std::int32_t index)
{
    if (index < 0) return -1;
    int seen = -1;
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
        if (annots.getArrayItem(i).isDictionary() && ++seen == index) return i;
    }
    return -1;
}

// A new annotation of the subtype with its rectangle, made an indirect object of the page's document
// and put into the page's /Annots.
Annot model_new_annot(Page page, std::int32_t after, Atom subtype, const Fixed_rect* rect)
{
    auto& object = checked_page(page);
    if (rect == nullptr) raise(error_bad_parameter);
    const std::string& type = atom_text(subtype);
    auto& pdf = *object.doc->pdf;
    auto page_object = page_dict(object);
    auto annots = page_object.getKey("/Annots");
    if (!annots.isArray()) {
        annots = QPDFObjectHandle::newArray();
        page_object.replaceKey("/Annots", annots);
    }
    int position = insert_position(annots, after);
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/" + type));
    // PDF rectangles are two corners; written lower-left first whichever way the edges came.
    dict.replaceKey("/Rect", QPDFObjectHandle::newArray({fixed_number(std::min(rect->left, rect->right)),
                                                         fixed_number(std::min(rect->bottom, rect->top)),
                                                         fixed_number(std::max(rect->left, rect->right)),
                                                         fixed_number(std::max(rect->bottom, rect->top))}));
    auto annot = pdf.makeIndirectObject(dict);
    annots.insertItem(position, annot);
    object.doc->dirty = true;
    Cos_obj handle = hand_out(annot);
    return Annot{handle.id, handle.generation};
}

void model_remove_annot(Page page, std::int32_t index)
{
    auto& object = checked_page(page);
    auto annots = page_dict(object).getKey("/Annots");
    int position = annots.isArray() ? raw_position(annots, index) : -1;
    if (position < 0) raise(error_out_of_range);
    annots.eraseItem(position);
    object.doc->dirty = true;
}

// The index of the annotation on the page, -1 when it is not there. Handles of the same annotation
// differ from call to call: they are compared by the object they stand for.
std::int32_t model_annot_index(Page page, Annot annot)
{
    auto& object = checked_page(page);
    auto& list = state().cos_objects;
    if (annot.id == 0 || annot.id > list.size()) return -1;
    auto wanted = list[annot.id - 1u];
    auto page_annots = annotations(object);
    for (std::size_t i = 0;
         i < page_annots.size() && i < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()); ++i) {
        if (page_annots[i].isSameObjectAs(wanted)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// ---- Host times.
Time_object& checked_time(Host_time time)
{
    return find_owned(state().times, time);
}

Host_time time_new()
{
    auto& s = state();
    s.times.push_back(std::make_unique<Time_object>());
    return s.times.back().get();
}

void time_set_now(Host_time time)
{
    auto& s = state();
    checked_time(time).seconds = s.fixed_now != 0 ? s.fixed_now : static_cast<std::int64_t>(std::time(nullptr));
}

// The time as text in a block of the viewer's memory (freed with AcroSupport 3). Form 1 is the PDF
// date of ISO 32000-1 7.9.4 in local time, always with its offset written out:
// "D:YYYYMMDDHHmmSS+HH'mm'", 23 characters.
char* time_text(Host_time time, std::int32_t form)
{
    const auto& object = checked_time(time);
    if (form != 1) raise(error_bad_parameter);
    auto seconds = static_cast<std::time_t>(object.seconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) raise(error_out_of_range);
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    int length = std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", local.tm_year + 1900,
                               local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign,
                               offset / 60, offset % 60);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) raise(error_out_of_range);
    return state().blocks.copy_text(std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace

void serve_annot_entries()
{
    serve<Table_id::PDModel, 15>(model_annot_valid);
    serve<Table_id::PDModel, 16>(model_subtype);
    serve<Table_id::PDModel, 17>(model_rect);
    serve<Table_id::PDModel, 22>(model_title);
    serve<Table_id::PDModel, 26>(model_annot_dict);
    serve<Table_id::PDModel, 152>(model_annot);
    serve<Table_id::PDModel, 153>(model_new_annot);
    serve<Table_id::PDModel, 155>(model_remove_annot);
    serve<Table_id::PDModel, 156>(model_annot_index);
    serve<Table_id::PDModel, 157>(model_annot_count);
    serve<Table_id::ASExtra, 98>(time_new);
    serve<Table_id::ASExtra, 108>(time_set_now);
    serve<Table_id::ASExtra, 118>(time_text);
}

}  // namespace host
