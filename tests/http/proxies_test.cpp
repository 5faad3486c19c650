// Whose word on the client's address is taken.
#include "http/proxies.hpp"

#include <gtest/gtest.h>

#include "base/erros.hpp"

namespace ondaria {
namespace {

TEST(ProxiesConfiaveis, OClienteEOUltimoEnderecoQueNaoEProxy) {
    // Items may be separated by semicolons or commas and may be single addresses or CIDR networks.
    const ProxiesConfiaveis p = ProxiesConfiaveis::de_texto("127.0.0.1; 10.0.0.0/8, ::1");
    struct Caso {
        const char* nome;
        const char* par;
        std::vector<std::string_view> encaminhado;
        const char* cliente;
    };
    const Caso casos[] = {
        {"sem proxies na frente, o cabeçalho não vale", "203.0.113.7", {"198.51.100.1"}, "203.0.113.7"},
        {"pelo proxy", "127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
        {"o que o cliente escreveu à esquerda não vale", "127.0.0.1", {"1.2.3.4, 198.51.100.1"}, "198.51.100.1"},
        {"dois proxies em cadeia", "127.0.0.1", {"198.51.100.1, 10.1.2.3"}, "198.51.100.1"},
        {"cabeçalhos repetidos, em ordem", "::1", {"1.2.3.4", "198.51.100.1 , 10.9.9.9"}, "198.51.100.1"},
        {"IPv6 entre colchetes", "127.0.0.1", {"[2001:db8::5]"}, "2001:db8::5"},
        {"IPv4 mapeado em IPv6 é o mesmo proxy", "::ffff:127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
        {"lixo no cabeçalho: o último salto confiável", "127.0.0.1", {"<script>, 10.0.0.2"}, "10.0.0.2"},
        {"cabeçalho vazio", "127.0.0.1", {""}, "127.0.0.1"},
        {"sem cabeçalho", "127.0.0.1", {}, "127.0.0.1"},
        {"fora da rede /8", "11.0.0.1", {"198.51.100.1"}, "11.0.0.1"},
    };
    // The forwarded chain is read only when the peer is a trusted proxy, and it is read from the
    // right. The first address that is not a proxy is the client. An unreadable entry stops the
    // walk at the last trusted hop. An empty or absent header leaves the peer itself.
    for (const Caso& c : casos) EXPECT_EQ(p.cliente(c.par, c.encaminhado), c.cliente) << c.nome;

    // No proxies configured (the default): the header never counts.
    EXPECT_EQ(ProxiesConfiaveis{}.cliente("127.0.0.1", {"198.51.100.1"}), "127.0.0.1");
    // Text holding only blanks gives an empty list.
    EXPECT_TRUE(ProxiesConfiaveis::de_texto(" ").vazio());
}

TEST(ProxiesConfiaveis, ListaComItemQueNaoEEnderecoParaOInicio) {
    // An item that is not an address or network, or whose prefix is out of range for its family,
    // throws InternalError instead of being skipped.
    for (const char* lista : {"localhost", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/x", "::1/129", "1.2.3"})
        EXPECT_THROW(ProxiesConfiaveis::de_texto(lista), InternalError) << lista;
    // An IPv4 /0 network covers IPv4 addresses but not an IPv6 one.
    EXPECT_TRUE(ProxiesConfiaveis::de_texto("0.0.0.0/0").contem("8.8.8.8"));
    EXPECT_FALSE(ProxiesConfiaveis::de_texto("0.0.0.0/0").contem("2001:db8::1"));
}

}  // namespace
}  // namespace ondaria
