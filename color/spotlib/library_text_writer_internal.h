// The record writers of the library's text files (.scg, the text exports, colour tables, the catalogue's
// CMYK table and the overprint dump): a text stream for the path, one record per line until the first
// failure, then the close. The records go to a sibling of the file that replaces it only when
// everything was written (see File_replacement), so a failed save leaves the previous file as it was.
#ifndef LUMORA_COLOR_SPOTLIB_LIBRARY_TEXT_WRITER_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_LIBRARY_TEXT_WRITER_INTERNAL_H

#include <string>
#include <string_view>

#include "color/spotlib/spot_library.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "rtl/system/file_replace.h"

namespace spotlib_detail {

// One text file written whole: its records go to a sibling that replaces the file at finish(), when
// every record and the close succeeded. Destroyed before finish(), it leaves the previous file.
class Replacing_text_file {
public:
    Replacing_text_file() = default;
    Replacing_text_file(const Replacing_text_file&) = delete;
    Replacing_text_file& operator=(const Replacing_text_file&) = delete;
    ~Replacing_text_file() = default;

    // Opens the stream the records go to: 1, or the status of the path's parse or of the open.
    [[nodiscard]] Cond_value open(const String_desc* path);
    // One record (the stream ends it with its newline); nothing once a write has failed.
    void line(const String_desc& text);
    void line(std::string_view text);
    // Closes the stream and puts the new file in place of the old one: 1. Otherwise the status of the
    // first failed record, of the close or of the move, and the previous file stays (a link, device or
    // hook path is written in place, and keeps what was written). 0 when the file was never opened.
    [[nodiscard]] Cond_value finish();

private:
    File_replacement replacement_;  // declared before the stream: the stream closes before an abandon
    Stream_owner stream_;
    Cond_value status_ = 1;
};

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
    Replacing_text_file file_;
    bool opened_ = false;
};

}  // namespace spotlib_detail

#endif  // LUMORA_COLOR_SPOTLIB_LIBRARY_TEXT_WRITER_INTERNAL_H
