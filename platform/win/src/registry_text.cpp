// The text form of a hive: the registry export format, read strictly. The writer produces only what
// the reader takes back unchanged, so a value keeps its type and bytes through any number of writes:
// a REG_SZ is written as a quoted text only when it is exactly a terminated, printable text, and as
// hex(1) bytes otherwise.
#include "registry_internal.h"

#include <algorithm>
#include <cstdio>

#include "files_internal.h"

namespace win::detail {

namespace {

// Turns a hive's tree into text and back, and holds the tree's own lookups and edits. Writing
// walks the keys depth first, giving each a section line followed by its values. Reading goes line
// by line: a section line selects the current key, later value lines are added to it, and the
// first line that does not fit ends the parse with false. Both directions rest on the same name
// checks, and the reader builds the tree through ensure_subkey and set_value, the calls that edits
// use, so the upper-case indexes are kept in one place.
constexpr std::string_view file_header = "Windows Registry Editor Version 5.00";
// Skipped when reading, since the header comparison would fail on it; the writer puts none.
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// ---- Writing.

void append_quoted(std::string& out, const std::string& utf8)
{
    out.push_back('"');
    for (const char c : utf8) {
        // These two are the only escapes take_quoted accepts. Working on bytes is enough, because
        // the bytes of a longer UTF-8 sequence are all 0x80 or above and cannot be mistaken for
        // either.
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

// The units of a REG_SZ that can be written as a quoted text: an even size, one terminating NUL at
// the end and printable units before it.
bool string_form(const std::vector<BYTE>& data, std::u16string& units)
{
    // Less than one unit has no room for the terminator; without this check the subtraction below
    // would wrap for empty data.
    if (data.size() < 2 || data.size() % 2 != 0) {
        return false;
    }
    // The units before the terminator: 8 bytes are 4 units, so count is 3 and the NUL is at bytes
    // 6 and 7.
    const std::size_t count = data.size() / 2 - 1;
    if (data[2 * count] != 0 || data[2 * count + 1] != 0) {
        return false;
    }
    units.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Low byte first: 41 00 gives U+0041.
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    // Also refuses a NUL or a line break inside the text, which a quoted form on one line could
    // not carry.
    return reg_name_is_storable(units);
}

void append_hex_bytes(std::string& out, const std::vector<BYTE>& data)
{
    // Two digits and the terminator that snprintf adds.
    char digits[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        if (i != 0) {
            out.push_back(',');
        }
        out += digits;
    }
}

void append_value(std::string& out, const Reg_value& value)
{
    std::string utf8;
    // The default value is written as a bare @, which take_value reads back as the empty name.
    if (value.name.empty()) {
        out.push_back('@');
    } else {
        utf16_to_utf8(value.name, utf8);  // checked storable when set
        append_quoted(out, utf8);
    }
    out.push_back('=');
    std::u16string units;
    char number[32];
    // The short forms are used only when they give back the same bytes. A REG_DWORD of 3 bytes,
    // for instance, falls through to the hex form, which keeps any type and any length, even none.
    if (value.type == REG_SZ && string_form(value.data, units)) {
        utf16_to_utf8(units, utf8);
        append_quoted(out, utf8);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        // The bytes are little-endian and the text is the number: 0a 00 00 00 becomes
        // dword:0000000a.
        const unsigned long dword =
            static_cast<unsigned long>(value.data[0]) | (static_cast<unsigned long>(value.data[1]) << 8) |
            (static_cast<unsigned long>(value.data[2]) << 16) | (static_cast<unsigned long>(value.data[3]) << 24);
        std::snprintf(number, sizeof number, "dword:%08lx", dword);
        out += number;
    } else {
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            std::snprintf(number, sizeof number, "hex(%lx):", static_cast<unsigned long>(value.type));
            out += number;
        }
        append_hex_bytes(out, value.data);
    }
    out.push_back('\n');
}

// The section line is written even for a key without values, so that empty keys survive. Values
// keep their creation order, which is the order RegEnumValueW shows; subkeys come in the order of
// their upper-case names. The recursion goes as deep as the tree.
void append_key(std::string& out, const Reg_key& key, const std::u16string& path)
{
    std::string utf8;
    utf16_to_utf8(path, utf8);
    out.push_back('[');
    out += utf8;
    out += "]\n";
    for (const Reg_value& value : key.values) {
        append_value(out, value);
    }
    out.push_back('\n');
    for (const auto& [upper, child] : key.subkeys) {
        append_key(out, *child, path + u'\\' + child->name);
    }
}

// ---- Reading.

// Physical lines without their line end and trailing blanks.
class Line_reader {
public:
    explicit Line_reader(std::string_view text) : text_(text) {}

    bool next(std::string_view& line)
    {
        // A line end at the very end of the text does not give one more empty line; a last line
        // without a line end is still returned.
        if (position_ >= text_.size()) {
            return false;
        }
        std::size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        line = text_.substr(position_, end - position_);
        position_ = end < text_.size() ? end + 1 : end;
        // Takes off the carriage return of CRLF files as well. Blanks inside a quoted text or a
        // section are not at risk, since a closing quote or bracket follows them.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A quoted text at the start of `rest` (which begins with '"'): its units, checked storable, and
// `rest` advanced past the closing quote. Only \\ and \" are escapes.
bool take_quoted(std::string_view& rest, std::u16string& units)
{
    std::string utf8;
    // Starts behind the opening quote, which the caller has checked.
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= rest.size()) {
            return false;
        }
        const char c = rest[i];
        if (c == '"') {
            break;
        }
        if (c == '\\') {
            if (i + 1 >= rest.size() || (rest[i + 1] != '\\' && rest[i + 1] != '"')) {
                return false;
            }
            // Steps over the backslash so that the push below takes the escaped character: a\"b
            // gives a"b, and the quote does not end the text.
            ++i;
        }
        utf8.push_back(rest[i]);
    }
    // i is at the closing quote, so `rest` now starts with whatever follows it, such as the =
    // after a value name.
    rest.remove_prefix(i + 1);
    return utf8_to_utf16(utf8, units) && reg_name_is_storable(units);
}

// "xx,xx,...": two hex digits a byte, nothing else.
bool take_hex_bytes(std::string_view rest, std::vector<BYTE>& data)
{
    std::size_t i = 0;
    while (i < rest.size()) {
        // Tested before each byte, so `data` stops at the limit however long the line is; a single
        // digit left over is refused too.
        if (data.size() >= reg_max_value_bytes || rest.size() - i < 2) {
            return false;
        }
        const int high = hex_digit(rest[i]);
        const int low = hex_digit(rest[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        data.push_back(static_cast<BYTE>(high * 16 + low));
        i += 2;
        if (i < rest.size()) {
            // A comma must have a byte after it: "0a,ff" is two bytes, "0a," is refused. That also
            // catches a continued line whose next line is missing or blank.
            if (rest[i] != ',' || i + 1 == rest.size()) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

// The type and bytes after "=".
bool take_data(std::string_view rest, DWORD& type, std::vector<BYTE>& data)
{
    if (!rest.empty() && rest.front() == '"') {
        std::u16string units;
        // Nothing may follow the closing quote. The size test leaves room for the terminator: at
        // most 524287 units, which with the NUL make exactly the 1048576 bytes allowed.
        if (!take_quoted(rest, units) || !rest.empty() || units.size() >= reg_max_value_bytes / 2) {
            return false;
        }
        type = REG_SZ;
        for (const char16_t unit : units) {
            data.push_back(static_cast<BYTE>(unit & 0xFF));
            data.push_back(static_cast<BYTE>(unit >> 8));
        }
        // The terminator is not part of the quoted text; string_form made sure that it was there
        // and dropped it.
        data.push_back(0);
        data.push_back(0);
        return true;
    }
    if (rest.starts_with("dword:")) {
        rest.remove_prefix(6);
        // Exactly eight digits, as the writer gives, so the shifts below cannot overflow 32 bits.
        if (rest.size() != 8) {
            return false;
        }
        DWORD value = 0;
        for (const char c : rest) {
            const int digit = hex_digit(c);
            if (digit < 0) {
                return false;
            }
            value = (value << 4) | static_cast<DWORD>(digit);
        }
        type = REG_DWORD;
        // Back to little-endian: dword:0000000a gives 0a 00 00 00.
        data = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                static_cast<BYTE>(value >> 24)};
        return true;
    }
    if (rest.starts_with("hex:")) {
        type = REG_BINARY;
        return take_hex_bytes(rest.substr(4), data);
    }
    if (rest.starts_with("hex(")) {
        const std::size_t close = rest.find("):");
        // The digits start at index 4, so a close of 5 to 12 means one to eight of them, which
        // fits a DWORD.
        if (close == std::string_view::npos || close < 5 || close > 12) {
            return false;
        }
        type = 0;
        for (const char c : rest.substr(4, close - 4)) {
            const int digit = hex_digit(c);
            if (digit < 0) {
                return false;
            }
            type = (type << 4) | static_cast<DWORD>(digit);
        }
        return take_hex_bytes(rest.substr(close + 2), data);
    }
    return false;
}

// "[HIVE\a\b]": the key, created with every key on its path.
Reg_key* take_section(std::string_view line, Hive hive, Reg_key& root)
{
    // The caller has seen the opening bracket. Only the last character counts as the closing one,
    // so a key name may itself contain a bracket.
    if (line.size() < 2 || line.back() != ']') {
        return nullptr;
    }
    std::u16string path;
    if (!utf8_to_utf16(line.substr(1, line.size() - 2), path)) {
        return nullptr;
    }
    std::size_t start = 0;
    std::size_t end = path.find(u'\\');
    // The first name must be the root of the hive being read, in any case. Without a backslash
    // `end` is npos, substr takes the whole text, the loop below does not run and the section is
    // the root itself.
    if (!reg_names_equal(std::u16string_view(path).substr(0, end), hive_root_name(hive))) {
        return nullptr;
    }
    Reg_key* key = &root;
    std::size_t depth = 0;
    while (end != std::u16string::npos) {
        start = end + 1;
        end = path.find(u'\\', start);
        // For the last name `end` is npos, and substr cuts the oversized length down to what is
        // left.
        const std::u16string_view name = std::u16string_view(path).substr(start, end - start);
        if (!reg_key_name_is_valid(name) || ++depth > reg_max_depth) {
            return nullptr;
        }
        // Parents need no section of their own, and a section that appears twice continues the
        // same key.
        key = &key->ensure_subkey(name);
    }
    return key;
}

bool take_value(std::string_view line, Reg_key& key)
{
    std::u16string name;
    // The parser skips empty lines, so there is a first character to look at.
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else if (line.front() != '"' || !take_quoted(line, name) || name.size() > REG_MAX_VALUE_NAME) {
        return false;
    }
    if (line.empty() || line.front() != '=') {
        return false;
    }
    line.remove_prefix(1);
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!take_data(line, type, data)) {
        return false;
    }
    // A name that appears twice, also in another case, keeps its first place and spelling and
    // takes the later type and data.
    key.set_value(name, type, std::move(data));
    return true;
}

}  // namespace

std::u16string_view hive_root_name(Hive hive)
{
    return hive == Hive::local_machine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
}

const char* hive_file_stem(Hive hive)
{
    return hive == Hive::local_machine ? "HKLM" : "HKCU";
}

std::u16string_view hive_software_name(Hive hive)
{
    return hive == Hive::local_machine ? u"SOFTWARE" : u"Software";
}

bool reg_names_equal(std::u16string_view a, std::u16string_view b)
{
    // Comparing the lengths first spares building two upper-case copies for names that differ in
    // length.
    return a.size() == b.size() && upper_case(a) == upper_case(b);
}

bool reg_name_is_storable(std::u16string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        // A low surrogate met here has no high one before it, since a proper pair is stepped over
        // below.
        if (unit < 0x20 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) {
                return false;
            }
            // Skips the low half just checked: D83D DE00 passes as a pair, while D83D alone is
            // refused.
            ++i;
        }
    }
    return true;
}

bool reg_key_name_is_valid(std::u16string_view name)
{
    return !name.empty() && name.size() <= REG_MAX_KEY_NAME && name.find(u'\\') == std::u16string_view::npos &&
           reg_name_is_storable(name);
}

Reg_value* Reg_key::find_value(std::u16string_view value_name)
{
    const auto found = value_positions.find(upper_case(value_name));
    // Points into `values`, so it is good only until a value is added or deleted.
    return found == value_positions.end() ? nullptr : &values[found->second];
}

bool Reg_key::delete_value(std::u16string_view value_name)
{
    const auto found = value_positions.find(upper_case(value_name));
    if (found == value_positions.end()) {
        return false;
    }
    const std::size_t position = found->second;
    value_positions.erase(found);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(position));
    // Closes the gap in the index: with places 0, 1 and 2, deleting place 1 turns 2 into 1 and
    // leaves 0. Without this, later lookups would give the wrong value or run past the end.
    for (auto& [upper, place] : value_positions) {
        place -= place > position ? 1 : 0;
    }
    return true;
}

const Reg_value* Reg_key::find_value(std::u16string_view value_name) const
{
    // The other overload changes nothing, and its result becomes const again on return.
    return const_cast<Reg_key*>(this)->find_value(value_name);
}

Reg_key* Reg_key::find_subkey(std::u16string_view key_name) const
{
    const auto found = subkeys.find(upper_case(key_name));
    return found == subkeys.end() ? nullptr : found->second.get();
}

Reg_key& Reg_key::ensure_subkey(std::u16string_view key_name)
{
    // operator[] adds an empty slot for a new name, which is filled at once. An existing key keeps
    // the spelling it was created with.
    std::unique_ptr<Reg_key>& slot = subkeys[upper_case(key_name)];
    if (!slot) {
        slot = std::make_unique<Reg_key>();
        slot->name = key_name;
    }
    return *slot;
}

bool Reg_key::set_value(std::u16string_view value_name, DWORD type, std::vector<BYTE> data)
{
    // An existing value keeps its place and its spelling even if `value_name` differs in case.
    if (Reg_value* value = find_value(value_name)) {
        if (value->type == type && value->data == data) {
            return false;
        }
        value->type = type;
        value->data = std::move(data);
        return true;
    }
    // Recorded before the push, while size() is still the place the new value will get.
    value_positions.emplace(upper_case(value_name), values.size());
    values.push_back(Reg_value{std::u16string(value_name), type, std::move(data)});
    return true;
}

std::string reg_format_hive(const Reg_key& root, Hive hive)
{
    std::string out(file_header);
    out += "\n\n";
    append_key(out, root, std::u16string(hive_root_name(hive)));
    return out;
}

// Adds to `root` without clearing it, so the caller should pass an empty tree.
bool reg_parse_hive(std::string_view text, Hive hive, Reg_key& root)
{
    if (text.size() > reg_max_file_bytes) {
        return false;
    }
    if (text.starts_with(utf8_bom)) {
        text.remove_prefix(utf8_bom.size());
    }
    Line_reader lines(text);
    std::string_view line;
    bool header_seen = false;
    Reg_key* key = nullptr;
    std::string joined;
    while (lines.next(line)) {
        // Blank lines and comment lines are skipped everywhere, also ahead of the header, except
        // within continued hex data.
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (!header_seen) {
            if (line != file_header) {
                return false;
            }
            header_seen = true;
            continue;
        }
        if (line.front() == '[') {
            key = take_section(line, hive, root);
            if (key == nullptr) {
                return false;
            }
            continue;
        }
        // A value before the first section belongs to no key.
        if (key == nullptr) {
            return false;
        }
        // Long hex data continues on the next line after ",\"; the continuation's leading blanks
        // are indentation.
        if (line.ends_with(",\\")) {
            joined.assign(line.substr(0, line.size() - 1));
            std::string_view more;
            while (lines.next(more)) {
                // On a blank line nothing is found and the result is npos; the minimum then
                // removes the whole line and not more than it holds.
                more.remove_prefix(std::min(more.find_first_not_of(" \t"), more.size()));
                if (!more.ends_with(",\\")) {
                    joined += more;
                    break;
                }
                joined += more.substr(0, more.size() - 1);
            }
            // `line` now looks into `joined`, which is declared outside the loop so that the text
            // outlives this block.
            line = joined;
        }
        if (!take_value(line, *key)) {
            return false;
        }
    }
    // A text without the header, even an empty one, is not a hive; the store then reports
    // ERROR_BADDB, whereas a missing file counts as an empty hive.
    return header_seen;
}

}  // namespace win::detail
