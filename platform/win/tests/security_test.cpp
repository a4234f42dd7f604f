// Security and network-name stand-ins: SIDs, ACL building and walking, the token's groups, the
// per-path access lists, and the fake share and use tables.
#include "win/security.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "../src/netapi_internal.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "win/netapi.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

// Owns one allocated SID for the length of a scope, with one or two sub-authorities as count says;
// b is ignored when count is 1. The tests pass the raw pointer on, so the object must outlive
// those calls.
struct Sid {
    PSID sid = nullptr;
    Sid(const SID_IDENTIFIER_AUTHORITY& authority, BYTE count, DWORD a, DWORD b = 0)
    {
        EXPECT_TRUE(AllocateAndInitializeSid(&authority, count, a, b, 0, 0, 0, 0, 0, 0, &sid));
    }
    ~Sid() { FreeSid(sid); }
    // Two copies would hand the same SID to FreeSid twice.
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
};

TEST(Security, WellKnownSidsHaveTheirWindowsBytes)
{
    Sid everyone(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID);
    Sid users(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
    // Revision 1, one sub-authority, the authority 1 as six bytes with the highest first, then the
    // sub-authority 0 as four bytes. The length is 8 + 4 * count: 12 here and 16 for the two
    // sub-authorities of users.
    const BYTE everyone_bytes[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    ASSERT_EQ(GetLengthSid(everyone.sid), sizeof everyone_bytes);
    EXPECT_EQ(std::memcmp(everyone.sid, everyone_bytes, sizeof everyone_bytes), 0);
    EXPECT_EQ(GetLengthSid(users.sid), 16u);
    EXPECT_FALSE(EqualSid(everyone.sid, users.sid));
    // A second allocation with the same values must compare equal, so the contents decide and not
    // the pointers.
    Sid users_again(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
    EXPECT_TRUE(EqualSid(users.sid, users_again.sid));
}

TEST(Security, TokenGroupsAreAskedForBySizeFirst)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD needed = 0;
    // The call without a buffer has to fail, but it fills in needed, which sizes the block for the
    // second call.
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Elements of the strictest alignment let the block be read as TOKEN_GROUPS, which holds
    // pointers. The division rounds down, so one element is added to cover the rest.
    std::vector<std::max_align_t> block(needed / sizeof(std::max_align_t) + 1);
    ASSERT_TRUE(GetTokenInformation(token, TokenGroups, block.data(), needed, &needed));
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(block.data());
    ASSERT_GE(groups->GroupCount, 2u);
    Sid everyone(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID);
    EXPECT_TRUE(EqualSid(groups->Groups[0].Sid, everyone.sid));
    EXPECT_TRUE(CloseHandle(token));
}

TEST(Security, AclsAreBuiltCheckedAndWalked)
{
    Sid everyone(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID);
    // The list header takes 8 bytes and each entry 8 for its header and mask plus the 12 of the
    // SID: 8 + 2 * 20 = 48. That is room for exactly two entries, so the third one below must be
    // refused.
    const DWORD size = 8 + 2 * (8 + GetLengthSid(everyone.sid));
    std::vector<DWORD> storage(size / 4);
    auto* acl = reinterpret_cast<ACL*>(storage.data());
    ASSERT_TRUE(InitializeAcl(acl, size, ACL_REVISION));
    ASSERT_TRUE(AddAccessDeniedAceEx(acl, ACL_REVISION, 0, DELETE, everyone.sid));
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE, 0x1301BF, everyone.sid));
    EXPECT_FALSE(AddAccessAllowedAceEx(acl, ACL_REVISION, 0, 1, everyone.sid));
    EXPECT_EQ(GetLastError(), ERROR_ALLOTTED_SPACE_EXCEEDED);
    EXPECT_TRUE(IsValidAcl(acl));
    EXPECT_EQ(acl->AceCount, 2);
    void* entry = nullptr;
    // Entries keep the order in which they were added, so index 0 is the denial and index 1 the
    // permission. With two entries, index 2 is already past the end.
    ASSERT_TRUE(GetAce(acl, 1, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, 0x1301BFu);
    // SidStart is the first four bytes of the SID stored inside the entry, so its address serves
    // as the SID's.
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), everyone.sid));
    EXPECT_FALSE(GetAce(acl, 2, &entry));

    // An entry whose size runs past the list makes the list invalid.
    auto* bytes = reinterpret_cast<BYTE*>(acl);
    // The first entry starts at byte 8 and its size field two bytes further on. The low byte
    // changes from 20 to 0xF0, so the entry claims 240 bytes in a list of 48.
    bytes[8 + 2] = 0xF0;
    EXPECT_FALSE(IsValidAcl(acl));
    SECURITY_DESCRIPTOR descriptor{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    // Attaching the broken list succeeds; it is the validity check on the descriptor that looks
    // into the list and fails.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
    EXPECT_FALSE(IsValidSecurityDescriptor(&descriptor));
}

// Gives each test a T: drive with a folder named shared. Its mode is set explicitly after
// creation, because the process umask could have removed bits on which the expected lists depend.
class Security_paths : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(root_ + "/shared");
        fs::permissions(root_ + "/shared", fs::perms(0755));
    }

    // The drive must be declared before root_, which is initialised from it.
    Temp_drive drive_{'T', "lumora_security"};
    const std::string& root_ = drive_.path();
};

TEST_F(Security_paths, ListsComeFromPermissionsUntilSetAndAreForgottenWithTheFolder)
{
    ACL* dacl = nullptr;
    void* descriptor = nullptr;
    // The returned dacl points into the block returned as descriptor, so it may be read only until
    // that block is passed to LocalFree.
    ASSERT_EQ(GetNamedSecurityInfoW(u"T:\\shared", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor),
              ERROR_SUCCESS);
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 3);  // Administrators, Users, Everyone (others may read)
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 2, &entry));
    // The last entry, for Everyone, reflects the read and execute bits that 0755 gives to others.
    EXPECT_EQ(static_cast<ACCESS_ALLOWED_ACE*>(entry)->Mask, 0x1200A9u);

    // A new list: the old one plus Everyone with Modify.
    Sid everyone(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID);
    // The new entry needs 8 + 12 = 20 bytes and gets 28, so the list keeps 8 bytes spare. That is
    // allowed: the size is a limit, not a sum of the entries.
    const DWORD size = dacl->AclSize + 16 + GetLengthSid(everyone.sid);
    std::vector<DWORD> storage(size / 4 + 1);
    auto* grown = reinterpret_cast<ACL*>(storage.data());
    ASSERT_TRUE(InitializeAcl(grown, size, ACL_REVISION));
    // MAXDWORD as the position appends, which keeps the entries in their old order. This copying
    // has to be finished before the descriptor is freed below, since dacl points into it.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ASSERT_TRUE(GetAce(dacl, i, &entry));
        ASSERT_TRUE(AddAce(grown, ACL_REVISION, MAXDWORD, entry, static_cast<ACE_HEADER*>(entry)->AceSize));
    }
    ASSERT_TRUE(
        AddAccessAllowedAceEx(grown, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, 0x1301BF, everyone.sid));
    LocalFree(descriptor);
    {
        // The mirror setting lives for this one call, which is to carry the list over to the
        // folder's permission bits. The path is spelled with a capital S on purpose of the check:
        // it must reach the folder created as shared.
        Scoped_env mirror("LUMORA_SECURITY_MIRROR", "1");
        EXPECT_EQ(SetNamedSecurityInfoW(u"T:\\Shared", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        grown, nullptr),
                  ERROR_SUCCESS);
    }
    struct stat info {};
    ASSERT_EQ(stat((root_ + "/shared").c_str(), &info), 0);
    // The folder started as 0755, without write permission for others, so this bit can only come
    // from the new Everyone entry.
    EXPECT_NE(info.st_mode & S_IWOTH, 0u);

    ASSERT_EQ(GetNamedSecurityInfoW(u"T:\\shared", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor),
              ERROR_SUCCESS);
    // Four entries, byte for byte those that were set: the stored list is returned, not one worked
    // out again from the changed permissions.
    EXPECT_EQ(dacl->AceCount, 4);
    EXPECT_EQ(std::memcmp(dacl, grown, dacl->AclSize), 0);
    LocalFree(descriptor);

    EXPECT_EQ(GetNamedSecurityInfoW(u"T:\\missing", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Security_paths, FoldersCreatedWithSecurityAttributesKeepTheirList)
{
    Sid everyone(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID);
    // The 64 bytes of storage are more than enough; the list itself is limited to 16 + 12 = 28
    // bytes, its header and exactly one entry.
    std::vector<DWORD> storage(16);
    auto* acl = reinterpret_cast<ACL*>(storage.data());
    ASSERT_TRUE(InitializeAcl(acl, 16 + GetLengthSid(everyone.sid), ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE, 0x1301BF, everyone.sid));
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    ASSERT_TRUE(CreateDirectoryW(u"T:\\made", &attributes));

    ACL* dacl = nullptr;
    void* block = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(u"T:\\made", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &block),
              ERROR_SUCCESS);
    // A single entry shows that the list given at creation was kept, since one derived from
    // permissions has more.
    EXPECT_EQ(dacl->AceCount, 1);
    LocalFree(block);
    // The folder is removed and made again under the same name without attributes. A list
    // remembered by path alone would come back here with its one entry.
    ASSERT_TRUE(RemoveDirectoryW(u"T:\\made"));
    ASSERT_TRUE(CreateDirectoryW(u"T:\\made", nullptr));
    ASSERT_EQ(GetNamedSecurityInfoW(u"T:\\made", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &block),
              ERROR_SUCCESS);
    // A lower bound and not an exact count, because this folder's mode is not set by the test and
    // decides whether others get an entry.
    EXPECT_GE(dacl->AceCount, 2);  // forgotten with the folder
    LocalFree(block);
}

TEST(Network, ComputerNameIsTheHostsFirstLabelInUpperCaseCutTo15)
{
    // The name ends at the first dot, is put in upper case and is then cut to 15 units:
    // "sixteen-letters1" has 16 and loses its last digit, while "exactly15chars1" stays whole. A
    // host with nothing before the dot, or with bytes that are not UTF-8, gives an empty name.
    const struct {
        const char* host;
        std::u16string name;
    } cases[] = {
        {"proof-station.example.com", u"PROOF-STATION"},
        {"Mixed-Case", u"MIXED-CASE"},
        {"exactly15chars1.lan", u"EXACTLY15CHARS1"},
        {"sixteen-letters1.lan", u"SIXTEEN-LETTERS"},
        {"a-very-long-host-name-without-dots", u"A-VERY-LONG-HOS"},
        {"r\xc3\xa4"
         "chner.local",
         u"R\u00c4CHNER"},  // upper case by the system's tables, not ASCII only
        {".starts-with-a-dot", u""},
        {"", u""},
        {"bad\xff", u""},  // not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::computer_name_of_host(c.host), c.name) << c.host;
    }

    // Without the setting, the machine's own host name goes through the same rule.
    Scoped_env unset("LUMORA_COMPUTER_NAME", nullptr);
    // The array is zeroed and gethostname is told one byte less, so the name is terminated even if
    // it was cut.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    char16_t buffer[256];
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameW(buffer, &size));
    EXPECT_EQ(std::u16string(buffer, size), detail::computer_name_of_host(host));
    EXPECT_LE(size, detail::computer_name_max_units);
}

TEST(Network, ComputerNameAndFakeTables)
{
    Scoped_env name("LUMORA_COMPUTER_NAME", "PROOFPC");
    char16_t small[4];
    DWORD size = 4;
    // On failure the size reports what is needed with the terminator, 7 + 1 = 8 for PROOFPC; on
    // success it is the length without it, 7.
    EXPECT_FALSE(GetComputerNameW(small, &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(size, 8u);
    char16_t buffer[16];
    size = 16;
    ASSERT_TRUE(GetComputerNameW(buffer, &size));
    EXPECT_EQ(std::u16string(buffer, size), u"PROOFPC");

    // Empty tables by default.
    BYTE* block = nullptr;
    DWORD read = 0;
    DWORD total = 0;
    DWORD resume = 0;
    EXPECT_EQ(NetShareEnum(nullptr, 2, &block, MAX_PREFERRED_LENGTH, &read, &total, &resume), NERR_Success);
    EXPECT_EQ(read, 0u);
    NetApiBufferFree(block);

    Standin_network tables;
    for (int i = 0; i < 6; ++i) {
        tables.shares.push_back({u"s" + std::u16string(1, static_cast<char16_t>(u'0' + i)), u"D:\\x", STYPE_DISKTREE});
    }
    tables.uses.push_back({u"Z:", u"\\\\server\\jobs"});
    // The tables outlive this test, so they are emptied again at its end; otherwise later tests
    // would see these shares.
    standin_set_network(tables);
    std::vector<std::u16string> names;
    DWORD status = 0;
    // resume carries the position from one call to the next, so it must not be reset inside the
    // loop. The names are copied out before the block they lie in is freed.
    do {
        status = NetShareEnum(nullptr, 2, &block, MAX_PREFERRED_LENGTH, &read, &total, &resume);
        const auto* shares = reinterpret_cast<const SHARE_INFO_2*>(block);
        for (DWORD i = 0; i < read; ++i) {
            names.emplace_back(shares[i].shi2_netname);
        }
        NetApiBufferFree(block);
    } while (status == ERROR_MORE_DATA);
    // The loop also ends on an error, so the status has to be checked apart from the number of
    // names.
    EXPECT_EQ(status, NERR_Success);
    EXPECT_EQ(names.size(), 6u);

    std::vector<std::max_align_t> storage(1);
    // Eight bytes are too few for the structure and its text, so the first call fails and leaves
    // the needed size in size, which the resize below rounds up to whole elements.
    size = 8;
    EXPECT_EQ(WNetGetUniversalNameW(u"z:\\in\\x.pdf", UNIVERSAL_NAME_INFO_LEVEL, storage.data(), &size),
              ERROR_MORE_DATA);
    storage.resize(size / sizeof(std::max_align_t) + 1);
    // The drive letter matches whatever its case, and the share's path takes the place of "z:"
    // while the rest of the path stays.
    ASSERT_EQ(WNetGetUniversalNameW(u"z:\\in\\x.pdf", UNIVERSAL_NAME_INFO_LEVEL, storage.data(), &size), NERR_Success);
    EXPECT_EQ(std::u16string(reinterpret_cast<UNIVERSAL_NAME_INFOW*>(storage.data())->lpUniversalName),
              u"\\\\server\\jobs\\in\\x.pdf");
    EXPECT_EQ(WNetGetUniversalNameW(u"C:\\x", UNIVERSAL_NAME_INFO_LEVEL, storage.data(), &size), ERROR_NOT_CONNECTED);
    standin_set_network({});
}

}  // namespace
