/*
 * Matches a text against a directive pattern, storing what it reads in argument slots or comparing
 * it with what they hold. The public functions turn descriptors or pointer-and-length pairs into
 * spans, build a Scan on them and call run(), which handles blanks and literals and hands what
 * follows a "!" to directive(). That picks a handler for the item, and an empty Step sends control
 * back to the loop while a filled one ends the scan with its value. The handlers share the
 * pattern, text and slot cursors and the count of matches. The registered colour parser record is
 * the one piece of state shared between scans.
 */
#include "rtl/text/fao_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <optional>

#include "rtl/text/number_text.h"
#include "rtl/text/text_ops_internal.h"
#include "rtl/text/token_scan.h"

// Both widths share one engine over the unit type; a scan is an object on the caller's stack, so any
// number of threads may scan at once.

namespace {

using text_ops::bounded_length;
using text_ops::is_blank_or_tab;
using text_ops::is_digit;
using text_ops::unit;
using text_ops::value_of;

// One pointer, so that a scan sees both entries of the same record.
std::atomic<const Fao_color_parsers*> registered_parsers{nullptr};

// The calls of each width that the engine makes.
template <class Unit>
struct Scan_width;

// The engine is written once against these static names; the char16_t specialization offers the
// same set, so a call added here needs its twin there.
template <>
struct Scan_width<char> {
    static constexpr std::uint8_t type = dsc_type_n;
    static constexpr std::string_view color_chars = fao_scan_color_chars;
    static void view(String_desc* d, std::span<const char> units) { dsc_view_buf_n(d, units.data(), units.size()); }
    static double real(const String_desc* text, std::size_t* used) { return num_parse_double(text, used, true); }
    static bool integer(const char** cursor, std::size_t* count, std::int32_t* out, unsigned radix) noexcept
    {
        return num_parse_int_chars(cursor, count, out, radix);
    }
    static int word(std::span<const char>& cursor, std::span<const char>* item) noexcept
    {
        return scan_word_chars(cursor, item);
    }
    static int token(std::span<const char>& cursor, std::span<const char>* item) noexcept
    {
        return scan_token_chars(nullptr, cursor, item);
    }
    static auto color_parser(const Fao_color_parsers& p) noexcept { return p.parse_ymck8; }
    static const char* buffer(const Fao_slot& slot) noexcept { return slot.buffer_n(); }
    static const char* terminated(const Fao_slot& slot) noexcept { return slot.text_n(); }
};

template <>
struct Scan_width<char16_t> {
    static constexpr std::uint8_t type = dsc_type_w;
    static constexpr std::u16string_view color_chars = fao_scan_color_chars_w;
    static void view(String_desc* d, std::span<const char16_t> units) { dsc_view_buf_w(d, units.data(), units.size()); }
    static double real(const String_desc* text, std::size_t* used) { return num_parse_double_w(text, used, true); }
    static bool integer(const char16_t** cursor, std::size_t* count, std::int32_t* out, unsigned radix) noexcept
    {
        return num_parse_int_chars_w(cursor, count, out, radix);
    }
    static int word(std::span<const char16_t>& cursor, std::span<const char16_t>* item) noexcept
    {
        return scan_word_chars_w(cursor, item);
    }
    static int token(std::span<const char16_t>& cursor, std::span<const char16_t>* item) noexcept
    {
        return scan_token_chars_w(nullptr, cursor, item);
    }
    static auto color_parser(const Fao_color_parsers& p) noexcept { return p.parse_ymck16; }
    static const char16_t* buffer(const Fao_slot& slot) noexcept { return slot.buffer_w(); }
    static const char16_t* terminated(const Fao_slot& slot) noexcept { return slot.text_w(); }
};

// Works on a copy of the cursor and a local value, and writes both back just before returning 1;
// that is how a failed read leaves the caller's variables untouched. As an example, "%xFF" with
// radix 10 switches to base 16 and yields 255.
template <class Unit>
int read_int(std::span<const Unit>& cursor, std::int32_t* value, unsigned radix) noexcept
{
    std::span<const Unit> rest = cursor;
    if (!rest.empty() && rest[0] == unit<Unit>('%')) {
        // A lone "%" has no prefix letter, so rest[1] must not be read.
        if (rest.size() < 2) {
            return 0;
        }
        std::uint32_t letter = value_of(rest[1]);
        // The range test keeps other units from being shifted onto a prefix letter: 'x' (0x78)
        // becomes 'X' (0x58), while anything outside a-z stays as it is.
        if (letter >= 'a' && letter <= 'z') {
            letter -= 'a' - 'A';
        }
        switch (letter) {
        case 'B':
            radix = 2;
            break;
        case 'O':
            radix = 8;
            break;
        case 'D':
            radix = 10;
            break;
        case 'X':
            radix = 16;
            break;
        case 'C':
            // "%C" takes its character directly and skips the digit reader, so "%CA" gives 65 and
            // moves the cursor by three units. With nothing after the "C" there is no character to
            // give.
            if (rest.size() < 3) {
                return 0;
            }
            *value = static_cast<std::int32_t>(value_of(rest[2]));
            cursor = rest.subspan(3);
            return 1;
        default:
            return 0;
        }
        // Drops the prefix, so a minus sign belongs after it, as in "%X-1F".
        rest = rest.subspan(2);
    }
    const Unit* position = rest.data();
    std::size_t count = rest.size();
    std::int32_t read = 0;
    if (!Scan_width<Unit>::integer(&position, &count, &read, radix)) {
        return 0;
    }
    *value = read;
    // The reader has to leave in count the number of units it did not use, because the last count
    // units become the new cursor: after "12-3" that is 2, leaving "-3".
    cursor = rest.last(count);
    return 1;
}

// Takes the longest run from the cursor whose units all occur in the set. An empty set or an empty
// cursor gives n = 0 and therefore 0.
template <class Unit>
int span_set(std::basic_string_view<Unit> set, std::span<const Unit>& cursor, std::span<const Unit>* run) noexcept
{
    std::size_t n = 0;
    while (n < cursor.size() && set.find(cursor[n]) != std::basic_string_view<Unit>::npos) {
        ++n;
    }
    if (n == 0) {
        return 0;
    }
    if (run != nullptr) {
        *run = cursor.first(n);
    }
    // Must follow the assignment to *run, which is cut from the cursor's old position.
    cursor = cursor.subspan(n);
    return 1;
}

// The stored text as the formatter's "!AD" would print it from the two slots, compared with the item.
// A terminated text is never read past its terminator, whatever the length slot says. A buffer is read
// only when its length equals the item's: a pointer this scan stored lies at or before the item, so
// even beside a length that a later "!-" rewrote it is never read past the text's end; any other
// buffer is the caller's promise that its length slot holds.
template <class Unit>
bool stored_text_equals(std::size_t length, const Fao_slot& pointer, std::span<const Unit> item) noexcept
{
    // The lengths are compared first, so the buffer's units are not touched when they differ.
    if (const Unit* units = Scan_width<Unit>::buffer(pointer)) {
        return length == item.size() && std::equal(item.begin(), item.end(), units);
    }
    if (const Unit* terminated = Scan_width<Unit>::terminated(pointer)) {
        // The length slot acts as an upper limit: "ABC" beside a length of 10 counts as 3 units,
        // beside a length of 2 as "AB".
        return bounded_length(terminated, length) == item.size() && std::equal(item.begin(), item.end(), terminated);
    }
    // The slot holds neither kind of text in this width, for instance a plain number or a null
    // pointer, which a slot keeps as zero. It stands for an empty text, whatever the length slot
    // says.
    return item.empty();
}

// A real narrowed to float without undefined behaviour: beyond the float range it becomes infinite,
// as a single-precision parse would make it.
float to_float(double value) noexcept
{
    constexpr double largest = static_cast<double>(std::numeric_limits<float>::max());
    // A NaN fails both range tests and reaches the cast, which keeps it a NaN.
    if (value > largest) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -largest) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// What a directive handler answers: nothing to go on with the scan, or the scan's final result.
using Step = std::optional<Cond_value>;

// State of one scan. The cursors and flags are set at construction and not reset by run(), so an
// object serves for a single run. It borrows pattern, text and record, which must outlive it.
template <class Unit>
class Scan {
public:
    Scan(std::span<const Unit> pattern, std::span<const Unit> text, std::span<Fao_slot> record) noexcept
        : pattern_(pattern), text_(text), record_(record), has_record_(record.data() != nullptr && !record.empty())
    {
    }

    Cond_value run();

private:
    using Width = Scan_width<Unit>;

    // The low bit marks success and the count sits above it: three matches give 7, a pattern
    // without directives gives 1, and neither can be confused with the 0 of a mismatch.
    Cond_value success() const noexcept { return matched_ * 2U + 1U; }
    bool text_left() const noexcept { return t_ < text_.size(); }
    std::span<const Unit> rest() const noexcept { return text_.subspan(t_); }
    // Moves the text cursor to where a reader left its copy of the rest.
    void consumed_to(std::span<const Unit> cursor) noexcept { t_ = text_.size() - cursor.size(); }
    // True when the record holds n more slots from the record cursor on.
    bool room(std::size_t n) const noexcept { return slot_ <= record_.size() && record_.size() - slot_ >= n; }

    Step directive();
    Step integer(unsigned radix);
    Step text_item(std::span<const Unit> item);
    Step real();
    Step color();

    std::span<const Unit> pattern_;
    std::size_t p_ = 0;
    std::span<const Unit> text_;
    std::size_t t_ = 0;
    std::span<Fao_slot> record_;
    // May stand beyond the record's end, since "!+" advances it unchecked. room() therefore tests
    // the position before it subtracts, as the unsigned difference would otherwise wrap to a huge
    // number.
    std::size_t slot_ = 0;
    bool has_record_;
    std::uint32_t matched_ = 0;
    // Belongs to the current directive; directive() clears it each time.
    bool compare_ = false;
    // Stays set for the remainder of the scan once a "!?" has been met.
    bool optional_rest_ = false;
};

// Each pass consumes a run of blanks, a directive or one literal unit of the pattern. When the
// pattern is used up, what remains of the text decides the result.
template <class Unit>
Cond_value Scan<Unit>::run()
{
    while (p_ < pattern_.size()) {
        const Unit c = pattern_[p_];
        if (is_blank_or_tab(c)) {
            // One or more blanks of the text, or its end.
            if (text_left()) {
                // Pattern "A B" against "AB" fails here, because the text has no blank. Against
                // "A" the blank passes at the end of the text, and the literal "B" then fails.
                if (!is_blank_or_tab(text_[t_])) {
                    return zazo_illcnf;
                }
                while (text_left() && is_blank_or_tab(text_[t_])) {
                    ++t_;
                }
            }
            // The whole run in the pattern has to go at once: the text's blanks are already
            // consumed, so a second pattern blank would meet the next word and fail.
            while (p_ < pattern_.size() && is_blank_or_tab(pattern_[p_])) {
                ++p_;
            }
            continue;
        }
        // Requiring one more unit lets directive() read pattern_[p_] without a check; a "!" in
        // last place falls through to the literal comparison.
        if (c == unit<Unit>('!') && pattern_.size() - p_ > 1) {
            ++p_;
            if (const Step end = directive()) {
                return *end;
            }
            continue;
        }
        if (!text_left() || text_[t_] != c) {
            return zazo_illcnf;
        }
        ++t_;
        ++p_;
    }
    // Trailing blanks are dropped before the leftover test, so "12  !note" is judged by its "!"
    // and not by the blank before it.
    while (text_left() && is_blank_or_tab(text_[t_])) {
        ++t_;
    }
    if (!text_left() || optional_rest_ || text_[t_] == unit<Unit>('!')) {
        return success();
    }
    return zazo_illcnf;
}

// The pattern cursor stands after the "!", on at least one more unit.
template <class Unit>
Step Scan<Unit>::directive()
{
    compare_ = false;
    // Just one mark is taken: in "!=?ZL" the "?" is left to be read as the directive letter.
    // Without a record the "=" itself ends up as that letter.
    if (pattern_[p_] == unit<Unit>('=') && has_record_) {
        compare_ = true;
        ++p_;
    } else if (pattern_[p_] == unit<Unit>('?')) {
        optional_rest_ = true;
        ++p_;
    }
    // A count or width says nothing about how much is read.
    while (p_ < pattern_.size() && is_digit(pattern_[p_])) {
        ++p_;
    }
    // Reached when the pattern stops after a mark or digits, as in "!12" or a closing "!?"; even
    // with the optional flag set this is an error.
    if (p_ >= pattern_.size()) {
        return zazo_illcnf;
    }
    const std::uint32_t letter = value_of(pattern_[p_++]);
    // Literals are not covered by the optional flag. With pattern "!ZL:!?ZL", the text "12:" ends
    // here with one match and the result 3, while "12" fails earlier at the colon. A "!+" or an
    // unknown letter met at the end of the text also ends the scan here, uncounted.
    if (!text_left() && optional_rest_ && letter != '!' && letter != 'R') {
        return success();
    }
    switch (letter) {
    case '!':
        if (!text_left() || text_[t_] != unit<Unit>('!')) {
            return zazo_illcnf;
        }
        ++t_;
        return {};
    // Counts as a match and moves the slot cursor even when there is no record; running past the
    // end shows up at the next directive that needs a slot.
    case '+':
        ++matched_;
        ++slot_;
        return {};
    case '-':
        ++matched_;
        // At the first slot the cursor stays put, yet the directive has been counted.
        if (slot_ > 0) {
            --slot_;
        }
        return {};
    case 'S':
    case 'U':
    case 'Z':
        return integer(10);
    case 'O':
        return integer(8);
    case 'X':
        return integer(16);
    case 'A': {
        // Looks at the second letter before it is stepped over. That step takes any unit, so a
        // blank or "!" directly after "!A" is used up as the second letter and does not act as
        // pattern.
        const bool quoted = p_ < pattern_.size() && pattern_[p_] == unit<Unit>('Q');
        if (p_ < pattern_.size()) {
            ++p_;  // the second letter, whatever it is
        }
        std::span<const Unit> cursor = rest();
        std::span<const Unit> item;
        const int found = quoted ? Width::token(cursor, &item) : Width::word(cursor, &item);
        if (found == scan_nothing) {
            return zazo_illcnf;
        }
        // Uses the reader's cursor and not the end of the item, because a quoted item excludes its
        // closing quote, which must be consumed too.
        consumed_to(cursor);
        return text_item(item);
    }
    case 'R': {
        // The item has to be taken before t_ jumps to the end. Blanks at either end of it are
        // kept.
        const std::span<const Unit> item = rest();
        t_ = text_.size();
        return text_item(item);
    }
    case 'F':
        return real();
    case 'C':
        return color();
    default:
        return zazo_illcnf;
    }
}

// Reads one number and, given a size letter and a record, stores or compares its low bits. The
// size letter is consumed first, so the pattern cursor is past the whole directive on each way
// out.
template <class Unit>
Step Scan<Unit>::integer(unsigned radix)
{
    const bool sized = p_ < pattern_.size();
    const std::uint32_t size_letter = sized ? value_of(pattern_[p_++]) : 0;
    std::span<const Unit> cursor = rest();
    std::int32_t value = 0;
    if (read_int(cursor, &value, radix) == 0) {
        return zazo_illcnf;
    }
    consumed_to(cursor);
    ++matched_;
    if (!sized || !has_record_) {
        return {};
    }
    if (!room(1)) {
        return zazo_illcnf;
    }
    // The cursor moves before the size letter is examined, which is why an unknown letter still
    // uses up its slot.
    Fao_slot& slot = record_[slot_++];
    std::uint32_t mask = 0;
    switch (size_letter) {
    case 'B':
        mask = 0xFFU;
        break;
    case 'W':
        mask = 0xFFFFU;
        break;
    case 'L':
        mask = 0xFFFFFFFFU;
        break;
    default:
        return {};  // the slot is used up and keeps what it held
    }
    const auto bits = static_cast<std::uint32_t>(value);
    // Only the masked bits count: under "!=XB" the text "34" equals a slot holding 0x1234.
    if (compare_) {
        if ((slot.value() & mask) != (bits & mask)) {
            return fao_scan_mismatch;
        }
    } else {
        // Keeps the bits outside the mask: "5" read by "!ZB" turns 0x11223344 into 0x11223305, and
        // "-1" read by "!SW" turns 0 into 0x0000FFFF. A slot that held a pointer reads as 0, so
        // its other bits become zero.
        slot = Fao_slot((slot.value() & ~mask) | (bits & mask));
    }
    return {};
}

// Common end of "!A" and "!R", called once the text cursor is past the item. Both slots are
// checked for before either is written, so a short record does not receive a length without its
// pointer.
template <class Unit>
Step Scan<Unit>::text_item(std::span<const Unit> item)
{
    ++matched_;
    if (!has_record_) {
        return {};
    }
    if (!room(2)) {
        return zazo_illcnf;
    }
    Fao_slot& length = record_[slot_];
    Fao_slot& pointer = record_[slot_ + 1];
    slot_ += 2;
    if (compare_) {
        return stored_text_equals(length.value(), pointer, item) ? Step{} : Step{fao_scan_mismatch};
    }
    // The length slot holds 32 bits; a longer item (only a raw span can be that long) cannot be stored.
    if (item.size() > std::numeric_limits<std::uint32_t>::max()) {
        return zazo_illcnf;
    }
    length = Fao_slot(static_cast<std::uint32_t>(item.size()));
    // An empty item with a null data pointer is stored as the zero value, which a later "!=" reads
    // as an empty text.
    pointer = Fao_slot::buffer(item.data());
    return {};
}

// The parser sees the whole remaining text and reports how many units it used; zero means that no
// number was found.
template <class Unit>
Step Scan<Unit>::real()
{
    String_desc view(Width::type);
    Width::view(&view, rest());
    std::size_t used = 0;
    const float value = to_float(Width::real(&view, &used));
    if (used == 0) {
        return zazo_illcnf;
    }
    t_ += used;
    ++matched_;
    if (!has_record_) {
        return {};
    }
    if (!room(1)) {
        return zazo_illcnf;
    }
    Fao_slot& slot = record_[slot_++];
    if (compare_) {
        // Exact equality, but on values already narrowed to float: the text "0.1" is compared as a
        // float with the slot's float. A slot holding a NaN pattern matches nothing.
        return slot.real() == value ? Step{} : Step{fao_scan_mismatch};
    }
    slot = Fao_slot(value);
    return {};
}

// Cuts out the run of colour characters, has the registered parser turn it into four reals, and
// moves the text cursor only when that succeeds.
template <class Unit>
Step Scan<Unit>::color()
{
    // Loaded once per directive, so a record registered during the scan can take effect at the
    // next "!C". The acquire pairs with the release in the registration, making the record's
    // entries visible here.
    const Fao_color_parsers* parsers = registered_parsers.load(std::memory_order_acquire);
    if (parsers == nullptr) {
        return fao_scan_no_color_parser;
    }
    std::span<const Unit> cursor = rest();
    std::span<const Unit> run;
    // Limits what the parser sees: from "C100Y50,7" it gets "C100Y50", and the comma is left for
    // the pattern. The set has capitals only, so a lower-case letter ends the run.
    if (span_set(Width::color_chars, cursor, &run) == 0) {
        return zazo_illcnf;
    }
    String_desc view(Width::type);
    Width::view(&view, run);
    std::array<float, 4> ymck{};
    if (Width::color_parser(*parsers)(ymck, &view, nullptr) != 1) {
        return zazo_illcnf;
    }
    consumed_to(cursor);
    ++matched_;
    if (!has_record_) {
        return {};
    }
    // All four slots must be there before the first is written, so a short record gets no partial
    // colour.
    if (!room(4)) {
        return zazo_illcnf;
    }
    const std::span<Fao_slot> slots = record_.subspan(slot_, 4);
    slot_ += 4;
    for (std::size_t i = 0; i < ymck.size(); ++i) {
        if (compare_) {
            if (slots[i].real() != ymck[i]) {
                return fao_scan_mismatch;
            }
        } else {
            slots[i] = Fao_slot(ymck[i]);
        }
    }
    return {};
}

// A descriptor of the routine's width as units; a null descriptor reads as empty. False for a
// descriptor of the other width, which the scan must not read with this one's unit size.
template <class Unit>
bool units_of(const String_desc* d, std::span<const Unit>* out) noexcept
{
    if (d == nullptr) {
        *out = {};
        return true;
    }
    // The type is checked before the units are taken, so a mismatched descriptor ends as
    // zazo_illcnf in scan_desc.
    if (d->type != Scan_width<Unit>::type) {
        return false;
    }
    *out = text_ops::units<Unit>(d);
    return true;
}

template <class Unit>
Cond_value scan_desc(const String_desc* pattern, std::span<const Unit> text, std::span<Fao_slot> record)
{
    std::span<const Unit> pattern_units;
    if (!units_of(pattern, &pattern_units)) {
        return zazo_illcnf;
    }
    return Scan<Unit>(pattern_units, text, record).run();
}

// Resolves the text descriptor, then passes its units to the overload above, which does the same
// for the pattern and runs the scan.
template <class Unit>
Cond_value scan_desc(const String_desc* pattern, const String_desc* text, std::span<Fao_slot> record)
{
    std::span<const Unit> text_units;
    if (!units_of(text, &text_units)) {
        return zazo_illcnf;
    }
    return scan_desc<Unit>(pattern, text_units, record);
}

// A pointer and a length; a null pointer reads as empty.
template <class Unit>
std::span<const Unit> chars_of(const Unit* text, std::size_t length) noexcept
{
    // With a null pointer the length is ignored, whatever it says.
    return text == nullptr ? std::span<const Unit>() : std::span<const Unit>(text, length);
}

}  // namespace

Cond_value fao_scan(const String_desc* pattern, const String_desc* text, std::span<Fao_slot> record)
{
    return scan_desc<char>(pattern, text, record);
}

Cond_value fao_scan_w(const String_desc* pattern, const String_desc* text, std::span<Fao_slot> record)
{
    return scan_desc<char16_t>(pattern, text, record);
}

Cond_value fao_scan_chars(const String_desc* pattern, const char* text, std::size_t length, std::span<Fao_slot> record)
{
    return scan_desc<char>(pattern, chars_of(text, length), record);
}

Cond_value fao_scan_chars_w(const String_desc* pattern, const char16_t* text, std::size_t length,
                            std::span<Fao_slot> record)
{
    return scan_desc<char16_t>(pattern, chars_of(text, length), record);
}

// Takes the units as they are, with no descriptor and so no width check; an empty pattern succeeds
// on an empty or blank text with the result 1.
Cond_value fao_scan_engine(std::span<const char> pattern, std::span<const char> text, std::span<Fao_slot> record)
{
    return Scan<char>(pattern, text, record).run();
}

Cond_value fao_scan_engine_w(std::span<const char16_t> pattern, std::span<const char16_t> text,
                             std::span<Fao_slot> record)
{
    return Scan<char16_t>(pattern, text, record).run();
}

int scan_read_int(std::span<const char>& cursor, std::int32_t* value, unsigned radix) noexcept
{
    return read_int(cursor, value, radix);
}

int scan_read_int_w(std::span<const char16_t>& cursor, std::int32_t* value, unsigned radix) noexcept
{
    return read_int(cursor, value, radix);
}

int scan_span_set(std::string_view set, std::span<const char>& cursor, std::span<const char>* run) noexcept
{
    return span_set(set, cursor, run);
}

int scan_span_set_w(std::u16string_view set, std::span<const char16_t>& cursor, std::span<const char16_t>* run) noexcept
{
    return span_set(set, cursor, run);
}

bool fao_register_color_parsers(const Fao_color_parsers* parsers) noexcept
{
    // Both entries are checked here, once, which lets color() call through the record without
    // testing them.
    if (parsers != nullptr && (parsers->parse_ymck8 == nullptr || parsers->parse_ymck16 == nullptr)) {
        return false;
    }
    // The release makes whatever the caller wrote into the record before registering visible to a
    // scan that loads the pointer.
    registered_parsers.store(parsers, std::memory_order_release);
    return true;
}

// The result is borrowed from whoever registered it, and another thread may replace the
// registration right after the load.
const Fao_color_parsers* fao_color_parsers() noexcept
{
    return registered_parsers.load(std::memory_order_acquire);
}
