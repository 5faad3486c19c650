// The Firebird server stops and comes back while attachments wait in the pool. Runs only through
// the private test server (scripts/testes_servidor.sh), which it restarts on the same port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/erros.hpp"
#include "base/fonte.hpp"
#include "data/fb.hpp"
#include "data/u_dm.hpp"
#include "tests/support/banco_teste.hpp"

namespace ondaria {
namespace {

// Stops or starts the private server (same folder, same port); true when it worked.
bool servidor(const std::string& acao) {
    const char* porta = std::getenv("ONDARIA_TESTE_SERVIDOR");
    const std::string p = std::string(porta).substr(std::string(porta).find('/') + 1);
    const std::string cmd = "ONDARIA_FB_TESTE_PORTA=" + p + " bash " + std::string(ONDARIA_SOURCE_DIR) +
                            "/scripts/firebird_teste.sh " + acao + " >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

TEST(ServidorReiniciado, APrimeiraRequisicaoDepoisDaVoltaFuncionaSemReiniciarOPrograma) {
    if (!std::getenv("ONDARIA_TESTE_SERVIDOR") || !std::getenv("ONDARIA_FB_TESTE_DIR"))
        GTEST_SKIP() << "só pelo servidor de teste (scripts/testes_servidor.sh)";
    teste::BancosTeste b;
    TGlobaisSessao g = b.globais();
    Tdm dm(g);
    auto conta = [&] { return dm.AbreSQLDados("SELECT COUNT(*) FROM FERIADO").linhas.at(0).atual.at(0).as_int(); };
    const int64_t feriados = conta();
    dm.fim_requisicao();

    // A request while the server is down fails with an error, and the process goes on.
    ASSERT_TRUE(servidor("stop"));
    EXPECT_THROW(conta(), DatabaseError);
    dm.fim_requisicao();
    ASSERT_TRUE(servidor("start"));
    // The attachment that failed is not handed out again: the next request works at once.
    EXPECT_EQ(conta(), feriados);
    dm.fim_requisicao();

    // A restart nobody noticed (no request failed): an attachment that sat idle is checked before
    // it is handed out.
    ASSERT_TRUE(servidor("stop"));
    ASSERT_TRUE(servidor("start"));
    std::this_thread::sleep_for(fb::Pool::kOciosaConferida + std::chrono::milliseconds(100));
    EXPECT_EQ(conta(), feriados);
    dm.fim_requisicao();
}

}  // namespace
}  // namespace ondaria
