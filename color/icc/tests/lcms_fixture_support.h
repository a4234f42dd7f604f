// What the profile fixture builders share: owners of the Little CMS objects they build, a check that
// stops a builder at the first failed Little CMS call (naming the step), and a built profile's bytes.
#ifndef LUMORA_COLOR_ICC_TESTS_LCMS_FIXTURE_SUPPORT_H
#define LUMORA_COLOR_ICC_TESTS_LCMS_FIXTURE_SUPPORT_H

#include <lcms2.h>

#include <memory>
#include <stdexcept>

#include "color/icc/tests/icc_fixtures.h"

struct Fixture_profile_closer {
    void operator()(void* profile) const noexcept { cmsCloseProfile(profile); }
};
using Fixture_profile = std::unique_ptr<void, Fixture_profile_closer>;

struct Fixture_mlu_freer {
    void operator()(cmsMLU* mlu) const noexcept { cmsMLUfree(mlu); }
};

struct Fixture_pipeline_freer {
    void operator()(cmsPipeline* pipeline) const noexcept { cmsPipelineFree(pipeline); }
};
using Fixture_pipeline = std::unique_ptr<cmsPipeline, Fixture_pipeline_freer>;

// Throws std::runtime_error(what) when a building step failed.
inline void fixture_check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// The profile as Little CMS saves it.
inline Bytes fixture_profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    fixture_check(cmsSaveProfileToMem(profile, nullptr, &size) != 0, "size");
    Bytes image(size);
    fixture_check(cmsSaveProfileToMem(profile, image.data(), &size) != 0, "save");
    image.resize(size);
    return image;
}

#endif  // LUMORA_COLOR_ICC_TESTS_LCMS_FIXTURE_SUPPORT_H
