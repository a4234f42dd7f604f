// CNClrInkLimit: the ink limit of a pixel with several process inks, defined at the corners of the
// unit hypercube. For every combination c of inks at 100 % (a bit mask, bit i = channel i) the
// combination table holds the value every channel keeps at that corner; channels outside c are 0
// there, and row 0 is all zeros. The simple values give the defaults: simple[k - 1] is the value each
// ink keeps when k inks are at 100 %, and a row that differs from its default in any entry is an
// exception. Values are fractions (1.0 = 100 %); channel i of the limit is channel i of the pixel.
//
// The record is stored in n-colour calibration files, in measurement files as the one-line text of
// its "nClrInkLimit" XML element, and described in reports; the pixel actions that apply it are in
// nclr_ink_limit_action.h.
//
// Method bits: bit 0 set chooses the simplex interpolation, clear the legacy multilinear one; bit 1
// set keeps the simplex method off the SSE2 variant.
//
// Statuses: 1 success, zazo_vmgeterr when storage runs out, rms_rer (0x0001C0F4) for XML that lacks an
// element, has wrong value counts, a channel count outside 0..nclr_max_channels or a value that is
// not a finite number.
#ifndef LUMORA_COLOR_CALIB_NCLR_INK_LIMIT_H
#define LUMORA_COLOR_CALIB_NCLR_INK_LIMIT_H

#include <cstdint>
#include <memory>

#include "rtl/system/xml/xml_element.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// The most channels a record holds: its table has 2^n rows of n floats (4 MiB at 16).
inline constexpr int nclr_max_channels = 16;

inline constexpr std::int32_t nclr_method_simplex = 1;  // bit 0
inline constexpr std::int32_t nclr_method_no_sse2 = 2;  // bit 1

class CNClrInkLimit {
public:
    // Empty, method 1 (simplex).
    CNClrInkLimit() noexcept = default;
    ~CNClrInkLimit() = default;
    // Copies go through Assign, which can fail; moves take the arrays over and leave the source empty
    // (its method kept).
    CNClrInkLimit(const CNClrInkLimit&) = delete;
    CNClrInkLimit& operator=(const CNClrInkLimit&) = delete;
    CNClrInkLimit(CNClrInkLimit&& other) noexcept;
    CNClrInkLimit& operator=(CNClrInkLimit&& other) noexcept;

    // Frees the arrays; n becomes 0, the method stays.
    void Clear() noexcept;
    // Replaces the arrays by new ones for n channels, contents undefined (n 0 empties the record).
    // zazo_vmgeterr, the record left empty, when storage runs out or n is above nclr_max_channels.
    [[nodiscard]] Cond_value Allocate(int n);
    // Allocates for n channels, simple[i] = values[i] (1.0 each for null values; otherwise n values),
    // and every row its default.
    [[nodiscard]] Cond_value FillFromSimple(int n, const float* values);
    // Replaces the simple values (n values, or 1.0 each for null) and recomputes every row that was
    // equal to its default under the old values; exception rows stay. Returns 1.
    Cond_value SetSimple(const float* values);

    // Row c (n floats): replaced (nothing for c outside the table), reset to its default, or read
    // (row 0 for c outside the table; null for an empty record).
    void SetCombination(std::uint32_t c, const float* row) noexcept;
    void ResetCombination(std::uint32_t c) noexcept;
    const float* GetCombination(std::uint32_t c) const noexcept;
    // The default value of channel i in row c: simple[popcount(c) - 1] when i is in c, else 0.
    float DefaultValue(std::uint32_t c, int channel) const noexcept;
    // True when row c differs from its default in any entry.
    bool IsException(std::uint32_t c) const noexcept;

    int GetChannelCount() const noexcept { return channels_; }
    // 2^n rows of n floats, row 0 first; null when empty.
    const float* GetCombinationTable() const noexcept { return table_.get(); }
    const float* GetSimple() const noexcept { return simple_.get(); }
    std::uint32_t CombinationCount() const noexcept { return std::uint32_t{1} << channels_; }
    std::int32_t GetMethod() const noexcept { return method_; }
    // Stores value & 3.
    void SetMethod(std::int32_t value) noexcept { method_ = value & 3; }

    // Nothing on self-assignment; otherwise the other's simple values and table (its exception
    // marks are working memory and are not copied). The method is copied in every case.
    [[nodiscard]] Cond_value Assign(const CNClrInkLimit& other);

    // Appends the "nClrInkLimit" element (attributes "channels" and "method", children "simple" and
    // "complex") under parent. 0 for a null parent, zazo_vmgeterr when a child cannot be made.
    [[nodiscard]] Cond_value WriteXml(Xml_element* parent) const;
    // Reads the element's "nClrInkLimit" child, or the element itself when it has none. The record is
    // emptied first; after a failure it is empty or holds unspecified values. A missing "method"
    // means 0 (legacy). "channels" 0 with empty "simple" and "complex" texts, what WriteXml makes of
    // an empty record, reads back as the empty record (with its method).
    [[nodiscard]] Cond_value ReadXml(const Xml_element* element);
    // The record as XML text with its declaration, under a root element "nClrInkLimit", in the system
    // code page. Compact: one line, the line ends and the indentation after them removed.
    [[nodiscard]] Cond_value WriteXmlText(String_desc* out, int compact) const;
    // Parses 8-bit XML text and reads its root as ReadXml does. rms_rer when the text is no XML.
    [[nodiscard]] Cond_value ReadXmlText(const String_desc* text);

    // The report text (8-bit): the total coverage of 1..n inks in percent ("!F", separated by ", "),
    // then the exception rows, then the method when it is not the plain simplex one.
    void Describe(String_desc* out) const;

private:
    std::uint16_t channels_ = 0;
    std::int32_t method_ = nclr_method_simplex;
    std::unique_ptr<float[]> simple_;
    std::unique_ptr<float[]> table_;
    // Working memory of SetSimple: the rows that are exceptions.
    std::unique_ptr<std::int32_t[]> exceptions_;
};

#endif  // LUMORA_COLOR_CALIB_NCLR_INK_LIMIT_H
