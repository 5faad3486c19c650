// A launched page rests until its first event: the main form and the main module are let go once
// the page is written, and the first event makes them again from what the launch decided, with
// the answer the page would have given without the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Main.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_criptografa.hpp"
#include "http/sessoes.hpp"
#include "sessao/MainModule.hpp"
#include "tests/support/banco_teste.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/ServerModule.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

constexpr const char* kIdentificacao = "_f=MainForm&_c=pmnTopo&_e=acao&_a=ondariaIdentificacao";

struct Repouso : ::testing::Test {
    teste::BancosTeste b;
    Ajustes antes = ajustes();
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/repouso"}};

    Repouso() {
        Ajustes a = antes;
        a.bancos_lancamento = {b.principal, b.log, b.fotos};
        // The installation row is read again at every use: a rest that read it again would show it.
        a.validade_instalacao = std::chrono::seconds(0);
        // Direct launches (?tela=) find these databases through the files folder's Config.ini.
        a.pasta_arquivos = b.pasta + "/files/";
        std::filesystem::create_directories(a.pasta_arquivos);
        std::ofstream(a.pasta_arquivos + "Config.ini") << "[Conexao]\nDataBase=" << b.principal << "\n";
        instala_ajustes(a);
        // Name, crest and two services on: what the launch shows comes from this row.
        teste::executa(*b.abre_principal(),
                       "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE, BRASAO, FLG_ONDARIA_AGENDA, FLG_ONDARIA_GUIA) "
                       "VALUES (1, 'PREFEITURA DE TESTE', x'89504E470D0A1A0A0000', 'S', 'S')");
        UniServerModule().UniGUIServerModuleCreate(DateTime::now());
        TMainForm::registra_servicos();
    }
    ~Repouso() override { instala_ajustes(antes); }

    std::string usuario() const {
        nlohmann::json j = nlohmann::json::array({{{"CODIGO", "4"},
                                                   {"NOME", "OPERADOR"},
                                                   {"CAMINHODB", b.principal},
                                                   {"CAMINHOLOG", b.log},
                                                   {"CAMINHOFOTOS", b.fotos}}});
        TEvCriptografa c = criptoMarvento();
        c.SetText(j.dump());
        return c.CriptoHex();
    }

    struct Pagina {
        std::shared_ptr<Sessao> s;
        Resposta lancamento;
        std::string evento(const std::string& corpo) {
            return teste::envia_evento(*s->procura<ui::Pagina>(), *s, corpo).corpo;
        }
    };
    /// A launch as the server serves it, resting or not.
    Pagina lanca(const std::string& chave, const std::string& valor, bool repousa) {
        Pagina p{sessoes.cria("navegador", "127.0.0.1"), {}};
        Requisicao req;
        req.metodo = "GET";
        req.query.adiciona(chave, valor);
        req.sessao_ptr = p.s.get();
        p.lancamento =
            p.s->instancia<ui::Pagina>().abre(req, &TMainForm::AbrePagina, repousa ? &TMainForm::kRepouso : nullptr);
        return p;
    }
};

// A launched page holds only the launch's outcome; its first event makes the main module again
// as the launch left it (databases, user record, switches) and answers as a page that never
// rested does: the main form made again is the one the browser shows, so it is not sent again.
TEST_F(Repouso, PrimeiroEventoRefazAPaginaComoOLancamentoADeixou) {
    Pagina ativa = lanca("user", usuario(), false);
    Pagina p = lanca("user", usuario(), true);
    ASSERT_EQ(p.lancamento.status, 200);
    EXPECT_NE(p.lancamento.corpo.find("PREFEITURA DE TESTE"), std::string::npos);
    EXPECT_NE(p.lancamento.corpo.find("Agenda de Consulta"), std::string::npos);
    // Changed after the launch: the page made again still shows what the launch read.
    teste::executa(*b.abre_principal(),
                   "UPDATE DADOSMUNICIPIOS SET CLIENTE = 'OUTRA', FLG_ONDARIA_AGENDA = 'N', FLG_ONDARIA_VACINA = 'S'");
    EXPECT_EQ(p.s->procura<TMainForm>(), nullptr);
    EXPECT_EQ(p.s->modulo_criado<TuMM>(), nullptr);
    ASSERT_NE(p.s->procura<RegistroLancamento>(), nullptr);
    EXPECT_TRUE(p.s->procura<ui::Pagina>()->repousando());

    const std::string resposta = p.evento(kIdentificacao);
    EXPECT_EQ(resposta, ativa.evento(kIdentificacao));
    EXPECT_NE(resposta.find("frmServico_Identificacao"), std::string::npos) << resposta;
    EXPECT_EQ(resposta.find("id=\"principal\""), std::string::npos) << resposta;
    EXPECT_EQ(p.s->procura<RegistroLancamento>(), nullptr);
    ASSERT_NE(p.s->procura<TMainForm>(), nullptr);
    TuMM* mm = p.s->modulo_criado<TuMM>();
    ASSERT_NE(mm, nullptr);
    EXPECT_EQ(mm->CAM_BANCO, b.principal);
    EXPECT_TRUE(mm->LancadoComUsuario);
    EXPECT_EQ(mm->dmConexao.getNOME(), "OPERADOR");
    EXPECT_NE(mm->Instalacao, nullptr);
    EXPECT_NE(mm->_REL, nullptr);
    // Opening a form reads nothing: the data module is not made yet.
    EXPECT_EQ(mm->dm_criado(), nullptr);
    // Awake, the page stays so: a second event finds the same form.
    TMainForm* f = p.s->procura<TMainForm>();
    p.evento("_f=frmServico_Identificacao&_c=&_e=fechar");
    EXPECT_EQ(p.s->procura<TMainForm>(), f);
    EXPECT_FALSE(p.s->procura<ui::Pagina>()->repousando());
}

// When the form made again differs from what the launch wrote, the first event's answer carries
// the main form as it now is.
TEST_F(Repouso, FormularioRefeitoDiferenteEEnviado) {
    Pagina p = lanca("user", usuario(), true);
    RegistroLancamento* r = p.s->procura<RegistroLancamento>();
    ASSERT_NE(r, nullptr);
    r->brasao_url = "/outro-brasao.png";
    const std::string resposta = p.evento(kIdentificacao);
    EXPECT_NE(resposta.find("id=\"principal\" hx-swap-oob"), std::string::npos) << resposta;
    EXPECT_NE(resposta.find("/outro-brasao.png"), std::string::npos);
}

// Only a page that shows its main form alone rests: a launch that opened a service keeps it, and
// a refused launch rests nothing.
TEST_F(Repouso, SoAPaginaSemMaisNadaRepousa) {
    Pagina servico = lanca("tela", "AGENDA", true);
    EXPECT_FALSE(servico.s->procura<ui::Pagina>()->repousando());
    EXPECT_NE(servico.s->procura<TMainForm>(), nullptr);
    EXPECT_EQ(servico.s->procura<RegistroLancamento>(), nullptr);

    Pagina recusada = lanca("user", "41424344", true);
    EXPECT_FALSE(recusada.s->procura<ui::Pagina>()->repousando());
    EXPECT_EQ(recusada.s->procura<RegistroLancamento>(), nullptr);
}

}  // namespace
}  // namespace ondaria
