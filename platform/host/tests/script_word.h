// A path as one word of a lumora-host script line: in double quotes, with \" and \\ inside, so that a
// test's folder whose path holds spaces, tabs or '#' (a temporary folder may) names the file whole.
#ifndef LUMORA_PLATFORM_HOST_TESTS_SCRIPT_WORD_H
#define LUMORA_PLATFORM_HOST_TESTS_SCRIPT_WORD_H

#include <string>
#include <string_view>

inline std::string script_word(std::string_view path)
{
    std::string word = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') word += '\\';
        word += c;
    }
    return word + '"';
}

#endif  // LUMORA_PLATFORM_HOST_TESTS_SCRIPT_WORD_H
