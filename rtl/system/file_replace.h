// Replacing a whole file without putting the old one at risk. The new contents go to a sibling made
// in the target's folder, and only once every byte and the close succeeded is the sibling moved over
// the target; a failed or abandoned save deletes the sibling and leaves the target as it was.
//
// A symbolic link (or a chain of them) stays: what it finally leads to is replaced through a sibling
// in that file's folder, and a dangling link gets the file it names. The new file takes the owner,
// group and permissions of the old one. Where that cannot be done (no sibling can be made in a
// read-only folder, the owner cannot be given, further hard links name the file and would keep the
// old contents), the new contents go to a private scratch file in the temporary folder, and commit()
// copies them into the target itself after allocating the room they need: a save that cannot get the
// room, or whose file system cannot promise it (copy-on-write), is refused before the first byte of
// the target changes. Should the copy then fail all the same (a failing disk), the target is left
// damaged: without a sibling no file system offers more.
#ifndef LUMORA_RTL_SYSTEM_FILE_REPLACE_H
#define LUMORA_RTL_SYSTEM_FILE_REPLACE_H

#include <cstddef>
#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// One save of a whole file: prepare, open write_path() and write, close, then commit() (or abandon()).
// A replacement destroyed before commit() abandons.
class File_replacement {
public:
    File_replacement() = default;
    File_replacement(const File_replacement&) = delete;
    File_replacement& operator=(const File_replacement&) = delete;
    ~File_replacement();

    // Chooses where the writer writes: a new empty sibling of the file `target` leads to, or a scratch
    // file (see above). The target itself is written in place, as a plain open-for-writing would,
    // only where that cannot destroy it: when the installed hook claims it (asked with the writer's
    // open `flags`), when it is something other than a plain file (a device, pipe or folder fails as
    // before), a read-only file or one the process may not write (the writer's open refuses it), or a
    // new file whose folder takes no sibling. 1; the parse status of the path; or, when the scratch
    // file cannot be made, its status (zazo_nonexdir, zazo_errcrefil): the save is refused.
    [[nodiscard]] Cond_value prepare(const String_desc* target, std::uint32_t flags);
    // The path to open for writing: the sibling or scratch file, or the target in place. Valid after
    // prepare().
    [[nodiscard]] const String_desc* write_path() const noexcept
    {
        return mode_ == Mode::in_place ? &target_ : &written_;
    }
    [[nodiscard]] bool in_place() const noexcept { return mode_ == Mode::in_place; }
    // After the writer closed with success: moves the sibling over the file, or copies the scratch
    // file into it (1 at once in place). A failure deletes the sibling or scratch file and returns the
    // move's status, or the copy's: rms_ful and the like when the room cannot be had, the target then
    // as it was.
    [[nodiscard]] Cond_value commit();
    // Deletes the sibling or scratch file; the target stays as it was (in place there is nothing to
    // undo).
    void abandon() noexcept;

private:
    enum class Mode { in_place, sibling, scratch };

    // Where the writer's bytes go when the file at `file` cannot take a sibling; `mode_` is left
    // in place when the file cannot be written at all.
    [[nodiscard]] Cond_value prepare_scratch(const String_desc* file);

    String_desc target_{dsc_type_w};
    String_desc file_{dsc_type_w};     // the file replaced: the target, or what its links lead to
    String_desc written_{dsc_type_w};  // the sibling or scratch file
    Mode mode_ = Mode::in_place;
    bool pending_ = false;  // a sibling or scratch file exists that nobody has moved or deleted yet
};

// Writes `size` bytes as the whole new content of the file at `path` through a File_replacement: on
// any failure the previous file is left as it was. 1, or the status the open, a write (default
// zazo_errwrifil) or the close gave, as an in-place write would report it, or that of prepare() or
// commit().
[[nodiscard]] Cond_value file_replace_contents(const String_desc* path, const void* data, std::size_t size);

#endif  // LUMORA_RTL_SYSTEM_FILE_REPLACE_H
