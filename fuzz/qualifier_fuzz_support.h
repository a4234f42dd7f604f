// Shared by the fuzz targets that read qualifiers: the command text made from the input's bytes, and a
// registry folder of the fuzzer's own, so logical names are never read from the user's.
#ifndef LUMORA_FUZZ_QUALIFIER_FUZZ_SUPPORT_H
#define LUMORA_FUZZ_QUALIFIER_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace qualifier_fuzz {

// Command lines longer than this are not an input of a qualifier reader.
inline constexpr std::size_t text_max = 16384;

struct Private_registry {
    Private_registry()
    {
        char folder[] = "/tmp/lumora_fuzz_setup_XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            setenv("LUMORA_REGISTRY_DIR", folder, 1);
        }
    }
};

// Each byte one 16-bit unit.
inline std::u16string command_text(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(static_cast<char16_t>(data[i]));
    }
    return text;
}

}  // namespace qualifier_fuzz

#endif  // LUMORA_FUZZ_QUALIFIER_FUZZ_SUPPORT_H
