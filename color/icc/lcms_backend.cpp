/*
 * Builds Little CMS transforms from one to three ICC profiles and runs packed pixels through them.
 * Creation opens the profiles, puts a built-in Lab profile into the chain where one is needed,
 * picks pixel formats and a pixel routine, and stores the handles in a record that the caller
 * holds as an opaque pointer. Translation reads that record to convert pixels, and deletion
 * releases the handles and the record. The transforms are made in one context, created on first
 * use, whose error handler keeps the latest message for lcms_last_error.
 */
#include "color/icc/lcms_backend.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <span>
#include <utility>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/icc_lut_check.h"
#include "color/icc/icc_read.h"
#include "color/icc/lcms_backend_internal.h"
#include "color/icc/lcms_memory_io.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "platform/common/lcms_storage.h"
#include "rtl/system/file_handle.h"
#include "rtl/text/text_encoding.h"

namespace {

// Gray input is inverted in chunks of this many pixels on the stack.
constexpr std::int32_t gray_chunk = 64;

// Null until a context has been made successfully, then left in place. The release store and the
// acquire loads make a context's setup visible to a thread that picks up the pointer without the
// lock.
std::atomic<cmsContext> backend_context{nullptr};
// Built on first use. The error handler overwrites this same object, so the reference handed out
// by lcms_last_error shows the newer text after another error.
String_desc& last_error_text() noexcept
{
    static String_desc text{dsc_type_w};
    return text;
}

// A profile handle is a plain void pointer, which unique_ptr cannot delete by itself. The closer
// is not run for a null handle, so an open that failed can be wrapped as it is.
struct Profile_closer {
    void operator()(void* profile) const noexcept { cmsCloseProfile(profile); }
};
using Lcms_profile = std::unique_ptr<void, Profile_closer>;

struct Transform_deleter {
    void operator()(void* transform) const noexcept { cmsDeleteTransform(transform); }
};
using Lcms_handle = std::unique_ptr<void, Transform_deleter>;

// Little CMS reports errors through this handler only; it is called from C, so nothing may escape.
void cmm_lcms_error_handler(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* text) noexcept
{
    try {
        String_desc view{dsc_type_n};
        dsc_view_cstr_n(&view, text);
        dsc_decode_ansi_w(&last_error_text(), &view);
    } catch (...) {
        // Out of memory while keeping a text nobody reads: the previous text stays.
    }
}

// Little CMS sizes its tables by what a tag declares before it reads the data: a profile whose table
// tags do not hold what they declare never reaches it.
bool lut_tags_fit(const std::uint8_t* image, std::uint32_t size)
{
    return icc_lut_tags_fit(std::span(image, size));
}

// Profiles are read in place (lcms_memory_io.h): a block's image, or the whole file read into a buffer
// the Little CMS profile then owns.
Lcms_profile open_profile(const Profile_ref& ref)
{
    // A null result covers every way of failing here, and cmm_lcms_create_transform turns it into
    // a refusal. A reference with a block is served from memory and its name is not looked at.
    if (ref.block()) {
        const Profile_block& block = *ref.block();
        return Lcms_profile(lut_tags_fit(block.data(), block.size()) ? lcms_open_block(ref.block()) : nullptr);
    }
    if (ref.is_empty()) {
        return nullptr;
    }
    const String_desc name(ref.name());
    std::uint32_t size = 0;
    std::unique_ptr<std::uint8_t[]> buffer;
    // The order matters: the table check runs only after a successful read, when buffer and size
    // describe real data.
    if (!cond_ok(cmm_lcms_read_file(&name, &size, &buffer)) || !lut_tags_fit(buffer.get(), size)) {
        return nullptr;
    }
    return Lcms_profile(lcms_open_buffer(std::move(buffer), size));
}

enum class Lcms_space_class { cmyk, rgb, lab, gray, ncolor, other };

// CMY and CMYK count as one class when a routine is chosen, though their pixel formats differ. Any
// n-colour count is accepted here; counts too large for a format are caught later, when
// lcms_pixel_format returns 0.
Lcms_space_class lcms_space_class_of(std::uint32_t space) noexcept
{
    switch (space) {
    case icc_space_cmyk:
    case icc_space_cmy:
        return Lcms_space_class::cmyk;
    case icc_space_rgb:
        return Lcms_space_class::rgb;
    case icc_space_lab:
        return Lcms_space_class::lab;
    case icc_space_gray:
        return Lcms_space_class::gray;
    default:
        return icc_nclr_channels(space) > 0 ? Lcms_space_class::ncolor : Lcms_space_class::other;
    }
}

// Extra samples take up room like colour channels: 16-bit CMY has three channels and one extra, so
// (3 + 1) * 2 = 8 bytes.
std::int32_t pixel_bytes(cmsUInt32Number format) noexcept
{
    return static_cast<std::int32_t>((T_CHANNELS(format) + T_EXTRA(format)) * T_BYTES(format));
}

// Whole pixels go to Little CMS as they are; with gaps, each pixel is a line of its own.
void run_plain(const Lcms_transform& t, std::int32_t count, const void* input, void* output, std::int16_t input_gap,
               std::int16_t output_gap) noexcept
{
    // The cast needs a positive count; cmm_lcms_translate has already returned for zero and
    // negative ones.
    const auto pixels = static_cast<cmsUInt32Number>(count);
    if (input_gap == 0 && output_gap == 0) {
        cmsDoTransform(t.transform, input, output, pixels);
        return;
    }
    // One pixel per line and count lines, with the strides carrying the gaps: 8-bit RGB with a gap
    // of 1 advances 4 bytes per line. The two closing zeros are plane strides, which interleaved
    // pixels do not use.
    cmsDoTransformLineStride(t.transform, input, output, 1, pixels,
                             static_cast<cmsUInt32Number>(t.in_pixel_bytes + input_gap),
                             static_cast<cmsUInt32Number>(t.out_pixel_bytes + output_gap), 0, 0);
}

// Gray input is ink coverage (0 white) while Little CMS reads gray as lightness (0 black): each sample
// is inverted into a local chunk, which is then converted to the output.
template <class Sample>
void run_gray_inverted(const Lcms_transform& t, std::int32_t count, const void* input, void* output,
                       std::int16_t input_gap, std::int16_t output_gap) noexcept
{
    // The complement is computed as an int, and the cast brings it back to 0xFF or 0xFFFF. An
    // 8-bit sample of 200 then becomes 55.
    constexpr auto full = static_cast<Sample>(~Sample{0});
    const std::size_t in_step = sizeof(Sample) + static_cast<std::size_t>(input_gap);
    const std::size_t out_step = static_cast<std::size_t>(t.out_pixel_bytes) + static_cast<std::size_t>(output_gap);
    const auto total = static_cast<std::size_t>(count);
    // Needs at least one pixel, because total - 1 would wrap for none; the caller has ruled that
    // out. The gap after the last input pixel is not counted.
    const std::span<const std::uint8_t> in(static_cast<const std::uint8_t*>(input),
                                           (total - 1) * in_step + sizeof(Sample));
    const std::span<std::uint8_t> out(static_cast<std::uint8_t*>(output), total * out_step);

    std::array<Sample, gray_chunk> chunk{};
    for (std::size_t done = 0; done < total;) {
        // 150 pixels are handled as 64, 64 and 22.
        const std::size_t n = std::min<std::size_t>(gray_chunk, total - done);
        for (std::size_t j = 0; j < n; ++j) {
            Sample v{};
            // Copied bytewise because an odd gap can leave 16-bit samples at odd addresses.
            std::memcpy(&v, in.subspan((done + j) * in_step, sizeof(Sample)).data(), sizeof(Sample));
            chunk[j] = static_cast<Sample>(full - v);
        }
        // Output position follows the pixels already done, at the caller's spacing, while each
        // chunk is refilled from its start.
        std::uint8_t* target = out.subspan(done * out_step).data();
        if (output_gap == 0) {
            cmsDoTransform(t.transform, chunk.data(), target, static_cast<cmsUInt32Number>(n));
        } else {
            // The chunk is packed without gaps, so the input stride is one sample; only the output
            // side carries the caller's gap.
            cmsDoTransformLineStride(t.transform, chunk.data(), target, 1, static_cast<cmsUInt32Number>(n),
                                     sizeof(Sample), static_cast<cmsUInt32Number>(out_step), 0, 0);
        }
        done += n;
    }
}

}  // namespace

// ---- Formats and routines.

std::uint32_t lcms_space_format(std::uint32_t space) noexcept
{
    switch (space) {
    case icc_space_cmyk:
        return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4);
    case icc_space_cmy:
        // Only the three inks are counted here. The fourth sample of a packed CMY pixel is added
        // as an extra by lcms_pixel_format.
        return COLORSPACE_SH(PT_CMY) | CHANNELS_SH(3);
    case icc_space_rgb:
        return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3);
    case icc_space_lab:
        return COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3);
    case icc_space_gray:
        return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1);
    default:
        break;
    }
    // An n-colour space has no colour-space field, so Little CMS takes it for any profile of n
    // channels. The channel field has four bits: a 16-channel format would wrap to 0 channels.
    const auto channels = static_cast<std::uint32_t>(icc_nclr_channels(space));
    // Zero is the answer for an unsupported space, and callers test for it.
    if (channels == 0 || channels > lcms_max_format_channels) {
        return 0;
    }
    return CHANNELS_SH(channels);
}

// Adds depth and extra samples to the format of the space. 8-bit RGB with an extra channel makes a
// 4-byte pixel.
std::uint32_t lcms_pixel_format(std::uint32_t space, bool sixteen_bit, bool extra_channel) noexcept
{
    std::uint32_t format = lcms_space_format(space);
    // Must come before the depth is added: the byte bits would make the format nonzero and an
    // unsupported space would pass the caller's test.
    if (format == 0) {
        return 0;
    }
    format |= BYTES_SH(sixteen_bit ? 2U : 1U);
    // CMY has its extra sample whatever the caller asks for. When both conditions hold there is
    // still just one extra.
    if (extra_channel || space == icc_space_cmy) {
        format |= EXTRA_SH(1U);
    }
    return format;
}

// Resolves -1, meaning not given, by looking back through the list and then at the profile's own
// header. With {1, -1, -1} the second and third entries both become 1; with {-1, 0} the first
// takes its header's intent. The index must lie inside the list, since it is not checked here.
cmsUInt32Number lcms_profile_intent(const std::int16_t* intents, std::int32_t i, cmsUInt32Number header_intent) noexcept
{
    std::int16_t intent = intents[i];
    if (intent == -1 && i >= 1) {
        intent = intents[i - 1];
    }
    if (intent == -1 && i >= 2) {
        intent = intents[i - 2];
    }
    if (intent == -1) {
        return header_intent;
    }
    // Any other negative intent is passed on as a value Little CMS refuses.
    return static_cast<cmsUInt32Number>(static_cast<std::int32_t>(intent));
}

// Decides both whether a pair is supported and how its pixels are fed in. A gray source takes the
// inverting routine for every destination it supports, and has none for Lab or n-colour.
Lcms_pixel_routine lcms_choose_routine(std::uint32_t source, std::uint32_t destination, bool sixteen_bit) noexcept
{
    const Lcms_space_class to = lcms_space_class_of(destination);
    const auto plain_if = [](bool supported) {
        return supported ? Lcms_pixel_routine::plain : Lcms_pixel_routine::none;
    };
    // Device colour to Lab only in 16 bits: 8-bit Lab is too coarse to measure with.
    const bool to_lab_ok = to == Lcms_space_class::lab && sixteen_bit;
    switch (lcms_space_class_of(source)) {
    case Lcms_space_class::cmyk:
    case Lcms_space_class::rgb:
        return plain_if(to == Lcms_space_class::rgb || to == Lcms_space_class::cmyk || to == Lcms_space_class::gray ||
                        to == Lcms_space_class::ncolor || to_lab_ok);
    case Lcms_space_class::ncolor:
        // N-colour sources reach neither RGB nor gray here.
        return plain_if(to == Lcms_space_class::cmyk || to == Lcms_space_class::ncolor || to_lab_ok);
    case Lcms_space_class::lab:
        return plain_if(to == Lcms_space_class::lab || to == Lcms_space_class::rgb || to == Lcms_space_class::cmyk ||
                        to == Lcms_space_class::ncolor);
    case Lcms_space_class::gray:
        return to == Lcms_space_class::cmyk || to == Lcms_space_class::rgb || to == Lcms_space_class::gray
                   ? Lcms_pixel_routine::gray_inverted
                   : Lcms_pixel_routine::none;
    case Lcms_space_class::other:
        break;
    }
    return Lcms_pixel_routine::none;
}

// ---- Binding.

cmsContext lcms_backend_context() noexcept
{
    // Once the context exists, this path takes no lock.
    if (cmsContext made = backend_context.load(std::memory_order_acquire)) {
        return made;
    }
    constinit static std::mutex making;
    const std::lock_guard guard(making);
    // Looks again under the lock, since another thread may have made the context while this one
    // waited; without it a second context could replace the first.
    if (cmsContext made = backend_context.load(std::memory_order_acquire)) {
        return made;
    }
    cmsContext made = lcms_storage::make_context(&icc_interp_plugin.base);
    // A failed attempt is not stored, so the next call tries again. The handler is installed
    // before the pointer is published, so no other thread can use the context without it.
    if (made != nullptr) {
        cmsSetLogErrorHandlerTHR(made, cmm_lcms_error_handler);
        backend_context.store(made, std::memory_order_release);
    }
    return made;
}

int cmm_lcms_init()
{
    return lcms_backend_context() != nullptr ? 1 : 0;
}

const String_desc& lcms_last_error() noexcept
{
    return last_error_text();
}

// ---- Transforms.

std::uint16_t cmm_lcms_create_transform(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
                                        const Profile_ref* const* profiles, const std::int16_t* intents,
                                        std::uint32_t options, void** transform, const void* /*context*/,
                                        std::uint32_t /*signature*/)
{
    // Once the result has been cleared below, any refusal leaves the caller with null instead of
    // an old handle.
    if (transform == nullptr) {
        return cmm_answer_refused;
    }
    *transform = nullptr;
    if (cmm_lcms_init() == 0) {
        return cmm_answer_refused;
    }
    // An empty list (Lab to Lab) has no profile to take a colour space from; more than three
    // profiles make no transform Little CMS offers.
    if (count < 1 || count > 3 || profiles == nullptr || intents == nullptr) {
        return cmm_answer_refused;
    }
    const bool device_link = (options & cmm_option_device_link) != 0;
    const bool sixteen_bit = (options & cmm_option_16bit) != 0;

    Lcms_profile lab;
    // A built-in Lab profile is needed when a single profile has Lab on its other side, or when
    // Lab input runs through two profiles. A device link already holds both ends of its
    // conversion.
    if (!device_link && (count == 1 || (count == 2 && input_space != 0))) {
        const std::span<const std::uint8_t> image = lcms_lab_profile_image();
        lab.reset(lcms_open_static(image));
        if (!lab) {
            return cmm_answer_refused;
        }
    }

    // Owning handles, so that an early return in the loop closes the profiles opened so far.
    std::array<Lcms_profile, 3> opened;
    std::array<cmsUInt32Number, 3> intent{};
    std::uint32_t source_space = 0;
    std::uint32_t destination_space = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (profiles[i] == nullptr) {
            return cmm_answer_refused;
        }
        opened[at] = open_profile(*profiles[i]);
        cmsHPROFILE handle = opened[at].get();
        if (handle == nullptr) {
            return cmm_answer_refused;
        }
        if (i == 0) {
            // Any nonzero input_space selects Lab; the value itself is not examined.
            source_space = input_space != 0 ? icc_space_lab : static_cast<std::uint32_t>(cmsGetColorSpace(handle));
        }
        // With a single profile this runs in the same pass as the test for the first one, so that
        // profile can supply both spaces.
        if (i == count - 1) {
            if (output_space != 0) {
                destination_space = icc_space_lab;
            } else if (device_link && i == 0) {
                destination_space = static_cast<std::uint32_t>(cmsGetPCS(handle));  // the link's output space
            } else {
                destination_space = static_cast<std::uint32_t>(cmsGetColorSpace(handle));
            }
        }
        intent[at] = lcms_profile_intent(intents, i, cmsGetHeaderRenderingIntent(handle));
    }

    // The chain in Little CMS's order; Lab sides get the built-in profile with the neighbour's intent.
    std::array<Lcms_profile, 3> chain;
    std::array<cmsUInt32Number, 3> chain_intent = intent;
    std::size_t length = static_cast<std::size_t>(count);
    if (lab && count == 1) {
        // Lab to device gives {Lab, profile} and device to Lab gives {profile, Lab}. The one
        // intent given serves both places.
        const bool lab_first = source_space == icc_space_lab;
        chain[lab_first ? 0 : 1] = std::move(lab);
        chain[lab_first ? 1 : 0] = std::move(opened[0]);
        chain_intent = {intent[0], intent[0], 0};
        length = 2;
    } else if (lab) {
        // The first listed profile becomes the one simulated and the second the destination,
        // matching the proofing call below.
        chain = {std::move(lab), std::move(opened[0]), std::move(opened[1])};
        chain_intent = {intent[0], intent[0], intent[1]};
        length = 3;
    } else {
        // For a single device link chain[1] stays null, which tells Little CMS to build the
        // transform from the link alone.
        chain = std::move(opened);
    }

    // The extra-channel option concerns the output only, though CMY input still has its own extra
    // sample.
    const cmsUInt32Number input_format = lcms_pixel_format(source_space, sixteen_bit, false);
    const cmsUInt32Number output_format =
        lcms_pixel_format(destination_space, sixteen_bit, (options & cmm_option_extra_channel) != 0);
    const Lcms_pixel_routine routine = lcms_choose_routine(source_space, destination_space, sixteen_bit);
    if (input_format == 0 || output_format == 0 || routine == Lcms_pixel_routine::none) {
        return cmm_answer_refused;
    }

    cmsContext context = lcms_backend_context();
    // Declared after the profile owners, so on a refusal the transform is deleted before its
    // profiles are closed.
    Lcms_handle made;
    const lcms_storage::Watch storage;
    // Both branches run while the storage watch is active. The flag they share turns off the cache
    // of the last converted pixel.
    if (length <= 2) {
        made.reset(cmsCreateTransformTHR(context, chain[0].get(), input_format, chain[1].get(), output_format,
                                         chain_intent[0], cmsFLAGS_NOCACHE));
    } else {
        // chain[1] is the profile being simulated between source and destination.
        made.reset(cmsCreateProofingTransformTHR(context, chain[0].get(), input_format, chain[2].get(), output_format,
                                                 chain[1].get(), chain_intent[0], chain_intent[1],
                                                 cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOCACHE));
    }
    // A transform Little CMS made on storage it did not get may be anything: it is not used.
    if (!made || storage.refused()) {
        return cmm_answer_refused;
    }

    // This allocation can throw, so it comes while the smart pointers still own everything. The
    // releases further down cannot throw, and no handle is lost between owners.
    auto record = std::make_unique<Lcms_transform>();
    record->source_space = source_space;
    record->destination_space = destination_space;
    record->sample_bytes = sixteen_bit ? 2 : 1;
    record->in_extra_bytes = static_cast<std::int32_t>(T_EXTRA(input_format)) * record->sample_bytes;
    record->out_extra_bytes = static_cast<std::int32_t>(T_EXTRA(output_format)) * record->sample_bytes;
    record->in_pixel_bytes = pixel_bytes(input_format);
    record->out_pixel_bytes = pixel_bytes(output_format);
    record->pixel_routine = routine;
    record->transform = made.release();
    // From here on the record holds bare handles, and cmm_lcms_delete_transform is what closes
    // them.
    for (std::size_t i = 0; i < length; ++i) {
        record->profiles[i] = chain[i].release();
    }
    *transform = record.release();
    return cmm_answer_ok;
}

std::uint16_t cmm_lcms_translate(void* transform, std::int32_t count, const void* input, void* output,
                                 std::int16_t input_gap, std::int16_t output_gap, std::int16_t /*param*/,
                                 std::int32_t /*reserved*/)
{
    const auto* t = static_cast<const Lcms_transform*>(transform);
    if (t == nullptr || t->transform == nullptr || input_gap < 0 || output_gap < 0) {
        return cmm_answer_refused;
    }
    // Nothing to convert counts as success, and this is decided before the buffers are looked at,
    // so they may be null then.
    if (count <= 0) {
        return cmm_answer_ok;
    }
    if (input == nullptr || output == nullptr) {
        return cmm_answer_refused;
    }
    const lcms_storage::Watch storage;
    switch (t->pixel_routine) {
    case Lcms_pixel_routine::plain:
        run_plain(*t, count, input, output, input_gap, output_gap);
        break;
    case Lcms_pixel_routine::gray_inverted:
        // The sample type sets the value that inversion subtracts from, 0xFFFF or 0xFF, as well as
        // the step between samples.
        if (t->sample_bytes == 2) {
            run_gray_inverted<std::uint16_t>(*t, count, input, output, input_gap, output_gap);
        } else {
            run_gray_inverted<std::uint8_t>(*t, count, input, output, input_gap, output_gap);
        }
        break;
    // Creation refuses pairs without a routine, so a record made there does not carry this value.
    case Lcms_pixel_routine::none:
        return cmm_answer_refused;
    }
    // Little CMS converts without allocating; should it ever allocate and be refused, the pixels are no
    // result.
    return storage.refused() ? cmm_answer_refused : cmm_answer_ok;
}

std::uint16_t cmm_lcms_delete_transform(void* transform)
{
    // Takes ownership at once, so the record is freed on return, after its handles have been
    // released below. Deleting null is accepted as success.
    const std::unique_ptr<Lcms_transform> record(static_cast<Lcms_transform*>(transform));
    if (!record) {
        return cmm_answer_ok;
    }
    if (record->transform != nullptr) {
        cmsDeleteTransform(record->transform);
    }
    for (cmsHPROFILE profile : record->profiles) {
        if (profile != nullptr) {
            cmsCloseProfile(profile);
        }
    }
    return cmm_answer_ok;
}

// Reads a whole file into a new buffer. Both results are cleared first and set only after the read
// has succeeded, so a failure leaves size 0 and no buffer.
Cond_value cmm_lcms_read_file(const String_desc* name, std::uint32_t* size, std::unique_ptr<std::uint8_t[]>* buffer)
{
    *size = 0;
    buffer->reset();
    File_handle* raw = nullptr;
    const Cond_value opened = file_open(&raw, name, file_flag_read);
    if (!cond_ok(opened)) {
        return opened;
    }
    // Closes the file on every return from here on, including when the allocation throws.
    const std::unique_ptr<File_handle, decltype(&file_close)> file(raw, &file_close);
    const std::int64_t length = file_get_size(file.get());
    if (length < 0) {
        return rms_rer;
    }
    // An empty file is reported as end of file, not as success with an empty image.
    if (length == 0) {
        return rms_eof;
    }
    // Tested before the length is narrowed and before memory is asked for, so an oversized file
    // costs no allocation.
    if (static_cast<std::uint64_t>(length) > icc_max_image_size) {
        return zazo_vmgeterr;
    }
    const auto bytes = static_cast<std::uint32_t>(length);
    // The bytes start uninitialised, because the read is about to fill them.
    auto data = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    const Cond_value read = file_read(file.get(), data.get(), bytes);
    if (!cond_ok(read)) {
        // The bytes that did not arrive are not handed on: nothing reads an unfinished buffer.
        return read;
    }
    *buffer = std::move(data);
    *size = bytes;
    return cond_normal;
}
