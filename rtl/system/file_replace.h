// Replacing a whole file without putting the old one at risk, through the one whole-file save of
// the Windows stand-ins (win::File_save, which says where the new contents go and how a kill, a power
// cut or a failed write leaves the file): a sibling renamed over the file, or, where a rename would
// lose the file's other names or its owner or the folder takes no new file, a scratch file copied
// over the file's own bytes while a copy of the old contents is kept beside it. A failed or abandoned
// save leaves the file as it was, and links, owner, group, mode, access list and extended attributes
// stay. A read-only file is refused for every user.
#ifndef LUMORA_RTL_SYSTEM_FILE_REPLACE_H
#define LUMORA_RTL_SYSTEM_FILE_REPLACE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

namespace win {
class File_save;
}

// One save of a whole file: prepare, open write_path() and write, close, then commit() (or abandon()).
// A replacement destroyed before commit() abandons.
class File_replacement {
public:
    File_replacement();
    File_replacement(const File_replacement&) = delete;
    File_replacement& operator=(const File_replacement&) = delete;
    ~File_replacement();

    // Chooses where the writer writes: a new empty sibling of the file `target` leads to, or a scratch
    // file (see above). The target itself is written in place, as a plain open-for-writing would,
    // only where that cannot destroy it: when the installed hook claims it (asked with the writer's
    // open `flags`), when it is something other than a plain file (a device, pipe or folder fails as
    // before), a file the process may not write (the writer's open refuses it), or a new file whose
    // folder takes no sibling. 1; the parse status of the path; rms_prv for a read-only file; or, when
    // the scratch file cannot be made, its status (zazo_nonexdir, zazo_errcrefil): the save is refused.
    [[nodiscard]] Cond_value prepare(const String_desc* target, std::uint32_t flags);
    // The path to open for writing: the sibling or scratch file, or the target in place. Valid after
    // prepare().
    [[nodiscard]] const String_desc* write_path() const noexcept;
    [[nodiscard]] bool in_place() const noexcept;
    // After the writer closed with success: moves the sibling over the file, or copies the scratch
    // file into it (1 at once in place). A failure deletes the sibling or scratch file and returns the
    // status of the move or the copy (rms_ful and the like when the room cannot be had, rms_flk when
    // another save is copying into the same file), the target then as it was.
    [[nodiscard]] Cond_value commit();
    // Deletes the sibling or scratch file; the target stays as it was (in place there is nothing to
    // undo).
    void abandon() noexcept;

private:
    std::unique_ptr<win::File_save> save_;
    String_desc target_{dsc_type_w};
    String_desc written_{dsc_type_w};  // the sibling or scratch file
    bool claimed_ = true;              // the hook claimed the target, or nothing was prepared
};

// Writes `size` bytes as the whole new content of the file at `path` through a File_replacement: on
// any failure the previous file is left as it was. 1, or the status the open, a write (default
// zazo_errwrifil) or the close gave, as an in-place write would report it, or that of prepare() or
// commit().
[[nodiscard]] Cond_value file_replace_contents(const String_desc* path, const void* data, std::size_t size);

#endif  // LUMORA_RTL_SYSTEM_FILE_REPLACE_H
