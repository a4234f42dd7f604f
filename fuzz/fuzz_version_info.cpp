// Queries version blocks (VS_VERSIONINFO) with VerQueryValueW. The input is a 2-byte length n, n
// bytes of a query path (one unit a byte), then the block. Besides the given path, the usual paths
// are asked, and the translation the block names leads to a string query, so the fuzzer reaches
// the nodes a real caller reads. Every answer must lie inside the block, a text answer with its
// terminator.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win/version.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "version query invariant broken: %s\n", what);
    std::abort();
}

// The reader answers texts under "StringFileInfo" (its first key, in any case).
bool is_text_path(const std::u16string& path)
{
    const std::size_t start = path.find_first_not_of(u'\\');
    if (start == std::u16string::npos) {
        return false;
    }
    const std::u16string first = path.substr(start, path.find(u'\\', start) - start);
    const std::u16string wanted = u"STRINGFILEINFO";
    return first.size() == wanted.size() &&
           std::equal(first.begin(), first.end(), wanted.begin(), [](char16_t a, char16_t b) {
               return (a >= u'a' && a <= u'z' ? static_cast<char16_t>(a - 32) : a) == b;
           });
}

struct Block {
    std::vector<std::uint32_t> words;  // aligned, as GetFileVersionInfoW's callers provide
    std::size_t bytes = 0;
};

void query(const Block& block, const std::u16string& path, bool text)
{
    const void* value = nullptr;
    win::UINT length = 0;
    if (!win::VerQueryValueW(block.words.data(), path.c_str(), &value, &length)) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(block.words.data());
    const auto at = reinterpret_cast<std::uintptr_t>(value);
    const std::size_t needed = text ? std::size_t{length} * 2 : length;
    if (at < begin || at - begin > block.bytes || needed > block.bytes - (at - begin)) {
        fail("answer outside the block");
    }
    if (text && length > 0) {
        std::uint16_t last = 1;
        std::memcpy(&last, static_cast<const std::uint8_t*>(value) + needed - 2, sizeof last);
        if (last != 0) {
            fail("text answer without its terminator");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::size_t path_length = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    std::u16string path(data + 2, data + 2 + path_length);
    path = path.substr(0, path.find(u'\0'));  // the reader sees a terminated text
    const std::uint8_t* raw = data + 2 + path_length;
    const std::size_t raw_size = std::min<std::size_t>(size - 2 - path_length, 0xFFFF);

    // The block's root length says how many bytes it holds: keep that promise for the reader.
    Block block;
    block.words.assign((std::max<std::size_t>(raw_size, 2) + 3) / 4, 0);
    std::memcpy(block.words.data(), raw, raw_size);
    std::uint8_t head[2];
    std::memcpy(head, block.words.data(), 2);
    block.bytes = std::min<std::size_t>(head[0] | (head[1] << 8), raw_size);
    head[0] = static_cast<std::uint8_t>(block.bytes);
    head[1] = static_cast<std::uint8_t>(block.bytes >> 8);
    std::memcpy(block.words.data(), head, 2);

    query(block, path, is_text_path(path));
    query(block, u"\\", false);
    query(block, u"\\StringFileInfo\\000004B0\\ProductVersion", true);

    const void* value = nullptr;
    win::UINT length = 0;
    if (win::VerQueryValueW(block.words.data(), u"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        std::uint16_t pair[2];
        std::memcpy(pair, value, sizeof pair);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04X%04X", pair[0], pair[1]);
        const std::string key = std::string("\\StringFileInfo\\") + digits + "\\ProductVersion";
        query(block, std::u16string(key.begin(), key.end()), true);
    }
    return 0;
}
