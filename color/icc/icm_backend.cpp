// The Windows colour system back end: binding, transforms and their deletion.
#include "color/icc/icm_backend.h"

#include <array>
#include <new>
#include <vector>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/icc_read.h"
#include "color/icc/icm_backend_internal.h"
#include "color/icc/lcms_backend.h"
#include "color/icc/profile_ref.h"
#include "color/icc/system_module.h"
#include "win/files.h"

namespace {

// The nine entries of "mscms.dll" the back end binds.
struct Icm_entries {
    win::OpenColorProfileW_proc open_profile = nullptr;
    win::IsColorProfileValid_proc is_profile_valid = nullptr;
    win::GetColorProfileHeader_proc get_profile_header = nullptr;
    win::CreateMultiProfileTransform_proc create_transform = nullptr;
    win::CloseColorProfile_proc close_profile = nullptr;
    win::DeleteColorTransform_proc delete_transform = nullptr;
    win::TranslateColors_proc translate_colors = nullptr;
    win::SelectCMM_proc select_cmm = nullptr;
    win::GetCMMInfo_proc get_cmm_info = nullptr;
};

// Shared by the whole back end: Open_profiles, the creation, the deletion and icm_translate_entry
// read it. Its pointers are null until bind_icm_entries finds all of them, so code that calls
// through it must run after a successful cmm_icm_load.
Icm_entries icm_entries;
// Set only once icm_entries is complete. A failed load leaves it false, so the next call tries the
// module again.
bool icm_bound = false;
String_desc last_message{dsc_type_w};
std::uint32_t selected_cmm = 0;

// Limits the caller's profiles and also the final chain: Lab is added only to one or two profiles,
// so one becomes two, two become at most three, and three stay three.
constexpr std::int32_t max_chain = 3;

bool bind_icm_entries(win::HMODULE module)
{
    // Filled locally first, so a module lacking one entry leaves icm_entries as it was rather than
    // half replaced.
    Icm_entries found;
    const bool all = icc_bind_entry(module, "OpenColorProfileW", found.open_profile) &&
                     icc_bind_entry(module, "IsColorProfileValid", found.is_profile_valid) &&
                     icc_bind_entry(module, "GetColorProfileHeader", found.get_profile_header) &&
                     icc_bind_entry(module, "CreateMultiProfileTransform", found.create_transform) &&
                     icc_bind_entry(module, "CloseColorProfile", found.close_profile) &&
                     icc_bind_entry(module, "DeleteColorTransform", found.delete_transform) &&
                     icc_bind_entry(module, "TranslateColors", found.translate_colors) &&
                     icc_bind_entry(module, "SelectCMM", found.select_cmm) &&
                     icc_bind_entry(module, "GetCMMInfo", found.get_cmm_info);
    if (all) {
        icm_entries = found;
    }
    return all;
}

// The profile handles a creation opened, closed on every way out: the transform keeps what it needs.
class Open_profiles {
public:
    Open_profiles() = default;
    ~Open_profiles()
    {
        for (const win::HPROFILE profile : handles_) {
            icm_entries.close_profile(profile);
        }
    }
    Open_profiles(const Open_profiles&) = delete;
    Open_profiles& operator=(const Open_profiles&) = delete;

    // Opens the profile for reading and checks it; null when either fails.
    win::HPROFILE open(const win::PROFILE& profile)
    {
        const win::HPROFILE handle =
            icm_entries.open_profile(&profile, win::PROFILE_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING);
        if (handle == nullptr) {
            return nullptr;
        }
        // Recorded before the validity check, so a profile that opens but proves invalid is still
        // closed by the destructor.
        handles_.push_back(handle);
        win::BOOL valid = win::FALSE;
        // Two answers count here: the call itself must succeed and the flag it fills must be true.
        return icm_entries.is_profile_valid(handle, &valid) && valid ? handle : nullptr;
    }

private:
    std::vector<win::HPROFILE> handles_;
};

// The profile of a reference as the colour system takes it: its block's image, else its file name.
// The name's text must stay alive while the profile is opened.
win::PROFILE system_profile(const Profile_ref& reference, String_desc& name)
{
    // The PROFILE only points at the block's image, so the reference must keep its block while the
    // profile is opened.
    if (const auto& block = reference.block()) {
        return win::PROFILE{win::PROFILE_MEMBUFFER, block->data(), block->size()};
    }
    dsc_assign_w(&name, &reference.name());
    const auto units = static_cast<win::DWORD>(dsc_length_w(&name));
    // The size is in bytes, not units: a name of 10 units gives 20.
    return win::PROFILE{win::PROFILE_FILENAME, dsc_cstr_w(&name), units * static_cast<win::DWORD>(sizeof(char16_t))};
}

// The intent of profile i: its own, else the one or two before it, else its header's.
std::int16_t profile_intent(const std::int16_t* intents, std::int32_t i, const win::PROFILEHEADER& header)
{
    // With intents {1, -1, -1}, profile 2 skips its own entry and that of profile 1 and takes the
    // 1 of profile 0. The test back <= i keeps the index from going below the array for the first
    // two profiles.
    for (std::int32_t back = 0; back <= 2 && back <= i; ++back) {
        if (intents[i - back] != -1) {
            return intents[i - back];
        }
    }
    // Reached only when every entry looked at is -1. The header's 32-bit value is narrowed, so one
    // such as 0xFFFF turns negative and makes the creation refuse.
    return static_cast<std::int16_t>(header.phRenderingIntent);
}

}  // namespace

win::TranslateColors_proc icm_translate_entry() noexcept
{
    return icm_entries.translate_colors;
}

const String_desc& icm_last_message() noexcept
{
    return last_message;
}

void cmm_icm_reset_for_tests()
{
    // Also nulls the entries, so a transform made before the reset can no longer be handed back to
    // the system; cmm_icm_delete_transform checks icm_bound for that reason.
    icm_entries = {};
    icm_bound = false;
    dsc_clear_w(&last_message);
    selected_cmm = 0;
}

int cmm_icm_load(std::uint32_t signature, std::uint32_t* selected)
{
    if (!icm_bound) {
        const win::HMODULE module = icc_load_system_module(u"mscms.dll");
        if (module == nullptr) {
            dsc_assign_cstr_w(&last_message, u"Failed to load mscms.dll - no ICC");
            return 0;
        }
        if (!bind_icm_entries(module)) {
            dsc_assign_cstr_w(&last_message, u"Failed to retrieve mscms.dll entry points - no ICC");
            return 0;
        }
        icm_bound = true;
    }
    if (selected != nullptr) {
        *selected = signature;
    }
    // Zero asks for no particular CMM: SelectCMM is not called, and *selected already holds 0.
    if (signature == 0) {
        return 1;
    }
    std::uint32_t chosen = signature;
    // The Adobe CMM serves only when its module is in the process, whatever the system says.
    if (!icm_entries.select_cmm(signature) ||
        (signature == cmm_signature_adobe && win::GetModuleHandleW(u"AdobeCMM.dll") == nullptr)) {
        // Only a note: the answer stays 1, since the system is bound and transforms can still be
        // made.
        dsc_assign_cstr_w(&last_message, u"Requested CMM not available - use system default");
        chosen = 0;
    }
    selected_cmm = chosen;
    if (selected != nullptr) {
        *selected = chosen;
    }
    return 1;
}

// Opens the profiles, takes the end spaces and the intents from arguments and headers, adds a Lab
// profile where the chain needs one, and wraps the system's transform in a new Icm_transform. Once
// `transform` itself is given, a refusal leaves *transform null.
std::uint16_t cmm_icm_create_transform(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
                                       const Profile_ref* const* profiles, const std::int16_t* intents,
                                       std::uint32_t options, void** transform, const void* /*context*/,
                                       std::uint32_t signature)
{
    if (transform == nullptr) {
        return cmm_answer_refused;
    }
    *transform = nullptr;
    if (!icm_bound && cmm_icm_load(signature, nullptr) == 0) {
        return cmm_answer_refused;
    }
    // A count of 0 passes with null arrays; it is refused further down, where the chain turns out
    // empty.
    if (count < 0 || count > max_chain || (count > 0 && (profiles == nullptr || intents == nullptr))) {
        return cmm_answer_refused;
    }
    // Declared ahead of the first open so that each return below, the successful one included,
    // closes the handles. They must stay open until create_transform has run.
    Open_profiles opened;
    win::HPROFILE lab = nullptr;
    // One profile has no partner to convert to or from, so Lab supplies the other end; two
    // profiles get Lab in front only when the input is Lab. Otherwise `lab` stays null, which the
    // chain building tests.
    if (count == 1 || (count == 2 && input_space != 0)) {
        const auto image = lcms_lab_profile_image();
        lab = opened.open(win::PROFILE{win::PROFILE_MEMBUFFER, image.data(), static_cast<win::DWORD>(image.size())});
        if (lab == nullptr) {
            return cmm_answer_refused;
        }
    }
    std::array<win::HPROFILE, max_chain> handles{};
    std::array<win::DWORD, max_chain> profile_intents{};
    std::uint32_t source_space = 0;
    std::uint32_t destination_space = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (profiles[i] == nullptr) {
            return cmm_answer_refused;
        }
        String_desc name{dsc_type_w};
        const auto index = static_cast<std::size_t>(i);
        handles.at(index) = opened.open(system_profile(*profiles[i], name));
        win::PROFILEHEADER header{};
        if (handles.at(index) == nullptr || !icm_entries.get_profile_header(handles.at(index), &header)) {
            return cmm_answer_refused;
        }
        // A non-zero input_space means Lab whatever its value; zero takes the profile's own data
        // space. The output side follows the same rule with the last profile, and for a count of 1
        // both tests hit the same profile.
        if (i == 0) {
            source_space = input_space != 0 ? icc_space_lab : header.phDataColorSpace;
        }
        if (i == count - 1) {
            destination_space = output_space != 0 ? icc_space_lab : header.phDataColorSpace;
        }
        const std::int16_t intent = profile_intent(intents, i, header);
        // profile_intent skips only -1, so another negative entry, such as -2, arrives here and is
        // refused before the cast to an unsigned word.
        if (intent < 0) {
            return cmm_answer_refused;
        }
        profile_intents.at(index) = static_cast<win::DWORD>(intent);
    }
    // The Lab side of a one-profile transform, or the Lab input of a proof chain, with the first
    // profile's intent.
    std::vector<win::HPROFILE> chain(handles.begin(), handles.begin() + count);
    std::vector<win::DWORD> chain_intents(profile_intents.begin(), profile_intents.begin() + count);
    // One RGB profile with input_space 0 gives RGB, Lab; with input_space set, the source is Lab
    // and the chain is Lab, RGB. Two profiles A, B with Lab input and intents {1, 0} become Lab,
    // A, B with {1, 1, 0}. Both vectors grow together because the system gets one intent per
    // profile.
    if (count == 1 && source_space != icc_space_lab) {
        chain.push_back(lab);
        chain_intents.push_back(chain_intents.front());
    } else if (lab != nullptr) {
        chain.insert(chain.begin(), lab);
        chain_intents.insert(chain_intents.begin(), chain_intents.front());
    }
    const Icm_packer packer = icm_choose_packer(source_space, destination_space, (options & cmm_option_16bit) != 0);
    const auto in_kind = icm_record_kind(source_space);
    const auto out_kind = icm_record_kind(destination_space);
    // Checked before the system is asked, so a refusal here has no system transform to delete.
    if (packer == nullptr || !in_kind || !out_kind || chain.empty()) {
        return cmm_answer_refused;
    }
    const win::HTRANSFORM made = icm_entries.create_transform(
        chain.data(), static_cast<win::DWORD>(chain.size()), chain_intents.data(),
        static_cast<win::DWORD>(chain_intents.size()), win::BEST_MODE, win::INDEX_DONT_CARE);
    if (made == nullptr) {
        return cmm_answer_refused;
    }
    static_cast<void>(icm_entries.get_cmm_info(made, win::CMM_IDENT));
    auto* record = new (std::nothrow) Icm_transform;
    if (record == nullptr) {
        // Without a record nobody would hold the handle, so it is deleted at once.
        icm_entries.delete_transform(made);
        return cmm_answer_refused;
    }
    record->transform = made;
    record->source_space = source_space;
    record->destination_space = destination_space;
    // The width comes from the same option bit that chose the packer, so the two agree.
    record->sample_bytes = (options & cmm_option_16bit) != 0 ? 2 : 1;
    record->in_channels = in_kind->channels;
    record->out_channels = out_kind->channels;
    record->in_color_type = static_cast<std::int32_t>(in_kind->type);
    record->out_color_type = static_cast<std::int32_t>(out_kind->type);
    record->packer = packer;
    *transform = record;
    return cmm_answer_ok;
}

std::uint16_t cmm_icm_translate(void* transform, std::int32_t count, const void* input, void* output,
                                std::int16_t input_gap, std::int16_t output_gap, std::int16_t /*param*/,
                                std::int32_t /*reserved*/)
{
    if (transform == nullptr) {
        return cmm_answer_refused;
    }
    const auto& record = *static_cast<const Icm_transform*>(transform);
    // Answers success with the output left unwritten. The creation above never stores a null
    // packer.
    if (record.packer == nullptr) {
        return cmm_answer_ok;
    }
    return record.packer(record, count, input, output, input_gap, output_gap);
}

std::uint16_t cmm_icm_delete_transform(void* transform)
{
    if (transform == nullptr) {
        return cmm_answer_ok;
    }
    auto* record = static_cast<Icm_transform*>(transform);
    // After a reset the delete entry is null, so only the record is freed then.
    if (record->transform != nullptr && icm_bound) {
        icm_entries.delete_transform(record->transform);
    }
    delete record;
    return cmm_answer_ok;
}

bool cmm_icm_register() noexcept
{
    // Static because the dispatch is given its address, which has to stay valid after this
    // function returns.
    static const Cmm_backend backend{
        .bind = [](std::uint32_t signature, std::uint32_t* selected) -> Cond_value {
            // Turns the load's 1 or 0 into the dispatch's condition value. An unavailable CMM
            // still counts as bound, with *selected telling the caller that the default serves.
            return cmm_icm_load(signature, selected) != 0 ? cond_normal : 0;
        },
        .entries =
            Cmm_entries{
                .create_transform = cmm_icm_create_transform,
                .translate_colors = cmm_icm_translate,
                .delete_transform = cmm_icm_delete_transform,
            },
    };
    return cmm_register_icm_backend(&backend);
}
