#include "plugin_probe_kept.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "owned_fd.h"
#include "win/files.h"

namespace host {
namespace {

// The record's first line: a record of another layout (a later one's) is no record to this one.
constexpr std::string_view passes_first_line = "lumora-host plug-in trials passed, version 1\n";

// Longest entry name a pass is kept for, and longest line carried over from the record: a pass of
// such a name with the widest numbers takes some 230 bytes.
constexpr std::size_t entry_name_max_bytes = 64;
constexpr std::size_t pass_line_max_bytes = 256;

bool entry_name_fits(const char* entry)
{
    if (entry == nullptr || *entry == '\0' || std::strlen(entry) > entry_name_max_bytes) return false;
    for (const char* c = entry; *c != '\0'; ++c) {
        const bool fits = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
        if (!fits) return false;
    }
    return true;
}

// The one spelling of a pass: the lookup compares whole lines, so that a line damaged or written by
// hand in any other spelling (leading zeros, a sign, a number past the field's range) is no pass.
std::string pass_line(const Plugin_file_identity& file, const char* entry)
{
    return std::string(entry) + ' ' + std::to_string(file.device) + ' ' + std::to_string(file.inode) + ' ' +
           std::to_string(file.size) + ' ' + std::to_string(file.modified_seconds) + ' ' +
           std::to_string(file.modified_nanoseconds) + ' ' + std::to_string(file.changed_seconds) + ' ' +
           std::to_string(file.changed_nanoseconds) + '\n';
}

// The passes of the record, each with its line end, when the record is one: the user's own regular
// file, writable by nobody else, of at most probe_passes_max_bytes, starting with its first line.
std::optional<std::vector<std::string>> read_passes(const std::string& passes)
{
    // A pipe in the record's place must not hold the viewer: it opens without waiting and is refused.
    const Owned_fd file(::open(passes.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_size > static_cast<off_t>(probe_passes_max_bytes)) {
        return std::nullopt;
    }
    // One more byte than a record may hold: a file that grew since fstat is refused too.
    std::string text(probe_passes_max_bytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t count = ::read(file.get(), text.data() + got, text.size() - got);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    text.resize(got);
    if (got > probe_passes_max_bytes || text.compare(0, passes_first_line.size(), passes_first_line) != 0) {
        return std::nullopt;
    }
    // Whole lines only: a last line without its end was cut short.
    std::vector<std::string> lines;
    for (std::size_t at = passes_first_line.size(), end = 0; (end = text.find('\n', at)) != std::string::npos;
         at = end + 1) {
        lines.push_back(text.substr(at, end + 1 - at));
    }
    return lines;
}

bool write_passes(const std::string& passes, const std::string& text)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(passes).parent_path(), ignored);
    win::File_save save;
    if (!save.prepare_posix(passes)) return false;
    const int fd = save.open_for_writing();
    if (fd < 0) return false;
    // The user's alone, whatever the umask: a record others may write is no record.
    std::FILE* out = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? ::fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        ::close(fd);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written && save.commit();
}

}  // namespace

std::optional<Plugin_file_identity> plugin_file_identity(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return Plugin_file_identity{
        static_cast<std::uint64_t>(info.st_dev),         static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),         static_cast<std::int64_t>(info.st_mtim.tv_sec),
        static_cast<std::int64_t>(info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_ctim.tv_sec),
        static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

std::optional<std::string> probe_passes_path()
{
    const auto folder = win::user_state_folder("LUMORA_TRIAL_DIR", "trial");
    if (!folder) return std::nullopt;
    return *folder + "/passed.txt";
}

bool probe_passed_before(const std::string& passes, const Plugin_file_identity& file, const char* entry)
{
    if (!entry_name_fits(entry)) return false;
    const auto lines = read_passes(passes);
    if (!lines) return false;
    const std::string wanted = pass_line(file, entry);
    for (const std::string& line : *lines) {
        if (line == wanted) return true;
    }
    return false;
}

bool keep_probe_pass(const std::string& passes, const Plugin_file_identity& file, const char* entry,
                     const std::timespec& now)
{
    const auto changed = std::pair(file.changed_seconds, file.changed_nanoseconds);
    const auto settled = std::pair(static_cast<std::int64_t>(now.tv_sec) - probe_pass_settle.count(),
                                   static_cast<std::int64_t>(now.tv_nsec));
    if (!entry_name_fits(entry) || changed > settled) return false;
    const std::string line = pass_line(file, entry);
    std::string text(passes_first_line);
    text += line;
    std::size_t kept = 1;
    // What another record held (damaged, or another user's) is dropped with it.
    for (const std::string& other : read_passes(passes).value_or(std::vector<std::string>())) {
        if (other == line || other.size() > pass_line_max_bytes) continue;
        if (kept == probe_passes_kept) break;
        text += other;
        ++kept;
    }
    return write_passes(passes, text);
}

Probe_result plugin_probe_unless_passed(const std::string& path, const char* entry)
{
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto passes = probe_passes_path();
    const auto before = plugin_file_identity(path);
    if (passes && before && probe_passed_before(*passes, *before, entry)) return {Probe_verdict::loads, {}};
    Probe_result result = plugin_probe(path, entry);
    // What was tried may not be what is there when the file changed meanwhile: it is tried again.
    if (result.verdict == Probe_verdict::loads && passes && before && plugin_file_identity(path) == before) {
        keep_probe_pass(*passes, *before, entry, now);
    }
    return result;
}

}  // namespace host
