// What a document may have lost while it was read. The PDF library reads a document lazily and takes
// whatever goes wrong while it reads an object for damage: it warns and leaves an empty object in its
// place. A document opened while storage ran out can so come up without its page tree, a page or its
// information values, and one whose objects were lost (at the open, or later: the writer reads every
// object the session had not) would write that loss over its file. Much damage it repairs whole (a
// stream /Length that misses "endstream" where the stream it finds ends with its object, an object
// without "endobj", an object a few bytes from where the cross-reference table says): such a document
// is written as repaired.
#ifndef LUMORA_PLATFORM_HOST_SRC_DOCUMENT_LOSSES_H
#define LUMORA_PLATFORM_HOST_SRC_DOCUMENT_LOSSES_H

#include <cstdint>
#include <optional>
#include <string>

#include "viewer_internal.h"

namespace host {

// After the PDF library opened the document: raises std::bad_alloc when an allocation was refused
// since `refused_before` (storage_refusals), or when a warning of the open says that a library
// beneath it ran out of storage (the inflating of compressed objects allocates with malloc, which the
// count does not see); otherwise judges the damage the open met as any met later is (a repair made on
// a guess, such as a key the library made up, is a loss: why_objects_are_not_the_files_whole) and
// notes where the document starts from.
void check_read_whole_at_open(Doc_object& doc, std::uint64_t refused_before);

// Why the objects the document reads may not be the file's own, whole: the PDF library rebuilt its
// cross-reference table, and the table it rebuilt took an object from inside another object's data
// or from another place than the file's own table names, or rests on a guess (an object at two places
// and no table of the file's own to say which, a stream whose data could end at more than one
// "endstream"; rebuilt_table_check.h); or damage it met, at the open or since, cost something the
// document reaches from its trailer ("parts of it are lost: " and what: an object it gave up on, read
// as null, whether it said so or rebuilt its cross-reference table without it; a stream whose data it
// did not find (an object read as a dictionary that names a /Length) or could not decode, or whose
// length it recovered short of where the stream's object ends, or, for an output intent's profile,
// other than the size the profile's header states; a kind of damage it does not repair whole, in its
// own words). Damage of an object nothing reaches costs nothing. Nothing otherwise. Once damage was
// met, the objects the document reaches from its trailer are read to see, again only after more
// damage. Once a document has lost objects it stays so. Takes the library's warnings since it was last
// asked.
std::optional<std::string> why_objects_are_not_the_files_whole(Doc_object& doc);

// Why the document must not be written: since it was opened, storage ran out; another program or
// session changed the file while the document still reads its bytes; or the objects it reads are not
// the file's own, whole (why_objects_are_not_the_files_whole). Nothing when none of these happened.
std::optional<std::string> why_not_whole(Doc_object& doc);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_DOCUMENT_LOSSES_H
