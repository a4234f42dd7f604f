// Whether a cross-reference table the PDF library rebuilt repairs the document whole. Where the file's
// own table cannot be used, the library rebuilds one from every "N G obj" it finds at the start of a
// line of the file, the last of each number winning, without asking whether that line lies inside
// another object's data: an attached PDF file or a page's content stream that shows "2 0 obj" puts
// an object of its own in the place of the document's, and the document then reads (and a save
// writes) the attachment's object as its own. Where a number stands at two places and the file has no
// table of its own to say which is meant, or a stream's length must be guessed and its data could end
// at more than one "endstream", the rebuilt table rests on a guess.
#ifndef LUMORA_PLATFORM_HOST_SRC_REBUILT_TABLE_CHECK_H
#define LUMORA_PLATFORM_HOST_SRC_REBUILT_TABLE_CHECK_H

#include <qpdf/QPDF.hh>

#include <memory>
#include <optional>
#include <string>

#include "document_source.h"

namespace host {

// Why the cross-reference table the PDF library rebuilt for `pdf` from `source` does not repair the
// document whole; nothing when it does. It does not when:
// - the trailer it found is none of the file's own (it lies inside another object's data), or the
//   file's trailers name other catalogues or information dictionaries (one that names none names no
//   other) and its own table cannot be read;
// - an object the document reaches (an object stream it reads an object from included) is taken from
//   inside another object's data;
// - an object the document reaches stands at two places (as the rebuilding finds them, at the start of
//   a line, or in an object stream: where the file's own table puts it, or, where that table cannot be
//   read, where a stream the rebuilt table takes lists it) and the file's own table, read without any
//   repair, cannot be read, does not name it, or names another place than the rebuilt table takes;
// - a stream's /Length does not lead to its "endstream" and its data could end at more than one
//   "endstream": one that no whole stream the document reads ends with or holds.
// Walks the file's objects once (object_places.h), offsets counted from its header as the library
// counts them, and reads the file's own table with a second reader that repairs nothing; the source's
// reading position is left as it was. Raises std::bad_alloc when storage runs out, and what reading
// the file raises.
std::optional<std::string> why_rebuilt_table_is_not_whole(QPDF& pdf, const std::shared_ptr<Document_source>& source);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_REBUILT_TABLE_CHECK_H
