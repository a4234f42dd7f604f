// The start-up baseline of bench_proof_check: a program that links only the PDF library the stand-in
// viewer is built on, makes an empty document and ends. Whatever `lumora-host run` on an empty
// script takes beyond this is our own start-up (the host, the platform library, the plug-in).
#include <qpdf/QPDF.hh>

int main()
{
    QPDF pdf;
    pdf.emptyPDF();
    return pdf.getAllPages().empty() ? 0 : 1;
}
