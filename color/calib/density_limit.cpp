/*
 * Computes a tone limit as a small polynomial whose coefficients are derived from a method, a
 * minimum and a maximum. Set and the readers go through one routine that settles the three values
 * and then runs the method's init, so the coefficients match the stored values. Apply picks the
 * eval function from the same table row and holds its result in range. Invert has no closed
 * formula; it searches for the input by calling Apply repeatedly.
 */
#include "color/calib/density_limit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "color/calib/calib_words.h"
#include "rtl/text/fao_format.h"

// The init and eval functions of the method table, with access to the coefficients.
struct Density_method_rows {
    // The slope of the line from (min, min) to (1, max): min 0.5 and max 0.8 give 0.3 / 0.5 = 0.6,
    // so eval_linear turns 0.75 into 0.65.
    static void init_linear(CDensityLimit& limit, float min, float max)
    {
        const double m = min;
        limit.coef_ = {static_cast<float>((max - m) / (1.0 - m)), 0.0F, 0.0F, 0.0F};
    }

    // Meets the identity at min with slope 1 and reaches max at 1.
    static void init_quadratic(CDensityLimit& limit, float min, float max)
    {
        const double m = min;
        const double c0 = (max - 1.0) / (m * m - 2.0 * m + 1.0);
        const double c1 = 1.0 - 2.0 * c0 * m;
        const double c2 = max - c0 - c1;
        limit.coef_ = {static_cast<float>(c0), static_cast<float>(c1), static_cast<float>(c2), 0.0F};
    }

    // The Hermite cubic on min..1: value min and slope 1 at min, value max and the secant slope
    // (max - min) / (1 - min) at 1. In t = x - min it is min + t + p·t² + q·t³, expanded in x.
    static void init_cubic(CDensityLimit& limit, float min, float max)
    {
        const double m = min;
        const double h = 1.0 - m;
        const double secant = (max - m) / h;
        // For min 0.5 and max 0.8: secant 0.6, q = 1.6, p = -1.6, and the expanded coefficients
        // are 1.6, -4, 3.8 and -0.6, which add up to 0.8 at x = 1.
        const double q = (1.0 - secant) / (h * h);
        const double p = -2.0 * (1.0 - secant) / h;
        const double c0 = q;
        const double c1 = p - 3.0 * q * m;
        const double c2 = 1.0 - 2.0 * p * m + 3.0 * q * m * m;
        // The constant min and the -min that comes from t = x - min cancel, so only the p and q
        // terms remain.
        const double c3 = p * m * m - q * m * m * m;
        limit.coef_ = {static_cast<float>(c0), static_cast<float>(c1), static_cast<float>(c2), static_cast<float>(c3)};
    }

    static float eval_linear(const CDensityLimit& limit, float x)
    {
        return finish(limit, x, (static_cast<double>(x) - limit.min_) * limit.coef_[0] + limit.min_);
    }

    static float eval_quadratic(const CDensityLimit& limit, float x)
    {
        const double v = x;
        const auto& c = limit.coef_;
        return finish(limit, x, c[0] * v * v + c[1] * v + c[2]);
    }

    static float eval_cubic(const CDensityLimit& limit, float x)
    {
        const double v = x;
        const auto& c = limit.coef_;
        return finish(limit, x, c[0] * v * v * v + c[1] * v * v + c[2] * v + c[3]);
    }

    // x itself below min, else the method's value; then held within 0..max (NaN to 0).
    static float finish(const CDensityLimit& limit, float x, double value)
    {
        // The polynomials meet the identity only at min, so below it their value must not be used.
        float result = x < limit.min_ ? x : static_cast<float>(value);
        if (!(result >= 0.0F)) {
            result = 0.0F;
        } else if (result > limit.max_) {
            result = limit.max_;
        }
        return result;
    }

    static void set(CDensityLimit& limit, std::int32_t method, float min, float max);
};

namespace {

// method_ indexes this table and is also the number written to files, so the row order must stay
// in step with the method constants.
constexpr Density_method density_methods[CDensityLimit::method_count] = {
    {"Linear", Density_method_rows::init_linear, Density_method_rows::eval_linear},
    {"Quadratisch", Density_method_rows::init_quadratic, Density_method_rows::eval_quadratic},
    {"Cubisch", Density_method_rows::init_cubic, Density_method_rows::eval_cubic},
};

float apply_limit(const void* limit, float x)
{
    return static_cast<const CDensityLimit*>(limit)->Apply(x);
}

}  // namespace

void Density_method_rows::set(CDensityLimit& limit, std::int32_t method, float min, float max)
{
    // The unsigned comparison catches negative numbers as well as those past the last row.
    if (static_cast<std::uint32_t>(method) >= static_cast<std::uint32_t>(CDensityLimit::method_count)) {
        method = CDensityLimit::method_linear;
    }
    min = dens_clamp01(min);
    max = dens_clamp01(max);
    // The order matters: both values are clamped first, then min is lowered to max, then to the
    // ceiling. Min 0.8 with max 0.6 becomes 0.6 and 0.6, a flat top; 1 and 1 become 0.9999 and 1,
    // which keeps the divisor above 0.
    if (min > max) {
        min = max;
    }
    if (min > CDensityLimit::min_ceiling) {
        min = CDensityLimit::min_ceiling;
    }
    limit.method_ = method;
    limit.min_ = min;
    limit.max_ = max;
    // The init runs last because it needs the settled min and max, not the ones passed in.
    density_methods[method].init(limit, min, max);
}

float dens_clamp01(float value) noexcept
{
    if (!(value > 0.0F)) {
        return 0.0F;
    }
    return value > 1.0F ? 1.0F : value;
}

CDensityLimit::CDensityLimit()
{
    // The members' initial values are not enough: with coef_ all zero the linear method would give
    // 0 for every tone. Set stores the slope 1.
    Set(method_linear, 0.0F, 1.0F);
}

CDensityLimit::~CDensityLimit() = default;

void CDensityLimit::Set(std::int32_t method, float min, float max)
{
    Density_method_rows::set(*this, method, min, max);
}

CDensityLimit& CDensityLimit::Assign(const CDensityLimit& other)
{
    Set(other.method_, other.min_, other.max_);
    return *this;
}

float CDensityLimit::Apply(float x) const
{
    // The methods evaluate in double, where any float's cube is finite; an infinite x would make their
    // terms ∞ - ∞. It counts as the largest float instead.
    return density_methods[method_].eval(*this, std::min(x, std::numeric_limits<float>::max()));
}

float CDensityLimit::Invert(float y) const
{
    return dens_solve_inverse(apply_limit, this, y, 0.0F, 1.0F, invert_tolerance, invert_steps);
}

const char* CDensityLimit::GetMethodName(std::int32_t row) noexcept
{
    return row >= 0 && row < method_count ? density_methods[row].name : nullptr;
}

// Keeps a bracket a..b around the target and narrows it with secants. Inverting 0.65 for the
// linear limit 0.5 to 0.8 first tries 1 - 0.15 / 0.8 = 0.8125, whose value 0.6875 is too high;
// that point becomes b, and the next try is about 0.768.
float dens_solve_inverse(Dens_fn fn, const void* data, float target, float low, float high, float tolerance, int steps)
{
    float fa = fn(data, low);
    float fb = fn(data, high);
    // A flat or falling function has no usable secant; this test also keeps the first division
    // away from 0.
    if (fa >= fb) {
        return static_cast<float>((static_cast<double>(low) + high) / 2.0);
    }
    if (fa >= target) {
        return low;
    }
    if (target >= fb) {
        return high;
    }
    float a = low;
    float b = high;
    // The secant through (a, fa) and (b, fb) meets the target here; fa < fb holds throughout.
    auto next = [&a, &b, &fa, &fb, target]() {
        return static_cast<float>(b - (static_cast<double>(fb) - target) * (static_cast<double>(b) - a) /
                                          (static_cast<double>(fb) - fa));
    };
    float x = next();
    float fx = fn(data, x);
    if (std::fabs(static_cast<double>(target) - fx) < tolerance) {
        return x;
    }
    for (int i = 0; i <= steps; ++i) {
        // A value not strictly between fa and fb cannot narrow the bracket. Stopping here keeps fa
        // below fb, and with it the divisor in next above 0.
        if (fa >= fx) {
            return a;
        }
        if (fx >= fb) {
            return b;
        }
        if (fx > target) {
            b = x;
            fb = fx;
        } else {
            a = x;
            fa = fx;
        }
        x = next();
        fx = fn(data, x);
        if (std::fabs(static_cast<double>(target) - fx) < tolerance) {
            return x;
        }
    }
    return x;
}

Cond_value CDensityLimit::WriteBinary(Byte_buffer& buffer) const
{
    // The chain stops at the first failed append; words appended before it stay in the buffer.
    const bool ok = calib_append_word(buffer, static_cast<std::uint32_t>(method_)) &&
                    calib_append_float(buffer, min_) && calib_append_float(buffer, max_);
    return ok ? 1 : zazo_vmgeterr;
}

Cond_value CDensityLimit::ReadBinary(File_handle* file, int swap)
{
    std::uint32_t words[3] = {};
    Cond_value status = 1;
    for (std::uint32_t& word : words) {
        status = calib_read_word(file, swap, &word);
        if (!cond_ok(status)) {
            return status;
        }
    }
    // All three words are in hand before the limit changes. Set then settles whatever they hold,
    // such as an unknown method or a NaN.
    Set(static_cast<std::int32_t>(words[0]), std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2]));
    return status;
}

namespace {

// Shared by WriteXml and ReadXml, so both use the same attribute names.
struct Limit_attribute_names {
    String_desc method{dsc_type_w};
    String_desc min{dsc_type_w};
    String_desc max{dsc_type_w};

    Limit_attribute_names()
    {
        dsc_view_cstr_w(&method, u"Method");
        dsc_view_cstr_w(&min, u"Min");
        dsc_view_cstr_w(&max, u"Max");
    }
};

}  // namespace

void CDensityLimit::WriteXml(Xml_element* element) const
{
    const Limit_attribute_names names;
    element->add_attribute_int(&names.method, method_);
    String_desc value(dsc_type_w);
    calib_float_text_w(&value, min_);
    element->add_attribute(&names.min, &value);
    calib_float_text_w(&value, max_);
    element->add_attribute(&names.max, &value);
}

int CDensityLimit::ReadXml(const Xml_element* element, bool* refused)
{
    const Limit_attribute_names names;
    std::int32_t method = 0;
    float min = 0.0F;
    float max = 0.0F;
    // The values go into locals, and the first attribute that fails ends the reading before Set is
    // reached.
    if (element->get_attribute_int(&names.method, &method) == 0 ||
        element->get_attribute_real(&names.min, &min, refused) == 0 ||
        element->get_attribute_real(&names.max, &max, refused) == 0) {
        return 0;
    }
    Set(method, min, max);
    return 1;
}

// Shows the settled values, not those given: a limit set with min 0.8 and max 0.6 reads 60 percent
// for both.
void CDensityLimit::Describe(String_desc* out) const
{
    fao_format(out, "!AZ\nMin: !.1F\nMax: !.1F", density_methods[method_].name, min_ * 100.0F, max_ * 100.0F);
}
