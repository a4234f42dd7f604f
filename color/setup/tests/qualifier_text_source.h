// A qualifier source for the tests: parses a command text such as
//   /ICC=(OUT=original,RI_OUT=RELATIVE,DAT="UCR.DAT")/NOCCTINTS/CCKEEPK100=CCCMY
// into a map from qualifier names and dotted keyword paths ("ICC", "ICC.OUT", "CCKEEPK100.CCCMY") to
// their value texts, quotation marks kept. Value lists nest ("COL_SCALE=(EURO=(OUT=x))" gives
// "COL_SCALE.EURO.OUT"). A qualifier given as an abbreviation of the name asked for counts, as on a
// command line ("/CCYMCK" answers "CCYMCKPIC"); keywords must be spelled out. Names ignore case.
#ifndef LUMORA_COLOR_SETUP_TESTS_QUALIFIER_TEXT_SOURCE_H
#define LUMORA_COLOR_SETUP_TESTS_QUALIFIER_TEXT_SOURCE_H

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "color/setup/qualifier_source.h"

namespace setup_test {

class Qualifier_text_source final : public Qualifier_source {
public:
    explicit Qualifier_text_source(std::u16string_view text) { parse(text); }
    // Entries set directly: a name with a value, or (no value) only given.
    void set(const std::string& name, std::optional<std::u16string> value = std::nullopt)
    {
        entries_[upper(name)] = std::move(value);
    }

    Cond_value do_present(const String_desc& name) override { return find(name) != nullptr ? 1 : 0; }
    Cond_value do_get_text(const String_desc& name, String_desc* out) override
    {
        const std::optional<std::u16string>* entry = find(name);
        if (entry == nullptr || !entry->has_value()) {
            return 0;
        }
        dsc_assign_buf_w((*entry)->data(), (*entry)->size(), out);
        return 1;
    }
    Cond_value do_get_value(const String_desc& name, String_desc* out) override { return do_get_text(name, out); }

private:
    static std::string upper(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return text;
    }
    static std::string narrow(std::u16string_view text)
    {
        std::string out;
        for (const char16_t u : text) {
            out += static_cast<char>(u < 0x80 ? u : '?');
        }
        return upper(out);
    }

    const std::optional<std::u16string>* find(const String_desc& name) const
    {
        const std::string wanted = upper(std::string(name.text_n(), dsc_length_n(&name)));
        const std::size_t dot = wanted.find('.');
        const std::string head = wanted.substr(0, dot);
        const std::string tail = dot == std::string::npos ? std::string() : wanted.substr(dot);
        for (const auto& [given, value] : entries_) {
            const std::size_t given_dot = given.find('.');
            const std::string given_head = given.substr(0, given_dot);
            const std::string given_tail = given_dot == std::string::npos ? std::string() : given.substr(given_dot);
            if (given_tail == tail && !given_head.empty() && head.compare(0, given_head.size(), given_head) == 0) {
                return &value;
            }
        }
        return nullptr;
    }

    // The end of a value: the first ',', ')' or '/' outside quotation marks and parentheses.
    static std::size_t value_end(std::u16string_view text, std::size_t at)
    {
        int depth = 0;
        char16_t quote = 0;
        for (; at < text.size(); ++at) {
            const char16_t c = text[at];
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                if (depth == 0) {
                    return at;
                }
                --depth;
            } else if (depth == 0 && (c == u',' || c == u'/')) {
                return at;
            }
        }
        return at;
    }

    // One item "NAME" or "NAME=VALUE" under the prefix; a value in parentheses is a keyword list.
    void add_item(const std::string& prefix, std::u16string_view item)
    {
        const std::size_t equals = item.find(u'=');
        const std::string name = prefix + narrow(item.substr(0, equals));
        if (name.empty() || name.back() == '.') {
            return;
        }
        if (equals == std::u16string_view::npos) {
            entries_[name] = std::nullopt;
            return;
        }
        const std::u16string_view value = item.substr(equals + 1);
        entries_[name] = std::u16string(value);
        if (value.size() >= 2 && value.front() == u'(' && value.back() == u')') {
            add_list(name + ".", value.substr(1, value.size() - 2));
        } else if (!value.empty() && value.front() != u'"' && value.front() != u'\'') {
            entries_[name + "." + narrow(value)] = std::nullopt;
        }
    }

    void add_list(const std::string& prefix, std::u16string_view list)
    {
        std::size_t at = 0;
        while (at <= list.size()) {
            const std::size_t end = value_end(list, at);
            add_item(prefix, list.substr(at, end - at));
            at = end + 1;
        }
    }

    void parse(std::u16string_view text)
    {
        std::size_t at = 0;
        while (at < text.size()) {
            if (text[at] != u'/') {
                ++at;
                continue;
            }
            const std::size_t end = value_end(text, at + 1);
            add_item("", text.substr(at + 1, end - at - 1));
            at = end;
        }
    }

    std::map<std::string, std::optional<std::u16string>> entries_;
};

}  // namespace setup_test

#endif  // LUMORA_COLOR_SETUP_TESTS_QUALIFIER_TEXT_SOURCE_H
