// Replacing a whole file without putting the old one at risk. The new contents go to a sibling made
// in the target's folder, and only once every byte and the close succeeded is the sibling moved over
// the target; a failed or abandoned save deletes the sibling and leaves the target as it was.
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

    // Chooses where the writer writes. A new empty sibling of `target`, except that the target itself
    // is written in place, as a plain open-for-writing would: when the installed hook claims it (asked
    // with the writer's open `flags`), when it exists as something other than a writable plain file
    // (a link is written through; a device, pipe or read-only file fails as before), or when no
    // sibling can be made in its folder. 1, or the parse status of the path.
    [[nodiscard]] Cond_value prepare(const String_desc* target, std::uint32_t flags);
    // The path to open for writing: the sibling, or the target in place. Valid after prepare().
    [[nodiscard]] const String_desc* write_path() const noexcept { return in_place_ ? &target_ : &sibling_; }
    [[nodiscard]] bool in_place() const noexcept { return in_place_; }
    // After the writer closed with success: moves the sibling over the target (1 at once in place).
    // A failed move deletes the sibling and returns the move's status.
    [[nodiscard]] Cond_value commit();
    // Deletes the sibling; the target stays as it was (in place there is nothing to undo).
    void abandon() noexcept;

private:
    String_desc target_{dsc_type_w};
    String_desc sibling_{dsc_type_w};
    bool in_place_ = true;
    bool pending_ = false;  // a sibling exists that nobody has moved or deleted yet
};

// Writes `size` bytes as the whole new content of the file at `path` through a File_replacement: on
// any failure the previous file is left as it was. 1, or the status the open, a write (default
// zazo_errwrifil) or the close gave, as an in-place write would report it, or the move's status.
[[nodiscard]] Cond_value file_replace_contents(const String_desc* path, const void* data, std::size_t size);

#endif  // LUMORA_RTL_SYSTEM_FILE_REPLACE_H
