// Helpers of the CxF model's tests: reading a CxF3 text through a dispatcher filled from the
// handler table (as the reading driver fills it), and texts back as strings.
#ifndef LUMORA_COLOR_CXF_TESTS_CXF_TEST_SUPPORT_H
#define LUMORA_COLOR_CXF_TESTS_CXF_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "color/cxf/cxf3_handlers.h"
#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_reading.h"
#include "color/measurement/spectral_table.h"
#include "rtl/system/xml/xml_dispatcher.h"
#include "rtl/system/xml/xml_element.h"
#include "tests/support/desc_literals.h"
#include "tests/support/source_tree.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace cxf_test {

// Namespace declarations for test documents.
inline const std::string core_ns = "http://colorexchangeformat.com/CxF3-core";
inline const std::string sic_ns = "http://colorexchangeformat.com/CxF3-SpotInkCharacterisation";
inline const std::string sic3_ns = "http://colorexchangeformat.com/CxF3-SpotInkCharacterisationV3";
inline const std::string qc_ns = "http://colorexchangeformat.com/CxF3-qualitycontrol";
inline const std::string cp_ns = "http://colorexchangeformat.com/CxF3-colorpage";
inline const std::string plv1_ns = "http://colorexchangeformat.com/CxF3-PantoneLive_V1";
// The namespace of CxF 2 documents.
inline const std::string cxf2_ns = "http://colorexchangeformat.com/v2";

// The path of a CxF document kept in the fixtures folder beside the tests.
inline String_desc fixture_path(const std::string& name)
{
    return text_test::owned_w(text_test::wide_path(test_support::source_path("color/cxf/tests/fixtures/" + name)));
}

// The text of a 16-bit descriptor, narrowed for comparisons with literals.
inline std::string s(const String_desc& d)
{
    return text_test::narrow(text_test::str_w(d));
}

// The UTF-8 text read as a CxF document of any generation (cxf_document_read_buffer).
inline Cond_value read_buffer(Cxf_document& document, std::string_view xml, const Cxf_read_options& options = {})
{
    const String_desc bytes = text_test::view_n(xml);
    return cxf_document_read_buffer(document, &bytes, options);
}

// Parses the UTF-8 text and walks its root with every registered handler: the root's prefix is
// bound to the core URI and the core names registered under it, as the reading driver does for a
// CxF3 document. "" on success, else the parser's message.
inline std::string walk_cxf3(Cxf_document& document, std::string_view xml)
{
    Xml_document tree;
    const String_desc bytes = text_test::owned_n(xml);
    String_desc error(dsc_type_w);
    if (tree.parse_utf8(&bytes, &error) != 1) {
        const std::string message = s(error);
        return message.empty() ? "parse failed" : message;
    }
    const std::u16string root_name = text_test::str_w(tree.root.name);
    const std::size_t colon = root_name.find(u':');
    const text_test::W prefix(colon == std::u16string::npos ? std::u16string() : root_name.substr(0, colon));
    const text_test::W local(colon == std::u16string::npos ? root_name : root_name.substr(colon + 1));
    const std::u16string core = cxf_namespace_uri(Cxf_namespace::core);
    const text_test::W core_uri(core);
    const text_test::W core_prefix(core + u":");

    Xml_dispatcher dispatcher(&document, nullptr, true);
    dispatcher.add_namespace(&prefix, &core_uri);
    cxf3_register_handlers(&dispatcher, &core_prefix, &local);
    dispatcher.walk(&tree.root);
    return "";
}

// A CxF3 document (core as default namespace, the extensions under sic, sic3, qc, cp and plv1)
// whose Resources hold the given text and whose CustomResources hold the other.
inline std::string cxf3(std::string_view resources, std::string_view custom = {})
{
    std::string xml = "<CxF xmlns=\"" + core_ns + "\" xmlns:sic=\"" + sic_ns + "\" xmlns:sic3=\"" + sic3_ns +
                      "\" xmlns:qc=\"" + qc_ns + "\" xmlns:cp=\"" + cp_ns + "\" xmlns:plv1=\"" + plv1_ns + "\">";
    xml += "<Resources>";
    xml += resources;
    xml += "</Resources>";
    if (!custom.empty()) {
        xml += "<CustomResources>";
        xml += custom;
        xml += "</CustomResources>";
    }
    xml += "</CxF>";
    return xml;
}

// One Object with the given attributes text and content, in a document of its own.
inline std::string one_object(std::string_view content,
                              std::string_view attributes = "ObjectType=\"Standard\" Id=\"o1\"")
{
    std::string objects = "<ObjectCollection><Object ";
    objects += attributes;
    objects += ">";
    objects += content;
    objects += "</Object></ObjectCollection>";
    return cxf3(objects);
}

// A one-row spectrum of the samples from `first` nm in steps of `step` nm.
inline Spectral_table spectrum(float first, float step, const std::vector<float>& samples)
{
    Spectral_table table;
    if (table.init(static_cast<std::int32_t>(samples.size()), first, step, 1) != 1) {
        return table;
    }
    for (std::size_t j = 0; j < samples.size(); ++j) {
        table.set_value(0, static_cast<std::int32_t>(j), samples[j]);
    }
    return table;
}

// A reflectance of 31 samples, 400 to 700 nm: low in the middle of the range, high at its ends, as a
// magenta ink prints; `depth` (0..1) darkens the middle.
inline Spectral_table magenta_spectrum(float depth)
{
    std::vector<float> samples;
    for (int j = 0; j < 31; ++j) {
        const float middle = 1.0F - static_cast<float>((j - 15) * (j - 15)) / 225.0F;
        samples.push_back(0.9F - 0.8F * depth * middle);
    }
    return spectrum(400.0F, 10.0F, samples);
}

}  // namespace cxf_test

#endif  // LUMORA_COLOR_CXF_TESTS_CXF_TEST_SUPPORT_H
