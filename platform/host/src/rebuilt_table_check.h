// Whether a cross-reference table the PDF library rebuilt repairs the document whole. Where the file's
// own table cannot be used, the library rebuilds one from every "N G obj" it finds at the start of a
// line of the file, the last of each number winning, without asking whether that line lies inside
// another object's data: an attached PDF file or a page's content stream that shows "2 0 obj" puts
// an object of its own in the place of the document's, and the document then reads (and a save
// writes) the attachment's object as its own.
#ifndef LUMORA_PLATFORM_HOST_SRC_REBUILT_TABLE_CHECK_H
#define LUMORA_PLATFORM_HOST_SRC_REBUILT_TABLE_CHECK_H

#include <qpdf/QPDF.hh>

#include <memory>
#include <optional>
#include <string>

#include "document_source.h"

namespace host {

// The most arrays and dictionaries inside each other that the walk over the file follows; deeper, the
// rest of the line is passed over as the library's own rebuilding passes over what it cannot read.
inline constexpr int rebuilt_table_most_nesting = 500;

// Why the cross-reference table the PDF library rebuilt for `pdf` from `source` does not repair the
// document whole: an object it uses lies inside another object's data (a stream's, or a string's), or
// the file holds an object's number at two places and the file's own table, where it can be read,
// names another of them than the rebuilt one takes. Nothing when neither. Walks the file's objects
// once (passing over streams' data by their lengths) and reads the file's own table with a second
// reader that repairs nothing; the source's reading position is left as it was. Raises
// std::bad_alloc when storage runs out, and what reading the file raises.
std::optional<std::string> why_rebuilt_table_is_not_whole(QPDF& pdf, const std::shared_ptr<Document_source>& source);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_REBUILT_TABLE_CHECK_H
