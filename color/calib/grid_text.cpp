// The text form of a Grid_4d: header lines, an optional "## FLAGS" line that gives the size, and one
// line per node in percent.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "color/calib/grid_4d.h"
#include "color/calib/grid_internal.h"
#include "rtl/system/file_stream.h"
#include "rtl/text/number_text.h"

namespace {

// The size of a file without a "## FLAGS" line, or whose value has a top byte of 0.
constexpr std::int32_t grid_text_default_size = 11;
// Line buffers: the header lines, then every line after the first data line.
constexpr std::size_t grid_text_header_line = 1024;
constexpr std::size_t grid_text_data_line = 256;
// A node line's label: at most this many characters.
constexpr std::size_t grid_text_label_max = 19;
// The numbers of a node line once its blanks and a '+' before each were passed over.
constexpr Num_real_syntax grid_number_syntax{.leading_plus = false, .leading_space = false};

struct Stream_closer {
    void operator()(File_stream* stream) const noexcept { (void)file_stream_close(stream); }
};
using Stream_owner = std::unique_ptr<File_stream, Stream_closer>;

bool is_header(const char* line) noexcept
{
    return line[0] == '!' || line[0] == '#' || line[0] == ';';
}

// "## <name>\t: 0x<hex>" with the name FLAGS: true and the value.
bool flags_line(const char* line, std::uint32_t* value) noexcept
{
    std::array<char, 80> name{};
    unsigned int hex = 0;
    if (std::sscanf(line, "## %79s\t: 0x%x", name.data(), &hex) != 2 || std::strcmp(name.data(), "FLAGS") != 0) {
        return false;
    }
    *value = hex;
    return true;
}

void skip_blanks(const char*& p) noexcept
{
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) != 0) {
        ++p;
    }
}

// One node line "<label> <char> <v0> <v1> <v2> <v3>" (a label of up to 19 characters, any one
// character, four numbers), read as the C scan format "%19s %c %f %f %f %f" reads it but independent
// of the process locale, each number by the one reader of data values (num_read_real); decimal
// commas have become points. False unless all six fields are there and no number is one a float
// cannot hold (beyond the float range, "inf", "nan").
bool parse_node_line(const char* line, std::array<float, 4>& values)
{
    const char* p = line;
    skip_blanks(p);
    std::size_t label = 0;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) == 0 && label < grid_text_label_max) {
        ++p;
        ++label;
    }
    if (label == 0) {
        return false;
    }
    skip_blanks(p);
    if (*p == '\0') {
        return false;
    }
    ++p;  // the one character
    const char* end = line + std::strlen(line);
    for (float& v : values) {
        skip_blanks(p);
        if (*p == '+') {
            ++p;
        }
        const Num_real number =
            num_read_real(std::string_view(p, static_cast<std::size_t>(end - p)), grid_number_syntax);
        if (number.status != Num_real_status::number) {
            return false;
        }
        v = number.value;
        p += number.used;
    }
    return true;
}

// The next line that is not a header line; the read status (rms_eof at the end of the file).
Cond_value next_data_line(File_stream* stream, char* line, std::size_t capacity)
{
    for (;;) {
        std::size_t length = 0;
        const Cond_value status = file_stream_read_record(stream, capacity, line, &length);
        if (!cond_ok(status)) {
            return status;
        }
        if (!is_header(line)) {
            return 1;
        }
    }
}

}  // namespace

Cond_value grid_read_text(const String_desc* file_name, Grid_4d* grid, std::uint32_t* flags)
{
    File_stream* opened = nullptr;
    const Cond_value open_status = file_stream_open_read(&opened, file_name, 0);
    if (!cond_ok(open_status)) {
        return open_status;
    }
    const Stream_owner stream(opened);

    std::int32_t size = grid_text_default_size;
    std::array<char, grid_text_header_line> line{};
    for (;;) {
        std::size_t length = 0;
        const Cond_value status = file_stream_read_record(stream.get(), line.size(), line.data(), &length);
        if (!cond_ok(status)) {
            return status;
        }
        std::uint32_t value = 0;
        if (flags_line(line.data(), &value)) {
            const auto top = static_cast<std::int32_t>(value >> 24);
            size = top != 0 ? top : grid_text_default_size;
            if (flags != nullptr) {
                *flags = value & 0x00FFFFFFU;
            }
            continue;
        }
        if (!is_header(line.data())) {
            break;
        }
    }
    // A grid needs two points per axis to have a cell.
    if (size < 2) {
        return prlm_failed_load_cc;
    }

    // The nodes are collected as the lines come and reach the grid only when all are there: a file
    // that announces a large grid but ends early costs what it holds, not what it announces, and
    // leaves the grid as it was.
    const auto n = static_cast<std::size_t>(size);
    const std::size_t count = n * n * n * n;
    std::vector<std::array<float, 4>> values;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            const Cond_value status = next_data_line(stream.get(), line.data(), grid_text_data_line);
            if (!cond_ok(status)) {
                return status;
            }
        }
        for (char* c = line.data(); *c != '\0'; ++c) {
            if (*c == ',') {
                *c = '.';
            }
        }
        std::array<float, 4> node{};
        if (!parse_node_line(line.data(), node)) {
            return prlm_failed_load_cc;
        }
        values.push_back(node);
    }

    if (grid->set_size(size) != 1) {
        return zazo_vmgeterr;
    }
    // Line i holds node (i mod n, i / n mod n, i / n² mod n, i / n³): the first index fastest.
    for (std::size_t i = 0; i < count; ++i) {
        const auto a = static_cast<std::int32_t>(i % n);
        const auto b = static_cast<std::int32_t>(i / n % n);
        const auto c = static_cast<std::int32_t>(i / (n * n) % n);
        const auto d = static_cast<std::int32_t>(i / (n * n * n));
        float* node = grid->node_ptr(a, b, c, d);
        for (std::size_t k = 0; k < 4; ++k) {
            node[k] = values[i][k] / 100.0F;
        }
    }
    return 1;
}
