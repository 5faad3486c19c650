// Launch rules: a direct launch by service, a launch by the main system, and refusals.
#include "sessao/lancamento.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "data/u_trata_erros.hpp"
#include "sessao/MainModule.hpp"
#include "tests/support/banco_teste.hpp"

using namespace ondaria;
namespace fs = std::filesystem;

namespace {

std::string usuario_cifrado(const std::string& db, const std::string& log, const std::string& fotos) {
    nlohmann::json j =
        nlohmann::json::array({{{"CODIGO", "3"}, {"CAMINHODB", db}, {"CAMINHOLOG", log}, {"CAMINHOFOTOS", fotos}}});
    TEvCriptografa c = criptoMarvento();
    c.SetText(j.dump());
    return c.CriptoHex();
}

struct Lancamento : ::testing::Test {
    teste::BancosTeste b;
    std::vector<std::string> permitidos{b.principal, b.log, b.fotos};
    TuMM mm{b.pasta};
};

// Paper documents link to the public address only: a server that a phone cannot reach gets no
// link (and so no QR code) unless the installation names one.
TEST(EnderecoPublico, LinkSoComEnderecoAlcancavel) {
    const std::pair<const char*, bool> casos[] = {
        {"127.0.0.1", true}, {"127.0.0.2", true}, {"::1", true},     {"[::1]", true},
        {"localhost", true}, {"0.0.0.0", true},   {"::", true},      {"", true},
        {"10.0.0.5", false}, {"fd00::5", false},  {"portal", false}, {"128.0.0.1", false},
    };
    for (const auto& [endereco, sem] : casos) EXPECT_EQ(endereco_sem_alcance(endereco), sem) << endereco;
    define_endereco_publico("https://saude.ondaria.gov.br");
    EXPECT_EQ(link_tela("GUIA", "777477796E6D7D"), "https://saude.ondaria.gov.br/?tela=GUIA&protocolo=777477796E6D7D");
    define_endereco_publico("");
    EXPECT_EQ(link_tela("AGENDA"), "");
}

}  // namespace

TEST_F(Lancamento, PeloSistemaPrincipalComBancosDaInstalacao) {
    auto r =
        AplicaLancamento(mm, {{"user", usuario_cifrado("localhost/3050:" + b.principal, b.log, b.fotos)}}, permitidos);
    EXPECT_FALSE(r.recusado);
    EXPECT_EQ(mm.CAM_BANCO, "localhost/3050:" + b.principal);
    EXPECT_EQ(mm.dmConexao.getCODIGO(), "3");
    EXPECT_TRUE(mm.CAM_TELA.empty());
}

TEST_F(Lancamento, RegistroDoSistemaPrincipalEmWindows1252OuUtf8) {
    // The main system writes one byte per character: "JOSÉ" arrives with É as the byte C9.
    const struct {
        const char* nome;
        std::string bytes;
    } casos[] = {{"Windows-1252", "JOS\xC9 DA CONCEI\xC7\xC3O \x80"},
                 {"UTF-8", "JOS\xC3\x89 DA CONCEI\xC3\x87\xC3\x83O \xE2\x82\xAC"}};
    for (const auto& c : casos) {
        const std::string registro = "[{\"CODIGO\":\"3\",\"NOME\":\"" + c.bytes + "\",\"CAMINHODB\":\"" + b.principal +
                                     "\",\"CAMINHOLOG\":\"" + b.log + "\",\"CAMINHOFOTOS\":\"" + b.fotos + "\"}]";
        TEvCriptografa cifra = criptoMarvento();
        cifra.SetText(registro);
        TuMM m(b.pasta);
        EXPECT_FALSE(AplicaLancamento(m, {{"user", cifra.CriptoHex()}}, permitidos).recusado) << c.nome;
        EXPECT_EQ(m.dmConexao.getNOME(), "JOSÉ DA CONCEIÇÃO €") << c.nome;
    }
}

TEST_F(Lancamento, Recusas) {
    struct Caso {
        const char* nome;
        std::map<std::string, std::string> params;
    } casos[] = {
        {"sem parâmetros", {}},
        {"user vazio", {{"user", ""}}},
        {"user que não é registro", {{"user", "41424344"}}},
        {"banco fora da instalação", {{"user", usuario_cifrado("/tmp/outro/ORVO.FDB", b.log, b.fotos)}}},
        {"servidor de fora", {{"user", usuario_cifrado("10.0.0.9/3050:" + b.principal, b.log, b.fotos)}}},
    };
    for (auto& c : casos) {
        TuMM m(b.pasta);
        EXPECT_TRUE(AplicaLancamento(m, c.params, permitidos).recusado) << c.nome;
        EXPECT_TRUE(m.CAM_BANCO.empty()) << c.nome;
    }
}

// A record whose first object has no CAMINHODB (even when a later one has it) is no refusal: reading
// the path raises the missing-field error, which the citizen sees translated. No path is set.
TEST_F(Lancamento, RegistroSemCaminhoDaErroDeCampoTraduzido) {
    for (const char* registro : {R"([{"CODIGO":"1"}])", R"([{"CODIGO":"1"},{"CAMINHODB":"x"}])"}) {
        TEvCriptografa c = criptoMarvento();
        c.SetText(registro);
        TuMM m(b.pasta);
        try {
            AplicaLancamento(m, {{"user", c.CriptoHex()}}, permitidos);
            ADD_FAILURE() << registro;
        } catch (const DatabaseError& e) {
            const auto traduzida = TraduzErro(e);
            ASSERT_TRUE(traduzida) << registro;
            EXPECT_EQ(traduzida->texto,
                      "O Campo \"CAMINHODB\" não foi encontrado na tabela cdsUser!\rSerá necessário atualizar o "
                      "sistema.\r\rCaso a atualização não resolver, entre em contato com o seu Representante!");
        }
        EXPECT_TRUE(m.CAM_BANCO.empty()) << registro;
    }
}

// Parameter names match in any case.
TEST_F(Lancamento, NomesDosParametrosEmQualquerCaixa) {
    auto r = AplicaLancamento(mm, {{"USER", usuario_cifrado(b.principal, b.log, b.fotos)}, {"Protocolo", "XYZ"}},
                              permitidos);
    EXPECT_FALSE(r.recusado);
    EXPECT_EQ(mm.CAM_BANCO, b.principal);
    EXPECT_EQ(mm.CAM_PROTOCOLO, "XYZ");
}

TEST_F(Lancamento, PorServicoUsaConfigIniEOUsuarioUm) {
    // The installation keeps its databases under .../VELTO/DADOS, as Config.ini describes them.
    fs::path dados = fs::path(b.pasta) / "VELTO" / "DADOS";
    fs::create_directories(dados);
    for (auto* n : {"ORVO.FDB", "SYSTEM.DAT", "ORVO_FOTOS.FDB"}) fs::copy_file(fs::path(b.pasta) / n, dados / n);
    {
        fb::Attachment att((dados / "ORVO.FDB").string(), credenciais_banco());
        teste::executa(att, "INSERT INTO USUARIOS (CODIGO, NOME) VALUES (1, 'ADMINISTRADOR')");
    }
    // This installation's files folder holds its Config.ini.
    Ajustes ajustes;
    ajustes.pasta_arquivos = b.pasta + "/";
    TuMM mm(b.pasta, ajustes);
    std::ofstream(fs::path(b.pasta) / "Config.ini")
        << "[Conexao]\nDataBase=localhost/3050:" << (dados / "ORVO.FDB").string() << "\n";
    auto r = AplicaLancamento(mm, {{"tela", "AGENDA"}, {"protocolo", "ABC"}}, {});
    EXPECT_FALSE(r.recusado);
    EXPECT_EQ(mm.CAM_TELA, "AGENDA");
    EXPECT_EQ(mm.CAM_PROTOCOLO, "ABC");
    EXPECT_EQ(mm.CAM_BANCO, "localhost/3050:" + dados.string() + "/ORVO.FDB");
    EXPECT_EQ(mm.dmConexao.getNOME(), "ADMINISTRADOR");
}
