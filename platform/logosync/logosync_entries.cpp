// "LOGOSYNC.DLL" stand-in: the entries its callers bind by name.
#include <cstring>
#include <mutex>
#include <type_traits>

#include "logosync_internal.h"

namespace lgo {

namespace {

// Read by make_link alone, where it sets both sides to 16-bit samples; LgoICCMatchColors takes the
// depth from its sample_size argument instead.
constexpr std::uint32_t option_16bit = 0x8;
// Affects the output format only: both conversion routes build the input format without an extra
// channel.
constexpr std::uint32_t option_extra_channel = 0x1000;
// In the link options: the rendering word and the black-point flag.
constexpr std::size_t link_option_rendering_at = 0;
constexpr std::size_t link_option_black_point_at = 8;

// The table is built on the first call and shared by the whole process. Links and matches have a
// table each, so every entry looks its handle up in the table of its own kind.
stand_in::Handle_table<Link, void*>& links()
{
    static stand_in::Handle_table<Link, void*> table;
    return table;
}

stand_in::Handle_table<Match, void*>& matches()
{
    static stand_in::Handle_table<Match, void*> table;
    return table;
}

struct Last_call {
    std::mutex lock;
    Lgo_call_record record;
};

Last_call& last_call()
{
    static Last_call last;
    return last;
}

// Runs before the chain is built, so a call that is refused later is still recorded. The count is
// stored as given, while at most lgo_max_places places and intents are copied; a zero or negative
// count copies none.
void remember(Lgo_call call, std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
              const char* places, const std::int16_t* intents, std::uint32_t options, const void* link_options)
{
    auto& last = last_call();
    std::lock_guard guard(last.lock);
    Lgo_call_record& record = last.record;
    // Clears what the previous call left. Without this, a two-profile call after a four-profile
    // one would still show the old places 2 and 3.
    record = Lgo_call_record{};
    record.call = call;
    record.input_space = input_space;
    record.output_space = output_space;
    record.count = count;
    record.options = options;
    for (std::int32_t i = 0; i < count && i < lgo_max_places; ++i) {
        if (places != nullptr) {
            // Places are fixed-size slots laid end to end: place i starts at i * lgo_place_bytes
            // and is copied whole, so the caller must provide the full slot even for a short name.
            std::memcpy(record.places[i], places + static_cast<std::size_t>(i) * lgo_place_bytes, lgo_place_bytes);
        }
        if (intents != nullptr) {
            record.intents[i] = intents[i];
        }
    }
    if (link_options != nullptr) {
        std::memcpy(record.link_options, link_options, lgo_link_options_bytes);
    }
}

// Copies the bytes because the option block comes as an untyped pointer that may not be aligned
// for an int32.
std::int32_t read_int32(const void* bytes, std::size_t offset)
{
    std::int32_t value = 0;
    std::memcpy(&value, static_cast<const unsigned char*>(bytes) + offset, sizeof value);
    return value;
}

// Writes *link only on success, so the callers set it to null first. An answer from build_chain
// other than ok is passed on unchanged, which keeps the number of the place that could not be
// read.
std::uint16_t make_link(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count, const char* places,
                        const std::int16_t* intents, std::uint32_t options, cmsUInt32Number flags, void** link)
{
    Chain chain;
    const std::uint16_t answer = build_chain(input_space, output_space, count, places, intents, chain);
    if (answer != lgo_answer_ok) {
        return answer;
    }
    const bool sixteen_bit = (options & option_16bit) != 0;
    auto made = std::make_unique<Link>();
    // The formats come from the spaces build_chain stored in the chain, not from the raw
    // arguments. The chain and the profiles it owns end with this function; the finished transform
    // does not need them.
    made->transform =
        make_transform(chain, input_pixel_format(chain.input_space, sixteen_bit),
                       pixel_format(chain.output_space, sixteen_bit, (options & option_extra_channel) != 0), flags);
    if (!made->transform) {
        return lgo_answer_refused;
    }
    *link = links().add(std::move(made));
    return lgo_answer_ok;
}

}  // namespace

}  // namespace lgo

LOGOSYNC_EXPORT void LgoMakeMemFile(char* place, const void* image, std::uint32_t size)
{
    if (place != nullptr) {
        lgo::make_mem_file(place, image, size);
    }
}

LOGOSYNC_EXPORT std::uint16_t LgoProfiles2Link(std::uint32_t input_space, std::uint32_t output_space,
                                               std::int32_t count, const char* places, const std::int16_t* intents,
                                               std::uint32_t options, void** link)
{
    if (link == nullptr) {
        return lgo_answer_refused;
    }
    *link = nullptr;
    lgo::remember(Lgo_call::link, input_space, output_space, count, places, intents, options, nullptr);
    return lgo::make_link(input_space, output_space, count, places, intents, options, cmsFLAGS_NOCACHE, link);
}

LOGOSYNC_EXPORT std::uint16_t LgoProfiles2DVL(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
                                              const char* places, const std::int16_t* intents, std::uint32_t options,
                                              const void* link_options, void** link)
{
    if (link == nullptr || link_options == nullptr) {
        return lgo_answer_refused;
    }
    *link = nullptr;
    // Recorded ahead of the rendering check, so options refused below can still be seen through
    // LgoStandInLastCall.
    lgo::remember(Lgo_call::device_link, input_space, output_space, count, places, intents, options, link_options);
    const std::int32_t rendering = lgo::read_int32(link_options, lgo::link_option_rendering_at);
    // This value only decides whether the call is accepted, with 0 to 3 passing; the intents used
    // for the chain come from the intents array.
    if (rendering < 0 || rendering > 3) {
        return lgo_answer_refused;
    }
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    // Only exactly 1 turns compensation on; another nonzero value, such as 2, leaves it off.
    if (lgo::read_int32(link_options, lgo::link_option_black_point_at) == 1) {
        flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    }
    return lgo::make_link(input_space, output_space, count, places, intents, options, flags, link);
}

LOGOSYNC_EXPORT std::uint16_t LgoLinkMatchColors(void* link, std::int32_t count, const void* input, void* output,
                                                 std::int16_t input_gap, std::int16_t output_gap,
                                                 std::int16_t /*param*/, std::int32_t /*reserved*/)
{
    // The pixel layout was fixed when the link was made, so the buffers must match the options
    // given then. The link must not be disposed of before the conversion returns.
    auto* found = lgo::links().find(link);
    if (found == nullptr) {
        return lgo_answer_refused;
    }
    return lgo::convert(found->transform.get(), count, input, output, input_gap, output_gap);
}

#ifndef LOGOSYNC_WITHOUT_DISPOSE_LINK
// A build with LOGOSYNC_WITHOUT_DISPOSE_LINK does not export this name, so callers looking it up
// find nothing.
LOGOSYNC_EXPORT void LgoDisposeProfLink(void* link)
{
    lgo::links().remove(link);
}
#endif

// The new match is empty: LgoICCMatchColors refuses it until LgoConcatProfiles has succeeded on
// it.
LOGOSYNC_EXPORT void* LgoNewTransformPtr()
{
    return lgo::matches().add(std::make_unique<lgo::Match>());
}

LOGOSYNC_EXPORT std::uint16_t LgoConcatProfiles(void* match, std::uint32_t input_space, std::uint32_t output_space,
                                                std::int32_t count, const char* places, const std::int16_t* intents)
{
    auto* found = lgo::matches().find(match);
    if (found == nullptr) {
        return lgo_answer_refused;
    }
    // An unknown match is refused before this and leaves the record alone. The entry takes no
    // options, hence the 0. The reset that follows drops the old chain together with its cached
    // transforms, which would otherwise go on converting with the earlier profiles.
    lgo::remember(Lgo_call::concat, input_space, output_space, count, places, intents, 0, nullptr);
    *found = lgo::Match{};
    const std::uint16_t answer = lgo::build_chain(input_space, output_space, count, places, intents, found->chain);
    // After a failed call the match stays unusable, even if it was filled before, because its old
    // chain is already gone.
    found->filled = answer == lgo_answer_ok;
    return answer;
}

LOGOSYNC_EXPORT std::uint16_t LgoICCMatchColors(void* match, std::uint32_t options, const void* input, void* output,
                                                std::int32_t count, std::int32_t in_channels, std::int32_t out_channels,
                                                std::int16_t input_gap, std::int16_t output_gap,
                                                std::int16_t sample_size, std::int16_t /*param*/)
{
    auto* found = lgo::matches().find(match);
    if (found == nullptr || !found->filled || (sample_size != 1 && sample_size != 2)) {
        return lgo_answer_refused;
    }
    const bool sixteen_bit = sample_size == 2;
    const bool extra = (options & lgo::option_extra_channel) != 0;
    // The counts cover colour channels only. For RGB to CMYK they must be 3 and 4, and the output
    // count stays 4 when the extra channel is requested.
    if (in_channels != cmsChannelsOfColorSpace(found->chain.input_space) ||
        out_channels != cmsChannelsOfColorSpace(found->chain.output_space)) {
        return lgo_answer_refused;
    }
    // Depth gives 0 or 2 and the extra channel adds 1: 8-bit without it is slot 0, 16-bit with it
    // is slot 3. The reference lets the transform made below stay in the match for later calls.
    auto& slot = found->by_layout.at((sixteen_bit ? 2U : 0U) + (extra ? 1U : 0U));
    // If the transform cannot be made, the slot stays null, convert refuses the call, and the next
    // call with this layout tries again.
    if (!slot) {
        slot = lgo::make_transform(found->chain, lgo::input_pixel_format(found->chain.input_space, sixteen_bit),
                                   lgo::pixel_format(found->chain.output_space, sixteen_bit, extra), cmsFLAGS_NOCACHE);
    }
    return lgo::convert(slot.get(), count, input, output, input_gap, output_gap);
}

LOGOSYNC_EXPORT void LgoDisposeMatchTransform(void* match)
{
    lgo::matches().remove(match);
}

LOGOSYNC_EXPORT void LgoStandInLastCall(Lgo_call_record* out)
{
    if (out == nullptr) {
        return;
    }
    // Copied under the same lock remember() holds, so a half-written record is never returned.
    // Before the first recorded call the copy has call none and zeros.
    auto& last = lgo::last_call();
    std::lock_guard guard(last.lock);
    *out = last.record;
}

// Callers bind the entries with the types of color/icc/logosync_entries.h: the exports must have exactly
// those.
static_assert(std::is_same_v<decltype(&::LgoMakeMemFile), LgoMakeMemFile_proc>);
// Names exported as extern "C" carry no parameter types, so a lookup at run time would not notice
// a changed signature; these checks stop the build instead.
static_assert(std::is_same_v<decltype(&::LgoNewTransformPtr), LgoNewTransformPtr_proc>);
static_assert(std::is_same_v<decltype(&::LgoConcatProfiles), LgoConcatProfiles_proc>);
static_assert(std::is_same_v<decltype(&::LgoICCMatchColors), LgoICCMatchColors_proc>);
static_assert(std::is_same_v<decltype(&::LgoDisposeMatchTransform), LgoDisposeMatchTransform_proc>);
static_assert(std::is_same_v<decltype(&::LgoProfiles2Link), LgoProfiles2Link_proc>);
static_assert(std::is_same_v<decltype(&::LgoLinkMatchColors), LgoLinkMatchColors_proc>);
static_assert(std::is_same_v<decltype(&::LgoProfiles2DVL), LgoProfiles2DVL_proc>);
static_assert(std::is_same_v<decltype(&::LgoStandInLastCall), LgoStandInLastCall_proc>);
