// GET /health: the installation's three databases answer, or the first that does not is named.
#include "app/saude.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include "tests/support/banco_teste.hpp"

namespace fs = std::filesystem;

namespace ondaria {
namespace {

// Status and body of a GET, through curl.
std::pair<int, std::string> get(uint16_t porta, const std::string& caminho) {
    // -w adds a newline and the status code after the body.
    const std::string cmd = "curl -s -w '\\n%{http_code}' http://127.0.0.1:" + std::to_string(porta) + caminho;
    std::string saida;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) saida.append(buf, n);
    ::pclose(p);
    // Splits at the last newline: the status comes after it and the body before it.
    const size_t nl = saida.rfind('\n');
    return {std::stoi(saida.substr(nl + 1)), saida.substr(0, nl)};
}

TEST(Saude, Responde200ComOsTresBancosE503NomeandoOQueFalta) {
    teste::BancosTeste bancos;
    // Both installations live in the folder of the test databases.
    const fs::path pasta = fs::path(bancos.principal).parent_path();
    // A second installation whose log database is missing.
    const fs::path incompleta = pasta / "incompleta";
    // The second installation gets copies of the main and photo databases only, so its SYSTEM.DAT
    // is missing.
    fs::create_directories(incompleta);
    fs::copy_file(pasta / "ORVO.FDB", incompleta / "ORVO.FDB");
    fs::copy_file(pasta / "ORVO_FOTOS.FDB", incompleta / "ORVO_FOTOS.FDB");
    // Each case runs a fresh server against one installation and checks the exact JSON body.
    for (const auto& [dir, status_esperado, corpo_esperado] :
         {std::tuple{pasta, 200, R"({"estado":"ok"})"},
          std::tuple{incompleta, 503, R"({"estado":"falha","banco":"SYSTEM.DAT"})"}}) {
        // Port 0 gives each server its own free port.
        ConfigServidor c;
        c.porta = 0;
        c.pasta_temp = pasta / "temp";
        c.pasta_web = pasta / "web";
        fs::create_directories(c.pasta_web);
        Servidor servidor(c);
        // The databases are given in the order main, log, photos; the 503 body names the one that
        // failed, here SYSTEM.DAT.
        registra_saude(servidor,
                       {(dir / "ORVO.FDB").string(), (dir / "SYSTEM.DAT").string(), (dir / "ORVO_FOTOS.FDB").string()},
                       AjustesOperacao{});
        servidor.inicia();
        const auto [status, corpo] = get(servidor.porta(), "/health");
        EXPECT_EQ(status, status_esperado) << dir;
        EXPECT_EQ(corpo, corpo_esperado) << dir;
        // Stops the server before the next case starts a new one.
        servidor.para();
    }
}

}  // namespace
}  // namespace ondaria
