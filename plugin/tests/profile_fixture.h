// Profile blocks over fixture profiles, and what the gamut match answers, for the gamut and monitor
// tests.
#ifndef LUMORA_PLUGIN_TESTS_PROFILE_FIXTURE_H
#define LUMORA_PLUGIN_TESTS_PROFILE_FIXTURE_H

#include "color/icc/profile_block.h"
#include "plugin/proof_gamut.h"
#include "tests/fixtures/proof_builder/proof_builder.h"

// A block read from the profile's bytes, without a name.
inline Profile_block_ptr block_of(const proof_fixture::Bytes& bytes)
{
    return Profile_block::from_memory(bytes, nullptr);
}

// What the gamut match answered (proof_match_profiles, or its form that keeps the monitor side).
struct Match {
    Cond_value status = 0;
    double ratio = -1.0;
    float largest = -1.0F;
    int grid = proof_grid_request;
};

#endif  // LUMORA_PLUGIN_TESTS_PROFILE_FIXTURE_H
