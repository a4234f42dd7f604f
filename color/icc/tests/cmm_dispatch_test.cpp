/*
 * Checks which functions end up in the shared dispatch table when a colour module is selected, and
 * how the choice is named, listed and stored. The selection tests put fake back ends in place of
 * the real libraries and steer them through the global fake_cmm, then compare function addresses
 * in cmm_dispatch(). That state outlives a single call, so the order of selections within a test
 * is part of what it checks. The registry tests work on a throwaway folder instead, and read the
 * stored bytes back through the registry calls.
 */
#include "color/icc/cmm_dispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "color/icc/icc_read.h"
#include "color/icc/lcms_backend.h"
#include "color/icc/tests/fake_cmm.h"
#include "color/icc/tests/transform_test_support.h"
#include "rtl/text/message_lookup.h"
#include "win/registry.h"

namespace {

// Adds nothing to Transform_test, but the tests rely on each starting with Little CMS selected.
class Cmm_dispatch_test : public Transform_test {};

TEST_F(Cmm_dispatch_test, LittleCmsIsTheCurrentModule)
{
    EXPECT_EQ(cmm_current(), cmm_module_lcms);
    EXPECT_EQ(cmm_module(), cmm_module_lcms);
    EXPECT_TRUE(cmm_dispatch().selected);
    EXPECT_EQ(cmm_dispatch().entries.create_transform, cmm_lcms_create_transform);
    EXPECT_EQ(cmm_dispatch().entries.translate_colors, cmm_lcms_translate);
    EXPECT_EQ(cmm_dispatch().entries.delete_transform, cmm_lcms_delete_transform);
    EXPECT_EQ(cmm_dispatch().signature, 0U);
}

// A nonzero signature is planted first because Little CMS leaves 0 there, and the reset would not
// show otherwise. A refused number still clears the signature, while the module number and the
// entries stay.
TEST_F(Cmm_dispatch_test, UnknownNumberChangesOnlyTheSignature)
{
    cmm_dispatch().signature = cmm_signature_win;
    EXPECT_EQ(cmm_select(5), 0U);
    EXPECT_EQ(cmm_select(0), 0U);
    EXPECT_EQ(cmm_dispatch().signature, 0U);
    EXPECT_EQ(cmm_module(), cmm_module_lcms);
    EXPECT_EQ(cmm_dispatch().entries.create_transform, cmm_lcms_create_transform);
}

// A failed selection must leave the previous module usable, so the number and the entries are
// checked again after each attempt.
TEST_F(Cmm_dispatch_test, ModulesWithoutABackEndCannotBeSelected)
{
    for (std::int32_t module : {cmm_module_outside, cmm_module_icm, cmm_module_adobe}) {
        EXPECT_FALSE(cond_ok(cmm_select(module))) << module;
        EXPECT_EQ(cmm_module(), cmm_module_lcms) << module;
        EXPECT_EQ(cmm_dispatch().entries.create_transform, cmm_lcms_create_transform) << module;
    }
    // A back end that cannot bind its library fails the same way, with its status.
    use_fake_cmm(cmm_module_icm);
    // The fake's bind now reports 0, and cmm_select must hand back exactly that status. The
    // signature and module number checked below date from the successful selection made by
    // use_fake_cmm.
    fake_cmm.bind_status = 0;
    EXPECT_EQ(cmm_select(cmm_module_icm), 0U);
    EXPECT_EQ(cmm_dispatch().signature, cmm_signature_win);
    EXPECT_EQ(cmm_module(), cmm_module_icm);  // the earlier selection of the fake stays
}

// Each round registers a working fake, offers one without bind, and finally registers null.
// Selecting after each of the last two steps tells a refusal, which keeps the old back end, from
// an unregistration, which removes it.
TEST_F(Cmm_dispatch_test, BackEndsWithoutBindAreRefusedAndNullUnregisters)
{
    const struct {
        std::int32_t module;
        bool (*register_backend)(const Cmm_backend*) noexcept;
        const Cmm_backend* fake;
    } cases[] = {
        {cmm_module_outside, cmm_register_outside_backend, &fake_outside_backend},
        {cmm_module_icm, cmm_register_icm_backend, &fake_icm_backend},
    };
    // The entries are valid, so only the null bind can be the reason for the refusal.
    const Cmm_backend unbound{.bind = nullptr, .entries = fake_outside_backend.entries};
    for (const auto& c : cases) {
        // Clears what an earlier round left in the fake, so that its bind succeeds again.
        fake_cmm = Fake_cmm{};
        ASSERT_TRUE(c.register_backend(c.fake)) << c.module;
        EXPECT_FALSE(c.register_backend(&unbound)) << c.module;
        // The refused back end changed nothing: the one before still serves.
        EXPECT_TRUE(cond_ok(cmm_select(c.module))) << c.module;
        EXPECT_EQ(cmm_dispatch().entries.create_transform, c.fake->entries.create_transform) << c.module;
        EXPECT_TRUE(c.register_backend(nullptr)) << c.module;
        EXPECT_FALSE(cond_ok(cmm_select(c.module))) << c.module;
    }
}

// bound_signature records what the selection asked the back end for, and selects sets which CMM
// the fake claims to have chosen. Comparing the two decides whose entries serve module 4.
TEST_F(Cmm_dispatch_test, WindowsColourSystemAndAdobeFallback)
{
    use_fake_cmm(cmm_module_icm);
    EXPECT_EQ(cmm_module(), cmm_module_icm);
    EXPECT_EQ(fake_cmm.bound_signature, cmm_signature_win);
    EXPECT_EQ(cmm_dispatch().signature, cmm_signature_win);
    EXPECT_EQ(cmm_dispatch().entries.create_transform, fake_icm_backend.entries.create_transform);

    // Module 4: the Windows colour system did not select the Adobe CMM, so Little CMS serves.
    fake_cmm.selects = 0;
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_adobe)));
    EXPECT_EQ(fake_cmm.bound_signature, cmm_signature_adobe);
    // The module number and signature stay Adobe's although the functions are those of Little CMS,
    // so cmm_module() alone does not tell whose code runs.
    EXPECT_EQ(cmm_module(), cmm_module_adobe);
    EXPECT_EQ(cmm_dispatch().signature, cmm_signature_adobe);
    EXPECT_EQ(cmm_dispatch().entries.create_transform, cmm_lcms_create_transform);

    // It did: the Windows colour system's entries stay.
    fake_cmm.selects = cmm_signature_adobe;
    // Module 4 is already current here, yet the entries change from Little CMS to the fake's:
    // selecting the same number again binds again.
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_adobe)));
    EXPECT_EQ(cmm_dispatch().entries.create_transform, fake_icm_backend.entries.create_transform);
    EXPECT_EQ(cmm_dispatch().entries.translate_colors, fake_icm_backend.entries.translate_colors);
}

// Selecting a module replaces just the entries it supplies. After going from the outside module to
// Little CMS the table is a mix of both, so a filled slot does not prove that the current module
// provided it.
TEST_F(Cmm_dispatch_test, EntriesAreOverwrittenOneByOne)
{
    use_fake_cmm(cmm_module_outside);
    EXPECT_EQ(cmm_dispatch().signature, 0U);
    EXPECT_EQ(cmm_dispatch().entries.match_colors, fake_outside_backend.entries.match_colors);
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms)));
    const Cmm_entries& entries = cmm_dispatch().entries;
    EXPECT_EQ(entries.create_transform, cmm_lcms_create_transform);
    EXPECT_EQ(entries.delete_transform, cmm_lcms_delete_transform);
    // Little CMS has no match transforms: the outside module's stay in the table.
    EXPECT_EQ(entries.new_transform_ptr, fake_outside_backend.entries.new_transform_ptr);
    EXPECT_EQ(entries.dispose_match_transform, fake_outside_backend.entries.dispose_match_transform);
}

// The fake ICM module is selected because it differs from Little CMS; a second selection would
// show in the module number. Both calls report success without selecting, even the one that names
// a module.
TEST_F(Cmm_dispatch_test, DefaultSelectionIsMadeOnce)
{
    use_fake_cmm(cmm_module_icm);
    // A selection succeeded before, so the default is not selected again.
    EXPECT_EQ(cmm_init_default(), cond_normal);
    EXPECT_EQ(cmm_init(cmm_module_lcms), cond_normal);
    EXPECT_EQ(cmm_module(), cmm_module_icm);
}

// The second argument is the fallback: numbers 0 and 5 have no name and return it unchanged, a
// null pointer included. In the other direction -7 plays that part, as no module has that number.
TEST(Cmm_names, NumbersAndNames)
{
    EXPECT_EQ(std::u16string(cmm_name_of(3, u"?")), u"LCMS");
    EXPECT_EQ(std::u16string(cmm_name_of(2, u"?")), u"ICM");
    EXPECT_EQ(std::u16string(cmm_name_of(4, u"?")), u"AdobeCMM");
    EXPECT_EQ(std::u16string(cmm_name_of(1, u"?")), u"LOGOSYNC");
    EXPECT_EQ(std::u16string(cmm_name_of(0, u"none")), u"none");
    EXPECT_EQ(cmm_name_of(5, nullptr), nullptr);

    // Case is ignored but the whole text must match: "Lcms" gives 3, while "LCMS2" gives the
    // fallback despite its beginning.
    for (const auto& [text, number] : std::vector<std::pair<const char16_t*, std::int32_t>>{
             {u"logosync", 1}, {u"icm", 2}, {u"Lcms", 3}, {u"ADOBECMM", 4}, {u"LCMS2", -7}, {u"", -7}}) {
        const String_desc name = wide(text);
        EXPECT_EQ(cmm_number_of(&name, -7), number);
    }
    EXPECT_EQ(cmm_number_of(nullptr, -7), -7);
}

// The answer is the zero-based position of the given module in the lists, or -1. For module 3 the
// numbers are {2, 3}, hence 1; for module 1 they are {2, 3, 1}, hence 2.
TEST(Cmm_names, ModuleList)
{
    Desc_array names;
    Dyn_array<std::int32_t> numbers;
    EXPECT_EQ(cmm_list_modules(3, names, numbers), 1);
    ASSERT_EQ(names.size(), 2);
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0], 2);
    EXPECT_EQ(numbers[1], 3);
    // The listed names are message texts, not the fixed names that cmm_name_of returns.
    const String_desc icm_text = msg_make_text_w(zazo_windows_icm, 0);
    EXPECT_EQ(text_of(names[0]), text_of(icm_text));

    // The outside module is listed (last) only while it is the current one.
    EXPECT_EQ(cmm_list_modules(1, names, numbers), 2);
    ASSERT_EQ(numbers.size(), 3);
    EXPECT_EQ(numbers[2], 1);
    EXPECT_EQ(text_of(names[2]), text_of(msg_make_text_w(tqm_logosync_cmm, 0)));

    // Not in the list: the Adobe CMM is never available here.
    EXPECT_EQ(cmm_list_modules(4, names, numbers), -1);
    EXPECT_EQ(cmm_list_modules(0, names, numbers), -1);
    // Back from three names to two: each call rebuilds the lists, and fills them even when the
    // answer is -1.
    EXPECT_EQ(names.size(), 2);
}

TEST(Cmm_capabilities, LittleCmsAcceptsEverything)
{
    EXPECT_EQ(cmm_adobe_available(), 0);
    for (std::int32_t value : {-1, 0, 3, 4, 100}) {
        EXPECT_TRUE(cmm_accepts(value, false)) << value;
        EXPECT_TRUE(cmm_accepts(value, true)) << value;
    }
    // GCLR lies past FCLR, the last n-colour signature of the ICC standard, so even an unusual
    // device link is accepted.
    EXPECT_TRUE(cmm_accepts_profile(icc_signature("link"), icc_signature("GCLR")));
    EXPECT_TRUE(cmm_accepts_profile(icc_signature("prtr"), icc_signature("CMYK")));
}

// Points the registry at a fresh temporary folder for each test, so that no keys carry over from
// one test to the next.
class Cmm_registry_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp puts the final name into it.
        char pattern[] = "/tmp/lumora_cmm_reg_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("LUMORA_REGISTRY_DIR", root_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("LUMORA_REGISTRY_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Creates the key in advance, because cmm_store_default writes only to keys that exist.
    static void make_key(win::HKEY hive, const char16_t* path)
    {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(hive, path, 0, win::KEY_ALL_ACCESS, &key, nullptr), 0);
        win::RegCloseKey(key);
    }
    // The value's bytes, or nothing when it cannot be read.
    static std::vector<std::uint8_t> value(win::HKEY hive, const char16_t* path, win::DWORD* type = nullptr)
    {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyExW(hive, path, 0, win::KEY_READ, &key) != 0) {
            return {};
        }
        std::vector<std::uint8_t> data(64);
        auto size = static_cast<win::DWORD>(data.size());
        const auto status = win::RegQueryValueExW(key, u"DEFAULT_CMM", type, data.data(), &size);
        win::RegCloseKey(key);
        if (status != 0) {
            return {};
        }
        // The query has set size to the stored length; cutting the buffer to it lets the
        // comparison with sz() cover the terminating zero too.
        data.resize(size);
        return data;
    }
    // The text as REG_SZ bytes, low byte first and with its zero: "ICM" becomes 49 00 43 00 4D 00
    // 00 00, eight bytes.
    static std::vector<std::uint8_t> sz(const std::u16string& text)
    {
        std::vector<std::uint8_t> bytes;
        for (char16_t c : text + u'\0') {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        return bytes;
    }
    std::string root_;
};

TEST_F(Cmm_registry_test, DefaultModuleIsWrittenAndDeleted)
{
    make_key(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk");
    // A null path stands for the module's own default key, the one created above. The value is
    // read back under a lower-case path, so key names must match without regard to case.
    cmm_store_default(3, nullptr);
    win::DWORD type = 0;
    EXPECT_EQ(value(win::HKEY_LOCAL_MACHINE, u"software\\vrk", &type), sz(u"LCMS"));
    EXPECT_EQ(type, win::REG_SZ);
    cmm_store_default(1, nullptr);
    EXPECT_EQ(value(win::HKEY_LOCAL_MACHINE, u"software\\vrk"), sz(u"LOGOSYNC"));

    // A number without a name removes the value.
    cmm_store_default(9, nullptr);
    EXPECT_TRUE(value(win::HKEY_LOCAL_MACHINE, u"software\\vrk").empty());
}

// The key is created for the user alone, so the value can arrive there only if the store goes on
// after missing it in the machine hive.
TEST_F(Cmm_registry_test, FallsBackOnTheUserAndOpensNothingNew)
{
    // A key only the user has takes the value there.
    make_key(win::HKEY_CURRENT_USER, u"Software\\Kelm\\Colour");
    const String_desc path = wide(u"Software\\Kelm\\Colour");
    cmm_store_default(2, &path);
    EXPECT_EQ(value(win::HKEY_CURRENT_USER, u"Software\\Kelm\\Colour"), sz(u"ICM"));

    // A key neither hive has is not created.
    const String_desc missing = wide(u"Software\\Nowhere");
    cmm_store_default(2, &missing);
    win::HKEY key = nullptr;
    // Both hives are checked, since the store tries both and must create the key in neither.
    EXPECT_NE(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"Software\\Nowhere", 0, win::KEY_READ, &key), 0);
    EXPECT_NE(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"Software\\Nowhere", 0, win::KEY_READ, &key), 0);
}

}  // namespace
