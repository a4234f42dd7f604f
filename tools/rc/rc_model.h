// The resource compiler's model: resources as Windows keeps them (type, name, language -> bytes),
// and the error every stage reports a script fault with.
//
// The compiler runs at build time over our own scripts and art. A fault stops it with one message
// naming the file and line, which is all a build needs, so faults travel as one exception type
// that the program's main turns into that message and a failing exit status.
#ifndef LUMORA_TOOLS_RC_RC_MODEL_H
#define LUMORA_TOOLS_RC_RC_MODEL_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rc {

// Standard resource types by number.
inline constexpr std::uint16_t rt_cursor = 1;
inline constexpr std::uint16_t rt_bitmap = 2;
inline constexpr std::uint16_t rt_icon = 3;
inline constexpr std::uint16_t rt_dialog = 5;
inline constexpr std::uint16_t rt_string = 6;
inline constexpr std::uint16_t rt_group_cursor = 12;
inline constexpr std::uint16_t rt_group_icon = 14;
inline constexpr std::uint16_t rt_version = 16;
inline constexpr std::uint16_t rt_manifest = 24;

// A type or resource name: a number, or an upper-case name (Windows upper-cases names when it
// compiles them and when it looks them up).
struct Res_name {
    std::uint16_t id = 0;
    std::u16string name;  // empty for a number

    bool is_name() const { return !name.empty(); }
    bool operator==(const Res_name&) const = default;
};

struct Resource {
    Res_name type;
    Res_name name;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

// A fault in a script or in a file it names.
class Rc_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Windows language id from a primary and a sub-language.
constexpr std::uint16_t make_lang_id(std::uint32_t primary, std::uint32_t sub)
{
    return static_cast<std::uint16_t>(((sub & 0x3FU) << 10) | (primary & 0x3FFU));
}

}  // namespace rc

#endif  // LUMORA_TOOLS_RC_RC_MODEL_H
