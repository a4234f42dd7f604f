// A file the viewer keeps for the user from one run to the next that only the user can have put in
// place or changed: what it holds is taken as the user's own decision. Reading and writing follow one
// rule. The record is the user's own regular file, writable by nobody else, reached without a symbolic
// link at its name (never a device, pipe or socket, never another file a link leads to); its folder,
// and every folder on the way to it, is the user's own or the superuser's and writable by nobody else
// unless it is sticky (nobody else may then rename or delete what is not theirs), the record's own
// folder sticky only when it is the user's. Links on the way to the folder are followed and the
// folders they lead to judged.
#ifndef LUMORA_PLATFORM_HOST_OWN_RECORD_FILE_H
#define LUMORA_PLATFORM_HOST_OWN_RECORD_FILE_H

#include <string>
#include <string_view>

#include "owned_fd.h"

namespace host {

// The record at `path` open for reading (without waiting, should a pipe be there), when it is one by
// the rule above; -1 when it is missing, is none, or cannot be opened.
Owned_fd open_own_record(const std::string& path);

// Writes `bytes` as the whole record at `path`: to a new file of the user's own, beside it, readable
// and writable by the user alone whatever the umask, synced, that then takes the record's name (and
// the folder is synced), so that a reader sees the old record or the new one. The folders missing on
// the way are made, for the user alone, only below a folder of the user's own that nobody else may
// write, once the folders there have been judged by the rule above; nothing is made anywhere else.
// Refused (false, nothing written) where the rule above allows no record, when something that is not
// the user's own record has the name (a link, a device, a pipe, a socket, a folder, another user's
// file: it is left as it is, also when it appeared while the new file was written), or when the
// user's record there is read-only. False too when the new file cannot be written whole (a full or
// read-only file system): it is deleted, and the old record stays.
// The new file is "~NAME.PID.N.tmp" beside the record (NAME the record's name), held by a lock of
// the writer's (flock) from before it has that name (made unnamed, O_TMPFILE, and named once held,
// where the file system can; else held right after it is made, and given up should a start have
// deleted it in between) until it has the record's name or is deleted.
bool replace_own_record(const std::string& path, std::string_view bytes);

// Removes, beside the record at `path`, the new files that writers of it left when they ended before
// they gave one the record's name or deleted it (killed as they renamed it, say): files of that name's
// pattern, the user's own regular files, in a folder that keeps to the rule above, that nobody holds.
// A file a writer that still runs holds is left, as is everything else there.
void remove_left_new_files(const std::string& path);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_OWN_RECORD_FILE_H
