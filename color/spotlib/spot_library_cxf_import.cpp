// CSpotcolorGradFileBase: CxF documents into the library: spot-ink characterisations (through the
// Cxf_spot_ink records of the CxF import), jobs of such records, live-colour objects, and the loads
// and the build from CxF streams that sit on top of them.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_import.h"
#include "color/cxf/cxf_queries.h"
#include "color/cxf/cxf_reading.h"
#include "color/cxf/cxf_spot_ink.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_library_text.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "color/spotlib/tint_batch_internal.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/string_desc.h"
#include "rtl/text/text_encoding.h"

namespace {

// The solid's slot of a characterisation.
constexpr std::int32_t solid_slot = cxf_slot_count - 1;
// The process inks BuildFromCxf leaves out of the ORDER count.
constexpr const char* process_names[] = {"Cyan", "Magenta", "Yellow", "Black"};

void set_lab(CSpotTint* entry, const Float3& lab) noexcept
{
    const float values[3] = {lab.x, lab.y, lab.z};
    entry->SetLab(values);
}

// The 8-bit descriptor as C text (it need not end in a zero byte).
std::string c_text(const String_desc& text)
{
    const std::size_t length = dsc_length_n(&text);
    return length == 0 ? std::string() : std::string(text.text_n(), length);
}

bool is_process_name(const String_desc& name)
{
    for (const char* process : process_names) {
        if (dsc_compare_nocase_cstr_n(&name, process) == 0) {
            return true;
        }
    }
    return false;
}

// The ink a characterisation goes into: the one its name matches, else a new ink with a 100 % entry
// appended. Its index.
std::int32_t ink_of_record(CSpotcolorGradFileBase& library, const Cxf_spot_ink& record)
{
    // The name as the library's 8-bit names come: through the ANSI code page, then read back as UTF-8
    // when it is valid UTF-8.
    String_desc ansi(dsc_type_n);
    static_cast<void>(dsc_init_encode_ansi_n(&ansi, &record.name));
    String_desc lookup(dsc_type_w);
    static_cast<void>(dsc_decode_utf8_or_ansi_w(&lookup, &ansi));

    std::int32_t found = library.FindSpotIndex(&lookup);
    // A name the code page cannot hold is looked up with question marks but appended as it is: look
    // for it as appended too, so importing it again finds the ink instead of adding a second one.
    if (found < 0 && std::u16string_view(lookup.text_w(), dsc_length_w(&lookup)) !=
                         std::u16string_view(record.name.text_w(), dsc_length_w(&record.name))) {
        found = library.FindSpotIndex(&record.name);
    }
    if (found >= 0) {
        return found;
    }
    static_cast<void>(library.AppendSpotWithTint(&record.name, slib_full_tint, nullptr));
    return library.spots.size() - 1;
}

// The import of one characterisation into ink `ink`: steps shared by ImportSpotInk, ImportCxfJob and
// ImportCxfDocument.
void import_record(CSpotcolorGradFileBase& library, const Cxf_spot_ink& record, std::int32_t ink)
{
    CSpotInk* spot = library.spots.element(ink);
    if (record.selection_mode >= 1 && record.selected == 0) {
        set_lab(spot->NewTint(record.tint_levels[solid_slot]), record.lab_substrate[solid_slot]);
        return;
    }
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        if (record.on_substrate[i]) {
            CSpotTint* entry = spot->NewTint(record.tint_levels[i]);
            set_lab(entry, record.lab_substrate[i]);
            entry->Spectral() = record.spectra_substrate[i];
        }
    }
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        if (record.over_black[i]) {
            CSpotTint* entry = spot->NewTintSecondRamp(record.tint_levels[i]);
            set_lab(entry, record.lab_black[i]);
            entry->Spectral() = record.spectra_black[i];
        }
    }
    // The opacity compares each patch over black with the same patch on the substrate, against the
    // black and the paper measured alone: without the paper over black there is nothing to compare.
    if (!record.over_black[0]) {
        return;
    }
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        if (record.on_substrate[i] && record.over_black[i]) {
            const float opacity = cxf_spot_ink_opacity(record, i, library.de_metric);
            spot->GetOrAddTint(record.tint_levels[i])->SetOpacity(opacity * 100.0F);
        }
    }
}

// The message of an ink the CxF import refused for its spectra (the message names the ink).
void append_refusal(String_desc* lines, Cond_value status, const String_desc& ink_name)
{
    String_desc text(dsc_type_w);
    fao_format_msg_w(&text, status, &ink_name);
    spotlib_detail::append_line(lines, text);
}

// The message of an ink whose import failed, after its name.
void append_failure(String_desc* lines, Cond_value status, const String_desc& ink_name)
{
    String_desc reason(dsc_type_w);
    fao_format_msg_w(&reason, status, &ink_name);
    String_desc text(dsc_type_w);
    fao_format_w(&text, u"spot ink \"!AS\": !AS", &ink_name, &reason);
    spotlib_detail::append_line(lines, text);
}

// What a document's import changed in the library, so that an import that fails half-way can be
// taken back whole: the inks it appended (all from `first_new` on) and a copy of every earlier ink as
// it was before the import first changed it. Only re-imported inks are copied.
class Import_undo {
public:
    explicit Import_undo(const Slib_ink_list& spots) : first_new_(spots.size()) {}

    // Before ink i changes.
    void keep(const Slib_ink_list& spots, std::int32_t i)
    {
        if (i < first_new_ && kept_indexes_.insert(i).second) {
            kept_.push_back({i, spots[i]});
        }
    }
    // The library's inks as they were before the import.
    void take_back(Slib_ink_list* spots)
    {
        for (Kept& k : kept_) {
            (*spots)[k.index] = k.ink;  // the same name: the index stays right
        }
        spots->remove_range(first_new_, spots->size() - first_new_);
    }

private:
    struct Kept {
        std::int32_t index;
        CSpotInk ink;
    };
    std::int32_t first_new_;
    std::vector<Kept> kept_;
    std::unordered_set<std::int32_t> kept_indexes_;
};

}  // namespace

Cond_value CSpotcolorGradFileBase::ImportCxfDocument(const Cxf_document& document, const String_desc* ink_name,
                                                     bool strict)
{
    const std::int32_t count = cxf_document_ink_entry_count(document);
    const bool rename = ink_name != nullptr && dsc_length_n(ink_name) != 0 && count == 1;
    Import_undo undo(spots);
    String_desc lines(dsc_type_w);  // the messages of this import, a line each
    Cond_value refused = 1;
    bool imported = false;
    for (std::int32_t i = 0; i < count; ++i) {
        Cxf_spot_ink record;
        const Cond_value status = cxf_document_import_spot_ink(document, i, 0, record, strict, false);
        // An ink whose spectra give no colour is left out, saying so, and the others are imported.
        if (cxf_ink_refused(status)) {
            append_refusal(&lines, status, record.name);
            refused = status;
            continue;
        }
        // Any other failure takes back what the import changed: the library is as it was before.
        if (!cond_ok(status)) {
            append_failure(&lines, status, document.ink_entries[i].spot_ink_name);
            undo.take_back(&spots);
            dsc_swap_w(&error_text, &lines);
            return status;
        }
        imported = true;
        // Entries numbered from 1 carry the single spectra of a multi-spectrum measurement.
        if (record.entry_number != 0) {
            continue;
        }
        if (rename) {
            static_cast<void>(dsc_decode_ansi_w(&record.name, ink_name));
        }
        const std::int32_t ink = ink_of_record(*this, record);
        undo.keep(spots, ink);
        import_record(*this, record, ink);
    }
    if (!imported && !cond_ok(refused)) {
        dsc_swap_w(&error_text, &lines);
        return refused;
    }
    if (!dsc_is_empty_w(&lines)) {
        spotlib_detail::append_line(&error_text, lines);
    }
    return 1;
}

Cond_value CSpotcolorGradFileBase::ImportSpotInk(const Cxf_spot_ink& record)
{
    import_record(*this, record, ink_of_record(*this, record));
    return 1;
}

Cond_value CSpotcolorGradFileBase::ImportCxfJob(const Cxf_job& job)
{
    for (std::int32_t i = 0; i < job.inks.size(); ++i) {
        import_record(*this, job.inks[i], ink_of_record(*this, job.inks[i]));
    }
    return 1;
}

Cond_value CSpotcolorGradFileBase::ImportLiveColors(const Cxf_document& document, const char* palette_id)
{
    const std::int32_t count = cxf_document_object_count(document);
    // The objects' entries wait beside the index of their ink and go into the ramps ink by ink once
    // every object is read: many objects of one name make a long ramp, which a sort builds where an
    // entry placed at a time would walk and shift the ramp.
    struct Pending {
        std::int32_t ink;
        CSpotTint entry;
    };
    std::vector<Pending> pending;
    pending.reserve(static_cast<std::size_t>(std::max(count, 0)));
    String_desc object_name(dsc_type_w);
    String_desc guid(dsc_type_w);
    for (std::int32_t i = 0; i < count; ++i) {
        ReportProgress(i, count);
        cxf_document_object_name(document, i, &object_name);
        std::int32_t ink = spots.find_nocase(slib_view(object_name));
        CSpotInk* spot = ink >= 0 ? spots.element(ink) : nullptr;
        if (spot == nullptr) {
            static_cast<void>(AppendSpotWithTint(&object_name, slib_full_tint, &spot));
            ink = spots.size() - 1;
        }
        spot->live = 1;
        dsc_assign_cstr_n(&spot->palette_id, palette_id == nullptr ? "" : palette_id);

        Float3 lab;
        std::int32_t rgb[3] = {};
        static_cast<void>(cxf_document_object_lab(document, i, &lab));
        static_cast<void>(cxf_document_object_srgb(document, i, rgb));
        CSpotTint& entry =
            pending.emplace_back(Pending{ink, CSpotTint(cxf_document_object_tint_percent(document, i))}).entry;
        set_lab(&entry, lab);
        const float rgb_values[3] = {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                                     static_cast<float>(rgb[2])};
        entry.SetRgb(rgb_values);
        cxf_document_object_guid(document, i, &guid);
        String_desc guid_ansi(dsc_type_n);
        static_cast<void>(dsc_init_encode_ansi_n(&guid_ansi, &guid));
        entry.SetName(&guid_ansi);
    }
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.ink < b.ink; });
    spotlib_detail::Tint_batch batch;
    for (std::size_t k = 0; k < pending.size(); ++k) {
        batch.add(pending[k].entry.GetTint())->Assign(pending[k].entry);
        if (k + 1 == pending.size() || pending[k + 1].ink != pending[k].ink) {
            batch.place_into(&spots[pending[k].ink].tints);
        }
    }
    return 1;
}

bool CSpotcolorGradFileBase::LoadCxfFile(const String_desc* path, bool strict)
{
    const String_desc source(*path);
    Cxf_document document;
    String_desc reason(dsc_type_w);
    Cxf_read_options options;
    options.error = &reason;
    const Cond_value read = cxf_document_read_file(document, &source, options);
    if (!cond_ok(read)) {
        // The parser's or the reading's message (with the line); else the file layer's status says why
        // there was no text; else the text was a document without colours.
        if (dsc_is_empty_w(&reason)) {
            if (read != 0) {
                fao_format_msg_w(&reason, read);
            } else {
                dsc_assign_cstr_w(&reason, u"the document holds no colours");
            }
        }
        fao_format_w(&error_text, u"file !AS: !AS", &source, &reason);
        return false;
    }
    if (!cond_ok(ImportCxfDocument(document, nullptr, strict))) {
        String_desc lines(dsc_type_w);
        dsc_swap_w(&lines, &error_text);
        fao_format_w(&error_text, u"file !AS: !AS", &source, &lines);
        return false;
    }
    return true;
}

bool CSpotcolorGradFileBase::LoadCxfBuffer(const String_desc* buffer, const String_desc* ink_name, bool strict)
{
    Cxf_document document;
    if (!cond_ok(cxf_document_read_buffer(document, buffer))) {
        return false;
    }
    return cond_ok(ImportCxfDocument(document, ink_name, strict));
}

Cond_value CSpotcolorGradFileBase::BuildFromCxf(const String_desc* key, std::span<const String_desc> names,
                                                std::span<const String_desc> buffers,
                                                std::span<const String_desc> colour_names)
{
    dsc_assign_w(&name, key);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        Cxf_document document;
        if (!cond_ok(cxf_document_read_buffer(document, &buffers[i]))) {
            return zazo_err_read_cxf_from_pdf;
        }
        const String_desc* override_name = i < names.size() ? &names[i] : nullptr;
        if (!cond_ok(ImportCxfDocument(document, override_name, true))) {
            return zazo_err_read_cxf_from_pdf;
        }
    }
    order_from_colour_names(colour_names);
    modified_ = 0;
    return 1;
}

void CSpotcolorGradFileBase::order_from_colour_names(std::span<const String_desc> colour_names)
{
    // ORDER counts the spots among the colour names from 1, or from 0 once a process ink precedes
    // them: the process inks print first and take no place of their own.
    std::int32_t first = -1;
    for (std::size_t j = 0; j < colour_names.size(); ++j) {
        if (is_process_name(colour_names[j])) {
            first = static_cast<std::int32_t>(j);
            break;
        }
    }
    std::int32_t process_seen = 0;
    for (std::size_t j = 0; j < colour_names.size(); ++j) {
        if (is_process_name(colour_names[j])) {
            ++process_seen;
            continue;
        }
        const std::string spot_name = c_text(colour_names[j]);
        CSpotInk* spot = nullptr;
        if (CSpotcolorGradFileBase* parent = Parent()) {
            spot = parent->FindSpot(spot_name.c_str(), false, nullptr);
        }
        if (spot == nullptr) {
            const std::int32_t found = find_index_n(spot_name.c_str());
            spot = found >= 0 ? spots.element(found) : nullptr;
        }
        if (spot != nullptr) {
            const auto order = static_cast<float>(static_cast<std::int32_t>(j) - process_seen - first);
            spot->GetOrAddTint(slib_full_tint)->SetOrder(order);
        }
    }
}
