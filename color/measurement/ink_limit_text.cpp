/*
 * Converts ink limits between text and a block of numbers whose first slots hold limits per ink
 * combination and whose later slots hold corner values. ink_limit_parse picks the form by the
 * first character: a number list goes through CInkLimit, while names are tried first as corners
 * ("CMYK_C90") and then as plain limits ("CMYK300"). Both named forms share parse_entries, which
 * stores as it reads, so ink_limit_parse lets them fill a work block and copies it out on success.
 * The two name tables drive reading, deriving and writing alike.
 */
#include "color/measurement/ink_limit_text.h"

#include <string>
#include <string_view>

#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

namespace {

// Name, slot in the block, greatest value. The maximum is 100 for each ink in the combination, so
// "MYK" allows 300; "KINCMYK" is the exception with 100.
constexpr Ink_limit_name limit_names[] = {
    {"C", 13, 100.0F},  {"M", 12, 100.0F},  {"Y", 11, 100.0F},   {"K", 14, 100.0F},
    {"MY", 5, 200.0F},  {"CY", 6, 200.0F},  {"CM", 7, 200.0F},   {"CK", 10, 200.0F},
    {"MK", 9, 200.0F},  {"YK", 8, 200.0F},  {"MYK", 2, 300.0F},  {"CYK", 3, 300.0F},
    {"CMK", 4, 300.0F}, {"CMY", 1, 300.0F}, {"CMYK", 0, 400.0F}, {"KINCMYK", 15, 100.0F},
};

// The part before "_" is the ink combination and the part after it one ink of that combination.
// The numbers 0 to 31 each occur once, in groups of eight by that ink: Y from 0, M from 8, C from
// 16, K from 24. The row order is also the order in which ink_limit_to_named_text writes the
// corners.
constexpr Ink_corner_name corner_names[] = {
    {"CMYK_C", 23}, {"CMYK_M", 15}, {"CMYK_Y", 7}, {"CMYK_K", 31}, {"CMY_C", 20}, {"CMY_M", 12}, {"CMY_Y", 4},
    {"MYK_M", 13},  {"MYK_Y", 5},   {"MYK_K", 28}, {"CYK_C", 21},  {"CYK_Y", 6},  {"CYK_K", 29}, {"CMK_C", 22},
    {"CMK_M", 14},  {"CMK_K", 30},  {"MY_M", 9},   {"MY_Y", 1},    {"CY_C", 17},  {"CY_Y", 2},   {"CM_C", 18},
    {"CM_M", 10},   {"YK_Y", 3},    {"YK_K", 25},  {"MK_M", 11},   {"MK_K", 26},  {"CK_C", 19},  {"CK_K", 27},
    {"Y_Y", 0},     {"M_M", 8},     {"C_C", 16},   {"K_K", 24},
};

constexpr int kincmyk_value = 15;
// "CMYK_K": black at the four-ink corner.
constexpr int cmyk_k_corner = 31;

// Character classes.
constexpr std::string_view number_chars = "-1234567890.";
// The classes decide where a name ends. With the underscore, "CMYK_C90" is read as "CMYK_C"; by
// the limit class below, the name would stop at "CMYK" and no number would follow it.
constexpr std::string_view corner_name_chars = "CMYK_";
constexpr std::string_view limit_name_chars = "INCMYK";

constexpr const char* error_base = "Failed to parse ink limit parameter.";
// A run of number characters holds no '+' and no white space.
constexpr Num_real_syntax run_syntax{.leading_plus = false, .leading_space = false};

bool in_class(std::string_view set, char c) noexcept
{
    return c != '\0' && set.find(c) != std::string_view::npos;
}

// A read position in the zero-terminated text.
class Ink_text_cursor {
public:
    explicit Ink_text_cursor(std::string_view text) noexcept : text_(text) {}

    bool at_end() const noexcept { return at_ >= text_.size(); }

    // The run of characters of the class here, at most ink_text_max_run of them.
    std::string_view take_run(std::string_view set) noexcept
    {
        // A character outside the class gives an empty run and the cursor stays put. A run longer
        // than the maximum is split, and its rest remains to be read.
        const std::size_t start = at_;
        while (at_ < text_.size() && at_ - start < ink_text_max_run && in_class(set, text_[at_])) {
            ++at_;
        }
        return text_.substr(start, at_ - start);
    }

    void skip_outside(std::string_view set) noexcept
    {
        while (at_ < text_.size() && !in_class(set, text_[at_])) {
            ++at_;
        }
    }

    // The number that begins the run of number characters here, by the one reader of data values
    // (C locale); false when it does not begin a number.
    bool take_number(float* value)
    {
        // The cursor passes the whole run even when no number is read from it.
        const Num_real number = num_read_real(take_run(number_chars), run_syntax);
        if (number.status != Num_real_status::number) {
            return false;
        }
        *value = number.value;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The error text: the base text followed by the part, read in the system code page.
void set_error(String_desc* error, const std::string& part)
{
    if (error == nullptr) {
        return;
    }
    const std::string text = error_base + part;
    String_desc view;
    // The view points into `text`, which therefore has to live until the decoding below is done.
    dsc_view_buf_n(&view, text.data(), text.size());
    dsc_decode_ansi_w(error, &view);
}

void clear_error(String_desc* error)
{
    if (error != nullptr) {
        dsc_clear_w(error);
    }
}

void write_defaults(std::span<float, ink_limit_param_count> block) noexcept
{
    const CInkLimit defaults;
    defaults.GetParameters(block);
}

template <class Row, std::size_t N>
const Row* find_limit_row(const Row (&rows)[N], std::string_view name) noexcept
{
    // The match is exact, letter order included: "CMY" is found, "YMC" is not.
    for (const Row& row : rows) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// The loop both named forms share: a name of the class, looked up in the rows, directly followed by
// its number; `range` says what is wrong with a value (empty: nothing), `store` keeps it; whatever
// follows up to the next name character is skipped.
template <class Row, std::size_t N, class Range, class Store>
int parse_entries(std::string_view text, std::string_view name_chars, const Row (&rows)[N], Range range, Store store,
                  String_desc* error)
{
    // "C90, M80" runs as name "C", number 90, skipped ", ", name "M", number 80. The number must
    // touch the name, so "C 90" fails. Empty text returns 1 with nothing stored, and a repeated
    // name keeps its last value. Entries before a failing one are already stored, so a caller that
    // needs all or nothing must pass a copy.
    Ink_text_cursor cursor(text);
    while (!cursor.at_end()) {
        const std::string name(cursor.take_run(name_chars));
        const Row* row = find_limit_row(rows, name);
        if (row == nullptr) {
            set_error(error, " Unknowen literal: " + name);
            return 0;
        }
        float value = 0.0F;
        if (!cursor.take_number(&value)) {
            set_error(error, " Unknowen number format in " + name);
            return 0;
        }
        if (const char* wrong = range(*row, value); wrong != nullptr) {
            set_error(error, " " + name + wrong);
            return 0;
        }
        store(*row, value);
        cursor.skip_outside(name_chars);
    }
    return 1;
}

int parse_named(std::string_view text, std::span<float, ink_limit_param_count> block, String_desc* error)
{
    auto range = [](const Ink_limit_name& row, float value) -> const char* {
        // "KINCMYK" alone may be negative; ink_limit_to_text leaves out its part in that case.
        if (value < 0.0F && row.block_value != kincmyk_value) {
            return " must be >= 0.";
        }
        return value > row.maximum ? " too great." : nullptr;
    };
    auto store = [block](const Ink_limit_name& row, float value) {
        block[static_cast<std::size_t>(row.block_value)] = value;
    };
    return parse_entries(text, limit_name_chars, limit_names, range, store, error);
}

int parse_list(std::string_view text, std::span<float, ink_limit_param_count> block, String_desc* error)
{
    Ink_text_cursor cursor(text);
    float values[ink_text_max_list] = {};
    int count = 0;
    // Whatever lies between numbers is skipped, so "100, 200, 300, 400 (K = 90)" counts as five.
    // Reading ends at the first run that is no number, keeping those before it, or when the list
    // is full; later numbers are ignored.
    while (count < ink_text_max_list) {
        cursor.skip_outside(number_chars);
        if (cursor.at_end() || !cursor.take_number(&values[count])) {
            break;
        }
        ++count;
    }
    CInkLimit limit;
    int result = 1;
    switch (count) {
    case 4:
        // The text order is turned round: "100, 200, 300, 400" passes 400, 300, 200, 100, with -1
        // in place of the fifth number.
        limit.SetLimits(values[3], values[2], values[1], values[0], -1.0F);
        break;
    case 5:
        limit.SetLimits(values[3], values[2], values[1], values[0], values[4]);
        break;
    case ink_text_max_list: {
        Ink_limit_params parameters{};
        for (int k = 0; k < ink_text_max_list; ++k) {
            parameters[static_cast<std::size_t>(k)] = values[k];
        }
        limit.SetParameters(parameters);
        break;
    }
    default:
        // Any other count is an error that quotes the whole text; the block is still written
        // below, from the reset limits.
        set_error(error, " " + std::string(text));
        limit.Reset();
        result = 0;
        break;
    }
    limit.GetParameters(block);
    return result;
}

}  // namespace

std::span<const Ink_limit_name> ink_limit_names() noexcept
{
    return limit_names;
}

std::span<const Ink_corner_name> ink_corner_names() noexcept
{
    return corner_names;
}

// Null text counts as empty and returns 1 with nothing stored. Values from 0 to 100 inclusive are
// taken and go straight into `corners`, so a text that fails midway leaves its earlier entries
// there.
int ink_limit_parse_corners(const char* text, std::span<float, ink_limit_corner_count> corners, String_desc* error)
{
    auto range = [](const Ink_corner_name&, float value) -> const char* {
        if (value < 0.0F) {
            return " must be >= 0.";
        }
        return value > 100.0F ? " must be <= 100." : nullptr;
    };
    auto store = [corners](const Ink_corner_name& row, float value) {
        corners[static_cast<std::size_t>(row.corner)] = value;
    };
    return parse_entries(text != nullptr ? std::string_view(text) : std::string_view(), corner_name_chars, corner_names,
                         range, store, error);
}

void ink_limit_derive_from_corners(std::span<float, ink_limit_param_count> block) noexcept
{
    // The limits are summed up from 0 below, so old values have to go first; the corner slots stay
    // untouched.
    for (int k = 0; k < ink_limit_corner_first; ++k) {
        block[static_cast<std::size_t>(k)] = 0.0F;
    }
    // Each corner adds its value to the limit of its combination (the part of its name before "_"),
    // in corner-name order.
    for (const Ink_corner_name& corner : corner_names) {
        // "CMYK_C" yields "CMYK" and so slot 0: corners of 90, 80, 70 and 100 for C, M, Y and K in
        // CMYK make a limit of 340.
        const std::string_view name(corner.name);
        const Ink_limit_name* limit = find_limit_row(limit_names, name.substr(0, name.find('_')));
        if (limit != nullptr) {
            block[static_cast<std::size_t>(limit->block_value)] +=
                block[static_cast<std::size_t>(ink_limit_corner_first + corner.corner)];
        }
    }
    // No corner name begins with "KINCMYK", so the loop leaves this slot at 0 and it is set on its
    // own.
    block[kincmyk_value] = block[ink_limit_corner_first + cmyk_k_corner];
}

int ink_limit_parse(const char* text, std::span<float, ink_limit_param_count> block, String_desc* error)
{
    // The defaults go in before anything is read: empty text returns them, and a named text that
    // fails leaves them in the block.
    write_defaults(block);
    clear_error(error);
    const std::string_view input = text != nullptr ? std::string_view(text) : std::string_view();
    if (input.empty()) {
        return 1;
    }
    // The first character alone decides, and blanks are not skipped: a list with a leading blank
    // is tried as names and fails.
    if (in_class(number_chars, input.front())) {
        return parse_list(input, block, error);
    }
    Ink_limit_params work{};
    ink_limit_copy(work, block);
    const auto work_corners = std::span<float, ink_limit_param_count>(work).subspan<ink_limit_corner_first>();
    // Plain limits fail here at their first name, since "C" or "CMYK" without an underscore is no
    // corner name. Corners that the text does not name keep their default values and enter the
    // derived sums.
    if (ink_limit_parse_corners(text, work_corners, error) == 1) {
        ink_limit_derive_from_corners(work);
        ink_limit_copy(block, work);
        clear_error(error);
        return 1;
    }
    // The named form starts again from the defaults: a corner text that stored values before it
    // failed never reads as named limits (its first name ends at the underscore).
    ink_limit_copy(work, block);
    if (parse_named(input, work, error) == 1) {
        ink_limit_copy(block, work);
        // The failed corner attempt has left its message in `error`. When both attempts fail, the
        // message set last is that of the named form.
        clear_error(error);
        return 1;
    }
    return 0;
}

void ink_limit_to_text(std::span<const float, ink_limit_param_count> block, String_desc* out)
{
    String_desc text;
    // These slots are the limits of K, MY, CMY and CMYK, in that order.
    fao_format(&text, "!F, !F, !F, !F", block[14], block[5], block[1], block[0]);
    String_desc piece;
    if (block[kincmyk_value] >= 0.0F) {
        fao_format(&piece, " (K = !F)", block[kincmyk_value]);
        dsc_append_n(&text, &piece);
    }
    // One non-zero corner is enough for the remark, which is added once; the corner values
    // themselves are not written.
    for (std::size_t k = ink_limit_corner_first; k < ink_limit_param_count; ++k) {
        if (block[k] != 0.0F) {
            dsc_append_cstr_n(&text, " (Complex info)");
            break;
        }
    }
    *out = std::move(text);
}

void ink_limit_to_named_text(std::span<const float, ink_limit_param_count> block, String_desc* out)
{
    bool corners = false;
    for (std::size_t k = ink_limit_corner_first; k < ink_limit_param_count; ++k) {
        corners = corners || block[k] != 0.0F;
    }
    String_desc text;
    String_desc piece;
    bool first = true;
    auto add = [&](const char* name, float value) {
        if (!first) {
            dsc_append_cstr_n(&text, ", ");
        }
        first = false;
        fao_format(&piece, "!AZ!F", name, value);
        dsc_append_n(&text, &piece);
    };
    // With a non-zero corner, the corners are written without the limits, which ink_limit_parse
    // derives again from them. Otherwise the limits are written by name. The ", " between entries
    // holds no name character, so parse_entries skips it.
    if (corners) {
        for (const Ink_corner_name& corner : corner_names) {
            add(corner.name, block[static_cast<std::size_t>(ink_limit_corner_first + corner.corner)]);
        }
    } else {
        for (const Ink_limit_name& limit : limit_names) {
            add(limit.name, block[static_cast<std::size_t>(limit.block_value)]);
        }
    }
    *out = std::move(text);
}

void ink_limit_copy(std::span<float, ink_limit_param_count> destination,
                    std::span<const float, ink_limit_param_count> source) noexcept
{
    // The span types fix both lengths, so no size has to be checked here.
    for (std::size_t k = 0; k < ink_limit_param_count; ++k) {
        destination[k] = source[k];
    }
}
