// Splitting and joining paths, file-name checks.
#include "rtl/system/path_parts.h"

#include <array>
#include <string>

#include "rtl/system/sys_text_internal.h"
#include "win/files.h"

using sys_detail::is_separator;
using sys_detail::set_w;
using sys_detail::view_w;

namespace {

// parse asks this before it fills the directory itself, so it judges a default set by the caller:
// a drive put before "\\server\share\" would make no valid path.
bool holds_unc_directory(const String_desc& directory)
{
    const std::u16string_view text = view_w(&directory);
    return text.size() >= 3 && text[0] == u'\\' && text[1] == u'\\';
}

// `upper` must already be in capitals, since only `text` is folded. Just a to z are folded, so the
// answer does not depend on the locale.
bool upper_equals(std::u16string_view text, std::u16string_view upper)
{
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
        if (unit != upper[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// One pass records positions, and the parts are written only after it, so a syntax error leaves
// them all as they were. "C:\data\a.tar.gz" ends with device_end 2, name_start 8 and type_start
// 13: device "C:", directory "\data\", name "a.tar", type ".gz".
Cond_value Path_parts::parse(const String_desc* path)
{
    // Holds the last special character seen; ordinary characters do not change it. So `start`
    // lasts until the first colon, separator or dot, however many letters come before.
    enum class State { start, after_device, after_separator, after_dot };
    const std::u16string_view text = view_w(path);
    State state = State::start;
    char16_t separator = 0;
    bool seen_separator = false;
    bool had_device = false;
    std::size_t device_end = 0;
    std::size_t name_start = 0;
    std::size_t type_start = std::u16string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == u':') {
            if (state != State::start) {
                return rms_syn;
            }
            had_device = true;
            device_end = i + 1;
            name_start = i + 1;
            state = State::after_device;
        } else if (is_separator(unit)) {
            // The first separator fixes the kind for the whole path: "a\b/c" fails at the "/".
            if (separator != 0 && unit != separator) {
                return rms_syn;
            }
            separator = unit;
            seen_separator = true;
            type_start = std::u16string_view::npos;  // a dot before it belonged to a folder name
            name_start = i + 1;
            state = State::after_separator;
        } else if (unit == u'.') {
            // A later dot overwrites an earlier one, so the last dot of the component starts the
            // type.
            type_start = i;
            state = State::after_dot;
        }
    }
    // The scan ends in after_dot only when a dot follows the last separator: "C:\a.b\c" has the
    // name "c" and no type.
    const std::size_t name_end = state == State::after_dot ? type_start : text.size();
    if (state != State::after_dot) {
        type_start = std::u16string_view::npos;
    }

    if (had_device && dsc_is_empty_w(&device) && !holds_unc_directory(directory)) {
        set_w(&device, text.substr(0, device_end));
    }
    if (seen_separator && dsc_is_empty_w(&directory)) {
        // Starts behind the device, not at a separator, so "C:data\x" gives the directory "data\",
        // still relative to the drive's current folder.
        std::u16string folder(text.substr(device_end, name_start - device_end));
        for (char16_t& unit : folder) {
            unit = unit == u'/' ? u'\\' : unit;
        }
        set_w(&directory, folder);
    }
    if (dsc_is_empty_w(&name)) {
        set_w(&name, text.substr(name_start, name_end - name_start));
    }
    // Name and type are decided separately: with ".icc" preset, "a.txt" gives the name "a" and
    // keeps ".icc", and the path's own ".txt" is dropped.
    if (type_start != std::u16string_view::npos && dsc_is_empty_w(&type)) {
        set_w(&type, text.substr(type_start));
    }
    return cond_normal;
}

void Path_parts::join(String_desc* out) const
{
    // The text is complete before `out` is written, so `out` may be one of the four parts.
    std::u16string joined(view_w(&device));
    joined += view_w(&directory);
    joined += view_w(&name);
    joined += view_w(&type);
    set_w(out, joined);
}

Cond_value path_split(const String_desc* path, String_desc* name, String_desc* folder, String_desc* type)
{
    // Fresh parts mean no defaults apply. The outputs are written only after a successful parse
    // and from the parts' own texts, so a failure leaves them unchanged and one of them may be
    // `path` itself.
    Path_parts parts;
    const Cond_value status = parts.parse(path);
    if (!cond_ok(status)) {
        return status;
    }
    if (name != nullptr) {
        set_w(name, view_w(&parts.name));
    }
    if (folder != nullptr) {
        set_w(folder, std::u16string(view_w(&parts.device)) + std::u16string(view_w(&parts.directory)));
    }
    if (type != nullptr) {
        set_w(type, view_w(&parts.type));
    }
    return status;
}

void path_join(String_desc* out, const String_desc* folder, const String_desc* name)
{
    // Both inputs are copied before `out` is written, so `out` may be the same descriptor as
    // `folder` or `name`.
    const std::u16string head(view_w(folder));
    if (name == nullptr) {
        set_w(out, head);
        return;
    }
    const std::u16string tail(view_w(name));
    // The emptiness tests come first because back() and front() need a character. "C:\a" and "b"
    // give "C:\a\b", but "C:" and "b" give "C:b", as a separator there would turn a drive-relative
    // path into one from the root.
    const bool needs_separator = !head.empty() && !tail.empty() && !is_separator(head.back()) && head.back() != u':' &&
                                 !is_separator(tail.front());
    set_w(out, needs_separator ? head + u"\\" + tail : head + tail);
}

void path_join_dir(String_desc* out, const String_desc* folder, const String_desc* name)
{
    path_join(out, folder, name);
    const std::u16string_view joined = view_w(out);
    if (!joined.empty() && !is_separator(joined.back())) {
        // `joined` is a view of `out`, so the longer text is built as a separate string before
        // `out` is overwritten.
        set_w(out, std::u16string(joined) + u"\\");
    }
}

void path_get_full(String_desc* out, const String_desc* path)
{
    // The owned copy supplies the terminated string that GetFullPathNameW needs and a view does
    // not promise; it is also the result when the call fails.
    const std::u16string given(view_w(path));
    const auto full = sys_detail::grown_text([&given](win::DWORD size, char16_t* buffer) {
        return win::GetFullPathNameW(given.c_str(), size, buffer, nullptr);
    });
    set_w(out, full ? *full : given);
}

int path_is_valid_file_name(const String_desc* component, bool allow_wildcards)
{
    const std::u16string_view text = view_w(component);
    if (text.empty() || text == u"." || text == u"..") {
        return 0;
    }
    for (char16_t unit : text) {
        if (unit < 32 || unit == u'"' || unit == u'/' || unit == u':' || unit == u'<' || unit == u'>' ||
            unit == u'\\' || unit == u'|') {
            return 0;
        }
        if ((unit == u'*' || unit == u'?') && !allow_wildcards) {
            return 0;
        }
    }
    // The whole component is compared, so "con" is refused while "con.txt" passes.
    for (std::u16string_view reserved : {u"CON", u"AUX", u"PRN", u"NUL", u"CLOCK$"}) {
        if (upper_equals(text, reserved)) {
            return 0;
        }
    }
    // The length test comes first and makes text[3] valid. "com1" is refused; "COM10" has five
    // units and passes.
    if (text.size() == 4 && text[3] >= u'0' && text[3] <= u'9' &&
        (upper_equals(text.substr(0, 3), u"COM") || upper_equals(text.substr(0, 3), u"LPT"))) {
        return 0;
    }
    return 1;
}

// Each character is replaced one for one, so the length stays: "a:b?.txt" becomes "a_b_.txt".
// Control characters, reserved names and empty texts pass through, so the result can still fail
// path_is_valid_file_name.
int path_replace_illegal_chars(const String_desc* component, String_desc* out)
{
    std::u16string text(view_w(component));
    for (char16_t& unit : text) {
        if (std::u16string_view(u"\\/:*?\"<>|").find(unit) != std::u16string_view::npos) {
            unit = u'_';
        }
    }
    set_w(out, text);
    return 1;
}
