// The embedded engine in a shared mode: another program (isql-fb) reads and writes a database
// while this process holds it open with a transaction running.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/fb_motor.hpp"
#include "tests/support/banco_teste.hpp"

namespace fs = std::filesystem;

namespace ondaria {
namespace {

// isql-fb with the given script on a database, in the engine root given; its output and status.
std::pair<int, std::string> isql(const fs::path& raiz, const std::string& banco, const std::string& script) {
    const fs::path arq = raiz / "script.sql";
    std::ofstream(arq) << script;
    const std::string cmd = "FIREBIRD='" + raiz.string() + "' isql-fb -q -user SYSDBA -password masterkey -i '" +
                            arq.string() + "' '" + banco + "' 2>&1";
    std::string saida;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {-1, {}};
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) saida.append(buf, n);
    const int st = ::pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, saida};
}

TEST(MotorCompartilhado, OutroProgramaLeEGravaEnquantoOProcessoSeguraOBanco) {
    const fs::path raiz = fs::path(::testing::TempDir()) / ("motor-" + std::to_string(::getpid()));
    ASSERT_FALSE(fb::prepara_motor_embutido(raiz, "SuperClassic").empty());
    ASSERT_TRUE(fs::exists(raiz / "firebird.conf"));

    teste::BancosTeste bancos;
    auto att = bancos.abre_principal();
    fb::Transaction tr(*att);  // held open across the other program's work
    teste::executa(*att, "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (901, 'UBS TESTE')");

    const auto [rc, saida] = isql(raiz, bancos.principal,
                                  "SELECT NOMEFANTASIA FROM CADUNI WHERE CD_UNIDADE = 901;\n"
                                  "UPDATE CADUNI SET NOMEFANTASIA = 'UBS ALTERADA' WHERE CD_UNIDADE = 901;\n"
                                  "COMMIT;\n");
    EXPECT_EQ(rc, 0) << saida;
    EXPECT_NE(saida.find("UBS TESTE"), std::string::npos) << saida;
    tr.commit();
    EXPECT_EQ(teste::escalar(*att, "SELECT NOMEFANTASIA FROM CADUNI WHERE CD_UNIDADE = 901").as_string(),
              "UBS ALTERADA");
    fs::remove_all(raiz);
}

}  // namespace
}  // namespace ondaria
