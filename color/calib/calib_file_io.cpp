// CCalibrationFile: reading and writing ".cal" files of every version, and taking a gradation from
// another file.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "color/calib/calib_file.h"
#include "color/calib/calib_words.h"
#include "color/calib/grad_file.h"
#include "rtl/system/file_replace.h"
#include "rtl/system/path_parts.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

// Moves a calibration between its disk layout and the object's block, parameters and knot curves.
// Reading walks the file front to back: a checked header, the grid straight into the block, then a
// binary or an XML middle part chosen by version, then the optional tail. Each helper starts where
// the previous one stopped, so their order is the file format. Writing mirrors the two newest
// layouts through a small writer that remembers its first failure, and goes to a sibling file
// committed at the end. Taking over a gradation reuses the reader on a second object, or hands the
// curves to the gradation file readers.
constexpr std::array<char, 4> magic = {'A', 'u', 'C', 'l'};
// Where the version-6 XML starts: magic, version, grid, length.
constexpr std::uint64_t xml_text_at = 8 + cal_grid_bytes + 4;
// The output curve that grad1 .. grad4 of a four-channel XML hold: record order.
constexpr std::array<std::int32_t, 4> xml_curve_of_grad = {2, 1, 0, 3};

// Ink-limit parameters a version stores: none, 15, 16 or all 48.
std::size_t stored_parameters(std::int32_t version) noexcept
{
    // Version 6 does not come through here, because Read sends it to read_xml_part; the default
    // case therefore serves version 5.
    switch (version) {
    case 1:
        return 0;
    case 2:
        return 15;
    case 3:
    case 4:
        return 16;
    default:
        return ink_limit_param_count;
    }
}

bool all_finite(const Ink_limit_params& params) noexcept
{
    // Parameters arrive as raw bit patterns or parsed text, so a NaN or an infinity can turn up;
    // one such value rejects the whole set.
    for (const float p : params) {
        if (!std::isfinite(p)) {
            return false;
        }
    }
    return true;
}

// The name of channel i's element (1-based): grad1 .. gradN.
void grad_name(String_desc* out, std::int32_t i)
{
    fao_format_w(out, u"grad!UL", static_cast<std::uint32_t>(i));
}

// The child grad<i>, or null.
const Xml_element* grad_child(const Xml_element& root, std::int32_t i)
{
    String_desc name(dsc_type_w);
    grad_name(&name, i);
    return root.find_child_const(&name);
}

// A curve read from the n-colour XML spans 0..1: no knots give the identity, one knot (x, y) gives
// (0,0), (1,y); otherwise (0,0) is added before a first knot above 0, and (1, y of the last knot)
// after a last knot below 1.
void span_unit_range(Knot_curve& curve)
{
    // Example: (0.2, 0.1), (0.8, 0.9) becomes (0, 0), (0.2, 0.1), (0.8, 0.9), (1, 0.9).
    float x = 0.0F;
    float y = 0.0F;
    if (curve.count() == 0) {
        curve.reset();
        return;
    }
    // The knot is fetched before remove_all discards it, and only its y survives: (0.5, 0.8)
    // becomes (0, 0), (1, 0.8).
    if (curve.count() == 1) {
        curve.get_knot(0, &x, &y);
        curve.remove_all();
        curve.add_knot(0.0F, 0.0F);
        curve.add_knot(1.0F, y);
        return;
    }
    curve.get_knot(0, &x, &y);
    if (x > 0.0F) {
        curve.add_knot(0.0F, 0.0F);
    }
    // The last knot is looked up after (0, 0) may have been added, so this relies on add_knot
    // placing knots by x and not appending them.
    curve.get_knot(curve.count() - 1, &x, &y);
    if (x < 1.0F) {
        curve.add_knot(1.0F, y);
    }
}

// Writes a sequence of fields with a sticky status: after the first failure later calls do
// nothing, so Write can issue the whole layout and test status() once. The file is borrowed and
// stays open.
class Word_writer {
public:
    explicit Word_writer(File_handle* file) : file_(file) {}
    // Each write runs only while every earlier one succeeded.
    void bytes(const void* data, std::uint32_t n)
    {
        if (cond_ok(status_)) {
            status_ = cal_write_all(file_, data, n);
        }
    }
    void word(std::uint32_t v)
    {
        // Shifts fix the byte order whatever the host's is: 6 is stored as 06 00 00 00.
        const std::array<std::uint8_t, 4> b = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        bytes(b.data(), 4);
    }
    Cond_value status() const noexcept { return status_; }

private:
    File_handle* file_;
    Cond_value status_ = 1;
};

}  // namespace

Cond_value CCalibrationFile::Read(const String_desc* name, int apply_ink_limit)
{
    // The name is emptied first and assigned only at the end, so every early return leaves it
    // empty. The argument must therefore not be the descriptor GetFileName returns.
    dsc_clear_w(&file_name_);
    // Versions 1 to 3 store no axis flag and versions 1 to 4 no mask; without these resets the
    // values of an earlier read would survive.
    axis_flag_ = 0;
    extra_mask_ = 0;
    File_handle* opened = nullptr;
    Cond_value status = file_open(&opened, name, file_flag_read);
    // Takes the handle before the status is tested, so that every return below gives it up.
    Calib_file_ptr file(opened);
    if (!cond_ok(status)) {
        return status;
    }
    std::array<char, 4> head{};
    std::uint32_t version_word = 0;
    // A file too short for the magic and version counts as wrong content, zazo_errreafil, not as a
    // short read.
    if (!cond_ok(file_read(file.get(), head.data(), 4)) || head != magic ||
        !cond_ok(calib_read_word(file.get(), 0, &version_word))) {
        return zazo_errreafil;
    }
    const auto version = static_cast<std::int32_t>(version_word);
    if (version < cal_first_version || version > cal_last_version) {
        return zazo_errreafil;
    }
    status = file_read(file.get(), Grid(), cal_grid_bytes);
    if (!cond_ok(status)) {
        return status;
    }
    // Both helpers must leave the file position just behind their part, since the axis flag is
    // read from there. A version 3 file ends after its parameters, version 4 adds the flag,
    // versions 5 and 6 may add extra curves.
    status = version <= 5 ? read_curves_and_parameters(file.get(), version) : read_xml_part(file.get());
    if (cond_ok(status) && version >= 4) {
        std::uint32_t flag = 0;
        status = calib_read_word(file.get(), 0, &flag);
        if (cond_ok(status)) {
            axis_flag_ = static_cast<std::int32_t>(flag);
        }
    }
    if (cond_ok(status) && version >= 5) {
        status = read_extra_curves(file.get());
    }
    file.reset();
    // The grid just read has no limit applied yet, so the mark of an earlier read is cleared
    // before the limit may run below.
    ink_limit_applied_ = 0;
    if (!cond_ok(status)) {
        return status;
    }
    // Version 1 brings no parameters to apply, and an n-colour file has its own kind of limit. A
    // four-channel version 6 file does qualify.
    if (version >= 2 && apply_ink_limit != 0 && !IsNColor()) {
        apply_ink_limit_to_grid();
    }
    dsc_assign_w(&file_name_, name);
    return status;
}

Cond_value CCalibrationFile::read_curves_and_parameters(File_handle* file, std::int32_t version)
{
    // Versions 1 to 5 store no channel count; setting it here turns an object that held an
    // n-colour calibration back to four channels.
    channel_count_ = 4;
    // The four output curves lie one after another in the block, so one read fills them all,
    // already in pixel order.
    Cond_value status =
        file_read(file, block_.output_curve(0), static_cast<std::uint32_t>(Cmyk_lut_block::curves_bytes));
    const std::size_t count = stored_parameters(version);
    if (!cond_ok(status) || count == 0) {
        return status;
    }
    // Parameters beyond those the version stores become 0 and do not keep values from an earlier
    // file.
    params_.fill(0.0F);
    for (std::size_t i = 0; i < count && cond_ok(status); ++i) {
        std::uint32_t word = 0;
        status = calib_read_word(file, 0, &word);
        // The word is the float's bit pattern, not a number to convert: 0x42C80000 is 100.0.
        params_[i] = std::bit_cast<float>(word);
    }
    // Version 2 ends at index 14, so index 15 gets -1 in place of the 0 from the fill; 16 to 47
    // stay 0.
    if (version == 2) {
        params_[15] = -1.0F;
    }
    if (cond_ok(status) && !all_finite(params_)) {
        return zazo_errreafil;
    }
    return status;
}

Cond_value CCalibrationFile::read_xml_part(File_handle* file)
{
    std::uint32_t length_word = 0;
    Cond_value status = calib_read_word(file, 0, &length_word);
    if (!cond_ok(status)) {
        return status;
    }
    // The length must name bytes the file holds: a larger one would be allocated before the read
    // could fail.
    const auto length = static_cast<std::int32_t>(length_word);
    // A word with the top bit set turns negative and fails the first test. The size is compared
    // before the subtraction, which is unsigned and would wrap for a shorter file. With 500 bytes
    // behind xml_text_at, a length of 500 passes and 501 does not.
    if (length <= 0 || file->size < xml_text_at || static_cast<std::uint64_t>(length) > file->size - xml_text_at) {
        return zazo_errreafil;
    }
    String_desc bytes(dsc_type_n);
    try {
        status = file_read(file, dsc_alloc_n(&bytes, static_cast<std::size_t>(length)), length_word);
    } catch (const std::bad_alloc&) {
        return zazo_vmgeterr;
    }
    if (!cond_ok(status)) {
        return status;
    }
    // The stored text is single-byte and the parser takes wide text; xml_text encodes the other
    // way.
    String_desc text(dsc_type_w);
    dsc_decode_ansi_w(&text, &bytes);
    Xml_document document;
    status = static_cast<Cond_value>(document.parse_text(&text, nullptr));
    if (!cond_ok(status)) {
        return status;
    }
    const Xml_element& root = document.root;
    String_desc key(dsc_type_w);
    dsc_view_cstr_w(&key, u"channels");
    std::int32_t channels = 0;
    // The range is checked before the count is stored, because the count bounds the index into
    // channel_curves_ below.
    if (root.get_attribute_int(&key, &channels) == 0 || channels < 1 || channels > cal_max_channel_curves) {
        return zazo_errreafil;
    }
    // Stored before the loop, since IsNColor there and after it must answer for this file and not
    // for the previous one.
    channel_count_ = channels;
    for (std::int32_t i = 1; i <= channels && cond_ok(status); ++i) {
        const Xml_element* child = grad_child(root, i);
        if (child == nullptr) {
            return rms_rer;
        }
        if (!IsNColor()) {
            // Entries the text does not give keep the identity.
            std::array<std::uint16_t, 256> words{};
            for (std::size_t j = 0; j < words.size(); ++j) {
                words[j] = static_cast<std::uint16_t>(j);
            }
            std::int32_t count = static_cast<std::int32_t>(words.size());
            (void)child->get_text_words_hex(words.data(), &count);  // words past the 256th are dropped
            // grad1 holds Y and goes to output curve 2, grad3 holds C and goes to curve 0; M and K
            // keep their places.
            std::uint8_t* curve = block_.output_curve(xml_curve_of_grad[static_cast<std::size_t>(i - 1)]);
            for (std::size_t j = 0; j < words.size(); ++j) {
                // Only the low byte counts: a word 0x0180 gives 128.
                curve[j] = static_cast<std::uint8_t>(words[j] & 0xFFU);
            }
        } else {
            String_desc text8;
            dsc_init_encode_ansi_n(&text8, &child->text);
            Knot_curve& curve = channel_curves_[static_cast<std::size_t>(i - 1)];
            status = curve.parse_text(&text8);
            if (cond_ok(status)) {
                span_unit_range(curve);
            }
        }
    }
    if (!cond_ok(status)) {
        return status;
    }
    // The channel count decides which limit is read: n-colour files go to nclr_, four-channel
    // files to the 48 parameters.
    if (IsNColor()) {
        return nclr_.ReadXml(&root);
    }
    dsc_view_cstr_w(&key, u"inklimit");
    // The element is optional; without it the parameters stay as they were.
    if (const Xml_element* limit = root.find_child_const(&key); limit != nullptr) {
        std::int32_t count = ink_limit_param_count;
        (void)limit->get_text_floats(params_.data(), &count);  // numbers past the 48th are dropped
        if (!all_finite(params_)) {
            return zazo_errreafil;
        }
    }
    return status;
}

Cond_value CCalibrationFile::read_extra_curves(File_handle* file)
{
    std::uint32_t mask = 0;
    // Files without extra curves may end after the axis flag.
    if (!cond_ok(calib_read_word(file, 0, &mask))) {
        return 1;
    }
    // Records follow in the order 1, 2, 4, only for values in the mask: mask 5 means two records,
    // 408 bytes, for curves 1 and 4. The loop in Write must keep the same order.
    extra_mask_ = static_cast<std::int32_t>(mask);
    for (const std::int32_t value : {cal_extra_curve1, cal_extra_curve2, cal_extra_curve4}) {
        if ((extra_mask_ & value) == 0) {
            continue;
        }
        std::array<std::uint8_t, cal_knot_record_bytes> bytes{};
        CCalibrationKnots record;
        Cond_value status = file_read(file, bytes.data(), cal_knot_record_bytes);
        if (cond_ok(status)) {
            status = record.FromBytes(bytes);
        }
        Knot_curve* curve = extra_curve(value);
        // The curve whose record failed is reset, so it does not keep knots from before this read.
        if (!cond_ok(status)) {
            curve->reset();
            return status;
        }
        record.ToCurve(*curve);
    }
    return 1;
}

// Builds the tree read_xml_part takes apart for n colours, one grad<i> per channel curve and then
// the ink limit. The channel count must be within 1..cal_max_channel_curves, which Write checks
// first, as the loop indexes the curves without a test.
Cond_value CCalibrationFile::xml_text(String_desc* out) const
{
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, u"AuCl");
    String_desc key(dsc_type_w);
    dsc_view_cstr_w(&key, u"channels");
    Xml_element root;
    root.set_name(&name);
    root.add_attribute_int(&key, channel_count_);
    for (std::int32_t i = 1; i <= channel_count_; ++i) {
        const char* knots = channel_curves_[static_cast<std::size_t>(i - 1)].to_text();
        // A curve the text form cannot hold would come back as the identity.
        if (knots == nullptr) {
            return zazo_dtblimout;
        }
        String_desc knots8;
        dsc_view_cstr_n(&knots8, knots);
        String_desc text(dsc_type_w);
        dsc_decode_ansi_w(&text, &knots8);
        grad_name(&name, i);
        if (root.add_child(&name, &text) == nullptr) {
            return zazo_vmgeterr;
        }
    }
    const Cond_value status = nclr_.WriteXml(&root);
    if (!cond_ok(status)) {
        return status;
    }
    String_desc tree(dsc_type_w);
    if (!cond_ok(root.to_text(&tree, false, false))) {
        return zazo_vmgeterr;
    }
    // Encoded here so that Write can take the length from the result: the file's length field
    // counts these bytes, not wide characters.
    dsc_init_encode_ansi_n(out, &tree);
    return 1;
}

Cond_value CCalibrationFile::Write(const String_desc* name)
{
    // The version follows the channel count, not the file last read: a four-channel calibration
    // read from version 1 or 6 is written as version 5.
    const std::int32_t version = IsNColor() ? 6 : 5;
    // The XML is made before the file is opened, so that a calibration that cannot be written
    // leaves an existing file as it was.
    String_desc xml(dsc_type_n);
    if (version == 6) {
        if (channel_count_ < 1 || channel_count_ > cal_max_channel_curves) {
            return zazo_paramerr;
        }
        const Cond_value made = xml_text(&xml);
        if (!cond_ok(made)) {
            return made;
        }
    }
    // The words go to a sibling that replaces the file only when all of them and the close succeeded.
    File_replacement replacement;
    Cond_value status = replacement.prepare(name, file_flag_create | file_flag_byte_mode);
    if (!cond_ok(status)) {
        return status;
    }
    File_handle* opened = nullptr;
    status = file_open(&opened, replacement.write_path(), file_flag_create);
    Calib_file_ptr file(opened);
    if (!cond_ok(status)) {
        return status;
    }
    Word_writer out(file.get());
    out.bytes(magic.data(), 4);
    out.word(static_cast<std::uint32_t>(version));
    out.bytes(Grid(), cal_grid_bytes);
    if (version == 5) {
        out.bytes(block_.output_curve(0), static_cast<std::uint32_t>(Cmyk_lut_block::curves_bytes));
        for (const float p : params_) {
            out.word(std::bit_cast<std::uint32_t>(p));
        }
    } else {
        const auto length = static_cast<std::uint32_t>(dsc_length_n(&xml));
        out.word(length);
        out.bytes(xml.text_n(), length);
    }
    out.word(static_cast<std::uint32_t>(axis_flag_));
    // The mask is pruned before it is written, so that it names exactly the curves whose records
    // follow. With mask 5 and curve 4 the identity, mask 1 and one record go out, 208 bytes. The
    // object's own mask changes too, even if the write then fails.
    for (const std::int32_t value : {cal_extra_curve1, cal_extra_curve2, cal_extra_curve4}) {
        const Knot_curve* curve = GetExtraCurve(value);
        if (curve->is_identity() || curve->count() < 2) {
            extra_mask_ &= ~value;
        }
    }
    // With no extra curve left the file ends after the axis flag, which read_extra_curves accepts
    // as an empty mask.
    if (extra_mask_ != 0) {
        out.word(static_cast<std::uint32_t>(extra_mask_));
        for (const std::int32_t value : {cal_extra_curve1, cal_extra_curve2, cal_extra_curve4}) {
            if ((extra_mask_ & value) == 0) {
                continue;
            }
            CCalibrationKnots record;
            record.FromCurve(*GetExtraCurve(value));
            std::array<std::uint8_t, cal_knot_record_bytes> bytes{};
            record.ToBytes(bytes);
            out.bytes(bytes.data(), cal_knot_record_bytes);
        }
    }
    // Closed before either status is examined, so the failure paths leave no open handle;
    // release() keeps the owner from closing it again. A write error takes precedence over a close
    // error, and commit runs only when neither occurred.
    const Cond_value closed = file_close(file.release());
    if (!cond_ok(out.status())) {
        return out.status();
    }
    return cond_ok(closed) ? replacement.commit() : closed;
}

bool CCalibrationFile::LoadGradation(const String_desc* name)
{
    if (name == nullptr || dsc_is_empty_w(name)) {
        Reset(cal_reset_curves);
        return true;
    }
    if (!IsNColor()) {
        if (!cond_ok(f_sr_grad_read(name, block_.output_curve(0), 0.0F))) {
            return false;
        }
        // The gradation arrives in record order Y, M, C, K; exchanging curves 0 and 2 gives the
        // block's pixel order.
        SwapOutputCurves();
        return true;
    }
    String_desc type(dsc_type_w);
    // The comparison ignores case, so ".CAL" matches too. Other types, and names path_split cannot
    // take apart, go to the gradation reader below.
    if (cond_ok(path_split(name, nullptr, nullptr, &type)) && dsc_compare_nocase_cstr_w(&type, u".cal") == 0) {
        // Reading into a second object leaves this one's curves, grid and file name untouched if
        // the read fails. Only curves are taken from it, so no ink limit is applied.
        const auto other = std::make_unique<CCalibrationFile>();
        if (!cond_ok(other->Read(name, 0))) {
            return false;
        }
        // curve_count() holds the index inside the array even when SetChannelCount was given a
        // larger count.
        for (std::int32_t i = 0; i < curve_count(); ++i) {
            channel_curves_[static_cast<std::size_t>(i)].assign(other->channel_curves_[static_cast<std::size_t>(i)]);
        }
        return true;
    }
    // The gradation's density limits shape the tone the channel curves stand for: read without a
    // place for them, the reader applies them to the curves.
    return cond_ok(f_sr_grad_read_knots(name, channel_curves_.data(), nullptr, curve_count()));
}
