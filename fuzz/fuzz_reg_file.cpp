// Feeds outside bytes to the registry as a hive file of HKEY_CURRENT_USER and walks every key and
// value it holds. A hive that reads is then changed (so the writer formats it) and the written file
// is read again in a second folder: both walks must agree, since the writer promises that whatever
// it writes reads back as the same tree.
#include "win/registry.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace win;

// Hive files past this add nothing the reader does not already see in smaller ones.
constexpr std::size_t max_input = 1 << 16;

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "registry invariant broken: %s\n", what);
        std::abort();
    }
}

std::string append_units(std::string out, const char16_t* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        out += std::to_string(text[i]) + ' ';
    }
    return out;
}

// Every value and subkey below the key, in enumeration order.
void walk(HKEY key, std::string& out, int depth)
{
    std::vector<char16_t> name(REG_MAX_VALUE_NAME + 1);
    for (DWORD index = 0;; ++index) {
        DWORD name_size = static_cast<DWORD>(name.size());
        DWORD type = 0;
        DWORD size = 0;
        const LONG status = RegEnumValueW(key, index, name.data(), &name_size, &type, nullptr, &size);
        if (status == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) {
            break;
        }
        require(status == ERROR_SUCCESS, "enumerating values");
        std::vector<BYTE> data(size);
        DWORD got = size;
        const std::u16string value_name(name.data(), name_size);
        require(RegQueryValueExW(key, value_name.c_str(), nullptr, data.data(), &got) == ERROR_SUCCESS && got == size,
                "reading an enumerated value");
        out = append_units(out + "value ", value_name.data(), value_name.size());
        out += "type " + std::to_string(type) + " bytes";
        for (const BYTE byte : data) {
            out += ' ' + std::to_string(byte);
        }
        out += '\n';
    }
    for (DWORD index = 0;; ++index) {
        DWORD name_size = static_cast<DWORD>(name.size());
        const LONG status = RegEnumKeyExW(key, index, name.data(), &name_size);
        if (status == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) {
            break;
        }
        require(status == ERROR_SUCCESS, "enumerating subkeys");
        HKEY child = nullptr;
        require(RegOpenKeyExW(key, name.data(), 0, KEY_READ, &child) == ERROR_SUCCESS, "opening an enumerated key");
        out = append_units(out + "key " + std::to_string(depth) + ' ', name.data(), name_size) + '\n';
        walk(child, out, depth + 1);
        RegCloseKey(child);
    }
}

std::string walk_hive()
{
    std::string out;
    walk(HKEY_CURRENT_USER, out, 0);
    return out;
}

// In memory where the system offers it: every change flushes its file to disk.
struct Scratch_folder {
    fs::path path;
    Scratch_folder()
    {
        const fs::path shared_memory("/dev/shm");
        path = (fs::is_directory(shared_memory) ? shared_memory : fs::temp_directory_path()) /
               ("lumora_fuzz_reg_" + std::to_string(getpid()));
        fs::create_directories(path / "a");
        fs::create_directories(path / "b");
    }
    ~Scratch_folder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    Scratch_folder(const Scratch_folder&) = delete;
    Scratch_folder& operator=(const Scratch_folder&) = delete;
};

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > max_input) {
        return 0;
    }
    // Two folders used in turn: the registry reads a hive again whenever its folder changes.
    static const Scratch_folder scratch;
    const fs::path& base = scratch.path;
    const std::string text(reinterpret_cast<const char*>(data), size);
    write_file(base / "a" / "HKCU.reg", text);
    setenv("LUMORA_REGISTRY_DIR", (base / "a").c_str(), 1);
    HKEY software = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_ALL_ACCESS, &software);
    if (opened != ERROR_SUCCESS) {
        require(opened == static_cast<LONG>(ERROR_BADDB), "a hive that does not read is refused as damaged");
        return 0;
    }
    const DWORD marker = 0x12345678;
    require(RegSetValueExW(software, u"fuzz marker", REG_DWORD, reinterpret_cast<const BYTE*>(&marker), 4) ==
                ERROR_SUCCESS,
            "changing a hive that reads");
    RegCloseKey(software);
    const std::string before = walk_hive();

    std::ifstream written(base / "a" / "HKCU.reg", std::ios::binary);
    write_file(base / "b" / "HKCU.reg",
               std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()));
    setenv("LUMORA_REGISTRY_DIR", (base / "b").c_str(), 1);
    require(walk_hive() == before, "the written hive reads back as the same tree");
    return 0;
}
