// The addresses that limits are counted under.
#include "http/enderecos.hpp"

#include <gtest/gtest.h>

namespace ondaria {
namespace {

TEST(EnderecoContado, IPv6ByItsSlash64AndIPv4AsItIs) {
    struct Caso {
        const char* endereco;
        const char* contado;
    } casos[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:0DB8:0001:0002:0:0:0:7", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"fe80::1:2:3:4", "fe80::/64"},
        {"::ffff:10.0.0.1", "10.0.0.1"},
        {"10.0.0.1", "10.0.0.1"},
        {"", ""},
        {"não é endereço", "não é endereço"},
    };
    for (const Caso& c : casos) EXPECT_EQ(endereco_contado(c.endereco), c.contado) << c.endereco;
}

// The connections' count per client: one subscriber's IPv6 addresses share one count, however
// many of its /64 it uses.
TEST(ContagemEnderecos, AddressesOfOneSlash64ShareOneCount) {
    ContagemEnderecos n;
    for (int i = 1; i <= 4; ++i) n.soma("2001:db8:1:2::" + std::to_string(i), 1);
    EXPECT_EQ(n.de("2001:db8:1:2::99"), 4u);
    EXPECT_FALSE(n.cabe("2001:db8:1:2:abcd::1", 4));
    EXPECT_TRUE(n.cabe("2001:db8:1:3::1", 4));
    n.soma("10.0.0.1", 1);
    EXPECT_EQ(n.de("::ffff:10.0.0.1"), 1u);
    // A close that arrives before its accept dips below zero for a moment: counted as none.
    n.soma("10.0.0.2", -1);
    EXPECT_EQ(n.de("10.0.0.2"), 0u);
    EXPECT_TRUE(n.cabe("10.0.0.2", 1));
    n.soma("10.0.0.2", 1);
    EXPECT_EQ(n.de("10.0.0.2"), 0u);
    n.soma("2001:db8:1:2::1", -1);
    EXPECT_TRUE(n.cabe("2001:db8:1:2::1", 4));
}

}  // namespace
}  // namespace ondaria
