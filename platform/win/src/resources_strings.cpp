// String-table entries: 16 a block, block id = id / 16 + 1, each a 16-bit count and its units.
#include <algorithm>
#include <string>

#include "le_reader.h"
#include "resources_internal.h"
#include "win/nls.h"
#include "win/resources.h"

namespace win {

namespace {

// Copies one numbered text out of a module's resources into a caller's buffer, as UTF-16 or in the
// ANSI code page. Both public calls check the buffer, empty it, then share one loader that finds
// the block and walks its entries. Once those argument checks pass, a return of 0 leaves an empty
// string in the buffer.
constexpr UINT strings_per_block = 16;

// The entry's units into `out`; false with the last error set when the module has no such entry.
// An empty entry is an absent one, as Windows has it.
bool load_entry(HMODULE module, UINT id, std::u16string& out)
{
    if (id > 0xFFFFU) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    const detail::Res_key type{true, 6, {}};
    // Id 37 gives block 37 / 16 + 1 = 3 and index 5 within it. The largest id, 65535, gives block
    // 4096, so the cast to WORD loses nothing.
    const detail::Res_key block{true, static_cast<WORD>(id / strings_per_block + 1), {}};
    const Resource_entry* entry = detail::find_entry(module, type, block);
    if (entry == nullptr) {
        return false;
    }
    const detail::Le_reader data(detail::entry_bytes(*entry));
    std::size_t offset = 0;
    // Entries vary in length and the block has no index, so the earlier ones must be stepped over.
    // With counts 0 and 3 first, the third entry starts at 2 + 8 = 10.
    for (UINT index = 0; index < strings_per_block; ++index) {
        std::uint16_t count = 0;
        std::span<const std::uint8_t> units;
        if (!data.u16(offset, count) || !data.range(offset + 2, std::size_t{count} * 2, units)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // a damaged block holds nothing usable
            return false;
        }
        if (index == id % strings_per_block) {
            if (count == 0) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return false;
            }
            out.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                // Joined low byte first, so neither the data's alignment nor the host's byte order
                // matters.
                out[i] = static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8));
            }
            return true;
        }
        offset += 2 + std::size_t{count} * 2;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
}

}  // namespace

int LoadStringW(HMODULE module, UINT id, char16_t* buffer, int size)
{
    if (buffer == nullptr || size < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = u'\0';
    std::u16string text;
    if (!load_entry(module, id, text)) {
        return 0;
    }
    // One unit is kept for the terminator, so a size of 1 yields an empty string and 0. The check
    // for size < 1 keeps this subtraction from wrapping.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = u'\0';
    return static_cast<int>(count);
}

int LoadStringA(HMODULE module, UINT id, char* buffer, int size)
{
    if (buffer == nullptr || size < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    std::u16string text;
    if (!load_entry(module, id, text)) {
        return 0;
    }
    const int length = static_cast<int>(text.size());
    // The first call only measures. The length is passed explicitly, so the result counts no
    // terminator.
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return 0;
    }
    std::string ansi(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, ansi.data(), needed, nullptr, nullptr);
    const std::size_t count = std::min(ansi.size(), static_cast<std::size_t>(size) - 1);
    std::copy_n(ansi.begin(), count, buffer);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

}  // namespace win
