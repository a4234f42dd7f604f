// Whole-file loading and saving of XML documents through the file layer.
#include <memory>
#include <new>

#include "rtl/system/file_handle.h"
#include "rtl/system/file_replace.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_internal.h"

namespace {

struct Handle_closer {
    void operator()(File_handle* handle) const noexcept { static_cast<void>(file_close(handle)); }
};
using Handle_ptr = std::unique_ptr<File_handle, Handle_closer>;

}  // namespace

Cond_value Xml_document::load_file(const String_desc* path, String_desc* error)
{
    File_handle* opened = nullptr;
    const Cond_value status = file_open(&opened, path, file_flag_read);
    const Handle_ptr handle(opened);
    if (!cond_ok(status)) {
        return status;
    }
    // A file the parser could not take whole is refused before anything is read.
    const std::uint64_t size = handle->size;
    if (size > xml_max_input_bytes) {
        return zazo_vmgeterr;
    }
    String_desc bytes(dsc_type_n);
    if (size > 0) {
        char* buffer = nullptr;
        try {
            buffer = dsc_alloc_n(&bytes, static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            return zazo_vmgeterr;
        }
        const Cond_value read = file_read_at(handle.get(), 0, buffer, static_cast<std::uint32_t>(size));
        if (!cond_ok(read)) {
            return read;
        }
    }
    return parse_utf8(&bytes, error);
}

Cond_value Xml_element::save_file(const String_desc* path) const
{
    String_desc tree_text(dsc_type_w);
    const Cond_value written = to_text(&tree_text, false, false);
    if (!cond_ok(written)) {
        return written;
    }
    String_desc utf8(dsc_type_n);
    try {
        const Cond_value encoded = xml_encode_utf8(&tree_text, &utf8);
        if (!cond_ok(encoded)) {
            return encoded;
        }
    } catch (const std::bad_alloc&) {
        return zazo_vmgeterr;
    }
    // A failed write or close is the save's failure, and leaves the previous file as it was.
    return file_replace_contents(path, utf8.text_n(), dsc_length_n(&utf8));
}
