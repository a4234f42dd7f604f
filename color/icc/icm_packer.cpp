// The Windows colour system back end: the pixel packers between the library's packed samples and the
// system's COLOR records.
#include <algorithm>
#include <cstring>
#include <span>

#include "color/icc/icc_read.h"
#include "color/icc/icm_backend.h"
#include "color/icc/icm_backend_internal.h"

namespace {

constexpr std::uint16_t answer_ok = 0;
// Covers both arguments turned down before anything is written and a system call that fails part
// way through the pixels.
constexpr std::uint16_t answer_refused = 2001;

enum class Icm_space_class { other, gray, rgb, lab, cmyk, nclr };

// Sorts a space into the group that decides its record and its permitted partners. 'CMY ' shares
// the CMYK group because both travel in a four-channel record. The n-colour test comes last, and a
// count outside 1 to 8, such as nine channels, falls to other and is refused everywhere.
Icm_space_class icm_space_class_of(std::uint32_t space) noexcept
{
    if (space == icc_space_gray) {
        return Icm_space_class::gray;
    }
    if (space == icc_space_rgb) {
        return Icm_space_class::rgb;
    }
    if (space == icc_space_lab) {
        return Icm_space_class::lab;
    }
    if (space == icc_space_cmyk || space == icc_space_cmy) {
        return Icm_space_class::cmyk;
    }
    const int channels = icc_nclr_channels(space);
    return channels >= 1 && channels <= 8 ? Icm_space_class::nclr : Icm_space_class::other;
}

// '3CLR' and '5CLR' to '8CLR': what Lab, CMYK, RGB and gray may be converted to among the n-colour spaces.
bool is_wide_nclr(std::uint32_t space) noexcept
{
    // '4CLR' is left out on purpose of this test: RGB to '4CLR' gets no packer, while '4CLR' to
    // RGB does.
    const int channels = icc_nclr_channels(space);
    return channels == 3 || (channels >= 5 && channels <= 8);
}

// How a sample sits in a record of a colour type.
enum class Record_coding { word, lab_word, byte };

// Relies on the numeric order of the system's colour types: the five to eight channel types come
// after gray, RGB, Lab, three-channel and CMYK, so one comparison separates byte records from word
// records.
Record_coding coding_of(win::COLORTYPE type) noexcept
{
    if (type == win::COLOR_Lab) {
        return Record_coding::lab_word;
    }
    return type >= win::COLOR_5_CHANNEL ? Record_coding::byte : Record_coding::word;
}

// An 8-bit sample comes back unscaled as 0 to 255; put_channel does the scaling. The 16-bit read
// goes through memcpy because an odd gap can put a sample at an odd address.
std::uint16_t read_sample(std::span<const std::uint8_t> pixel, std::size_t index, bool sixteen_bit)
{
    if (!sixteen_bit) {
        return pixel[index];
    }
    std::uint16_t value = 0;
    std::memcpy(&value, pixel.subspan(index * 2, 2).data(), 2);
    return value;
}

// At 8 bits the value is cut to its low byte, which loses nothing because take_channel has already
// brought it into 0 to 255.
void write_sample(std::span<std::uint8_t> pixel, std::size_t index, bool sixteen_bit, std::uint16_t value)
{
    if (!sixteen_bit) {
        pixel[index] = static_cast<std::uint8_t>(value);
        return;
    }
    std::memcpy(pixel.subspan(index * 2, 2).data(), &value, 2);
}

// One sample into its place in a record.
void put_channel(win::COLOR& record, std::size_t channel, Record_coding coding, bool sixteen_bit, bool invert,
                 std::uint16_t sample)
{
    switch (coding) {
    case Record_coding::word:
        // Only word records look at the flag, which is enough because a gray source uses the gray
        // word record. At 8 bits, 0 becomes 65535 and 255 becomes 0.
        if (invert) {
            record.words[channel] = sixteen_bit ? static_cast<std::uint16_t>(0xFFFF - sample)
                                                : static_cast<std::uint16_t>((0xFF - sample) * 257);
        } else {
            // Multiplying by 257 repeats the byte in both halves, so the full range is reached:
            // 255 gives 65535 and 128 gives 32896.
            record.words[channel] = sixteen_bit ? sample : static_cast<std::uint16_t>(sample * 257);
        }
        break;
    case Record_coding::lab_word:
        // Lab words in the record have their top at 0xFF00, not 0xFFFF. Shifting an 8-bit sample
        // lands on that scale directly: 255 gives 0xFF00 and 128 gives 0x8000.
        record.words[channel] = sixteen_bit ? icm_lab16_to_v2(sample) : static_cast<std::uint16_t>(sample << 8);
        break;
    case Record_coding::byte:
        // Rounded division by 257 without a divide: 65535 gives 255, 128 gives 0 and 129 gives 1.
        // The largest sum, 16744320, fits easily in 32 bits.
        record.bytes[channel] = sixteen_bit ? static_cast<std::uint8_t>((std::uint32_t{sample} * 255 + 32895) >> 16)
                                            : static_cast<std::uint8_t>(sample);
        break;
    }
}

// One channel of a record as a sample.
std::uint16_t take_channel(const win::COLOR& record, std::size_t channel, Record_coding coding, bool sixteen_bit)
{
    switch (coding) {
    case Record_coding::word:
        return sixteen_bit ? record.words[channel] : static_cast<std::uint16_t>(record.words[channel] / 257);
    case Record_coding::lab_word: {
        const std::uint16_t lab16 = icm_v2_to_lab16(record.words[channel]);
        // Going through the 16-bit scale first makes the division by 257 exact at the ends: 0xFF00
        // widens to 0xFFFF and gives 255, and 0x8000 widens to 32896 and gives 128.
        return sixteen_bit ? lab16 : static_cast<std::uint16_t>(lab16 / 257);
    }
    case Record_coding::byte:
        return sixteen_bit ? static_cast<std::uint16_t>(record.bytes[channel] << 8) : record.bytes[channel];
    }
    return 0;
}

// The samples of one packed pixel: a 'CMY ' pixel has four, the fourth is black.
std::size_t pixel_samples(std::uint32_t space, std::int32_t channels) noexcept
{
    return space == icc_space_cmy ? 4 : static_cast<std::size_t>(channels);
}

// The channels of a space the record carries: a 'CMY ' record's black stays 0.
std::size_t record_channels(std::uint32_t space, std::int32_t channels) noexcept
{
    return space == icc_space_cmy ? 3 : static_cast<std::size_t>(channels);
}

// Reads each pixel into a record, has the system convert a chunk of records, then writes the
// results out by the destination's layout. Gap bytes in the output are stepped over and keep their
// contents.
std::uint16_t pack_colors(const Icm_transform& transform, std::int32_t count, const void* input, void* output,
                          std::int16_t input_gap, std::int16_t output_gap)
{
    const win::TranslateColors_proc translate = icm_translate_entry();
    // Null buffers are accepted when count is 0; the loop then does not run and the answer is ok.
    if (count < 0 || input_gap < 0 || output_gap < 0 || translate == nullptr ||
        (count > 0 && (input == nullptr || output == nullptr))) {
        return answer_refused;
    }
    const bool sixteen_bit = transform.sample_bytes == 2;
    const std::size_t sample_bytes = sixteen_bit ? 2 : 1;
    const std::size_t in_samples = pixel_samples(transform.source_space, transform.in_channels);
    const std::size_t out_samples = pixel_samples(transform.destination_space, transform.out_channels);
    // The distance from one pixel's start to the next: 16-bit RGB with a gap of 2 gives 3 * 2 + 2
    // = 8 bytes.
    const std::size_t in_stride = in_samples * sample_bytes + static_cast<std::size_t>(input_gap);
    const std::size_t out_stride = out_samples * sample_bytes + static_cast<std::size_t>(output_gap);
    const auto pixels = static_cast<std::size_t>(count);
    // The buffers as the caller lays them out: every pixel with its gap, the last gap not needed.
    const std::span<const std::uint8_t> in_bytes(static_cast<const std::uint8_t*>(input),
                                                 pixels == 0 ? 0
                                                             : (pixels - 1) * in_stride + in_samples * sample_bytes);
    // Three 8-bit RGB pixels with a gap of 1 need 2 * 4 + 3 = 11 bytes. The test for zero pixels
    // keeps pixels - 1 from wrapping round.
    const std::span<std::uint8_t> out_bytes(static_cast<std::uint8_t*>(output),
                                            pixels == 0 ? 0 : (pixels - 1) * out_stride + out_samples * sample_bytes);
    const auto in_type = static_cast<win::COLORTYPE>(transform.in_color_type);
    const auto out_type = static_cast<win::COLORTYPE>(transform.out_color_type);
    const Record_coding in_coding = coding_of(in_type);
    const Record_coding out_coding = coding_of(out_type);
    // Tests the space and not the record type, since '1CLR' and '2CLR' also use gray records but
    // must not be inverted.
    const bool invert = transform.source_space == icc_space_gray;
    const std::size_t in_channels = record_channels(transform.source_space, transform.in_channels);
    const std::size_t out_channels = record_channels(transform.destination_space, transform.out_channels);

    win::COLOR in_records[icm_chunk_pixels];
    win::COLOR out_records[icm_chunk_pixels];
    for (std::size_t done = 0; done < pixels;) {
        // The last chunk may be short: 150 pixels go as 64, 64 and 22.
        const std::size_t chunk = std::min<std::size_t>(pixels - done, icm_chunk_pixels);
        for (std::size_t i = 0; i < chunk; ++i) {
            const auto pixel = in_bytes.subspan((done + i) * in_stride, in_samples * sample_bytes);
            // Clears what an earlier chunk left behind; channels the loop below does not set, such
            // as the black of a 'CMY ' pixel, must reach the system as 0.
            in_records[i] = win::COLOR{};
            for (std::size_t c = 0; c < in_channels; ++c) {
                put_channel(in_records[i], c, in_coding, sixteen_bit, invert, read_sample(pixel, c, sixteen_bit));
            }
        }
        if (!translate(transform.transform, in_records, static_cast<win::DWORD>(chunk), in_type, out_records,
                       out_type)) {
            // Chunks finished before the failure are already in the output, so a refusal does not
            // mean the buffer is unchanged.
            return answer_refused;
        }
        for (std::size_t i = 0; i < chunk; ++i) {
            const auto pixel = out_bytes.subspan((done + i) * out_stride, out_samples * sample_bytes);
            // Runs over the samples of the pixel, not the channels of the record, so that the
            // fourth sample of a 'CMY ' pixel is written as 0 instead of keeping old bytes.
            for (std::size_t c = 0; c < out_samples; ++c) {
                const std::uint16_t sample =
                    c < out_channels ? take_channel(out_records[i], c, out_coding, sixteen_bit) : 0;
                write_sample(pixel, c, sixteen_bit, sample);
            }
        }
        done += chunk;
    }
    return answer_ok;
}

}  // namespace

// Rescales 0..0xFFFF to 0..0xFF00 with rounding: 65535 gives 65280 and 32896 gives 32768.
std::uint16_t icm_lab16_to_v2(std::uint16_t word) noexcept
{
    // 65535 x 65280 passes the signed 32-bit range: unsigned arithmetic throughout.
    return static_cast<std::uint16_t>((std::uint32_t{word} * 65280U + 0x7FFFU) / 0xFFFFU);
}

std::uint16_t icm_v2_to_lab16(std::uint16_t word) noexcept
{
    // Words above 0xFF00 lie past the top of the scale and are clamped. Without this, 0xFF01 would
    // work out to 65536 and wrap to 0.
    if (word > 0xFF00) {
        return 0xFFFF;
    }
    return static_cast<std::uint16_t>((std::uint32_t{word} * 257U + 128U) >> 8);
}

// 'CMY ' is reported with four channels like CMYK; record_channels brings that down to three when
// pixels are packed.
std::optional<Icm_record_kind> icm_record_kind(std::uint32_t space) noexcept
{
    switch (icm_space_class_of(space)) {
    case Icm_space_class::gray:
        return Icm_record_kind{1, win::COLOR_GRAY};
    case Icm_space_class::rgb:
        return Icm_record_kind{3, win::COLOR_RGB};
    case Icm_space_class::lab:
        return Icm_record_kind{3, win::COLOR_Lab};
    case Icm_space_class::cmyk:
        return Icm_record_kind{4, win::COLOR_CMYK};
    case Icm_space_class::nclr:
        break;
    case Icm_space_class::other:
        return std::nullopt;
    }
    // Only counts 1 to 8 get this far, so the default case below sees 5 to 8: '7CLR' gives
    // COLOR_5_CHANNEL + 2, the seven-channel type.
    const int channels = icc_nclr_channels(space);
    switch (channels) {
    case 1:
    case 2:
        return Icm_record_kind{channels, win::COLOR_GRAY};  // a second channel rides in the second word
    case 3:
        return Icm_record_kind{3, win::COLOR_3_CHANNEL};
    case 4:
        return Icm_record_kind{4, win::COLOR_CMYK};
    default:
        return Icm_record_kind{channels, win::COLOR_5_CHANNEL + static_cast<win::COLORTYPE>(channels - 5)};
    }
}

// All supported pairs get the same function, which reads the layout from the transform; the switch
// only decides whether a pair is allowed.
Icm_packer icm_choose_packer(std::uint32_t source, std::uint32_t destination, bool sixteen_bit) noexcept
{
    const Icm_space_class from = icm_space_class_of(source);
    const Icm_space_class to = icm_space_class_of(destination);
    bool supported = false;
    switch (from) {
    case Icm_space_class::cmyk:
    case Icm_space_class::rgb:
        // Device to Lab only at 16 bits, as with the other modules.
        supported = to == Icm_space_class::rgb || to == Icm_space_class::cmyk || to == Icm_space_class::gray ||
                    (to == Icm_space_class::lab && sixteen_bit) || is_wide_nclr(destination);
        break;
    case Icm_space_class::lab:
        // Lab converts neither to Lab nor to gray here.
        supported = to == Icm_space_class::rgb || to == Icm_space_class::cmyk || is_wide_nclr(destination);
        break;
    case Icm_space_class::gray:
        supported = to == Icm_space_class::rgb || to == Icm_space_class::cmyk || to == Icm_space_class::gray ||
                    is_wide_nclr(destination);
        break;
    case Icm_space_class::nclr:
        supported = to == Icm_space_class::cmyk || to == Icm_space_class::lab || to == Icm_space_class::rgb ||
                    to == Icm_space_class::gray || to == Icm_space_class::nclr;
        break;
    case Icm_space_class::other:
        break;
    }
    return supported ? pack_colors : nullptr;
}
