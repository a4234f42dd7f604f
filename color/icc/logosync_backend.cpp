// The outside colour-management back end: binding the library, handing it the profiles, forwarding.
#include "color/icc/logosync_backend.h"

#include <cstring>
#include <vector>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/logosync_backend_internal.h"
#include "color/icc/logosync_entries.h"
#include "color/icc/profile_ref.h"
#include "color/icc/system_module.h"
#include "rtl/text/text_encoding.h"

namespace {

// Holds the addresses looked up in the outside library, null until a bind has found every one of
// them. All calls into the library go through the single copy below, so a caller must know that
// the bind succeeded before using a member.
struct Lgo_entries {
    LgoMakeMemFile_proc make_mem_file = nullptr;
    LgoNewTransformPtr_proc new_transform_ptr = nullptr;
    LgoConcatProfiles_proc concat_profiles = nullptr;
    LgoICCMatchColors_proc match_colors = nullptr;
    LgoDisposeMatchTransform_proc dispose_match = nullptr;
    LgoProfiles2Link_proc profiles_to_link = nullptr;
    LgoLinkMatchColors_proc link_match_colors = nullptr;
    LgoDisposeProfLink_proc dispose_link = nullptr;
    LgoProfiles2DVL_proc profiles_to_device_link = nullptr;
};

Lgo_entries lgo_entries;
// Set only after lgo_entries has been filled completely, so a true value means that every pointer
// in it can be called. The forwarding functions test this flag, not the single pointers.
bool logosync_bound = false;

bool bind_logosync_entries(win::HMODULE module)
{
    // The lookups fill a local copy and stop at the first one that fails. Copying it over only
    // when all succeeded keeps a half-filled set out of lgo_entries.
    Lgo_entries found;
    const bool all = icc_bind_entry(module, "LgoMakeMemFile", found.make_mem_file) &&
                     icc_bind_entry(module, "LgoNewTransformPtr", found.new_transform_ptr) &&
                     icc_bind_entry(module, "LgoConcatProfiles", found.concat_profiles) &&
                     icc_bind_entry(module, "LgoICCMatchColors", found.match_colors) &&
                     icc_bind_entry(module, "LgoDisposeMatchTransform", found.dispose_match) &&
                     icc_bind_entry(module, "LgoProfiles2Link", found.profiles_to_link) &&
                     icc_bind_entry(module, "LgoLinkMatchColors", found.link_match_colors) &&
                     icc_bind_entry(module, "LgoDisposeProfLink", found.dispose_link) &&
                     icc_bind_entry(module, "LgoProfiles2DVL", found.profiles_to_device_link);
    if (all) {
        lgo_entries = found;
    }
    return all;
}

// The places of a profile list, one after the other: a memory file of each block, else the file name
// as ANSI text with its terminator. False when the list is longer than the library takes or a name
// does not fit its place (it would run into the next place, or past the last).
bool make_places(std::int32_t count, const Profile_ref* const* profiles, std::vector<char>& places)
{
    // A null list is accepted only with a count of 0, which gives an empty buffer. The library
    // must already be bound when a list contains blocks, because make_mem_file is called through
    // lgo_entries.
    if (count < 0 || count > lgo_max_places || (count > 0 && profiles == nullptr)) {
        return false;
    }
    // One zero-filled buffer holds all places: place i starts at i * lgo_place_bytes, so the third
    // begins at 2 * lgo_place_bytes. A repeated call discards what the vector held.
    places.assign(static_cast<std::size_t>(count) * lgo_place_bytes, '\0');
    for (std::int32_t i = 0; i < count; ++i) {
        if (profiles[i] == nullptr) {
            return false;
        }
        char* place = places.data() + static_cast<std::size_t>(i) * lgo_place_bytes;
        // A block wins over the name: when a profile has both, the name is not looked at.
        if (const auto& block = profiles[i]->block()) {
            lgo_entries.make_mem_file(place, block->data(), block->size());
            continue;
        }
        String_desc name;
        dsc_init_encode_ansi_n(&name, &profiles[i]->name());
        const std::size_t length = dsc_length_n(&name);
        // The comparison is >= because the terminator needs a byte too: the longest name that fits
        // has lgo_place_bytes - 1 characters.
        if (length >= lgo_place_bytes) {
            return false;
        }
        // An empty name is not refused; its place becomes an empty string.
        if (length > 0) {
            std::memcpy(place, name.text_n(), length);
        }
        place[length] = '\0';
    }
    return true;
}

// Callers spell out T because it fixes how many bytes are written. memcpy makes any offset usable
// whatever its alignment, but the offset is not checked against the record's size.
template <class T>
void put(Lgo_link_options& bytes, std::size_t offset, T value) noexcept
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

void cmm_logosync_reset_for_tests()
{
    lgo_entries = {};
    logosync_bound = false;
}

// Builds the option record byte by byte at fixed offsets. Bytes that no put reaches, such as 14 to
// 15 and 28 to 31, stay zero from the initialisation.
Lgo_link_options lgo_make_link_options(const Cmm_link_context& context) noexcept
{
    Lgo_link_options bytes{};
    // Values outside the accepted range are replaced, not refused: a word0 of -1 or 7 is stored as
    // 3, and a word1 of 5 as 2.
    put<std::int32_t>(bytes, 0, context.word0 >= 0 && context.word0 <= 2 ? context.word0 : 3);
    put<std::int32_t>(bytes, 4, context.word1 == 0 || context.word1 == 1 ? context.word1 : 2);
    // word2 is stored twice, here as a yes/no flag and at offset 24 as its value when that is 1 to
    // 3. A word2 of 2 gives 1 and 2; a word2 of 9 gives 1 and 0.
    put<std::int32_t>(bytes, 8, context.word2 != 0 ? 1 : 0);
    put<std::int16_t>(bytes, 12, context.value12);
    put<double>(bytes, 16, context.value16);
    put<std::int32_t>(bytes, 24, context.word2 >= 1 && context.word2 <= 3 ? context.word2 : 0);
    // Element i lands at 32 + 8 * i, so the third is at 48. There is room for twelve before the
    // double at offset 128.
    for (std::size_t i = 0; i < context.floats.size(); ++i) {
        put<double>(bytes, 32 + i * sizeof(double), context.floats[i]);
    }
    put<double>(bytes, 128, context.value100);
    return bytes;
}

// Binds on the first successful call and answers 1 from the flag afterwards. A failure leaves the
// flag unset, so the next call tries the load again.
int cmm_logosync_load()
{
    if (logosync_bound) {
        return 1;
    }
    const win::HMODULE module = icc_load_system_module(u"LOGOSYNC.DLL");
    if (module == nullptr || !bind_logosync_entries(module)) {
        return 0;
    }
    logosync_bound = true;
    return 1;
}

std::uint16_t cmm_logosync_create_transform(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
                                            const Profile_ref* const* profiles, const std::int16_t* intents,
                                            std::uint32_t options, void** link, const void* context,
                                            std::uint32_t /*signature*/)
{
    if (link == nullptr) {
        return cmm_answer_refused;
    }
    *link = nullptr;
    // The load has to come before make_places, which may already call into the library. On either
    // failure *link has been set to null.
    std::vector<char> places;
    if (cmm_logosync_load() == 0 || !make_places(count, profiles, places)) {
        return cmm_answer_refused;
    }
    // The context counts only for exactly two profiles with both spaces 0; in every other case it
    // is ignored and the ordinary link is made. The library's own answer is returned unchanged on
    // both paths.
    if (context != nullptr && count == 2 && input_space == 0 && output_space == 0) {
        const auto link_options = lgo_make_link_options(*static_cast<const Cmm_link_context*>(context));
        return lgo_entries.profiles_to_device_link(0, 0, 2, places.data(), intents, options, link_options.data(), link);
    }
    return lgo_entries.profiles_to_link(input_space, output_space, count, places.data(), intents, options, link);
}

std::uint16_t cmm_logosync_create_match(void* match, std::uint32_t input_space, std::uint32_t output_space,
                                        std::int32_t count, const Profile_ref* const* profiles,
                                        const std::int16_t* intents)
{
    std::vector<char> places;
    // Unlike cmm_logosync_create_transform, this does not load the library: it refuses until an
    // earlier call has bound it.
    if (!logosync_bound || !make_places(count, profiles, places)) {
        return cmm_answer_refused;
    }
    return lgo_entries.concat_profiles(match, input_space, output_space, count, places.data(), intents);
}

void* cmm_logosync_new_transform_ptr()
{
    return logosync_bound ? lgo_entries.new_transform_ptr() : nullptr;
}

std::uint16_t cmm_logosync_match_colors(void* match, std::uint32_t options, const void* input, void* output,
                                        std::int32_t count, std::int32_t in_channels, std::int32_t out_channels,
                                        std::int16_t input_gap, std::int16_t output_gap, std::int16_t sample_size,
                                        std::int16_t param)
{
    if (!logosync_bound) {
        return cmm_answer_refused;
    }
    return lgo_entries.match_colors(match, options, input, output, count, in_channels, out_channels, input_gap,
                                    output_gap, sample_size, param);
}

std::uint16_t cmm_logosync_translate(void* link, std::int32_t count, const void* input, void* output,
                                     std::int16_t input_gap, std::int16_t output_gap, std::int16_t param,
                                     std::int32_t reserved)
{
    if (!logosync_bound) {
        return cmm_answer_refused;
    }
    return lgo_entries.link_match_colors(link, count, input, output, input_gap, output_gap, param, reserved);
}

void cmm_logosync_dispose_match(void* match)
{
    if (logosync_bound) {
        lgo_entries.dispose_match(match);
    }
}

// Answers success even when the library is not bound and nothing was disposed of.
std::uint16_t cmm_logosync_delete_transform(void* link)
{
    if (logosync_bound) {
        lgo_entries.dispose_link(link);
    }
    return cmm_answer_ok;
}

bool cmm_logosync_register() noexcept
{
    // Static because registration passes the record's address, which must stay valid after this
    // function returns. The bind callback ignores both arguments and turns the loader's 1 or 0
    // into cond_normal or 0.
    static const Cmm_backend backend{
        .bind = [](std::uint32_t, std::uint32_t*) -> Cond_value { return cmm_logosync_load() != 0 ? cond_normal : 0; },
        .entries =
            Cmm_entries{
                .create_transform = cmm_logosync_create_transform,
                .create_match_transform = cmm_logosync_create_match,
                .translate_colors = cmm_logosync_translate,
                .match_colors = cmm_logosync_match_colors,
                .new_transform_ptr = cmm_logosync_new_transform_ptr,
                .delete_transform = cmm_logosync_delete_transform,
                .dispose_match_transform = cmm_logosync_dispose_match,
            },
    };
    return cmm_register_outside_backend(&backend);
}
