// The Windows colour system: the colour folder, installing profiles and associating them with
// monitors, and the colour transforms of "mscms.dll".
//
// Two kinds of entry:
//   - GetColorDirectoryW, InstallColorProfileW and AssociateColorProfileWithDeviceW are declared here
//     and live in the same shared object as the display stand-ins (win/display.h), whose settings
//     they change. "mscms.dll" exports them as well, under the same names, for callers that bind the
//     module at run time.
//   - The profile and transform entries live in "mscms.dll" alone, in the system folder
//     (GetSystemDirectoryW): load it with LoadLibraryW and bind them with GetProcAddress under the
//     names of the *_proc types below. Transforms run on Little CMS.
//
// The colour folder is the folder "color" in the display folder (win/display.h), made when the first
// profile is installed.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_MSCMS_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_MSCMS_H

#include <cstdint>

#include "win/display.h"
#include "win/kernel.h"
#include "win/types.h"

namespace win {

inline constexpr DWORD ERROR_INVALID_PROFILE = 2011;
inline constexpr DWORD ERROR_INVALID_COLORSPACE = 2017;
inline constexpr DWORD ERROR_INVALID_TRANSFORM = 2020;
inline constexpr DWORD ERROR_COLORSPACE_MISMATCH = 2021;
inline constexpr DWORD ERROR_INVALID_CMM = 2010;

// ---- Profile management (in this library and exported by "mscms.dll").

// The colour folder (Windows form, no trailing "\"). The machine must be null (this computer); else
// FALSE with ERROR_NOT_SUPPORTED. *size is the buffer's room in bytes; it receives the bytes the
// folder takes with its terminator. FALSE with ERROR_INSUFFICIENT_BUFFER (and that size) when the
// buffer is null or too small.
BOOL GetColorDirectoryW(const char16_t* machine, char16_t* buffer, DWORD* size);
using GetColorDirectoryW_proc = BOOL (*)(const char16_t*, char16_t*, DWORD*);

// Copies the profile file into the colour folder under its own name, replacing an installed profile
// of that name. FALSE with the file services' error when it cannot be read or copied, and with
// ERROR_INVALID_PROFILE when it is not an ICC profile (fewer than 128 bytes, or no "acsp" at 36).
BOOL InstallColorProfileW(const char16_t* machine, const char16_t* profile);
using InstallColorProfileW_proc = BOOL (*)(const char16_t*, const char16_t*);

// Associates an installed profile with the monitor whose device ID this is (any case); it becomes the
// profile the monitor's display uses (associating it again moves it to the end). The profile is a name
// in the colour folder or a path into it: a path to any other folder gives FALSE with
// ERROR_FILE_NOT_FOUND, as does a name not installed. FALSE with ERROR_INVALID_PARAMETER for an ID of
// no monitor.
BOOL AssociateColorProfileWithDeviceW(const char16_t* machine, const char16_t* profile, const char16_t* device_id);
using AssociateColorProfileWithDeviceW_proc = BOOL (*)(const char16_t*, const char16_t*, const char16_t*);

// ---- Profiles and transforms ("mscms.dll" alone).

struct Profile_object;    // never defined: handles are only passed back
struct Transform_object;  // likewise
using HPROFILE = Profile_object*;
using HTRANSFORM = Transform_object*;

inline constexpr DWORD PROFILE_FILENAME = 1;   // pProfileData: 16-bit path, cbDataSize its bytes
inline constexpr DWORD PROFILE_MEMBUFFER = 2;  // pProfileData: the image, cbDataSize its bytes
inline constexpr DWORD PROFILE_READ = 1;

struct PROFILE {
    DWORD dwType;
    const void* pProfileData;
    DWORD cbDataSize;
};

// The ICC header (128 bytes on file) with each field in the machine's byte order.
struct PROFILEHEADER {
    DWORD phSize;
    DWORD phCMMType;
    DWORD phVersion;
    DWORD phClass;
    DWORD phDataColorSpace;
    DWORD phConnectionSpace;
    DWORD phDateTime[3];
    DWORD phSignature;
    DWORD phPlatform;
    DWORD phProfileFlags;
    DWORD phManufacturer;
    DWORD phModel;
    DWORD phAttributes[2];
    DWORD phRenderingIntent;
    LONG phIlluminant[3];  // X, Y, Z as s15Fixed16
    DWORD phCreator;
    BYTE phReserved[44];
};

using COLORTYPE = DWORD;
inline constexpr COLORTYPE COLOR_GRAY = 1;
inline constexpr COLORTYPE COLOR_RGB = 2;
inline constexpr COLORTYPE COLOR_XYZ = 3;
inline constexpr COLORTYPE COLOR_Yxy = 4;
inline constexpr COLORTYPE COLOR_Lab = 5;
inline constexpr COLORTYPE COLOR_3_CHANNEL = 6;
inline constexpr COLORTYPE COLOR_CMYK = 7;
inline constexpr COLORTYPE COLOR_5_CHANNEL = 8;
inline constexpr COLORTYPE COLOR_6_CHANNEL = 9;
inline constexpr COLORTYPE COLOR_7_CHANNEL = 10;
inline constexpr COLORTYPE COLOR_8_CHANNEL = 11;

// One colour, 8 bytes. COLOR_GRAY, COLOR_RGB, COLOR_Lab, COLOR_3_CHANNEL and COLOR_CMYK hold 16-bit
// words, one per channel from the first word on (COLOR_GRAY carries a second channel of a 2-channel
// space in its second word; COLOR_CMYK carries a 3-channel 'CMY ' space in its first three words,
// with black written 0). Lab words are ICC version 2 words: L 100 at 0xFF00, a and b 0 at 0x8000.
// COLOR_5_CHANNEL to COLOR_8_CHANNEL hold one byte per channel. Bytes no channel uses are written 0.
union COLOR {
    WORD words[4];
    BYTE bytes[8];
};
static_assert(sizeof(COLOR) == 8);

inline constexpr DWORD INTENT_PERCEPTUAL = 0;
inline constexpr DWORD INTENT_RELATIVE_COLORIMETRIC = 1;
inline constexpr DWORD INTENT_SATURATION = 2;
inline constexpr DWORD INTENT_ABSOLUTE_COLORIMETRIC = 3;
inline constexpr DWORD BEST_MODE = 3;
inline constexpr DWORD INDEX_DONT_CARE = 0;
inline constexpr DWORD CMM_WIN_VERSION = 0;
inline constexpr DWORD CMM_IDENT = 1;
inline constexpr DWORD CMM_SIGNATURE_WINDOWS = 0x57696E20;  // 'Win '

// Opens a profile for reading (access PROFILE_READ, any sharing, OPEN_EXISTING); a memory image is
// copied. A file name without a folder is looked for in the colour folder. Null with
// ERROR_INVALID_PARAMETER for other access or creation values, ERROR_INVALID_PROFILE for an image that
// does not read as a profile, or the file services' error.
using OpenColorProfileW_proc = HPROFILE (*)(const PROFILE* profile, DWORD access, DWORD sharing, DWORD creation);
// *valid receives TRUE when the header is well formed (signature "acsp", a size word that the image
// holds) and the profile's tags read. FALSE with ERROR_INVALID_HANDLE for a handle not open.
using IsColorProfileValid_proc = BOOL (*)(HPROFILE profile, BOOL* valid);
using GetColorProfileHeader_proc = BOOL (*)(HPROFILE profile, PROFILEHEADER* header);
using CloseColorProfile_proc = BOOL (*)(HPROFILE profile);

// A transform through the profiles in order. intents[i] is the intent of the step from profile i to
// profile i + 1 (a single intent serves every step; a lone device link takes it too); the last of
// `count` intents has no step and is not used. A device profile between two others is a proof that the
// colours pass through, as in a soft proof: in with the intent of the step that reaches it, out
// relative colorimetric, so that the next intent decides whether its paper shows. The transform keeps
// what it needs: the profiles may be closed at once. Two or more profiles, or one device link. Null
// with ERROR_INVALID_PARAMETER for such counts or an intent above 3, and ERROR_INVALID_TRANSFORM when
// Little CMS refuses the chain. Flags and the CMM index are accepted and not used.
using CreateMultiProfileTransform_proc = HTRANSFORM (*)(const HPROFILE* profiles, DWORD count, const DWORD* intents,
                                                        DWORD intent_count, DWORD flags, DWORD cmm_index);
using DeleteColorTransform_proc = BOOL (*)(HTRANSFORM transform);

// Converts `count` records. The colour types must suit the transform's input and output spaces (the
// type of the space, or COLOR_3_CHANNEL / COLOR_n_CHANNEL for as many channels): else FALSE with
// ERROR_COLORSPACE_MISMATCH and nothing written. The input and output may not overlap partially.
using TranslateColors_proc = BOOL (*)(HTRANSFORM transform, const COLOR* input, DWORD count, COLORTYPE input_type,
                                      COLOR* output, COLORTYPE output_type);

// Chooses the CMM of later transforms for the process: 0 or 'Win ' for the system's own; another
// signature when it is registered as a value of HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\ICM\ICMatchers" (the value's name is the signature as
// four characters). FALSE with ERROR_INVALID_CMM otherwise. Every transform still runs on Little CMS.
using SelectCMM_proc = BOOL (*)(DWORD signature);
// CMM_IDENT: the signature of the selected CMM; CMM_WIN_VERSION: 0x00050000. 0 for a transform
// handle not valid.
using GetCMMInfo_proc = DWORD (*)(HTRANSFORM transform, DWORD info);

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_MSCMS_H
