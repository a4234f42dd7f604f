/*
 * Expands a format with "!" directives into the caller's buffer, in 8-bit or 16-bit units. A run
 * walks the format once: ordinary characters are copied, while each directive is parsed, checked
 * against the argument slots that are left and then executed once per repetition. The output
 * position, the slot cursor, the last number printed and the choice state carry over from one
 * directive to the next, so their order in the format matters. No terminator is written. The
 * number of units is reported on success and when the buffer is full, but not for a malformed
 * format.
 */
#include "rtl/text/fao_engine.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "rtl/text/color_value_text.h"
#include "rtl/text/fao_date_text.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"
#include "rtl/text/text_ops_internal.h"

// Both widths share one engine over the unit type. A run is an object on the caller's stack holding
// everything the run changes, which is what makes the engines safe to use from several threads.

namespace {

using text_ops::bounded_length;
using text_ops::unit;
using text_ops::value_of;

// The directive letters; a letter's index is what the rules below test.
constexpr std::array<char, 21> directive_letters = {'S', 'U', 'Z', 'O', 'X', 'A', 'R', '%', 'M', 'F', 'G',
                                                    'C', '-', '+', '*', '/', '_', '^', '!', '<', '>'};
// The values must match the positions in directive_letters, and their order carries meaning.
// Indexes up to ix_percent, and ix_repeat_char, read a second character; those up to ix_skip are
// checked against the argument list; the first five index the radix table in number(). A new
// letter has to be placed with these three tests in mind.
enum Index : int {
    ix_signed = 0,
    ix_unsigned = 1,
    ix_zero_filled = 2,
    ix_octal = 3,
    ix_hex = 4,
    ix_left_text = 5,
    ix_right_text = 6,
    ix_percent = 7,
    ix_message = 8,
    ix_real = 9,
    ix_real_right = 10,
    ix_colour = 11,
    ix_back = 12,
    ix_skip = 13,
    ix_repeat_char = 14,
    ix_line_break = 15,
    ix_tab = 16,
    ix_form_feed = 17,
    ix_bang = 18,
    ix_field_open = 19,
    ix_field_close = 20,
};

// Work buffer of a directive's text: "!M" texts are cut at fao_work_units; fixed reals ("!7.3G") take
// their field capped at fao_work_units, or, without a field, at most num_fixed_chars_max units.
constexpr std::size_t work_units = std::max<std::size_t>(fao_work_units, num_fixed_chars_max);
// The conversions for reals and colours get a bare pointer into the work buffer and no capacity,
// so their largest results must be known to fit at compile time.
static_assert(work_units >= num_float_chars_max && work_units >= num_cmyk_chars_max &&
              work_units >= num_digits_max + 1);

// Returns -1 and leaves the position alone when no digit stands there, so a missing count differs
// from a written 0. All digits are consumed even when the number is too large, and the value then
// stays at the maximum. With 214748364 read so far, a 7 still fits (2147483647), while an 8 fails
// the test against (max - 8) / 10 = 214748363 and saturates.
template <class Unit>
std::int32_t read_count(std::span<const Unit> text, std::size_t* position) noexcept
{
    std::size_t i = *position;
    if (i >= text.size() || !text_ops::is_digit(text[i])) {
        return -1;
    }
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    std::int32_t value = 0;
    for (; i < text.size() && text_ops::is_digit(text[i]); ++i) {
        const auto digit = static_cast<std::int32_t>(value_of(text[i]) - '0');
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    *position = i;
    return value;
}

// The pieces of the twin of each width that the engine calls.
template <class Unit>
struct Width;

// Run calls these members by name for either unit type, so the two specialisations must offer the
// same set with matching signatures and behaviour. A change to one normally needs its twin in the
// other.
template <>
struct Width<char> {
    static constexpr std::uint8_t type = dsc_type_n;
    static char* digits(std::uint64_t v, char* out, unsigned radix, bool wide)
    {
        // Narrowing loses nothing here: the size letters B, W and L leave a magnitude of at most
        // 32 bits, and only the quadword letter X sets wide.
        return wide ? num_uint64_to_chars(v, out, radix) : num_uint_to_chars(static_cast<std::uint32_t>(v), out, radix);
    }
    static char* real(float v, char* out, int precision) { return num_float_to_chars(v, out, precision); }
    static char* fixed(float v, char* out, int precision, int width)
    {
        return num_float_to_fixed_chars(v, out, precision, width);
    }
    static void colour(std::span<const float, 4> ymck, char** cursor) { num_cmyk_to_chars(ymck, cursor); }
    static void date(String_desc* out, const win::FILETIME* t, bool time_only) { fao_date_text(out, t, time_only); }
    static std::uint16_t message(Cond_value value, char* out, std::int32_t capacity)
    {
        std::uint16_t length = 0;
        fao_msg_text_chars(&length, value, out, capacity);
        return length;
    }
    // A descriptor of the other width, converted for this one.
    static void convert(String_desc* out, const String_desc* other) { dsc_init_encode_ansi_n(out, other); }
    static const char* text(const Fao_slot& slot) { return slot.text_n(); }
    static const char* buffer(const Fao_slot& slot) { return slot.buffer_n(); }
};

template <>
struct Width<char16_t> {
    static constexpr std::uint8_t type = dsc_type_w;
    static char16_t* digits(std::uint64_t v, char16_t* out, unsigned radix, bool wide)
    {
        return wide ? num_uint64_to_chars_w(v, out, radix)
                    : num_uint_to_chars_w(static_cast<std::uint32_t>(v), out, radix);
    }
    static char16_t* real(float v, char16_t* out, int precision) { return num_float_to_chars_w(v, out, precision); }
    static char16_t* fixed(float v, char16_t* out, int precision, int width)
    {
        return num_float_to_fixed_chars_w(v, out, precision, width);
    }
    static void colour(std::span<const float, 4> ymck, char16_t** cursor) { num_cmyk_to_chars_w(ymck, cursor); }
    static void date(String_desc* out, const win::FILETIME* t, bool time_only) { fao_date_text_w(out, t, time_only); }
    static std::uint16_t message(Cond_value value, char16_t* out, std::int32_t capacity)
    {
        std::uint16_t length = 0;
        msg_lookup_text(value, &length, out, capacity, msg_flag_no_prefix);
        return length;
    }
    static void convert(String_desc* out, const String_desc* other) { dsc_init_decode_ansi_w(out, other); }
    static const char16_t* text(const Fao_slot& slot) { return slot.text_w(); }
    static const char16_t* buffer(const Fao_slot& slot) { return slot.buffer_w(); }
};

// One parsed directive. The defaults describe a directive with nothing written before its letter:
// no width, one repetition, two decimals. When choice is set, only choice_count and next count as
// well, and run() handles the directive without looking at index.
struct Directive {
    int index = -1;
    char second = 0;              // second letter (ASCII), or 0
    std::uint32_t fill_unit = 0;  // the character of "!n*c", any unit
    std::int32_t width = -1;      // -1: none
    std::int32_t repeat = 1;
    std::int32_t precision = 2;
    bool precision_given = false;
    bool paren = false;
    // Choice directives "!n%C", "!%E", "!%F".
    char choice = 0;
    std::int32_t choice_count = -1;
    std::size_t next = 0;  // format position after the directive
};

// A run refers to the format, the buffer and the slots without owning them, so all three must
// outlive it. Its state is set up by construction only and run() does not reset it, so each
// expansion needs a new object.
template <class Unit>
class Run {
public:
    Run(std::span<const Unit> format, Unit* buffer, std::int32_t capacity, Fao_arg_list args, bool has_list)
        : format_(format), out_(buffer), cap_(capacity), args_(args), has_list_(has_list)
    {
    }

    Cond_value run(std::uint16_t* length);

private:
    // Never negative, because pos_ never passes cap_. Callers cast the result to size_t, where a
    // negative value would turn into a huge amount of room, so code that moves pos_ must keep this
    // true.
    std::int32_t room() const noexcept { return cap_ - pos_; }

    bool put(Unit u) noexcept
    {
        if (pos_ >= cap_) {
            return false;
        }
        out_[pos_++] = u;
        return true;
    }
    // Keeps the units written before the buffer filled up. Callers that want all or nothing
    // compare their total with room() first and can then ignore the result.
    bool put_repeated(Unit u, std::int32_t n) noexcept
    {
        for (std::int32_t i = 0; i < n; ++i) {
            if (!put(u)) {
                return false;
            }
        }
        return true;
    }
    // Writes as many of the units as fit; false when not all did.
    bool put_some(std::span<const Unit> units) noexcept
    {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(units.size(), static_cast<std::size_t>(room())));
        std::copy_n(units.begin(), n, out_ + pos_);
        pos_ += n;
        return static_cast<std::size_t>(n) == units.size();
    }
    // Writes the units only when all of them fit.
    bool put_whole(std::span<const Unit> units) noexcept
    {
        if (units.size() > static_cast<std::size_t>(room())) {
            return false;
        }
        return put_some(units);
    }

    Cond_value parse(std::size_t bang, Directive* d) const;
    std::size_t slots_needed(const Directive& d) const noexcept;
    // Has no bounds check of its own. run() has already made sure that the slots for all
    // repetitions exist, counting them with slots_needed(), so each handler must take exactly as
    // many slots as that function states, even where it prints nothing.
    const Fao_slot& take() noexcept { return args_[cursor_++]; }

    Cond_value execute(const Directive& d);
    Cond_value number(const Directive& d);
    Cond_value text(const Directive& d);
    Cond_value percent(const Directive& d);
    Cond_value message(const Directive& d);
    Cond_value real(const Directive& d);
    Cond_value colour(const Directive& d);
    Cond_value left_aligned(std::span<const Unit> text, std::int32_t width);
    Cond_value write_quoted(Unit open, std::span<const Unit> body, Unit close, bool printable_only, const Directive& d);

    std::span<const Unit> format_;
    Unit* out_;
    std::int32_t cap_;
    std::int32_t pos_ = 0;
    Fao_arg_list args_;
    bool has_list_;
    // Slot positions count in size_t and may pass the end ("!+"): only the availability test reads them.
    std::size_t cursor_ = 0;
    // The magnitude of the last number printed, which "!n%C" compares with n. The sign is not
    // kept, so -1 counts as 1, and a quadword sets it to 0.
    std::uint32_t last_number_ = 0;
    // Gates ordinary characters only; directives inside a branch that is switched off still run
    // and still take their slots.
    bool enabled_ = true;
    bool matched_ = false;
    // An absolute output position, not a width. There is just one, so a second "!<" before the
    // "!>" replaces the first.
    std::int32_t field_end_ = 0;
    // Written before it is read, so left uninitialised: a run should not pay for clearing it.
    std::array<Unit, work_units> work_;
};

// Reads the directive whose "!" is at bang and changes nothing in the run. At least one unit must
// follow the "!", which run() ensures, as format_[j] is read unchecked. The accepted form is a
// count, then a letter, or a count before "(" as the repeat and a second count inside it as the
// width: "!5SL" is width 5, and "!3(5SL)" is the same three times.
template <class Unit>
Cond_value Run<Unit>::parse(std::size_t bang, Directive* d) const
{
    const std::size_t n = format_.size();
    std::size_t j = bang + 1;
    // "!=" and "!?" mark directives for the reverse scanner; forward they mean nothing.
    if (format_[j] == unit<Unit>('=') || format_[j] == unit<Unit>('?')) {
        ++j;
    }
    const std::int32_t count = read_count(format_, &j);
    if (j >= n) {
        return cond_bad_param;
    }
    Unit c = format_[j++];
    if (c == unit<Unit>('%')) {
        if (j >= n) {
            return cond_bad_param;
        }
        const Unit letter = format_[j++];
        // The choice letters take their count as the number to compare and not as a width, so they
        // leave before the test against the room in the buffer.
        if (letter == unit<Unit>('C') || letter == unit<Unit>('E') || letter == unit<Unit>('F')) {
            d->choice = static_cast<char>(value_of(letter));
            d->choice_count = count;
            d->next = j;
            return cond_normal;
        }
        d->index = ix_percent;
        d->width = count;
        if (d->width >= 0 && d->width > room()) {
            return cond_buffer_full;
        }
        d->second = value_of(letter) < 0x80 ? static_cast<char>(value_of(letter)) : '\0';
        d->next = j;
        return cond_normal;
    }
    if (c == unit<Unit>('(')) {
        d->paren = true;
        if (count >= 0) {
            d->repeat = count;
        }
        d->width = read_count(format_, &j);
        if (j >= n) {
            return cond_bad_param;
        }
        c = format_[j++];
    } else {
        d->width = count;
    }
    // A width that cannot fit ends the run as full before a slot is taken or a unit written. It
    // also keeps pos_ + width within the capacity, which the field directives rely on when they
    // store their end.
    if (d->width >= 0 && d->width > room()) {
        return cond_buffer_full;
    }
    // The count after the point is a precision and is not compared with the room. Without digits
    // it is -1, while precision_given is set all the same.
    if (c == unit<Unit>('.')) {
        d->precision = read_count(format_, &j);
        d->precision_given = true;
        if (j >= n) {
            return cond_bad_param;
        }
        c = format_[j++];
    }
    const auto letter =
        std::find_if(directive_letters.begin(), directive_letters.end(), [c](char l) { return unit<Unit>(l) == c; });
    if (letter == directive_letters.end()) {
        return cond_bad_param;
    }
    d->index = static_cast<int>(letter - directive_letters.begin());
    // These letters are incomplete without a second character: a size, a kind of text, or the
    // character to repeat. fill_unit keeps that character in full for "!n*c", while second becomes
    // 0 outside ASCII so that it matches no letter in the handlers.
    if (d->index <= ix_percent || d->index == ix_repeat_char) {
        if (j >= n) {
            return cond_bad_param;
        }
        const Unit second = format_[j++];
        d->fill_unit = value_of(second);
        d->second = value_of(second) < 0x80 ? static_cast<char>(value_of(second)) : '\0';
    }
    if (d->paren) {
        if (j >= n || format_[j] != unit<Unit>(')')) {
            return cond_bad_param;
        }
        ++j;
    }
    // For these two the width is the whole meaning, a number of characters or the size of a field,
    // so there is no default to fall back on.
    if ((d->index == ix_repeat_char || d->index == ix_field_open) && d->width < 0) {
        return cond_bad_param;
    }
    d->next = j;
    return cond_normal;
}

// Slots one repetition of the directive takes.
template <class Unit>
std::size_t Run<Unit>::slots_needed(const Directive& d) const noexcept
{
    // Must agree with the take() calls in the handlers. The D, F and Q texts use two slots, a
    // length and then a pointer. An unknown second letter of a number or text still uses one.
    switch (d.index) {
    case ix_signed:
    case ix_unsigned:
    case ix_zero_filled:
    case ix_octal:
    case ix_hex:
    case ix_message:
    case ix_real:
    case ix_real_right:
        return 1;
    case ix_left_text:
    case ix_right_text:
        return d.second == 'D' || d.second == 'F' || d.second == 'Q' ? 2 : 1;
    case ix_percent:
        return d.second == 'D' || d.second == 'T' || d.second == 'I' || d.second == 'U' ? 1 : 0;
    case ix_colour:
        return 4;
    default:
        return 0;
    }
}

// The main loop. A malformed directive returns at once without storing a length, although units
// written before it remain in the buffer. Each other way out stores pos_, so after
// cond_buffer_full the caller knows how much of the buffer is valid.
template <class Unit>
Cond_value Run<Unit>::run(std::uint16_t* length)
{
    const std::size_t n = format_.size();
    std::size_t i = 0;
    const auto full = [&]() {
        if (length != nullptr) {
            *length = static_cast<std::uint16_t>(pos_);
        }
        return cond_buffer_full;
    };
    while (i < n) {
        const Unit c = format_[i];
        // A "!" that ends the format is an ordinary character.
        if (c != unit<Unit>('!') || i + 1 == n) {
            if (enabled_ && !put(c)) {
                return full();
            }
            ++i;
            continue;
        }
        Directive d;
        const Cond_value parsed = parse(i, &d);
        if (parsed == cond_bad_param) {
            return cond_bad_param;
        }
        if (parsed == cond_buffer_full) {
            return full();
        }
        if (d.choice != 0) {
            // "C" opens its branch when the last number equals its count, "E" when no earlier
            // branch matched, and "F" ends the choice. With "!UL file!1%C!%Es!%F" the number 1
            // matches, so "E" switches the "s" off and the text is "1 file". The number 2 does not
            // match, "E" switches output on, and the text is "2 files".
            if (d.choice == 'C') {
                const bool equal = last_number_ == static_cast<std::uint32_t>(d.choice_count);
                enabled_ = equal;
                matched_ = matched_ || equal;
            } else if (d.choice == 'E') {
                enabled_ = !matched_;
                matched_ = true;
            } else {
                enabled_ = true;
                matched_ = false;
            }
            i = d.next;
            continue;
        }
        // A directive that needs arguments but has none is copied as it stands: "!" now, the rest as
        // literal characters. Arguments count for all repetitions, so a repeat never runs short.
        if (d.index <= ix_skip) {
            // The cursor is compared with the size before the subtraction, since "!+" can move it
            // past the end and the unsigned difference would then wrap round. Without a list even
            // directives that need no slot, such as "!-", are copied as text.
            const std::size_t needed = slots_needed(d) * static_cast<std::size_t>(std::max(d.repeat, 0));
            const bool available =
                has_list_ && (needed == 0 || (cursor_ <= args_.size() && needed <= args_.size() - cursor_));
            if (!available) {
                if (!put(unit<Unit>('!'))) {
                    return full();
                }
                ++i;
                continue;
            }
        }
        // Directives that neither write nor take slots are applied once (or counted for "!-" and "!+"),
        // so a huge repeat count costs nothing.
        if (d.index == ix_back) {
            // Stops at the first slot instead of wrapping below zero. With the cursor moved past
            // the end, going back can make slots available again.
            const auto r = static_cast<std::size_t>(std::max(d.repeat, 0));
            cursor_ = cursor_ > r ? cursor_ - r : 0;
            i = d.next;
            continue;
        }
        if (d.index == ix_skip) {
            cursor_ += static_cast<std::size_t>(std::max(d.repeat, 0));
            i = d.next;
            continue;
        }
        // Repeating these has no effect beyond the first time, so the cap only avoids up to
        // 2147483647 empty rounds. A repeat of 0 stays 0, and the directive is then skipped.
        std::int32_t repeat = d.repeat;
        if (d.index == ix_field_open || d.index == ix_field_close || (d.index == ix_repeat_char && d.width == 0)) {
            repeat = std::min(repeat, 1);
        }
        // The width of "!<" belongs to the whole field and is filled up at "!>", so the brackets
        // themselves get no blanks. Right-aligned output has already reached its width when it
        // returns and gets none either.
        const bool pads = d.index != ix_field_open && d.index != ix_field_close;
        for (std::int32_t r = 0; r < repeat; ++r) {
            const std::int32_t before = pos_;
            const Cond_value done = execute(d);
            if (done == cond_buffer_full) {
                return full();
            }
            // Left alignment: blanks after whatever wrote less than its width.
            if (pads && d.width >= 0 && pos_ - before < d.width &&
                !put_repeated(unit<Unit>(' '), d.width - (pos_ - before))) {
                return full();
            }
        }
        i = d.next;
    }
    if (length != nullptr) {
        *length = static_cast<std::uint16_t>(pos_);
    }
    return cond_normal;
}

template <class Unit>
Cond_value Run<Unit>::execute(const Directive& d)
{
    switch (d.index) {
    case ix_signed:
    case ix_unsigned:
    case ix_zero_filled:
    case ix_octal:
    case ix_hex:
        return number(d);
    case ix_left_text:
    case ix_right_text:
        return text(d);
    case ix_percent:
        return percent(d);
    case ix_message:
        return message(d);
    case ix_real:
    case ix_real_right:
        return real(d);
    case ix_colour:
        return colour(d);
    case ix_repeat_char:
        return put_repeated(static_cast<Unit>(d.fill_unit), d.width) ? cond_normal : cond_buffer_full;
    case ix_line_break:
        return put(unit<Unit>('\r')) && put(unit<Unit>('\n')) ? cond_normal : cond_buffer_full;
    case ix_tab:
        return put(unit<Unit>('\t')) ? cond_normal : cond_buffer_full;
    case ix_form_feed:
        return put(unit<Unit>('\f')) ? cond_normal : cond_buffer_full;
    case ix_bang:
        return put(unit<Unit>('!')) ? cond_normal : cond_buffer_full;
    case ix_field_open:
        // Cannot pass the capacity: parse() compared the width with the room, and nothing has been
        // written since.
        field_end_ = pos_ + d.width;
        return cond_normal;
    case ix_field_close:
        // Brings the field to its exact size. In "!10<!AS!>" a text of 4 units gets 6 blanks.
        // After one of 13 units the position goes back by 3, so later output overwrites the
        // excess. The excess must still fit in the buffer while it is written, or the run ends as
        // full before this point.
        if (pos_ < field_end_) {
            return put_repeated(unit<Unit>(' '), field_end_ - pos_) ? cond_normal : cond_buffer_full;
        }
        pos_ = field_end_;
        return cond_normal;
    default:
        return cond_normal;
    }
}

// Works on a magnitude and a separate sign, then lays out blanks, zeros and digits. The size
// letter decides how many bits of the slot count: 0xFF with "!SB" has bit 7 set, so the magnitude
// is 0x100 - 0xFF = 1 and the text "-1", while "!UB" gives "255".
template <class Unit>
Cond_value Run<Unit>::number(const Directive& d)
{
    const Fao_slot& slot = take();
    const bool is_signed = d.index == ix_signed;
    std::uint64_t magnitude = 0;
    bool negative = false;
    bool wide = false;
    std::int32_t natural = 0;
    switch (d.second) {
    case 'B':
        magnitude = slot.value() & 0xFFU;
        negative = is_signed && (magnitude & 0x80U) != 0;
        magnitude = negative ? 0x100U - magnitude : magnitude;
        // The digits that hold every value of the size: 8 bits need 3 octal digits (377) or 2
        // hexadecimal ones. Octal and hexadecimal numbers are filled with zeros up to this count.
        natural = d.index == ix_octal ? 3 : 2;
        break;
    case 'W':
        magnitude = slot.value() & 0xFFFFU;
        negative = is_signed && (magnitude & 0x8000U) != 0;
        magnitude = negative ? 0x10000U - magnitude : magnitude;
        natural = d.index == ix_octal ? 6 : 4;
        break;
    case 'L':
        magnitude = slot.value();
        negative = is_signed && (magnitude & 0x80000000U) != 0;
        magnitude = negative ? 0x100000000U - magnitude : magnitude;
        natural = d.index == ix_octal ? 11 : 8;
        break;
    case 'X': {
        // The slot holds a pointer to the 64-bit value here, and a null one prints as 0. The sign
        // is not looked at, so the value is printed as unsigned. The natural size is only a
        // minimum, so longer numbers keep their digits when no width is given.
        const std::uint64_t* quad = slot.quad();
        magnitude = quad != nullptr ? *quad : 0;
        wide = true;
        natural = d.index == ix_octal ? 11 : 8;
        break;
    }
    default:
        // Another size letter takes its slot and prints nothing.
        return cond_normal;
    }
    constexpr std::array<unsigned, 5> radix = {10, 10, 10, 8, 16};
    std::array<Unit, num_digits_max + 1> digits{};
    Unit* end = digits.data();
    if (negative) {
        *end++ = unit<Unit>('-');
    }
    end = Width<Unit>::digits(magnitude, end, radix[static_cast<std::size_t>(d.index)], wide);
    std::span<const Unit> text(digits.data(), end);
    // Set before the layout, so a following choice sees the number even when the field shows only
    // stars or its last digits.
    last_number_ = wide ? 0 : static_cast<std::uint32_t>(magnitude);

    const auto width = static_cast<std::size_t>(std::max(d.width, 0));
    const bool has_width = d.width >= 0;
    bool stars = false;
    // Signed and unsigned decimals turn into stars rather than show a wrong number: "!2UL" of 123
    // gives "**". The other letters keep their last digits, so "!2XW" of 0x1234 gives "34".
    if (has_width && text.size() > width) {
        if (d.index == ix_signed || d.index == ix_unsigned) {
            stars = true;
        } else {
            text = text.last(width);
        }
    }
    // fill is the length including leading zeros, and the rest of the width becomes blanks. "!4ZB"
    // of 7 fills the whole width and gives "0007". "!4XB" of 5 fills only its natural 2 digits and
    // gives "05" after two blanks.
    std::size_t fill = text.size();
    if (stars) {
        fill = width;
    } else if (d.index == ix_zero_filled && has_width) {
        fill = width;
    } else if (d.index == ix_octal || d.index == ix_hex) {
        fill = has_width ? std::min(static_cast<std::size_t>(natural), width) : static_cast<std::size_t>(natural);
    }
    const std::size_t blanks = has_width && width > fill ? width - fill : 0;
    const std::size_t zeros = !stars && fill > text.size() ? fill - text.size() : 0;
    // The total is tested before the first unit is written, so a number appears whole or not at
    // all. The test in parse() does not replace this one, since it knows nothing of numbers
    // without a width or of earlier repetitions.
    const std::size_t total = blanks + zeros + (stars ? width : text.size());
    if (total > static_cast<std::size_t>(room())) {
        return cond_buffer_full;
    }
    put_repeated(unit<Unit>(' '), static_cast<std::int32_t>(blanks));
    if (stars) {
        put_repeated(unit<Unit>('*'), static_cast<std::int32_t>(width));
        return cond_normal;
    }
    put_repeated(unit<Unit>('0'), static_cast<std::int32_t>(zeros));
    put_some(text);
    return cond_normal;
}

// First finds the units to print, then leaves quoting, cutting and alignment to write_quoted().
// Slots that yield no usable pointer leave body empty, which prints as blanks when there is a
// width, or as a pair of quotes for "Q".
template <class Unit>
Cond_value Run<Unit>::text(const Directive& d)
{
    std::span<const Unit> body;
    // Declared outside the switch because body may point into it until the text has been written.
    String_desc converted(Width<Unit>::type);
    switch (d.second) {
    case 'C': {
        // A counted text: its first unit is its length.
        const Fao_slot& slot = take();
        if (const Unit* counted = Width<Unit>::buffer(slot)) {
            body = {counted + 1, value_of(counted[0])};
        } else if (const Unit* terminated = Width<Unit>::text(slot)) {
            // An empty text has nothing after its terminator, so a first unit of 0 must not lead
            // to a read at terminated + 1. For other counts bounded_length() keeps the body within
            // the terminated text.
            const std::size_t count = terminated[0] == Unit{} ? 0 : value_of(terminated[0]);
            body = {terminated + 1, count == 0 ? 0 : bounded_length(terminated + 1, count)};
        }
        break;
    }
    case 'D':
    case 'F':
    case 'Q': {
        // The length comes before the pointer in the list, and the two take() calls are separate
        // statements to fix that order.
        std::size_t count = take().value();
        if (d.second == 'Q') {
            count &= 0xFFFFU;
        }
        const Fao_slot& slot = take();
        if (const Unit* units = Width<Unit>::buffer(slot)) {
            // For a buffer the count is used as it stands, units of value 0 included. It must not
            // exceed what the buffer holds.
            body = {units, count};
        } else if (const Unit* terminated = Width<Unit>::text(slot)) {
            body = {terminated, bounded_length(terminated, count)};
        }
        break;
    }
    case 'S': {
        const String_desc* desc = take().desc();
        if (desc != nullptr && desc->type == Width<Unit>::type) {
            body = text_ops::units<Unit>(desc);
        } else if (desc != nullptr && (desc->type == dsc_type_n || desc->type == dsc_type_w)) {
            Width<Unit>::convert(&converted, desc);
            body = text_ops::units<Unit>(&converted);
        }
        break;
    }
    case 'Z':
        if (const Unit* terminated = Width<Unit>::text(take())) {
            body = {terminated, bounded_length(terminated, std::numeric_limits<std::size_t>::max())};
        }
        break;
    default:
        // Another second letter takes a slot and prints an empty text.
        take();
        break;
    }

    if (d.second == 'Q') {
        // Only blanks and tabs, or an empty text, cause quoting. A text that also contains a
        // double quote is put in single quotes, while one with a double quote but no blank stays
        // bare.
        const bool quoted = body.empty() || std::any_of(body.begin(), body.end(), [](Unit u) {
                                return u == unit<Unit>(' ') || u == unit<Unit>('\t');
                            });
        if (quoted) {
            const bool has_double = std::find(body.begin(), body.end(), unit<Unit>('"')) != body.end();
            const Unit quote = unit<Unit>(has_double ? '\'' : '"');
            return write_quoted(quote, body, quote, false, d);
        }
    }
    return write_quoted(Unit{}, body, Unit{}, d.second == 'F', d);
}

// Writes an optional opening unit, the body and an optional closing unit (0 for none), cut to the
// width: a cut quoted text keeps its opening quote and, when the width is above 1, its closing one.
// Right-aligned texts get their blanks first; left-aligned ones get them from the caller.
template <class Unit>
Cond_value Run<Unit>::write_quoted(Unit open, std::span<const Unit> body, Unit close, bool printable_only,
                                   const Directive& d)
{
    const std::size_t quotes = open != Unit{} ? 2 : 0;
    bool with_open = open != Unit{};
    bool with_close = close != Unit{};
    if (d.width >= 0) {
        const auto width = static_cast<std::size_t>(d.width);
        // The quotes count towards the width. With width 5 a quoted "ab cde" keeps 5 - 2 = 3 units
        // of its body between both quotes. With width 2 only the two quotes are left, with width 1
        // only the opening one, and with width 0 nothing.
        if (body.size() + quotes > width) {
            body = body.first(width > quotes ? width - quotes : 0);
            with_open = with_open && width >= 1;
            with_close = with_close && width > 1;
        }
        const std::size_t total = body.size() + (with_open ? 1 : 0) + (with_close ? 1 : 0);
        if (d.index == ix_right_text && total < width &&
            !put_repeated(unit<Unit>(' '), static_cast<std::int32_t>(width - total))) {
            return cond_buffer_full;
        }
    }
    if (with_open && !put(open)) {
        return cond_buffer_full;
    }
    if (printable_only) {
        // Control characters and the unprintable parts of the upper half show as ".".
        for (const Unit u : body) {
            const std::uint32_t v = value_of(u);
            // The upper range ends at 0xFE, so in 16-bit output each unit from 0xFF upwards also
            // shows as a point.
            const bool printable = (v >= 0x20 && v <= 0x7E) || (v >= 0xA1 && v <= 0xFE);
            if (!put(printable ? u : unit<Unit>('.'))) {
                return cond_buffer_full;
            }
        }
    } else if (!put_some(body)) {
        return cond_buffer_full;
    }
    if (with_close && !put(close)) {
        return cond_buffer_full;
    }
    return cond_normal;
}

// A whole text cut to the width; the caller adds the blanks after it.
template <class Unit>
Cond_value Run<Unit>::left_aligned(std::span<const Unit> text, std::int32_t width)
{
    if (width >= 0 && text.size() > static_cast<std::size_t>(width)) {
        text = text.first(static_cast<std::size_t>(width));
    }
    // Writes nothing when the text is longer than the room, so a message or colour is never left
    // half printed at the end of the buffer.
    return put_whole(text) ? cond_normal : cond_buffer_full;
}

// Dates are never cut: the width only adds blanks after a shorter text, and a longer one is
// written in full. An empty date, as a null time gives, becomes all blanks.
template <class Unit>
Cond_value Run<Unit>::percent(const Directive& d)
{
    if (d.second == 'D' || d.second == 'T') {
        String_desc date(Width<Unit>::type);
        Width<Unit>::date(&date, take().file_time(), d.second == 'T');
        return put_whole(text_ops::units<Unit>(&date)) ? cond_normal : cond_buffer_full;
    }
    // These two print nothing but still use up their slot, which keeps the directives after them
    // on the right arguments.
    if (d.second == 'I' || d.second == 'U') {
        take();
    }
    return cond_normal;
}

template <class Unit>
Cond_value Run<Unit>::message(const Directive& d)
{
    // The lookup is given the size of the work buffer as its capacity, and its result is then cut
    // to the width.
    const std::uint16_t length = Width<Unit>::message(take().value(), work_.data(), fao_work_units);
    return left_aligned(std::span<const Unit>(work_.data(), length), d.width);
}

template <class Unit>
Cond_value Run<Unit>::real(const Directive& d)
{
    const float value = take().real();
    Unit* const start = work_.data();
    if (d.index == ix_real_right && d.precision_given) {
        // Exactly `precision` decimals in a zero-padded field, whose leading zeros then give way to
        // blanks: "!7.3G" of 1.5 is "  1.500". The field is capped so that it fits the work buffer.
        const int field = d.width >= 0 ? std::min(d.width, fao_work_units) : 0;
        // For 1.5 with "!7.3G" the field arrives as "001.500". The loop below drops two zeros,
        // leaving 5 units, and 7 - 5 = 2 blanks go in front.
        const Unit* end = Width<Unit>::fixed(value, start, d.precision, field);
        std::span<const Unit> fixed(start, end);
        std::size_t sign = 0;
        if (!fixed.empty() && fixed[0] == unit<Unit>('-')) {
            sign = 1;
        }
        std::size_t first = sign;
        // A zero is dropped only when a digit follows it, so the one before the point stays and
        // 0.5 gives "0.500". The search starts after the sign, which is later written directly
        // before the first digit that is kept.
        while (first + 1 < fixed.size() && fixed[first] == unit<Unit>('0') && text_ops::is_digit(fixed[first + 1])) {
            ++first;
        }
        const std::size_t length = sign + (fixed.size() - first);
        // Taken from the directive and not from the capped field, so a width beyond the work
        // buffer is still filled with blanks. A number longer than its width is written in full.
        const std::size_t width = d.width >= 0 ? static_cast<std::size_t>(d.width) : 0;
        const std::size_t blanks = width > length ? width - length : 0;
        if (blanks + length > static_cast<std::size_t>(room())) {
            return cond_buffer_full;
        }
        put_repeated(unit<Unit>(' '), static_cast<std::int32_t>(blanks));
        if (sign != 0) {
            put(unit<Unit>('-'));
        }
        put_some(fixed.subspan(first));
        return cond_normal;
    }
    // Trailing zeros are gone already; the point goes too when nothing follows it.
    const Unit* end = Width<Unit>::real(value, start, d.precision);
    std::span<const Unit> text(start, end);
    if (!text.empty() && text.back() == unit<Unit>('.')) {
        text = text.first(text.size() - 1);
    }
    if (d.width >= 0 && text.size() > static_cast<std::size_t>(d.width)) {
        text = text.first(static_cast<std::size_t>(d.width));
    }
    if (d.index == ix_real_right && d.width >= 0) {
        // Cannot wrap, as the text was cut to the width just above. Testing the sum first keeps
        // blanks from being written for a number that no longer fits.
        const std::size_t blanks = static_cast<std::size_t>(d.width) - text.size();
        if (blanks + text.size() > static_cast<std::size_t>(room())) {
            return cond_buffer_full;
        }
        put_repeated(unit<Unit>(' '), static_cast<std::int32_t>(blanks));
    }
    return put_whole(text) ? cond_normal : cond_buffer_full;
}

template <class Unit>
Cond_value Run<Unit>::colour(const Directive& d)
{
    // The four slots are read in list order. The conversion moves the cursor behind its last unit,
    // which gives the length of the text.
    std::array<float, 4> ymck{};
    for (float& channel : ymck) {
        channel = take().real();
    }
    Unit* cursor = work_.data();
    Width<Unit>::colour(ymck, &cursor);
    return left_aligned(std::span<const Unit>(work_.data(), cursor), d.width);
}

template <class Unit>
Cond_value run_engine(const String_desc* format, std::uint16_t* length, Unit* buffer, std::int32_t capacity,
                      Fao_arg_list args, bool has_list)
{
    // A format of the other width is refused before anything is written, as its units would be
    // read with the wrong size.
    if (format != nullptr && format->type != Width<Unit>::type) {
        return cond_bad_param;
    }
    // With capacity 0 each write fails its room test, so a null buffer is never written to. Such a
    // call ends as full at the first unit of output, and a format that prints nothing still
    // succeeds. Negative capacities count as 0 too.
    capacity = buffer == nullptr ? 0 : std::clamp(capacity, 0, fao_capacity_max);
    Run<Unit> run(text_ops::units<Unit>(format), buffer, capacity, args, has_list);
    return run.run(length);
}

}  // namespace

// A null argument array means there is no list at all: "!UL" is then copied to the output as the
// text "!UL", and so is "!-". An empty array that is not null counts as a list, so only directives
// that need a slot are copied.
Cond_value fao_engine_argv(const String_desc* format, std::uint16_t* length, char* buffer, std::int32_t capacity,
                           Fao_arg_list args)
{
    return run_engine<char>(format, length, buffer, capacity, args, args.data() != nullptr);
}

Cond_value fao_engine_argv_w(const String_desc* format, std::uint16_t* length, char16_t* buffer, std::int32_t capacity,
                             Fao_arg_list args)
{
    return run_engine<char16_t>(format, length, buffer, capacity, args, args.data() != nullptr);
}

// Always counts as having a list, even when args is empty with a null pointer. Directives that
// need no slot, such as "!+", are therefore carried out here and not copied.
Cond_value fao_engine_va(const String_desc* format, std::uint16_t* length, char* buffer, std::int32_t capacity,
                         Fao_arg_list args)
{
    return run_engine<char>(format, length, buffer, capacity, args, true);
}

Cond_value fao_engine_va_w(const String_desc* format, std::uint16_t* length, char16_t* buffer, std::int32_t capacity,
                           Fao_arg_list args)
{
    return run_engine<char16_t>(format, length, buffer, capacity, args, true);
}

// Gives other code the engine's own rule for counts. A null text is read as empty and gives -1,
// but position must point to a valid index.
std::int32_t fao_read_count(const char* text, std::size_t length, std::size_t* position) noexcept
{
    return read_count<char>(std::span<const char>(text, text == nullptr ? 0 : length), position);
}

std::int32_t fao_read_count_w(const char16_t* text, std::size_t length, std::size_t* position) noexcept
{
    return read_count<char16_t>(std::span<const char16_t>(text, text == nullptr ? 0 : length), position);
}
