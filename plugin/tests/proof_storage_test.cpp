// The proof check when storage runs out. Each allocation an evaluation or a report makes (the viewer's
// PDF library's, the plug-in's, the colour library's and Little CMS's) is refused in turn, and what the
// plug-in then says of the proof must be what it says with storage to spare, or that it could not say
// it: never a verdict from a value it did not read or a difference it did not compute.
//
// This test program replaces the global allocator with one that can be told to refuse the n-th
// allocation of the thread that asks, and its retry; Little CMS's requests count along. It also
// refuses the requests of one size that a test arms on any thread (sized_refusal.h).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>
#include <ostream>
#include <string>

#include "plugin/proof_status.h"
#include "plugin/report_status.h"
#include "plugin/tests/proof_fixture.h"
#include "plugin/tests/sized_refusal.h"
#include "platform/common/lcms_storage.h"
#include "tests/support/leak_check_pause.h"
#include "tests/support/replaced_allocator.h"
#include "tests/support/wide_path.h"
#include "win/modules.h"

namespace proof_storage_test {

// Allocations counted since the failing one was armed, and the one that fails (0: none).
thread_local std::int64_t allocations_counted = 0;
thread_local std::int64_t failing_allocation = 0;

// The failing allocation and the one after it: the viewer's reserve serves a lone refusal (the request
// is tried again and succeeds), so storage that stays short is a request refused with its retry.
bool refuse_this_one() noexcept
{
    if (failing_allocation <= 0) return false;
    const std::int64_t counted = ++allocations_counted;
    return counted == failing_allocation || counted == failing_allocation + 1;
}

}  // namespace proof_storage_test

namespace sized_refusal {

namespace {
std::atomic<std::size_t> refused_size{0};
std::atomic<int> refusals_left{0};
}  // namespace

void arm(std::size_t size, int count) noexcept
{
    refusals_left.store(0);
    refused_size.store(size);
    refusals_left.store(count);
}

int left() noexcept
{
    return refusals_left.load();
}

bool refuse(std::size_t size) noexcept
{
    if (size != refused_size.load(std::memory_order_relaxed)) return false;
    int left = refusals_left.load();
    while (left > 0) {
        if (refusals_left.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
}

}  // namespace sized_refusal

void* test_allocator::allocate(std::size_t size)
{
    if (proof_storage_test::refuse_this_one() || sized_refusal::refuse(size)) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

namespace proof_storage_test {

constexpr lcms_storage::Heap counted_heap{
    [](std::size_t size) noexcept { return refuse_this_one() ? nullptr : std::malloc(size); },
    [](void* block, std::size_t size) noexcept { return refuse_this_one() ? nullptr : std::realloc(block, size); },
};

// While it lives, the n-th allocation of this thread fails, with the one after it.
class Failing_allocation {
public:
    explicit Failing_allocation(std::int64_t n) noexcept
    {
        allocations_counted = 0;
        failing_allocation = n;
        lcms_storage::heap() = counted_heap;
    }
    ~Failing_allocation()
    {
        failing_allocation = 0;
        lcms_storage::heap() = lcms_storage::c_heap;
    }
    Failing_allocation(const Failing_allocation&) = delete;
    Failing_allocation& operator=(const Failing_allocation&) = delete;
    // Whether the work came as far as the failing allocation.
    bool reached() const noexcept { return allocations_counted >= failing_allocation; }
};

// A sweep that gets this far never ends.
constexpr std::int64_t most_allocations = 100000;
// An evaluation makes a few thousand allocations, and each round opens the proof anew: the sweep takes
// every 13th (scripts/alloc_sweep.py refuses them all, in the whole viewer).
constexpr std::int64_t evaluation_stride = 13;

class Storage : public Proof_test {
protected:
    void SetUp() override
    {
        Proof_test::SetUp();
        use_display(proof_fixture::with_creation_time(proof_fixture::display_profile(), std::time(nullptr)));
        // The profiles match in full; the largest difference (0.47) is above this proof's tolerance.
        // A tolerance not read would be the default 12, and the proof would pass.
        proof_fixture::Proof proof = proof_fixture::standard_proof(print_profile());
        proof_fixture::set_entry(&proof, "Vrk_Lumora_MaxDeltaE", "0.3");
        proof_fixture::set_entry(&proof, "Vrk_Lumora_MinimumGamut", "95");
        path = (folder / "failing.pdf").string();
        proof_fixture::write_proof(proof, path);
    }

    host_abi::Doc open_again()
    {
        EXPECT_TRUE(viewer.open(path)) << err.str();
        return doc(host::state().views.size() - 1);
    }

    void close(Proof_status* status, host_abi::Doc document)
    {
        status->doc_closing(document);
        EXPECT_TRUE(viewer.close());
    }

    std::string path;
};

// What a run said of the proof.
struct Said {
    std::int32_t state = -1;
    std::int16_t valid = 0;
    std::int32_t gamut_match = 0;
    float max_difference = 0.0F;
    bool unmeasured = false;
    float tolerance = 0.0F;
    std::int32_t minimum_gamut = 0;

    bool operator==(const Said&) const = default;
};

void PrintTo(const Said& s, std::ostream* out)
{
    *out << "state " << s.state << ", valid " << s.valid << ", match " << s.gamut_match << " % of " << s.minimum_gamut
         << ", dE " << s.max_difference << (s.unmeasured ? " (not measured)" : "") << " of " << s.tolerance;
}

Said said(const Proof_status& status, host_abi::Doc document, std::int32_t state)
{
    const Proof_record* record = proof_find_record(&status, document);
    if (record == nullptr) {
        return {};
    }
    return {state,
            record->valid,
            record->gamut_match,
            record->max_difference,
            record->difference_unmeasured,
            record->tolerance,
            record->minimum_gamut};
}

TEST_F(Storage, AnEvaluationSaysWhatItSaysWithStorageToSpareOrThatItCouldNotMeasure)
{
    Said spared;
    {
        Proof_status status;
        host_abi::Doc document = open_again();
        spared = said(status, document, proof_evaluate_document(&status, document));
        close(&status, document);
    }
    ASSERT_EQ(spared.state, proof_state_attention);
    ASSERT_EQ(spared.valid, 1);
    ASSERT_FALSE(spared.unmeasured);
    ASSERT_EQ(spared.tolerance, 0.3F);

    std::int64_t raised = 0;
    std::int64_t unmeasured = 0;
    std::int64_t n = 1;
    for (; n < most_allocations; n += evaluation_stride) {
        Proof_status status;
        host_abi::Doc document = open_again();
        bool threw = false;
        std::int32_t state = -1;
        bool reached = false;
        {
            // The PDF library keeps some of what it had made when an allocation fails under it.
            const Leak_check_pause leaks;
            const Failing_allocation failing(n);
            try {
                state = proof_evaluate_document(&status, document);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            reached = failing.reached();
        }
        if (threw) {
            // Nothing is kept of a read that ran out. The document is not judged again while it is
            // open, unless the read never came to it.
            ++raised;
            EXPECT_EQ(proof_find_record(&status, document), nullptr) << n;
            try {
                const std::int32_t again = proof_evaluate_document(&status, document);
                EXPECT_EQ(said(status, document, again), spared) << "allocation " << n << " refused, then none";
            } catch (const std::bad_alloc&) {
                EXPECT_EQ(proof_find_record(&status, document), nullptr) << n;
            }
        } else {
            const Said this_run = said(status, document, state);
            if (this_run.unmeasured && !spared.unmeasured) {
                ++unmeasured;
                EXPECT_EQ(this_run.state, proof_state_attention) << n;
                EXPECT_EQ(this_run.valid, 1) << n;
                EXPECT_EQ(this_run.gamut_match, 0) << n;
                EXPECT_EQ(this_run.tolerance, spared.tolerance) << n;
            } else {
                EXPECT_EQ(this_run, spared) << "allocation " << n << " refused";
            }
        }
        close(&status, document);
        if (!reached) {
            break;
        }
    }
    ASSERT_LT(n, most_allocations);
    // Both ways of saying so were taken: the read and the measurement each ran out somewhere.
    EXPECT_GT(raised, 0);
    EXPECT_GT(unmeasured, 0);
}

// A report put together while storage ran out is not shown at all: the command fails instead. In
// English and in German, every report shown is the one shown with storage to spare.
TEST_F(Storage, AReportIsShownWholeOrNotAtAll)
{
    const std::string german_path = LUMORA_GERMAN_MODULE;
    win::HMODULE german = win::LoadLibraryW(text_test::wide_path(german_path).c_str());
    ASSERT_NE(german, nullptr);
    for (const win::HMODULE language : {win::HMODULE{nullptr}, german}) {
        res_set_module(language);
        Proof_status status;
        host_abi::Doc document = open_again();
        ASSERT_EQ(proof_evaluate_document(&status, document), proof_state_attention);
        out.str("");
        report_show(&status);
        const std::string spared = out.str();
        ASSERT_NE(
            spared.find(language == nullptr ? "Max. dE is 0.47 (the tolerance" : "Max. dE ist 0.47 (der Grenzwert"),
            std::string::npos)
            << spared;

        std::int64_t n = 1;
        for (; n < most_allocations; ++n) {
            out.str("");
            bool reached = false;
            bool threw = false;
            {
                const Leak_check_pause leaks;
                const Failing_allocation failing(n);
                try {
                    report_show(&status);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                reached = failing.reached();
            }
            if (threw) {
                // The plug-in shows nothing; the viewer may have begun to show the whole report it was
                // given when storage ran out in its own alert.
                EXPECT_EQ(spared.substr(0, out.str().size()), out.str()) << n;
            } else {
                EXPECT_EQ(out.str(), spared) << "allocation " << n << " refused";
            }
            if (!reached) {
                break;
            }
        }
        ASSERT_LT(n, most_allocations);
        close(&status, document);
    }
    res_set_module(nullptr);
    win::FreeLibrary(german);
}

}  // namespace proof_storage_test
