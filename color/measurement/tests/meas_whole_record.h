// Everything a measurement read can change in a record, storage included, as one text: the tests of
// every reader (measurement text, patch data, chart XML) compare a record before and after a read
// that failed or ran out of storage through it. Every field is written, so that a field a failed read
// leaves changed cannot pass unseen.
#ifndef LUMORA_COLOR_MEASUREMENT_TESTS_MEAS_WHOLE_RECORD_H
#define LUMORA_COLOR_MEASUREMENT_TESTS_MEAS_WHOLE_RECORD_H

#include <cstdint>
#include <sstream>
#include <string>

#include "color/measurement/meas_file.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"

namespace meas_test {

// A text with its kind (8- or 16-bit), in quotes.
inline std::string text_of(const String_desc& d)
{
    // The kind picks the accessor and the prefix, so the 16-bit text abc gives w"abc" and the
    // 8-bit one n"abc". A read that changed only the kind of a text still changes the result.
    if (d.type == dsc_type_w) {
        return "w\"" + text_test::narrow(text_test::str_w(d)) + '"';
    }
    return "n\"" + text_test::str_n(d) + '"';
}

// Puts a blank before each value and ends neither the line nor the list; the caller does that.
// With n at 0 nothing is written and the pointer is not read, so an empty vector's data() will do.
inline void write_floats(std::ostream& out, const float* values, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        out << ' ' << values[i];
    }
}

// What a record has room for, beside what it holds; left out where room may differ (a read that
// succeeds although storage was refused on its way may hold the same in more or less room).
enum class Room { shown, left_out };

// The leading " of " lets the result follow a count directly: 3 entries in room for 8 read "3 of
// 8", or just "3" when the room is left out. Each capacity in the text passes through here, so a
// single argument drops them all together.
inline std::string room_of(std::size_t capacity, Room room)
{
    return room == Room::shown ? " of " + std::to_string(capacity) : std::string();
}

// The header comes first, then the values row by row on one line. Three samples from 380 in steps
// of 10, with two rows in room for four, start "3 380 10 2 of 4:" and six values follow. Row
// borders are not marked; they follow from the sample count in the header.
inline void write_spectra(std::ostream& out, const Spectral_table& t, Room room)
{
    out << t.samples() << ' ' << t.first() << ' ' << t.step() << ' ' << t.rows()
        << room_of(static_cast<std::size_t>(t.capacity()), room) << ':';
    // Bounded by the rows in use, not by the capacity, so rows that are merely reserved are not
    // read.
    for (std::int32_t r = 0; r < t.rows(); ++r) {
        for (std::int32_t s = 0; s < t.samples(); ++s) {
            out << ' ' << t.value(r, s);
        }
    }
    out << '\n';
}

// Covers the numbers and texts held in the record itself. The chart, the value table, the spectra
// and the plain arrays are added by whole_record.
inline void write_description(std::ostream& out, const Meas_file_description& f)
{
    out << "illuminant " << f.illuminant << " observer " << f.observer << " filter " << f.filter << " condition "
        << text_of(f.condition) << " white " << f.paper_white.x << ' ' << f.paper_white.y << ' ' << f.paper_white.z
        << " id " << f.data_id << '\n';
    // These texts carry no labels and are told apart by position: the third quoted text on the
    // line is the user. A new text field must be added to the list, or a change to it would not
    // show. The list holds pointers, so no descriptor is copied.
    for (const String_desc* t :
         {&f.target_name, &f.measurement, &f.user, &f.customer, &f.job, &f.info, &f.proofer, &f.created_text, &f.device,
          &f.originator, &f.serial_number, &f.de_formula, &f.filter_text, &f.sample_backing, &f.descriptor}) {
        out << ' ' << text_of(*t);
    }
    out << "\ncreated " << f.created_time << " flags " << f.has_printer_info << ' ' << f.has_spot_values << ' '
        << f.dont_verify << ' ' << f.media_relative_d50 << ' ' << f.skip_range_check << " sets " << f.set_count << '\n';
    const Meas_info& p = f.printer_info;
    out << "printer";
    for (const String_desc* t : {&p.printer_model, &p.serial_number, &p.state, &p.time, &p.paper, &p.icc_target,
                                 &p.conversion_table, &p.finisher}) {
        out << ' ' << text_of(*t);
    }
    out << ' ' << p.finisher_values[0] << ' ' << p.finisher_values[1] << " inks " << p.ink_count << " enabled "
        << p.enabled << ':';
    // Goes through the whole container and does not stop at ink_count, which is written separately
    // above. An entry changed without a change of the count is therefore still seen.
    for (const Meas_info_ink& ink : p.inks) {
        out << ' ' << text_of(ink.name) << ' ' << ink.values[0] << ' ' << ink.values[1];
    }
    out << '\n';
}

// Writes each layout block whether or not the chart makes use of it, as a failed read may have
// touched one that does not belong to its chart. The word at the start of a line tells which block
// differs.
inline void write_layouts(std::ostream& out, const Meas_chart& c)
{
    const Isis_info& i = c.isis_info;
    out << "isis " << text_of(i.DensityStandard) << ' ' << text_of(i.Observer) << ' ' << text_of(i.Illumination) << ' '
        << text_of(i.ColorSpace) << ' ' << text_of(i.Type) << ' ' << i.NumberOfRows << ' ' << i.NumberOfColumns << ' '
        << i.PatchSizeX << ' ' << i.PatchSizeY << ' ' << i.BarSizeY << ' ' << i.bar_gap << ' ' << i.side_margin << ' '
        << i.edge_gap << '\n';
    const Hpdjz_info& h = c.hpdjz_info;
    out << "hpdjz " << h.Flags << ' ' << h.OriginX << ' ' << h.OriginY << ' ' << h.PatchSizeX << ' ' << h.PatchSizeY
        << ' ' << h.DeltaX << ' ' << h.DeltaY << ' ' << h.AlignerX << ' ' << h.AlignerY << ' ' << h.Spacing << '\n';
    const Epsonsp_info& e = c.epsonsp_info;
    out << "epsonsp " << e.Flags << ' ' << e.StartPositionX << ' ' << e.StartPositionY << ' ' << e.PatchSizeX << ' '
        << e.PatchSizeY << ' ' << e.PatchSpace << ' ' << e.LineSpace << ' ' << text_of(e.Device) << '\n';
    const Canonspm_info& s = c.canonspm_info;
    out << "canonspm " << s.Flags << ' ' << s.StartPositionX << ' ' << s.StartPositionY << ' ' << s.PatchSizeX << ' '
        << s.PatchSizeY << ' ' << s.StartPosbarX << ' ' << s.StartPosbarY << ' ' << s.StartPos << ' ' << s.DirectPos
        << ' ' << s.BwsHeight << '\n';
    const Kmfd9_info& k = c.kmfd9_info;
    out << "kmfd9 " << k.SheetWidth << ' ' << k.SheetHeight << ' ' << k.LeftTopX << ' ' << k.LeftTopY << ' '
        << k.PatchWidth << ' ' << k.PatchHeight << ' ' << k.PatchGapWidth << ' ' << k.PatchGapHeight << '\n';
    out << "csv " << text_of(c.csv_info.raw_line) << ':';
    // An empty text still gives its prefix and a pair of quotes, so one more empty entry changes
    // the line.
    for (const String_desc& t : c.csv_info.texts) {
        out << ' ' << text_of(t);
    }
    const Proof_tolerance& t = c.tolerance;
    out << "\ntolerance " << text_of(t.text_template) << ' ' << text_of(t.number_template) << ' '
        << text_of(t.proof_stand_code) << ' ' << text_of(t.delta_e_type) << ':';
    write_floats(out, t.values.data(), t.values.size());
    out << '\n';
}

// Expects a chart that exists; whole_record deals with the null case. Lines go from the chart's
// own fields to its channels, ink spectra, layouts and finally its patches.
inline void write_chart(std::ostream& out, const Meas_chart& c, Room room)
{
    out << "chart " << text_of(c.name) << " type " << c.color_type << " channels " << c.channels << " rows "
        << c.row_length << ' ' << c.row_count << ' ' << c.strip_count << ' ' << c.file_set_count << ' ' << c.sequential
        << " target " << text_of(c.target_type) << '\n';
    // Runs over the name slots rather than the channels in use, so a leftover name or colour in an
    // unused slot shows. The same index reads channel_cmyk, which must have at least as many
    // entries as channel_names.
    for (std::size_t k = 0; k < c.channel_names.size(); ++k) {
        out << " channel " << k << ' ' << text_of(c.channel_names[k]);
        write_floats(out, c.channel_cmyk[k].data(), c.channel_cmyk[k].size());
    }
    // The loop above leaves its line open, hence the line break first. write_spectra ends its own
    // line, so write_layouts starts on a new one.
    out << "\nink spectra ";
    write_spectra(out, c.ink_spectra, room);
    write_layouts(out, c);
    out << "patches " << c.patch_count() << room_of(static_cast<std::size_t>(c.capacity()), room) << '\n';
    for (std::int32_t i = 0; i < c.patch_count(); ++i) {
        // The pointer is used without a check, which relies on patch_at giving a patch for each
        // index from 0 to patch_count() - 1.
        const Meas_patch& p = *c.patch_at(i);
        out << "  " << p.id << ' ' << text_of(p.name) << ' ' << p.row << ' ' << p.position;
        // The number of values is not written, but the word "spot" ends the list, so a patch with
        // four values and one with five give different texts.
        write_floats(out, p.values.data(), p.values.size());
        out << " spot " << text_of(p.spot_name) << ' ' << p.spot_value << '\n';
    }
}

inline void write_values(std::ostream& out, const Meas_value_table& t, Room room)
{
    out << "values " << text_of(t.name) << " row " << t.row_length << ' ' << t.count()
        << room_of(static_cast<std::size_t>(t.capacity()), room) << '\n';
    // Only records in use are read; spare storage appears solely as the capacity in the line
    // above.
    for (std::int32_t i = 0; i < t.count(); ++i) {
        const Meas_value& v = *t.record_at(i);
        out << "  " << text_of(v.name) << ' ' << v.row << ' ' << v.position << " xyz " << v.xyz.x << ' ' << v.xyz.y
            << ' ' << v.xyz.z << " lab " << v.lab.x << ' ' << v.lab.y << ' ' << v.lab.z << " target " << v.target_lab.x
            << ' ' << v.target_lab.y << ' ' << v.target_lab.z << " tolerances " << v.tol_caution << ' ' << v.tol_error
            << '\n';
    }
}

// The record as text; two records are the same to a reader when their texts are equal. The file names
// are the caller's, which a read only takes, and are left out.
inline std::string whole_record(const Meas_file& f, Room room = Room::shown)
{
    // A new stream for each call means the same number formatting each time, which the comparison
    // of two texts depends on.
    std::ostringstream out;
    write_description(out, f);
    // A missing chart has words of its own, so a failed read that leaves an empty chart behind is
    // told apart from one that leaves none.
    if (f.chart == nullptr) {
        out << "no chart\n";
    } else {
        write_chart(out, *f.chart, room);
    }
    if (f.values == nullptr) {
        out << "no values\n";
    } else {
        write_values(out, *f.values, room);
    }
    out << "spectra ";
    write_spectra(out, f.spectra, room);
    // The capacity is what reveals a reserve without new elements: "0 of 0" before the read would
    // become "0 of 64" after it. Callers that allow such a difference pass Room::left_out.
    out << "density " << f.density.size() << room_of(f.density.capacity(), room) << ':';
    write_floats(out, f.density.data(), f.density.size());
    out << "\ngray " << f.gray.size() << room_of(f.gray.capacity(), room) << ':';
    write_floats(out, f.gray.data(), f.gray.size());
    out << "\naux " << f.aux_values.size() << room_of(f.aux_values.capacity(), room) << ':';
    for (const Meas_aux_record& a : f.aux_values) {
        write_floats(out, a.data(), a.size());
    }
    out << '\n';
    return out.str();
}

}  // namespace meas_test

#endif  // LUMORA_COLOR_MEASUREMENT_TESTS_MEAS_WHOLE_RECORD_H
