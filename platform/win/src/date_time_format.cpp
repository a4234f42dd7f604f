// Date and time texts from a locale's picture formats.
#include "win/nls.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar.h"
#include "last_error_internal.h"
#include "nls_internal.h"

namespace win {

namespace {

// One piece of a picture: a run of one element letter ("dd", "HH") or literal text.
struct Piece {
    // Decides which other member counts: a letter goes with count, 0 goes with text.
    char16_t letter;  // 0 for literal text
    // Length of the run, 4 for "yyyy"; it stays 0 for literal text.
    std::size_t count;
    std::u16string text;
};

// Letters are matched by case and depend on the caller: 'm' is an element in a time picture but
// plain text in a date picture, where only 'M' counts.
bool is_element(char16_t c, std::u16string_view letters)
{
    return letters.find(c) != std::u16string_view::npos;
}

// Quoted text is literal, a doubled quote inside it is one quote; other characters that are no
// element letter are literal as they stand.
std::vector<Piece> split_picture(std::u16string_view picture, std::u16string_view letters)
{
    std::vector<Piece> pieces;
    const auto literal = [&pieces](char16_t c) {
        // Literal characters join the piece before them unless that is an element, so quoted and
        // bare text merge: "h 'o''clock'" gives the element h and one text " o'clock".
        if (pieces.empty() || pieces.back().letter != 0) pieces.push_back({0, 0, {}});
        pieces.back().text.push_back(c);
    };
    // The header has no increment: each branch must move i forward itself, or the loop would not
    // end.
    for (std::size_t i = 0; i < picture.size();) {
        const char16_t c = picture[i];
        if (c == u'\'') {
            ++i;
            // A quote that is never closed takes the rest of the picture as literal text.
            while (i < picture.size()) {
                if (picture[i] != u'\'') {
                    literal(picture[i++]);
                } else if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                    // Only inside quotes does a pair stand for one quote. A bare '' opens and
                    // closes at once and adds nothing, while '''' adds a single quote.
                    literal(u'\'');
                    i += 2;
                } else {
                    ++i;
                    break;
                }
            }
        } else if (is_element(c, letters)) {
            std::size_t count = 0;
            // The run ends where the letter changes, so "HHmm" becomes two pieces of count 2.
            while (i < picture.size() && picture[i] == c) {
                ++count;
                ++i;
            }
            pieces.push_back({c, count, {}});
        } else {
            literal(c);
            ++i;
        }
    }
    return pieces;
}

// The seconds and the separator text before them go together.
void drop_seconds(std::vector<Piece>& pieces)
{
    std::vector<Piece> kept;
    for (Piece& piece : pieces) {
        // Text after the seconds stays: "h:mm:ss tt" loses ":" and "ss" and becomes "h:mm tt".
        // With seconds at the front there is no text before them to remove.
        if (piece.letter == u's') {
            while (!kept.empty() && kept.back().letter == 0) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(piece));
    }
    pieces = std::move(kept);
}

// Pads with zeros on the left but never cuts: 5 with two digits gives "05", 123 gives "123".
void append_number(std::u16string& out, unsigned value, std::size_t min_digits)
{
    std::u16string digits;
    // The body runs once even for 0, which must give "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    if (digits.size() < min_digits) out.append(min_digits - digits.size(), u'0');
    out += digits;
}

// Day and month names and eras are not held by our locale records: such a picture cannot be served.
std::optional<std::u16string> render_date(const std::vector<Piece>& pieces, const SYSTEMTIME& t)
{
    std::u16string out;
    for (const Piece& piece : pieces) {
        switch (piece.letter) {
        case 0:
            out += piece.text;
            break;
        case u'd':
        case u'M':
            // Three or more letters ask for a name, so the whole date is refused and the text
            // built so far is dropped.
            if (piece.count > 2) return std::nullopt;
            append_number(out, piece.letter == u'd' ? t.wDay : t.wMonth, piece.count);
            break;
        case u'y':
            // The year 2005 gives "5" for "y", "05" for "yy" and "2005" for any longer run.
            if (piece.count == 1) {
                append_number(out, t.wYear % 10u, 1);
            } else if (piece.count == 2) {
                append_number(out, t.wYear % 100u, 2);
            } else {
                append_number(out, t.wYear, 4);
            }
            break;
        default:
            return std::nullopt;  // 'g': the era
        }
    }
    return out;
}

std::u16string render_time(const std::vector<Piece>& pieces, const SYSTEMTIME& t, const nls::Locale_record& locale)
{
    std::u16string out;
    const std::size_t two = 2;
    for (const Piece& piece : pieces) {
        // Longer runs count as two, so "HHH" prints like "HH"; unlike a date, a time picture is
        // never refused here.
        const std::size_t width = piece.count < two ? piece.count : two;
        switch (piece.letter) {
        case 0:
            out += piece.text;
            break;
        case u'h':
            // The 12-hour clock has no hour 0: 0 and 12 both print as 12, and 13 prints as 1.
            append_number(out, t.wHour % 12u == 0 ? 12u : t.wHour % 12u, width);
            break;
        case u'H':
            append_number(out, t.wHour, width);
            break;
        case u'm':
            append_number(out, t.wMinute, width);
            break;
        case u's':
            append_number(out, t.wSecond, width);
            break;
        default: {  // 't': the time marker, its first character alone for "t"
            const std::u16string_view marker = t.wHour < 12 ? locale.am : locale.pm;
            out += piece.count == 1 ? marker.substr(0, 1) : marker;
            break;
        }
        }
    }
    return out;
}

// The clock is read once and returned by value, so the check and the rendering in the callers see
// the same moment.
SYSTEMTIME value_or_now(const SYSTEMTIME* value)
{
    if (value != nullptr) return *value;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

}  // namespace

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, const char16_t* format, char16_t* data, int size)
{
    const nls::Locale_record* record = nls::find_locale(locale);
    if (record == nullptr) return detail::fail_with(ERROR_INVALID_PARAMETER);
    // DATE_SHORTDATE selects the locale's own picture, so it cannot go with a picture from the
    // caller. Flags of 0 without a picture use the short date too.
    if ((flags & ~DATE_SHORTDATE) != 0 || (format != nullptr && flags != 0)) {
        return detail::fail_with(ERROR_INVALID_FLAGS);
    }
    const SYSTEMTIME value = value_or_now(date);
    if (!calendar::is_valid_date(value)) return detail::fail_with(ERROR_INVALID_PARAMETER);
    const std::u16string_view picture = format != nullptr ? std::u16string_view(format) : record->short_date;
    const auto text = render_date(split_picture(picture, u"dMyg"), value);
    // The picture asked for a day or month name or an era.
    if (!text) return detail::fail_with(ERROR_INVALID_PARAMETER);
    return nls::copy_out(std::u16string_view(*text), data, size);
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, const char16_t* format, char16_t* data, int size)
{
    const nls::Locale_record* record = nls::find_locale(locale);
    if (record == nullptr) return detail::fail_with(ERROR_INVALID_PARAMETER);
    // Unlike the date flag, TIME_NOSECONDS may go with the caller's own picture, because the
    // seconds are removed after the split.
    if ((flags & ~TIME_NOSECONDS) != 0) return detail::fail_with(ERROR_INVALID_FLAGS);
    const SYSTEMTIME value = value_or_now(time);
    if (!calendar::is_valid_time_of_day(value)) return detail::fail_with(ERROR_INVALID_PARAMETER);
    const std::u16string_view picture = format != nullptr ? std::u16string_view(format) : record->time_format;
    std::vector<Piece> pieces = split_picture(picture, u"hHmst");
    if ((flags & TIME_NOSECONDS) != 0) drop_seconds(pieces);
    // The view refers to a temporary string, which lives until the end of this full expression and
    // so outlasts the copy. Storing the view in a variable first would leave it dangling.
    return nls::copy_out(std::u16string_view(render_time(pieces, value, *record)), data, size);
}

}  // namespace win
