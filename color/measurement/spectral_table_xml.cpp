// The XML form of a spectral table: attributes "N", "First" and "Step" and the samples as text.
#include <span>
#include <utility>

#include "color/measurement/spectral_table.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/fao_format.h"

namespace {

struct Attribute_names {
    String_desc n{dsc_type_w};
    String_desc first{dsc_type_w};
    String_desc step{dsc_type_w};
    Attribute_names()
    {
        dsc_view_cstr_w(&n, u"N");
        dsc_view_cstr_w(&first, u"First");
        dsc_view_cstr_w(&step, u"Step");
    }
};

}  // namespace

void Spectral_table::read_xml(const Xml_element* element, bool* refused)
{
    const Attribute_names names;
    std::int32_t n = 0;
    float first = 0.0F;
    float step = 0.0F;
    bool refused_here = false;
    (void)element->get_attribute_int(&names.n, &n);
    (void)element->get_attribute_real(&names.first, &first, &refused_here);
    (void)element->get_attribute_real(&names.step, &step, &refused_here);
    // The samples are read only for a sampling that holds.
    std::int32_t count = 0;
    if (!refused_here && n > 0 && first > 0.0F && step > 0.0F) {
        (void)element->get_text_reals(nullptr, &count, &refused_here);
    }
    if (refused_here && refused != nullptr) {
        *refused = true;
    }
    if (refused_here || n <= 0 || !(first > 0.0F) || !(step > 0.0F)) {
        return;
    }
    const std::int32_t rows = count / n;

    // The numbers are read into a table of their own, so a failure leaves this one as it was; the text
    // holds them all, so the block is never larger than the input.
    Spectral_table read;
    if (read.init(n, first, step, rows) == 0) {
        return;
    }
    if (rows > 0) {
        std::int32_t capacity = rows * n;
        // A partial last row does not fit: the status that says so is expected.
        (void)element->get_text_reals(read.data_.get(), &capacity, nullptr);
        read.rows_ = rows;
    }
    adopt(std::move(read.data_), read.samples_, read.first_, read.step_, read.rows_, read.capacity_);
}

Cond_value Spectral_table::write_xml(Xml_element* element) const
{
    const Attribute_names names;
    String_desc value(dsc_type_w);
    element->add_attribute_int(&names.n, samples_);
    fao_format_w(&value, u"!F", first_);
    element->add_attribute(&names.first, &value);
    fao_format_w(&value, u"!F", step_);
    element->add_attribute(&names.step, &value);
    const std::span<const float> values(data_.get(),
                                        static_cast<std::size_t>(rows_) * static_cast<std::size_t>(samples_));
    return element->set_text_floats(values);
}
