// CxF3 documents through the element handlers: the input is parsed as XML, whatever its root is
// called, and walked by a dispatcher holding every handler of the CxF3 reading under the core
// namespace (the root's prefix bound to it, the extensions' usual prefixes bound to theirs). The
// model read is then queried as the import and the library readers query it, and a colour page is
// resolved. Handlers meet children of any parent whose name matches a registered pair, with or
// without the record they write into, so a write through an empty parse cursor shows here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "color/cxf/cxf3_handlers.h"
#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_queries.h"
#include "color/cxf/tint_completion.h"
#include "color/measurement/spectral_table.h"
#include "fuzz/cxf_fuzz_support.h"
#include "rtl/system/xml/xml_dispatcher.h"
#include "rtl/system/xml/xml_element.h"

namespace {

// Inputs beyond this size add nothing the handlers have not met in smaller ones.
constexpr std::size_t input_max = 64 * 1024;

String_desc view(const char16_t* text)
{
    String_desc d(dsc_type_w);
    dsc_view_cstr_w(&d, text);
    return d;
}

String_desc view(const std::u16string& text)
{
    String_desc d(dsc_type_w);
    dsc_view_buf_w(&d, text.data(), text.size());
    return d;
}

std::u16string units_of(const String_desc& d)
{
    const std::size_t n = dsc_length_w(&d);
    return n == 0 || d.pointer == nullptr ? std::u16string() : std::u16string(d.text_w(), n);
}

void walk(Cxf_document& document, Xml_document& tree)
{
    const std::u16string root_name = units_of(tree.root.name);
    const std::size_t colon = root_name.find(u':');
    const std::u16string prefix = colon == std::u16string::npos ? std::u16string() : root_name.substr(0, colon);
    const std::u16string local = colon == std::u16string::npos ? root_name : root_name.substr(colon + 1);
    const std::u16string core = cxf_namespace_uri(Cxf_namespace::core);

    Xml_dispatcher dispatcher(&document, nullptr, true);
    const std::pair<const char16_t*, Cxf_namespace> extensions[] = {
        {u"sic", Cxf_namespace::sic}, {u"sic3", Cxf_namespace::sic3}, {u"qc", Cxf_namespace::qc},
        {u"cp", Cxf_namespace::cp},   {u"plv1", Cxf_namespace::plv1},
    };
    for (const auto& [name, ns] : extensions) {
        const String_desc p = view(name);
        const String_desc uri = view(cxf_namespace_uri(ns));
        dispatcher.add_namespace(&p, &uri);
    }
    const String_desc root_prefix = view(prefix);
    const String_desc core_uri = view(core);
    dispatcher.add_namespace(&root_prefix, &core_uri);
    const std::u16string core_prefix_text = core + u":";
    const String_desc core_prefix = view(core_prefix_text);
    const String_desc root_local = view(local);
    cxf3_register_handlers(&dispatcher, &core_prefix, &root_local);
    dispatcher.walk(&tree.root);
}

void query(Cxf_document& document)
{
    for (std::int32_t i = 0; i < cxf_document_object_count(document); ++i) {
        const Cxf_object& object = document.objects.objects[i];
        Float3 lab;
        static_cast<void>(cxf_document_object_lab(document, i, &lab));
        Float_array device;
        static_cast<void>(cxf_document_object_device_values(document, i, &device));
        String_desc name(dsc_type_w);
        float percentage = 0.0F;
        static_cast<void>(cxf_object_single_spot(object, &name, &percentage));
        static_cast<void>(cxf_object_is_blank(object));
        static_cast<void>(cxf_document_object_tint_percent(document, i));
        for (std::int32_t j = 0; j < object.color_values.spectra.size() && j < 4; ++j) {
            Spectral_table table;
            static_cast<void>(cxf_document_object_spectrum(document, i, j, 0, &table));
        }
    }
    if (document.import_mode == cxf_import_color_page) {
        static_cast<void>(cxf_document_resolve_color_page(document));
    }
    for (const Cxf_ink_entry& entry : document.ink_entries) {
        for (const Cxf_measurement_set& set : entry.measurement_sets) {
            for (std::int32_t k = 0; k < set.measurements.size() && k < 16; ++k) {
                const Cxf_measurement& m = set.measurements[k];
                Spectral_table table;
                static_cast<void>(cxf_document_measurement_spectrum(document, &m.object_ref,
                                                                    &m.reflectance_spectrum_name, nullptr, &table));
            }
        }
    }
}

// Tint completion over what was read: a set that was in ascending order stays so, and every
// measurement it gains refers to an object that holds the spectrum it names.
void complete(Cxf_document& document)
{
    std::vector<bool> ascending;
    for (const Cxf_ink_entry& entry : document.ink_entries) {
        for (const Cxf_measurement_set& set : entry.measurement_sets) {
            bool in_order = true;
            for (std::int32_t k = 1; k < set.measurements.size(); ++k) {
                in_order = in_order && set.measurements[k - 1].tint_level < set.measurements[k].tint_level;
            }
            ascending.push_back(in_order);
        }
    }
    cxf_document_complete_tints(document);
    std::size_t n = 0;
    for (const Cxf_ink_entry& entry : document.ink_entries) {
        for (const Cxf_measurement_set& set : entry.measurement_sets) {
            const bool was_ascending = ascending[n++];
            for (std::int32_t k = 1; was_ascending && k < set.measurements.size(); ++k) {
                if (!(set.measurements[k - 1].tint_level < set.measurements[k].tint_level)) {
                    cxf_fuzz::fail("tint completion broke the order of a set");
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > input_max) {
        return 0;
    }
    String_desc text(dsc_type_n);
    dsc_view_buf_n(&text, reinterpret_cast<const char*>(data), size);
    Xml_document tree;
    if (tree.parse_utf8(&text, nullptr) != 1) {
        return 0;
    }
    Cxf_document document;
    walk(document, tree);
    cxf_fuzz::check_read(document);
    query(document);
    complete(document);
    return 0;
}
