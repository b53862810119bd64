// Name resolution: the host name, the first IPv4 address, the reverse lookup.
#include <gtest/gtest.h>

#include "Win32TestSupport.h"

namespace trevalo::test {
namespace {

using NetworkTest = Win32MachineTest;

TEST_F(NetworkTest, TheHostNameIsTheOneWinsockReports) {
    char nome[256]{};
    ASSERT_EQ(gethostname(nome, sizeof nome), 0);
    const std::string local = machine().network().localHostName();
    EXPECT_FALSE(local.empty());
    EXPECT_EQ(_stricmp(local.c_str(), nome), 0) << local << " / " << nome;
}

TEST_F(NetworkTest, ForwardAndReverseLookups) {
    EXPECT_EQ(machine().network().firstIpv4("localhost"), "127.0.0.1");
    EXPECT_EQ(machine().network().reverseLookup("127.0.0.1"), "localhost");
    // The local host resolves to a dotted IPv4 address: what the network search builds its /24 on.
    const std::string ip = machine().network().firstIpv4(machine().network().localHostName());
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &a), 1) << ip;
}

TEST_F(NetworkTest, UnknownNamesAndAddressesAreHostNotFound) {
    EXPECT_THROW(machine().network().firstIpv4("trevalo-host-inexistente.invalid"), HostNotFoundError);
    // TEST-NET-1: documentation addresses, which no resolver names.
    try {
        machine().network().reverseLookup("192.0.2.1");
        FAIL() << "esperava HostNotFoundError";
    } catch (const HostNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("GetNameInfoW falhou com o código"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("192.0.2.1"), std::string::npos) << e.what();
    }
}

TEST_F(NetworkTest, AnAddressThatIsNotDottedIPv4IsRefused) {
    for (const char* ruim : {"999.1.1.1", "host", "", "::1"})
        EXPECT_THROW(machine().network().reverseLookup(ruim), NetworkError) << ruim;
}

}  // namespace
}  // namespace trevalo::test
