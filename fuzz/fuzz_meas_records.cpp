// The one-line records a measurement file carries for its chart (device layouts, tolerances, the
// chart-export description): any text as a record body, through every parser; whatever was read is
// written, and the written line read and written again. Writing must settle: after one round a
// record's line reads back to the same line. A record of numbers alone keeps no infinity or NaN.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "color/measurement/device_layouts.h"
#include "color/measurement/iccolor_csv.h"
#include "color/measurement/proof_tolerance.h"

namespace {

// Bodies longer than any record line are of no interest.
constexpr std::size_t body_max = 8192;

std::string text_of(const String_desc& d)
{
    const std::size_t n = dsc_length_n(&d);
    return n == 0 ? std::string() : std::string(d.text_n(), n);
}

// The body between the tag's tab and quote and the closing quote of a written line.
String_desc body_of(const std::string& line, std::string& storage)
{
    const std::size_t open = line.find("\t\"");
    if (open == std::string::npos || line.size() < open + 3 || line.back() != '"') {
        std::abort();
    }
    storage = line.substr(open + 2, line.size() - open - 3);
    String_desc body;
    dsc_view_buf_n(&body, storage.data(), storage.size());
    return body;
}

template <class Record, class Write, class Parse>
void round_trip(const String_desc& input, Write write, Parse parse)
{
    Record first;
    (void)parse(first, &input);
    String_desc line;
    write(first, &line);
    std::string storage;
    Record second;
    String_desc body = body_of(text_of(line), storage);
    (void)parse(second, &body);
    String_desc second_line;
    write(second, &second_line);
    Record third;
    body = body_of(text_of(second_line), storage);
    (void)parse(third, &body);
    String_desc third_line;
    write(third, &third_line);
    if (text_of(second_line) != text_of(third_line)) {
        std::abort();
    }
}

template <class Record>
void fixed_format(const String_desc& input)
{
    round_trip<Record>(
        input, [](const Record& r, String_desc* out) { r.write(out); },
        [](Record& r, const String_desc* body) { return r.parse(body); });
}

// A record of numbers alone keeps none that a float cannot hold, so its line's body never names
// infinity or NaN.
template <class Record>
void numbers_finite(const String_desc& input)
{
    Record record;
    bool refused = false;
    (void)record.parse(&input, &refused);
    String_desc line;
    record.write(&line);
    std::string storage;
    const String_desc body = body_of(text_of(line), storage);
    std::string text = text_of(body);
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (text.find("inf") != std::string::npos || text.find("nan") != std::string::npos) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > body_max) {
        return 0;
    }
    String_desc input;
    dsc_view_buf_n(&input, reinterpret_cast<const char*>(data), size);

    fixed_format<Hpdjz_info>(input);
    fixed_format<Epsonsp_info>(input);
    fixed_format<Canonspm_info>(input);
    fixed_format<Kmfd9_info>(input);
    numbers_finite<Hpdjz_info>(input);
    numbers_finite<Canonspm_info>(input);
    numbers_finite<Kmfd9_info>(input);
    round_trip<Proof_tolerance>(
        input, [](const Proof_tolerance& r, String_desc* out) { r.write_info(out); },
        [](Proof_tolerance& r, const String_desc* body) { return r.parse_info(body); });

    // The iSis record keeps gaps derived from the distances it reads, so its numbers need not settle;
    // its line must still be one it can read.
    Isis_info isis;
    (void)isis.parse(&input);
    (void)isis.is_set();
    String_desc line;
    isis.write(&line);
    std::string storage;
    const String_desc isis_body = body_of(text_of(line), storage);
    (void)isis.parse(&isis_body);

    Iccolor_csv_info csv;
    (void)csv.parse(&input);
    String_desc description;
    csv.export_text(&description);
    (void)csv.parse(&description);
    csv.write(&line);
    return 0;
}
