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
#include <string>

#include "bench/bench_memory.h"
#include "bench/bench_scratch.h"
#include "win/registry.h"

namespace {

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A hive of `count` values below one key, in a folder of its own; the key's handle.
win::HKEY make_hive(std::int64_t count)
{
    const std::filesystem::path folder = bench_scratch::scratch_file("hive_" + std::to_string(count));
    std::filesystem::create_directories(folder);
    setenv("LUMORA_REGISTRY_DIR", folder.c_str(), 1);
    win::HKEY key = nullptr;
    if (win::RegCreateKeyExW(win::HKEY_CURRENT_USER, u"Software\\Bench\\List", 0, win::KEY_ALL_ACCESS, &key,
                             nullptr) != win::ERROR_SUCCESS) {
        return nullptr;
    }
    // The benchmark runs more than once per size: the hive is filled the first time.
    if (win::RegQueryValueExW(key, wide(std::to_string(count)).c_str(), nullptr, nullptr, nullptr) ==
        win::ERROR_SUCCESS) {
        return key;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::u16string name = wide(std::to_string(i + 1));
        const std::u16string data = wide("Spot " + std::to_string(100 + i) + " C;0.5;0.25;0.125;0.0625");
        (void)win::RegSetValueExW(key, name.c_str(), win::REG_SZ, reinterpret_cast<const win::BYTE*>(data.c_str()),
                                  static_cast<win::DWORD>((data.size() + 1) * sizeof(char16_t)));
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
        if (win::RegSetValueExW(key, u"1", win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&turn),
                                sizeof turn) != win::ERROR_SUCCESS) {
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
    const std::string bytes(static_cast<std::size_t>(state.range(0)) * 100, 'x');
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
