// A failing allocator for whole programs: a shared object preloaded into a program (LD_PRELOAD) that
// refuses the N-th allocation of the run, or every allocation from the N-th on, so that a sweep over N
// tries every allocation a run makes. It is how the viewer is tried as a hostile environment would try
// it (scripts/alloc_sweep.py); the library readers' own allocation tests replace operator new inside
// their test programs instead (tests/support/replaced_allocator.h).
//
// Allocations are counted from the program's main, so that N names the same allocation on every run:
// what the C++ run-time, the PDF library and the plug-in's code allocate in their static constructors
// before main varies with the loader and is never counted or refused. The count covers every request
// for storage that reaches the C library's allocator (malloc, calloc, realloc, reallocarray, memalign,
// posix_memalign, aligned_alloc, valloc, pvalloc): operator new and the C library's own allocations
// (strdup, fopen, the dynamic loader's after start) call malloc and are counted with it. Releasing
// storage is never refused, and storage is served by the C library's own allocator as always.
//
// Settings, read once as main starts:
//   LUMORA_FAIL_ALLOC=N               refuse the N-th allocation counted from main (1 is the first);
//                                     unset, empty or 0: refuse nothing (a counting run)
//   LUMORA_FAIL_ALLOC_MODE=once       only that one (the default)
//   LUMORA_FAIL_ALLOC_MODE=onward     that one and every one after it
//   LUMORA_FAIL_ALLOC_CHILD=N         in every process forked after main started (the viewer's trial
//                                     load of the plug-in: its warden, which allocates nothing, and its
//                                     loading child), refuse the N-th allocation counted from the fork,
//                                     or with LUMORA_FAIL_ALLOC_MODE=onward every one from the N-th on;
//                                     unset, empty or 0: refuse nothing there
//   LUMORA_ALLOC_COUNT_FILE=PATH      when the program ends normally (exit or return from main), write
//                                     "allocations A\nrefused R\nchild allocations C\n" to PATH: the
//                                     allocations counted from main, how many of them were refused,
//                                     and the most that one forked process made from its fork
//   LUMORA_FAIL_ALLOC_BACKTRACE=PATH  append the call stack of the first refused allocation to PATH
//   LUMORA_ALLOC_WITHIN=NAMES         with LUMORA_ALLOC_COUNT_FILE: for each of the comma-separated
//                                     NAMES (up to 8, each a function a shared object exports, such as
//                                     getaddrinfo), the first and the last allocation made while a
//                                     function of that name was on the asking thread's call stack,
//                                     written after the counts as "within NAME FIRST LAST" (a name
//                                     never met gets no line). Every allocation's call stack is walked
//                                     for it; what is counted and refused stays the same.
//
// A refused allocation answers null with errno ENOMEM, as the C library's allocator does when storage
// runs out; operator new then throws std::bad_alloc. The count from main is the process's that ran
// main: a child it forks counts from its fork, on a count of its own, so that N stays the viewer's own
// and a child's N names the same allocation of that child on every run. Threads share one count.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// The C library's own allocator, which every request here is passed to. glibc exports these names for
// exactly this purpose; calling them needs no dlsym, which itself allocates.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

enum class Mode { once, onward };

struct Settings {
    unsigned long fail_at = 0;
    unsigned long child_fail_at = 0;
    Mode mode = Mode::once;
    const char* count_file = nullptr;
    int backtrace_fd = -1;
};

// The functions LUMORA_ALLOC_WITHIN names, and the first and last allocation made inside each.
constexpr std::size_t most_within = 8;
struct Within {
    const char* name = nullptr;  // points into the environment
    std::size_t length = 0;
    std::atomic<unsigned long> first{0};
    std::atomic<unsigned long> last{0};
};
Within within[most_within];
std::size_t within_count = 0;

Settings settings;
std::atomic<bool> counting{false};
std::atomic<unsigned long> allocations{0};
std::atomic<unsigned long> refused{0};
// Set in a child forked after main started: its allocations count from its fork, on its own count.
bool forked_child = false;
std::atomic<unsigned long> child_allocations{0};
// The most allocations one forked process made from its fork, in storage its parent shares with it;
// null where none could be mapped.
std::atomic<unsigned long>* most_child_allocations = nullptr;

unsigned long read_count(const char* text)
{
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0') return 0;
    return value;
}

void write_all(int fd, const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Decimal text of a count without the C library's formatting, which may allocate.
std::size_t count_text(unsigned long value, char (&text)[24])
{
    char reversed[24];
    std::size_t length = 0;
    do {
        reversed[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < length; ++i) text[i] = reversed[length - 1 - i];
    return length;
}

// Run by the dynamic loader as the process ends, after the program's and the libraries' exit handlers,
// so that what their static destructors allocate is counted too.
__attribute__((destructor)) void write_counts()
{
    if (settings.count_file == nullptr || !counting.load() || forked_child) return;
    const int fd = ::open(settings.count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char number[24];
    write_all(fd, "allocations ", 12);
    write_all(fd, number, count_text(allocations.load(), number));
    write_all(fd, "\nrefused ", 9);
    write_all(fd, number, count_text(refused.load(), number));
    write_all(fd, "\nchild allocations ", 19);
    write_all(fd, number, count_text(most_child_allocations != nullptr ? most_child_allocations->load() : 0, number));
    write_all(fd, "\n", 1);
    for (std::size_t i = 0; i < within_count; ++i) {
        if (within[i].first.load() == 0) continue;
        write_all(fd, "within ", 7);
        write_all(fd, within[i].name, within[i].length);
        write_all(fd, " ", 1);
        write_all(fd, number, count_text(within[i].first.load(), number));
        write_all(fd, " ", 1);
        write_all(fd, number, count_text(within[i].last.load(), number));
        write_all(fd, "\n", 1);
    }
    ::close(fd);
}

// What a return address was found to lie in: 0 not known yet, 1 none of the named functions, 2 + i
// the i-th. Found once per address with dladdr, which walks symbol tables; kept in a table of fixed
// size (no storage may be asked for here), whose entries once set never change.
constexpr std::size_t site_slots = std::size_t{1} << 16;
std::atomic<std::uintptr_t> site_address[site_slots];
std::atomic<unsigned char> site_kind[site_slots];

unsigned char kind_of(std::uintptr_t address)
{
    std::size_t slot = (address * 0x9E3779B97F4A7C15ULL >> 48) & (site_slots - 1);
    for (std::size_t probe = 0; probe < 64; ++probe, slot = (slot + 1) & (site_slots - 1)) {
        const std::uintptr_t held = site_address[slot].load(std::memory_order_acquire);
        if (held == address) {
            const unsigned char kind = site_kind[slot].load(std::memory_order_acquire);
            if (kind != 0) return kind;
            break;  // another thread is filling it in
        }
        if (held == 0) break;
    }
    Dl_info info{};
    unsigned char kind = 1;
    if (::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname != nullptr) {
        for (std::size_t i = 0; i < within_count; ++i) {
            if (std::strncmp(info.dli_sname, within[i].name, within[i].length) == 0 &&
                info.dli_sname[within[i].length] == '\0') {
                kind = static_cast<unsigned char>(2 + i);
            }
        }
    }
    slot = (address * 0x9E3779B97F4A7C15ULL >> 48) & (site_slots - 1);
    for (std::size_t probe = 0; probe < 64; ++probe, slot = (slot + 1) & (site_slots - 1)) {
        std::uintptr_t expected = 0;
        if (site_address[slot].compare_exchange_strong(expected, address, std::memory_order_acq_rel)) {
            site_kind[slot].store(kind, std::memory_order_release);
            break;
        }
        if (expected == address) break;
    }
    return kind;
}

// Set on a thread while it walks its call stack and looks its frames up, whose own requests (the
// unwinder's or the dynamic loader's, if any) are passed on uncounted.
__attribute__((tls_model("initial-exec"))) thread_local bool walking = false;

void note_within(unsigned long number)
{
    walking = true;
    void* frames[128];
    const int depth = ::backtrace(frames, 128);
    bool seen[most_within] = {};
    for (int f = 1; f < depth; ++f) {
        const unsigned char kind = kind_of(reinterpret_cast<std::uintptr_t>(frames[f]));
        if (kind < 2 || seen[kind - 2]) continue;
        seen[kind - 2] = true;
        Within& entry = within[kind - 2];
        unsigned long first = 0;
        entry.first.compare_exchange_strong(first, number);
        unsigned long last = entry.last.load();
        while (last < number && !entry.last.compare_exchange_weak(last, number)) {
        }
    }
    walking = false;
}

void note_backtrace()
{
    if (settings.backtrace_fd < 0) return;
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    write_all(settings.backtrace_fd, "refused allocation\n", 19);
    ::backtrace_symbols_fd(frames, depth, settings.backtrace_fd);
    write_all(settings.backtrace_fd, "\n", 1);
}

// Counts one request of a forked child and says whether it is refused.
bool refuse_in_child()
{
    const unsigned long number = child_allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    if (most_child_allocations != nullptr) {
        unsigned long most = most_child_allocations->load(std::memory_order_relaxed);
        while (most < number && !most_child_allocations->compare_exchange_weak(most, number)) {
        }
    }
    if (settings.child_fail_at == 0 || number < settings.child_fail_at) return false;
    if (settings.mode == Mode::once && number != settings.child_fail_at) return false;
    errno = ENOMEM;
    return true;
}

// Counts one request and says whether it is refused.
bool refuse_next()
{
    if (!counting.load(std::memory_order_relaxed) || walking) return false;
    if (forked_child) return refuse_in_child();
    const unsigned long number = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    if (within_count != 0) note_within(number);
    if (settings.fail_at == 0 || number < settings.fail_at) return false;
    if (settings.mode == Mode::once && number != settings.fail_at) return false;
    if (refused.fetch_add(1, std::memory_order_relaxed) == 0) note_backtrace();
    errno = ENOMEM;
    return true;
}

void read_settings()
{
    settings.fail_at = read_count(std::getenv("LUMORA_FAIL_ALLOC"));
    settings.child_fail_at = read_count(std::getenv("LUMORA_FAIL_ALLOC_CHILD"));
    void* shared =
        ::mmap(nullptr, sizeof(std::atomic<unsigned long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) most_child_allocations = new (shared) std::atomic<unsigned long>(0);
    const char* mode = std::getenv("LUMORA_FAIL_ALLOC_MODE");
    settings.mode = mode != nullptr && std::strcmp(mode, "onward") == 0 ? Mode::onward : Mode::once;
    const char* count_file = std::getenv("LUMORA_ALLOC_COUNT_FILE");
    settings.count_file = count_file != nullptr && *count_file != '\0' ? count_file : nullptr;
    const char* names = std::getenv("LUMORA_ALLOC_WITHIN");
    for (const char* at = names; at != nullptr && *at != '\0' && within_count < most_within;) {
        const char* end = std::strchr(at, ',');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (length != 0) {
            within[within_count].name = at;
            within[within_count].length = length;
            ++within_count;
        }
        at = end != nullptr ? end + 1 : nullptr;
    }
    const char* backtrace_file = std::getenv("LUMORA_FAIL_ALLOC_BACKTRACE");
    if (backtrace_file != nullptr && *backtrace_file != '\0') {
        settings.backtrace_fd = ::open(backtrace_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (settings.backtrace_fd >= 0 || within_count != 0) {
        // The first call loads the unwinder, which allocates: have it done before anything counts.
        void* frame[1];
        ::backtrace(frame, 1);
    }
}

using Main = int (*)(int, char**, char**);
using Start_main = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);

Main program_main = nullptr;

int counted_main(int argc, char** argv, char** envp)
{
    read_settings();
    ::pthread_atfork(nullptr, nullptr, [] {
        forked_child = true;
        child_allocations.store(0);
    });
    counting.store(true);
    return program_main(argc, argv, envp);
}

}  // namespace

extern "C" {

// The C library's start-up calls the program's main through here: main is swapped for one that starts
// the count, whatever the program's static constructors allocated before it.
__attribute__((visibility("default"))) int __libc_start_main(Main main, int argc, char** argv, void (*init)(),
                                                             void (*fini)(), void (*rtld_fini)(), void* stack_end)
{
    const auto next = reinterpret_cast<Start_main>(::dlsym(RTLD_NEXT, "__libc_start_main"));
    if (next == nullptr) std::abort();
    program_main = main;
    return next(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

__attribute__((visibility("default"))) void* malloc(std::size_t size)
{
    return refuse_next() ? nullptr : __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size)
{
    return refuse_next() ? nullptr : __libc_calloc(count, size);
}

// Shrinking and growing alike count: both may move the block. A realloc to size 0 frees and is not
// an allocation.
__attribute__((visibility("default"))) void* realloc(void* pointer, std::size_t size)
{
    if (pointer != nullptr && size == 0) return __libc_realloc(pointer, size);
    return refuse_next() ? nullptr : __libc_realloc(pointer, size);
}

__attribute__((visibility("default"))) void* reallocarray(void* pointer, std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(pointer, count * size);
}

__attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t size)
{
    return refuse_next() ? nullptr : __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return refuse_next() ? nullptr : __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    if (refuse_next()) return ENOMEM;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}

__attribute__((visibility("default"))) void* valloc(std::size_t size)
{
    return refuse_next() ? nullptr : __libc_valloc(size);
}

__attribute__((visibility("default"))) void* pvalloc(std::size_t size)
{
    return refuse_next() ? nullptr : __libc_pvalloc(size);
}

}  // extern "C"
