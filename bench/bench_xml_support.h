// What the XML benchmarks share: CxF3 documents in the shape colour libraries are written in, and the
// bare Expat pass they are compared with, whose handlers only count, so that the difference to a
// reading is what the reading itself costs.
#ifndef LUMORA_BENCH_BENCH_XML_SUPPORT_H
#define LUMORA_BENCH_BENCH_XML_SUPPORT_H

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench_xml {

// The start of a CxF3 document up to its first object.
inline const std::string cxf3_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\">\r\n"
    "\t<cc:FileInformation>\r\n\t\t<cc:Creator>bench</cc:Creator>\r\n"
    "\t\t<cc:Description>Caf\xC3\xA9 &amp; colours</cc:Description>\r\n"
    "\t</cc:FileInformation>\r\n\t<cc:Resources>\r\n\t\t<cc:ObjectCollection>\r\n";

// The end of the document after its last object: the two ColorSpecification elements the objects use.
inline const std::string cxf3_tail =
    "\t\t</cc:ObjectCollection>\r\n\t\t<cc:ColorSpecificationCollection>\r\n"
    "\t\t\t<cc:ColorSpecification Id=\"CS1\"><cc:MeasurementSpec><cc:MeasurementType>Spectrum_Reflectance"
    "</cc:MeasurementType><cc:WavelengthRange StartWL=\"380\" Increment=\"10\"/></cc:MeasurementSpec>"
    "</cc:ColorSpecification>\r\n"
    "\t\t\t<cc:ColorSpecification Id=\"CS2\"><cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant>"
    "<cc:Observer>2_Degree</cc:Observer></cc:TristimulusSpec></cc:ColorSpecification>\r\n"
    "\t\t</cc:ColorSpecificationCollection>\r\n\t</cc:Resources>\r\n</cc:CxF>\r\n";

// Object i in its usual shape: a name, an id, a creation date, a reflectance spectrum of 36 values
// and a Lab colour of three elements.
inline std::string cxf3_object(std::size_t i)
{
    const std::string id = std::to_string(i);
    std::string xml = "\t\t\t<cc:Object ObjectType=\"Standard\" Name=\"Patch " + id + "\" Id=\"o" + id + "\">\r\n";
    xml += "\t\t\t\t<cc:CreationDate>2026-03-01T12:00:00+01:00</cc:CreationDate>\r\n";
    xml += "\t\t\t\t<cc:ColorValues>\r\n";
    xml += "\t\t\t\t\t<cc:ReflectanceSpectrum ColorSpecification=\"CS1\" StartWL=\"380\">";
    for (std::size_t s = 0; s < 36; ++s) {
        const std::size_t v = (i * 7 + s * 13) % 10000;
        xml += "0." + std::string(v < 1000 ? "0" : "") + std::to_string(v) + (s + 1 < 36 ? " " : "");
    }
    xml += "</cc:ReflectanceSpectrum>\r\n";
    xml += "\t\t\t\t\t<cc:ColorCIELab ColorSpecification=\"CS2\">\r\n";
    xml += "\t\t\t\t\t\t<cc:L>52.51</cc:L>\r\n\t\t\t\t\t\t<cc:A>-3.25</cc:A>\r\n\t\t\t\t\t\t<cc:B>17.75</cc:B>\r\n";
    xml += "\t\t\t\t\t</cc:ColorCIELab>\r\n\t\t\t\t</cc:ColorValues>\r\n\t\t\t</cc:Object>\r\n";
    return xml;
}

// A document of `objects` objects.
inline std::string cxf3_document_of(std::size_t objects)
{
    std::string xml = cxf3_head;
    for (std::size_t i = 0; i < objects; ++i) {
        xml += cxf3_object(i);
    }
    return xml + cxf3_tail;
}

// A document of about `bytes` bytes.
inline std::string cxf3_document_sized(std::size_t bytes)
{
    std::string xml = cxf3_head;
    xml.reserve(bytes + 4096);
    for (std::size_t i = 0; xml.size() + cxf3_tail.size() < bytes; ++i) {
        xml += cxf3_object(i);
    }
    return xml + cxf3_tail;
}

// What the counting handlers saw.
struct Expat_counts {
    std::int64_t elements = 0;
    std::int64_t text_bytes = 0;
};

inline void XMLCALL count_start(void* data, const XML_Char*, const XML_Char**)
{
    ++static_cast<Expat_counts*>(data)->elements;
}
inline void XMLCALL count_end(void*, const XML_Char*) {}
inline void XMLCALL count_text(void* data, const XML_Char*, int length)
{
    static_cast<Expat_counts*>(data)->text_bytes += length;
}

// One bare Expat pass over the bytes; false when Expat rejects them.
inline bool expat_count(const char* data, std::size_t size, Expat_counts& counts)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, count_start, count_end);
    XML_SetCharacterDataHandler(parser, count_text);
    const XML_Status status = XML_Parse(parser, data, static_cast<int>(size), XML_TRUE);
    XML_ParserFree(parser);
    return status == XML_STATUS_OK;
}

}  // namespace bench_xml

#endif  // LUMORA_BENCH_BENCH_XML_SUPPORT_H
