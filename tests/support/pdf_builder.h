// Small PDF documents for the tests of the stand-in viewer and the plug-in, built with qpdf, and the
// checks made on the documents the viewer saves. Header-only: only tests that link qpdf include it.
#ifndef LUMORA_TESTS_SUPPORT_PDF_BUILDER_H
#define LUMORA_TESTS_SUPPORT_PDF_BUILDER_H

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sstream>
#include <string>
#include <vector>

namespace pdf_builder {

// One page's annotations, each given by the entries of its dictionary beyond /Type and /Rect, as PDF
// source text ("/Subtype /Stamp /Name /Kelm_Lumora_Accept").
using Page_annots = std::vector<std::string>;

inline constexpr double page_width = 595;
inline constexpr double page_height = 842;

// Writes a document of one A4 page per entry of `pages`. Annotation i of a page gets the rectangle
// [20i 10 20i+10 20], so that each lies apart from the others.
inline void write(const std::string& path, const std::vector<Page_annots>& pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (const auto& annots : pages) {
        auto page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> >>"));
        if (!annots.empty()) {
            auto list = QPDFObjectHandle::newArray();
            int i = 0;
            for (const auto& entries : annots) {
                std::string left = std::to_string(20 * i);
                std::string right = std::to_string(20 * i + 10);
                ++i;
                list.appendItem(pdf.makeIndirectObject(QPDFObjectHandle::parse(
                    "<< /Type /Annot /Rect [" + left + " 10 " + right + " 20] " + entries + " >>")));
            }
            page.replaceKey("/Annots", list);
        }
        helper.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

// What `qpdf --check` says of the file: its exit code (0: no errors or warnings) and its report.
struct Check_result {
    int exit_code;
    std::string report;
};
inline Check_result check(const std::string& path)
{
    std::ostringstream out;
    std::ostringstream err;
    auto logger = QPDFLogger::create();
    logger->setOutputStreams(&out, &err);
    QPDFJob job;
    job.setLogger(logger);
    const char* argv[] = {"qpdf", "--check", path.c_str(), nullptr};
    try {
        job.initializeFromArgv(argv);
        job.run();
    } catch (const std::exception& e) {
        return {QPDFJob::EXIT_ERROR, e.what()};
    }
    return {job.getExitCode(), out.str() + err.str()};
}

// The annotation dictionaries of page `index` (0-based) of a document read back.
inline std::vector<QPDFObjectHandle> annotations(QPDF& pdf, std::size_t index)
{
    std::vector<QPDFObjectHandle> out;
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (index >= pages.size()) return out;
    auto annots = pages[index].getObjectHandle().getKey("/Annots");
    if (annots.isArray()) {
        for (auto& annot : annots.aitems()) {
            if (annot.isDictionary()) out.push_back(annot);
        }
    }
    return out;
}

// A number object's value, integer or real.
inline double number(QPDFObjectHandle value)
{
    return value.getNumericValue();
}

}  // namespace pdf_builder

#endif  // LUMORA_TESTS_SUPPORT_PDF_BUILDER_H
