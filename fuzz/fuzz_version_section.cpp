// A module file's version read without loading it: the bytes are a file on disk, taken as an ELF
// object whose version section holds the version block (GetFileVersionInfoSizeW and
// GetFileVersionInfoW), and the block found is queried for its fixed part and its translations.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "win/version.h"

namespace {

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "version section invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File module(fuzz_scratch::folder("version") + "module.so");
    if (!module.replace(data, size)) {
        return 0;
    }
    const std::u16string file(module.path().begin(), module.path().end());
    win::DWORD handle = 0;
    const win::DWORD block_size = win::GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (block_size == 0) {
        return 0;
    }
    require(block_size <= size, "a version block comes out of the file");
    std::vector<std::uint8_t> block(block_size);
    if (!win::GetFileVersionInfoW(file.c_str(), handle, block_size, block.data())) {
        return 0;
    }
    for (const char16_t* query : {u"\\", u"\\VarFileInfo\\Translation"}) {
        const void* answer = nullptr;
        win::UINT length = 0;
        if (win::VerQueryValueW(block.data(), query, &answer, &length)) {
            const auto* at = static_cast<const std::uint8_t*>(answer);
            require(at >= block.data() && at + length <= block.data() + block.size(), "answers lie inside the block");
        }
    }
    return 0;
}
