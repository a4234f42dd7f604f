/*
 * Turns the tokens of a resource script into finished resources with a recursive-descent parser
 * that runs once, front to back. Each statement is recognised by its leading tokens, its numbers
 * go through one expression evaluator, and the result is encoded by the format helpers and
 * appended to a shared result. A token position, the current language and the #define table carry
 * over from statement to statement, so a LANGUAGE or #define affects what follows it. String
 * tables are collected by language and encoded after the last statement. A fault raises Rc_error,
 * which abandons the whole run.
 */
#include "tools/rc/rc_parser.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>

#include "tools/rc/rc_formats.h"
#include "tools/rc/rc_lexer.h"

namespace rc {

namespace {

// The names scripts use for numbers, with their Windows values.
struct Named_value {
    std::string_view name;
    std::uint32_t value;
};

// Searched from the front by lookup() after the script's own #defines. A name listed here also
// becomes a number where a resource name or type is read, so adding an entry changes scripts that
// use that word as a name. Some values combine others: WS_CAPTION 0x00C00000 is WS_BORDER |
// WS_DLGFRAME, and DS_SHELLFONT 0x48 is DS_SETFONT | DS_FIXEDSYS.
constexpr std::array named_values{
    Named_value{"LANG_NEUTRAL", 0x00},
    Named_value{"LANG_ENGLISH", 0x09},
    Named_value{"LANG_GERMAN", 0x07},
    Named_value{"SUBLANG_NEUTRAL", 0x00},
    Named_value{"SUBLANG_DEFAULT", 0x01},
    Named_value{"SUBLANG_SYS_DEFAULT", 0x02},
    Named_value{"SUBLANG_ENGLISH_US", 0x01},
    Named_value{"SUBLANG_GERMAN", 0x01},
    Named_value{"SUBLANG_GERMAN_SWISS", 0x02},
    Named_value{"RT_MANIFEST", 24},
    Named_value{"VS_VERSION_INFO", 1},
    Named_value{"VS_FFI_FILEFLAGSMASK", 0x3F},
    Named_value{"VS_FF_DEBUG", 0x01},
    Named_value{"VS_FF_PRERELEASE", 0x02},
    Named_value{"VS_FF_PATCHED", 0x04},
    Named_value{"VS_FF_PRIVATEBUILD", 0x08},
    Named_value{"VS_FF_INFOINFERRED", 0x10},
    Named_value{"VS_FF_SPECIALBUILD", 0x20},
    Named_value{"VOS_UNKNOWN", 0},
    Named_value{"VOS__WINDOWS32", 0x04},
    Named_value{"VOS_NT", 0x40000},
    Named_value{"VOS_NT_WINDOWS32", 0x40004},
    Named_value{"VFT_UNKNOWN", 0},
    Named_value{"VFT_APP", 1},
    Named_value{"VFT_DLL", 2},
    Named_value{"VFT2_UNKNOWN", 0},
    Named_value{"IDOK", 1},
    Named_value{"IDCANCEL", 2},
    Named_value{"IDC_STATIC", 0xFFFFFFFF},
    Named_value{"WS_OVERLAPPED", 0},
    Named_value{"WS_POPUP", 0x80000000},
    Named_value{"WS_CHILD", 0x40000000},
    Named_value{"WS_MINIMIZE", 0x20000000},
    Named_value{"WS_VISIBLE", 0x10000000},
    Named_value{"WS_DISABLED", 0x08000000},
    Named_value{"WS_CLIPSIBLINGS", 0x04000000},
    Named_value{"WS_CLIPCHILDREN", 0x02000000},
    Named_value{"WS_MAXIMIZE", 0x01000000},
    Named_value{"WS_CAPTION", 0x00C00000},
    Named_value{"WS_BORDER", 0x00800000},
    Named_value{"WS_DLGFRAME", 0x00400000},
    Named_value{"WS_VSCROLL", 0x00200000},
    Named_value{"WS_HSCROLL", 0x00100000},
    Named_value{"WS_SYSMENU", 0x00080000},
    Named_value{"WS_THICKFRAME", 0x00040000},
    Named_value{"WS_GROUP", 0x00020000},
    Named_value{"WS_TABSTOP", 0x00010000},
    Named_value{"WS_EX_TRANSPARENT", 0x20},
    Named_value{"WS_EX_CLIENTEDGE", 0x200},
    Named_value{"WS_EX_STATICEDGE", 0x20000},
    Named_value{"DS_3DLOOK", 0x04},
    Named_value{"DS_FIXEDSYS", 0x08},
    Named_value{"DS_SETFONT", 0x40},
    Named_value{"DS_MODALFRAME", 0x80},
    Named_value{"DS_CENTER", 0x800},
    Named_value{"DS_SHELLFONT", 0x48},
    Named_value{"SS_LEFT", 0x00},
    Named_value{"SS_CENTER", 0x01},
    Named_value{"SS_RIGHT", 0x02},
    Named_value{"SS_ICON", 0x03},
    Named_value{"SS_BITMAP", 0x0E},
    Named_value{"SS_NOPREFIX", 0x80},
    Named_value{"SS_CENTERIMAGE", 0x200},
    Named_value{"SS_REALSIZEIMAGE", 0x800},
    Named_value{"SS_SUNKEN", 0x1000},
    Named_value{"ES_LEFT", 0x00},
    Named_value{"ES_MULTILINE", 0x04},
    Named_value{"ES_AUTOVSCROLL", 0x40},
    Named_value{"ES_AUTOHSCROLL", 0x80},
    Named_value{"ES_READONLY", 0x800},
    Named_value{"ES_WANTRETURN", 0x1000},
    Named_value{"BS_PUSHBUTTON", 0x00},
    Named_value{"BS_DEFPUSHBUTTON", 0x01},
    Named_value{"BS_GROUPBOX", 0x07},
};

constexpr std::uint32_t ws_popup = 0x80000000;
constexpr std::uint32_t ws_child = 0x40000000;
constexpr std::uint32_t ws_visible = 0x10000000;
constexpr std::uint32_t ws_caption = 0x00C00000;
constexpr std::uint32_t ws_border = 0x00800000;
constexpr std::uint32_t ws_sysmenu = 0x00080000;
constexpr std::uint32_t ws_group = 0x00020000;
constexpr std::uint32_t ws_tabstop = 0x00010000;
// US English, as make_lang_id() packs it: sub-language 1 shifted left by 10 gives 0x0400, and
// primary language 9 makes it 0x0409.
constexpr std::uint16_t default_language = 0x0409;

// Memory options of old scripts; they mean nothing to a 32-bit module and are skipped.
constexpr std::array memory_options{"MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL", "DISCARDABLE"};

// Window classes the dialog template stores as ordinals.
struct Class_ordinal {
    // Upper case, because class_name() upper-cases the script's spelling before it compares.
    std::u16string_view name;
    std::uint16_t ordinal;
};
constexpr std::array class_ordinals{
    Class_ordinal{u"BUTTON", 0x80},  Class_ordinal{u"EDIT", 0x81},      Class_ordinal{u"STATIC", 0x82},
    Class_ordinal{u"LISTBOX", 0x83}, Class_ordinal{u"SCROLLBAR", 0x84}, Class_ordinal{u"COMBOBOX", 0x85},
};

// A style expression: bits set, and bits a NOT term takes away from the statement's defaults.
struct Style_value {
    std::uint32_t set = 0;
    std::uint32_t cleared = 0;

    // Clearing comes last, so a bit that is both set and cleared ends up off. With LTEXT's
    // defaults 0x50020000, "SS_NOPREFIX | NOT WS_GROUP" has set 0x80 and cleared 0x00020000, which
    // gives 0x50000080.
    std::uint32_t apply(std::uint32_t defaults) const { return (defaults | set) & ~cleared; }
};

// The keyword controls: their class and default style.
struct Control_kind {
    std::string_view keyword;
    std::uint16_t class_ordinal;
    // Holds what is particular to the keyword; control() adds ws_child and ws_visible to it.
    std::uint32_t style;
    // False when the statement starts directly with the id, as EDITTEXT does; control() then reads
    // no text and no comma before the id.
    bool has_text;
};
constexpr std::array control_kinds{
    Control_kind{"LTEXT", 0x82, 0x00 | ws_group, true},
    Control_kind{"RTEXT", 0x82, 0x02 | ws_group, true},
    Control_kind{"CTEXT", 0x82, 0x01 | ws_group, true},
    Control_kind{"PUSHBUTTON", 0x80, 0x00 | ws_tabstop, true},
    Control_kind{"DEFPUSHBUTTON", 0x80, 0x01 | ws_tabstop, true},
    Control_kind{"GROUPBOX", 0x80, 0x07, true},
    Control_kind{"EDITTEXT", 0x81, 0x00 | ws_border | ws_tabstop, false},
    Control_kind{"ICON", 0x82, 0x03, true},
};

// Changes a to z and leaves other characters as they are. Resource names are stored in this form,
// so "logo" and "LOGO" count as the same name when duplicates are sought.
std::u16string upper(std::u16string text)
{
    for (char16_t& unit : text) {
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
    }
    return text;
}

// Makes one UTF-16 unit from each byte, which is right for ASCII text; strings with other
// characters arrive already converted in string_value.
std::u16string widen_ascii(std::string_view text)
{
    return {text.begin(), text.end()};
}

// A name from the script is relative to the script's folder, not to the directory the compiler
// runs in: folder "res" and name "a.bmp" give "res/a.bmp". A name starting with '/' is used
// unchanged.
std::string join_path(const std::string& folder, const std::string& name)
{
    if (name.starts_with('/') || folder.empty()) {
        return name;
    }
    return folder + "/" + name;
}

std::string narrow(std::u16string_view text)
{
    std::string out;
    for (const char16_t unit : text) {
        if (unit >= 0x80) {
            // Units below 0x80 fit one char unchanged; a larger one would lose bits in the cast
            // and name a different file.
            throw Rc_error("file names must be ASCII");
        }
        out.push_back(static_cast<char>(unit));
    }
    return out;
}

// Parses one token list and is then spent. Methods read at pos_ and leave it behind what they
// consumed, so each one depends on its caller having stopped at the right token.
class Parser {
public:
    // `load` is kept by reference and has to outlive the parser. The token list must be non-empty
    // and close with an end token, which peek() and run() rely on.
    Parser(std::vector<Token> tokens, std::string file, std::string folder, const File_loader& load)
        : tokens_(std::move(tokens)), file_(std::move(file)), folder_(std::move(folder)), load_(load)
    {
    }

    Compiled_script run()
    {
        while (peek().kind != Token_kind::end) {
            statement();
        }
        // String tables wait until here because several STRINGTABLE statements may add to one
        // language, and Windows stores strings in blocks of 16 consecutive ids that a single
        // statement may fill only in part. The map yields the languages in ascending order, after
        // the other resources.
        for (const auto& [language, table] : strings_) {
            for (Resource& block : build_string_blocks(table, language)) {
                add(std::move(block));
            }
        }
        // Empties result_, so run() can be called once per parser.
        return std::move(result_);
    }

private:
    // ---- Tokens.

    const Token& peek(std::size_t ahead = 0) const
    {
        // Clamped to the last token, so looking beyond the end of the script yields the end token
        // again instead of reading outside the vector.
        const std::size_t at = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[at];
    }

    // Does not move past the last token, so a loop that runs into the end of the script sees the
    // end token again and can fail on it. The reference points into tokens_, which is unchanged
    // after construction, so callers may keep it while they take more tokens.
    const Token& take()
    {
        const Token& t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size()) {
            ++pos_;
        }
        return t;
    }

    // Reports the line of the next unread token. A check that peeks before it takes therefore
    // names the line of the offending token itself.
    [[noreturn]] void fail(const std::string& message) const
    {
        throw Rc_error(file_ + ":" + std::to_string(peek().line) + ": " + message);
    }

    // Compares the exact spelling, so case counts in keywords.
    bool is_word(const Token& t, std::string_view word) const
    {
        return t.kind == Token_kind::identifier && t.text == word;
    }

    bool is_punct(const Token& t, char mark) const
    {
        return t.kind == Token_kind::punct && t.text.size() == 1 && t.text[0] == mark;
    }

    // Consumes the mark only on a match. The optional trailing fields of statements rest on this:
    // no comma means the statement is over, and the token stays for the caller.
    bool accept_punct(char mark)
    {
        if (is_punct(peek(), mark)) {
            take();
            return true;
        }
        return false;
    }

    void expect_punct(char mark)
    {
        if (!accept_punct(mark)) {
            fail(std::string("expected '") + mark + "'");
        }
    }

    // BEGIN and '{' are interchangeable, as are END and '}'; a block opened with one form may be
    // closed with the other.
    bool at_begin() const { return is_word(peek(), "BEGIN") || is_punct(peek(), '{'); }
    bool at_end() const { return is_word(peek(), "END") || is_punct(peek(), '}'); }

    void expect_begin()
    {
        if (!at_begin()) {
            fail("expected BEGIN");
        }
        take();
    }

    void expect_end()
    {
        if (!at_end()) {
            fail("expected END");
        }
        take();
    }

    std::u16string expect_string()
    {
        if (peek().kind != Token_kind::string) {
            fail("expected a string");
        }
        return take().string_value;
    }

    void skip_memory_options()
    {
        while (peek().kind == Token_kind::identifier &&
               std::find(memory_options.begin(), memory_options.end(), peek().text) != memory_options.end()) {
            take();
        }
    }

    // ---- Numbers.

    bool lookup(const std::string& name, std::uint32_t& value) const
    {
        // The script's own definitions come first, so a #define can replace a built-in name.
        if (const auto it = defines_.find(name); it != defines_.end()) {
            value = it->second;
            return true;
        }
        // Leaves `value` untouched when the name is not found; callers start it at 0.
        for (const Named_value& named : named_values) {
            if (named.name == name) {
                value = named.value;
                return true;
            }
        }
        return false;
    }

    // Reads one operand: a number, a known name, a bracketed expression, or a prefix NOT or minus
    // applied to the term after it. An unknown name is a fault here, while res_name() takes it as
    // text.
    Style_value term()
    {
        if (is_word(peek(), "NOT")) {
            take();
            const Style_value inner = term();
            // The bits move from set to cleared, so "NOT WS_TABSTOP" sets nothing and later
            // removes 0x00010000 from the defaults.
            return {0, inner.set};
        }
        if (accept_punct('-')) {
            const Style_value inner = term();
            // Negation in unsigned 32-bit arithmetic: -1 becomes 0xFFFFFFFF, which coordinate()
            // turns back into -1.
            return {0U - inner.set, 0};
        }
        if (accept_punct('(')) {
            const Style_value inner = expression();
            expect_punct(')');
            return inner;
        }
        const Token& t = peek();
        std::uint32_t value = 0;
        if (t.kind == Token_kind::number) {
            value = t.number;
        } else if (t.kind != Token_kind::identifier) {
            fail("expected a number");
        } else if (!lookup(t.text, value)) {
            fail("unknown name " + t.text);
        }
        take();
        return {value, 0};
    }

    // The operators |, + and - share one precedence and are applied from left to right, so "4 | 1
    // + 1" is (4 | 1) + 1 = 6. Bits under NOT are gathered separately by |, so "A | NOT B" keeps
    // both halves for apply(). The loop stops at the first token that is not an operator and
    // leaves it unread.
    Style_value expression()
    {
        Style_value value = term();
        while (true) {
            if (accept_punct('|')) {
                const Style_value rhs = term();
                value.set |= rhs.set;
                value.cleared |= rhs.cleared;
            } else if (accept_punct('+')) {
                value.set += term().set;
            } else if (is_punct(peek(), '-')) {
                take();
                value.set -= term().set;
            } else {
                return value;
            }
        }
    }

    // For places without defaults to take bits from; the plain value is the set half.
    std::uint32_t number() { return expression().set; }

    std::uint16_t number16(const char* what)
    {
        const std::uint32_t value = number();
        // Compared at 32 bits before narrowing, so 65536 is refused rather than stored as 0, and
        // -1, held as 0xFFFFFFFF, is refused too.
        if (value > std::numeric_limits<std::uint16_t>::max()) {
            fail(std::string(what) + " does not fit 16 bits");
        }
        return static_cast<std::uint16_t>(value);
    }

    // Dialog positions are signed 16-bit. Reading the unsigned result as signed restores negative
    // input: -5 is held as 0xFFFFFFFB and becomes -5 again, inside the accepted range of -32768 to
    // 32767.
    std::int16_t coordinate()
    {
        const auto value = static_cast<std::int32_t>(number());
        if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
            fail("coordinate out of range");
        }
        return static_cast<std::int16_t>(value);
    }

    // A type or resource name: a number (or a name that stands for one), else an upper-case name.
    Res_name res_name()
    {
        Res_name out;
        const Token& t = peek();
        std::uint32_t value = 0;
        // An identifier that lookup() knows falls through to the number path: VS_VERSION_INFO
        // gives id 1, while an undefined logo gives the name LOGO. Defining a name earlier in the
        // script thus changes how the resource is stored.
        if (t.kind == Token_kind::identifier && !lookup(t.text, value)) {
            out.name = upper(widen_ascii(take().text));
            return out;
        }
        if (t.kind == Token_kind::string) {
            out.name = upper(take().string_value);
            if (out.name.empty()) {
                // An empty name cannot be told from a number, since Res_name::is_name() tests for
                // a non-empty string; it would pass as id 0.
                fail("empty resource name");
            }
            return out;
        }
        out.id = number16("resource id");
        return out;
    }

    // ---- Statements.

    void statement()
    {
        const Token& t = peek();
        if (t.kind == Token_kind::directive) {
            directive(take());
        } else if (is_word(t, "LANGUAGE")) {
            take();
            // Stays in force for the resources after it, until the next LANGUAGE statement at this
            // level.
            language_ = language_statement();
        } else if (is_word(t, "STRINGTABLE")) {
            take();
            string_table();
        } else {
            // Resources start with their name, not a keyword, so whatever is left over is tried as
            // one.
            resource();
        }
    }

    std::uint16_t language_statement()
    {
        // Read in separate statements because both calls advance pos_ and the order counts.
        // "LANG_GERMAN, SUBLANG_GERMAN_SWISS" is 7 and 2, giving (2 << 10) | 7 = 0x0807.
        const std::uint32_t primary = number();
        expect_punct(',');
        const std::uint32_t sub = number();
        return make_lang_id(primary, sub);
    }

    void directive(const Token& t)
    {
        if (t.text == "pragma") {
            return;
        }
        if (t.text != "define") {
            fail("directive #" + t.text + " is not supported");
        }
        if (t.directive_tokens.empty() || t.directive_tokens[0].kind != Token_kind::identifier) {
            fail("#define without a name");
        }
        // Evaluate the value with a parser of its own over the rest of the line.
        std::vector<Token> value(t.directive_tokens.begin() + 1, t.directive_tokens.end());
        if (value.empty()) {
            fail("#define without a value");
        }
        // The cut-out tokens need an end token of their own, since the sub-parser stops there. It
        // carries the directive's line so that a fault at the end of the value names that line.
        Token end;
        end.line = t.line;
        value.push_back(end);
        Parser sub(std::move(value), file_, folder_, load_);
        // Lets the value use names defined earlier in the script.
        sub.defines_ = defines_;
        const std::uint32_t number = sub.number();
        // Anything left after the expression, as in "#define A 1 2", makes the line a fault
        // instead of being dropped.
        if (sub.peek().kind != Token_kind::end) {
            fail("#define value is not a number");
        }
        // Assigns rather than inserts, so a later #define of the same name replaces the earlier
        // value.
        defines_[t.directive_tokens[0].text] = number;
    }

    void string_table()
    {
        // A copy, so a LANGUAGE between STRINGTABLE and BEGIN applies to this table alone and
        // leaves the script's current language as it was.
        std::uint16_t language = language_;
        while (!at_begin()) {
            if (is_word(peek(), "LANGUAGE")) {
                take();
                language = language_statement();
            } else if (peek().kind == Token_kind::identifier &&
                       std::find(memory_options.begin(), memory_options.end(), peek().text) != memory_options.end()) {
                take();
            } else {
                fail("expected BEGIN");
            }
        }
        take();
        // Tables of the same language share one map, which makes a repeated id a fault across
        // statements too. The same id under another language is accepted.
        String_table& table = strings_[language];
        while (!at_end()) {
            if (peek().kind == Token_kind::end) {
                fail("STRINGTABLE without END");
            }
            const std::uint16_t id = number16("string id");
            // The comma between id and string is optional, so the result is not needed.
            accept_punct(',');
            std::u16string text = expect_string();
            if (!table.emplace(id, std::move(text)).second) {
                fail("string " + std::to_string(id) + " defined twice");
            }
        }
        take();
    }

    // The type word is compared with the keywords before it is looked up as a number or name.
    // Number and string types leave `keyword` empty and so reach the last branch, which stores a
    // file's bytes as they were loaded.
    void resource()
    {
        const Res_name name = res_name();
        const Token& type_token = peek();
        if (type_token.kind != Token_kind::identifier && type_token.kind != Token_kind::number &&
            type_token.kind != Token_kind::string) {
            fail("expected a resource type");
        }
        const std::string keyword = type_token.kind == Token_kind::identifier ? type_token.text : std::string();
        if (keyword == "BITMAP") {
            take();
            skip_memory_options();
            // Loaded in its own statement because it also records the path that current_input()
            // returns for error messages. Inside one argument list the two calls could run in
            // either order.
            const std::vector<std::uint8_t> file = read_named_file();
            add_resource({rt_bitmap, {}}, name, dib_from_bmp(file, current_input()));
        } else if (keyword == "CURSOR" || keyword == "ICON") {
            take();
            skip_memory_options();
            const bool cursor = keyword == "CURSOR";
            const std::vector<std::uint8_t> file = read_named_file();
            const auto images = read_icon_file(file, cursor, current_input());
            // Icons and cursors draw their image ids from the same counter, starting at
            // next_image_id_.
            for (Resource& r : build_icon_group(images, cursor, name, language_, next_image_id_)) {
                check_and_add(std::move(r));
            }
            // Moves past the ids of this file's images: with the counter at 1 and three images,
            // the next group starts at 4.
            next_image_id_ = static_cast<std::uint16_t>(next_image_id_ + images.size());
        } else if (keyword == "VERSIONINFO") {
            take();
            add_resource({rt_version, {}}, name, version_info());
        } else if (keyword == "DIALOGEX") {
            take();
            dialog(name);
        } else if (keyword == "DIALOG" || keyword == "MENU" || keyword == "MENUEX" || keyword == "ACCELERATORS" ||
                   keyword == "RCDATA" || keyword == "HTML" || keyword == "FONT" || keyword == "MESSAGETABLE") {
            // Refused by name; otherwise the last branch would take the word as a custom type and
            // store the file under the wrong kind.
            fail("resource type " + keyword + " is not supported");
        } else {
            // res_name() resolves known names, so RT_MANIFEST becomes type 24 while an unknown
            // word becomes a named type.
            Res_name type = res_name();
            skip_memory_options();
            add_resource(std::move(type), name, read_named_file());
        }
    }

    void add_resource(Res_name type, const Res_name& name, std::vector<std::uint8_t> data)
    {
        Resource r;
        r.type = std::move(type);
        r.name = name;
        r.language = language_;
        r.data = std::move(data);
        check_and_add(std::move(r));
    }

    void check_and_add(Resource r)
    {
        // A resource is identified by type, name and language together, so the same name may
        // appear once for each language. String blocks go through add() directly, as
        // string_table() has already refused repeated ids.
        for (const Resource& other : result_.resources) {
            if (other.type == r.type && other.name == r.name && other.language == r.language) {
                fail("resource defined twice");
            }
        }
        add(std::move(r));
    }

    void add(Resource r) { result_.resources.push_back(std::move(r)); }

    std::vector<std::uint8_t> read_named_file()
    {
        const std::string path = join_path(folder_, narrow(expect_string()));
        // Recorded before loading, in script order. The list becomes the build's dependencies, and
        // its last entry is the file that format errors name.
        result_.inputs.push_back(path);
        return load_(path);
    }

    std::string current_input() const { return result_.inputs.empty() ? file_ : result_.inputs.back(); }

    // ---- VERSIONINFO.

    std::array<std::uint16_t, 4> four_numbers()
    {
        std::array<std::uint16_t, 4> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i > 0) {
                expect_punct(',');
            }
            out[i] = number16("version part");
        }
        return out;
    }

    // The fixed fields may come in any order before BEGIN; a repeated one replaces the earlier
    // value, and one left out keeps the default of Version_info. After BEGIN only BLOCK entries
    // are accepted, so running into the end of the script fails there rather than looping.
    std::vector<std::uint8_t> version_info()
    {
        Version_info info;
        while (!at_begin()) {
            if (peek().kind != Token_kind::identifier) {
                fail("expected BEGIN");
            }
            const Token& t = take();
            if (t.text == "FILEVERSION") {
                info.file_version = four_numbers();
            } else if (t.text == "PRODUCTVERSION") {
                info.product_version = four_numbers();
            } else if (t.text == "FILEFLAGSMASK") {
                info.flags_mask = number();
            } else if (t.text == "FILEFLAGS") {
                info.flags = number();
            } else if (t.text == "FILEOS") {
                info.os = number();
            } else if (t.text == "FILETYPE") {
                info.type = number();
            } else if (t.text == "FILESUBTYPE") {
                info.subtype = number();
            } else {
                fail("unknown VERSIONINFO statement " + t.text);
            }
        }
        take();
        while (!at_end()) {
            if (!is_word(peek(), "BLOCK")) {
                fail("expected BLOCK");
            }
            info.blocks.push_back(version_block());
        }
        take();
        return build_version_block(info);
    }

    // Expects the caller to have seen BLOCK, which the first take() drops without a check. Calls
    // itself for nested blocks, and keeps blocks and values in one list in script order.
    Version_block version_block()
    {
        take();  // BLOCK
        Version_block block;
        block.key = expect_string();
        expect_begin();
        while (!at_end()) {
            if (is_word(peek(), "BLOCK")) {
                block.children.emplace_back(version_block());
            } else if (is_word(peek(), "VALUE")) {
                block.children.emplace_back(version_value());
            } else {
                fail("expected BLOCK or VALUE");
            }
        }
        take();
        return block;
    }

    Version_value version_value()
    {
        take();  // VALUE
        Version_value value;
        value.key = expect_string();
        expect_punct(',');
        // The first token after the comma decides the kind. Text is a single string; numbers form
        // a list of 16-bit words, so "0x409, 1200" gives the words 0x0409 and 0x04B0.
        if (peek().kind == Token_kind::string) {
            value.text = take().string_value;
            return value;
        }
        value.is_text = false;
        value.words.push_back(number16("version value"));
        while (accept_punct(',')) {
            value.words.push_back(number16("version value"));
        }
        return value;
    }

    // ---- DIALOGEX.

    Sz_or_ord class_name(std::u16string text) const
    {
        // The upper-cased copy serves the comparison alone: "Button" matches and becomes ordinal
        // 0x80, while a class not in the table keeps the spelling of the script.
        const std::u16string key = upper(text);
        for (const Class_ordinal& c : class_ordinals) {
            if (c.name == key) {
                return {true, c.ordinal, {}};
            }
        }
        return {false, 0, std::move(text)};
    }

    // Control text: a string, or a number naming a resource (a picture's bitmap or icon).
    Sz_or_ord control_text()
    {
        if (peek().kind == Token_kind::string) {
            return {false, 0, take().string_value};
        }
        return {true, number16("control text id"), {}};
    }

    void dialog(const Res_name& name)
    {
        Dialog d;
        d.x = coordinate();
        expect_punct(',');
        d.y = coordinate();
        expect_punct(',');
        d.cx = coordinate();
        expect_punct(',');
        d.cy = coordinate();
        if (accept_punct(',')) {
            d.help_id = number();
        }
        // As in string_table(), a LANGUAGE inside the dialog counts for this resource only.
        std::uint16_t language = language_;
        // Kept apart from the value, because "STYLE 0" asks for no style bits while a missing
        // STYLE brings in the defaults.
        bool has_style = false;
        Style_value style;
        while (!at_begin()) {
            if (peek().kind != Token_kind::identifier) {
                fail("expected BEGIN");
            }
            const Token& t = take();
            if (t.text == "STYLE") {
                style = expression();
                has_style = true;
            } else if (t.text == "EXSTYLE") {
                d.ex_style = number();
            } else if (t.text == "CAPTION") {
                d.caption = expect_string();
            } else if (t.text == "FONT") {
                d.has_font = true;
                d.point_size = number16("font size");
                expect_punct(',');
                d.typeface = expect_string();
                // Weight, italic and charset can be left off only from the end: each is looked for
                // once the one before it has been read.
                if (accept_punct(',')) {
                    d.weight = number16("font weight");
                    if (accept_punct(',')) {
                        d.italic = static_cast<std::uint8_t>(number() != 0);
                        if (accept_punct(',')) {
                            d.charset = static_cast<std::uint8_t>(number16("charset") & 0xFFU);
                        }
                    }
                }
            } else if (t.text == "CLASS") {
                d.window_class = peek().kind == Token_kind::string ? class_name(take().string_value)
                                                                   : Sz_or_ord{true, number16("class"), {}};
            } else if (t.text == "MENU") {
                const Res_name menu = res_name();
                // A menu goes into the template as a name or as an ordinal, depending on how
                // res_name() resolved it.
                d.menu = menu.is_name() ? Sz_or_ord{false, 0, menu.name} : Sz_or_ord{true, menu.id, {}};
            } else if (t.text == "LANGUAGE") {
                language = language_statement();
            } else {
                fail("unknown DIALOGEX statement " + t.text);
            }
        }
        take();
        // Without STYLE a dialog is a bordered pop-up with a system menu; CAPTION adds the title bar
        // and FONT the flag that says the template carries a font.
        d.style = has_style ? style.apply(0) : (ws_popup | ws_border | ws_sysmenu);
        if (!d.caption.empty()) {
            d.style |= ws_caption;
        }
        // The flag follows from the FONT statement even when STYLE does not mention it, so that
        // the style agrees with the font data in the template.
        if (d.has_font) {
            d.style |= ds_setfont;
        }
        while (!at_end()) {
            if (peek().kind == Token_kind::end) {
                fail("DIALOGEX without END");
            }
            d.controls.push_back(control());
        }
        take();
        Resource r;
        r.type.id = rt_dialog;
        r.name = name;
        r.language = language;
        r.data = build_dialog(d);
        check_and_add(std::move(r));
    }

    void position(Dialog_control& c)
    {
        c.x = coordinate();
        expect_punct(',');
        c.y = coordinate();
        expect_punct(',');
        c.cx = coordinate();
        expect_punct(',');
        c.cy = coordinate();
    }

    // Parses one control. CONTROL spells out class and style itself; the other keywords take both
    // from control_kinds, and the style in the script adjusts those defaults.
    Dialog_control control()
    {
        if (peek().kind != Token_kind::identifier) {
            fail("expected a control statement");
        }
        const Token& t = take();
        Dialog_control c;
        if (t.text == "CONTROL") {
            c.title = control_text();
            expect_punct(',');
            // Read at the full 32 bits, because IDC_STATIC is 0xFFFFFFFF and number16() would
            // refuse it.
            c.id = number();
            expect_punct(',');
            c.window_class = class_name(expect_string());
            expect_punct(',');
            // Child and visible are the only defaults here, so a tab stop has to be written in the
            // script; "NOT WS_VISIBLE" leaves ws_child, 0x40000000.
            c.style = expression().apply(ws_child | ws_visible);
            expect_punct(',');
            position(c);
            if (accept_punct(',')) {
                c.ex_style = number();
                if (accept_punct(',')) {
                    c.help_id = number();
                }
            }
            return c;
        }
        const auto kind = std::find_if(control_kinds.begin(), control_kinds.end(),
                                       [&](const Control_kind& k) { return k.keyword == t.text; });
        if (kind == control_kinds.end()) {
            fail("unknown control statement " + t.text);
        }
        c.window_class = {true, kind->class_ordinal, {}};
        if (kind->has_text) {
            c.title = control_text();
            expect_punct(',');
        }
        c.id = number();
        expect_punct(',');
        Style_value style;
        if (kind->keyword == "ICON") {
            // ICON text, id, x, y [, cx, cy [, style [, exstyle]]]
            c.x = coordinate();
            expect_punct(',');
            c.y = coordinate();
            if (accept_punct(',')) {
                // The size is optional for ICON, but a width requires a height, and a style can
                // follow only when both are given. Without them cx and cy keep the defaults of
                // Dialog_control.
                c.cx = coordinate();
                expect_punct(',');
                c.cy = coordinate();
                if (accept_punct(',')) {
                    style = expression();
                    if (accept_punct(',')) {
                        c.ex_style = number();
                    }
                }
            }
        } else {
            position(c);
            if (accept_punct(',')) {
                style = expression();
                if (accept_punct(',')) {
                    c.ex_style = number();
                }
            }
        }
        // With no style in the script, `style` is empty and the defaults stand: PUSHBUTTON gets
        // 0x50010000, and "NOT WS_TABSTOP" reduces that to 0x50000000.
        c.style = style.apply(kind->style | ws_child | ws_visible);
        return c;
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::string file_;
    std::string folder_;
    // A reference, not a copy; the caller's loader has to stay alive while run() works.
    const File_loader& load_;
    std::map<std::string, std::uint32_t> defines_;
    std::uint16_t language_ = default_language;
    // String tables by language, filled by string_table() and encoded at the end of run().
    std::map<std::uint16_t, String_table> strings_;
    std::uint16_t next_image_id_ = 1;
    Compiled_script result_;
};

}  // namespace

// The whole script is split into tokens before parsing starts, so a malformed token near the end
// is reported ahead of a grammar fault near the top. `file_name` serves messages, while `folder`
// is where the files named in the script are looked for.
Compiled_script compile_script(std::string_view source, const std::string& file_name, const std::string& folder,
                               const File_loader& load)
{
    return Parser(lex_script(source, file_name), file_name, folder, load).run();
}

}  // namespace rc
