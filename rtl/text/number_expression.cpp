// The arithmetic expression evaluator: a recursive-descent reader that computes as it reads.
//
// Precedence from the lowest: the conditional (?:) and the sequence (,), comparisons, shifts,
// additive operators with | and ^, multiplicative operators with &, unary operators, then
// parentheses and numbers. Values are doubles; the integer operators work on 32-bit integers.
#include "rtl/text/number_text.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "rtl/text/number_text_internal.h"

namespace {

using num_detail::saturate_to_int32;

// Work copies of up to this many characters stay on the stack.
constexpr std::size_t expression_stack_copy = 128;

double from_bool(bool value) noexcept
{
    return value ? 1.0 : 0.0;
}

double from_int(std::int32_t value) noexcept
{
    return static_cast<double>(value);
}

class Evaluator {
public:
    // `terminated` is the text followed by a NUL, which strtod needs to stop.
    explicit Evaluator(std::span<char> terminated) noexcept
        : terminated_(terminated), text_(terminated.data(), terminated.size() - 1)
    {
    }

    // The value and the characters consumed, or nothing after an error.
    bool run(double* value, std::size_t* consumed)
    {
        const double result = expression();
        if (failed_) {
            return false;
        }
        *value = result;
        *consumed = pos_;
        return true;
    }

private:
    double fail() noexcept
    {
        failed_ = true;
        return 0.0;
    }

    void skip_blanks() noexcept { pos_ = num_detail::skip_blanks(text_, pos_); }

    char at(std::size_t offset) const noexcept { return pos_ + offset < text_.size() ? text_[pos_ + offset] : '\0'; }

    // Skips blanks, then takes the operator when the text has it here.
    bool take(std::string_view op) noexcept
    {
        skip_blanks();
        if (text_.substr(pos_).starts_with(op)) {
            pos_ += op.size();
            return true;
        }
        return false;
    }

    // Holds one level of nesting for the duration of a recursive step.
    class Nesting {
    public:
        explicit Nesting(Evaluator& owner) noexcept : owner_(owner)
        {
            if (++owner_.depth_ > num_expression_depth_max) {
                owner_.failed_ = true;
            }
        }
        ~Nesting() { --owner_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Evaluator& owner_;
    };

    double expression()
    {
        const Nesting nesting(*this);
        if (failed_) {
            return 0.0;
        }
        const double condition = comparison();
        if (failed_) {
            return 0.0;
        }
        if (take("?")) {
            // Both branches are read (and so computed); the condition picks one.
            const double if_true = expression();
            if (failed_ || !take(":")) {
                return fail();
            }
            const double if_false = expression();
            return condition != 0.0 ? if_true : if_false;
        }
        if (take(",")) {
            return expression();
        }
        return condition;
    }

    double comparison()
    {
        double left = shift();
        while (!failed_) {
            skip_blanks();
            if (take("<=")) {
                left = from_bool(left <= shift());
            } else if (at(0) == '<' && at(1) != '<') {
                take("<");
                left = from_bool(left < shift());
            } else if (take(">=")) {
                left = from_bool(left >= shift());
            } else if (at(0) == '>' && at(1) != '>') {
                take(">");
                left = from_bool(left > shift());
            } else if (take("==")) {
                left = from_bool(left == shift());
            } else if (take("!=")) {
                left = from_bool(left != shift());
            } else {
                break;
            }
        }
        return left;
    }

    double shift()
    {
        double left = additive();
        while (!failed_) {
            const bool to_left = take("<<");
            if (!to_left && !take(">>")) {
                break;
            }
            const std::int32_t value = saturate_to_int32(left);
            // The count is taken modulo 32, as the processor does, rather than left undefined.
            const auto count = static_cast<unsigned>(saturate_to_int32(additive())) & 31U;
            left = to_left ? from_int(static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << count))
                           : from_int(value >> count);
        }
        return left;
    }

    double additive()
    {
        double left = multiplicative();
        while (!failed_) {
            if (take("+")) {
                left += multiplicative();
            } else if (take("-")) {
                left -= multiplicative();
            } else if (take("|")) {
                left = from_int(saturate_to_int32(left) | saturate_to_int32(multiplicative()));
            } else if (take("^")) {
                left = from_int(saturate_to_int32(left) ^ saturate_to_int32(multiplicative()));
            } else {
                break;
            }
        }
        return left;
    }

    double multiplicative()
    {
        double left = unary();
        while (!failed_) {
            if (take("*")) {
                left *= unary();
            } else if (take("/")) {
                const double divisor = unary();
                if (divisor == 0.0) {
                    return fail();
                }
                left /= divisor;
            } else if (take("&")) {
                left = from_int(saturate_to_int32(left) & saturate_to_int32(unary()));
            } else {
                break;
            }
        }
        return left;
    }

    double unary()
    {
        skip_blanks();
        const char op = at(0);
        if (op != '!' && op != '+' && op != '-' && op != '~') {
            return primary();
        }
        ++pos_;
        const Nesting nesting(*this);
        if (failed_) {
            return 0.0;
        }
        const double operand = unary();
        switch (op) {
        case '!':
            return from_bool(saturate_to_int32(operand) == 0);
        case '-':
            return -operand;
        case '~':
            return from_int(~saturate_to_int32(operand));
        default:
            return operand;
        }
    }

    double primary()
    {
        skip_blanks();
        if (at(0) == '(') {
            ++pos_;
            const double value = expression();
            if (failed_ || !take(")")) {
                return fail();
            }
            return value;
        }
        const num_detail::Strtod_result number = num_detail::strtod_terminated(terminated_.subspan(pos_).data());
        if (number.consumed == 0) {
            return fail();
        }
        pos_ += number.consumed;
        return number.value;
    }

    std::span<char> terminated_;
    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool failed_ = false;
};

}  // namespace

double num_eval_expression(const String_desc* text, std::size_t* used)
{
    const std::string_view whole = num_detail::desc_view<char>(text);
    const std::size_t start = num_detail::skip_blanks(whole, 0);
    const std::string_view rest = whole.substr(start);

    num_detail::Work_text<expression_stack_copy> work(rest.size());
    const std::span<char> copy = work.terminated();
    // Every ',' reads as a decimal point, so "1,5" is one and a half.
    std::replace_copy(rest.begin(), rest.end(), copy.begin(), ',', '.');

    double value = 0.0;
    std::size_t consumed = 0;
    const bool ok = Evaluator(copy).run(&value, &consumed);
    if (used != nullptr) {
        *used = ok ? start + consumed : 0;
    }
    return ok ? value : 0.0;
}
