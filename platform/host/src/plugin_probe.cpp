#include "plugin_probe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "owned_fd.h"
#include "trial_reaper.h"

namespace host {
namespace {

// What the child answers on its own pipe once the plug-in was loaded, looked up and unloaded (or
// refused by the loader), just before it ends with status 0.
constexpr char answer_loads = 'L';
constexpr char answer_no_entry = 'N';
constexpr char answer_refused = 'R';
// Bytes of the answer kept: the verdict and, after answer_loads, the list of the files the load
// brought in, one line each: "DEVICE INODE SIZE MODIFIED_S MODIFIED_NS CHANGED_S CHANGED_NS PATH";
// one more byte shows that the list was longer than it may be.
constexpr std::size_t answer_bytes = 1 + plugin_probe_list_bytes + 1;
// Reads of a pipe at one time: a writer the trial could not end (one that left the child's process
// group) must not keep the trial reading for ever.
constexpr int reads_at_once = 64;

using Clock = std::chrono::steady_clock;

// Both ends of a pipe, each closed once; the read end does not wait.
class Pipe {
public:
    Pipe()
    {
        if (::pipe2(ends_, O_CLOEXEC) != 0) {
            ends_[0] = ends_[1] = -1;
            return;
        }
        const int flags = ::fcntl(ends_[0], F_GETFL);
        if (flags < 0 || ::fcntl(ends_[0], F_SETFL, flags | O_NONBLOCK) != 0) {
            close_read();
            close_write();
        }
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool made() const { return ends_[0] >= 0; }
    int read_end() const { return ends_[0]; }
    int write_end() const { return ends_[1]; }
    void close_read() { close_end(0); }
    void close_write() { close_end(1); }

private:
    void close_end(int which)
    {
        if (ends_[which] >= 0) ::close(ends_[which]);
        ends_[which] = -1;
    }
    int ends_[2];
};

// SIGCHLD at its default while it lives, then as it was. Ignored (a disposition a parent hands on
// across exec), it has the kernel reap the child unseen; a handler of the viewer's could reap it first.
class Child_signal_at_default {
public:
    Child_signal_at_default()
    {
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        restore_ = ::sigaction(SIGCHLD, &plain, &old_) == 0;
    }
    ~Child_signal_at_default()
    {
        if (restore_) ::sigaction(SIGCHLD, &old_, nullptr);
    }
    Child_signal_at_default(const Child_signal_at_default&) = delete;
    Child_signal_at_default& operator=(const Child_signal_at_default&) = delete;

private:
    struct sigaction old_ {};
    bool restore_ = false;
};

Plugin_file_identity identity_of(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev),         static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),         static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_ctim.tv_sec),
            static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

// The objects loaded in the process, by their load address (the program itself and the kernel's
// page have no name).
struct Loaded_object {
    ElfW(Addr) address;
    std::string name;
};

// The loaded objects; std::bad_alloc when storage ran out, which is caught within the walk, whose
// lock of the loader's list an exception must not leave held.
std::vector<Loaded_object> loaded_objects()
{
    struct Walk {
        std::vector<Loaded_object> objects;
        bool short_of_storage = false;
    } walk;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* state) {
            auto& into = *static_cast<Walk*>(state);
            try {
                into.objects.push_back({info->dlpi_addr, info->dlpi_name != nullptr ? info->dlpi_name : ""});
            } catch (const std::bad_alloc&) {
                into.short_of_storage = true;
                return 1;
            }
            return 0;
        },
        &walk);
    if (walk.short_of_storage) throw std::bad_alloc();
    return std::move(walk.objects);
}

// The list the child answers after answer_loads: the objects loaded now that were not before the
// load, the plug-in's own file aside, each with what stat says of its name now. One it cannot examine
// is written so that the list cannot be read.
std::string brought_in_list(const std::vector<Loaded_object>& before, const char* plugin)
{
    std::string list;
    for (const Loaded_object& object : loaded_objects()) {
        const bool known = std::any_of(before.begin(), before.end(), [&](const Loaded_object& old) {
            return old.address == object.address && old.name == object.name;
        });
        if (known || object.name.empty() || object.name == plugin) continue;
        struct stat info {};
        if (object.name.find('\n') != std::string::npos || ::stat(object.name.c_str(), &info) != 0) {
            list += "?\n";
            continue;
        }
        const Plugin_file_identity file = identity_of(info);
        list += std::to_string(file.device) + ' ' + std::to_string(file.inode) + ' ' + std::to_string(file.size) + ' ' +
                std::to_string(file.modified_seconds) + ' ' + std::to_string(file.modified_nanoseconds) + ' ' +
                std::to_string(file.changed_seconds) + ' ' + std::to_string(file.changed_nanoseconds) + ' ' +
                object.name + '\n';
    }
    return list;
}

// The loading child: from fork to _exit. It leads a process group of its own, so that a signal the
// plug-in's code sends to its group reaches neither the warden nor the viewer, and reads nothing of
// the viewer's input (in a group of its own a read from the terminal would stop it). The loader's
// messages go to the message pipe; the signals a wild read or an assertion raises end the child as
// they would end the viewer, whatever handlers the viewer's process had installed (a sanitizer's
// among them), so that the warden sees the signal. The answer is written last: a constructor or
// finaliser that ends the child leaves none.
[[noreturn]] void run_child(const char* path, const char* entry, Pipe& messages, Pipe& answer)
{
    ::setpgid(0, 0);
    messages.close_read();
    answer.close_read();
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing != STDIN_FILENO) {
        ::dup2(nothing, STDIN_FILENO);  // with no /dev/null, standard input is closed
        if (nothing >= 0) ::close(nothing);
    }
    ::dup2(messages.write_end(), STDOUT_FILENO);
    ::dup2(messages.write_end(), STDERR_FILENO);
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signal_number, &fatal, nullptr);
    // No exception may leave the child: it would unwind into the viewer's frames copied with it. A
    // list that storage running out cuts short is one that cannot be read (the answer itself fits in
    // the string's own room).
    std::string found(1, answer_refused);
    std::vector<Loaded_object> before;
    bool listed = true;
    try {
        before = loaded_objects();
    } catch (const std::bad_alloc&) {
        listed = false;
    }
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        if (why != nullptr) static_cast<void>(write_whole(STDERR_FILENO, why));
    } else {
        found[0] = ::dlsym(library, entry) != nullptr ? answer_loads : answer_no_entry;
        // The names are the loader's, gone with the unload.
        if (found[0] == answer_loads) {
            try {
                found += listed ? brought_in_list(before, path) : std::string("?\n");
            } catch (const std::bad_alloc&) {
                found.assign(1, answer_loads).append("?\n");
            }
        }
        ::dlclose(library);
    }
    static_cast<void>(write_whole(answer.write_end(), found));
    ::_exit(0);
}

// The warden's report, which it leaves in a file in memory for the viewer once what the child left
// is ended too: a header of report_header_bytes, "HOW VALUE MESSAGE_BYTES ANSWER_BYTES", then from
// report_messages_at the first plugin_probe_message_bytes of the child's messages, then from
// report_answer_at the first answer_bytes of its answer. HOW says how the child ended: 'E' it exited
// (VALUE its status), 'S' a signal ended it (VALUE the signal), 'T' it was killed at the deadline,
// 'F' it could not be started, 'W' it could not be watched (VALUE the errno).
constexpr char ended_exit = 'E';
constexpr char ended_signal = 'S';
constexpr char ended_deadline = 'T';
constexpr char ended_unstarted = 'F';
constexpr char ended_unseen = 'W';
constexpr std::size_t report_header_bytes = 64;
constexpr off_t report_messages_at = report_header_bytes;
constexpr off_t report_answer_at = report_messages_at + plugin_probe_message_bytes;

struct Child_end {
    char how;
    int value;
};

// What the warden keeps of one of the child's pipes: the first `room` bytes, at `at` in the report.
struct Kept_output {
    int report;
    off_t at;
    std::size_t room;
    std::size_t kept = 0;
};

// Reads what a pipe holds now into the report, keeping the first bytes that fit and dropping the
// rest (so that the writer never blocks on a full pipe). False once every writer is gone.
bool keep_available(int from, Kept_output& into)
{
    char buffer[4096];
    for (int reads = 0; reads < reads_at_once; ++reads) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (count == 0) return false;
        const std::size_t take = std::min(static_cast<std::size_t>(count), into.room - into.kept);
        const ssize_t written =
            take > 0 ? ::pwrite(into.report, buffer, take, into.at + static_cast<off_t>(into.kept)) : 0;
        if (written > 0) into.kept += static_cast<std::size_t>(written);
    }
    return true;
}

// Watches the loading child until it has ended, keeping what it writes meanwhile, or kills it at
// `until`; reaps it. The child's end is the trial's end, whatever the processes it started still hold
// of the pipes.
Child_end watch_child(pid_t child, const Pipe& messages, const Pipe& answer, Kept_output& said, Kept_output& found,
                      Clock::time_point until)
{
    // The child's end wakes the poll through a process descriptor; without one (a kernel before 5.3)
    // it is looked for every millisecond.
    const Owned_fd ended(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    pollfd watched[] = {{messages.read_end(), POLLIN, 0}, {answer.read_end(), POLLIN, 0}, {ended.get(), POLLIN, 0}};
    Child_end end{ended_deadline, 0};
    for (;;) {
        int status = 0;
        const pid_t seen = ::waitpid(child, &status, WNOHANG);
        if (seen == child) {
            return WIFSIGNALED(status) ? Child_end{ended_signal, WTERMSIG(status)}
                                       : Child_end{ended_exit, WEXITSTATUS(status)};
        }
        if (seen < 0 && errno != EINTR) return {ended_unseen, errno};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        const auto wait = ended.get() >= 0 ? std::min<decltype(left)>(left, INT_MAX) : 1;
        if (::poll(watched, 3, static_cast<int>(wait)) < 0 && errno != EINTR) {
            end = {ended_unseen, errno};
            break;
        }
        // A pipe whose writers are all gone leaves the poll: it would wake it at once for ever.
        if (watched[0].revents != 0 && !keep_available(watched[0].fd, said)) watched[0].fd = -1;
        if (watched[1].revents != 0 && !keep_available(watched[1].fd, found)) watched[1].fd = -1;
    }
    // Not yet reaped, the child keeps its id: the kill reaches no other process.
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return end;
}

// The warden: from vfork to _exit, between the viewer and the loading child, running none of the
// plug-in's code. It runs on the viewer's memory while the viewer waits for it (so that starting it
// copies nothing: the loading child is the one copy of the viewer a trial makes), and so allocates
// nothing and keeps what it learns in the report. It leads a process group of its own (away from the
// terminal's signals), reaps its own descendants (trial_reaper.h), starts the loading child, watches
// it until it ends or the deadline passes (then kills it), ends whatever the child left, and writes
// the report, whose descriptor the child closes: the plug-in's code cannot write a report.
[[noreturn]] void run_warden(const char* path, const char* entry, int report, Clock::time_point until)
{
    ::setpgid(0, 0);
    reap_own_descendants();
    Kept_output said{report, report_messages_at, plugin_probe_message_bytes};
    Kept_output found{report, report_answer_at, answer_bytes};
    Child_end end{ended_unstarted, 0};
    Pipe messages;
    Pipe answer;
    const pid_t child = messages.made() && answer.made() ? ::fork() : -1;
    if (child == 0) {
        ::close(report);
        run_child(path, entry, messages, answer);
    }
    if (child < 0) end.value = errno;
    if (child > 0) {
        messages.close_write();
        answer.close_write();
        end = watch_child(child, messages, answer, said, found, until);
        // What the child wrote before it ended may still wait in the pipes.
        keep_available(messages.read_end(), said);
        keep_available(answer.read_end(), found);
    }
    end_own_descendants();
    char header[report_header_bytes] = {};
    std::snprintf(header, sizeof header, "%c %d %zu %zu", end.how, end.value, said.kept, found.kept);
    static_cast<void>(::pwrite(report, header, sizeof header, 0));
    ::_exit(0);
}

// Starts the warden, on the viewer's memory: the viewer goes on once the warden has ended (or at
// once, where the system or a sanitizer starts it as a copy). Kept apart so that no variable of the
// viewer's lives across the vfork.
pid_t start_warden(const char* path, const char* entry, int report, Clock::time_point until)
{
    const pid_t warden = ::vfork();
    if (warden == 0) run_warden(path, entry, report, until);
    return warden;
}

// The child's messages on one line: line ends as blanks, other control characters as '?', cut.
std::string one_line(const std::string& said)
{
    std::string line;
    for (const char c : said) {
        const auto unit = static_cast<unsigned char>(c);
        line.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : unit < 0x20 || unit == 0x7F ? '?' : c);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (said.size() >= plugin_probe_message_bytes) line += " ...";
    return line;
}

Probe_result failure(std::string reason)
{
    return {Probe_verdict::fails, std::move(reason), {}};
}

std::string with_message(std::string reason, const std::string& said)
{
    const std::string message = one_line(said);
    if (!message.empty()) reason += ": " + message;
    return reason;
}

std::string deadline_text(std::chrono::milliseconds deadline)
{
    const auto count = deadline.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " seconds" : std::to_string(count) + " ms";
}

// The list after answer_loads, or nothing when it was cut short or a line cannot be read.
std::optional<std::vector<Loaded_file>> read_brought_in(std::string_view list)
{
    if (list.size() > plugin_probe_list_bytes) return std::nullopt;
    std::vector<Loaded_file> files;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const char* at = list.data();
        const char* const line_end = list.data() + end;
        Plugin_file_identity file;
        bool read = true;
        const auto number = [&](auto& into) {
            const auto [past, error] = std::from_chars(at, line_end, into);
            read = read && error == std::errc() && past != line_end && *past == ' ';
            at = read ? past + 1 : line_end;
        };
        number(file.device);
        number(file.inode);
        number(file.size);
        number(file.modified_seconds);
        number(file.modified_nanoseconds);
        number(file.changed_seconds);
        number(file.changed_nanoseconds);
        if (!read || at == line_end) return std::nullopt;
        files.push_back({std::string(at, line_end), file});
        list.remove_prefix(end + 1);
    }
    return files;
}

// `length` bytes of the report from `at`, as far as it holds them.
std::string report_bytes_at(int report, off_t at, std::size_t length)
{
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t count = ::pread(report, bytes.data() + got, length - got, at + static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    return bytes;
}

// What the warden reported: how the child ended ('\0' for no report: a warden ended from outside
// before it wrote one), what the child said and what it answered.
struct Warden_report {
    Child_end end{'\0', 0};
    std::string messages;
    std::string answer;
};

Warden_report read_report(int report)
{
    const std::string header = report_bytes_at(report, 0, report_header_bytes);
    const std::string_view text(header.c_str());
    Warden_report read;
    if (text.size() < 3 || text[1] != ' ') return read;
    int value = 0;
    std::size_t message_bytes = 0;
    std::size_t answer_bytes_kept = 0;
    const char* at = text.data() + 2;
    const char* const end = text.data() + text.size();
    bool whole = true;
    const auto number = [&](auto& into, bool last) {
        const auto [past, error] = std::from_chars(at, end, into);
        whole = whole && error == std::errc() && (last ? past == end : past != end && *past == ' ');
        at = whole && !last ? past + 1 : end;
    };
    number(value, false);
    number(message_bytes, false);
    number(answer_bytes_kept, true);
    if (!whole || message_bytes > plugin_probe_message_bytes || answer_bytes_kept > answer_bytes) return read;
    read.end = {text[0], value};
    read.messages = report_bytes_at(report, report_messages_at, message_bytes);
    read.answer = report_bytes_at(report, report_answer_at, answer_bytes_kept);
    return read;
}

}  // namespace

std::optional<Plugin_file_identity> plugin_file_identity(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return identity_of(info);
}

Probe_result plugin_probe(const std::string& path, const char* entry, std::chrono::milliseconds deadline)
{
    const Child_signal_at_default child_signal;
    const Owned_fd report(::memfd_create("lumora-trial-report", MFD_CLOEXEC));
    if (report.get() < 0) {
        return failure(std::string("no trial load could be started: ") + std::strerror(errno));
    }
    const pid_t warden = start_warden(path.c_str(), entry, report.get(), Clock::now() + deadline);
    if (warden < 0) {
        return failure(std::string("no trial load could be started: ") + std::strerror(errno));
    }
    pid_t waited = 0;
    while ((waited = ::waitpid(warden, nullptr, 0)) < 0 && errno == EINTR) {
    }
    if (waited != warden) {
        return failure(std::string("its trial load could not be watched: ") + std::strerror(errno));
    }
    const Warden_report heard = read_report(report.get());
    const auto [how, value] = heard.end;
    if (how == ended_deadline) {
        return failure(with_message("the dynamic loader did not finish loading it within " + deadline_text(deadline),
                                    heard.messages));
    }
    if (how == ended_unstarted) {
        return failure(std::string("no trial load could be started: ") + std::strerror(value));
    }
    if (how == ended_signal) {
        return failure(with_message("loading it killed the dynamic loader with signal " + std::to_string(value) + " (" +
                                        ::strsignal(value) + ")",
                                    heard.messages));
    }
    if (how != ended_exit) {
        // The warden ended without its report (killed from outside), or could not watch the child.
        return failure(std::string("its trial load could not be watched") +
                       (how == ended_unseen ? std::string(": ") + std::strerror(value) : std::string()));
    }
    const char found = value == 0 && !heard.answer.empty() ? heard.answer[0] : '\0';
    if (found == answer_loads) {
        return {Probe_verdict::loads, {}, read_brought_in(std::string_view(heard.answer).substr(1))};
    }
    if (found == answer_no_entry && heard.answer.size() == 1) return {Probe_verdict::lacks_entry, {}, {}};
    if (found == answer_refused && heard.answer.size() == 1) {
        const std::string message = one_line(heard.messages);
        return failure(message.empty() ? std::string("the dynamic loader refused it") : message);
    }
    // The plug-in's constructors or finalisers, or the loader on an assertion of its own (127), ended
    // the child before it could answer; any status, 0 among them, is no verdict.
    return failure(
        with_message("it ended its trial load before the load was done (exit status " + std::to_string(value) + ")",
                     heard.messages));
}

}  // namespace host
