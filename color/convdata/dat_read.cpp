/*
 * Reads conversion data files into a Dat_record, as deep as the caller asks. dat_open_header opens
 * the file, loads the header and lets Dat_header::parse fill the fixed fields; the block readers
 * then follow the offsets in that header, checking each range against the file size before
 * reading. The four dat_read functions differ only in the Depth they give read_file, and
 * read_blocks turns it into an order of steps that ends with the info text. Dat_open_file owns the
 * file and the record during the read, and read_file hands the record over even when a block
 * failed. dat_probe_usage relies on that to report flags from a file whose header parsed.
 */
#include "color/convdata/dat_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "color/convdata/dat_internal.h"
#include "color/icc/icc_reader.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/text_encoding.h"

using namespace dat_detail;

namespace {

// A float block of the header: its destination and how many reals the destination holds.
struct Float_block {
    // Header position of a 16-bit offset, with the 16-bit byte size two bytes after it.
    std::uint32_t at;
    float* target;
    std::int32_t capacity;
    // Receives the number of reals found; null for the two matrices, which keep no count.
    std::int32_t* count;
};

// Whether count bytes at offset lie inside the file; else the status a read there gives.
Cond_value file_range(const Dat_open_file& open, std::uint64_t offset, std::uint64_t count) noexcept
{
    // An offset at or past the end gives rms_eof, even for a count of 0. The test also keeps the
    // subtraction below from wrapping, and comparing with the remainder avoids adding offset and
    // count. In a file of 1000 bytes, 100 bytes at 900 fit and 101 give rms_rer.
    if (offset >= open.file_size) {
        return rms_eof;
    }
    return count <= open.file_size - offset ? 1 : rms_rer;
}

Cond_value read_bytes(const Dat_open_file& open, std::uint64_t offset, void* buffer, std::uint32_t count)
{
    const Cond_value range = file_range(open, offset, count);
    if (!cond_ok(range)) {
        return range;
    }
    return file_read_at(open.file, offset, buffer, count);
}

// count VAX reals at the file offset, converted into out.
Cond_value read_reals(const Dat_open_file& open, std::uint64_t offset, float* out, std::uint32_t count)
{
    static_assert(sizeof(float) == sizeof(std::uint32_t));
    // The raw words are read straight into the caller's floats and converted in place below, so
    // out needs room for count reals and holds no usable values if the read fails.
    const Cond_value status = read_bytes(open, offset, out, count * 4);
    if (!cond_ok(status)) {
        return status;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t b[4];
        std::memcpy(b, &out[i], 4);
        // The word is put together from its bytes, lowest first, so the result does not depend on
        // the byte order of the machine.
        out[i] = dat_vax_to_float(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                  (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
    }
    return 1;
}

// A block of bytes read into a new allocation of `allocated` bytes at *target.
Cond_value read_block(const Dat_open_file& open, std::uint32_t offset, std::uint32_t bytes, std::size_t allocated,
                      std::unique_ptr<std::uint8_t[]>* target)
{
    // The range is tested before the allocation, so a bad offset leaves *target as it was. The
    // caller must pass an `allocated` of at least `bytes`.
    const Cond_value range = file_range(open, offset, bytes);
    if (!cond_ok(range)) {
        return range;
    }
    // A block that is already there is reused, so it must have the size that `allocated` names. A
    // new one starts zeroed, and bytes beyond those read stay 0.
    if (*target == nullptr) {
        *target = new_bytes(allocated);
        if (*target == nullptr) {
            return zazo_vmgeterr;
        }
    }
    return file_read_at(open.file, offset, target->get(), bytes);
}

Cond_value read_knot_lists(const Dat_open_file& open)
{
    const Icc_reader header(open.header.bytes);
    const std::uint32_t at = open.header.word16(at_directory);
    const std::uint32_t size = open.header.word16(at_directory + 2);
    // The directory must lie wholly inside the header. Without this test word32 would answer 0 for
    // entries outside it, and they would pass for empty lists.
    if (!header.has(at, size)) {
        return 0;
    }
    // A remainder smaller than an entry is ignored, so 30 bytes give 2 entries. The limit keeps
    // the index i inside record.knot_lists.
    const std::uint32_t entries = std::min<std::uint32_t>(size / directory_entry_bytes, dat_knot_list_count);
    Dat_record& record = *open.record;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint32_t entry = at + i * directory_entry_bytes;
        const std::uint32_t x_offset = open.header.word32(entry);
        const std::uint32_t y_offset = open.header.word32(entry + 4);
        // The count is taken as signed so that a word with the top bit set is refused as negative
        // instead of being used as a huge length.
        const auto n = static_cast<std::int32_t>(open.header.word32(entry + 8));
        if (n < 0) {
            return 0;
        }
        if (n == 0) {
            continue;
        }
        // Widened to 64 bits before the multiplication, since a large count times 4 does not fit
        // in 32 bits. Both ranges are checked before anything is allocated, so a false count
        // cannot ask for more storage than the file could fill.
        const auto bytes = static_cast<std::uint64_t>(n) * 4;
        Cond_value status = file_range(open, x_offset, bytes);
        if (cond_ok(status)) {
            status = file_range(open, y_offset, bytes);
        }
        if (!cond_ok(status)) {
            return status;
        }
        Point_list list;
        list.x.reset(new (std::nothrow) float[static_cast<std::size_t>(n)]);
        list.y.reset(new (std::nothrow) float[static_cast<std::size_t>(n)]);
        if (list.x == nullptr || list.y == nullptr) {
            return zazo_vmgeterr;
        }
        list.count = n;
        status = read_reals(open, x_offset, list.x.get(), static_cast<std::uint32_t>(n));
        if (cond_ok(status)) {
            status = read_reals(open, y_offset, list.y.get(), static_cast<std::uint32_t>(n));
        }
        if (!cond_ok(status)) {
            return status;
        }
        // The list is moved in only after both coordinates were read, so the record does not get a
        // half-filled list. Lists stored by earlier entries remain if a later one fails.
        record.knot_lists[i] = std::move(list);
    }
    return 1;
}

Cond_value read_sample_table(const Dat_open_file& open, std::uint32_t at, std::unique_ptr<float[]>* target)
{
    const std::uint32_t offset = open.header.word32(at);
    // Offset 0 means that the file has no such table; this is a success and leaves the target as
    // it was.
    if (offset == 0) {
        return 1;
    }
    // read_reals tests the same range again; doing it here first avoids an allocation for a table
    // that cannot be read.
    const Cond_value range = file_range(open, offset, dat_sample_table_bytes);
    if (!cond_ok(range)) {
        return range;
    }
    if (*target == nullptr) {
        target->reset(new (std::nothrow) float[dat_sample_reals]);
        if (*target == nullptr) {
            return zazo_vmgeterr;
        }
    }
    return read_reals(open, offset, target->get(), dat_sample_reals);
}

Cond_value read_sample_tables(const Dat_open_file& open, bool with_table3993)
{
    Dat_record& record = *open.record;
    Cond_value status = read_sample_table(open, at_xyz_samples, &record.xyz_samples);
    if (cond_ok(status)) {
        status = read_sample_table(open, at_lab_samples, &record.lab_samples);
    }
    const std::uint32_t offset = open.header.word32(at_table3993);
    // One exit for three cases: an earlier failure is passed on, while a depth without this table
    // or an offset of 0 returns the success of the sample tables.
    if (!cond_ok(status) || !with_table3993 || offset == 0) {
        return status;
    }
    status = file_range(open, offset, dat_table3993_bytes);
    if (!cond_ok(status)) {
        return status;
    }
    if (record.table3993 == nullptr) {
        record.table3993.reset(new (std::nothrow) Dat_table3993);
        if (record.table3993 == nullptr) {
            return zazo_vmgeterr;
        }
    }
    status = read_reals(open, offset, record.table3993->reals.data(), dat_table3993_reals);
    if (cond_ok(status)) {
        // The single byte `last` follows directly after the reals in the file, so it is read on
        // its own and needs no conversion.
        status = read_bytes(open, offset + dat_table3993_reals * 4, &record.table3993->last, 1);
    }
    return status;
}

// The table-offset block's entries; false when the block does not lie inside the header.
bool table_offsets(const Dat_open_file& open, std::array<std::uint32_t, table_offset_count>* out)
{
    const std::uint32_t at = open.header.word16(at_table_offsets);
    // All five words must lie in the header. An entry outside would otherwise read as 0 through
    // word32 and look like a table that is absent.
    if (!Icc_reader(open.header.bytes).has(at, table_offset_count * 4)) {
        return false;
    }
    for (std::uint32_t i = 0; i < table_offset_count; ++i) {
        (*out)[i] = open.header.word32(at + 4 * i);
    }
    return true;
}

Cond_value read_aux_blocks(const Dat_open_file& open)
{
    std::array<std::uint32_t, table_offset_count> offsets{};
    if (!table_offsets(open, &offsets)) {
        return 0;
    }
    for (std::int32_t i = 0; i < dat_aux_block_count; ++i) {
        // Entry 0 belongs to the RGB-to-CMYK table, so auxiliary block i uses entry i + 1: block 0
        // takes offsets[1].
        const std::uint32_t offset = offsets[static_cast<std::size_t>(i) + 1];
        if (offset == 0) {
            continue;
        }
        const Cond_value status =
            read_block(open, offset, dat_aux_block_bytes, dat_aux_block_capacity, &open.record->aux_blocks[i]);
        // The first failure ends the loop; blocks read before it stay in the record.
        if (!cond_ok(status)) {
            return status;
        }
    }
    return 1;
}

Cond_value read_rgb_table(const Dat_open_file& open)
{
    std::array<std::uint32_t, table_offset_count> offsets{};
    if (!table_offsets(open, &offsets)) {
        return 0;
    }
    if (offsets[0] == 0) {
        return 1;
    }
    return read_block(open, offsets[0], dat_rgb_table_bytes, dat_rgb_table_bytes, &open.record->rgb_table);
}

Cond_value read_opaque_blocks(const Dat_open_file& open)
{
    Dat_record& record = *open.record;
    const std::uint32_t first = open.header.word32(at_opaque1);
    // The two opaque blocks are independent: a missing first one does not stop the second from
    // being read.
    if (first != 0) {
        const Cond_value status = read_block(open, first, dat_opaque1_bytes, dat_opaque1_bytes, &record.opaque1);
        if (!cond_ok(status)) {
            return status;
        }
    }
    const std::uint32_t second = open.header.word32(at_opaque2);
    if (second == 0) {
        return 1;
    }
    return read_block(open, second, dat_opaque2_bytes, dat_opaque2_bytes, &record.opaque2);
}

Cond_value read_cmyk_tables(const Dat_open_file& open)
{
    Dat_record& record = *open.record;
    const std::uint32_t cmyk_offset = open.header.word32(at_cmyk_table);
    const std::uint32_t second_offset = open.header.word32(at_k_or_4d_table);
    // The second offset decides whether there is anything to read. A CMYK table offset without it
    // is ignored, as are both offsets in versions 3 and 4.
    if (record.version < 5 || second_offset == 0) {
        return 1;
    }
    // With both offsets set, the second one leads to the K table that goes with the CMYK table.
    // With the first at 0, the same header word leads to a 4D table instead, and k_or_4d_table
    // receives either.
    if (cmyk_offset != 0) {
        Cond_value status = file_range(open, cmyk_offset, dat_cmyk_table_bytes);
        if (cond_ok(status)) {
            status = file_range(open, second_offset, dat_k_table_bytes);
        }
        // Both ranges must hold before the tables are allocated, so an offset outside the file
        // does not replace what the record has.
        if (cond_ok(status)) {
            status = record.alloc_cmyk_table();
        }
        if (cond_ok(status)) {
            status = file_read_at(open.file, cmyk_offset, record.cmyk_table.get(), dat_cmyk_table_bytes);
        }
        if (cond_ok(status)) {
            status = file_read_at(open.file, second_offset, record.k_or_4d_table.get(), dat_k_table_bytes);
        }
        return status;
    }
    // The 4D table's size comes from the grid size that Dat_header::parse stored, so the header
    // must be parsed first. A byte size of 0 is refused as a malformed file.
    const std::int32_t n = dat_grid_points(record.grid_size);
    const std::uint32_t bytes = dat_4d_table_bytes(n);
    if (bytes == 0) {
        return 0;
    }
    Cond_value status = file_range(open, second_offset, bytes);
    if (cond_ok(status)) {
        status = record.alloc_4d_table(n);
    }
    if (cond_ok(status)) {
        status = file_read_at(open.file, second_offset, record.k_or_4d_table.get(), bytes);
    }
    return status;
}

Cond_value read_info_text(const Dat_open_file& open)
{
    const std::uint32_t offset = open.header.word32(at_info_offset);
    const auto length = static_cast<std::int32_t>(open.header.word32(at_info_length));
    // The length is signed: a word of 0xFFFFFFFF reads as -1 and counts as no text, which is a
    // success and leaves info_text alone.
    if (offset == 0 || length <= 0) {
        return 1;
    }
    const Cond_value range = file_range(open, offset, static_cast<std::uint32_t>(length));
    if (!cond_ok(range)) {
        return range;
    }
    const std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<std::size_t>(length)]);
    if (bytes == nullptr) {
        return zazo_vmgeterr;
    }
    const Cond_value status = file_read_at(open.file, offset, bytes.get(), static_cast<std::uint32_t>(length));
    if (!cond_ok(status)) {
        return status;
    }
    String_desc text;
    dsc_view_buf_n(&text, bytes.get(), static_cast<std::size_t>(length));
    Dat_record& record = *open.record;
    // The encoding is chosen by a flag from the header, which parse has already put into the
    // record. The descriptor only views the byte buffer, so decoding has to finish before the
    // buffer is freed on return.
    const int decoded = (record.flags & dat_flag_utf8_info) != 0 ? dsc_decode_utf8_w(&record.info_text, &text)
                                                                 : dsc_decode_ansi_w(&record.info_text, &text);
    return decoded != 0 ? 1 : zazo_vmgeterr;
}

// Each depth includes the ones before it. The model adds knot lists and sample tables,
// with_rgb_table adds the auxiliary blocks and the RGB table, and full adds table3993, the opaque
// blocks and the CMYK tables.
enum class Depth { info, model, with_rgb_table, full };

Cond_value read_blocks(const Dat_open_file& open, Depth depth)
{
    Cond_value status = 1;
    if (depth != Depth::info) {
        status = read_knot_lists(open);
        if (cond_ok(status)) {
            status = read_sample_tables(open, depth == Depth::full);
        }
    }
    if (cond_ok(status) && (depth == Depth::with_rgb_table || depth == Depth::full)) {
        status = read_aux_blocks(open);
        if (cond_ok(status)) {
            status = read_rgb_table(open);
        }
    }
    if (cond_ok(status) && depth == Depth::full) {
        status = read_opaque_blocks(open);
        if (cond_ok(status)) {
            status = read_cmyk_tables(open);
        }
    }
    // The info text comes last at every depth, so after a failed block it is not read and the
    // first failing status is what the caller sees.
    return cond_ok(status) ? read_info_text(open) : status;
}

Cond_value read_file(const String_desc* name, std::unique_ptr<Dat_record>* out, Depth depth)
{
    // Its destructor closes the file on every way out of this function, including the early return
    // below.
    Dat_open_file open;
    const Cond_value status = dat_open_header(name, &open);
    if (!cond_ok(status)) {
        return status;
    }
    Cond_value result = 0;
    // Running out of storage can also show up as an exception, which is turned into the same
    // status that the non-throwing allocations return.
    try {
        result = read_blocks(open, depth);
    } catch (const std::bad_alloc&) {
        result = zazo_vmgeterr;
    }
    *out = std::move(open.record);
    // The record has been handed over whatever the result is, so after a failed block *out holds a
    // partly filled record. *out is untouched only when the header itself was refused.
    return result;
}

// Whether a header float block fits its destination (capacity reals) and lies inside the header.
bool float_block_fits(const Icc_reader& header, std::uint32_t offset, std::uint32_t size, std::int32_t capacity)
{
    // Both limits matter: the capacity keeps the copy loop in parse from running past the
    // destination, and the header check keeps word32 from supplying zeros for missing data.
    return size <= static_cast<std::uint32_t>(capacity) * 4 && header.has(offset, size);
}

}  // namespace

// A word that does not lie inside the header reads as 0, which the block readers take as an absent
// block. Where that would hide a malformed file, they check the range first.
std::uint32_t Dat_header::word32(std::uint32_t offset) const noexcept
{
    std::uint32_t value = 0;
    return Icc_reader(bytes).u32_le(offset, value) ? value : 0;
}

std::uint16_t Dat_header::word16(std::uint32_t offset) const noexcept
{
    std::uint16_t value = 0;
    return Icc_reader(bytes).u16_le(offset, value) ? value : 0;
}

Cond_value Dat_header::parse(Dat_record* record) const
{
    const Icc_reader header(bytes);
    std::uint8_t version = 0;
    // The size test lets the lines below index the bytes directly, without a bounds check for
    // each.
    if (!header.u8(at_version, version) || version < version_min || version > version_max ||
        bytes.size() < dat_header_bytes) {
        return 0;
    }
    const std::array<Float_block, 5> blocks = {{
        {at_xyz_to_rgb, record->xyz_to_rgb.data(), dat_matrix_reals, nullptr},
        {at_rgb_to_xyz, record->rgb_to_xyz.data(), dat_matrix_reals, nullptr},
        {at_xyz_colors, record->xyz_colors.data(), dat_color_list_reals, &record->xyz_color_count},
        {at_rgb_colors, record->rgb_colors.data(), dat_color_list_reals, &record->rgb_color_count},
        {at_extra_colors, record->extra_colors.data(), dat_color_list_reals, &record->extra_color_count},
    }};
    // Every block is checked before the first field is written, so a refused header leaves the
    // record unchanged.
    for (const Float_block& block : blocks) {
        if (!float_block_fits(header, word16(block.at), word16(block.at + 2), block.capacity)) {
            return 0;
        }
    }

    record->version = version;
    // The header's bits are replaced and flags outside dat_flag_header_bits survive. Byte 12 goes
    // to bits 0-7, byte 13 to bits 8-15 and the low five usage bits to bits 16-20: 0x01, 0x02 and
    // 0x03 give 0x30201.
    record->flags = (record->flags & ~dat_flag_header_bits) | bytes[at_flags_a] |
                    (static_cast<std::uint32_t>(bytes[at_flags_b]) << 8) |
                    ((bytes[at_usage] & usage_bits) << usage_shift);
    record->model_type = bytes[at_model_type];
    for (std::uint32_t i = 0; i < record->raw_values.size(); ++i) {
        record->raw_values[i] = word32(at_raw_values + 4 * i);
    }
    record->grid_size = static_cast<std::int32_t>(word32(at_grid_size));

    for (const Float_block& block : blocks) {
        const std::uint32_t offset = word16(block.at);
        // Bytes after the last whole real are dropped, so a size of 38 gives 9 reals. Elements of
        // the target beyond that keep their previous values.
        const auto reals = static_cast<std::int32_t>(word16(block.at + 2) / 4);
        for (std::int32_t i = 0; i < reals; ++i) {
            block.target[i] = dat_vax_to_float(word32(offset + 4 * static_cast<std::uint32_t>(i)));
        }
        if (block.count != nullptr) {
            *block.count = reals;
        }
    }
    // One whole real is enough for a matrix to count as present; a size of 0 to 3 bytes gives 0.
    record->xyz_to_rgb_present = word16(at_xyz_to_rgb + 2) >= 4 ? 1 : 0;
    record->rgb_to_xyz_present = word16(at_rgb_to_xyz + 2) >= 4 ? 1 : 0;
    return 1;
}

Dat_open_file::~Dat_open_file()
{
    static_cast<void>(file_close(file));
}

Cond_value dat_open_header(const String_desc* name, Dat_open_file* out)
{
    File_handle* file = nullptr;
    Cond_value status = file_open(&file, name, file_flag_read);
    if (!cond_ok(status)) {
        return status;
    }
    out->file = file;
    // Kept with the handle because file_range measures each later read against it.
    out->file_size = file->size;
    out->record.reset(new (std::nothrow) Dat_record);
    if (out->record == nullptr) {
        return zazo_vmgeterr;
    }
    try {
        out->header.bytes.assign(dat_header_bytes, 0);
        status = read_bytes(*out, 0, out->header.bytes.data(), dat_header_bytes);
        // The buffer already has its full length here, so this is well defined even if the read
        // failed; the status is tested before the size is used.
        const std::uint32_t size_word = out->header.word16(at_header_size);
        if (cond_ok(status) && size_word > dat_header_bytes) {
            // A longer header is read again from the start, because assign clears what was there.
            // A stated size beyond the end of the file makes this second read fail.
            out->header.bytes.assign(size_word, 0);
            status = read_bytes(*out, 0, out->header.bytes.data(), size_word);
        }
        if (cond_ok(status)) {
            status = out->header.parse(out->record.get());
        }
    } catch (const std::bad_alloc&) {
        status = zazo_vmgeterr;
    }
    // A null record tells the caller that the header was not accepted. The file stays open until
    // the Dat_open_file goes.
    if (!cond_ok(status)) {
        out->record.reset();
    }
    return status;
}

Cond_value dat_read_full(const String_desc* name, std::unique_ptr<Dat_record>* out)
{
    return read_file(name, out, Depth::full);
}

Cond_value dat_read_with_rgb_table(const String_desc* name, std::unique_ptr<Dat_record>* out)
{
    return read_file(name, out, Depth::with_rgb_table);
}

Cond_value dat_read_model(const String_desc* name, std::unique_ptr<Dat_record>* out)
{
    return read_file(name, out, Depth::model);
}

// The cheapest depth: header fields and info text only, with no tables allocated.
Cond_value dat_read_info(const String_desc* name, std::unique_ptr<Dat_record>* out)
{
    return read_file(name, out, Depth::info);
}

Cond_value dat_probe_usage(const String_desc* name, std::int32_t* dulvent, std::int32_t* corvane)
{
    // Both outputs are optional and are cleared first, so a refused name or header leaves them at
    // 0.
    if (dulvent != nullptr) {
        *dulvent = 0;
    }
    if (corvane != nullptr) {
        *corvane = 0;
    }
    constexpr std::size_t extension_length = 4;
    const std::size_t length = name != nullptr ? dsc_length_w(name) : 0;
    // Guards the subtraction below, which would wrap for a shorter name. For "test.dat" the length
    // is 8 and the view starts at index 4; case does not matter in the comparison.
    if (length < extension_length) {
        return zazo_not_kelm_dat;
    }
    String_desc extension(dsc_type_w);
    dsc_view_buf_w(&extension, name->text_w() + (length - extension_length), extension_length);
    if (dsc_compare_nocase_cstr_w(&extension, u".DAT") != 0) {
        return zazo_not_kelm_dat;
    }
    std::unique_ptr<Dat_record> record;
    const Cond_value status = dat_read_info(name, &record);
    // The record can be present although the read failed, for example when the info text lies
    // outside the file. The flags come from the header and are reported even then.
    if (record != nullptr) {
        if (dulvent != nullptr) {
            *dulvent = (record->flags & dat_flag_dulvent) != 0 ? 1 : 0;
        }
        if (corvane != nullptr) {
            *corvane = (record->flags & dat_flag_corvane) != 0 ? 1 : 0;
        }
    }
    // Success is 0 here, unlike the 1 of the other functions, and every read failure, a missing
    // file included, becomes zazo_not_kelm_dat.
    return cond_ok(status) ? 0 : zazo_not_kelm_dat;
}
