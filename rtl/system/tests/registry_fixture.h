// A fresh registry for each test: the stand-in's folder pointed at a new temporary folder, with
// helpers that set up keys and values through the registry calls themselves.
#ifndef LUMORA_RTL_SYSTEM_TESTS_REGISTRY_FIXTURE_H
#define LUMORA_RTL_SYSTEM_TESTS_REGISTRY_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "rtl/text/string_desc.h"
#include "win/registry.h"

// Isolates a test by making a temporary folder and aiming LUMORA_REGISTRY_DIR at a path inside it
// before the test body runs. The static helpers prepare and inspect state through the win:: calls,
// so they need SetUp to have run first. W and N each wrap a String_desc, wide or 8-bit, so that a
// test can build an argument in place; text_of and bytes_of turn a result back into a standard
// string for comparison.
class Registry_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array, and root_ can
        // take the name only after the call.
        char pattern[] = "/tmp/lumora_sysreg_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        registry_ = std::make_unique<Scoped_env>("LUMORA_REGISTRY_DIR", (root_ + "/registry").c_str());
    }
    void TearDown() override
    {
        // The environment guard goes first, while the folder it refers to still exists.
        registry_.reset();
        // The error_code overload reports through its argument instead of throwing, so a failed
        // cleanup does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Low byte first, then a two-byte terminator: u"12" gives 31 00 32 00 00 00.
    static std::vector<win::BYTE> sz_bytes(std::u16string_view text)
    {
        std::vector<win::BYTE> bytes;
        for (const char16_t unit : text) {
            bytes.push_back(static_cast<win::BYTE>(unit & 0xFF));
            bytes.push_back(static_cast<win::BYTE>(unit >> 8));
        }
        bytes.insert(bytes.end(), {0, 0});
        return bytes;
    }
    // Creates the key and sets the value to exactly these bytes.
    static void set_value(win::HKEY hive, const char16_t* key_path, const char16_t* name, win::DWORD type,
                          const std::vector<win::BYTE>& bytes)
    {
        win::HKEY key = nullptr;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(win::RegCreateKeyExW(hive, key_path, 0, win::KEY_ALL_ACCESS, &key, nullptr), win::ERROR_SUCCESS);
        EXPECT_EQ(win::RegSetValueExW(key, name, type, bytes.data(), static_cast<win::DWORD>(bytes.size())),
                  win::ERROR_SUCCESS);
        win::RegCloseKey(key);
    }
    static void set_text(win::HKEY hive, const char16_t* key_path, const char16_t* name, std::u16string_view text)
    {
        set_value(hive, key_path, name, win::REG_SZ, sz_bytes(text));
    }
    static void make_key(win::HKEY hive, const char16_t* key_path)
    {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(hive, key_path, 0, win::KEY_READ, &key, nullptr), win::ERROR_SUCCESS);
        win::RegCloseKey(key);
    }
    // The value's type and bytes; false when it cannot be read.
    static bool get_value(win::HKEY hive, const char16_t* key_path, const char16_t* name, win::DWORD& type,
                          std::vector<win::BYTE>& bytes)
    {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyExW(hive, key_path, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS) {
            return false;
        }
        win::DWORD size = 0;
        // The first query passes no buffer and asks only for the size; the second fetches the
        // bytes into a vector of that size.
        bool ok = win::RegQueryValueExW(key, name, &type, nullptr, &size) == win::ERROR_SUCCESS;
        bytes.assign(size, 0);
        ok = ok && win::RegQueryValueExW(key, name, &type, bytes.data(), &size) == win::ERROR_SUCCESS;
        win::RegCloseKey(key);
        return ok;
    }

    std::string root_;
    std::unique_ptr<Scoped_env> registry_;
};

// Test shorthand for descriptors.
namespace reg_test {

// The installation key, below HKEY_LOCAL_MACHINE.
inline constexpr const char16_t* install_path = u"SOFTWARE\\Vrk\\K.E.L.M.";

inline std::u16string text_of(const String_desc& d)
{
    return d.pointer == nullptr ? std::u16string() : std::u16string(d.text_w(), dsc_length_w(&d));
}

inline std::string bytes_of(const String_desc& d)
{
    return d.pointer == nullptr ? std::string() : std::string(d.text_n(), dsc_length_n(&d));
}

struct W {
    String_desc d{dsc_type_w};
    explicit W(std::u16string_view text = u"") { dsc_assign_buf_w(text.data(), text.size(), &d); }
    // Lets a test write &W(u"x") on a temporary, which the built-in operator refuses. The
    // descriptor lives only until the end of the full expression.
    String_desc* operator&() { return &d; }
    const String_desc* operator&() const { return &d; }
};

struct N {
    String_desc d{dsc_type_n};
    explicit N(std::string_view text = "")
    {
        char* units = dsc_alloc_n(&d, text.size());
        if (units != nullptr) {
            text.copy(units, text.size());
        }
    }
    String_desc* operator&() { return &d; }
    const String_desc* operator&() const { return &d; }
};

}  // namespace reg_test

#endif  // LUMORA_RTL_SYSTEM_TESTS_REGISTRY_FIXTURE_H
