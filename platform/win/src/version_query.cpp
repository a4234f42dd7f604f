// VerQueryValueW: walking a VS_VERSIONINFO block by a path of keys.
#include <cstring>
#include <string>
#include <string_view>

#include "files_internal.h"
#include "le_reader.h"
#include "win/version.h"

namespace win {

namespace {

constexpr std::size_t node_header_size = 6;  // length, value length, type
constexpr std::uint16_t type_text = 1;

std::size_t align4(std::size_t offset)
{
    return (offset + 3) & ~std::size_t{3};
}

struct Node {
    std::size_t end = 0;  // one past the node's last byte
    std::u16string key;
    std::uint16_t value_length = 0;  // as stored: units for text, bytes otherwise
    bool text = false;
    std::size_t value_offset = 0;
    std::size_t children = 0;  // where the first child would start
};

// Reads the node at `start`, which must end by `limit`. False for a node that does not fit, a key
// without its terminator, or a value past the node's end; a text value must hold its terminator, so
// that callers may read it as a terminated text.
bool read_node(const detail::Le_reader& block, std::size_t start, std::size_t limit, Node& out)
{
    std::uint16_t length = 0;
    std::uint16_t value_length = 0;
    std::uint16_t type = 0;
    if (!block.u16(start, length) || !block.u16(start + 2, value_length) || !block.u16(start + 4, type) ||
        length < node_header_size || start > limit || length > limit - start) {
        return false;
    }
    const std::size_t end = start + length;
    std::size_t at = start + node_header_size;
    std::u16string key;
    for (;;) {
        std::uint16_t unit = 0;
        if (at > end || end - at < 2 || !block.u16(at, unit)) {
            return false;
        }
        at += 2;
        if (unit == 0) {
            break;
        }
        key.push_back(static_cast<char16_t>(unit));
    }
    const std::size_t value_bytes = type == type_text ? std::size_t{value_length} * 2 : value_length;
    std::size_t value_offset = align4(at);
    if (value_bytes == 0) {
        value_offset = std::min(value_offset, end);
    } else if (value_offset > end || value_bytes > end - value_offset) {
        return false;
    }
    if (type == type_text && value_bytes != 0) {
        std::uint16_t last = 1;
        if (!block.u16(value_offset + value_bytes - 2, last) || last != 0) {
            return false;
        }
    }
    out.end = end;
    out.key = std::move(key);
    out.value_length = value_length;
    out.text = type == type_text;
    out.value_offset = value_offset;
    out.children = align4(value_offset + value_bytes);
    return true;
}

// The child of `parent` whose key equals `wanted` without regard to case.
bool find_child(const detail::Le_reader& block, const Node& parent, const std::u16string& wanted, Node& out)
{
    std::size_t at = parent.children;
    while (at < parent.end) {
        Node child;
        if (!read_node(block, at, parent.end, child)) {
            return false;
        }
        if (detail::upper_case(child.key) == wanted) {
            out = std::move(child);
            return true;
        }
        at = align4(child.end);
    }
    return false;
}

}  // namespace

BOOL VerQueryValueW(const void* block, const char16_t* sub_block, const void** buffer, UINT* length)
{
    if (block == nullptr || sub_block == nullptr || buffer == nullptr || length == nullptr) {
        return FALSE;
    }
    // The root's own length says how many bytes the block holds.
    std::uint8_t first[2];
    std::memcpy(first, block, sizeof first);
    const std::size_t total = static_cast<std::size_t>(first[0] | (first[1] << 8));
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(block), total);
    const detail::Le_reader reader(bytes);
    Node node;
    if (!read_node(reader, 0, total, node)) {
        return FALSE;
    }
    const std::u16string_view path(sub_block);
    std::size_t pos = 0;
    bool string_file_info = false;
    bool first_key = true;
    while (pos < path.size()) {
        const std::size_t next = std::min(path.find(u'\\', pos), path.size());
        if (next > pos) {
            const std::u16string key = detail::upper_case(path.substr(pos, next - pos));
            Node child;
            if (!find_child(reader, node, key, child)) {
                return FALSE;
            }
            string_file_info = string_file_info || (first_key && key == u"STRINGFILEINFO");
            first_key = false;
            node = std::move(child);
        }
        pos = next + 1;
    }
    // Callers read what lies under "StringFileInfo" as terminated texts of `length` units; a
    // binary node there (a damaged block) must not answer, or they would read past it.
    if (string_file_info && node.value_length != 0 && !node.text) {
        return FALSE;
    }
    *buffer = bytes.subspan(node.value_offset).data();
    *length = node.value_length;
    return TRUE;
}

}  // namespace win
