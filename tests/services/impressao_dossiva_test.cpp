// "Enviar Dossiva" in the print preview, against the local stand-in of the service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "docflow/Dossiva.Config.hpp"
#include "http/sessoes.hpp"
#include "services/f_impressao.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "tests/docflow/dossiva_simulado.hpp"
#include "tests/support/banco_teste.hpp"
#include "tests/ui/evento_teste.hpp"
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

    /// operador: launched by the main system with an operator's user record; otherwise a
    /// session opened for one service ("tela="), with the installation's default user.
    explicit PreviaDossiva(const teste::DossivaSimulado& sim, bool integrado, bool operador = true,
                           const std::string& base = {}) {
        DossivaAjustes a;
        a.base_url = base.empty() ? sim.base() : base;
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
        mm.LancadoComUsuario = operador;
        teste::executa(*bancos.abre_principal(), "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'X')");
        mm._REL = std::make_unique<TReportClass>(s->pasta_cache().string(), mm.dm());
        mm._REL->EntregaDocumento = [this](const fs::path& pdf, TppReport& r) { TfrmImpressao::Entrega(*s, pdf, r); };
        pg.executa([this] { GeraImpressao("Documento", rel); });
    }
    TfrmImpressao& previa() { return *s->procura<TfrmImpressao>(); }
    void clica(ui::Botao& b) {
        pg.executa([&b] { b.OnClick(); });
    }
    /// Posts an event of the preview as the browser does; the answer's HTML.
    std::string evento(const std::string& corpo) {
        return teste::envia_evento(pg, *s, "_f=frmImpressao&" + corpo).corpo;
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

// A session opened for one service ("tela=EXAME") has the installation's default user record,
// whose login names a real operator: the sending is not offered there, and an event posted by
// hand for it, or for the password's button, reaches nothing.
TEST(ImpressaoDossiva, SessaoDeTelaNaoEnvia) {
    teste::DossivaSimulado sim;
    PreviaDossiva t(sim, true, false);
    TfrmImpressao& f = t.previa();
    ASSERT_TRUE(f.Showing());
    EXPECT_FALSE(f.btnFluxo.Visible);
    std::string html = t.pg.documento();
    EXPECT_EQ(html.find("Enviar Dossiva"), std::string::npos);
    html = t.evento("_c=btnFluxo&_e=click");
    html += t.evento("_c=btnEntrarDossiva&_e=click&edtSenhaDossiva=segredo");
    EXPECT_EQ(html.find("Senha do Dossiva"), std::string::npos) << html;
    // Called directly, the handlers refuse as well.
    t.clica(f.btnFluxo);
    f.pnDossiva.Visible = true;
    f.edtSenhaDossiva.Text = "segredo";
    t.clica(f.btnEntrarDossiva);
    EXPECT_EQ(f.FIdCadastro, 0);
    EXPECT_TRUE(sim.log().empty());
}

// Wrong passwords count in the guessing limit: past it, no password reaches the service.
TEST(ImpressaoDossiva, SenhasErradasContamNoLimite) {
    teste::DossivaSimulado sim;
    LimiteTentativas::global().configura({});
    LimiteTentativas::global().esquece();
    PreviaDossiva t(sim, true);
    TfrmImpressao& f = t.previa();
    const int limite = LimiteTentativas::global().config().por_sessao;
    t.evento("_c=btnFluxo&_e=click");
    for (int i = 0; i < limite; ++i) {
        const std::string html = t.evento("_c=btnEntrarDossiva&_e=click&edtSenhaDossiva=errada" + std::to_string(i));
        ASSERT_NE(html.find("Usuário ou senha do Dossiva inválidos."), std::string::npos) << i << html;
    }
    sim.controle("/_teste/reinicia_log");
    const std::string html = t.evento("_c=btnEntrarDossiva&_e=click&edtSenhaDossiva=segredo");
    EXPECT_NE(html.find(LimiteTentativas::global().mensagem()), std::string::npos) << html;
    EXPECT_TRUE(sim.log().empty());
    EXPECT_EQ(f.FIdCadastro, 0);
    LimiteTentativas::global().esquece();
}

// A service out of reach: the operator reads a plain Portuguese message, without the address or
// the HTTP library's text (those go to the log).
TEST(ImpressaoDossiva, FalhaDeConexaoSemEnderecoNaMensagem) {
    teste::DossivaSimulado sim;
    LimiteTentativas::global().esquece();
    PreviaDossiva t(sim, true, true, "https://127.0.0.1:9");
    t.evento("_c=btnFluxo&_e=click");
    const std::string html = t.evento("_c=btnEntrarDossiva&_e=click&edtSenhaDossiva=segredo");
    EXPECT_NE(html.find("Não foi possível comunicar com o Dossiva agora."), std::string::npos) << html;
    for (const char* interno : {"127.0.0.1", "port 9", "Failed to connect", "Couldn't"})
        EXPECT_EQ(html.find(interno), std::string::npos) << interno << html;
}

}  // namespace
}  // namespace ondaria
