// The whole proof check as a user runs it, `lumora-host status PROOF` (load the plug-in, open the
// proof, evaluate it, report), against plain programs doing the same work:
//
//   BM_proof_check/G  lumora-host status on a proof whose print profile has a G-point grid, beside
//                     bare_proof_walk (Little CMS alone: both profiles, the three transforms, the
//                     walk). G = 9: Debian's ghostscript CMYK profile; 17: that profile resampled
//                     to 17 points by Little CMS in the set-up; 33: ghostscript's PostScript CMYK
//                     profile, which has no 'A2B1' table, so the check walks 33 points.
//   BM_startup/K      lumora-host running an empty script, beside bare_pdf_start (a program that
//                     links only the PDF library). K = 1: the plug-in passed its trial load before
//                     and is not tried again (as in every run after the first); 0: no pass can be
//                     kept (the record's folder cannot be made), so each start tries it in a child
//                     process first.
//   BM_large_proof/M  lumora-host status on the 9-point proof carrying M MB more of image data (an
//                     uncompressed image on its page), beside the same check of the proof without it:
//                     the ratios say what the document's size costs the check, which reads only what
//                     it needs of the file (M = 60, 300).
//   BM_large_proof_rebuilt/M  the same check of that proof with its cross-reference table spoilt (the
//                     PDF library rebuilds it, and the viewer walks the whole file to judge the
//                     rebuilt table), beside the check of the whole proof: what a repair costs.
//
// The proof checks run with the pass kept, as a user's do. Each iteration runs both programs as
// fresh processes, in alternating order (paired runs on a shared machine). The reported time is ours;
// the counters give the medians of both sides' wall and processor times (the trial load's child
// counted in ours) and their ratios, both peak resident sizes and their ratio, and the page faults. The gamut match and the
// largest difference that the report shows must equal the bare program's: the benchmark stops when
// they differ. Needs Debian's libgs-common (the ghostscript profiles) and colord's sRGB profile.
// With LUMORA_BENCH_KEEP set, the temporary folder with the profiles and proofs is kept (and named
// on standard error), for running the same commands under a profiler.
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_host_session.h"
#include "bench/bench_process.h"
#include "tests/fixtures/proof_builder/proof_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* debian_cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";  // 9 points
constexpr const char* debian_ps_cmyk = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";    // no 'A2B1'
constexpr const char* debian_display = "/usr/share/color/icc/colord/sRGB.icc";
constexpr int resampled_grid = 17;

Bytes read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return in ? Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : Bytes();
}

void write_file(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- The 17-point print profile, resampled from Debian's CMYK profile by Little CMS.

struct Sampler_transform {
    cmsHTRANSFORM transform;
};

cmsInt32Number sample(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    cmsDoTransform(static_cast<Sampler_transform*>(cargo)->transform, in, out, 1);
    return 1;
}

// A pipeline of identity curves, a table of `grid` points sampled through the transform, and
// identity curves: the layout a version 4 lutAtoB or lutBtoA tag stores.
cmsPipeline* sampled_pipeline(cmsHTRANSFORM transform, cmsUInt32Number in, cmsUInt32Number out, int grid)
{
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, in, out);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(grid), in, out, nullptr);
    Sampler_transform cargo{transform};
    cmsStageSampleCLut16bit(table, sample, &cargo, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, in, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, out, nullptr));
    return pipeline;
}

Bytes resampled_profile(const char* source_path, int grid)
{
    cmsHPROFILE source = cmsOpenProfileFromFile(source_path, "r");
    if (source == nullptr) {
        return {};
    }
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE made = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(made, 4.3);
    cmsSetDeviceClass(made, cmsSigOutputClass);
    cmsSetColorSpace(made, cmsSigCmykData);
    cmsSetPCS(made, cmsSigLabData);
    if (void* white = cmsReadTag(source, cmsSigMediaWhitePointTag)) {
        cmsWriteTag(made, cmsSigMediaWhitePointTag, white);
    }
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Resampled CMYK (17 points)");
    cmsWriteTag(made, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    const cmsTagSignature a2b[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag};
    const cmsTagSignature b2a[] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag};
    for (cmsUInt32Number intent = 0; intent < 3; ++intent) {
        cmsHTRANSFORM forward = cmsCreateTransform(source, TYPE_CMYK_16, lab, TYPE_Lab_16, intent, cmsFLAGS_NOCACHE);
        cmsHTRANSFORM backward = cmsCreateTransform(lab, TYPE_Lab_16, source, TYPE_CMYK_16, intent, cmsFLAGS_NOCACHE);
        cmsPipeline* to_lab = sampled_pipeline(forward, 4, 3, grid);
        cmsPipeline* from_lab = sampled_pipeline(backward, 3, 4, grid);
        cmsWriteTag(made, a2b[intent], to_lab);
        cmsWriteTag(made, b2a[intent], from_lab);
        cmsPipelineFree(to_lab);
        cmsPipelineFree(from_lab);
        cmsDeleteTransform(forward);
        cmsDeleteTransform(backward);
    }
    cmsUInt32Number size = 0;
    Bytes bytes;
    if (cmsSaveProfileToMem(made, nullptr, &size) != 0) {
        bytes.resize(size);
        cmsSaveProfileToMem(made, bytes.data(), &size);
    }
    cmsCloseProfile(made);
    cmsCloseProfile(lab);
    cmsCloseProfile(source);
    return bytes;
}

// ---- The set-up: profiles, proofs and the programs' settings in a temporary folder.

struct Grid_case {
    int grid = 0;
    fs::path profile;
    fs::path proof;
};

struct Setup {
    Host_session_folder host;
    fs::path display;
    std::vector<Grid_case> cases;
    std::string problem;  // why the set-up failed; empty when it did not
};

void add_case(Setup& s, int grid, const Bytes& profile)
{
    Grid_case c;
    c.grid = grid;
    c.profile = s.host.folder / ("print_" + std::to_string(grid) + ".icc");
    c.proof = s.host.folder / ("proof_" + std::to_string(grid) + ".pdf");
    write_file(c.profile, profile);
    proof_fixture::Proof proof = proof_fixture::standard_proof(profile);
    // A validity no profile outlives: the monitor state is "usable" whatever the display profile's date.
    proof_fixture::set_entry(&proof, "Vrk_Lumora_ValidTime", "434753");
    proof_fixture::write_proof(proof, c.proof.string());
    s.cases.push_back(c);
}

Setup& setup()
{
    static Setup s = [] {
        Setup made;
        bench_host_session_setup(made.host, "lumora_bench_proof");
        if (!made.host.problem.empty()) {
            made.problem = made.host.problem;
            return made;
        }
        const Bytes cmyk = read_file(debian_cmyk);
        const Bytes ps_cmyk = read_file(debian_ps_cmyk);
        const Bytes resampled = resampled_profile(debian_cmyk, resampled_grid);
        if (cmyk.empty() || ps_cmyk.empty() || resampled.empty()) {
            made.problem = "the ghostscript profiles are missing (Debian package libgs-common)";
            return made;
        }
        made.display = debian_display;
        if (read_file(made.display).empty()) {
            made.display = made.host.folder / "display.icc";
            write_file(made.display, proof_fixture::display_profile());
        }
        add_case(made, 9, cmyk);
        add_case(made, resampled_grid, resampled);
        add_case(made, 33, ps_cmyk);
        return made;
    }();
    return s;
}

// The 9-point proof with `megabytes` MB of incompressible image data on its page, made once.
fs::path large_proof(const Setup& s, int megabytes)
{
    static std::map<int, fs::path> made;
    if (auto found = made.find(megabytes); found != made.end()) {
        return found->second;
    }
    const fs::path path = s.host.folder / ("proof_9_" + std::to_string(megabytes) + "MB.pdf");
    QPDF pdf;
    pdf.processFile(s.cases.front().proof.c_str());
    const auto side = static_cast<long long>(std::sqrt(megabytes * 1024.0 * 1024.0 / 3.0));
    std::string samples(static_cast<std::size_t>(side * side * 3), '\0');
    std::mt19937 random(7);
    for (char& sample : samples) {
        sample = static_cast<char>(random());
    }
    QPDFObjectHandle image = pdf.newStream(samples);
    image.replaceDict(
        QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8 /Width " +
                                std::to_string(side) + " /Height " + std::to_string(side) + " >>"));
    QPDFObjectHandle page = pdf.getAllPages().at(0);
    QPDFObjectHandle images = QPDFObjectHandle::newDictionary();
    images.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", images);
    page.replaceKey("/Resources", resources);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
    made[megabytes] = path;
    return path;
}

// ---- Reading the two sides' answers.

// The text after `label` up to the first character of `stop`; empty when the label is missing.
std::string field_after(const std::string& text, const std::string& label, const std::string& stop)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + label.size();
    return text.substr(from, text.find_first_of(stop, from) - from);
}

struct Answer {
    std::string gamut;
    std::string difference;
};

Answer report_answer(const std::string& report)
{
    return {field_after(report, "profile match is ", "%"), field_after(report, "Max. dE is ", " ")};
}

Answer bare_answer(const std::string& output)
{
    return {field_after(output, "gamut ", " "), field_after(output, "dE ", " \n")};
}

struct Side {
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;
    long peak_kb = 0;
    long faults = 0;

    void add(const Child_run& run)
    {
        seconds.push_back(run.seconds);
        cpu_seconds.push_back(run.cpu_seconds);
        peak_kb = std::max(peak_kb, run.peak_kb);
        faults = std::max(faults, run.minor_faults + run.major_faults);
    }
};

void report(benchmark::State& state, const Side& ours, const Side& bare)
{
    const double ours_median = bench_median(ours.seconds);
    const double bare_median = bench_median(bare.seconds);
    state.counters["ours_ms"] = ours_median * 1e3;
    state.counters["bare_ms"] = bare_median * 1e3;
    state.counters["ratio"] = bare_median > 0.0 ? ours_median / bare_median : 0.0;
    const double ours_cpu = bench_median(ours.cpu_seconds);
    const double bare_cpu = bench_median(bare.cpu_seconds);
    state.counters["ours_cpu_ms"] = ours_cpu * 1e3;
    state.counters["bare_cpu_ms"] = bare_cpu * 1e3;
    state.counters["cpu_ratio"] = bare_cpu > 0.0 ? ours_cpu / bare_cpu : 0.0;
    state.counters["ours_MB"] = static_cast<double>(ours.peak_kb) / 1024.0;
    state.counters["bare_MB"] = static_cast<double>(bare.peak_kb) / 1024.0;
    state.counters["mem_ratio"] =
        bare.peak_kb > 0 ? static_cast<double>(ours.peak_kb) / static_cast<double>(bare.peak_kb) : 0.0;
    state.counters["ours_faults"] = static_cast<double>(ours.faults);
    state.counters["bare_faults"] = static_cast<double>(bare.faults);
}

// Runs both programs once an iteration as fresh processes, in alternating order (paired runs on a
// shared machine), hands each pair to `check`, and reports both sides. The time is ours.
template <class Check>
void run_pairs(benchmark::State& state, const std::vector<std::string>& ours_argv,
               const std::vector<std::string>& other_argv, Check check)
{
    Side our_side;
    Side other_side;
    bool other_first = false;
    for (auto _ : state) {
        Child_run ours;
        Child_run other;
        if (other_first) {
            other = bench_run_checked(other_argv);
            ours = bench_run_checked(ours_argv);
        } else {
            ours = bench_run_checked(ours_argv);
            other = bench_run_checked(other_argv);
        }
        other_first = !other_first;
        check(ours, other);
        state.SetIterationTime(ours.seconds);
        our_side.add(ours);
        other_side.add(other);
    }
    report(state, our_side, other_side);
}

void BM_proof_check(benchmark::State& state)
{
    const Setup& s = setup();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    bench_keep_plugin_pass(s.host, LUMORA_HOST_PATH);
    const int grid = static_cast<int>(state.range(0));
    const Grid_case* c = nullptr;
    for (const Grid_case& candidate : s.cases) {
        c = candidate.grid == grid ? &candidate : c;
    }
    const std::vector<std::string> host = {LUMORA_HOST_PATH, "--display-profile", s.display.string(), "status",
                                           c->proof.string()};
    const std::vector<std::string> bare = {LUMORA_BARE_WALK_PATH, c->profile.string(), s.display.string(),
                                           std::to_string(grid)};
    Answer shown;
    run_pairs(state, host, bare, [&](const Child_run& ours, const Child_run& plain) {
        const Answer a = report_answer(ours.output);
        const Answer b = bare_answer(plain.output);
        if (a.gamut.empty() || a.gamut != b.gamut || a.difference != b.difference) {
            std::fprintf(stderr,
                         "bench_proof_check: grid %d: the report shows gamut '%s' dE '%s', the bare program "
                         "'%s' '%s'\n",
                         grid, a.gamut.c_str(), a.difference.c_str(), b.gamut.c_str(), b.difference.c_str());
            std::exit(1);
        }
        shown = a;
    });
    state.counters["gamut_pct"] = std::atof(shown.gamut.c_str());
    state.counters["largest_dE"] = std::atof(shown.difference.c_str());
}
BENCHMARK(BM_proof_check)->Arg(9)->Arg(17)->Arg(33)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_startup(benchmark::State& state)
{
    const Setup& s = setup();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    const bool kept = state.range(0) == 1;
    bench_keep_plugin_pass(s.host, LUMORA_HOST_PATH);
    // Below a file, the record's folder cannot be made: nothing is kept or found.
    const fs::path no_record = s.host.empty_script / "trial";
    setenv("LUMORA_TRIAL_DIR", (kept ? s.host.trial_record : no_record).c_str(), 1);
    const std::vector<std::string> host = {LUMORA_HOST_PATH, "run", s.host.empty_script.string()};
    const std::vector<std::string> bare = {LUMORA_BARE_PDF_PATH};
    run_pairs(state, host, bare, [](const Child_run&, const Child_run&) {});
    setenv("LUMORA_TRIAL_DIR", s.host.trial_record.c_str(), 1);
}
BENCHMARK(BM_startup)->Arg(0)->Arg(1)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);

// `lumora-host status` of `ours` beside the same of `other`, two proofs whose reports must agree.
void run_status_pairs(benchmark::State& state, const Setup& s, const fs::path& ours, const fs::path& other)
{
    const std::vector<std::string> host = {LUMORA_HOST_PATH, "--display-profile", s.display.string(), "status",
                                           ours.string()};
    const std::vector<std::string> beside = {LUMORA_HOST_PATH, "--display-profile", s.display.string(), "status",
                                             other.string()};
    run_pairs(state, host, beside, [](const Child_run& mine, const Child_run& theirs) {
        const Answer a = report_answer(mine.output);
        const Answer b = report_answer(theirs.output);
        if (a.gamut.empty() || a.gamut != b.gamut || a.difference != b.difference) {
            std::fprintf(stderr, "bench_proof_check: the two proofs' reports differ\n");
            std::exit(1);
        }
    });
}

void BM_large_proof(benchmark::State& state)
{
    const Setup& s = setup();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    bench_keep_plugin_pass(s.host, LUMORA_HOST_PATH);
    run_status_pairs(state, s, large_proof(s, static_cast<int>(state.range(0))), s.cases.front().proof);
}
BENCHMARK(BM_large_proof)->Arg(60)->Arg(300)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// The large proof whose cross-reference table cannot be read (its "xref" keyword spoilt), made once:
// the PDF library rebuilds the table, and the viewer walks the whole file to judge the rebuilt one.
fs::path large_proof_without_table(const Setup& s, int megabytes)
{
    static std::map<int, fs::path> made;
    if (auto found = made.find(megabytes); found != made.end()) {
        return found->second;
    }
    const fs::path whole = large_proof(s, megabytes);
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t table = bytes.rfind("\nxref\n");
    if (table == std::string::npos) {
        std::fprintf(stderr, "bench_proof_check: %s has no cross-reference table\n", whole.c_str());
        std::exit(1);
    }
    bytes.replace(table + 1, 4, "xxxx");
    const fs::path path = s.host.folder / ("proof_9_" + std::to_string(megabytes) + "MB_no_table.pdf");
    std::ofstream(path, std::ios::binary) << bytes;
    made[megabytes] = path;
    return path;
}

void BM_large_proof_rebuilt(benchmark::State& state)
{
    const Setup& s = setup();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    bench_keep_plugin_pass(s.host, LUMORA_HOST_PATH);
    const int megabytes = static_cast<int>(state.range(0));
    run_status_pairs(state, s, large_proof_without_table(s, megabytes), large_proof(s, megabytes));
}
BENCHMARK(BM_large_proof_rebuilt)->Arg(60)->Arg(300)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
