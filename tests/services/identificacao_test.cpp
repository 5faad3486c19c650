// Identification: the hints of the confirmation datum, and the screen driven as the browser
// drives it on a real embedded database.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/sessoes.hpp"
#include "services/f_identificacao.hpp"
#include "services/u_dm_ondaria.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "tests/support/banco_teste.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

TEST(Identificacao, DicasDoDadoDeConfirmacao) {
    struct Caso {
        std::string guardado, dica;
    };
    for (const Caso& c :
         {Caso{"123.456.789-01", "12#.###.###-01"}, Caso{"12345678901", "12#.###.###-"}, Caso{"1", "1#.###.###-"}}) {
        EXPECT_EQ(TfrmServico_Identificacao::DicaCPF(c.guardado), c.dica) << c.guardado;
    }
    for (const Caso& c : {Caso{"(18)99123-4567", "(18)99###-###7"}, Caso{"18991234567", "189912###-###"}}) {
        EXPECT_EQ(TfrmServico_Identificacao::DicaCelular(c.guardado), c.dica) << c.guardado;
    }
}

const std::string kCNS = "898001012345671";
const std::string kConfirmar = "_f=frmServico_Identificacao&_c=btnConfirmar&_e=click&edCNS=898001012345671";

// The guessing limit's clock, moved on by its waits instead of sleeping.
std::chrono::steady_clock::time_point g_agora = std::chrono::steady_clock::time_point{} + std::chrono::hours(24);
std::chrono::steady_clock::time_point relogio() {
    return g_agora;
}
std::vector<std::chrono::milliseconds> g_esperas;
void dorme(std::chrono::milliseconds e) {
    g_esperas.push_back(e);
    g_agora += e;
}

/// Sessions over one test database, each with the identification form open.
struct TelaIdentificacao : ::testing::Test {
    teste::BancosTeste bancos;
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/identificacao"}};

    TelaIdentificacao() {
        teste::executa(*bancos.abre_principal(),
                       "INSERT INTO CADSOCIAL (NMATRICULA, NOME, NCARTAO, DATANASCIMENTO, CPF) VALUES "
                       "(100, 'MARIA', '898001012345671', '1985-04-12', '286.154.937-82')");
        teste::executa(*bancos.abre_principal(),
                       "INSERT INTO CADSOCIAL (NMATRICULA, NOME, NCARTAO, DATANASCIMENTO, CPF) VALUES "
                       "(200, 'HELENA', '700120419850000', '1985-04-12', '735.204.118-46')");
        LimiteTentativas::global().configura({});
        LimiteTentativas::global().esquece();
        LimiteTentativas::global().define_relogio(&relogio, &dorme);
        g_esperas.clear();
    }
    ~TelaIdentificacao() override {
        LimiteTentativas::global().esquece();
        LimiteTentativas::global().define_relogio(nullptr, nullptr);
    }

    struct Tela {
        std::shared_ptr<Sessao> s;
        ui::Pagina* pg;
        std::string evento(const std::string& corpo) { return teste::envia_evento(*pg, *s, corpo).corpo; }
        std::string matricula() { return s->instancia<TdmOndaria>().Matricula; }
    };
    Tela abre(const std::string& endereco) {
        Tela t{sessoes.cria(), nullptr};
        t.s->define_endereco_cliente(endereco);
        TuMM& mm = modulo_principal(*t.s);
        mm.CAM_BANCO = bancos.principal;
        mm.CAM_LOG = bancos.log;
        mm.CAM_FOTOS = bancos.fotos;
        t.pg = &t.s->instancia<ui::Pagina>();
        t.pg->executa([&] { t.s->instancia<TfrmServico_Identificacao>().ShowModal(); });
        t.pg->documento();
        return t;
    }
};

// The confirmation field is hidden until the date has matched: a value posted for it with the
// first press is not taken, so nobody identifies in one request.
TEST_F(TelaIdentificacao, CampoOcultoNaoRecebeValor) {
    Tela t = abre("10.0.0.1");
    std::string html = t.evento(kConfirmar + "&edNascimento=12/04/1985&edConferir=286.154.937-82");
    EXPECT_NE(html.find("Informe o dado de confirmação!"), std::string::npos) << html;
    EXPECT_EQ(t.matricula(), "");
    html = t.evento(kConfirmar + "&edNascimento=12/04/1985&edConferir=286.154.937-82");
    EXPECT_NE(html.find("Bem-vindo MARIA"), std::string::npos) << html;
    EXPECT_EQ(t.matricula(), "100");
}

// The confirmation datum must be typed exactly as stored (blanks around it aside): anything else
// is refused and identifies nobody; the stored value then identifies.
TEST_F(TelaIdentificacao, DadoDeConfirmacaoErradoRecusado) {
    Tela t = abre("10.0.0.1");
    t.evento(kConfirmar + "&edNascimento=12/04/1985");
    // Four, so that the session's limit of five failed checks does not refuse the right one.
    for (const char* errado : {"286.154.937-83", "28615493782", "286.154.937-8", "286.154.937-82x"}) {
        const std::string html = t.evento(kConfirmar + "&edNascimento=12/04/1985&edConferir=" + errado);
        EXPECT_NE(html.find("O valor não confere!"), std::string::npos) << errado;
        EXPECT_EQ(html.find("Bem-vindo"), std::string::npos) << errado;
        EXPECT_EQ(t.matricula(), "") << errado;
    }
    const std::string html = t.evento(kConfirmar + "&edNascimento=12/04/1985&edConferir=%20286.154.937-82%20");
    EXPECT_NE(html.find("Bem-vindo MARIA"), std::string::npos) << html;
    EXPECT_EQ(t.matricula(), "100");
}

// Five wrong dates end the session's tries; another session of the same client may still try.
TEST_F(TelaIdentificacao, TentativasLimitadas) {
    const std::string recusa = LimiteTentativas::global().mensagem();
    Tela a = abre("10.0.0.1");
    for (int i = 0; i < 5; ++i) {
        const std::string html = a.evento(kConfirmar + "&edNascimento=1" + std::to_string(i) + "/01/1980");
        EXPECT_NE(html.find("A data de nascimento informada não coincide com o CNS!"), std::string::npos) << i;
    }
    std::string html = a.evento(kConfirmar + "&edNascimento=12/04/1985");
    EXPECT_NE(html.find(recusa), std::string::npos) << html;
    EXPECT_EQ(html.find("Informe o dado de confirmação!"), std::string::npos);

    // Another session of the same client may still try, and succeeds.
    Tela b = abre("10.0.0.1");
    b.evento(kConfirmar + "&edNascimento=12/04/1985");
    b.evento(kConfirmar + "&edNascimento=12/04/1985&edConferir=286.154.937-82");
    EXPECT_EQ(b.matricula(), "100");
}

// Someone who knows a card number cannot lock its owner out: ten wrong birth dates from one
// address (two sessions) refuse that card to that address, right data included, while the owner
// from elsewhere only waits a few seconds per check and gets in.
TEST_F(TelaIdentificacao, CartaoRecusadoSoAQuemErrou) {
    const std::string recusa = LimiteTentativas::global().mensagem();
    for (int sessao = 0; sessao < 2; ++sessao) {
        Tela g = abre("10.0.0.2");
        for (int i = 0; i < 5; ++i) {
            const std::string html = g.evento(kConfirmar + "&edNascimento=1" + std::to_string(i) + "/0" +
                                              std::to_string(sessao + 1) + "/1980");
            EXPECT_NE(html.find("A data de nascimento informada não coincide com o CNS!"), std::string::npos) << i;
        }
    }
    Tela guesser = abre("10.0.0.2");
    std::string html = guesser.evento(kConfirmar + "&edNascimento=12/04/1985");
    EXPECT_NE(html.find(recusa), std::string::npos) << html;

    g_esperas.clear();
    Tela dono = abre("10.0.0.3");
    html = dono.evento(kConfirmar + "&edNascimento=12/04/1985");
    EXPECT_NE(html.find("Informe o dado de confirmação!"), std::string::npos) << html;
    html = dono.evento(kConfirmar + "&edNascimento=12/04/1985&edConferir=286.154.937-82");
    EXPECT_NE(html.find("Bem-vindo MARIA"), std::string::npos) << html;
    EXPECT_EQ(dono.matricula(), "100");
    // The card slowed the owner down, by the most at each check.
    ASSERT_FALSE(g_esperas.empty());
    for (const auto e : g_esperas) EXPECT_LE(e, LimiteTentativas::global().config().espera_maxima);

    html = guesser.evento(kConfirmar + "&edNascimento=12/04/1985&edConferir=286.154.937-82");
    EXPECT_NE(html.find(recusa), std::string::npos) << html;
    EXPECT_EQ(guesser.matricula(), "");
}

const std::string kConfirmarHelena = "_f=frmServico_Identificacao&_c=btnConfirmar&_e=click&edCNS=700120419850000";

// On a shared computer the form opens again as it first opened: nothing of the citizen before
// (card, hint, the CPF they typed) is on the page, and the next citizen is not compared with it.
TEST_F(TelaIdentificacao, ReabertaNadaDoCidadaoAnterior) {
    Tela t = abre("10.0.0.1");
    t.evento(kConfirmar + "&edNascimento=12/04/1985");
    std::string html = t.evento(kConfirmar + "&edNascimento=12/04/1985&edConferir=286.154.937-82");
    ASSERT_NE(html.find("Bem-vindo MARIA"), std::string::npos) << html;

    t.pg->executa([&] { t.s->instancia<TfrmServico_Identificacao>().ShowModal(); });
    html = t.pg->documento();
    ASSERT_NE(html.find("frmServico_Identificacao-edCNS"), std::string::npos) << html;
    for (const char* dado : {"898001012345671", "286.154.937-82", "28615493782", "28#.###.###-82", "12/04/1985",
                             "Validando CPF", "frmServico_Identificacao-edConferir"})
        EXPECT_EQ(html.find(dado), std::string::npos) << dado;

    // HELENA, as the browser posts what the page shows: asked for her own datum, then welcomed.
    html = t.evento(kConfirmarHelena + "&edNascimento=12/04/1985");
    EXPECT_NE(html.find("Informe o dado de confirmação!"), std::string::npos) << html;
    EXPECT_NE(html.find("73#.###.###-46"), std::string::npos) << html;
    html = t.evento(kConfirmarHelena + "&edNascimento=12/04/1985&edConferir=735.204.118-46");
    EXPECT_NE(html.find("Bem-vindo HELENA"), std::string::npos) << html;
    EXPECT_EQ(t.matricula(), "200");
}

// A datum typed under one citizen's hint is not compared with another's: changing the card makes
// the field start again under the new hint.
TEST_F(TelaIdentificacao, OutroCartaoPedeODadoDeNovo) {
    Tela t = abre("10.0.0.1");
    t.evento(kConfirmar + "&edNascimento=12/04/1985");
    std::string html = t.evento(kConfirmarHelena + "&edNascimento=12/04/1985&edConferir=286.154.937-82");
    EXPECT_NE(html.find("Informe o dado de confirmação!"), std::string::npos) << html;
    EXPECT_EQ(html.find("O valor não confere!"), std::string::npos) << html;
    EXPECT_EQ(html.find("286.154.937-82"), std::string::npos) << html;
    html = t.evento(kConfirmarHelena + "&edNascimento=12/04/1985&edConferir=735.204.118-46");
    EXPECT_NE(html.find("Bem-vindo HELENA"), std::string::npos) << html;
}

// Typed as people type: a date without its slashes is the date; a card or date that cannot be one
// is refused by its format, before anything is looked up or counted.
TEST_F(TelaIdentificacao, FormatoRecusadoAntesDeContar) {
    Tela t = abre("10.0.0.1");
    const struct {
        std::string cns, nascimento, mensagem;
    } casos[] = {
        {"89800101234567A", "12/04/1985", "Número cartão SUS inválido."},
        {"89800101234567", "12/04/1985", "Número cartão SUS inválido."},
        {"898001012345671", "31/02/1985", "Data de Nascimento Inválida!"},
        {"898001012345671", "31021985", "Data de Nascimento Inválida!"},
        {"898001012345671", "12041985", "Informe o dado de confirmação!"},
    };
    for (const auto& c : casos) {
        // Each case more than the session's limit, so that a counted one would show.
        for (int i = 0; i < 6; ++i) {
            const std::string html = t.evento("_f=frmServico_Identificacao&_c=btnConfirmar&_e=click&edCNS=" + c.cns +
                                              "&edNascimento=" + c.nascimento);
            ASSERT_NE(html.find(c.mensagem), std::string::npos) << c.cns << " " << c.nascimento << html;
        }
    }
    // Thirty refusals, none counted: the session may still identify.
    const std::string html = t.evento(kConfirmar + "&edNascimento=12041985&edConferir=286.154.937-82");
    EXPECT_NE(html.find("Bem-vindo MARIA"), std::string::npos) << html;
}

}  // namespace
}  // namespace ondaria
