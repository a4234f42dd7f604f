// Setting one value in a hive of 1,000 and 10,000 values (a settings list as it grows): the store
// reads the hive file afresh under its lock, changes the value and saves the whole file. Beside it,
// the floor: a plain write of a file as large as that hive, then an fsync and a rename, which any
// save that survives a power cut pays. A set must stay within a small factor of the floor at both
// sizes: a cost that grows with the square of the hive shows as a factor that grows tenfold.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_memory.h"
#include "bench/bench_scratch.h"
#include "win/registry.h"

namespace {

// The file of a hive holding `count` values below one key, as a settings list of that length.
std::string hive_text(std::int64_t count)
{
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Bench\\List]\n";
    for (std::int64_t i = 0; i < count; ++i) {
        text += "\"" + std::to_string(i + 1) + "\"=\"Spot " + std::to_string(100 + i) + " C;0.5;0.25;0.125\"\n";
    }
    return text;
}

// A hive of `count` values, written as its file in a folder of its own (one set at a time would save
// the whole hive `count` times); the key's handle.
win::HKEY make_hive(std::int64_t count)
{
    const std::filesystem::path folder = bench_scratch::scratch_file("hive_" + std::to_string(count));
    std::filesystem::create_directories(folder);
    setenv("LUMORA_REGISTRY_DIR", folder.c_str(), 1);
    std::ofstream(folder / "HKCU.reg", std::ios::binary) << hive_text(count);
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"Software\\Bench\\List", 0, win::KEY_ALL_ACCESS, &key) !=
        win::ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

void BM_hive_set_one_value(benchmark::State& state)
{
    const win::HKEY key = make_hive(state.range(0));
    if (key == nullptr) {
        state.SkipWithError("the hive could not be made");
        return;
    }
    const bench_memory::Page_fault_counter faults(state);
    win::DWORD turn = 0;
    for (auto _ : state) {
        ++turn;
        if (win::RegSetValueExW(key, u"1", win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&turn), sizeof turn) !=
            win::ERROR_SUCCESS) {
            state.SkipWithError("the set failed");
            break;
        }
    }
    win::RegCloseKey(key);
}
BENCHMARK(BM_hive_set_one_value)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor: the bytes of a hive of that size written, synced and renamed into place.
void BM_hive_sized_file_write(benchmark::State& state)
{
    const std::string bytes = hive_text(state.range(0));
    const std::filesystem::path path = bench_scratch::scratch_file("plain_" + std::to_string(state.range(0)));
    const std::string written = path.string() + ".new";
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        const int file = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (file < 0 || ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fsync(file) != 0) {
            state.SkipWithError("the write failed");
            break;
        }
        ::close(file);
        std::filesystem::rename(written, path);
    }
}
BENCHMARK(BM_hive_sized_file_write)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
