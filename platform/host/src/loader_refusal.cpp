#include "loader_refusal.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

#include "owned_fd.h"

namespace host {
namespace {

// The loader's words for storage running out are its own, and each stands alone: its words, or its
// words with the system's text for ENOMEM after them. Words that tell of a demand of the file itself,
// which no later load meets (more initial-exec thread-local storage than the process set aside for
// it), are not among them.
constexpr std::string_view storage_words[] = {"out of memory",
                                              "cannot create shared object descriptor",
                                              "cannot create search path array",
                                              "cannot create cache for search path",
                                              "cannot create RUNPATH/RPATH copy",
                                              "cannot create capability list",
                                              "cannot create HWCAP priorities",
                                              "cannot allocate name record",
                                              "cannot allocate memory for program header",
                                              "cannot allocate address lookup data",
                                              "cannot allocate dependency buffer",
                                              "cannot allocate dependency list",
                                              "cannot allocate symbol search list",
                                              "cannot allocate version reference table",
                                              "cannot create scope list",
                                              "cannot extend global scope",
                                              "cannot create TLS data structures"};
// The words of a file the loader could not open.
constexpr std::string_view cannot_open_words = "cannot open shared object file";
// The loader's words for a file it could not map, for the pages past a segment's file bytes it could
// not fill, and for protections it could not set on what it mapped: it gives them without the
// system's text (the mapping's error is lost).
constexpr std::string_view mapping_words[] = {"failed to map segment from shared object", "cannot map zero-fill pages",
                                              "cannot change memory protections"};
// The loader's words for a file it could not open, examine, map or read, which it follows with the
// system's text of why: that text alone says whether storage ran out. Words whose tail is a name (an
// undefined symbol, a version, the name of a missing object) are never among them, so no name of the
// plug-in's making stands where the system's text would; nor are its words for protections it could
// not set after the relocation, which the system refuses with the same text for a range the file
// names that nothing is mapped at.
constexpr std::string_view system_text_words[] = {cannot_open_words,       "cannot stat shared object",
                                                  "cannot read file data", mapping_words[0],
                                                  mapping_words[1],        mapping_words[2]};

template <std::size_t N>
bool among(const std::string_view (&list)[N], std::string_view words)
{
    return std::find(std::begin(list), std::end(list), words) != std::end(list);
}

// Whether `text` begins with `start` (the viewer is also built as C++17, for the fuzz targets).
bool begins_with(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// Whether the loader's words (the object it names taken off) tell of storage running out: one of its
// storage words standing alone or followed by the system's text for ENOMEM, or its words for a file
// it could not open, map or read followed by that text and nothing else.
bool words_tell_storage(std::string_view words)
{
    if (among(storage_words, words)) return true;
    const std::size_t end = words.rfind(": ");
    if (end == std::string_view::npos || words.substr(end + 2) != std::strerror(ENOMEM)) return false;
    const std::string_view own = words.substr(0, end);
    return among(storage_words, own) || among(system_text_words, own);
}

// The message as an object named and the loader's words: its words alone (no object named), or what
// follows the first ": " (an object named whose name holds none).
struct Read_message {
    std::string_view object;
    std::string_view words;
};

// Whether either reading of the message's layout (`test` given the object, possibly none, and the
// words) holds.
template <typename Test>
bool either_reading(std::string_view message, Test test)
{
    if (test(Read_message{{}, message})) return true;
    const std::size_t colon = message.find(": ");
    return colon != std::string_view::npos && test(Read_message{message.substr(0, colon), message.substr(colon + 2)});
}

// "PATH: cannot open shared object file[: SYSTEM TEXT]", of the file itself (not of a library it
// needs), its path at the start and one system text after the words, while the file opens.
bool cannot_open_what_opens(std::string_view message, const char* path)
{
    const std::string_view file(path);
    if (!begins_with(message, file) || !begins_with(message.substr(file.size()), ": ")) return false;
    const std::string_view words = message.substr(file.size() + 2);
    if (!begins_with(words, cannot_open_words)) return false;
    const std::string_view after = words.substr(cannot_open_words.size());
    if (!after.empty() && (!begins_with(after, ": ") || after.find(':', 1) != std::string_view::npos)) return false;
    const Owned_fd opened(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return opened.get() >= 0;
}

// Whether the object a mapping refusal names by its path lies where code cannot run. A name without
// a folder (a library named as it is needed) names no file that can be looked at.
bool object_where_code_cannot_run(std::string_view object)
{
    char path[PATH_MAX];
    if (object.empty() || object[0] != '/' || object.size() >= sizeof path ||
        object.find('\0') != std::string_view::npos) {
        return false;
    }
    std::memcpy(path, object.data(), object.size());
    path[object.size()] = '\0';
    return lies_where_code_cannot_run(path);
}

}  // namespace

Loader_refusal read_loader_refusal(std::string_view message, const char* path) noexcept
{
    if (either_reading(message, [](const Read_message& read) { return words_tell_storage(read.words); }) ||
        cannot_open_what_opens(message, path)) {
        return Loader_refusal::storage;
    }
    bool mapping = false;
    bool no_code = false;
    either_reading(message, [&](const Read_message& read) {
        if (!among(mapping_words, read.words)) return false;
        mapping = true;
        no_code = object_where_code_cannot_run(read.object);
        return true;
    });
    if (!mapping) return Loader_refusal::plugins_own;
    return no_code ? Loader_refusal::no_running_code : Loader_refusal::mapping;
}

bool loader_short_of_storage(std::string_view message, const char* path) noexcept
{
    const Loader_refusal refusal = read_loader_refusal(message, path);
    return refusal == Loader_refusal::storage || refusal == Loader_refusal::mapping;
}

bool lies_where_code_cannot_run(const char* path) noexcept
{
    struct statvfs place {};
    return ::statvfs(path, &place) == 0 && (place.f_flag & ST_NOEXEC) != 0;
}

std::string loader_refusal_reason(Loader_refusal why, std::string_view message)
{
    if (why == Loader_refusal::mapping) return "storage or the process's limits ran out: " + std::string(message);
    if (why != Loader_refusal::no_running_code) return std::string(message);
    const std::size_t colon = message.find(": ");
    const std::string_view object = colon == std::string_view::npos ? std::string_view("it") : message.substr(0, colon);
    return std::string(object) + " lies on a file system that does not allow running code (" + std::string(message) +
           ")";
}

}  // namespace host
