// Resource stand-ins over the test program's own directory (resources_test.rc, the null module) and
// over the German module: string tables with their cut and language choice, raw resources by
// number and by name, bitmaps and cursors, and the errors Windows sets.
#include "win/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/source_tree.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"
#include "win/modules.h"
#include "win/nls.h"

namespace {

using namespace win;

// The '#' fill makes the terminator check mean something: the null at buffer[count] must have been
// written by the call, also when the count is 0 for an absent entry. The size must be at least 1,
// since that unit is read back whatever the call answers.
std::u16string load16(HMODULE module, UINT id, int size = 512)
{
    std::vector<char16_t> buffer(static_cast<std::size_t>(size), u'#');
    const int count = LoadStringW(module, id, buffer.data(), size);
    EXPECT_EQ(buffer[static_cast<std::size_t>(count)], u'\0');
    return {buffer.data(), static_cast<std::size_t>(count)};
}

// The German module, loaded by its absolute path for the length of a test.
class German_module {
public:
    German_module() : module_(LoadLibraryW(text_test::wide_path(LUMORA_GERMAN_MODULE).c_str())) {}
    ~German_module()
    {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    // A copy would free the same load a second time when it is destroyed.
    German_module(const German_module&) = delete;
    German_module& operator=(const German_module&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

TEST(LoadString, ReadsEntriesOfTheProgramAndOfALoadedModule)
{
    EXPECT_EQ(load16(nullptr, 1), u"Vrk:KelmLumora");
    EXPECT_EQ(load16(nullptr, 17), u"Gr\u00FC\u00DFe aus \u20AC Land");

    const German_module german;
    // A null handle means the test program itself, so a failed load must stop here; otherwise the
    // lines below would read the program's table.
    ASSERT_NE(german.get(), nullptr);
    EXPECT_EQ(load16(german.get(), 21), u"\u00DCber Kelm Lumora");
    EXPECT_EQ(load16(german.get(), 1), u"Vrk:KelmLumora");
    EXPECT_EQ(load16(german.get(), 17), u"");  // the module has its own table, not the program's
}

TEST(LoadString, AbsentEntriesGiveAnEmptyTextAndTheError)
{
    // String ids are grouped in blocks of sixteen: 4 shares the block of ids 0 to 15 with strings
    // 1 and 2, while 1000 falls in the block of 992 to 1007. Cut to 16 bits, 70000 would turn into
    // 4464, so it must be refused as it stands.
    const struct {
        UINT id;
        DWORD error;
    } cases[] = {
        {4, ERROR_RESOURCE_NAME_NOT_FOUND},      // in a block that exists
        {1000, ERROR_RESOURCE_NAME_NOT_FOUND},   // in a block that does not
        {70000, ERROR_RESOURCE_NAME_NOT_FOUND},  // past the 16-bit ids
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that an error left by the case before cannot pass for this
        // one.
        SetLastError(0);
        EXPECT_EQ(load16(nullptr, c.id), u"") << c.id;
        EXPECT_EQ(GetLastError(), c.error) << c.id;
    }
    // A size of 0 leaves no room even for the terminator, so the call is refused with an error of
    // its own and not treated as a cut to nothing.
    char16_t unit = u'x';
    EXPECT_EQ(LoadStringW(nullptr, 1, &unit, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(LoadStringW(nullptr, 1, nullptr, 10), 0);
}

TEST(LoadString, CutsToTheBufferLeavingRoomForTheTerminator)
{
    // The 600 units fit in 1024, which gives the whole text to compare with. A size of 512 then
    // keeps 511 units and the terminator, and a size of 1 keeps the terminator alone.
    const std::u16string long_text = load16(nullptr, 40, 1024);
    ASSERT_EQ(long_text.size(), 600U);
    const std::u16string cut = load16(nullptr, 40, 512);
    EXPECT_EQ(cut, long_text.substr(0, 511));
    EXPECT_EQ(load16(nullptr, 40, 1), u"");

    char ansi[512];
    // The array is larger than the size passed, so a terminator written in the wrong place shows
    // in strlen and not as an overrun.
    EXPECT_EQ(LoadStringA(nullptr, 40, ansi, 256), 255);
    EXPECT_EQ(std::strlen(ansi), 255U);
}

TEST(LoadString, AnsiFormIsWindows1252)
{
    char buffer[64];
    // Sixteen characters give sixteen bytes, one each; in UTF-8 the same text would take twenty.
    ASSERT_EQ(LoadStringA(nullptr, 17, buffer, sizeof buffer), 16);
    // The literal is split after \xDF because the following e is a hexadecimal digit and would be
    // read as part of the escape.
    EXPECT_STREQ(buffer,
                 "Gr\xFC\xDF"
                 "e aus \x80 Land");
    ASSERT_EQ(LoadStringA(nullptr, 17, buffer, 5), 4);
    EXPECT_STREQ(buffer, "Gr\xFC\xDF");
    // The buffer still holds the cut text from above, so this also shows that a failed load
    // overwrites it with an empty one.
    EXPECT_EQ(LoadStringA(nullptr, 4, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(FindResource, LanguageChoiceFollowsTheUser)
{
    // The low ten bits of an LCID are the primary language: 2055 is 0x0807 and 1031 is 0x0407,
    // both with 0x07, so Swiss German is served by the German entry. 1036 is 0x040C and matches
    // neither German nor English.
    const struct {
        const char* lcid;
        const char16_t* expected;
    } cases[] = {
        {"1031", u"Farbe"},   // German (Germany)
        {"2055", u"Farbe"},   // German (Switzerland): the primary language
        {"1033", u"colour"},  // U.S. English
        {"1036", u"colour"},  // French: U.S. English before any other
    };
    for (const auto& c : cases) {
        // The setting changes within one process, so the language has to be chosen anew at each
        // load; a choice kept from the first case would answer "Farbe" for 1033.
        const Scoped_env lcid("LUMORA_LCID", c.lcid);
        EXPECT_EQ(load16(nullptr, 2), c.expected) << c.lcid;
        EXPECT_EQ(load16(nullptr, 50), u"neutral") << c.lcid;
    }
}

TEST(FindResource, CustomDataByNumberAndByName)
{
    std::ifstream file(test_support::source_path("platform/win/tests/stamp_fixture.txt"), std::ios::binary);
    const std::vector<char> expected{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // With an empty fixture the byte comparison below would pass without comparing anything.
    ASSERT_FALSE(expected.empty());

    const HRSRC by_number = FindResourceA(nullptr, MAKEINTRESOURCEA(126), "STAMP");
    ASSERT_NE(by_number, nullptr);
    // "#126" is the text form of the number 126, and types match whatever their case. Equal
    // handles show that the three spellings reach one and the same entry.
    EXPECT_EQ(FindResourceA(nullptr, "#126", "stamp"), by_number);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(126), u"Stamp"), by_number);
    // This must stop the test on a mismatch, because the comparison below reads expected.size()
    // bytes from the resource.
    ASSERT_EQ(SizeofResource(nullptr, by_number), expected.size());
    const HGLOBAL loaded = LoadResource(nullptr, by_number);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data));
    // FALSE is the success answer here: a loaded resource is part of its module's memory and there
    // is nothing to release.
    EXPECT_FALSE(FreeResource(loaded));

    const HRSRC by_name = FindResourceW(nullptr, u"template", u"STAMP");
    ASSERT_NE(by_name, nullptr);
    EXPECT_NE(by_name, by_number);
    EXPECT_EQ(SizeofResource(nullptr, by_name), expected.size());
}

TEST(FindResource, ErrorsNameWhatIsMissing)
{
    // The type is told apart from the name: 999 is missing under a type that exists, while 126
    // exists but is asked for under a type that does not.
    SetLastError(0);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(999), "STAMP"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(126), "NOSUCH"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(FindResourceA(nullptr, "", "STAMP"), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(126), nullptr), nullptr);

    // The stand-in library has no resources of its own.
    HMODULE library = nullptr;
    // The address of a function in the library finds its module. The reference count is left
    // unchanged, so this handle must not be passed to FreeLibrary.
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const void*>(&FindResourceA), &library));
    EXPECT_EQ(FindResourceA(library, MAKEINTRESOURCEA(126), "STAMP"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);

    // A resource of one module is no handle in another.
    const German_module german;
    // The handle is valid, as the last line shows by loading it through its own module; the
    // program must still refuse it, with no data and a size of 0.
    const HRSRC stamp = FindResourceA(german.get(), MAKEINTRESOURCEA(126), "STAMP");
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(LoadResource(nullptr, stamp), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SizeofResource(nullptr, stamp), 0U);
    EXPECT_NE(LoadResource(german.get(), stamp), nullptr);
}

TEST(LoadBitmap, SharedHandlesDescribeTheDib)
{
    const HBITMAP icon = LoadBitmapA(nullptr, MAKEINTRESOURCEA(105));
    ASSERT_NE(icon, nullptr);
    // Loading the same bitmap again gives the same handle, so a caller must not treat it as its
    // own copy.
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(105)), icon);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(icon, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 20);
    EXPECT_EQ(info.bmHeight, 20);
    EXPECT_EQ(info.bmBitsPixel, 24);
    // Rows are padded to a multiple of four bytes; 20 pixels of 3 bytes make 60, which needs no
    // padding.
    EXPECT_EQ(info.bmWidthBytes, 60);
    EXPECT_NE(info.bmBits, nullptr);

    const HBITMAP banner = LoadBitmapA(nullptr, MAKEINTRESOURCEA(119));
    ASSERT_NE(banner, nullptr);
    EXPECT_NE(banner, icon);
    ASSERT_NE(GetObjectW(banner, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 400);
    EXPECT_EQ(info.bmHeight, 62);
    // A buffer one byte short of the structure gets 0 and not a partly filled description.
    EXPECT_EQ(GetObjectW(banner, sizeof info - 1, &info), 0);

    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(106)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(LoadCursor, FromTheCursorGroup)
{
    // The lookup goes by type as well as number: 105 exists as a bitmap, yet as a cursor it counts
    // as a missing name.
    const HCURSOR cursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(121));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(121)), cursor);

    const German_module german;
    const HCURSOR german_cursor = LoadCursorA(german.get(), MAKEINTRESOURCEA(121));
    EXPECT_NE(german_cursor, nullptr);

    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(105)), nullptr);  // a bitmap, not a cursor group
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

}  // namespace
