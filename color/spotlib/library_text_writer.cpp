/*
 * Writes text records to a replacement stream and commits it only after the records and the close
 * have succeeded. Replacing_text_file carries one status from open to finish: the first failure
 * sticks, later records are skipped, and finish reports it. Library_text_writer wraps that class
 * and turns a failure into the library's error text. Callers open, write lines without checking
 * each one, and then must call finish, because only that step commits the new file.
 */
#include "color/spotlib/library_text_writer_internal.h"

#include <string>

#include "color/spotlib/text_tokenizer.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace spotlib_detail {

std::string utf8_of(const String_desc& wide)
{
    String_desc bytes;
    (void)dsc_encode_utf8_n(&bytes, &wide);
    // The bytes are copied out because the view refers to the local descriptor, which ends with
    // this function.
    return std::string(view_of(bytes));
}

std::string remark_record(const String_desc& remarks)
{
    const std::u16string_view text = spotlib_detail::view_of_w(remarks);
    std::u16string marked;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair becomes LF and ";", so "a", CR LF, "b" ends up as ";a", LF, ";b". A CR or
        // LF that stands alone is copied unchanged.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            marked += u"\n;";
            ++i;
        } else {
            marked += text[i];
        }
    }
    String_desc wide(dsc_type_w);
    spotlib_detail::assign_w(&wide, marked);
    return ";" + utf8_of(wide);
}

Cond_value Replacing_text_file::open(const String_desc* path)
{
    // The flags the stream's open below is given, so that a hook is asked about the same open.
    Cond_value status = replacement_.prepare(path, 0);
    File_stream* raw = nullptr;
    if (cond_ok(status)) {
        status = file_stream_open_write(&raw, replacement_.write_path(), 0);
    }
    if (!cond_ok(status)) {
        replacement_.abandon();
        status_ = status;
        return status;
    }
    stream_.reset(raw);
    return status;
}

void Replacing_text_file::line(const String_desc& text)
{
    if (stream_ != nullptr && cond_ok(status_)) {
        status_ = slib_write_line(stream_.get(), &text);
    }
}

void Replacing_text_file::line(std::string_view text)
{
    String_desc view;
    dsc_view_buf_n(&view, text.data(), text.size());
    line(view);
}

Cond_value Replacing_text_file::finish()
{
    if (stream_ == nullptr) {
        return cond_ok(status_) ? 0 : status_;
    }
    // A record or the close that fails is a failed save: the new file is dropped, the old one kept.
    Cond_value status = status_;
    // The stream has to be closed before the commit. The status of the close counts only when no
    // record failed earlier, so the first failure is the one reported.
    const Cond_value closed = file_stream_close(stream_.release());
    if (cond_ok(status)) {
        status = closed;
    }
    if (cond_ok(status)) {
        status = replacement_.commit();
    }
    if (!cond_ok(status)) {
        replacement_.abandon();
    }
    status_ = status;
    return status;
}

Library_text_writer::Library_text_writer(CSpotcolorGradFileBase* library, const String_desc* path) : library_(library)
{
    dsc_assign_w(&path_, path);
}

bool Library_text_writer::open()
{
    if (!cond_ok(file_.open(&path_))) {
        fao_format_msg_w(&library_->error_text, zazo_cannot_open, &path_);
        return false;
    }
    opened_ = true;
    return true;
}

void Library_text_writer::line(const String_desc& text)
{
    file_.line(text);
}

void Library_text_writer::line(std::string_view text)
{
    file_.line(text);
}

bool Library_text_writer::finish()
{
    // Leaves the error text alone, so the message a failed open put there survives.
    if (!opened_) {
        return false;
    }
    const Cond_value status = file_.finish();
    if (cond_ok(status)) {
        return true;
    }
    String_desc head(dsc_type_w);
    String_desc reason(dsc_type_w);
    fao_format_msg_w(&head, zazo_errwrifil);
    fao_format_msg_w(&reason, status);
    fao_format_w(&library_->error_text, u"!AS \"!AS\": !AS", &head, &path_, &reason);
    return false;
}

}  // namespace spotlib_detail
