// CDensityLimit: reshapes the top of a gradation curve. Below Min a tone value passes unchanged;
// above it the curve bends towards Max, which it reaches at full tone, by one of three methods,
// "Linear", "Quadratisch" or "Cubisch". Every result is then held within 0..Max. Gradation files keep
// one limit per channel beside the channel's knot curve and apply it to the curve's knots on reading.
//
// A plain value: it owns nothing, is changed only through Set, Assign and the readers (which always
// recompute the coefficients), and never refuses input: out-of-range values are clamped.
#ifndef LUMORA_COLOR_CALIB_DENSITY_LIMIT_H
#define LUMORA_COLOR_CALIB_DENSITY_LIMIT_H

#include <array>
#include <cstdint>

#include "rtl/system/file_handle.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/byte_buffer.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

class CDensityLimit;

// One row of the method table: its name, the init that computes the coefficients from min and max
// (in double precision, stored as floats) and the evaluation for x at or above min.
struct Density_method {
    char name[64];
    void (*init)(CDensityLimit& limit, float min, float max);
    float (*eval)(const CDensityLimit& limit, float x);
};

class CDensityLimit {
public:
    // Rows of the method table.
    static constexpr std::int32_t method_linear = 0;
    static constexpr std::int32_t method_quadratic = 1;
    static constexpr std::int32_t method_cubic = 2;
    static constexpr std::int32_t method_count = 3;
    // The highest Min: keeps 1 - Min, the divisor of every method, away from 0.
    static constexpr float min_ceiling = 0.9999F;
    // Invert's root search: the largest difference from the target it accepts, and its steps.
    static constexpr float invert_tolerance = 0.0005F;
    static constexpr int invert_steps = 100;
    // The binary form: method, Min, Max as three 32-bit words.
    static constexpr std::uint32_t binary_bytes = 12;

    // "Linear" from 0 to 1: the identity.
    CDensityLimit();
    virtual ~CDensityLimit();
    CDensityLimit(const CDensityLimit& other) = default;
    CDensityLimit& operator=(const CDensityLimit& other) = default;

    // A method outside 0..2 becomes "Linear"; min and max are clamped to 0..1 (NaN to 0), a min above
    // max becomes max, a min above min_ceiling becomes min_ceiling; then the coefficients follow.
    void Set(std::int32_t method, float min, float max);
    CDensityLimit& Assign(const CDensityLimit& other);

    // The limited value of x: x below min, the method's curve from there, held within 0..max. A NaN x
    // gives 0, an infinite one the value at the largest float.
    float Apply(float x) const;
    // The x in 0..1 whose value is y (dens_solve_inverse within invert_tolerance): 0 when y is at or
    // below the value at 0, 1 when it is at or above max.
    float Invert(float y) const;

    // Appends the 12-byte block (little-endian int32 method, float32 Min, float32 Max). 1, or
    // zazo_vmgeterr when the buffer cannot grow.
    [[nodiscard]] Cond_value WriteBinary(Byte_buffer& buffer) const;
    // Reads the block at the file's position, each word byte-reversed when swap is non-zero, through
    // Set. The status of the last read; a failed read leaves the limit as it was.
    [[nodiscard]] Cond_value ReadBinary(File_handle* file, int swap);
    // Appends the attributes "Method" (decimal), "Min" and "Max" ("!.7F") to the element.
    void WriteXml(Xml_element* element) const;
    // Reads "Method" as one whole integer and "Min", "Max" as whole numbers (by the one reader of data
    // values, Xml_element::get_attribute_real), through Set. 1, or 0 with the limit unchanged when one
    // is missing or not a number; a value no float holds (beyond the float range, "inf", "nan") also
    // sets *refused when `refused` is given.
    [[nodiscard]] int ReadXml(const Xml_element* element, bool* refused = nullptr);
    // "<method name>\nMin: <min × 100>\nMax: <max × 100>", the percentages with one decimal.
    void Describe(String_desc* out) const;

    static std::int32_t GetMethodCount() noexcept { return method_count; }
    // The row's name; null for a row outside the table.
    static const char* GetMethodName(std::int32_t row) noexcept;
    std::int32_t GetMethod() const noexcept { return method_; }
    float GetMin() const noexcept { return min_; }
    float GetMax() const noexcept { return max_; }
    // The method's coefficients c0..c3 as its init stored them.
    const std::array<float, 4>& GetCoefficients() const noexcept { return coef_; }

private:
    friend struct Density_method_rows;

    std::int32_t method_ = method_linear;
    float min_ = 0.0F;
    float max_ = 1.0F;
    std::array<float, 4> coef_{};
};

// The value clamped to 0..1; NaN gives 0.
float dens_clamp01(float value) noexcept;

// The false-position search for the x in low..high where the increasing function fn(data, x) meets
// target: low when fn(low) is at or above it, high when target is at or above fn(high), the midpoint
// when fn(low) >= fn(high); otherwise the first x within tolerance of the target, or the last one
// tried after steps + 1 refinements.
using Dens_fn = float (*)(const void* data, float x);
float dens_solve_inverse(Dens_fn fn, const void* data, float target, float low, float high, float tolerance, int steps);

#endif  // LUMORA_COLOR_CALIB_DENSITY_LIMIT_H
