// The names a loaded object's dynamic section carries, read from an image laid out here as the loader
// would have mapped it: what a well-formed object gives, with its string table's address as the file
// has it or moved by the load address, and every layout a broken or hostile file may give that must
// read nothing, because a read would leave the object's segments or the headers allow two readings.
#include "loaded_object_names.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::size_t image_page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Four pages, starting on a page as the loader maps an object, one readable segment over all of them;
// the dynamic section at 64 and the string table at 1024 name the object "libself.so", needing
// "libc.so.6" and "libm.so.6".
struct Names_image {
    static constexpr std::size_t dynamic_at = 64;
    static constexpr std::size_t table_at = 1024;
    static constexpr char strings[] = "\0libself.so\0libc.so.6\0libm.so.6";  // offsets 1, 12, 22

    struct Release {
        void operator()(void* held) const { std::free(held); }
    };
    std::unique_ptr<void, Release> storage{std::aligned_alloc(image_page, 4 * image_page)};
    std::vector<ElfW(Phdr)> headers;
    std::vector<ElfW(Dyn)> dynamic;

    Names_image()
    {
        if (!storage) throw std::bad_alloc();
        std::memset(bytes(), 0, 4 * image_page);
        headers.push_back(segment(0, 4 * image_page, PF_R));
        headers.push_back(dynamic_header(dynamic_at, 16));
        std::memcpy(bytes() + table_at, strings, sizeof strings);
        dynamic = {{DT_STRTAB, {table_at}}, {DT_STRSZ, {sizeof strings}},
                   {DT_SONAME, {1}},        {DT_NEEDED, {12}},
                   {DT_NEEDED, {22}},       {DT_NULL, {0}}};
    }

    static ElfW(Phdr) segment(ElfW(Addr) at, std::size_t size, ElfW(Word) flags)
    {
        ElfW(Phdr) header{};
        header.p_type = PT_LOAD;
        header.p_flags = flags;
        header.p_vaddr = at;
        header.p_memsz = size;
        return header;
    }
    static ElfW(Phdr) dynamic_header(ElfW(Addr) at, std::size_t entries)
    {
        ElfW(Phdr) header{};
        header.p_type = PT_DYNAMIC;
        header.p_flags = PF_R;
        header.p_vaddr = at;
        header.p_memsz = entries * sizeof(ElfW(Dyn));
        return header;
    }
    char* bytes() { return static_cast<char*>(storage.get()); }
    ElfW(Addr) base() { return reinterpret_cast<ElfW(Addr)>(storage.get()); }

    std::optional<host::Loaded_object_names> read()
    {
        std::memcpy(bytes() + dynamic_at, dynamic.data(), dynamic.size() * sizeof(ElfW(Dyn)));
        return host::loaded_object_names(base(), headers.data(), headers.size());
    }
};

TEST(Loaded_object_names, ReadsOnlyWhatLiesInTheObjectsReadableSegmentsInOneReading)
{
    struct Case {
        const char* what;
        std::function<void(Names_image&)> change;
        bool reads;
    };
    const std::vector<Case> cases = {
        {"as laid out", [](Names_image&) {}, true},
        {"the table's address as the file has it",
         [](Names_image& image) { image.dynamic[0].d_un.d_ptr += image.base(); }, true},
        {"a segment that is not readable on another page",
         [](Names_image& image) { image.headers.push_back(Names_image::segment(4 * image_page, image_page, PF_X)); },
         true},
        {"an entry after the end is not read",
         [](Names_image& image) {
             image.dynamic.push_back({DT_SONAME, {9999}});
         },
         true},
        {"no dynamic section", [](Names_image& image) { image.headers.pop_back(); }, false},
        {"two dynamic sections",
         [](Names_image& image) { image.headers.push_back(Names_image::dynamic_header(Names_image::dynamic_at, 16)); },
         false},
        {"the dynamic section past the segment",
         [](Names_image& image) { image.headers[1].p_vaddr = 4 * image_page - 8 * sizeof(ElfW(Dyn)); }, false},
        {"the dynamic section's address wrapping",
         [](Names_image& image) {
             image.headers[1].p_vaddr = UINTPTR_MAX - image.base() + 1 + Names_image::dynamic_at;
         },
         false},
        {"the dynamic section not aligned", [](Names_image& image) { image.headers[1].p_vaddr += 4; }, false},
        {"the segment not readable", [](Names_image& image) { image.headers[0].p_flags = PF_W | PF_X; }, false},
        {"the segment's address wrapping",
         [](Names_image& image) { image.headers[0].p_vaddr = UINTPTR_MAX - image.base() + 1; }, false},
        {"the segment's size wrapping", [](Names_image& image) { image.headers[0].p_memsz = UINTPTR_MAX; }, false},
        {"a later segment, not readable, beside the string table on its page",
         [](Names_image& image) {
             // The table moves to a page of its own, away from the dynamic section's.
             std::memcpy(image.bytes() + 2 * image_page, Names_image::strings, sizeof Names_image::strings);
             image.dynamic[0].d_un.d_ptr = 2 * image_page;
             image.headers.push_back(Names_image::segment(2 * image_page + 2048, 8, 0));
         },
         false},
        {"the same segment on the page after the string table's",
         [](Names_image& image) {
             std::memcpy(image.bytes() + 2 * image_page, Names_image::strings, sizeof Names_image::strings);
             image.dynamic[0].d_un.d_ptr = 2 * image_page;
             image.headers.push_back(Names_image::segment(3 * image_page, 8, 0));
         },
         true},
        {"no string table", [](Names_image& image) { image.dynamic.erase(image.dynamic.begin()); }, false},
        {"no table size", [](Names_image& image) { image.dynamic.erase(image.dynamic.begin() + 1); }, false},
        {"a second string table",
         [](Names_image& image) {
             image.dynamic.insert(image.dynamic.begin(), {DT_STRTAB, {Names_image::table_at}});
         },
         false},
        {"a second table size",
         [](Names_image& image) {
             image.dynamic.insert(image.dynamic.begin(), {DT_STRSZ, {sizeof Names_image::strings}});
         },
         false},
        {"a second own name",
         [](Names_image& image) {
             image.dynamic.insert(image.dynamic.begin(), {DT_SONAME, {12}});
         },
         false},
        {"the table past the segment", [](Names_image& image) { image.dynamic[1].d_un.d_val = 4 * image_page; }, false},
        {"the table's size wrapping", [](Names_image& image) { image.dynamic[1].d_un.d_val = UINTPTR_MAX; }, false},
        {"the last name not ended in the table", [](Names_image& image) { --image.dynamic[1].d_un.d_val; }, false},
        {"a name at the table's end",
         [](Names_image& image) { image.dynamic[4].d_un.d_val = sizeof Names_image::strings; }, false},
        {"a name past the table", [](Names_image& image) { image.dynamic[4].d_un.d_val = UINTPTR_MAX; }, false},
        {"both addresses of the table inside the object",
         [](Names_image& image) {
             // A second segment where the moved address lands, so that both readings find a table.
             const ElfW(Addr) as_is = image.base() + Names_image::table_at;
             image.dynamic[0].d_un.d_ptr = as_is;
             image.headers.push_back(Names_image::segment(as_is, image_page, PF_R));
         },
         false},
    };
    for (const Case& test : cases) {
        Names_image image;
        test.change(image);
        const auto names = image.read();
        if (!test.reads) {
            EXPECT_FALSE(names.has_value()) << test.what;
            continue;
        }
        ASSERT_TRUE(names.has_value()) << test.what;
        EXPECT_EQ(names->own, "libself.so") << test.what;
        EXPECT_EQ(names->needed, (std::vector<std::string>{"libc.so.6", "libm.so.6"})) << test.what;
    }
}

// The limits on what one object may make the reader keep: names needed, and a name's length.
TEST(Loaded_object_names, ReadsUpToItsLimitsAndNothingPast)
{
    for (const std::size_t needs : {host::loaded_object_needs_max, host::loaded_object_needs_max + 1}) {
        Names_image image;
        // The table moves out of the way of the long dynamic section.
        std::memcpy(image.bytes() + 2 * image_page, Names_image::strings, sizeof Names_image::strings);
        image.dynamic[0].d_un.d_ptr = 2 * image_page;
        image.headers[1].p_memsz = (needs + 4) * sizeof(ElfW(Dyn));
        image.dynamic.resize(2);
        image.dynamic.insert(image.dynamic.end(), needs, {DT_NEEDED, {12}});
        image.dynamic.push_back({DT_NULL, {0}});
        const auto names = image.read();
        ASSERT_EQ(names.has_value(), needs == host::loaded_object_needs_max) << needs;
        if (names) {
            EXPECT_EQ(names->needed.size(), needs);
        }
    }
    for (const std::size_t length : {host::loaded_object_name_max, host::loaded_object_name_max + 1}) {
        Names_image image;
        const std::size_t at = image_page;  // past the small table, inside the segment
        std::memset(image.bytes() + at, 'a', length);
        image.bytes()[at + length] = '\0';
        image.dynamic[0].d_un.d_ptr = at;
        image.dynamic[1].d_un.d_val = length + 1;
        image.dynamic[2].d_un.d_val = 0;
        image.dynamic.erase(image.dynamic.begin() + 3, image.dynamic.begin() + 5);
        const auto names = image.read();
        ASSERT_EQ(names.has_value(), length == host::loaded_object_name_max) << length;
        if (names) {
            EXPECT_EQ(names->own, std::string(length, 'a'));
        }
    }
}

}  // namespace
