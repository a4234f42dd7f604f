/*
 * Keeps a table of per-channel values for every combination of full inks, derives default rows
 * from a short list of simple values, and converts the record to and from XML and report text.
 * Allocate sizes all three arrays together, and the filling methods then write simple_ and table_.
 * Whether a row is an exception is not stored with the row: IsException compares it with the
 * default computed from the current simple_, so changing simple_ changes the answer. The text
 * forms wrap the XML element forms, and Describe reads the same arrays for reports.
 */
#include "color/calib/nclr_ink_limit.h"

#include <bit>
#include <cmath>
#include <new>
#include <string>

#include "rtl/system/xml/xml_element.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

// The element, attribute and child names of the XML form.
struct Nclr_xml_names {
    String_desc element{dsc_type_w};
    String_desc channels{dsc_type_w};
    String_desc method{dsc_type_w};
    String_desc simple{dsc_type_w};
    String_desc complex{dsc_type_w};

    Nclr_xml_names()
    {
        dsc_view_cstr_w(&element, u"nClrInkLimit");
        dsc_view_cstr_w(&channels, u"channels");
        dsc_view_cstr_w(&method, u"method");
        dsc_view_cstr_w(&simple, u"simple");
        dsc_view_cstr_w(&complex, u"complex");
    }
};

// Reads exactly `count` finite numbers from the element's text.
bool read_floats(const Xml_element& element, float* out, std::int32_t count)
{
    // The count is passed in and compared again afterwards, so a text with fewer numbers than
    // expected is refused instead of leaving part of the array unset.
    std::int32_t found = count;
    if (element.get_text_floats(out, &found) != 1 || found != count) {
        return false;
    }
    for (std::int32_t k = 0; k < count; ++k) {
        if (!std::isfinite(out[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The member initializers have already made this an empty record, so the assignment has no old
// arrays to free.
CNClrInkLimit::CNClrInkLimit(CNClrInkLimit&& other) noexcept
{
    *this = std::move(other);
}

CNClrInkLimit& CNClrInkLimit::operator=(CNClrInkLimit&& other) noexcept
{
    // Without this test a self-move would reach Clear and lose the arrays.
    if (&other != this) {
        channels_ = other.channels_;
        method_ = other.method_;
        simple_ = std::move(other.simple_);
        table_ = std::move(other.table_);
        exceptions_ = std::move(other.exceptions_);
        // The moved-from pointers are already null, but the channel count is not. Clear sets it to
        // 0, so that the methods testing channels_ do not index null arrays.
        other.Clear();
    }
    return *this;
}

void CNClrInkLimit::Clear() noexcept
{
    simple_.reset();
    table_.reset();
    exceptions_.reset();
    channels_ = 0;
}

Cond_value CNClrInkLimit::Allocate(int n)
{
    Clear();
    if (n == 0) {
        return 1;
    }
    if (n < 0 || n > nclr_max_channels) {
        return zazo_vmgeterr;
    }
    // One row per subset of inks: n = 4 gives 16 rows of 4 floats. The bound on n above keeps this
    // shift small.
    const std::size_t rows = std::size_t{1} << n;
    const auto width = static_cast<std::size_t>(n);
    // The new arrays stay in locals until all three exist, so a partial failure frees them and
    // leaves the record empty as Clear made it. The floats are uninitialized, and callers must
    // fill both arrays before reading them.
    std::unique_ptr<float[]> simple(new (std::nothrow) float[width]);
    std::unique_ptr<float[]> table(new (std::nothrow) float[rows * width]);
    std::unique_ptr<std::int32_t[]> exceptions(new (std::nothrow) std::int32_t[rows]);
    if (!simple || !table || !exceptions) {
        return zazo_vmgeterr;
    }
    simple_ = std::move(simple);
    table_ = std::move(table);
    exceptions_ = std::move(exceptions);
    channels_ = static_cast<std::uint16_t>(n);
    return 1;
}

// values must not point into this record's own arrays, since Allocate frees them before the values
// are read.
Cond_value CNClrInkLimit::FillFromSimple(int n, const float* values)
{
    const Cond_value status = Allocate(n);
    if (!cond_ok(status)) {
        return status;
    }
    for (int i = 0; i < n; ++i) {
        simple_[static_cast<std::size_t>(i)] = values != nullptr ? values[i] : 1.0F;
    }
    // The rows come after the simple values because ResetCombination reads them. An empty record
    // still counts one combination, which ResetCombination ignores.
    for (std::uint32_t c = 0; c < CombinationCount(); ++c) {
        ResetCombination(c);
    }
    return 1;
}

Cond_value CNClrInkLimit::SetSimple(const float* values)
{
    // The order of the three passes matters: exceptions are judged against the old simple values,
    // which the second pass overwrites. With two channels and simple {1.0, 0.8}, row 3 holding
    // {0.8, 0.8} is a default and becomes {0.7, 0.7} when simple[1] changes to 0.7, while {0.8,
    // 0.6} is marked and stays.
    const std::uint32_t rows = CombinationCount();
    for (std::uint32_t c = 0; c < rows && channels_ != 0; ++c) {
        exceptions_[c] = IsException(c) ? 1 : 0;
    }
    for (int i = 0; i < channels_; ++i) {
        simple_[static_cast<std::size_t>(i)] = values != nullptr ? values[i] : 1.0F;
    }
    for (std::uint32_t c = 0; c < rows && channels_ != 0; ++c) {
        if (exceptions_[c] == 0) {
            ResetCombination(c);
        }
    }
    return 1;
}

float CNClrInkLimit::DefaultValue(std::uint32_t c, int channel) const noexcept
{
    // The last test also protects the index below: a channel present in c means at least one bit
    // is set, so popcount(c) - 1 cannot be negative.
    if (channel < 0 || channel >= channels_ || (c >> channel & 1U) == 0) {
        return 0.0F;
    }
    // For c = 5 (channels 0 and 2) two bits are set, so both channels get simple_[1].
    return simple_[static_cast<std::size_t>(std::popcount(c) - 1)];
}

void CNClrInkLimit::SetCombination(std::uint32_t c, const float* row) noexcept
{
    // row must hold one float per channel; it is read without a null test.
    if (channels_ == 0 || c >= CombinationCount()) {
        return;
    }
    float* target = table_.get() + std::size_t{c} * channels_;
    for (int i = 0; i < channels_; ++i) {
        target[i] = row[i];
    }
}

void CNClrInkLimit::ResetCombination(std::uint32_t c) noexcept
{
    if (channels_ == 0 || c >= CombinationCount()) {
        return;
    }
    float* target = table_.get() + std::size_t{c} * channels_;
    for (int i = 0; i < channels_; ++i) {
        target[i] = DefaultValue(c, i);
    }
}

const float* CNClrInkLimit::GetCombination(std::uint32_t c) const noexcept
{
    if (channels_ == 0) {
        return nullptr;
    }
    if (c >= CombinationCount()) {
        c = 0;
    }
    return table_.get() + std::size_t{c} * channels_;
}

bool CNClrInkLimit::IsException(std::uint32_t c) const noexcept
{
    if (channels_ == 0 || c >= CombinationCount()) {
        return false;
    }
    const float* row = GetCombination(c);
    for (int i = 0; i < channels_; ++i) {
        // Exact comparison works here because ResetCombination stores the very floats DefaultValue
        // returns. A NaN entry compares unequal and makes the row an exception.
        if (row[i] != DefaultValue(c, i)) {
            return true;
        }
    }
    return false;
}

Cond_value CNClrInkLimit::Assign(const CNClrInkLimit& other)
{
    if (&other == this) {
        return 1;
    }
    // Taken over before the allocation, so the method is copied even when storage runs out.
    method_ = other.method_;
    const Cond_value status = Allocate(other.channels_);
    if (!cond_ok(status)) {
        return status;
    }
    const std::size_t cells = std::size_t{CombinationCount()} * channels_;
    for (int i = 0; i < channels_; ++i) {
        simple_[static_cast<std::size_t>(i)] = other.simple_[static_cast<std::size_t>(i)];
    }
    for (std::size_t k = 0; k < cells && channels_ != 0; ++k) {
        table_[k] = other.table_[k];
    }
    return 1;
}

Cond_value CNClrInkLimit::WriteXml(Xml_element* parent) const
{
    if (parent == nullptr) {
        return 0;
    }
    const Nclr_xml_names names;
    Xml_element* element = parent->add_child(&names.element, nullptr);
    if (element == nullptr) {
        return zazo_vmgeterr;
    }
    element->add_attribute_int(&names.channels, channels_);
    element->add_attribute_int(&names.method, method_);
    Xml_element* simple = element->add_child(&names.simple, nullptr);
    Xml_element* complex = element->add_child(&names.complex, nullptr);
    if (simple == nullptr || complex == nullptr) {
        return zazo_vmgeterr;
    }
    // An empty record gives 1 * 0 = 0 cells; its two child elements are still written, without
    // text, because ReadXml requires both.
    const std::size_t cells = std::size_t{CombinationCount()} * channels_;
    if (channels_ != 0 && (simple->set_text_floats({simple_.get(), channels_}) != 1 ||
                           complex->set_text_floats({table_.get(), cells}) != 1)) {
        return zazo_vmgeterr;
    }
    return 1;
}

Cond_value CNClrInkLimit::ReadXml(const Xml_element* element)
{
    Clear();
    if (element == nullptr) {
        return rms_rer;
    }
    const Nclr_xml_names names;
    // WriteXmlText nests the element inside a root of the same name, so the inner one is
    // preferred. When there is none, the given element is used without checking its name.
    if (const Xml_element* inner = element->find_child_const(&names.element); inner != nullptr) {
        element = inner;
    }
    const Xml_element* simple = element->find_child_const(&names.simple);
    const Xml_element* complex = element->find_child_const(&names.complex);
    if (simple == nullptr || complex == nullptr) {
        return rms_rer;
    }
    // A missing, unreadable or out-of-range channel count would size the table by an undefined or
    // huge power of two. Channels 0 is the empty record as WriteXml writes it: both texts must then
    // be free of numbers.
    std::int32_t n = 0;
    if (element->get_attribute_int(&names.channels, &n) == 0 || n < 0 || n > nclr_max_channels) {
        return rms_rer;
    }
    std::int32_t method = 0;
    (void)element->get_attribute_int(&names.method, &method);
    method_ = method;
    const Cond_value status = Allocate(n);
    if (!cond_ok(status)) {
        return status;
    }
    // Three channels need 3 simple numbers and 8 * 3 = 24 table numbers. The largest product,
    // 65536 * 16, still fits the 32-bit count.
    if (!read_floats(*simple, simple_.get(), n) ||
        !read_floats(*complex, table_.get(), static_cast<std::int32_t>(CombinationCount()) * n)) {
        return rms_rer;
    }
    return 1;
}

Cond_value CNClrInkLimit::WriteXmlText(String_desc* out, int compact) const
{
    const Nclr_xml_names names;
    Xml_element root;
    // WriteXml appends its element as a child, so the text holds two nested elements of this name;
    // ReadXml steps into the inner one.
    root.set_name(&names.element);
    Cond_value status = WriteXml(&root);
    if (!cond_ok(status)) {
        return status;
    }
    String_desc text(dsc_type_w);
    status = root.to_text(&text, false, false);
    if (!cond_ok(status)) {
        return status;
    }
    if (compact != 0) {
        // One line: line ends go, and so does the indentation that follows each of them.
        std::u16string line;
        line.reserve(dsc_length_w(&text));
        // Stays set across a run of line ends and tabs, so "\r\n\t\t<simple>" shrinks to
        // "<simple>". The first other character clears it, which keeps tabs inside a line.
        bool after_line_end = false;
        for (std::size_t k = 0; k < dsc_length_w(&text); ++k) {
            const char16_t unit = dsc_unit_at_w(&text, k);
            if (unit == u'\r' || unit == u'\n') {
                after_line_end = true;
            } else if (!(after_line_end && unit == u'\t')) {
                after_line_end = false;
                line.push_back(unit);
            }
        }
        dsc_assign_buf_w(line.data(), line.size(), &text);
    }
    String_desc encoded;
    dsc_init_encode_ansi_n(&encoded, &text);
    *out = std::move(encoded);
    return 1;
}

Cond_value CNClrInkLimit::ReadXmlText(const String_desc* text)
{
    Xml_document document;
    if (document.parse_utf8(text, nullptr) != 1) {
        // ReadXml is not reached on this path, so the old record is emptied here to match its
        // behaviour on failure.
        Clear();
        return rms_rer;
    }
    return ReadXml(&document.root);
}

void CNClrInkLimit::Describe(String_desc* out) const
{
    String_desc result;
    String_desc piece;
    for (int i = 0; i < channels_; ++i) {
        // simple_[i] is the share each of i + 1 inks keeps, so the total is that share times the
        // ink count: 0.8 at i = 2 gives 0.8 * 3 * 100 = 240 percent.
        const float coverage = simple_[static_cast<std::size_t>(i)] * static_cast<float>(i + 1) * 100.0F;
        fao_format(&piece, i == 0 ? "!F" : ", !F", coverage);
        dsc_append_n(&result, &piece);
    }
    bool first = true;
    // Starts at 1, leaving out the row without inks. An empty record has one combination, so the
    // loop does not run.
    for (std::uint32_t c = 1; c < CombinationCount(); ++c) {
        if (!IsException(c)) {
            continue;
        }
        if (first) {
            fao_format(&piece, "; !M: ", prlm_exceptions);
            dsc_append_n(&result, &piece);
        } else {
            dsc_append_cstr_n(&result, ", ");
        }
        first = false;
        const float* row = GetCombination(c);
        for (int i = 0; i < channels_; ++i) {
            // Channels outside the combination are left out of the text, even if their entry is
            // what makes the row an exception.
            if ((c >> i & 1U) == 0) {
                continue;
            }
            // The first six channels print as letters and later ones as their zero-based index in
            // brackets, so c = 5 lists C and Y, each followed by its percentage.
            if (i < 6) {
                const char letter[2] = {"CMYKOG"[i], '\0'};
                dsc_append_cstr_n(&result, letter);
            } else {
                fao_format(&piece, "[!UL]", static_cast<std::uint32_t>(i));
                dsc_append_n(&result, &piece);
            }
            fao_format(&piece, "!F", row[i] * 100.0F);
            dsc_append_n(&result, &piece);
        }
    }
    // The legacy note takes precedence: the SSE2 bit is reported only when the simplex bit is set.
    if ((method_ & nclr_method_simplex) == 0) {
        fao_format(&piece, "; !M", prlm_legacy);
        dsc_append_n(&result, &piece);
    } else if ((method_ & nclr_method_no_sse2) != 0) {
        fao_format(&piece, "; !M", prlm_no_sse);
        dsc_append_n(&result, &piece);
    }
    *out = std::move(result);
}
