#include "plugin_probe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "loaded_object_names.h"
#include "loader_refusal.h"
#include "owned_fd.h"
#include "trial_reaper.h"

namespace host {
namespace {

// What the child answers on its own pipe once the plug-in was loaded, looked up and unloaded (or
// refused by the loader), just before it ends with status 0.
constexpr char answer_loads = 'L';
constexpr char answer_no_entry = 'N';
constexpr char answer_refused = 'R';
// What the child answers when its own storage ran out (an allocation of its steps, or of the
// plug-in's code, that raised std::bad_alloc), just before it ends with status 0.
constexpr char answer_short = 'S';
// Bytes of the answer kept: the verdict and, after answer_loads, the list of the files the load
// brought in, one line each: "DEVICE INODE SIZE MODIFIED_S MODIFIED_NS CHANGED_S CHANGED_NS PATH",
// each followed by a line "\tFOLDER" for every folder the loader looks in for a file of its name
// before its own; one more byte shows that the list was longer than it may be.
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
// page have no name), with the names their dynamic sections carry where asked for (nothing where they
// cannot be read).
struct Loaded_object {
    ElfW(Addr) address;
    std::string name;
    std::optional<Loaded_object_names> names;
};

// The loaded objects, in the loader's own order; std::bad_alloc when storage ran out, which is caught
// within the walk, whose lock of the loader's list an exception must not leave held.
std::vector<Loaded_object> loaded_objects(bool with_names)
{
    struct Walk {
        std::vector<Loaded_object> objects;
        bool with_names;
        bool short_of_storage = false;
    } walk{{}, with_names};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* state) {
            auto& into = *static_cast<Walk*>(state);
            try {
                into.objects.push_back({info->dlpi_addr, info->dlpi_name != nullptr ? info->dlpi_name : "", {}});
                if (into.with_names) {
                    into.objects.back().names = loaded_object_names(info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum);
                }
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

// The object the loader itself takes for the library name `needed` now: it looks for an object
// already loaded by that name before it searches a folder, and every name of the load just done was
// found, so this asks no folder. Its load address, or nothing when no object is loaded by that name.
std::optional<ElfW(Addr)> loader_takes(const std::string& needed)
{
    void* const library = ::dlopen(needed.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        ::dlerror();
        return std::nullopt;
    }
    link_map* map = nullptr;
    const bool told = ::dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr;
    const ElfW(Addr) address = told ? map->l_addr : 0;
    ::dlclose(library);
    if (!told) return std::nullopt;
    return address;
}

// The list the child answers after answer_loads: the objects loaded now that were not before the
// load, the plug-in's own file aside, each with what stat says of its name now, in an order in which
// each is called, by every name the plug-in or one of them needs it by, by its path or its own name
// (DT_SONAME), and needs only libraries loaded before the load or earlier in the list; then, one a
// line, the names the load took from objects loaded before it. Loaded by their paths in that order,
// then the plug-in, they are what the loader takes for every name needed, and it searches no folder
// (loaded_object_names.h). Where that does not hold (a name needed that neither path nor own name
// gives, the loader itself taking another object for it, libraries that need each other or the
// plug-in), where an object's names or its identity cannot be read, the list is written so that it
// cannot be read, and no pass is kept.
std::string brought_in_list(const std::vector<Loaded_object>& before, const char* plugin)
{
    const std::vector<Loaded_object> objects = loaded_objects(true);
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t plugin_at = none;
    // Whether each object is loaded, for the order: those loaded before the load are.
    std::vector<bool> placed(objects.size(), false);
    std::vector<std::size_t> fresh;
    for (std::size_t n = 0; n < objects.size(); ++n) {
        const Loaded_object& object = objects[n];
        if (!object.names) return "?\n";
        const bool known = std::any_of(before.begin(), before.end(), [&](const Loaded_object& old) {
            return old.address == object.address && old.name == object.name;
        });
        placed[n] = known;
        // The plug-in may be loaded already (the viewer keeps it mapped once loaded): its names still
        // count.
        if (object.name == plugin) {
            plugin_at = n;
        } else if (!known) {
            if (object.name.empty()) return "?\n";
            fresh.push_back(n);
        }
    }
    if (plugin_at == none) return "?\n";
    // The object called `needed` by its path or own name, the first in the loader's order, as the
    // loader takes it; none when the loader takes another.
    const auto called = [&](const std::string& needed) {
        for (std::size_t n = 0; n < objects.size(); ++n) {
            if (objects[n].name == needed || (!objects[n].names->own.empty() && objects[n].names->own == needed)) {
                return loader_takes(needed) == objects[n].address ? n : none;
            }
        }
        return none;
    };
    // What the loader takes for every name the plug-in and each file brought in need, asked once:
    // a name it takes from none of them, or from the plug-in, leaves no order.
    std::vector<std::vector<std::size_t>> takes(objects.size());
    for (const std::size_t requester : fresh) {
        for (const std::string& needed : objects[requester].names->needed) takes[requester].push_back(called(needed));
    }
    for (const std::string& needed : objects[plugin_at].names->needed) takes[plugin_at].push_back(called(needed));
    for (const std::vector<std::size_t>& taken : takes) {
        if (std::any_of(taken.begin(), taken.end(), [&](std::size_t at) { return at == none || at == plugin_at; })) {
            return "?\n";
        }
    }
    // A filter library is looked for in the loader's folders whatever is loaded, and a file brought in
    // that no name needed calls (one a constructor opened by a name the loader then searched for) is
    // found by a search too: loaded first by path, neither would be what a later start's load finds.
    const auto needed_by_load = [&](std::size_t n) {
        return std::any_of(takes.begin(), takes.end(), [&](const std::vector<std::size_t>& taken) {
            return std::find(taken.begin(), taken.end(), n) != taken.end();
        });
    };
    if (objects[plugin_at].names->filters) return "?\n";
    for (const std::size_t n : fresh) {
        if (objects[n].names->filters || !needed_by_load(n)) return "?\n";
    }
    const auto needs_placed = [&](std::size_t n) {
        return std::all_of(takes[n].begin(), takes[n].end(), [&](std::size_t at) { return placed[at]; });
    };
    std::vector<std::size_t> order;
    while (order.size() < fresh.size()) {
        const auto next =
            std::find_if(fresh.begin(), fresh.end(), [&](std::size_t n) { return !placed[n] && needs_placed(n); });
        if (next == fresh.end()) return "?\n";
        placed[*next] = true;
        order.push_back(*next);
    }
    std::string list;
    for (const std::size_t n : order) {
        const std::string& name = objects[n].name;
        struct stat info {};
        if (name.find('\n') != std::string::npos || ::stat(name.c_str(), &info) != 0) return "?\n";
        const Plugin_file_identity file = identity_of(info);
        list += std::to_string(file.device) + ' ' + std::to_string(file.inode) + ' ' + std::to_string(file.size) + ' ' +
                std::to_string(file.modified_seconds) + ' ' + std::to_string(file.modified_nanoseconds) + ' ' +
                std::to_string(file.changed_seconds) + ' ' + std::to_string(file.changed_nanoseconds) + ' ' + name +
                '\n';
    }
    std::vector<std::string_view> written;
    const auto note_taken_before = [&](std::size_t requester) {
        const std::vector<std::string>& needed = objects[requester].names->needed;
        for (std::size_t n = 0; n < needed.size(); ++n) {
            const bool loaded_before = std::find(order.begin(), order.end(), takes[requester][n]) == order.end();
            if (!loaded_before || std::find(written.begin(), written.end(), needed[n]) != written.end()) continue;
            if (needed[n].empty() || needed[n].find('\n') != std::string::npos) return false;
            written.push_back(needed[n]);
            list += '\t' + needed[n] + '\n';
        }
        return true;
    };
    if (!note_taken_before(plugin_at)) return "?\n";
    for (const std::size_t n : order) {
        if (!note_taken_before(n)) return "?\n";
    }
    return list;
}

// Loads the child tries before it answers that the loader refused the file: a failed load leaves
// nothing behind, and storage may be there again for the next.
constexpr int load_tries = 3;

// What the loading child answers: the plug-in loaded (with the list of what its load brought in),
// loaded without the entry, or refused by the loader (its words on the message pipe). Storage running
// out before the load or while it lists what the load brought in leaves the list unreadable; an
// exception out of the load itself, or of another kind, is for the child's own handlers (run_child).
std::string child_answer(const char* path, const char* entry)
{
    std::vector<Loaded_object> before;
    bool listed = true;
    try {
        before = loaded_objects(false);
    } catch (const std::bad_alloc&) {
        listed = false;
    }
    void* library = nullptr;
    const char* why = nullptr;
    for (int tries = 0; library == nullptr && tries < load_tries; ++tries) {
        library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) break;
        why = ::dlerror();
        if (!loader_short_of_storage(why != nullptr ? why : "", path)) break;
    }
    if (library == nullptr) {
        if (why != nullptr) static_cast<void>(write_whole(STDERR_FILENO, why));
        return std::string(1, answer_refused);
    }
    std::string found(1, ::dlsym(library, entry) != nullptr ? answer_loads : answer_no_entry);
    // The names are the loader's, gone with the unload. A list that storage running out cuts short
    // is one that cannot be read (the answer itself fits in the string's own room).
    if (found[0] == answer_loads) {
        try {
            found += listed ? brought_in_list(before, path) : std::string("?\n");
        } catch (const std::bad_alloc&) {
            found.assign(1, answer_loads).append("?\n");
        }
    }
    ::dlclose(library);
    return found;
}

// The child's answer pipe, for its handler of an exception that no frame catches (a constructor of
// the plug-in's, run inside the loader, which the C library declares as a call that raises nothing, so
// that no handler around it is kept): written before the child ends.
int child_answer_pipe = -1;

[[noreturn]] void child_uncaught()
{
    const char* what = nullptr;
    try {
        if (const std::exception_ptr thrown = std::current_exception()) std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        // Taken at its word, as the viewer takes one out of its calls into the plug-in.
        static_cast<void>(write_whole(child_answer_pipe, std::string_view(&answer_short, 1)));
        ::_exit(0);
    } catch (const std::exception& thrown) {
        what = thrown.what();
    } catch (...) {
    }
    static_cast<void>(write_whole(STDERR_FILENO, "an exception ended its trial load"));
    if (what != nullptr) static_cast<void>(write_whole(STDERR_FILENO, ": ") && write_whole(STDERR_FILENO, what));
    ::_exit(1);
}

// The loading child: from fork to _exit. It leads a process group of its own, so that a signal the
// plug-in's code sends to its group reaches neither the warden nor the viewer, and reads nothing of
// the viewer's input (in a group of its own a read from the terminal would stop it). It closes the
// warden's end of the report socket and is as dumpable as the viewer, so that the plug-in runs as it
// would in the viewer, without the warden's report. The loader's messages go to the message pipe; the
// signals a wild read or an assertion raises end the child as they would end the viewer, whatever
// handlers the viewer's process had installed (a sanitizer's among them), so that the warden sees the
// signal. The answer is written last: a constructor or finaliser that ends the child leaves none.
// No exception leaves the child (it would unwind into the viewer's frames copied with it): storage
// running out in its own steps, or in the plug-in's code it runs, is its answer; any other exception
// ends it without one.
[[noreturn]] void run_child(const char* path, const char* entry, Pipe& messages, Pipe& answer, int report,
                            int viewer_dumpable)
{
    ::close(report);
    if (viewer_dumpable == 1) ::prctl(PR_SET_DUMPABLE, 1);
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
    child_answer_pipe = answer.write_end();
    std::set_terminate(child_uncaught);
    try {
        const std::string found = child_answer(path, entry);
        static_cast<void>(write_whole(answer.write_end(), found));
    } catch (...) {
        child_uncaught();
    }
    ::_exit(0);
}

// The warden's report, one message on the report socket once what the child left is ended too: a
// header of report_header_bytes, "HOW VALUE MESSAGE_BYTES ANSWER_BYTES", then the first MESSAGE_BYTES
// (at most plugin_probe_message_bytes) of the child's messages, then the first ANSWER_BYTES (at most
// answer_bytes) of its answer. HOW says how the child ended: 'E' it exited (VALUE its status), 'S' a
// signal ended it (VALUE the signal), 'T' it was killed at the deadline, 'F' it could not be started,
// 'W' it could not be watched (VALUE the errno). The trial's tests forge a report of this layout.
constexpr char ended_exit = 'E';
constexpr char ended_signal = 'S';
constexpr char ended_deadline = 'T';
constexpr char ended_unstarted = 'F';
constexpr char ended_unseen = 'W';
constexpr std::size_t report_header_bytes = 64;
constexpr std::size_t report_max_bytes = report_header_bytes + plugin_probe_message_bytes + answer_bytes;

struct Child_end {
    char how;
    int value;
};

// What the warden keeps of one of the child's pipes: its first `room` bytes.
struct Kept_output {
    char* bytes;
    std::size_t room;
    std::size_t kept = 0;
};

// Where the warden keeps what the child said and answered until it reports. The warden is a copy of
// the viewer that allocates nothing: only its copy of these is ever written.
char warden_messages[plugin_probe_message_bytes];
char warden_answer[answer_bytes];

// Reads what a pipe holds now, keeping the first bytes that fit and dropping the rest (so that the
// writer never blocks on a full pipe). False once every writer is gone.
bool keep_available(int from, Kept_output& into)
{
    char buffer[4096];
    for (int reads = 0; reads < reads_at_once; ++reads) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (count == 0) return false;
        const std::size_t take = std::min(static_cast<std::size_t>(count), into.room - into.kept);
        std::memcpy(into.bytes + into.kept, buffer, take);
        into.kept += take;
    }
    return true;
}

// A pipe whose first bytes are kept while a process is watched.
struct Kept_pipe {
    int from;
    Kept_output* into;
};

// What became of a process watched until a moment.
struct Watched {
    enum class Kind {
        ended,    // it ended and was reaped: `value` is its wait status
        running,  // it had not ended at that moment: not reaped, it keeps its id
        unseen,   // it could not be watched: `value` is the errno; not reaped
    } kind;
    int value;
};

// Watches a child of this process until it has ended or `until` has come, keeping what the pipes
// bring meanwhile; reaps it once ended. Its end wakes the poll through a process descriptor; without
// one (a kernel before 5.3) it is looked for every millisecond. What other processes still hold of the
// pipes is not waited for.
Watched watch_until(pid_t child, Kept_pipe* pipes, std::size_t pipe_count, Clock::time_point until)
{
    const Owned_fd ended(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    pollfd watched[3] = {{ended.get(), POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    for (std::size_t n = 0; n < pipe_count && n < 2; ++n) watched[n + 1].fd = pipes[n].from;
    for (;;) {
        int status = 0;
        const pid_t seen = ::waitpid(child, &status, WNOHANG);
        if (seen == child) return {Watched::Kind::ended, status};
        if (seen < 0 && errno != EINTR) return {Watched::Kind::unseen, errno};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return {Watched::Kind::running, 0};
        const auto wait = ended.get() >= 0 ? std::min<decltype(left)>(left, INT_MAX) : 1;
        if (::poll(watched, 3, static_cast<int>(wait)) < 0 && errno != EINTR) return {Watched::Kind::unseen, errno};
        // A pipe whose writers are all gone leaves the poll: it would wake it at once for ever.
        for (std::size_t n = 0; n < pipe_count && n < 2; ++n) {
            pollfd& pipe = watched[n + 1];
            if (pipe.fd >= 0 && pipe.revents != 0 && !keep_available(pipe.fd, *pipes[n].into)) pipe.fd = -1;
        }
    }
}

// Kills a child of this process that has not been reaped (its id is still its own, so the kill
// reaches no other process) and reaps it.
void kill_and_reap(pid_t child)
{
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Sends the report as one message; false when it could not be sent whole.
bool send_report(int report, const Child_end& end, const Kept_output& said, const Kept_output& found)
{
    char header[report_header_bytes] = {};
    std::snprintf(header, sizeof header, "%c %d %zu %zu", end.how, end.value, said.kept, found.kept);
    iovec parts[] = {{header, sizeof header}, {said.bytes, said.kept}, {found.bytes, found.kept}};
    const std::size_t total = sizeof header + said.kept + found.kept;
    // A socket's default room is some 200 KiB; a smaller one set for the system is raised if it may be.
    const int room = static_cast<int>(2 * report_max_bytes);
    ::setsockopt(report, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    for (;;) {
        const ssize_t sent = ::sendmsg(report, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        return sent == static_cast<ssize_t>(total);
    }
}

// The warden: from fork to _exit, between the viewer and the loading child, running none of the
// plug-in's code. It is undumpable (the plug-in's processes, if not the superuser's, can then neither
// trace it nor take its descriptors), leads a process group of its own (away from the terminal's
// signals), reaps its own descendants (trial_reaper.h), starts the loading child, watches it until it
// ends or the deadline passes (then kills it), ends whatever the child left, and only then sends its
// report and ends with 0 (1 when the report could not be sent).
[[noreturn]] void run_warden(const char* path, const char* entry, int report, int viewer_dumpable,
                             Clock::time_point until)
{
    ::prctl(PR_SET_DUMPABLE, 0);
    ::setpgid(0, 0);
    reap_own_descendants();
    Kept_output said{warden_messages, sizeof warden_messages};
    Kept_output found{warden_answer, sizeof warden_answer};
    Child_end end{ended_unstarted, 0};
    Pipe messages;
    Pipe answer;
    const pid_t child = messages.made() && answer.made() ? ::fork() : -1;
    if (child == 0) run_child(path, entry, messages, answer, report, viewer_dumpable);
    if (child < 0) end.value = errno;
    if (child > 0) {
        messages.close_write();
        answer.close_write();
        Kept_pipe pipes[] = {{messages.read_end(), &said}, {answer.read_end(), &found}};
        const Watched seen = watch_until(child, pipes, 2, until);
        if (seen.kind == Watched::Kind::ended) {
            end = WIFSIGNALED(seen.value) ? Child_end{ended_signal, WTERMSIG(seen.value)}
                                          : Child_end{ended_exit, WEXITSTATUS(seen.value)};
        } else {
            kill_and_reap(child);
            end = seen.kind == Watched::Kind::running ? Child_end{ended_deadline, 0}
                                                      : Child_end{ended_unseen, seen.value};
        }
        // What the child wrote before it ended may still wait in the pipes.
        keep_available(messages.read_end(), said);
        keep_available(answer.read_end(), found);
    }
    end_own_descendants();
    ::_exit(send_report(report, end, said, found) ? 0 : 1);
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

// A trial that could not be started: the system's refusal of a process, a pipe or a socket for want
// of storage or under the process's limits (ENOMEM, EAGAIN, EMFILE, ENFILE) is no fault of the
// plug-in's.
Probe_result not_started(int error)
{
    Probe_result result = failure(std::string("no trial load could be started: ") + std::strerror(error));
    result.short_of_storage = error == ENOMEM || error == EAGAIN || error == EMFILE || error == ENFILE;
    return result;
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

std::string signal_text(int signal_number)
{
    return "signal " + std::to_string(signal_number) + " (" + ::strsignal(signal_number) + ")";
}

// What the list after answer_loads holds: the files brought in, and the names the load took from
// objects loaded before it.
struct Brought_in {
    std::vector<Loaded_file> files;
    std::vector<std::string> taken_loaded;
};

// The list after answer_loads, or nothing when it was cut short or a line cannot be read.
std::optional<Brought_in> read_brought_in(std::string_view list)
{
    if (list.size() > plugin_probe_list_bytes) return std::nullopt;
    Brought_in read_in;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const char* at = list.data();
        const char* const line_end = list.data() + end;
        if (*at == '\t') {
            // A name needed that the load took from an object loaded before it.
            if (at + 1 == line_end) return std::nullopt;
            read_in.taken_loaded.emplace_back(at + 1, line_end);
            list.remove_prefix(end + 1);
            continue;
        }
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
        if (!read || at == line_end || !read_in.taken_loaded.empty()) return std::nullopt;
        read_in.files.push_back({std::string(at, line_end), file});
        list.remove_prefix(end + 1);
    }
    return read_in;
}

// What the warden reported: how the child ended, what the child said and what it answered.
struct Warden_report {
    Child_end end{'\0', 0};
    std::string messages;
    std::string answer;
};

// The report, once the warden has ended: the one message on the viewer's end of the report socket,
// whole, as the warden lays it out. Nothing when there is none, it is cut or laid out otherwise, or a
// second message follows (the warden sends one: another came from a process that took its end).
std::optional<Warden_report> receive_report(int report)
{
    std::string bytes(report_max_bytes + 1, '\0');
    iovec into{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &into;
    message.msg_iovlen = 1;
    ssize_t count = 0;
    while ((count = ::recvmsg(report, &message, MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    if (count <= 0 || (message.msg_flags & MSG_TRUNC) != 0) return std::nullopt;
    char more = 0;
    ssize_t after = 0;
    while ((after = ::recv(report, &more, 1, MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    if (after != 0 && !(after < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(count));
    if (bytes.size() < report_header_bytes) return std::nullopt;
    const std::string_view header(bytes.data(), report_header_bytes);
    const std::string_view text = header.substr(0, header.find('\0'));
    if (text.size() < 3 || text[1] != ' ') return std::nullopt;
    int value = 0;
    std::size_t message_bytes = 0;
    std::size_t answer_bytes_kept = 0;
    const char* at = text.data() + 2;
    const char* const end = text.data() + text.size();
    bool whole = true;
    const auto number = [&](auto& number_into, bool last) {
        const auto [past, error] = std::from_chars(at, end, number_into);
        whole = whole && error == std::errc() && (last ? past == end : past != end && *past == ' ');
        at = whole && !last ? past + 1 : end;
    };
    number(value, false);
    number(message_bytes, false);
    number(answer_bytes_kept, true);
    if (!whole || message_bytes > plugin_probe_message_bytes || answer_bytes_kept > answer_bytes ||
        bytes.size() != report_header_bytes + message_bytes + answer_bytes_kept) {
        return std::nullopt;
    }
    Warden_report read;
    read.end = {text[0], value};
    read.messages = bytes.substr(report_header_bytes, message_bytes);
    read.answer = bytes.substr(report_header_bytes + message_bytes);
    return read;
}

// Whether the warden is stopped now (by a signal, or under a tracer).
bool is_stopped(pid_t process)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(process));
    const Owned_fd file(::open(path, O_RDONLY | O_CLOEXEC));
    char text[512];
    const ssize_t count = file.get() >= 0 ? ::read(file.get(), text, sizeof text) : -1;
    const std::string_view stat(text, count > 0 ? static_cast<std::size_t>(count) : 0);
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string_view::npos && name_end + 2 < stat.size() &&
           (stat[name_end + 2] == 'T' || stat[name_end + 2] == 't');
}

// What the warden's report says of the trial.
Probe_result verdict_of(const Warden_report& heard, const std::string& path, std::chrono::milliseconds deadline)
{
    const auto [how, value] = heard.end;
    if (how == ended_deadline) {
        return failure(with_message("the dynamic loader did not finish loading it within " + deadline_text(deadline),
                                    heard.messages));
    }
    if (how == ended_unstarted) return not_started(value);
    if (how == ended_signal) {
        return failure(with_message("loading it killed the dynamic loader with " + signal_text(value), heard.messages));
    }
    if (how != ended_exit) {
        return failure(std::string("its trial load could not be watched") +
                       (how == ended_unseen ? std::string(": ") + std::strerror(value) : std::string()));
    }
    const char found = value == 0 && !heard.answer.empty() ? heard.answer[0] : '\0';
    if (found == answer_loads) {
        Probe_result loads{Probe_verdict::loads, {}, {}};
        if (auto listed = read_brought_in(std::string_view(heard.answer).substr(1))) {
            loads.brought_in = std::move(listed->files);
            loads.taken_loaded = std::move(listed->taken_loaded);
        }
        return loads;
    }
    if (found == answer_no_entry && heard.answer.size() == 1) return {Probe_verdict::lacks_entry, {}, {}};
    if (found == answer_refused && heard.answer.size() == 1) {
        const std::string message = one_line(heard.messages);
        Probe_result refused = failure(message.empty() ? std::string("the dynamic loader refused it") : message);
        const Loader_refusal why = read_loader_refusal(heard.messages, path.c_str());
        refused.short_of_storage = why == Loader_refusal::storage || why == Loader_refusal::mapping;
        if (!message.empty()) refused.reason = loader_refusal_reason(why, message);
        return refused;
    }
    if (found == answer_short && heard.answer.size() == 1) {
        Probe_result short_of_storage = failure(with_message("its trial load ran short of storage", heard.messages));
        short_of_storage.short_of_storage = true;
        return short_of_storage;
    }
    // The plug-in's constructors or finalisers, or the loader on an assertion of its own (127), ended
    // the child before it could answer; any status, 0 among them, is no verdict.
    return failure(
        with_message("it ended its trial load before the load was done (exit status " + std::to_string(value) + ")",
                     heard.messages));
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
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return not_started(errno);
    }
    const Owned_fd report(ends[0]);
    Owned_fd warden_end(ends[1]);
    const int dumpable = ::prctl(PR_GET_DUMPABLE);
    const Clock::time_point until = Clock::now() + deadline;
    const pid_t warden = ::fork();
    if (warden == 0) {
        ::close(report.get());
        run_warden(path.c_str(), entry, warden_end.get(), dumpable, until);
    }
    const int started = errno;
    static_cast<void>(warden_end.close_now());
    if (warden < 0) return not_started(started);
    const auto waited = deadline + plugin_probe_warden_margin;
    const Watched seen = watch_until(warden, nullptr, 0, until + plugin_probe_warden_margin);
    if (seen.kind == Watched::Kind::unseen && seen.value == ECHILD) {
        // Reaped by another thread of the viewer's: its id may be another process's by now.
        return failure("its trial load could not be watched: " + std::string(std::strerror(ECHILD)));
    }
    if (seen.kind != Watched::Kind::ended) {
        // Stopped by the plug-in's code, or held: what it started is ended, and so is the warden.
        const bool stopped = is_stopped(warden);
        end_descendants_of(warden, Clock::now() + plugin_probe_warden_margin);
        kill_and_reap(warden);
        return failure("its trial load did not end within " + deadline_text(waited) +
                       (seen.kind == Watched::Kind::unseen ? std::string(": ") + std::strerror(seen.value)
                        : stopped                          ? std::string(": the process watching it was stopped")
                                                           : std::string()));
    }
    if (WIFSIGNALED(seen.value)) {
        return failure("its trial load could not be watched: the process watching it was killed by " +
                       signal_text(WTERMSIG(seen.value)));
    }
    if (WEXITSTATUS(seen.value) != 0) {
        return failure("its trial load could not be watched: the process watching it could not report");
    }
    const auto heard = receive_report(report.get());
    if (!heard) return failure("its trial load could not be watched: its report was not the one its watcher sent");
    return verdict_of(*heard, path, deadline);
}

}  // namespace host
