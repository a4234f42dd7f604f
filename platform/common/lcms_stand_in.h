// What the stand-in libraries that run on Little CMS ("mscms.dll", "LOGOSYNC.DLL") share: owners of
// Little CMS handles, a context of their own whose storage comes from lcms_storage.h, and a table that
// vouches for the handles they give out. Header-only: each stand-in is a module of its own and links
// nothing of the others.
#ifndef LUMORA_PLATFORM_COMMON_LCMS_STAND_IN_H
#define LUMORA_PLATFORM_COMMON_LCMS_STAND_IN_H

// The stand-ins' headers come before Little CMS's, whose TRUE and FALSE macros would otherwise break
// the constants of those names.
#include "win/files.h"
#include "win/types.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/common/lcms_storage.h"

namespace stand_in {

struct Lcms_profile_closer {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Lcms_profile = std::unique_ptr<void, Lcms_profile_closer>;

struct Lcms_transform_deleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Lcms_transform = std::unique_ptr<void, Lcms_transform_deleter>;

// A Little CMS context without anyone else's plug-ins, whose storage and mutexes come from
// lcms_storage.h and whose errors are kept quiet: they reach callers as the stand-in's answers. Made on
// first use, for the life of the process; one per module, as each module has its own copy of this
// function. Null while it cannot be made (the next call tries again): a caller then fails, rather than
// run in Little CMS's global context.
inline cmsContext lcms_context()
{
    static std::mutex making;
    static cmsContext context = nullptr;
    const std::lock_guard guard(making);
    if (context == nullptr) {
        context = lcms_storage::make_context(nullptr);
        if (context != nullptr) {
            cmsSetLogErrorHandlerTHR(context, [](cmsContext, cmsUInt32Number, const char*) {});
        }
    }
    return context;
}

// Runs `make`, a Little CMS call that makes an object for `Owner` to hold, and keeps the object only
// when the context exists and no storage was refused while it was made (lcms_storage.h); otherwise the
// owner is empty.
template <class Owner, class Make>
Owner lcms_made_whole(Make&& make)
{
    if (lcms_context() == nullptr) {
        return Owner();
    }
    const lcms_storage::Watch storage;
    Owner made(make(lcms_context()));
    if (storage.refused()) {
        made.reset();
    }
    return made;
}

// A profile file larger than this is refused rather than read whole.
inline constexpr std::uint32_t max_profile_file_bytes = std::uint32_t{256} << 20;

// The whole file through the file services, so that Windows paths map as everywhere else. False with
// the last error set when it cannot be read, or holds more than max_profile_file_bytes.
inline bool read_profile_file(const std::u16string& path, std::vector<std::uint8_t>& out)
{
    const win::HANDLE file = win::CreateFileW(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                              win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    win::DWORD high = 0;
    const win::DWORD size = win::GetFileSize(file, &high);
    bool done = false;
    if (size != win::INVALID_FILE_SIZE && high == 0 && size <= max_profile_file_bytes) {
        std::vector<std::uint8_t> bytes(size);
        win::DWORD read = 0;
        done = win::ReadFile(file, bytes.data(), size, &read, nullptr) != 0 && read == size;
        if (done) {
            out = std::move(bytes);
        }
    } else {
        win::SetLastError(win::ERROR_FILE_INVALID);
    }
    win::CloseHandle(file);
    return done;
}

// The stages Little CMS goes through for a chain of profiles and the intents of its steps, staged the
// way Little CMS makes its own soft proof. Step i leads from profile i to profile i + 1, so a chain of
// n profiles has n - 1 steps (a lone device link still takes the first intent); a list of fewer
// intents repeats its last one. A device profile between the ends is a proof the colours pass through:
// they go into its device space with the intent of the step that reaches it and come out of it
// relative colorimetric, so that the next step alone decides whether the proof's paper shows
// (absolute colorimetric) or not (relative). Such a profile stands twice; links and abstract profiles
// map from one space to the other and stand once, with the intent of the step that reaches them.
struct Lcms_stages {
    std::vector<cmsHPROFILE> profiles;  // borrowed
    std::vector<cmsUInt32Number> intents;
};

inline Lcms_stages lcms_stages(const std::vector<cmsHPROFILE>& profiles,
                               const std::vector<cmsUInt32Number>& step_intents)
{
    Lcms_stages stages;
    if (step_intents.empty()) {
        return stages;
    }
    const auto step = [&](std::size_t i) { return step_intents[std::min(i, step_intents.size() - 1)]; };
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        stages.profiles.push_back(profiles[i]);
        stages.intents.push_back(step(i == 0 ? 0 : i - 1));
        const cmsProfileClassSignature kind = cmsGetDeviceClass(profiles[i]);
        if (i > 0 && i + 1 < profiles.size() && kind != cmsSigLinkClass && kind != cmsSigAbstractClass) {
            stages.profiles.push_back(profiles[i]);
            stages.intents.push_back(INTENT_RELATIVE_COLORIMETRIC);
        }
    }
    return stages;
}

// The objects behind live handles. A handle is the object's address, accepted only while listed, so
// a stale or made-up handle is refused instead of followed.
template <class Object, class Handle>
class Handle_table {
public:
    Handle add(std::unique_ptr<Object> object)
    {
        const auto handle = reinterpret_cast<Handle>(object.get());
        std::lock_guard guard(lock_);
        live_.emplace(handle, std::move(object));
        return handle;
    }
    // Borrowed while the handle stays open; callers use a handle on one thread.
    Object* find(Handle handle)
    {
        std::lock_guard guard(lock_);
        const auto found = live_.find(handle);
        return found == live_.end() ? nullptr : found->second.get();
    }
    // The object is destroyed outside the lock.
    bool remove(Handle handle)
    {
        std::unique_ptr<Object> gone;
        std::lock_guard guard(lock_);
        const auto found = live_.find(handle);
        if (found == live_.end()) {
            return false;
        }
        gone = std::move(found->second);
        live_.erase(found);
        return true;
    }

private:
    std::mutex lock_;
    std::map<Handle, std::unique_ptr<Object>> live_;
};

}  // namespace stand_in

#endif  // LUMORA_PLATFORM_COMMON_LCMS_STAND_IN_H
