/*
 * Turns a request for a colour conversion between profiles into a reference-counted handle that
 * owns a transform of the selected colour-management module, and runs pixels through it. A request
 * first searches the process-wide cache; on a miss a new handle asks the module for a transform,
 * loading named profiles as blocks if the module wants that, and then joins the cache. The cache
 * holds plain pointers without a count of their own, so the last release takes the handle out
 * under the cache lock before deleting it. When one side is Lab and black scaling is asked for,
 * creation measures the device's black through the same module, and translation then rescales the
 * Lab pixels before or after the module's conversion.
 */
#include "color/icc/transform_handle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "color/colorimetry/cie_convert.h"
#include "color/icc/pixel_encoding.h"
#include "color/icc/xyz_grid.h"

namespace {

// The D50 white of the black-point map (XYZ, 0..100).
constexpr float white_x = 96.42F;
constexpr float white_z = 82.49F;
// The luminance the measured black is mapped to is 100 minus this.
constexpr double black_target_span = 99.6526899933815;

// The scratch buffer never holds fewer pixels than this, so that row-by-row callers allocate once.
constexpr std::int32_t scratch_minimum_pixels = 16384;

// Lab pixels the device-side conversions of the black-point measurement go through: up to 16
// channels of 16 bits, plus the extra channel some formats carry.
constexpr std::size_t device_pixel_bytes = 2 * 17;

// A null reference and an empty one both count as "no profile", which create() takes to mean Lab
// at that end of the chain, or no proof.
bool is_present(const Profile_ref* ref)
{
    return ref != nullptr && !ref->is_empty();
}

// The range includes both ends. An answer inside it makes create() load the named profiles and ask
// a second time.
bool is_load_request(std::uint16_t answer) noexcept
{
    return answer >= cmm_answer_load_first && answer <= cmm_answer_load_last;
}

// A gap between pixels as the module entries take it: 0 to 32767 extra bytes.
bool pixel_gap(std::int32_t stride, std::int32_t pixel_bytes, std::int16_t* gap) noexcept
{
    // Testing for a short stride first keeps the gap from going negative. With 6-byte pixels, a
    // stride of 8 gives a gap of 2, a stride of 6 gives 0, and a stride of 4 is refused.
    if (stride < pixel_bytes || stride - pixel_bytes > std::numeric_limits<std::int16_t>::max()) {
        return false;
    }
    *gap = static_cast<std::int16_t>(stride - pixel_bytes);
    return true;
}

// The pixel must hold at least 6 bytes for 16-bit samples, or 3 for 8-bit ones. The words are
// copied out rather than read in place because a byte row need not be aligned for them.
void decode_lab(std::span<const std::uint8_t> pixel, bool sixteen_bit, std::span<float, 3> lab) noexcept
{
    if (sixteen_bit) {
        std::array<std::uint16_t, 3> words{};
        std::memcpy(words.data(), pixel.data(), sizeof(words));
        icc_lab16_to_lab(words, lab);
    } else {
        icc_lab8_to_lab(pixel.first<3>(), lab);
    }
}

// The counterpart of decode_lab, with the same size needs. Bytes past the three samples are left
// untouched.
void encode_lab(std::span<const float, 3> lab, bool sixteen_bit, std::span<std::uint8_t> pixel) noexcept
{
    if (sixteen_bit) {
        std::array<std::uint16_t, 3> words{};
        icc_lab_to_lab16(lab, words);
        std::memcpy(pixel.data(), words.data(), sizeof(words));
    } else {
        icc_lab_to_lab8(lab, pixel.first<3>());
    }
}

}  // namespace

// ---- Black_scale.

Black_scale Black_scale::from_black(float black_y) noexcept
{
    // A black at or above 100 leaves no range to stretch and would divide by zero or flip the
    // sign. The test is written negated so that a NaN luminance also ends in the default map.
    const double span = 100.0 - static_cast<double>(black_y);
    if (!(span > 0.0)) {
        return {};
    }
    Black_scale map;
    // For a black of Y = 2 the span is 98 and the scale about 1.01686. The Y offset is then about
    // -1.686, so 2 maps to about 0.347, which is 100 minus the target span.
    map.scale = static_cast<float>(black_target_span / span);
    // Offsets of (1 - scale) times the white keep the white fixed: for Y, scale * 100 + (1 -
    // scale) * 100 is 100 again. Only the dark end moves.
    const double rest = 1.0 - static_cast<double>(map.scale);
    map.offset_x = static_cast<float>(rest * static_cast<double>(white_x));
    map.offset_y = static_cast<float>(rest * 100.0);
    map.offset_z = static_cast<float>(rest * static_cast<double>(white_z));
    return map;
}

// Works in place on XYZ in the 0..100 range, the scale the offsets were computed for. Results are
// not clamped, so a value darker than the measured black can go below zero.
void Black_scale::forward(std::span<float, 3> xyz) const noexcept
{
    xyz[0] = scale * xyz[0] + offset_x;
    xyz[1] = scale * xyz[1] + offset_y;
    xyz[2] = scale * xyz[2] + offset_z;
}

// Undoes forward() up to rounding. It divides by the scale, which must therefore not be zero;
// from_black() gives a positive one for a finite black below 100.
void Black_scale::inverse(std::span<float, 3> xyz) const noexcept
{
    xyz[0] = (xyz[0] - offset_x) / scale;
    xyz[1] = (xyz[1] - offset_y) / scale;
    xyz[2] = (xyz[2] - offset_z) / scale;
}

// ---- The handle.

H_icc_s::H_icc_s() noexcept = default;

// The module's transforms go first, through the entries kept in this handle. The grid belongs to
// the handle and is freed with it.
H_icc_s::~H_icc_s()
{
    drop_module_transforms();
    delete grid;
}

std::int32_t H_icc_s::input_channels() const noexcept
{
    return in_channels;
}

std::int32_t H_icc_s::output_channels() const noexcept
{
    return out_channels;
}

std::int32_t H_icc_s::reserved_query() const noexcept
{
    return 0;
}

// Each pointer is cleared after its disposal, so calling this again does nothing. create() relies
// on that: it calls this before asking for a transform and again on failure, and the destructor
// calls it once more.
void H_icc_s::drop_module_transforms() noexcept
{
    if (match_transform != nullptr && entries_.dispose_match_transform != nullptr) {
        entries_.dispose_match_transform(match_transform);
    }
    match_transform = nullptr;
    if (cmm_transform != nullptr && entries_.delete_transform != nullptr) {
        static_cast<void>(entries_.delete_transform(cmm_transform));
    }
    cmm_transform = nullptr;
}

// Success leaves the handle with a reference added for the caller. Failure adds none and leaves no
// module transform behind, so the owner can delete the handle directly.
Cond_value H_icc_s::create(const Profile_ref* source_ref, const Profile_ref* destination_ref,
                           const Profile_ref* proof_ref, std::uint8_t requested_kind, std::uint32_t option_word,
                           std::int16_t samples, std::int16_t param, std::int32_t channels_in,
                           std::int32_t channels_out, std::int32_t requested_intent, std::int32_t intent_to_proof,
                           std::int32_t relative_proof, const void* cmm_context)
{
    // A module has to be selected before the dispatch table below is read.
    const Cond_value selection = cmm_init_default();
    if (!cond_ok(selection)) {
        return selection;
    }
    // Pixel sizes follow from these; anything but 8 or 16 bits, or channel counts no pixel has, would
    // let the sizes disagree with what the module converts.
    constexpr std::int32_t most_channels = 16;
    // These limits also keep the pixel sizes small: at most 16 channels of 2 bytes, or 32 bytes,
    // which fits the 16-bit fields.
    if ((samples != 1 && samples != 2) || channels_in < 1 || channels_in > most_channels || channels_out < 1 ||
        channels_out > most_channels) {
        return 0;
    }
    const Cmm_dispatch& dispatch = cmm_dispatch();
    // Match transforms exist only for the outside module. With another module selected, a request
    // for one falls back to an ordinary transform.
    const bool match = requested_kind == icc_kind_match && dispatch.module == cmm_module_outside;

    options = option_word;
    sample_size = samples;
    cmm_param = param;
    in_channels = channels_in;
    out_channels = channels_out;
    in_pixel_bytes = static_cast<std::int16_t>(channels_in * samples);
    out_pixel_bytes = static_cast<std::int16_t>(channels_out * samples);
    scale_input = 0;
    scale_output = 0;

    const bool has_source = is_present(source_ref);
    const bool has_destination = is_present(destination_ref);
    const bool has_proof = is_present(proof_ref);
    black_scale = Black_scale{};
    // Black scaling needs exactly one real profile, since the other end is then Lab and can be
    // rescaled. With a source the Lab is the output; with only a destination it is the input.
    if (requested_intent >= 0 && (requested_intent & icc_intent_black_scaling) != 0 && has_source != has_destination) {
        std::array<float, 3> black{};
        icc_measure_black_point(has_source ? source_ref : destination_ref, black);
        scale_input = has_source ? 0 : 1;
        scale_output = has_source ? 1 : 0;
        // Only the luminance of the measured black is used; from_black() derives the X and Z
        // offsets from the white.
        black_scale = Black_scale::from_black(black[1]);
    }
    // A negative intent (-1) means "none given": the back end then takes the profiles' own intents,
    // so it travels unchanged; stripping the black-scaling bit from it would turn it into an intent
    // no module knows.
    const std::int32_t stripped = requested_intent < 0       ? requested_intent
                                  : requested_intent == 0x12 ? 0
                                                             : (requested_intent & ~icc_intent_black_scaling);
    // The intent is kept as requested, not stripped, because the cache look-up compares it with
    // the caller's own value.
    intent = requested_intent;
    proof_intent = intent_to_proof;
    proof_relative = relative_proof;

    // The profile list in chain order and the intents, -1 where none is given. The intent of a step
    // goes to the entry of the profile it starts from (the last one taken before it; position 0 when
    // none was), so without a source the proof's and the destination's both land on position 0 and
    // the destination's stays.
    std::array<const Profile_ref*, 3> list{};
    std::array<std::int16_t, 3> intents = {-1, -1, -1};
    std::size_t n = 0;
    const auto step_slot = [&n]() { return n > 0 ? n - 1 : 0; };
    std::uint32_t input_space = 0;
    std::uint32_t output_space = 0;
    if (has_source) {
        list[n++] = source_ref;
    } else {
        input_space = cmm_space_lab;
    }
    if (has_proof) {
        // With source, proof and destination, the proof intent lands at position 0 (source to
        // proof) and the destination's at position 1 (proof to destination).
        intents[step_slot()] = static_cast<std::int16_t>(intent_to_proof);
        list[n++] = proof_ref;
    }
    if (has_destination) {
        // In an ordinary transform with a proof, the last step shows the proofed colours, so it is
        // colorimetric: 1 (relative) or 3 (absolute) as the caller chose. The requested intent is
        // then not used for this step. A match transform gets the requested intent even with a
        // proof.
        intents[step_slot()] =
            static_cast<std::int16_t>(!match && has_proof ? (relative_proof != 0 ? 1 : 3) : stripped);
        list[n++] = destination_ref;
    } else {
        // For a device link in an ordinary transform the output space stays 0 instead of being set
        // to Lab.
        if (match || (option_word & cmm_option_device_link) == 0) {
            output_space = cmm_space_lab;
        }
        intents[step_slot()] = static_cast<std::int16_t>(stripped);
    }
    const auto count = static_cast<std::int32_t>(n);

    // The module this handle's transforms come from: only its entries are called for them.
    drop_module_transforms();
    // The old transforms had to be dropped before this assignment, as they must be disposed of
    // through the entries that made them. The copy also keeps later calls on this handle with the
    // same module if another one is selected.
    entries_ = dispatch.entries;
    const std::uint32_t signature = dispatch.signature;
    // One call of the module's creator; asked twice when the module wants the profiles as blocks.
    const auto call = [&](const Profile_ref* const* profiles) -> std::uint16_t {
        // Only the ordinary creator takes the option word; a match transform gets the options with
        // each translation instead.
        if (match) {
            return entries_.create_match_transform(match_transform, input_space, output_space, count, profiles,
                                                   intents.data());
        }
        return entries_.create_transform(input_space, output_space, count, profiles, intents.data(), option_word,
                                         &cmm_transform, cmm_context, signature);
    };
    // Starting as refused means that a module lacking the needed entries is reported just like one
    // that turned the request down.
    std::uint16_t answer = cmm_answer_refused;
    if (match) {
        if (entries_.new_transform_ptr != nullptr && entries_.create_match_transform != nullptr) {
            match_transform = entries_.new_transform_ptr();
            answer = match_transform != nullptr ? call(list.data()) : 0xFFFF;
        }
    } else if (entries_.create_transform != nullptr) {
        answer = call(list.data());
    }
    if (is_load_request(answer)) {
        // The module wants blocks, not names: load them (the list then points into `loaded`) and ask
        // once more with the same match transform.
        std::array<Profile_ref, 3> loaded;
        // The result is not checked: a profile that could not be loaded stays in the list by name,
        // and the module's second answer decides. The list may point into `loaded`, so it must not
        // be used after this block.
        static_cast<void>(icc_load_ref_blocks(std::span(list.data(), n), loaded));
        answer = call(list.data());
    }
    if (answer != cmm_answer_ok) {
        drop_module_transforms();
        // A refusal gets its own status; other failures give the plain 0.
        return answer == cmm_answer_refused ? prlm_status_init_icc_cmm : 0;
    }
    kind = match ? icc_kind_match : icc_kind_transform;
    add_reference();
    // The references are copied because the caller's may be temporaries, as in
    // icc_get_transform_by_names. The cache look-up compares against these copies.
    if (source_ref != nullptr) {
        source.assign(*source_ref);
    }
    if (destination_ref != nullptr) {
        destination.assign(*destination_ref);
    }
    if (proof_ref != nullptr) {
        proof.assign(*proof_ref);
    }
    return cond_normal;
}

// Writes scaled Lab pixels to the scratch buffer, where translate() picks them up without gaps.
// Returns false on a bad layout or when memory runs out.
bool H_icc_s::scale_input_black_point(const void* pixels, std::int32_t stride, std::int32_t count)
{
    std::size_t lab_bytes = 0;
    std::size_t step = 0;
    if (!lab_layout(pixels, stride, count, &lab_bytes, &step)) {
        return false;
    }
    const auto total = static_cast<std::size_t>(count);
    if (total == 0) {
        return true;
    }
    // The caller's pixels stay as they are: the scaled copy goes packed into the scratch buffer, which
    // grows (without keeping its contents) when it is too small.
    if (scratch_capacity < count) {
        // The capacity counts pixels, not bytes. It is zeroed before the allocation so that a
        // failed one leaves the handle without a buffer and with a matching capacity.
        const std::int32_t capacity = std::max(count, scratch_minimum_pixels);
        scratch_.reset();
        scratch_capacity = 0;
        scratch_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity) * lab_bytes]);
        if (!scratch_) {
            return false;
        }
        scratch_capacity = capacity;
    }
    // The last pixel needs only its own bytes, not a whole stride. Three 6-byte pixels with a
    // stride of 8 span 2 * 8 + 6 = 22 bytes.
    const std::span<const std::uint8_t> from(static_cast<const std::uint8_t*>(pixels), (total - 1) * step + lab_bytes);
    const std::span<std::uint8_t> target(scratch_.get(), total * lab_bytes);
    for (std::size_t i = 0; i < total; ++i) {
        map_lab(from.subspan(i * step, lab_bytes), target.subspan(i * lab_bytes, lab_bytes), true);
    }
    return true;
}

// Applies the inverse map in place to what the module wrote. Only the Lab bytes of each pixel
// change; gaps between pixels are kept.
bool H_icc_s::scale_output_black_point(void* pixels, std::int32_t stride, std::int32_t count)
{
    std::size_t lab_bytes = 0;
    std::size_t step = 0;
    if (!lab_layout(pixels, stride, count, &lab_bytes, &step)) {
        return false;
    }
    const auto total = static_cast<std::size_t>(count);
    const std::span<std::uint8_t> target(static_cast<std::uint8_t*>(pixels),
                                         total == 0 ? 0 : (total - 1) * step + lab_bytes);
    for (std::size_t i = 0; i < total; ++i) {
        const std::span<std::uint8_t> pixel = target.subspan(i * step, lab_bytes);
        map_lab(pixel, pixel, false);
    }
    return true;
}

bool H_icc_s::lab_layout(const void* pixels, std::int32_t stride, std::int32_t count, std::size_t* lab_bytes,
                         std::size_t* step) const noexcept
{
    *lab_bytes = sample_size == 2 ? 6 : 3;
    // One pixel has no stride; more are as far apart as the caller says, at least a pixel.
    *step = count == 1 ? *lab_bytes : static_cast<std::size_t>(std::max(stride, 0));
    // A negative stride was raised to 0 above, so it fails here like any stride shorter than a
    // pixel. The stride is checked for a count of 0 too.
    return pixels != nullptr && count >= 0 && *step >= *lab_bytes;
}

// The pixel is fully decoded before anything is written, so `from` and `to` may be the same bytes,
// as the output side uses it. The map is linear in XYZ, hence the trip from Lab to XYZ and back.
void H_icc_s::map_lab(std::span<const std::uint8_t> from, std::span<std::uint8_t> to, bool forward) const noexcept
{
    const bool sixteen_bit = sample_size == 2;
    std::array<float, 3> lab{};
    std::array<float, 3> xyz{};
    decode_lab(from, sixteen_bit, lab);
    cie_lab_to_xyz_d50(lab, xyz);
    if (forward) {
        black_scale.forward(xyz);
    } else {
        black_scale.inverse(xyz);
    }
    cie_xyz_to_lab_d50(xyz, lab);
    encode_lab(lab, sixteen_bit, to);
}

bool H_icc_s::translate(const void* in, void* out, std::int32_t in_stride, std::int32_t out_stride, std::int32_t count)
{
    if (count < 0 || in == nullptr || out == nullptr) {
        return false;
    }
    std::int16_t in_gap = 0;
    std::int16_t out_gap = 0;
    // A single pixel has no neighbour, so its strides are ignored and both gaps stay 0.
    if (count != 1 &&
        (!pixel_gap(in_stride, in_pixel_bytes, &in_gap) || !pixel_gap(out_stride, out_pixel_bytes, &out_gap))) {
        return false;
    }
    const void* input = in;
    if (scale_input != 0) {
        // The caller's pixels stay as they are: the scaled copy is packed in the scratch buffer.
        if (!scale_input_black_point(in, in_stride, count)) {
            return false;
        }
        input = scratch_.get();
        in_gap = 0;
    }
    std::uint16_t answer = cmm_answer_refused;
    // The kind was fixed at creation and tells which of the two module pointers is set. The match
    // entry needs the pixel format with every call, while the ordinary transform received it
    // through the option word when it was made.
    if (kind == icc_kind_match) {
        if (match_transform != nullptr && entries_.match_colors != nullptr) {
            answer = entries_.match_colors(match_transform, options, input, out, count, in_channels, out_channels,
                                           in_gap, out_gap, sample_size, cmm_param);
        }
    } else if (cmm_transform != nullptr && entries_.translate_colors != nullptr) {
        answer = entries_.translate_colors(cmm_transform, count, input, out, in_gap, out_gap, cmm_param, 0);
    }
    if (answer != cmm_answer_ok) {
        return false;
    }
    // Output scaling has to follow the conversion, since it works on the Lab values the module has
    // just written. If it fails, the output has already been overwritten although the result is
    // false.
    return scale_output == 0 || scale_output_black_point(out, out_stride, count);
}

void H_icc_s::last_reference_dropped() noexcept
{
    discard();
}

void H_icc_s::discard() noexcept
{
    // Under the lock, so that no look-up walks the cache while the handle leaves it.
    const std::scoped_lock guard(icc_transform_cache_lock());
    Icc_transform_cache& cache = icc_transform_cache();
    // A handle that was never cached, or that was already cleared from the cache, is not found and
    // is simply deleted. Otherwise the later entries move down one place to close the gap.
    const auto found = std::find(cache.begin(), cache.end(), this);
    if (found != cache.end()) {
        std::copy(found + 1, cache.end(), found);
        cache.set_size(cache.size() - 1);
    }
    // This must come last, as no member may be touched afterwards. The guard can still unlock
    // because the mutex is process-wide, not part of the handle.
    delete this;
}

void icc_release_transform(H_icc_s* handle) noexcept
{
    if (handle != nullptr) {
        handle->release();
    }
}

// ---- Getting transforms.

H_icc_s* icc_get_transform(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                           const Profile_ref* proof, std::int32_t proof_intent, std::int32_t /*ignored*/,
                           std::int16_t sample_size, std::uint32_t* source_space, std::uint32_t* destination_space)
{
    std::uint32_t in_space = 0;
    std::uint32_t out_space = 0;
    // Every exit goes through here, so the caller's spaces are written on failure too; a space not
    // yet determined is reported as 0.
    const auto finish = [&](H_icc_s* result) {
        if (source_space != nullptr) {
            *source_space = in_space;
        }
        if (destination_space != nullptr) {
            *destination_space = out_space;
        }
        return result;
    };
    if (!cond_ok(cmm_init_default())) {
        return finish(nullptr);
    }

    std::int32_t in_channels = 3;
    // A null or empty source means Lab. For the destination only null does; an empty reference
    // there is asked for its information like any other.
    if (source == nullptr || source->is_empty()) {
        in_space = cmm_space_lab;
    } else {
        if (!source->get_info(nullptr, nullptr, &in_space, nullptr)) {
            return finish(nullptr);
        }
        std::int32_t found = 0;
        const std::int32_t channels = icc_space_channel_count(in_space, &found);
        // For an unknown space the table function returns 4 with `found` at 0, so its count is
        // dropped and 3 is used.
        in_channels = found != 0 ? channels : 3;
    }
    std::int32_t out_channels = 3;
    if (destination == nullptr) {
        out_space = cmm_space_lab;
    } else {
        if (!destination->get_info(nullptr, nullptr, &out_space, nullptr)) {
            return finish(nullptr);
        }
        std::int32_t found = 0;
        const std::int32_t channels = icc_space_channel_count(out_space, &found);
        out_channels = found != 0 ? channels : 3;
    }

    const std::uint8_t kind = cmm_module() == cmm_module_outside ? icc_kind_match : icc_kind_transform;
    // Only the masked part of the intent fits in the option word; the whole value, including any
    // black-scaling bit, travels separately.
    const std::uint32_t options = (static_cast<std::uint32_t>(intent) & cmm_option_intent_mask) |
                                  (sample_size == 2 ? cmm_option_16bit : 0U) | cmm_option_standard;
    // One lock from the look-up to the caching, so two threads asking alike share one handle.
    const std::scoped_lock guard(icc_transform_cache_lock());
    // The look-up and icc_cache_transform take this same lock again, which works only because it
    // is recursive. The zeros for the module parameter and the relative-proof flag must match
    // those given to create(), or a cached handle would never be found again.
    H_icc_s* cached = icc_find_cached_transform(source, destination, proof, kind, options, sample_size, 0, in_channels,
                                                out_channels, intent, proof_intent, 0);
    // The look-up has already added a reference for this caller.
    if (cached != nullptr) {
        return finish(cached);
    }
    auto handle = std::make_unique<H_icc_s>();
    if (!cond_ok(handle->create(source, destination, proof, kind, options, sample_size, 0, in_channels, out_channels,
                                intent, proof_intent, 0, nullptr))) {
        return finish(nullptr);
    }
    handle->source_space = in_space;
    handle->destination_space = out_space;
    // The cache adds no reference. The one from create() passes to the caller, who gives it back
    // through icc_release_transform.
    icc_cache_transform(handle.get());
    return finish(handle.release());
}

H_icc_s* icc_get_transform_by_names(const String_desc* source, const String_desc* destination, std::int32_t intent,
                                    const String_desc* proof, std::int32_t proof_intent, std::int32_t ignored,
                                    std::int16_t sample_size, std::uint32_t* source_space,
                                    std::uint32_t* destination_space)
{
    const Profile_ref source_ref(source);
    const Profile_ref proof_ref(proof);
    // A missing or empty destination name must become a null pointer, because icc_get_transform
    // takes only null as Lab there. An empty source or proof may be passed as it is.
    const bool has_destination = destination != nullptr && !dsc_is_empty_w(destination);
    const Profile_ref destination_ref(has_destination ? destination : nullptr);
    return icc_get_transform(&source_ref, has_destination ? &destination_ref : nullptr, intent, &proof_ref,
                             proof_intent, ignored, sample_size, source_space, destination_space);
}

// Replaces references that have only a name with ones in `loaded`, which must outlive the use of
// the list. Null entries, those already holding a block and those without a name stay as they are.
// At the first failed load it stops, with earlier entries already replaced.
bool icc_load_ref_blocks(std::span<const Profile_ref*> list, std::span<Profile_ref> loaded)
{
    const std::size_t n = std::min(list.size(), loaded.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Profile_ref* ref = list[i];
        if (ref == nullptr || ref->block() || dsc_is_empty_w(&ref->name())) {
            continue;
        }
        Profile_block_ptr block = ref->get_block();
        if (!block) {
            return false;
        }
        loaded[i].set_block(std::move(block));
        list[i] = &loaded[i];
    }
    return true;
}

// Sends Lab black to the device and back, which gives the darkest colour the profile really
// reaches. It reports no failure: the fallback black is written first and replaced only when both
// trips succeed.
void icc_measure_black_point(const Profile_ref* profile, std::span<float, 3> xyz)
{
    std::copy(icc_fallback_black.begin(), icc_fallback_black.end(), xyz.begin());
    // A copy of the entries, so that the transforms are created, used and deleted through the same
    // functions.
    const Cmm_entries entries = cmm_dispatch().entries;
    if (profile == nullptr || entries.create_transform == nullptr || entries.translate_colors == nullptr ||
        entries.delete_transform == nullptr) {
        return;
    }
    // Absolute colorimetric, 16-bit: the black as the device reproduces it, not rescaled to the PCS.
    constexpr std::uint32_t options = 3U | cmm_option_16bit | cmm_option_standard;
    // With one profile in the chain only the first intent counts; the others are filled with "none
    // given".
    const std::array<std::int16_t, 3> intents = {3, -1, -1};
    const Profile_ref* const list[] = {profile};
    const std::uint32_t signature = cmm_dispatch().signature;

    void* to_lab = nullptr;
    void* from_lab = nullptr;
    bool measured = false;
    // Zero lightness with both colour words at mid-scale. The second translation overwrites these
    // words with the measured black.
    std::array<std::uint16_t, 3> lab_words = {0x0000, 0x8000, 0x8000};
    std::array<std::uint8_t, device_pixel_bytes> device{};
    if (entries.create_transform(0, cmm_space_lab, 1, list, intents.data(), options, &to_lab, nullptr, signature) ==
            cmm_answer_ok &&
        entries.create_transform(cmm_space_lab, 0, 1, list, intents.data(), options, &from_lab, nullptr, signature) ==
            cmm_answer_ok) {
        measured =
            entries.translate_colors(from_lab, 1, lab_words.data(), device.data(), 0, 0, 0, 0) == cmm_answer_ok &&
            entries.translate_colors(to_lab, 1, device.data(), lab_words.data(), 0, 0, 0, 0) == cmm_answer_ok;
    }
    // Each transform is deleted on its own check, since the first may exist when creating the
    // second failed.
    if (to_lab != nullptr) {
        static_cast<void>(entries.delete_transform(to_lab));
    }
    if (from_lab != nullptr) {
        static_cast<void>(entries.delete_transform(from_lab));
    }
    if (measured) {
        std::array<float, 3> lab{};
        icc_lab16_to_lab(lab_words, lab);
        cie_lab_to_xyz_d50(lab, xyz);
    }
}
