// A launch that names a protocol (?tela=ATIVAR&protocolo=...) checks it at once only when the
// browser navigates to the address: served by the real server, page loads that another site's
// image, frame or script makes spend nothing of the guessing limit of the citizen's address.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Main.hpp"
#include "data/u_configuracao.hpp"
#include "http/servidor.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "tests/support/banco_teste.hpp"
#include "ui/ServerModule.hpp"
#include "ui/pagina.hpp"

namespace fs = std::filesystem;

namespace ondaria {
namespace {

// Status of a GET through curl, with an optional extra header.
int get(uint16_t porta, const std::string& caminho, const std::string& cabecalho) {
    std::string cmd = "curl -s -o /dev/null -w '%{http_code}' ";
    if (!cabecalho.empty()) cmd += "-H '" + cabecalho + "' ";
    cmd += "'http://127.0.0.1:" + std::to_string(porta) + caminho + "'";
    std::string saida;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) saida.append(buf, n);
    ::pclose(p);
    return std::stoi(saida);
}

struct LancamentoProtocolo : ::testing::Test {
    teste::BancosTeste b;
    Ajustes antes = ajustes();
    std::unique_ptr<Servidor> servidor;

    LancamentoProtocolo() {
        Ajustes a = antes;
        a.bancos_lancamento = {b.principal, b.log, b.fotos};
        // Direct launches (?tela=) find these databases through the files folder's Config.ini.
        a.pasta_arquivos = b.pasta + "/files/";
        fs::create_directories(a.pasta_arquivos);
        std::ofstream(a.pasta_arquivos + "Config.ini") << "[Conexao]\nDataBase=" << b.principal << "\n";
        instala_ajustes(a);
        teste::executa(*b.abre_principal(),
                       "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE, FLG_ONDARIA_AUTENTICA_ASS) "
                       "VALUES (1, 'PREFEITURA DE TESTE', 'S')");
        UniServerModule().UniGUIServerModuleCreate(DateTime::now());
        TMainForm::registra_servicos();
        ConfigServidor c;
        c.porta = 0;
        c.pasta_temp = fs::path(b.pasta) / "temp";
        c.pasta_web = fs::path(b.pasta) / "web";
        fs::create_directories(c.pasta_web);
        servidor = std::make_unique<Servidor>(c);
        ui::registra_rotas(*servidor, &TMainForm::AbrePagina, &TMainForm::kRepouso);
        servidor->inicia();
        LimiteTentativas::global().configura({});
        LimiteTentativas::global().esquece();
    }
    ~LancamentoProtocolo() override {
        servidor->para();
        LimiteTentativas::global().esquece();
        instala_ajustes(antes);
    }
};

TEST_F(LancamentoProtocolo, SoANavegacaoConfereOProtocolo) {
    const std::string alvo = "/?tela=ATIVAR&protocolo=ZZZZZZZZZZZZZZZZ";
    // Twenty-four loads, more than the address's limit of twenty: none is counted.
    for (int i = 0; i < 6; ++i)
        for (const char* destino : {"image", "iframe", "script", "empty"}) {
            EXPECT_EQ(get(servidor->porta(), alvo, std::string("Sec-Fetch-Dest: ") + destino), 200) << destino;
            EXPECT_EQ(LimiteTentativas::global().lembrados(), 0u) << destino;
        }
    // The citizen opening the address (a browser that says so, or one that says nothing) gets the
    // check, and an unknown protocol counts.
    for (const char* cabecalho : {"Sec-Fetch-Dest: document", ""}) {
        LimiteTentativas::global().esquece();
        EXPECT_EQ(get(servidor->porta(), alvo, cabecalho), 200) << cabecalho;
        EXPECT_GT(LimiteTentativas::global().lembrados(), 0u) << cabecalho;
    }
}

}  // namespace
}  // namespace ondaria
