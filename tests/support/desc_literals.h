// Descriptors over test texts, and their texts back as standard strings. For tests of modules that
// link the text run-time.
#ifndef LUMORA_TESTS_SUPPORT_DESC_LITERALS_H
#define LUMORA_TESTS_SUPPORT_DESC_LITERALS_H

#include <filesystem>
#include <string>
#include <string_view>

#include "rtl/text/string_desc.h"
#include "tests/support/wide_path.h"
#include "tests/support/wide_text.h"

namespace text_test {

// Class-1 views of the text (the text must outlive them).
inline String_desc view_n(std::string_view text)
{
    String_desc d(dsc_type_n);
    dsc_view_buf_n(&d, text.data(), text.size());
    return d;
}

inline String_desc view_w(std::u16string_view text)
{
    String_desc d(dsc_type_w);
    dsc_view_buf_w(&d, text.data(), text.size());
    return d;
}

// Class-5 views of a terminated text, as the library's callers hand it literals.
inline String_desc literal_n(const char* text)
{
    String_desc d(dsc_type_n);
    dsc_view_cstr_n(&d, text);
    return d;
}

inline String_desc literal_w(const char16_t* text)
{
    String_desc d(dsc_type_w);
    dsc_view_cstr_w(&d, text);
    return d;
}

// Owned copies.
inline String_desc owned_n(std::string_view text)
{
    const String_desc view = view_n(text);
    String_desc d(dsc_type_n);
    dsc_assign_n(&d, &view);
    return d;
}

inline String_desc owned_w(std::u16string_view text)
{
    const String_desc view = view_w(text);
    String_desc d(dsc_type_w);
    dsc_assign_w(&d, &view);
    return d;
}

// An owned descriptor of a POSIX path, as the program hands the library one (wide_path).
inline String_desc path_w(const std::filesystem::path& path)
{
    return owned_w(wide_path(path));
}

// The text of a descriptor; empty for a descriptor without text.
inline std::string str_n(const String_desc& d)
{
    const std::size_t n = dsc_length_n(&d);
    return n == 0 || d.pointer == nullptr ? std::string() : std::string(d.text_n(), n);
}

inline std::u16string str_w(const String_desc& d)
{
    const std::size_t n = dsc_length_w(&d);
    return n == 0 || d.pointer == nullptr ? std::u16string() : std::u16string(d.text_w(), n);
}

// A descriptor that reads like a text at a call site, f(&W(u"name")), and cleans up after itself.
// A literal is viewed in place (class 5), as the library's callers pass literals; any other text is
// copied into owned storage, so that the descriptor may outlive it. No text gives an empty owned
// descriptor, the kind an out-parameter starts as.
struct W {
    String_desc d{dsc_type_w};
    W() = default;
    explicit W(const char16_t* literal) { dsc_view_cstr_w(&d, literal); }
    explicit W(std::u16string_view text) { d = owned_w(text); }
    String_desc* operator&() { return &d; }
    const String_desc* operator&() const { return &d; }
};

struct N {
    String_desc d{dsc_type_n};
    N() = default;
    explicit N(const char* literal) { dsc_view_cstr_n(&d, literal); }
    explicit N(std::string_view text) { d = owned_n(text); }
    String_desc* operator&() { return &d; }
    const String_desc* operator&() const { return &d; }
};

}  // namespace text_test

#endif  // LUMORA_TESTS_SUPPORT_DESC_LITERALS_H
