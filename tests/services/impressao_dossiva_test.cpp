// "Enviar Dossiva" in the print preview, against the local stand-in of the service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "docflow/Dossiva.Config.hpp"
#include "http/sessoes.hpp"
#include "services/f_impressao.hpp"
#include "sessao/MainModule.hpp"
#include "tests/docflow/dossiva_simulado.hpp"
#include "tests/support/banco_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

struct PreviaDossiva {
    teste::BancosTeste bancos;
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/impressao-dossiva-temp"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    TppReport rel{"ppTeste"};

    // The client's settings are the process's: put back as they were for the next test.
    DossivaAjustes anteriores = TDossivaConfig::GetInstance().ajustes();
    ~PreviaDossiva() { TDossivaConfig::GetInstance().define(anteriores); }

    explicit PreviaDossiva(const teste::DossivaSimulado& sim, bool integrado) {
        DossivaAjustes a;
        a.base_url = sim.base();
        a.url_web = sim.base();
        a.ca = sim.ca();
        a.integrado = integrado;
        TDossivaConfig::GetInstance().define(a);
        TuMM& mm = modulo_principal(*s);
        const TGlobaisSessao g = bancos.globais();
        mm.CAM_BANCO = g.CAM_BANCO;
        mm.CAM_LOG = g.CAM_LOG;
        mm.CAM_FOTOS = g.CAM_FOTOS;
        mm.dmConexao.CarregaVariaveisGlobais(R"([{"CODIGO":"1","NOME":"OPERADOR","LOGIN":"operador"}])");
        teste::executa(*bancos.abre_principal(), "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'X')");
        mm._REL = std::make_unique<TReportClass>(s->pasta_cache().string(), mm.dm());
        mm._REL->EntregaDocumento = [this](const fs::path& pdf, TppReport& r) { TfrmImpressao::Entrega(*s, pdf, r); };
        pg.executa([this] { GeraImpressao("Documento", rel); });
    }
    TfrmImpressao& previa() { return *s->procura<TfrmImpressao>(); }
    void clica(ui::Botao& b) {
        pg.executa([&b] { b.OnClick(); });
    }
};

std::string conteudo(const std::string& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ImpressaoDossiva, SenhaUmaVezPorSessaoEnvioCompletoEFalhaSemMeiaEntrega) {
    teste::DossivaSimulado sim;
    {
        // Switched off (the default): no button, and a forged click does nothing.
        PreviaDossiva t(sim, false);
        EXPECT_FALSE(t.previa().btnFluxo.Visible);
        t.clica(t.previa().btnFluxo);
        EXPECT_FALSE(t.previa().pnDossiva.Visible);
        EXPECT_TRUE(sim.log().empty());
    }

    PreviaDossiva t(sim, true);
    TfrmImpressao& f = t.previa();
    ASSERT_TRUE(f.Showing());
    EXPECT_TRUE(f.btnFluxo.Visible);
    // No login yet: the password is asked for, nothing is sent.
    t.clica(f.btnFluxo);
    EXPECT_TRUE(f.pnDossiva.Visible);
    EXPECT_TRUE(sim.log().empty());
    // A wrong password: refused, the field emptied, still asking.
    f.edtSenhaDossiva.Text = "errada";
    t.clica(f.btnEntrarDossiva);
    EXPECT_TRUE(f.edtSenhaDossiva.Text.empty());
    EXPECT_TRUE(f.pnDossiva.Visible);
    EXPECT_EQ(f.FIdCadastro, 0);
    // The right one: login, then the four requests of the sending.
    sim.controle("/_teste/reinicia_log");
    f.edtSenhaDossiva.Text = "segredo";
    t.clica(f.btnEntrarDossiva);
    EXPECT_TRUE(f.edtSenhaDossiva.Text.empty());
    EXPECT_FALSE(f.pnDossiva.Visible);
    EXPECT_GT(f.FIdCadastro, 0);
    std::vector<std::string> metodos;
    for (const auto& e : sim.log())
        metodos.push_back(e["metodo"].get<std::string>() + " " + e["caminho"].get<std::string>());
    ASSERT_EQ(metodos.size(), 6u);
    EXPECT_EQ(metodos[0], "POST /api/auth/login");
    EXPECT_EQ(metodos[1], "GET /api/auth/login");
    EXPECT_EQ(metodos[2], "POST /api/files/cadastros");
    EXPECT_EQ(metodos[5], "POST /api/files/arquivos");
    const auto guardados = sim.controle("/_teste/arquivos");
    const std::string pdf = conteudo(f.Arquivo);
    ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
    EXPECT_EQ(guardados.back()["nome"], fs::path(f.Arquivo).filename().string());
    EXPECT_EQ(guardados.back()["sha256"], teste::sha256_hex(pdf));

    // The session keeps its tokens: a second sending asks for no password.
    sim.controle("/_teste/reinicia_log");
    const int64_t primeiro = f.FIdCadastro;
    t.clica(f.btnFluxo);
    EXPECT_FALSE(f.pnDossiva.Visible);
    EXPECT_GT(f.FIdCadastro, primeiro);
    EXPECT_EQ(sim.log().size(), 4u);

    // A refused step stops the sending; a refused login asks for the password again.
    sim.controle("/_teste/reinicia_log");
    sim.controle("/_teste/regras",
                 nlohmann::json::array({{{"caminho", "/api/files/cadastros"}, {"status", 403}, {"vezes", 2}},
                                        {{"caminho", "/api/auth/refresh"}, {"status", 401}, {"vezes", 1}}}));
    const int64_t segundo = f.FIdCadastro;
    t.clica(f.btnFluxo);
    EXPECT_EQ(f.FIdCadastro, segundo);
    EXPECT_EQ(sim.log().size(), 2u);
    t.clica(f.btnFluxo);
    EXPECT_TRUE(f.pnDossiva.Visible);
}

}  // namespace
}  // namespace ondaria
