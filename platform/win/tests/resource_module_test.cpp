// A resource-only module as the build makes one (the German module): it exports its resource
// directory and its one function and nothing else, and brings no initialisers of its own beyond the
// compiler's start-up entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../src/elf_sections.h"
#include "win/kernel.h"
#include "win/modules.h"
#include "win/resource_directory.h"
#include "win/resources.h"
#include "win/version.h"
#include "tests/support/wide_path.h"

namespace {

using namespace win;

constexpr std::size_t symbol_size = 24;  // Elf64_Sym
constexpr std::uint8_t stb_global = 1;
constexpr std::uint8_t stb_weak = 2;

std::vector<std::uint8_t> section(const char* name)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(detail::elf_read_section(LUMORA_GERMAN_MODULE, name, 1U << 20, bytes), ERROR_SUCCESS) << name;
    return bytes;
}

TEST(ResourceModule, ExportsOnlyItsDirectoryAndItsFunction)
{
    const std::vector<std::uint8_t> symbols = section(".dynsym");
    const std::vector<std::uint8_t> names = section(".dynstr");
    std::set<std::string> exported;
    for (std::size_t at = 0; at + symbol_size <= symbols.size(); at += symbol_size) {
        std::uint32_t name = 0;
        std::uint16_t section_index = 0;
        std::memcpy(&name, &symbols[at], sizeof name);
        std::memcpy(&section_index, &symbols[at + 6], sizeof section_index);
        const std::uint8_t binding = symbols[at + 4] >> 4;
        if (section_index != 0 && (binding == stb_global || binding == stb_weak)) {
            ASSERT_LT(name, names.size());
            exported.insert(reinterpret_cast<const char*>(&names[name]));
        }
    }
    EXPECT_EQ(exported, (std::set<std::string>{resource_directory_symbol, "GetVersionResControlValues"}));
}

TEST(ResourceModule, NoInitialisersOfItsOwn)
{
    // One pointer: the compiler's frame set-up, present in every shared object.
    EXPECT_LE(section(".init_array").size(), sizeof(void*));
}

TEST(ResourceModule, AnswersControlValuesByType)
{
    const std::u16string path = text_test::wide_path(LUMORA_GERMAN_MODULE);
    const HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    using Control_values = std::int32_t* (*)(std::int32_t*, std::int32_t);
    const auto get = reinterpret_cast<Control_values>(GetProcAddress(module, "GetVersionResControlValues"));
    ASSERT_NE(get, nullptr);
    const struct {
        std::int32_t type;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {0, {-1, -1, -1, -1}},        {1, {137, -1, -1, -1}}, {2, {137, 40001, -1, -1}}, {3, {137, 40001, 1039, -1}},
        {4, {137, 40001, 1039, 101}}, {5, {-1, -1, -1, -1}},  {-3, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> record{-1, -1, -1, -1};
        EXPECT_EQ(get(record.data(), c.type), record.data()) << c.type;
        EXPECT_EQ(record, c.expected) << c.type;
    }
    EXPECT_EQ(get(nullptr, 1), nullptr);
    FreeLibrary(module);
}

// Each module's directory is found once while it stays loaded. Once the module is gone, its
// handle must not reach the directory it had, whose memory is unmapped; loaded again, it answers
// as before.
TEST(ResourceModule, StringsFollowTheModuleThroughUnloadAndReload)
{
    const std::u16string path = text_test::wide_path(LUMORA_GERMAN_MODULE);
    char16_t text[64] = {};
    const HMODULE first = LoadLibraryW(path.c_str());
    ASSERT_NE(first, nullptr);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(LoadStringW(first, 1, text, 64), 14);
        EXPECT_EQ(std::u16string(text), u"Vrk:KelmLumora");
    }
    ASSERT_TRUE(FreeLibrary(first));
    EXPECT_EQ(LoadStringW(first, 1, text, 64), 0);

    const HMODULE again = LoadLibraryW(path.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LoadStringW(again, 1, text, 64), 14);
    FreeLibrary(again);
}

}  // namespace
