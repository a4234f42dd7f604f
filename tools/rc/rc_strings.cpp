// String tables in the block form Windows loads them from.
#include "tools/rc/rc_bytes.h"
#include "tools/rc/rc_formats.h"

namespace rc {

namespace {

constexpr std::uint32_t strings_per_block = 16;

}  // namespace

// Walks the table one block at a time: the iterator stops at the first id of a block not yet
// written, and the inner loop looks up that block's sixteen slots. Grouping relies on the table
// keeping its ids in ascending order. An empty table gives no blocks.
std::vector<Resource> build_string_blocks(const String_table& strings, std::uint16_t language)
{
    std::vector<Resource> blocks;
    auto it = strings.begin();
    while (it != strings.end()) {
        const std::uint32_t block = it->first / strings_per_block;
        const std::uint32_t first = block * strings_per_block;
        Byte_writer out;
        for (std::uint32_t id = first; id < first + strings_per_block; ++id) {
            const auto found = strings.find(static_cast<std::uint16_t>(id));
            // An absent id still takes a zero count, because a string is found only by its
            // position in the block.
            if (found == strings.end()) {
                out.u16(0);
                continue;
            }
            if (found->second.size() > 0xFFFF) {
                throw Rc_error("string " + std::to_string(id) + " is longer than 65535 units");
            }
            out.u16(static_cast<std::uint32_t>(found->second.size()));
            out.text(found->second, false);
        }
        Resource r;
        r.type.id = rt_string;
        // Block names count from 1: id 17 gives 17 / 16 = 1, so it lands in block 2 at slot 1.
        r.name.id = static_cast<std::uint16_t>(block + 1);
        r.language = language;
        r.data = out.take();
        blocks.push_back(std::move(r));
        while (it != strings.end() && it->first / strings_per_block == block) {
            ++it;
        }
    }
    return blocks;
}

}  // namespace rc
