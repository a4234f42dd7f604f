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
bool replace_own_record(const std::string& path, std::string_view bytes);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_OWN_RECORD_FILE_H
