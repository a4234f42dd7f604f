// Reading conversion data files (".DAT"): little-endian files of versions 3 to 5 with a header of at
// least 1332 bytes, reals in VAX F_floating, and blocks at file offsets the header gives (layout in
// dat_internal.h, content in dat_record.h). The library only reads these files.
//
// The readers refuse what would make them read outside the file or a destination, rather than trust
// it: a header (1332 bytes, or the larger size word at offset 8) longer than the file; a float block
// larger than its destination (36 bytes for a matrix, 324 for a colour list) or outside the header; a
// knot-list directory or table-offset block outside the header; a negative knot count; a 4-D grid
// size (0 meaning 16) outside dat_grid_min..dat_grid_max. These fail with status 0, as a version
// outside 3..5 does. A block, knot list or info text reaching past the end of the file fails with the
// status a read there gives (rms_eof when it starts at or past the end, else rms_rer), before any
// storage is taken for it.
#ifndef LUMORA_COLOR_CONVDATA_DAT_FILE_H
#define LUMORA_COLOR_CONVDATA_DAT_FILE_H

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "color/convdata/dat_record.h"
#include "rtl/system/file_handle.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"
#include "rtl/text/vax_float.h"

// The smallest header, and the size every file has at least.
inline constexpr std::uint32_t dat_header_bytes = 1332;

// The IEEE single of a VAX F_floating word as the file stores it (util_vax_to_float: words whose
// exponent field is 0 or 1 read as 0), and the word a writer stores for a float.
inline float dat_vax_to_float(std::uint32_t word) noexcept
{
    return util_vax_to_float(word);
}
inline std::uint32_t dat_float_to_vax(float value) noexcept
{
    return util_float_to_vax(value);
}

// The header bytes as read (dat_header_bytes, or the size word's larger count).
class Dat_header {
public:
    std::vector<std::uint8_t> bytes;

    // Copies the header into the record: version, flag bytes, model type, usage bits, the raw values,
    // the grid size and the float blocks (matrices and colour lists). 1; 0 for a version outside 3..5
    // or a float block that is too large or outside the header, with the record untouched.
    [[nodiscard]] Cond_value parse(Dat_record* record) const;

    // 32-bit and 16-bit fields at a header offset; 0 outside the header.
    std::uint32_t word32(std::uint32_t offset) const noexcept;
    std::uint16_t word16(std::uint32_t offset) const noexcept;
};

// An open file with its new record and header, as dat_open_header hands them over. Closing the file
// is the holder's: the destructor closes it.
struct Dat_open_file {
    File_handle* file = nullptr;
    std::uint64_t file_size = 0;
    std::unique_ptr<Dat_record> record;
    Dat_header header;

    Dat_open_file() = default;
    ~Dat_open_file();
    Dat_open_file(const Dat_open_file&) = delete;
    Dat_open_file& operator=(const Dat_open_file&) = delete;
};

// Opens the file for reading, makes a record, reads the header and parses it into the record. 1, or
// the open's status, the header read's status, zazo_vmgeterr, or the parse's 0; on failure *out holds
// no record (and the file is closed when *out goes).
[[nodiscard]] Cond_value dat_open_header(const String_desc* name, Dat_open_file* out);

// The readers: each opens the header as above, runs its block readers in this order and stops at the
// first failure:
//   knot lists; sample tables and the 3993-byte table; the four auxiliary blocks; the RGB-to-CMYK
//   table; the opaque blocks; the CMYK correction or 4-D table (version 5); the info text.
// dat_read_full runs them all; dat_read_with_rgb_table the knot lists, sample tables (without the
// 3993-byte table), auxiliary blocks, RGB-to-CMYK table and info text; dat_read_model the knot lists,
// sample tables (without the 3993-byte table) and info text; dat_read_info the info text.
//
// When the open, the record or the header fails, *out is left alone and no record is handed out.
// Once the header is accepted the record goes to *out, also when a later block fails (it then holds
// what was read before); the status is the first failure, else 1.
[[nodiscard]] Cond_value dat_read_full(const String_desc* name, std::unique_ptr<Dat_record>* out);
[[nodiscard]] Cond_value dat_read_with_rgb_table(const String_desc* name, std::unique_ptr<Dat_record>* out);
[[nodiscard]] Cond_value dat_read_model(const String_desc* name, std::unique_ptr<Dat_record>* out);
[[nodiscard]] Cond_value dat_read_info(const String_desc* name, std::unique_ptr<Dat_record>* out);

// Whether the file is a readable conversion data file, and for which usage it was made: *dulvent and
// *corvane (each optional) are set to 0 first, then to flag bits 16 and 17 of the record when one was
// made. 0 when the header and the info text were read, else zazo_not_kelm_dat, which is also the
// answer without touching the file system when the name does not end in ".DAT" in any case. Callers
// test for 0: the answer for a readable file is not odd.
[[nodiscard]] Cond_value dat_probe_usage(const String_desc* name, std::int32_t* dulvent, std::int32_t* corvane);

#endif  // LUMORA_COLOR_CONVDATA_DAT_FILE_H
