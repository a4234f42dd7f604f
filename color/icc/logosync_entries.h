// The interface of the outside colour-management library "LOGOSYNC.DLL" as this library binds it:
// the entries the outside back end (logosync_backend.h) takes by name with GetProcAddress, and what
// it hands them. The library itself is outside this system; whatever stands in for it must export
// these entries with exactly these types.
//
// Profiles reach the library in places of lgo_place_bytes bytes, one after the other (at most
// lgo_max_places): a place holds either a memory file (LgoMakeMemFile), which describes an image the
// caller keeps alive for the call, or a profile file name as 8-bit (ANSI) text with its terminating
// zero.
//
// Spaces: an input or output space of 0 means the first or last profile's own space; any other value
// means Lab on that side ('Lab '). Intents are 16-bit, one for each step of the chain: the intent in
// place i leads from that profile to the next one (or to the Lab output), and the step in from a Lab
// input takes the first; -1 where none is given (the one before serves, else the profile's header
// intent). A device profile between two others is a proof that the colours pass through, as in a soft
// proof: in with the intent of the step that reaches it, out relative colorimetric, so that the next
// intent decides whether its paper shows (3) or not (1). Answers are 16-bit: 0 success, 2001 refused,
// and 5010 + i when the profile in place i names a file the library cannot read, so that the caller
// loads the profiles itself and hands them over as memory files.
//
// Pixels: the option word's bit 3 (8) asks for 16-bit samples, else 8-bit; bit 12 (0x1000) gives each
// output pixel one more channel, which the library leaves as it is. Lab samples are 16-bit ICC version
// 4 Lab (L 0..65535, a and b offset 0x8080) or 8-bit Lab (a and b offset 128). Gray input is ink
// coverage (0 white), gray output lightness (0 black). A gap is a count of bytes after each pixel,
// not touched.
#ifndef LUMORA_COLOR_ICC_LOGOSYNC_ENTRIES_H
#define LUMORA_COLOR_ICC_LOGOSYNC_ENTRIES_H

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t lgo_place_bytes = 1024;
inline constexpr std::int32_t lgo_max_places = 3;
// The link options handed to LgoProfiles2DVL (layout in logosync_backend.h, lgo_make_link_options).
inline constexpr std::size_t lgo_link_options_bytes = 136;

inline constexpr std::uint16_t lgo_answer_ok = 0;
inline constexpr std::uint16_t lgo_answer_refused = 2001;
inline constexpr std::uint16_t lgo_answer_load_profiles = 5010;  // + the place's index

// Writes a memory file describing the image into the place.
using LgoMakeMemFile_proc = void (*)(char* place, const void* image, std::uint32_t size);
// A new, empty match transform; null when memory runs out.
using LgoNewTransformPtr_proc = void* (*)();
// Fills the match transform with the chain of `count` profiles (1 to 3).
using LgoConcatProfiles_proc = std::uint16_t (*)(void* match, std::uint32_t input_space, std::uint32_t output_space,
                                                 std::int32_t count, const char* places, const std::int16_t* intents);
// Converts `count` pixels through a match transform. `sample_size` is 1 or 2; the channel counts must
// be those of the chain's spaces.
using LgoICCMatchColors_proc = std::uint16_t (*)(void* match, std::uint32_t options, const void* input, void* output,
                                                 std::int32_t count, std::int32_t in_channels,
                                                 std::int32_t out_channels, std::int16_t input_gap,
                                                 std::int16_t output_gap, std::int16_t sample_size, std::int16_t param);
using LgoDisposeMatchTransform_proc = void (*)(void* match);
// A link through `count` profiles (1 to 3), stored in *link (null on failure).
using LgoProfiles2Link_proc = std::uint16_t (*)(std::uint32_t input_space, std::uint32_t output_space,
                                                std::int32_t count, const char* places, const std::int16_t* intents,
                                                std::uint32_t options, void** link);
using LgoLinkMatchColors_proc = std::uint16_t (*)(void* link, std::int32_t count, const void* input, void* output,
                                                  std::int16_t input_gap, std::int16_t output_gap, std::int16_t param,
                                                  std::int32_t reserved);
using LgoDisposeProfLink_proc = void (*)(void* link);
// A device-to-device link through two profiles with link options (lgo_link_options_bytes bytes, in the
// machine's byte order): int32 at 0, 4 and 8, int16 at 12, double at 16, int32 at 24, twelve doubles
// from 32, double at 128.
using LgoProfiles2DVL_proc = std::uint16_t (*)(std::uint32_t input_space, std::uint32_t output_space,
                                               std::int32_t count, const char* places, const std::int16_t* intents,
                                               std::uint32_t options, const void* link_options, void** link);

#endif  // LUMORA_COLOR_ICC_LOGOSYNC_ENTRIES_H
