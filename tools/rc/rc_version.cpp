// VS_VERSIONINFO: a tree of nodes, each a 16-bit length, a value length, a type (1 text, 0 binary),
// a terminated key, padding to 4 bytes, the value, padding, and the child nodes. The root's value is
// the fixed file information.
#include <limits>

#include "tools/rc/rc_bytes.h"
#include "tools/rc/rc_formats.h"

namespace rc {

namespace {

constexpr std::uint32_t fixed_info_signature = 0xFEEF04BD;
constexpr std::uint32_t fixed_info_struct_version = 0x00010000;
constexpr std::uint32_t fixed_info_size = 52;

std::uint32_t high_low(std::uint16_t high, std::uint16_t low)
{
    return (static_cast<std::uint32_t>(high) << 16) | low;
}

class Version_writer {
public:
    std::vector<std::uint8_t> root(const Version_info& info)
    {
        const std::size_t start = open(u"VS_VERSION_INFO", fixed_info_size, 0);
        out_.u32(fixed_info_signature);
        out_.u32(fixed_info_struct_version);
        out_.u32(high_low(info.file_version[0], info.file_version[1]));
        out_.u32(high_low(info.file_version[2], info.file_version[3]));
        out_.u32(high_low(info.product_version[0], info.product_version[1]));
        out_.u32(high_low(info.product_version[2], info.product_version[3]));
        out_.u32(info.flags_mask);
        out_.u32(info.flags);
        out_.u32(info.os);
        out_.u32(info.type);
        out_.u32(info.subtype);
        out_.u32(0);  // file date, never set by resource scripts
        out_.u32(0);
        for (const Version_block& block : info.blocks) {
            write(block);
        }
        close(start);
        return out_.take();
    }

private:
    // Writes a node header and its key; answers where the node starts.
    std::size_t open(std::u16string_view key, std::size_t value_length, std::uint32_t type)
    {
        out_.align(4);
        const std::size_t start = out_.size();
        if (value_length > std::numeric_limits<std::uint16_t>::max()) {
            throw Rc_error("version value too long");
        }
        out_.u16(0);  // length, patched by close()
        out_.u16(static_cast<std::uint32_t>(value_length));
        out_.u16(type);
        out_.text(key, true);
        out_.align(4);
        return start;
    }

    void close(std::size_t start)
    {
        const std::size_t length = out_.size() - start;
        if (length > std::numeric_limits<std::uint16_t>::max()) {
            throw Rc_error("version block longer than 65535 bytes");
        }
        out_.patch_u16(start, static_cast<std::uint32_t>(length));
    }

    void write(const Version_block& block)
    {
        const std::size_t start = open(block.key, 0, 1);
        for (const Version_node& child : block.children) {
            if (const auto* value = std::get_if<Version_value>(&child)) {
                write(*value);
            } else {
                write(std::get<Version_block>(child));
            }
        }
        close(start);
    }

    void write(const Version_value& value)
    {
        // A text's value length counts units with the terminator; a binary value's counts bytes.
        const std::size_t value_length = value.is_text ? value.text.size() + 1 : value.words.size() * 2;
        const std::size_t start = open(value.key, value_length, value.is_text ? 1 : 0);
        if (value.is_text) {
            out_.text(value.text, true);
        } else {
            for (const std::uint16_t word : value.words) {
                out_.u16(word);
            }
        }
        close(start);
    }

    Byte_writer out_;
};

}  // namespace

std::vector<std::uint8_t> build_version_block(const Version_info& info)
{
    return Version_writer().root(info);
}

}  // namespace rc
