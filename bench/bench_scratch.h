// The scratch folder of a benchmark program for the files its benchmarks read and write.
#ifndef LUMORA_BENCH_BENCH_SCRATCH_H
#define LUMORA_BENCH_BENCH_SCRATCH_H

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench_scratch {

// The scratch folder of the process, below the system's temporary folder and named after the process
// id, so that two runs side by side never write into each other's files. Made on first use, removed
// with what it holds when the process ends.
class Scratch_folder {
public:
    Scratch_folder() : path_(std::filesystem::temp_directory_path() / ("lumora_bench_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~Scratch_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch_folder(const Scratch_folder&) = delete;
    Scratch_folder& operator=(const Scratch_folder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

// A file of that name in the scratch folder.
inline std::filesystem::path scratch_file(const std::string& name)
{
    static const Scratch_folder folder;
    return folder.path() / name;
}

}  // namespace bench_scratch

#endif  // LUMORA_BENCH_BENCH_SCRATCH_H
