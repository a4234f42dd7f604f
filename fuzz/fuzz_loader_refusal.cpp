// The viewer's reading of the dynamic loader's refusal of a plug-in, on any words: it reads no byte
// past the message, asks for no storage, and no name of the plug-in's making (a symbol the loader
// quotes after "undefined symbol: ") ever makes the refusal storage running out or a mapping refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "loader_refusal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view words(reinterpret_cast<const char*>(data), size);
    const char* const plugin = "/nonexistent/lumora/Lumora.api";
    const host::Loader_refusal read = host::read_loader_refusal(words, plugin);
    static_cast<void>(host::loader_refusal_reason(read, words));
    const std::string named = std::string(plugin) + ": undefined symbol: " + std::string(words);
    if (host::read_loader_refusal(named, plugin) != host::Loader_refusal::plugins_own) std::abort();
    return 0;
}
