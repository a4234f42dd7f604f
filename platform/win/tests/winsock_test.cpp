// Windows Sockets stand-ins: start-up counting and version checks, and host lookups that need it.
#include "win/winsock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace win;

// Takes the library through one life in order: calls refused before start-up, a refused and an
// accepted start-up, lookups, then refusal again after clean-up. The start-up state carries over
// from step to step, so their order matters.
TEST(Winsock, LookupsNeedAStartedLibrary)
{
    char name[256];
    EXPECT_EQ(win::gethostname(name, sizeof name), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(win::gethostbyname("localhost"), nullptr);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);

    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(win::gethostbyname("localhost"), nullptr);  // a refused start-up starts nothing
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    // The version agreed is the one asked for, 2.0, while the highest on offer is reported apart,
    // as 2.2.
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));

    ASSERT_EQ(win::gethostname(name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0U);
    // One byte has room for the terminator alone, and the name was just found to hold at least one
    // character.
    EXPECT_EQ(win::gethostname(name, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    const HOSTENT* host = win::gethostbyname("localhost");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->h_length, 4);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    // Address bytes come in network order, so 127.x.x.x has its 127 first.
    EXPECT_EQ(static_cast<unsigned char>(host->h_addr_list[0][0]), 127);
    // The .invalid domain is reserved never to resolve.
    EXPECT_EQ(win::gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);

    // One clean-up balances the single start-up that succeeded; the refused one counted for
    // nothing.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(win::gethostbyname("localhost"), nullptr);
}

}  // namespace
