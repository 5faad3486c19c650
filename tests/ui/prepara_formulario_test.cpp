// The common preparation of a shown form, on a small form that has one of each thing it touches.
#include <gtest/gtest.h>

#include "data/u_provider.hpp"
#include "http/sessoes.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

using namespace ui;

struct FormPreparado : Formulario {
    explicit FormPreparado(Sessao& s) : Formulario(s, "FormPreparado", "Preparado") {
        pg.adiciona("tsLista", "Lista", nullptr);
        pg.adiciona("tsDados", "Dados", nullptr);
        pg.ActivePage = 0;
        grdLista.Columns = {{"CD", "Código"}, {"NOME", "Nome"}};
        grdLista.Height = 360;
        grdLista.PageSize = 20;
        grdSemPaginas.Columns = {{"CD", "Código"}};
        grdSemPaginas.Height = 360;
        dtHora.Tag = 2;
        btnPesquisar.ImageIndex = 13;
        btnFixo.Tag = 99;
        cdsComProvedor.set_provider(&dsp);
        Datasets = {&cdsComProvedor, &cdsSolto};
    }
    Abas pg{this, "pg"};
    Painel barra{this, "barra"};
    Botao btnIncluir{&barra, "btnIncluir", "Incluir"};
    Botao btnAlterar{&barra, "btnAlterar", "Alterar"};
    Botao btnExcluir{&barra, "btnExcluir", "Excluir"};
    Botao btnFixo{&barra, "btnFixo", "Fixo"};
    Botao btnPesquisar{this, "btnPesquisar"};
    Grade grdLista{this, "grdLista"};
    Grade grdSemPaginas{this, "grdSemPaginas"};
    DataEdit dtData{this, "dtData", "Data"};
    DataEdit dtHora{this, "dtHora", "Hora"};
    Conexao conexao{"teste"};
    TDataSetProvider dsp{"dspTeste", conexao};
    TUniClientDataSet cdsComProvedor{"cdsComProvedor"}, cdsSolto{"cdsSolto"};
};

struct Preparacao : ::testing::Test {
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/prepara-temp"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    Pagina& pg = s->instancia<Pagina>();
    FormPreparado& f = s->instancia<FormPreparado>();
};

TEST_F(Preparacao, RegrasDoFormulario) {
    PreparaFormulario(f, "", true);
    EXPECT_TRUE(f.NavegaEnter);
    EXPECT_TRUE(f.SelecionaAoEntrar);
    EXPECT_EQ(f.pg.ActivePage, 1);  // "pg" shows its second page
    // No option name: the record buttons are left as they are.
    EXPECT_TRUE(f.btnIncluir.Visible && f.btnAlterar.Visible && f.btnExcluir.Visible);
    // The buttons sharing btnIncluir's parent form its toolbar; Tag 99 stays out of it.
    auto tem = [](const Controle& c, const std::string& cls) {
        return std::find(c.classes.begin(), c.classes.end(), cls) != c.classes.end();
    };
    EXPECT_TRUE(tem(f.barra, "barra-botoes"));
    EXPECT_TRUE(tem(f.btnFixo, "fora-da-barra"));
    EXPECT_FALSE(tem(f.btnIncluir, "fora-da-barra"));
    // A search button without caption waits under its mask.
    EXPECT_EQ(f.btnPesquisar.ScreenMask, "Aguarde pesquisando...");
    // Grids: sortable columns; the paged one takes its page size from its height.
    for (const Grade* g : {&f.grdLista, &f.grdSemPaginas})
        for (const auto& c : g->Columns) EXPECT_TRUE(c.ordenavel) << g->Name() << " " << c.campo;
    EXPECT_EQ(f.grdLista.PageSize, 13);
    EXPECT_EQ(f.grdSemPaginas.PageSize, 0);
    // Date and time fields.
    EXPECT_FALSE(f.dtData.Hora);
    EXPECT_TRUE(f.dtHora.Hora);
    // Datasets with a provider get the common error handlers; others are left alone.
    ASSERT_TRUE(f.cdsComProvedor.on_post_error && f.cdsComProvedor.on_reconcile_error);
    EXPECT_FALSE(f.cdsSolto.on_post_error || f.cdsSolto.on_reconcile_error);
    using RA = TUniClientDataSet::ReconcileAction;
    EXPECT_EQ(f.cdsComProvedor.on_reconcile_error(f.cdsComProvedor, "x", static_cast<int>(UpdateKind::Delete)),
              RA::Cancel);
    EXPECT_EQ(f.cdsComProvedor.on_reconcile_error(f.cdsComProvedor, "x", static_cast<int>(UpdateKind::Insert)),
              RA::Correct);

    // Shown again, the form is prepared the same way (the page size does not drift).
    PreparaFormulario(f, "", true);
    EXPECT_EQ(f.grdLista.PageSize, 13);

    // What the browser gets: selection on entry, the time mask, the form's keys.
    f.ShowPagina();
    const std::string html = pg.documento();
    EXPECT_NE(html.find("data-seleciona-ao-entrar"), std::string::npos);
    EXPECT_NE(html.find("data-mascara=\"99:99:99\""), std::string::npos);
    EXPECT_NE(html.find("data-mascara=\"99/99/9999\""), std::string::npos);
}

TEST(TamanhoPaginaGrade, PelaAltura) {
    struct Caso {
        int altura, atual, esperado;
    } casos[] = {
        {360, 20, 13},  // round(300 / 25) + 1: above 15 rows, one more
        {360, 10, 12},  // round(300 / 25)
        {372, 15, 12},  // round(12.48); 15 rows is not above 15
        {0, 20, 20},    // no height known: kept
        {70, 10, 1},    // at least one row
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TamanhoPaginaGrade(c.altura, c.atual), c.esperado) << c.altura << "/" << c.atual;
}

// The record buttons follow the profile's row of PERMISSAO for a named option; no row hides them.
TEST_F(Preparacao, BotoesPelaPermissaoDaOpcao) {
    struct Caso {
        std::optional<PermissaoOpcao> linha;
        bool inc, alt, exc;
    } casos[] = {
        {PermissaoOpcao{true, false, true}, true, false, true},
        {PermissaoOpcao{false, true, false}, false, true, false},
        {std::nullopt, false, false, false},
    };
    for (const Caso& c : casos) {
        std::string pedida;
        PreparaFormulario(f, "cadastro de unidades", false, [&](const std::string& opcao) {
            pedida = opcao;
            return c.linha;
        });
        EXPECT_EQ(pedida, "CADASTRO DE UNIDADES");
        EXPECT_EQ(f.btnIncluir.Visible, c.inc);
        EXPECT_EQ(f.btnAlterar.Visible, c.alt);
        EXPECT_EQ(f.btnExcluir.Visible, c.exc);
    }
}

// A real user (code above 0) keeps only the actions its profile has a row for; the menu entries
// of the others go, and a group left without entries with them. Code 0 keeps everything.
TEST_F(Preparacao, PermissoesDoMenuParaUsuarioComCodigo) {
    Menu m(&f, "menu");
    m.Add("A").Add("a1", "ondariaX");
    m.Add("B").Add("b1", "ondariaY");
    std::vector<Acao> acoes{{"ondariaX", true, {}}, {"ondariaY", true, {}}};
    std::vector<std::string> pedidas;
    auto consulta = [&](const std::string& opcao) -> std::optional<PermissaoOpcao> {
        pedidas.push_back(opcao);
        if (opcao == "ONDARIAX") return PermissaoOpcao{};
        return std::nullopt;
    };
    ExibeTodosMenus(m);
    AplicaPermissoesMenu(m, acoes, 0, "ONDARIA", {}, consulta);
    EXPECT_TRUE(acoes[0].Visible && acoes[1].Visible && m.Items[1].Visible);
    EXPECT_TRUE(pedidas.empty());

    AplicaPermissoesMenu(m, acoes, 7, "ONDARIA", {}, consulta);
    EXPECT_TRUE(acoes[0].Visible);
    EXPECT_FALSE(acoes[1].Visible);
    EXPECT_TRUE(m.Items[0].Visible);
    EXPECT_FALSE(m.Items[1].Visible);

    // No way to ask: a real user sees nothing.
    AplicaPermissoesMenu(m, acoes, 7, "ONDARIA", {});
    EXPECT_FALSE(acoes[0].Visible || acoes[1].Visible);
}

}  // namespace
}  // namespace ondaria
