// The restart link of an ended session: back to the launch the page came from, never elsewhere.
#include <gtest/gtest.h>

#include "http/requisicao.hpp"

namespace ondaria {
namespace {

TEST(EnderecoDeLancamento, VoltaAoLancamentoDaPaginaOuARaiz) {
    struct Caso {
        const char* referer;  // nullptr: no header
        const char* esperado;
    };
    const Caso casos[] = {
        {"http://portal:8077/?tela=AGENDA", "/?tela=AGENDA"},
        {"http://portal:8077/?tela=ATIVAR&protocolo=KU3SUJ5BENY5QHR4#x", "/?tela=ATIVAR&protocolo=KU3SUJ5BENY5QHR4"},
        {"https://portal:8077/?user=0A1B2C", "/?user=0A1B2C"},
        {nullptr, "/"},
        {"http://outro:8077/?tela=AGENDA", "/"},           // another host
        {"http://portal:8077/sessao/arquivo/x", "/"},      // another path
        {"http://portal:8077/?tela=GUIA&volta=//x", "/"},  // a parameter no launch has
        {"http://portal:8077/", "/"},
        {"portal:8077/?tela=AGENDA", "/"},
    };
    for (const Caso& c : casos) {
        Requisicao r;
        r.cabecalhos.emplace_back("Host", "portal:8077");
        if (c.referer) r.cabecalhos.emplace_back("Referer", c.referer);
        EXPECT_EQ(endereco_de_lancamento(r), c.esperado) << (c.referer ? c.referer : "(sem Referer)");
    }
}

}  // namespace
}  // namespace ondaria
