// The one record writer of the library's text files (.scg and the text exports): opens a text stream
// for the path, writes one record per line until the first failure and closes, putting the reason of a
// failed open, write or close into the library's error text. The records go to a sibling of the file
// that replaces it only when everything was written (see File_replacement), so a failed save leaves
// the previous file as it was.
#ifndef LUMORA_COLOR_SPOTLIB_LIBRARY_TEXT_WRITER_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_LIBRARY_TEXT_WRITER_INTERNAL_H

#include <string>
#include <string_view>

#include "color/spotlib/spot_library.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/system/file_replace.h"

namespace spotlib_detail {

// The 16-bit text as UTF-8 bytes.
[[nodiscard]] std::string utf8_of(const String_desc& wide);
// The remark block of a library text: ";" and the remarks in UTF-8, every CR LF turned into LF ";" so
// that each remark line reads back as a remark. One record.
[[nodiscard]] std::string remark_record(const String_desc& remarks);

class Library_text_writer {
public:
    // The error text of the library receives the messages; the path is copied.
    Library_text_writer(CSpotcolorGradFileBase* library, const String_desc* path);
    Library_text_writer(const Library_text_writer&) = delete;
    Library_text_writer& operator=(const Library_text_writer&) = delete;
    ~Library_text_writer() = default;

    // Opens the path for writing. False, with "cannot_open" and the path in the error text, when it
    // cannot be opened.
    [[nodiscard]] bool open();
    // One record (the stream ends it with its newline); nothing once a write has failed.
    void line(const String_desc& text);
    void line(std::string_view text);
    // Closes the stream and, when every record and the close succeeded, puts the new file in place of
    // the old one: true. Otherwise false with "errwrifil", the path and the reason in the error text;
    // the previous file stays as it was (a link, device or hook path is written in place, and keeps
    // what was written). A writer destroyed without finish() likewise leaves the previous file.
    [[nodiscard]] bool finish();
    [[nodiscard]] const String_desc& path() const noexcept { return path_; }

private:
    CSpotcolorGradFileBase* library_;
    String_desc path_{dsc_type_w};
    File_replacement replacement_;  // declared before the stream: the stream closes before an abandon
    Stream_owner stream_;
    Cond_value status_ = 1;
};

}  // namespace spotlib_detail

#endif  // LUMORA_COLOR_SPOTLIB_LIBRARY_TEXT_WRITER_INTERNAL_H
