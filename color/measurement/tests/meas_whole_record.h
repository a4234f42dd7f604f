// Everything a measurement read can change in a record, storage included, as one text: the tests of
// every reader (measurement text, patch data, chart XML) compare a record before and after a read
// that failed or ran out of storage through it.
#ifndef LUMORA_COLOR_MEASUREMENT_TESTS_MEAS_WHOLE_RECORD_H
#define LUMORA_COLOR_MEASUREMENT_TESTS_MEAS_WHOLE_RECORD_H

#include <cstdint>
#include <sstream>
#include <string>

#include "color/measurement/meas_file.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"

namespace meas_test {

// The record as text; two records are the same to a reader when their texts are equal. The file names
// are the caller's, which a read only takes, and are left out.
inline std::string whole_record(const Meas_file& f)
{
    using text_test::str_n;
    using text_test::str_w;
    std::ostringstream out;
    out << "illuminant " << f.illuminant << " observer " << f.observer << " filter " << f.filter << " condition "
        << str_n(f.condition) << " white " << f.paper_white.x << ' ' << f.paper_white.y << ' ' << f.paper_white.z
        << " id " << f.data_id << " texts "
        << text_test::narrow(str_w(f.target_name) + u'|' + str_w(f.measurement) + u'|' + str_w(f.descriptor) + u'|' +
                             str_w(f.originator) + u'|' + str_w(f.user) + u'|' + str_w(f.customer) + u'|' +
                             str_w(f.job) + u'|' + str_w(f.info) + u'|' + str_w(f.proofer) + u'|' +
                             str_w(f.serial_number) + u'|' + str_w(f.de_formula) + u'|' + str_w(f.filter_text) + u'|' +
                             str_w(f.sample_backing) + u'|' + str_w(f.printer_info.printer_model))
        << " created " << str_n(f.created_text) << ' ' << f.created_time << " device " << str_n(f.device) << " flags "
        << f.has_printer_info << f.has_spot_values << f.dont_verify << f.media_relative_d50 << f.skip_range_check << ' '
        << f.set_count << '\n';
    if (f.chart == nullptr) {
        out << "no chart\n";
    } else {
        const Meas_chart& c = *f.chart;
        out << "chart " << str_n(c.name) << " type " << c.color_type << " channels " << c.channel_count() << " rows "
            << c.row_length << ' ' << c.row_count << ' ' << c.strip_count << ' ' << c.file_set_count << ' '
            << c.sequential << " target " << str_n(c.target_type) << " channel names";
        for (const String_desc& name : c.channel_names) {
            out << ' ' << str_n(name);
        }
        out << " substitute " << c.channel_cmyk[0][0] << ' ' << c.channel_cmyk[0][1] << " patches " << c.patch_count()
            << " of " << c.capacity() << '\n';
        out << "layouts " << c.isis_info.PatchSizeX << ' ' << str_n(c.isis_info.Type) << ' ' << c.hpdjz_info.OriginX
            << ' ' << c.kmfd9_info.SheetHeight << ' ' << str_n(c.csv_info.raw_line) << ' ' << c.tolerance.values[2]
            << ' ' << text_test::narrow(str_w(c.tolerance.proof_stand_code)) << '\n';
        out << "ink spectra " << c.ink_spectra.rows() << " of " << c.ink_spectra.capacity() << ':';
        for (std::int32_t r = 0; r < c.ink_spectra.rows(); ++r) {
            for (std::int32_t s = 0; s < c.ink_spectra.samples(); ++s) {
                out << ' ' << c.ink_spectra.value(r, s);
            }
        }
        out << '\n';
        for (std::int32_t i = 0; i < c.patch_count(); ++i) {
            const Meas_patch& p = *c.patch_at(i);
            out << "  " << p.id << ' ' << str_n(p.name) << ' ' << p.row << ' ' << p.position;
            for (std::int32_t k = 0; k < c.channel_count(); ++k) {
                out << ' ' << p.values[static_cast<std::size_t>(k)];
            }
            out << " spot " << str_n(p.spot_name) << ' ' << p.spot_value << '\n';
        }
    }
    if (f.values == nullptr) {
        out << "no values\n";
    } else {
        const Meas_value_table& t = *f.values;
        out << "values " << str_n(t.name) << " row " << t.row_length << ' ' << t.count() << " of " << t.capacity()
            << '\n';
        for (std::int32_t i = 0; i < t.count(); ++i) {
            const Meas_value& v = *t.record_at(i);
            out << "  " << str_n(v.name) << ' ' << v.row << ' ' << v.position << " lab " << v.lab.x << ' ' << v.lab.y
                << ' ' << v.lab.z << " xyz " << v.xyz.x << '\n';
        }
    }
    out << "spectra " << f.spectra.samples() << ' ' << f.spectra.first() << ' ' << f.spectra.step() << ' '
        << f.spectra.rows() << " of " << f.spectra.capacity() << ':';
    for (std::int32_t r = 0; r < f.spectra.rows(); ++r) {
        for (std::int32_t s = 0; s < f.spectra.samples(); ++s) {
            out << ' ' << f.spectra.value(r, s);
        }
    }
    out << "\ndensity " << f.density.size() << " of " << f.density.capacity() << ':';
    for (const float d : f.density) {
        out << ' ' << d;
    }
    out << "\ngray " << f.gray.size() << " of " << f.gray.capacity() << ':';
    for (const float g : f.gray) {
        out << ' ' << g;
    }
    out << "\naux " << f.aux_values.size() << '\n';
    return out.str();
}

}  // namespace meas_test

#endif  // LUMORA_COLOR_MEASUREMENT_TESTS_MEAS_WHOLE_RECORD_H
