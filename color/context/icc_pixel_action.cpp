/*
 * Runs pixels through an ICC transform and then through an optional follow-up action that works in
 * place on the result. Opening comes first, since every conversion returns at once while no
 * transform is held. The row entries try the whole row in translate_row and fall back to the pixel
 * entries when it refuses. The 8-bit action serves 16-bit data by narrowing it, using its own
 * 8-bit entries and widening the result, while the 16-bit action passes its samples straight to
 * the transform.
 */
#include "color/context/icc_pixel_action.h"

#include <algorithm>
#include <array>
#include <limits>

#include "color/icc/transform_handle.h"

namespace {

// The transform's channel count held to what a pixel buffer of the pipeline holds.
std::int32_t held_channels(std::int32_t count) noexcept
{
    // The count bounds loops over buffers of pixel_max_channels samples, so a larger count is cut
    // to that size and a negative one becomes 0.
    return std::clamp(count, 0, pixel_max_channels);
}

// The gray destination's turn into black ink on one translated pixel.
template <class T, T Full>
void gray_to_black(bool cmyk_destination, T* out) noexcept
{
    if (cmyk_destination) {
        // The gray value is saved first because out[0] is also the first ink and is cleared next.
        // An 8-bit gray of 200 becomes (0, 0, 0, 55), so out needs room for four samples although
        // the gray result fills one.
        const T gray = out[0];
        out[0] = 0;
        out[1] = 0;
        out[2] = 0;
        out[3] = static_cast<T>(Full - gray);
    } else {
        out[0] = static_cast<T>(Full - out[0]);
    }
}

// One pixel through the gray conventions: input substitution, the transform, the gray destination.
template <class T, T Full>
void translate_pixel(H_icc_s& transform, bool gray_as_black, bool gray_destination, bool cmyk_destination, const T* in,
                     T* out)
{
    // A separate buffer is needed because a gray source supplies one sample, while the transform
    // reads a whole CMYK pixel.
    std::array<T, pixel_max_channels> black{};
    const T* input = in;
    if (gray_as_black) {
        black[3] = in[0];
        input = black.data();
    }
    // The strides are 0 because a single pixel has no next one to step to. After a refusal the
    // gray inversion is skipped, as there is no new gray value to invert.
    if (!transform.translate(input, out, 0, 0, 1)) {
        return;
    }
    if (gray_destination) {
        gray_to_black<T, Full>(cmyk_destination, out);
    }
}

// Whether a stride in samples is one the transform takes for a row (see H_icc_s::translate).
bool icc_row_stride_fits(std::ptrdiff_t stride, std::size_t sample_bytes, std::int32_t pixel_bytes) noexcept
{
    // The stride is compared in bytes: it must cover the pixel, and the gap after it must fit a
    // signed 16-bit number. With 8-byte pixels, a stride of 6 two-byte samples gives 12 bytes and
    // a gap of 4, which passes; a stride of 3 gives 6 bytes and fails, as does a negative stride.
    const std::ptrdiff_t bytes = stride * static_cast<std::ptrdiff_t>(sample_bytes);
    return bytes >= pixel_bytes && bytes - pixel_bytes <= std::numeric_limits<std::int16_t>::max();
}

// A row through the gray conventions with one back-end call per chunk (gray as black: the CMYK
// pixels are made in a chunk) or per row. False, with nothing written, when the strides do not suit
// the transform or the transform refuses: the caller then goes pixel by pixel, as the pixel entry does.
template <class T, T Full>
bool translate_row(H_icc_s& transform, bool gray_as_black, bool gray_destination, bool cmyk_destination, const T* in,
                   std::ptrdiff_t in_stride, T* out, std::ptrdiff_t out_stride, std::int32_t count)
{
    // The input stride is not checked for gray as black, because there the transform reads the
    // chunk buffer and never the caller's row.
    if (count <= 1 || !icc_row_stride_fits(out_stride, sizeof(T), transform.out_pixel_bytes) ||
        (!gray_as_black && !icc_row_stride_fits(in_stride, sizeof(T), transform.in_pixel_bytes))) {
        return false;
    }
    const auto out_bytes = static_cast<std::int32_t>(out_stride * static_cast<std::ptrdiff_t>(sizeof(T)));
    if (gray_as_black) {
        if (!icc_row_stride_fits(pixel_max_channels, sizeof(T), transform.in_pixel_bytes)) {
            return false;
        }
        std::array<T, static_cast<std::size_t>(pixel_max_channels) * pixel_row_chunk> black;
        for (std::int32_t done = 0; done < count;) {
            const std::int32_t n = std::min(count - done, pixel_row_chunk);
            // The array starts uninitialised and the loop below sets only the fourth sample of
            // each pixel, so the other inks get their zeros here.
            std::fill_n(black.begin(), static_cast<std::size_t>(n) * pixel_max_channels, T{0});
            for (std::int32_t p = 0; p < n; ++p) {
                black[static_cast<std::size_t>(p) * pixel_max_channels + 3] = in[(done + p) * in_stride];
            }
            // A refusal after the first chunk cannot happen without one at the first: a module refuses
            // a transform, not pixels.
            if (!transform.translate(black.data(), out + done * out_stride,
                                     static_cast<std::int32_t>(pixel_max_channels * sizeof(T)), out_bytes, n)) {
                return false;
            }
            done += n;
        }
    } else if (const auto in_bytes = static_cast<std::int32_t>(in_stride * static_cast<std::ptrdiff_t>(sizeof(T)));
               !transform.translate(in, out, in_bytes, out_bytes, count)) {
        return false;
    }
    // Done after the transform has finished the row, for both branches alike. Stepping by
    // out_stride leaves the samples between pixels untouched.
    if (gray_destination) {
        for (std::int32_t p = 0; p < count; ++p) {
            gray_to_black<T, Full>(cmyk_destination, out + p * out_stride);
        }
    }
    return true;
}

}  // namespace

Icc_pixel_action_base::Icc_pixel_action_base(std::int32_t source_type, std::int32_t destination_model) noexcept
    : source_type_(source_type), destination_model_(destination_model)
{
}

Icc_pixel_action_base::~Icc_pixel_action_base() = default;

void Icc_pixel_action_base::set_next(Pixel_action* next) noexcept
{
    // The previous follow-up is deleted here, so next must not be the action already held.
    next_.reset(next);
}

int Icc_pixel_action_base::open_with(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                                     const Profile_ref* proof, std::int32_t proof_intent, std::int16_t sample_size)
{
    std::uint32_t in_space = 0;
    std::uint32_t out_space = 0;
    // The result goes into a local first, so that a failed reopening leaves the old transform and
    // its two spaces together.
    H_icc_s* made =
        icc_get_transform(source, destination, intent, proof, proof_intent, 2, sample_size, &in_space, &out_space);
    if (made == nullptr) {
        return 0;
    }
    // Takes over the reference that came with the new transform without adding one, and releases
    // the transform held before.
    transform_ = Ref_ptr<H_icc_s>::adopt(made);
    source_space_ = in_space;
    destination_space_ = out_space;
    return 1;
}

bool Icc_pixel_action_base::gray_as_black() const noexcept
{
    // A type 5 source with a CMYK profile gives true; with a 'GRAY' profile it gives false, and
    // the single sample goes to the transform directly.
    return source_type_ == 5 && source_space_ != icc_space_gray;
}

// ---- 8-bit.

Int_icc_pixel_action::~Int_icc_pixel_action() = default;

int Int_icc_pixel_action::open(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                               const Profile_ref* proof, std::int32_t proof_intent)
{
    // The sample size of 1 has to match the one-byte samples that convert8 and convert_row8 hand
    // to this transform.
    return open_with(source, destination, intent, proof, proof_intent, 1);
}

void Int_icc_pixel_action::convert8(const std::uint8_t* in, std::uint8_t* out)
{
    if (transform_ == nullptr) {
        return;
    }
    translate_pixel<std::uint8_t, 255>(*transform_, gray_as_black(), gray_destination(), destination_model_ == 2, in,
                                       out);
    // The follow-up gets out as both input and output, so it has to be able to convert in place.
    // It sees the pixel after the gray inversion.
    if (next_) {
        next_->convert8(out, out);
    }
}

void Int_icc_pixel_action::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (transform_ == nullptr) {
        return;
    }
    // A gray source reads one channel only: the transform's four come from convert8's substitution.
    std::array<std::uint8_t, pixel_max_channels> bytes{};
    const std::int32_t in_count = gray_as_black() ? 1 : held_channels(transform_->input_channels());
    for (std::int32_t i = 0; i < in_count; ++i) {
        bytes[static_cast<std::size_t>(i)] = pixel_narrow16(in[i]);
    }
    // Converting in place is possible because the buffer holds pixel_max_channels samples,
    // whatever the two channel counts are. The follow-up runs inside this call, so it must not be
    // called again here.
    convert8(bytes.data(), bytes.data());
    std::int32_t out_count = held_channels(transform_->output_channels());
    // The transform's own count describes its gray result, not the four inks that gray_to_black
    // makes of it; without this the black in the fourth sample would not be copied out.
    if (gray_destination() && destination_model_ == 2) {
        out_count = 4;
    }
    for (std::int32_t i = 0; i < out_count; ++i) {
        out[i] = pixel_widen8(bytes[static_cast<std::size_t>(i)]);
    }
}

void Int_icc_pixel_action::convert_row8(const std::uint8_t* in, std::ptrdiff_t in_stride, std::uint8_t* out,
                                        std::ptrdiff_t out_stride, std::int32_t count)
{
    if (transform_ == nullptr) {
        return;
    }
    if (!translate_row<std::uint8_t, 255>(*transform_, gray_as_black(), gray_destination(), destination_model_ == 2, in,
                                          in_stride, out, out_stride, count)) {
        // The loop goes through convert8, which already runs the follow-up on each pixel.
        // Returning here keeps the row's follow-up below from applying it a second time.
        pixel_row_loop8(*this, in, in_stride, out, out_stride, count);
        return;
    }
    if (next_) {
        next_->convert_row8(out, out_stride, out, out_stride, count);
    }
}

void Int_icc_pixel_action::convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out,
                                         std::ptrdiff_t out_stride, std::int32_t count)
{
    if (transform_ == nullptr) {
        return;
    }
    // As convert16, a chunk at a time: narrowed into zero-filled pixel buffers, converted there by the
    // 8-bit row, widened back.
    const std::int32_t in_count = gray_as_black() ? 1 : held_channels(transform_->input_channels());
    std::int32_t out_count = held_channels(transform_->output_channels());
    if (gray_destination() && destination_model_ == 2) {
        out_count = 4;
    }
    std::array<std::uint8_t, static_cast<std::size_t>(pixel_max_channels) * pixel_row_chunk> bytes;
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t n = std::min(count - done, pixel_row_chunk);
        // The buffer still holds the previous chunk's converted pixels, so it is cleared each time
        // to keep them out of the samples beyond in_count.
        std::fill_n(bytes.begin(), static_cast<std::size_t>(n) * pixel_max_channels, std::uint8_t{0});
        for (std::int32_t p = 0; p < n; ++p) {
            const std::uint16_t* from = in + (done + p) * in_stride;
            std::uint8_t* to = bytes.data() + static_cast<std::size_t>(p) * pixel_max_channels;
            for (std::int32_t c = 0; c < in_count; ++c) {
                to[c] = pixel_narrow16(from[c]);
            }
        }
        // Input and output share the buffer and its fixed stride, whatever the caller's strides
        // are. The last chunk may be shorter, so n and not the chunk size is passed.
        convert_row8(bytes.data(), pixel_max_channels, bytes.data(), pixel_max_channels, n);
        for (std::int32_t p = 0; p < n; ++p) {
            const std::uint8_t* from = bytes.data() + static_cast<std::size_t>(p) * pixel_max_channels;
            std::uint16_t* to = out + (done + p) * out_stride;
            // Only out_count samples are written per pixel, so with an out_stride of 6 and four
            // channels the last two samples keep their values.
            for (std::int32_t c = 0; c < out_count; ++c) {
                to[c] = pixel_widen8(from[c]);
            }
        }
        done += n;
    }
}

// ---- 16-bit.

Int_icc_pixel_action_16::~Int_icc_pixel_action_16() = default;

int Int_icc_pixel_action_16::open(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                                  const Profile_ref* proof, std::int32_t proof_intent)
{
    // The sample size of 2 has to match the two-byte samples of the 16-bit entries.
    return open_with(source, destination, intent, proof, proof_intent, 2);
}

void Int_icc_pixel_action_16::convert16(const std::uint16_t* in, std::uint16_t* out)
{
    if (transform_ == nullptr) {
        return;
    }
    // Full scale is 65535 here, so a gray of 65535 (all light) becomes 0 ink and a gray of 0
    // becomes solid black.
    translate_pixel<std::uint16_t, 65535>(*transform_, gray_as_black(), gray_destination(), destination_model_ == 2, in,
                                          out);
    if (next_) {
        next_->convert16(out, out);
    }
}

void Int_icc_pixel_action_16::convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out,
                                            std::ptrdiff_t out_stride, std::int32_t count)
{
    if (transform_ == nullptr) {
        return;
    }
    if (!translate_row<std::uint16_t, 65535>(*transform_, gray_as_black(), gray_destination(), destination_model_ == 2,
                                             in, in_stride, out, out_stride, count)) {
        // As in the 8-bit row, the loop's convert16 includes the follow-up, so the row ends here.
        pixel_row_loop16(*this, in, in_stride, out, out_stride, count);
        return;
    }
    if (next_) {
        // The follow-up reads the finished row at the output's stride; in_stride no longer applies
        // once the result is in out.
        next_->convert_row16(out, out_stride, out, out_stride, count);
    }
}
