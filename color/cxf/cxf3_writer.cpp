/*
 * Turns the spot inks of a job into CxF3 XML, as one shared document or as one document per ink,
 * and saves it, converts it to text or builds it under an element of the caller. The entry points
 * fill a Cxf_write_request and end in cxf_write, which checks the spectra of the whole job before
 * it builds anything. For each document it then picks a lead ink, lays the skeleton and lets
 * write_ink add the elements of each ink. These steps share a Document: pointers into the tree,
 * the creation date and the ColorSpecification ids written so far. So start_document has to run
 * before write_ink, and the output follows the last ink.
 */
#include "color/cxf/cxf3_writer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "color/cxf/cxf3_handlers.h"
#include "color/cxf/cxf3_writer_elements.h"
#include "color/cxf/cxf3_writer_ids.h"
#include "color/cxf/cxf3_writer_internal.h"
#include "color/cxf/cxf_spot_ink_ops.h"
#include "color/cxf/cxf_tool_settings.h"
#include "color/colorimetry/delta_e_metrics.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

using cxf_xml::add;
using cxf_xml::add_bare;
using cxf_xml::add_tag;
using cxf_xml::empty;
using cxf_xml::set;

namespace {

constexpr char16_t schema_instance_uri[] = u"http://www.w3.org/2001/XMLSchema-instance";
constexpr char16_t core_schema_file[] = u"CxF3_Core.xsd";

// Whether a CxF3 document can state the spectrum's wavelengths: WavelengthRange has whole numbers,
// a start from cxf_start_wl_min_nm to cxf_start_wl_max_nm and a positive step. A table without
// samples is not written, and passes.
bool writable_sampling(const Spectral_table& spectrum) noexcept
{
    if (spectrum.samples() <= 0) {
        return true;
    }
    const float first = spectrum.first();
    const float step = spectrum.step();
    const auto whole = [](float nm) { return std::fabs(nm - std::round(nm)) <= cxf_whole_nm_tolerance; };
    // The limits are tested on the rounded values, so a start of 379.9999 counts as 380 once it
    // passes as whole. A step of 0 is whole and finite too; only the last test refuses it, along
    // with negative steps.
    return std::isfinite(first) && std::isfinite(step) && whole(first) && whole(step) &&
           std::round(first) >= cxf_start_wl_min_nm && std::round(first) <= cxf_start_wl_max_nm &&
           std::round(step) >= 1.0F;
}

// Every spectrum the ink's objects would carry, its reference's included: a document that misstated
// them would be invalid, or would give other colours when read.
bool writable_spectra(const Cxf_spot_ink& ink, bool job_mode) noexcept
{
    if (ink.lab_only != 0) {
        return true;
    }
    // The conditions here mirror write_ink, which writes a reference only in job mode. A change to
    // what is written there needs the same change here.
    const Cxf_spot_ink* reference = job_mode ? cxf_spot_ink_first_reference(ink) : nullptr;
    for (std::int32_t j = 0; j < cxf_slot_count; ++j) {
        if (ink.on_substrate[j] && !writable_sampling(ink.spectra_substrate[j])) {
            return false;
        }
        if (ink.over_black[j] && !writable_sampling(ink.spectra_black[j])) {
            return false;
        }
        // A reference object is written only beside the ink's own patch on the substrate, so a
        // reference spectrum in a slot the ink does not fill is not tested.
        if (ink.on_substrate[j] && reference != nullptr && reference->on_substrate[j] &&
            !writable_sampling(reference->spectra_substrate[j])) {
            return false;
        }
    }
    return true;
}

bool any_on_substrate(const Cxf_spot_ink& ink) noexcept
{
    return cxf_spot_ink_substrate_mask(ink);
}

// Whether the ink is written at all, and may lead a shared document.
bool writable(const Cxf_spot_ink& ink, bool job_mode) noexcept
{
    // Outside job mode a Lab-only ink never qualifies; in job mode one filled slot on the
    // substrate is enough for it. An ink that is not Lab-only passes in both modes, whatever its
    // slots hold.
    return job_mode ? !(ink.lab_only != 0 && !any_on_substrate(ink)) : ink.lab_only == 0;
}

// Why a document is not produced.
enum class Skip : std::uint8_t { none, no_spectra, no_solid };

// The ink that leads document d, or the reason there is no document.
Skip choose_lead(const Cxf_job& job, bool shared, bool job_mode, std::int32_t d, std::int32_t* lead)
{
    const Cxf_spot_ink_list& inks = job.inks;
    // The first ink leads a shared document if it can; a separate document d belongs to ink d. The
    // caller asks for no shared document when the list is empty, so index 0 exists.
    std::int32_t chosen = shared ? 0 : d;
    if (!writable(inks[chosen], job_mode)) {
        // A separate document has no other ink to turn to; only a shared one searches on.
        if (!shared) {
            return Skip::no_spectra;
        }
        // The last ink is just the fallback of a search without a match, which is why it is tested
        // again after the loop. Outside job mode, with inks 0 and 1 Lab-only and ink 2 spectral,
        // the loop chooses 2.
        chosen = inks.last_index();
        for (std::int32_t i = 0; i < inks.size(); ++i) {
            if (writable(inks[i], job_mode)) {
                chosen = i;
                break;
            }
        }
        // Every ink is one that is not written: the document would hold nothing.
        if (!writable(inks[chosen], job_mode)) {
            return Skip::no_spectra;
        }
    }
    // Only the lead has to have its solid on the substrate; the other inks of a shared document
    // are written without this test.
    if (!job_mode && !inks[chosen].on_substrate[cxf_solid_slot]) {
        return Skip::no_solid;
    }
    *lead = chosen;
    return Skip::none;
}

// The folder and the file name joined with the folder's own separator: a POSIX folder ("/tmp/out")
// takes "/", a Windows one, and one without any separator, a backslash.
void join_in_folder(const String_desc* folder, const String_desc* name, String_desc* out)
{
    // A null folder leaves the head empty, so no separator is added and the path is joined from
    // the name alone.
    String_desc head(dsc_type_w);
    if (folder != nullptr) {
        dsc_assign_w(&head, folder);
    }
    const std::size_t length = dsc_length_w(&head);
    if (length > 0) {
        // A folder that already ends in a separator, or in a drive colon, is joined as it stands.
        const char16_t last = *dsc_unit_ptr_w(&head, length - 1);
        if (last != u'\\' && last != u'/' && last != u':') {
            char16_t separator = u'\\';
            // The scan runs from the end, so the last separator decides in a mixed path. In
            // "/tmp/out" it stops at index 4 and the head becomes "/tmp/out/"; "C:/a\b" gets a
            // backslash. The index is compared before it is decremented, which lets the unsigned
            // loop reach 0 and end there.
            for (std::size_t i = length; i-- > 0;) {
                const char16_t unit = *dsc_unit_ptr_w(&head, i);
                if (unit == u'/' || unit == u'\\') {
                    separator = unit;
                    break;
                }
            }
            const char16_t text[2] = {separator, u'\0'};
            dsc_append_cstr_w(&head, text);
        }
    }
    path_join(out, &head, name);
}

// The file name of an ink's document in the folder. The name comes from imported data: separators,
// drive colons and leading dots would put the file elsewhere, so they become '_'.
void folder_file_name(const String_desc* document_name, String_desc* out)
{
    dsc_assign_w(out, document_name);
    const std::size_t length = dsc_length_w(out);
    bool leading = true;
    for (std::size_t i = 0; i < length; ++i) {
        char16_t* unit = dsc_unit_ptr_w(out, i);
        // Read before the unit is overwritten: tested afterwards, the first dot would already be
        // '_' and would end the leading run, turning ".." into "_.". As it stands, "..\a.b"
        // becomes "___a.b", where the later dot survives. One unit replaces one unit, so the
        // length taken above stays right.
        const bool dot = *unit == u'.';
        if (*unit == u'\\' || *unit == u'/' || *unit == u':' || (leading && dot)) {
            *unit = u'_';
        }
        leading = leading && dot;
    }
}

void add_number_tag(Xml_element* file_information, const char16_t* name, std::uint32_t value)
{
    // Zero is expressed by leaving the tag out.
    if (value != 0) {
        String_desc text(dsc_type_w);
        fao_format_w(&text, u"!UL", value);
        add_tag(file_information, name, &text);
    }
}

void write_job_tags(Xml_element* file_information, const Cxf_job& job)
{
    if (!empty(&job.job_name)) {
        add_tag(file_information, cxf_tag_job, &job.job_name);
    }
    if (!empty(&job.icc_profile)) {
        add_tag(file_information, cxf_tag_icc_profile, &job.icc_profile);
    }
    add_number_tag(file_information, cxf_tag_icc_profile_enabled, job.icc_profile_enabled);
    add_number_tag(file_information, cxf_tag_hide_ignored_patches, job.hide_ignored_patches);
    add_number_tag(file_information, cxf_tag_media_relative, job.media_relative);
    // The two lists go together: unless the job has the default illuminants, both tags are
    // written, even if only one list differs.
    if (cxf_job_default_illuminants(job) == 0) {
        String_desc text(dsc_type_w);
        cxf_illuminant_list_text(&text, {job.reference_illuminants.begin(), job.reference_illuminants.end()});
        add_tag(file_information, cxf_tag_reference_illuminants, &text);
        cxf_illuminant_list_text(&text, {job.test_illuminants.begin(), job.test_illuminants.end()});
        add_tag(file_information, cxf_tag_test_illuminants, &text);
    }
}

// The parts of one document under construction.
struct Document {
    // None of these elements is owned here: they belong to the tree under the local root or the
    // caller's parent, and are null until start_document has run.
    Xml_element* root = nullptr;
    Xml_element* objects = nullptr;
    Xml_element* specs = nullptr;
    Xml_element* custom = nullptr;
    Xml_element* quality_control = nullptr;
    String_desc date{dsc_type_w};  // its creation date, also of objects without a measurement date
    Cxf_spec_id_list spec_ids;     // the ColorSpecification elements written into it
};

// Root, namespaces and the core structure; FileInformation from the leading ink.
void start_document(Document& doc, Xml_element* root, bool prefixed, const Cxf_job& job, const Cxf_spot_ink& lead,
                    bool job_mode)
{
    doc.root = root;
    String_desc text(dsc_type_w);
    dsc_view_cstr_w(&text, schema_instance_uri);
    set(root, u"xmlns:xsi", &text);
    // A prefixed document binds the core namespace to cc; any other makes it the default
    // namespace.
    dsc_view_cstr_w(&text, cxf_namespace_uri(Cxf_namespace::core));
    set(root, prefixed ? u"xmlns:cc" : u"xmlns", &text);
    dsc_view_cstr_w(&text, cxf_namespace_uri(Cxf_namespace::sic));
    set(root, u"xmlns:sic", &text);
    dsc_view_cstr_w(&text, cxf_namespace_uri(Cxf_namespace::qc));
    set(root, u"xmlns:qc", &text);
    // An xsi:schemaLocation value is a pair, the namespace URI and the schema's location,
    // separated by white space.
    String_desc location(dsc_type_w);
    dsc_assign_cstr_w(&location, cxf_namespace_uri(Cxf_namespace::core));
    dsc_append_cstr_w(&location, u" ");
    dsc_append_cstr_w(&location, core_schema_file);
    set(root, u"xsi:schemaLocation", &location);

    // The spelling has to follow the namespace declaration above: a cc: name needs xmlns:cc, a
    // bare one the default namespace.
    const char16_t* const file_information_name = prefixed ? u"cc:FileInformation" : u"FileInformation";
    Xml_element* file_information = add_bare(root, file_information_name);
    Xml_element* resources = add_bare(root, prefixed ? u"cc:Resources" : u"Resources");
    doc.objects = add(resources, u"ObjectCollection");
    doc.specs = add(resources, u"ColorSpecificationCollection");
    doc.custom = add_bare(root, prefixed ? u"cc:CustomResources" : u"CustomResources");
    doc.quality_control = add_bare(doc.custom, u"qc:QualityControl");

    cxf_creator_text(&text);
    add(file_information, u"Creator", &text);
    // Formatted once per document, so the objects that fall back on it all carry the same time as
    // FileInformation.
    xml_format_time_now(&doc.date);
    add(file_information, u"CreationDate", &doc.date);
    // Description and Comment come from the lead ink alone; those of the other inks in a shared
    // document are not written here.
    if (!empty(&lead.description)) {
        add(file_information, u"Description", &lead.description);
    }
    if (!empty(&lead.comment)) {
        add(file_information, u"Comment", &lead.comment);
    }
    if (job_mode) {
        write_job_tags(file_information, job);
    }
}

// An object's CreationDate: the measurement date as a date and time, else the document's date.
void object_date(const String_desc& date, const Document& doc, String_desc* out)
{
    cxf_xml::date_time_text(&date, &doc.date, out);
}

// One ink's objects, ColorSpecification elements, characterisation entry and quality-control sets.
void write_ink(Document& doc, const Cxf_spot_ink& ink, std::int32_t position, bool shared, bool job_mode)
{
    // Ids count from 1 while positions count from 0. The position is the ink's place in the job
    // even in a separate document, so the third ink of a job has n = 3 there too.
    const std::uint32_t n = static_cast<std::uint32_t>(position) + 1U;
    // Null outside job mode, which switches off every reference element below.
    const Cxf_spot_ink* reference = job_mode ? cxf_spot_ink_first_reference(ink) : nullptr;
    const String_desc* ink_name = shared ? &ink.document_name : &ink.name;
    const String_desc* base = shared ? &ink.document_name : nullptr;
    const bool lab_values = ink.lab_only != 0;

    String_desc spec_id(dsc_type_w);
    // The id may be one that an earlier ink of this document already brought in, hence the lookup
    // before the ColorSpecification is written further down.
    cxf_spot_ink_spec_id(doc.spec_ids, ink, shared ? 1 : 0, static_cast<std::uint32_t>(position), &spec_id);
    String_desc reference_spec_id(dsc_type_w);
    cxf_color_spec_id(n, shared, &reference_spec_id);

    std::int32_t metric = cie_metric_de2000;
    // Set again on failure, so DE2000 applies whatever the call may have left in metric.
    if (cie_metric_by_tolerance_key(&ink.tolerance_key, &metric) != 1) {
        metric = cie_metric_de2000;
    }

    // Cxf_object_fields takes pointers to these buffers and every slot refills them, so an object
    // has to be written before the next id or name is made.
    String_desc id(dsc_type_w);
    String_desc name(dsc_type_w);
    String_desc date(dsc_type_w);
    object_date(ink.measurement_date, doc, &date);
    String_desc reference_date(dsc_type_w);
    if (reference != nullptr) {
        object_date(reference->measurement_date, doc, &reference_date);
    }
    for (std::int32_t j = 0; j < cxf_slot_count; ++j) {
        const bool solid = j == cxf_solid_slot;
        if (ink.on_substrate[j]) {
            cxf_patch_object_id(true, j, shared, n, &id);
            cxf_patch_id(true, j, base, &name);
            // Declared outside the solid branch because fields.recipe points to it until
            // cxf_write_object has returned.
            Cxf_recipe recipe;
            Cxf_object_fields fields;
            fields.spec_id = &spec_id;
            fields.id = &id;
            fields.name = &name;
            // Either the spectrum or the Lab is given, never both; the other pointer stays null.
            fields.spectrum = lab_values ? nullptr : &ink.spectra_substrate[j];
            fields.lab = lab_values ? &ink.lab_substrate[j] : nullptr;
            fields.date = &date;
            fields.predicted = ink.halftone_predicted[j];
            // Measurement count, comment, brand owner and recipe belong to the ink as a whole, so
            // they are written once, with its solid.
            if (solid) {
                fields.measurement_count = ink.measurement_count;
                fields.comment = &ink.measurement_comment;
                fields.brand_owner = &ink.brand_owner;
                fields.brand_owner_contact = &ink.brand_owner_contact;
                // A copy, since the ink is const and the three fields set next take this
                // document's ColorSpecification id and the ink's substrate and process.
                recipe = ink.recipe;
                dsc_assign_w(&recipe.color_specification, &spec_id);
                dsc_assign_w(&recipe.substrate, &ink.substrate_type);
                dsc_assign_w(&recipe.process, &ink.print_process);
                fields.recipe = &recipe;
            }
            cxf_write_object(doc.objects, fields);

            if (reference != nullptr && reference->on_substrate[j]) {
                // Separate buffers, because id must keep the id of the ink's own object:
                // standard_ref points to it when the reference object is written.
                String_desc reference_id(dsc_type_w);
                String_desc reference_name(dsc_type_w);
                cxf_reference_patch_id(true, j, shared, n, &reference_id);
                cxf_reference_patch_name(true, j, &reference_name);
                Cxf_object_fields compared;
                compared.spec_id = &reference_spec_id;
                compared.id = &reference_id;
                compared.name = &reference_name;
                compared.spectrum = &reference->spectra_substrate[j];
                compared.date = &reference_date;
                if (solid) {
                    compared.measurement_count = reference->measurement_count;
                    compared.comment = &reference->measurement_comment;
                }
                compared.standard_ref = &id;
                compared.tolerance_key = &ink.tolerance_key;
                // Computed from the stored Lab values of both inks in this slot, not from the
                // spectra, with the metric that the ink's own tolerance key selects.
                compared.difference = cie_delta_e_by_metric(metric, ink.lab_substrate[j], reference->lab_substrate[j]);
                compared.lratio = 1.0F;
                cxf_write_object(doc.objects, compared);
            }
        }
        // Over black only the ink's own patch is written; the comparison with a reference exists
        // on the substrate alone.
        if (ink.over_black[j]) {
            cxf_patch_object_id(false, j, shared, n, &id);
            cxf_patch_id(false, j, base, &name);
            Cxf_object_fields fields;
            fields.spec_id = &spec_id;
            fields.id = &id;
            fields.name = &name;
            // A Lab-only ink keeps its Lab over black as it does on the substrate.
            fields.spectrum = lab_values ? nullptr : &ink.spectra_black[j];
            fields.lab = lab_values ? &ink.lab_black[j] : nullptr;
            fields.date = &date;
            cxf_write_object(doc.objects, fields);
        }
    }

    // Inks with the same id share one ColorSpecification: the first writes it, later ones find it
    // in the list and only refer to it.
    if (cxf_id_list_find(doc.spec_ids, &spec_id) < 0) {
        cxf_write_color_spec(doc.specs, ink, &spec_id);
        const std::int32_t at = doc.spec_ids.add(Cxf_spec_id{});
        // The list keeps the address of the ink. That holds because the Document lives for one
        // pass of the loop in cxf_write, while the job outlives the call.
        doc.spec_ids[at].ink = &ink;
        dsc_assign_w(&doc.spec_ids[at].id, &spec_id);
    }
    // The reference objects name this ColorSpecification: written with every reference, whether or not
    // the ink's own ColorSpecification was already there.
    if (reference != nullptr) {
        cxf_write_color_spec(doc.specs, *reference, &reference_spec_id);
    }

    Xml_element* entry = add_bare(doc.custom, u"sic:SpotInkCharacterisation");
    set(entry, u"SpotInkName", ink_name);
    set(entry, u"SubstrateName", &ink.substrate_name);
    set(entry, u"SubstrateType", &ink.substrate_type);
    // From here on an empty value leaves its attribute out; the three attributes above are set
    // whatever they hold.
    if (!empty(&ink.inventory_id)) {
        set(entry, u"InventoryID", &ink.inventory_id);
    }
    if (!empty(&ink.print_process)) {
        set(entry, u"PrintProcess", &ink.print_process);
    }
    if (!empty(&ink.surface_finish)) {
        set(entry, u"SurfaceFinish", &ink.surface_finish);
    }
    cxf_write_measurement_set(entry, shared, true, position, ink);
    cxf_write_measurement_set(entry, shared, false, position, ink);

    // A tolerance of exactly 0 stands for none, and no quality-control entry is written. Otherwise
    // each filled slot gets one, its id rebuilt with the same arguments as for the object above so
    // that the two match.
    if (ink.tolerance != 0.0F) {
        for (std::int32_t j = 0; j < cxf_slot_count; ++j) {
            if (ink.on_substrate[j]) {
                cxf_patch_object_id(true, j, shared, n, &id);
                cxf_write_qc(doc.quality_control, &spec_id, &id, ink_name, ink, j);
            }
            if (ink.over_black[j]) {
                cxf_patch_object_id(false, j, shared, n, &id);
                cxf_write_qc(doc.quality_control, &spec_id, &id, ink_name, ink, j);
            }
        }
    }
}

// Saves or converts a finished document that has no parent.
Cond_value output_document(const Xml_element& root, const Cxf_write_request& request, const Cxf_spot_ink& lead)
{
    // For a shared document the path is the file itself, and it goes before out_text when both are
    // given.
    if (request.shared && !empty(request.path)) {
        return root.save_file(request.path);
    }
    if (request.out_text != nullptr) {
        return root.to_text(request.out_text, !request.utf8, false);
    }
    // Only a separate document with a path gets here, since cxf_write refuses a request without a
    // destination. The path is then the folder, and the file is named after the ink's document
    // name.
    String_desc file_name(dsc_type_w);
    folder_file_name(&lead.document_name, &file_name);
    String_desc path(dsc_type_w);
    join_in_folder(request.path, &file_name, &path);
    return root.save_file(&path);
}

}  // namespace

Cond_value cxf_write(const Cxf_job& job, const Cxf_write_request& request)
{
    // One destination is enough: a text, a path or a parent element.
    if (request.out_text == nullptr && empty(request.path) && request.parent == nullptr) {
        return zazo_nameempty;
    }
    const Cxf_spot_ink_list& inks = job.inks;
    // Refused before anything is written, so that no document of the job is left half made.
    for (std::int32_t i = 0; i < inks.size(); ++i) {
        // One ink that cannot be stated refuses the whole job. The message is optional and names
        // that ink.
        if (!writable_spectra(inks[i], request.job_mode)) {
            if (request.message != nullptr) {
                fao_format_msg_w(request.message, zazo_cxf_wavelengths_unwritable, &inks[i].name);
            }
            return zazo_cxf_wavelengths_unwritable;
        }
    }
    // Stays 1 when a parent is given, because nothing is then saved or converted. As in every
    // condition value here, a set low bit means success.
    Cond_value result = 1;
    bool produced = false;
    bool solid_missing = false;
    // A shared request without inks makes no document, which keeps choose_lead from indexing an
    // empty list; the call then ends in zazo_cxf_no_spectral_data.
    const std::int32_t documents = request.shared ? (inks.size() > 0 ? 1 : 0) : inks.size();
    for (std::int32_t d = 0; d < documents; ++d) {
        std::int32_t lead = 0;
        const Skip skip = choose_lead(job, request.shared, request.job_mode, d, &lead);
        if (skip != Skip::none) {
            solid_missing = solid_missing || skip == Skip::no_solid;
            // A skipped ink does not stop the others. With one Lab-only ink, one without a solid
            // and one complete ink, separate documents outside job mode give one file and success.
            continue;
        }
        produced = true;

        Xml_element local_root;
        Xml_element* root = &local_root;
        const bool prefixed = !request.shared && request.parent == nullptr;
        // Under a parent, each document becomes a cc:CxF child of it and stays in the caller's
        // tree; local_root is then unused. Without one, the tree ends with this pass of the loop.
        if (request.parent != nullptr) {
            root = add_bare(request.parent, u"cc:CxF");
        } else {
            String_desc root_name(dsc_type_w);
            dsc_view_cstr_w(&root_name, prefixed ? u"cc:CxF" : u"CxF");
            local_root.set_name(&root_name);
        }
        // New for each document, so the ids written into one do not suppress a ColorSpecification
        // in the next.
        Document doc;
        start_document(doc, root, prefixed, job, inks[lead], request.job_mode);
        const std::int32_t first = request.shared ? 0 : d;
        const std::int32_t last = request.shared ? inks.last_index() : d;
        for (std::int32_t i = first; i <= last; ++i) {
            // The skipped ink still uses up its number: with the second of three inks Lab-only,
            // the others are written with n = 1 and n = 3.
            if (!request.job_mode && inks[i].lab_only != 0) {
                continue;
            }
            write_ink(doc, inks[i], i, request.shared, request.job_mode);
        }
        if (request.parent == nullptr) {
            result = output_document(local_root, request, inks[lead]);
            // The first failure ends the run and is returned; files saved for earlier inks stay on
            // disk.
            if ((result & 1U) == 0) {
                break;
            }
        }
    }
    // The skip reasons count only when no document came out at all. A missing solid is then
    // reported ahead of missing spectra.
    if (!produced) {
        return solid_missing ? zazo_cxf_no_solid_on_substrate : zazo_cxf_no_spectral_data;
    }
    return result;
}

// The path names the file when shared is set and the folder for the separate files otherwise; an
// empty one is refused with zazo_nameempty.
Cond_value cxf_write_job(const Cxf_job& job, const String_desc* path, bool shared)
{
    Cxf_write_request request;
    request.path = path;
    request.shared = shared;
    return cxf_write(job, request);
}

// Only builds the elements; saving or converting the tree is left to the caller.
Cond_value cxf_write_job_under(const Cxf_job& job, bool job_mode, Xml_element* parent)
{
    Cxf_write_request request;
    request.job_mode = job_mode;
    request.parent = parent;
    return cxf_write(job, request);
}

namespace {

// Wraps the ink in a job of its own, so that it passes the same checks and steps as a whole job.
// It sits at position 0 there, which gives it n = 1.
Cond_value write_single(const Cxf_spot_ink& ink, const Cxf_write_request& request)
{
    Cxf_job job;
    cxf_job_append_ink(job.inks, ink);
    return cxf_write(job, request);
}

}  // namespace

Cond_value cxf_write_spot_ink_file(const Cxf_spot_ink& ink, const String_desc* path, bool shared)
{
    Cxf_write_request request;
    request.path = path;
    request.shared = shared;
    return write_single(ink, request);
}

// With shared set, the root and its children carry no cc: prefix, and the ink goes by its document
// name.
Cond_value cxf_write_spot_ink_text(const Cxf_spot_ink& ink, String_desc* out_text, bool utf8)
{
    Cxf_write_request request;
    request.shared = true;
    request.out_text = out_text;
    request.utf8 = utf8;
    return write_single(ink, request);
}

Cond_value cxf_write_spot_ink_utf8(const Cxf_spot_ink& ink, String_desc* out_text, bool utf8)
{
    // Built as 16-bit text first and encoded afterwards. The caller's descriptor is replaced only
    // once both steps have succeeded, so a failure leaves it as it was.
    String_desc text(dsc_type_w);
    const Cond_value written = cxf_write_spot_ink_text(ink, &text, utf8);
    if ((written & 1U) == 0) {
        return written;
    }
    // A character beyond the 16-bit range is one 4-byte sequence, as in the files the writer saves.
    String_desc encoded(dsc_type_n);
    // The surrogate pair D83D DE00 (U+1F600), for example, becomes the four bytes F0 9F 98 80;
    // encoding each half by itself would give six bytes that are not valid UTF-8.
    if (dsc_encode_utf8_pairs_n(&encoded, &text) != 1) {
        return 0;
    }
    *out_text = std::move(encoded);
    return 1;
}
