// The printer keywords of measurement files ("Vrk_..."): the print settings a chart was printed with,
// read into a Print_settings record when the caller asks for them.
#include <algorithm>
#include <array>
#include <string>

#include "color/measurement/ink_limit_text.h"
#include "color/measurement/meas_cgats_internal.h"
#include "color/measurement/meas_keywords.h"
#include "color/measurement/meas_scan_internal.h"
#include "rtl/text/desc_quote.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

namespace {

// Numbered channels of the density and gradation keywords.
constexpr std::int32_t numbered_channel_last = print_channel_slots;
// Upper end of the clamp in read_white_ink: an amount of 120 is stored as 100, one of -5 as 0.
constexpr float white_ink_amount_max = 100.0F;

// Bits for the record's two seen flags; a keyword marked none leaves both as they are.
enum Seen : unsigned { none = 0, settings = 1, calibration = 2, both = 3 };

// Raises flags and never clears one, so the order of the keywords in the file does not matter to
// them.
void mark(Print_settings& p, unsigned seen) noexcept
{
    if ((seen & settings) != 0) {
        p.settings_seen = 1;
    }
    if ((seen & calibration) != 0) {
        p.calibration_settings_seen = 1;
    }
}

// The channel of a keyword's suffix: the letters C, M, Y, K (any case) give 0..3 with `letter` set;
// a whole decimal 1..34 gives 0..33. -1 otherwise.
std::int32_t channel_of(const char* suffix, bool* letter)
{
    const std::string_view s(suffix);
    *letter = false;
    if (s.size() == 1) {
        static constexpr std::string_view letters = "CMYK";
        // Clearing bit 0x20 folds 'c' (0x63) to 'C' (0x43). A digit changes too, '3' becoming
        // 0x13, but it matches no letter and goes on to the number parse below, which reads the
        // unchanged s.
        const std::size_t k = letters.find(static_cast<char>(s[0] & ~0x20));
        if (k != std::string_view::npos) {
            *letter = true;
            return static_cast<std::int32_t>(k);
        }
    }
    const String_desc view = meas_view_of(s);
    std::int32_t n = 0;
    // The whole suffix has to be a number, so "3x" gives -1. "C" and "1" share slot 0; `letter`
    // alone tells the callers which form was written.
    if (!num_parse_int_whole(&view, &n) || n < 1 || n > numbered_channel_last) {
        return -1;
    }
    return n - 1;
}

// meas_view_of cuts a value at dsc_max_short bytes, so of a longer one the first part is decoded;
// the same holds for set_utf8.
void set_ansi(String_desc* target, std::string_view value)
{
    const String_desc view = meas_view_of(value);
    dsc_decode_ansi_w(target, &view);
}

void set_utf8(String_desc* target, std::string_view value)
{
    const String_desc view = meas_view_of(value);
    dsc_decode_utf8_w(target, &view);
}

// Both ink limit keywords fill the same p.ink_limit, and the 16 form wins in either order: coming
// first, it sets the flag that makes the plain form return early; coming second, it is parsed over
// the plain one.
void read_ink_limit(Cgats_reader& r, bool sixteen)
{
    Print_settings& p = *r.settings;
    mark(p, settings);
    if (!sixteen && r.ink_limit_16_seen) {
        return;
    }
    r.ink_limit_16_seen = r.ink_limit_16_seen || sixteen;
    String_desc error(dsc_type_w);
    // A result of 0 means the parse failed; its text is passed on if the caller gave a place for
    // messages.
    if (ink_limit_parse(r.value(), p.ink_limit, &error) == 0 && r.messages != nullptr) {
        dsc_append_w(r.messages, &error);
    }
}

void read_gradation(Cgats_reader& r, const char* suffix)
{
    Print_settings& p = *r.settings;
    bool letter = false;
    const std::int32_t k = channel_of(suffix, &letter);
    if (k < 0) {
        return;
    }
    Knot_curve& curve = p.gradation[static_cast<std::size_t>(k)];
    const String_desc value = meas_view_of(r.value_view());
    if (curve.parse_text(&value) == zazo_illcnf) {
        // A knot no float holds: the line is refused.
        r.value_refused = true;
        // Returning here leaves gradation_changed, nclr_flag and the seen flags as they were;
        // other statuses of parse_text go on below.
        return;
    }
    if (letter) {
        float x = 0.0F;
        float y = 0.0F;
        if (curve.count() == 2) {
            curve.get_knot(1, &x, &y);
        }
        // Two knots with y = 1 at knot 1 leave the flag alone, as do fewer than two knots. Two
        // knots with y = 0.8 there count as a change, and so do three or more whatever their
        // values.
        if (curve.count() > 2 || (curve.count() == 2 && y < 1.0F)) {
            p.gradation_changed = 1;
        }
        mark(p, both);
    } else {
        p.nclr_flag = 1;
        p.gradation_changed = 1;
        mark(p, settings);
    }
}

void read_max_density(Cgats_reader& r, const char* suffix)
{
    Print_settings& p = *r.settings;
    bool letter = false;
    const std::int32_t k = channel_of(suffix, &letter);
    if (k < 0) {
        return;
    }
    p.max_density[static_cast<std::size_t>(k)] = r.read_real(r.value_view());
    if (!letter) {
        p.nclr_flag = 1;
    }
    // One past the highest slot met so far: channel 7 gives k = 6 and a count of 7, and a later
    // channel 2 leaves it at 7.
    p.density_count = std::max(p.density_count, k + 1);
    mark(p, settings);
}

// "PAGE=80", "BACKGROUND=50" or a bare amount; an amount that does not read keeps the record's.
void read_white_ink(Cgats_reader& r)
{
    Print_settings& p = *r.settings;
    p.white_ink = 1;
    // Reset first, so that a bare amount does not keep the mode of an earlier line.
    p.white_ink_mode = Print_settings::white_ink_none;
    std::string_view value = r.value_view();
    if (value.starts_with("PAGE=")) {
        p.white_ink_mode = Print_settings::white_ink_page;
        value.remove_prefix(5);
    } else if (value.starts_with("BACKGROUND=")) {
        p.white_ink_mode = Print_settings::white_ink_background;
        value.remove_prefix(11);
    }
    // Read as a plain decimal ('+' and white space before it allowed, no decimal comma), by the one
    // reader of data values: an amount no float holds refuses the line.
    const Num_real amount = num_read_real(value);
    if (amount.status == Num_real_status::number) {
        p.white_ink_amount = std::clamp(amount.value, 0.0F, white_ink_amount_max);
    }
    // Or-ed in, so that a refusal already recorded for the line is not lost.
    r.value_refused = r.value_refused || amount.status == Num_real_status::refused;
    mark(p, settings);
}

// Up to eight angles, split as the file's own lines are; an angle without a token is unset.
void read_user_raster_angles(Cgats_reader& r)
{
    Print_settings& p = *r.settings;
    // Every slot is reset first: three tokens fill slots 0 to 2 and the rest stay unset, and a
    // value without a line leaves them all unset.
    p.raster_angle_user.fill(Print_settings::unset_raster_angle);
    Meas_text_scanner angles;
    angles.csv = r.scanner.csv;
    if (angles.open_text(r.value()) == 0 || angles.next_line() == 0) {
        return;
    }
    const std::int32_t n = std::min<std::int32_t>(angles.token_count(), print_raster_angle_slots);
    for (std::int32_t i = 0; i < n; ++i) {
        p.raster_angle_user[static_cast<std::size_t>(i)] = r.read_real(angles.token_view(i));
    }
}

// The value goes to 16 bits and back because scan_unquote_w takes 16-bit text while ReadXmlText is
// handed 8-bit text. The flags are set whatever ReadXmlText returns.
void read_nclr_ink_limit(Cgats_reader& r)
{
    Print_settings& p = *r.settings;
    String_desc xml_w(dsc_type_w);
    set_ansi(&xml_w, r.value_view());
    scan_unquote_w(&xml_w);
    String_desc xml;
    dsc_init_encode_ansi_n(&xml, &xml_w);
    static_cast<void>(p.nclr_ink_limit.ReadXmlText(&xml));
    p.nclr_flag = 1;
    mark(p, settings);
}

}  // namespace

// Needs r.settings to be set, as it is dereferenced before the keyword is known. True means that
// token 0 named a printer keyword, even if its value was ignored or refused; false means that the
// record is unchanged. token_is answers 0 for a match.
bool meas_read_printer_keyword(Cgats_reader& r)
{
    const Meas_text_scanner& s = r.scanner;
    Print_settings& p = *r.settings;
    const std::string_view value = r.value_view();

    struct Int_keyword {
        std::string_view keyword;
        std::int32_t Print_settings::*field;
        unsigned seen;
    };
    // A further whole-number keyword needs a row here and a larger array size; the last column
    // picks the seen flags it raises.
    static constexpr std::array<Int_keyword, 11> ints{{
        {"Vrk_PRINT_METHOD", &Print_settings::print_method, settings},
        {"Vrk_PDPI", &Print_settings::pdpi, settings},
        {"Vrk_DITHER", &Print_settings::dither, settings},
        {"Vrk_QUALITY", &Print_settings::quality, settings},
        {"Vrk_NUM_INKS", &Print_settings::num_inks, both},
        {"Vrk_INK_DUTY", &Print_settings::ink_duty, both},
        {"Vrk_RASTER_RES", &Print_settings::raster_res, both},
        {"Vrk_RASTER_ANGLE", &Print_settings::raster_angle, both},
        {"Vrk_FIRMWARE", &Print_settings::firmware, both},
        {"Vrk_USE_EMBEDDED_MD", &Print_settings::use_embedded_md, both},
        {"Vrk_VANTEL_PRINT_SPEED", &Print_settings::print_speed, none},
    }};
    for (const Int_keyword& k : ints) {
        if (s.token_is(0, k.keyword) == 0) {
            p.*k.field = s.token_int(1);
            mark(p, k.seen);
            return true;
        }
    }
    static constexpr std::array<std::pair<std::string_view, String_desc Print_settings::*>, 3> ansi_texts{{
        {"Vrk_PRINTER", &Print_settings::printer},
        {"Vrk_TYPE", &Print_settings::printer_type},
        {"Vrk_PRINTER_DISPLAY_NAME", &Print_settings::printer_display_name},
    }};
    for (const auto& [keyword, field] : ansi_texts) {
        if (s.token_is(0, keyword) == 0) {
            set_ansi(&(p.*field), value);
            mark(p, settings);
            return true;
        }
    }
    if (s.token_is(0, "Vrk_RESOLUTION_DISPLAY_NAME") == 0 || s.token_is(0, "Vrk_COMMENT") == 0) {
        String_desc* field = s.token_is(0, "Vrk_COMMENT") == 0 ? &p.comment : &p.resolution_display_name;
        (s.is_utf8() != 0 ? set_utf8 : set_ansi)(field, value);
        mark(p, settings);
    } else if (s.token_is(0, "Vrk_MEDIUM") == 0) {
        meas_set_text(&p.medium, value);
        mark(p, settings);
    } else if (const char* density = s.token_has_prefix(0, "Vrk_MAX_DENSITY_")) {
        read_max_density(r, density);
    } else if (s.token_is(0, "Vrk_INK_LIMIT") == 0 || s.token_is(0, "Vrk_INK_LIMIT_16") == 0) {
        read_ink_limit(r, s.token_is(0, "Vrk_INK_LIMIT_16") == 0);
    } else if (s.token_is(0, "Vrk_INK_LIMIT_NCLR") == 0) {
        read_nclr_ink_limit(r);
    } else if (s.token_is(0, "Vrk_RASTER_ANGLE_USER") == 0) {
        read_user_raster_angles(r);
    } else if (const char* gradation = s.token_has_prefix(0, "Vrk_GRADATION_")) {
        read_gradation(r, gradation);
    } else if (s.token_is(0, "Vrk_SCALE") == 0) {
        p.scale = r.read_real(value);
        mark(p, both);
    } else if (s.token_is(0, "Vrk_ENGINE") == 0) {
        // Takes the two tokens after the keyword; neither seen flag is raised.
        p.engine = {s.token_int(1), s.token_int(2)};
    } else if (s.token_is(0, "Vrk_WHITE_INK") == 0) {
        read_white_ink(r);
    } else if (s.token_is(0, "Vrk_WHITE_INK_DUTY") == 0) {
        // A duty turns white ink on by itself and leaves the mode and amount alone.
        p.white_ink = 1;
        p.white_ink_duty = r.read_real(value);
        mark(p, settings);
    } else if (s.token_is(0, "Vrk_PRINT_PARAMETER") == 0 || s.token_is(0, "Vrk_PRINT_PARAMERTER") == 0) {
        // Older writers spelled the keyword with the extra R; both are read.
        set_utf8(&p.print_parameter, value);
        scan_unquote_w(&p.print_parameter);
        mark(p, both);
    } else {
        return false;
    }
    return true;
}
