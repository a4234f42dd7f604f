// Shared by the calibration fuzz targets: the input's bytes as a file to read from, and the deep
// paths every curve a reader produced goes through (spline, tables, point lists, the three writers),
// with the invariants that must hold whatever the knots are.
#ifndef LUMORA_FUZZ_CALIB_FUZZ_SUPPORT_H
#define LUMORA_FUZZ_CALIB_FUZZ_SUPPORT_H

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "color/calib/knot_curve.h"
#include "fuzz/fuzz_scratch.h"
#include "rtl/system/file_handle.h"
#include "rtl/system/file_stream.h"

namespace calib_fuzz {

// A folder of this process for the files a reader's paths write, removed with what it holds when
// the process ends; its path ends in "/".
inline const std::string& scratch_folder()
{
    struct Folder {
        std::string path;
        Folder() : path(fuzz_scratch::base() + "/lumora_fuzz_calib_" + std::to_string(getpid()) + ".d/")
        {
            std::filesystem::create_directories(path);
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Writes the bytes to a file of the scratch folder, kept open and rewritten in place for every input,
// and returns its path; empty when that fails.
inline std::string write_input(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File input(scratch_folder() + "input.bin");
    return input.replace(data, size) ? input.path() : std::string();
}

// The bytes written to a file of this process and opened for reading; null when that fails.
class Input_file {
public:
    Input_file(const std::uint8_t* data, std::size_t size)
    {
        const std::string path = write_input(data, size);
        if (path.empty()) {
            return;
        }
        const std::u16string name(path.begin(), path.end());
        String_desc text(dsc_type_w);
        dsc_view_cstr_w(&text, name.c_str());
        if (!cond_ok(file_open(&handle_, &text, file_flag_read))) {
            handle_ = nullptr;
        }
    }
    ~Input_file() { (void)file_close(handle_); }
    Input_file(const Input_file&) = delete;
    Input_file& operator=(const Input_file&) = delete;

    File_handle* get() const noexcept { return handle_; }

private:
    File_handle* handle_ = nullptr;
};

// Texts longer than one descriptor holds are not an input of the text and XML readers.
inline constexpr std::size_t text_max = 65535;

// The bytes as an 8-bit text view.
inline String_desc text_view(const std::uint8_t* data, std::size_t size)
{
    String_desc text;
    dsc_view_buf_n(&text, reinterpret_cast<const char*>(data), size);
    return text;
}

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Every path a curve read from a file may take, with the tables guarded on both sides.
inline void exercise(Knot_curve& curve)
{
    if (curve.prepare(1.0F) == 1) {
        (void)curve.evaluate(0.5F);
    }
    constexpr std::size_t guard = 4;
    std::vector<float> floats(256 + 2 * guard, -7.0F);
    (void)curve.sample_table(floats.data() + guard, 256, 1.0F);
    std::vector<std::uint8_t> bytes(256 + 2 * guard, 0xA5);
    (void)curve.sample_bytes(bytes.data() + guard);
    for (std::size_t i = 0; i < guard; ++i) {
        if (floats[i] != -7.0F || floats[floats.size() - 1 - i] != -7.0F || bytes[i] != 0xA5 ||
            bytes[bytes.size() - 1 - i] != 0xA5) {
            fail("a sampler wrote outside its table");
        }
    }
    Point_list list;
    curve.to_points(list, 4096);
    std::vector<std::uint16_t> words(65536);
    (void)grad_sample_points_16bit(list, words.data(), 64512.0F, 1);
    (void)grad_sample_points_8bit(list, bytes.data() + guard, 255.0F, 0, 1);

    Byte_buffer buffer;
    if (curve.write_binary(buffer) != 1 ||
        buffer.used() != Knot_curve::binary_header_bytes +
                             static_cast<std::uint32_t>(curve.count()) * Knot_curve::binary_knot_bytes) {
        fail("the binary block is not 20 + 8 per knot bytes");
    }
    if (curve.count() <= 64) {
        Xml_element element;
        (void)curve.write_xml(&element);
    }
    if (const char* text = curve.to_text(); text != nullptr) {
        // A knot of infinity or NaN (which the binary form can hold) is written as such, and the text
        // reader refuses it; finite knots read back.
        bool finite = true;
        for (std::int32_t i = 0; i < curve.count(); ++i) {
            float x = 0.0F;
            float y = 0.0F;
            curve.get_knot(i, &x, &y);
            finite = finite && std::isfinite(x) && std::isfinite(y);
        }
        Knot_curve back;
        String_desc view;
        dsc_view_cstr_n(&view, text);
        const Cond_value status = back.parse_text(&view);
        if (finite ? status != 1 || back.count() != curve.count() : status != zazo_illcnf) {
            fail("the text form does not read back");
        }
    }
}

}  // namespace calib_fuzz

#endif  // LUMORA_FUZZ_CALIB_FUZZ_SUPPORT_H
