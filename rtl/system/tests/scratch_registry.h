// A registry of its own for a whole test program: the registry stand-in's folder points into a new
// temporary folder from the first test to the last. One per program, set up once: the installation
// key stays open once a logical-name translation opened it, so the folder must not change between
// tests. Helpers write values of the installation key.
#ifndef LUMORA_RTL_SYSTEM_TESTS_SCRATCH_REGISTRY_H
#define LUMORA_RTL_SYSTEM_TESTS_SCRATCH_REGISTRY_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "rtl/system/install_key.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "win/registry.h"

// Sets a value of the installation key (an empty text removes it; removing a value that is not there
// is no failure); false when the registry refuses.
inline bool set_install_value(std::u16string_view name, std::u16string_view text)
{
    win::HKEY key = nullptr;
    if (win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk\\K.E.L.M.", 0, win::KEY_ALL_ACCESS, &key,
                             nullptr) != win::ERROR_SUCCESS) {
        return false;
    }
    const std::u16string value_name(name);
    const std::u16string value(text);
    bool done = false;
    if (value.empty()) {
        const win::LONG removed = win::RegDeleteValueW(key, value_name.c_str());
        done = removed == win::ERROR_SUCCESS || removed == win::ERROR_FILE_NOT_FOUND;
    } else {
        done =
            win::RegSetValueExW(key, value_name.c_str(), win::REG_SZ, reinterpret_cast<const win::BYTE*>(value.c_str()),
                                static_cast<win::DWORD>(2 * (value.size() + 1))) == win::ERROR_SUCCESS;
    }
    win::RegCloseKey(key);
    return done;
}

// The automatic-test switch, which makes written files carry fixed dates and versions.
inline void set_automatic_test(bool on)
{
    ASSERT_TRUE(set_install_value(os_name_automatic_test, on ? u"1" : u"0"));
}

// Register with ::testing::AddGlobalTestEnvironment(new Scratch_registry_environment("prefix", ...)).
class Scratch_registry_environment : public ::testing::Environment {
public:
    enum class Automatic_test { unset, on, off };

    explicit Scratch_registry_environment(std::string prefix, Automatic_test automatic_test = Automatic_test::unset)
        : prefix_(std::move(prefix)), automatic_test_(automatic_test)
    {
    }
    void SetUp() override
    {
        folder_ = std::make_unique<Temp_folder>(prefix_);
        registry_ = std::make_unique<Scoped_env>("LUMORA_REGISTRY_DIR", (folder_->path() + "/registry").c_str());
        if (automatic_test_ != Automatic_test::unset) {
            set_automatic_test(automatic_test_ == Automatic_test::on);
        }
    }
    void TearDown() override
    {
        registry_.reset();
        folder_.reset();
    }

private:
    std::string prefix_;
    Automatic_test automatic_test_;
    std::unique_ptr<Temp_folder> folder_;
    std::unique_ptr<Scoped_env> registry_;
};

#endif  // LUMORA_RTL_SYSTEM_TESTS_SCRATCH_REGISTRY_H
