// The medicine stock: suggestions for hostile text, the search, units withdrawn from the web and
// the batches, driven as the browser drives the form.
#include <gtest/gtest.h>

#include <algorithm>

#include "consult/f_consulta_estoque_distribuido.hpp"
#include "tests/consult/tela_consulta.hpp"

namespace ondaria {
namespace {

using teste::executa;
using teste::url;

void semeia(fb::Attachment& db) {
    for (const char* sql : {
             "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA, FLG_ESTOQUE_ONDARIA) VALUES (1, 'UBS CENTRO', NULL)",
             "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA, FLG_ESTOQUE_ONDARIA) VALUES (2, 'UBS JARDIM', 'S')",
             "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA, FLG_ESTOQUE_ONDARIA) VALUES (7, 'ALMOXARIFADO', 'N')",
             "INSERT INTO CADEST (CADPRO, DISC1, UNID1, DISCR1, FLG_ATIVO, FLG_ONDARIA) VALUES "
             "('003.001.001', 'ÁLCOOL ETÍLICO 70% GEL 500 G', 'FR', '  Uso externo.  ', 'T', NULL)",
             "INSERT INTO CADEST (CADPRO, DISC1, UNID1, FLG_ATIVO, FLG_ONDARIA) VALUES "
             "('003.001.002', 'ÁGUA D''ALIBOUR 100 ML', 'FR', 'T', 'S')",
             "INSERT INTO CADEST (CADPRO, DISC1, UNID1, FLG_ATIVO, FLG_ONDARIA) VALUES "
             "('003.001.003', 'VASELINA LÍQUIDA 100 ML', 'FR', 'T', NULL)",
             "INSERT INTO CADEST (CADPRO, DISC1, UNID1, FLG_ATIVO, FLG_ONDARIA) VALUES "
             "('003.001.004', 'CLONAZEPAM 2 MG', 'CP', 'T', 'N')",
             "INSERT INTO CADEST (CADPRO, DISC1, UNID1, FLG_ATIVO, FLG_ONDARIA) VALUES "
             "('003.001.005', 'CAPTOPRIL 25 MG', 'CP', 'F', NULL)",
             "INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN3, VATO3) VALUES (1, '003.001.001', 120, 10)",
             "INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN3, VATO3) VALUES (2, '003.001.001', 30, 10)",
             "INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN3, VATO3) VALUES (7, '003.001.001', 500, 10)",
             "INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN3, VATO3) VALUES (2, '003.001.002', 45, 10)",
             "INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN3, VATO3) VALUES (7, '003.001.003', 80, 10)",
             "INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN3, VATO3) VALUES (1, '003.001.004', 80, 10)",
             "INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN3, VATO3) VALUES (1, '003.001.005', 80, 10)",
             "INSERT INTO LOTE_UNIDADE (CD_UNIDADE, CADPRO, LOTE, ESTOQUE) VALUES (1, '003.001.001', 'ALC1', 120)",
             "INSERT INTO LOTE_UNIDADE (CD_UNIDADE, CADPRO, LOTE, ESTOQUE) VALUES (7, '003.001.001', 'ALC7', 500)",
             "INSERT INTO LOTE_UNIDADE (CD_UNIDADE, CADPRO, LOTE, ESTOQUE) VALUES (1, '003.001.001', 'ALC0', 0)",
             "INSERT INTO LOTE_UNIDADE (CD_UNIDADE, CADPRO, LOTE, ESTOQUE) VALUES (2, '003.001.002', 'ADA2', 45)",
         })
        executa(db, sql);
}

struct TelaEstoque : teste::TelaConsulta {
    TfrmConsulta_Estoque_Distribuido& f = s->instancia<TfrmConsulta_Estoque_Distribuido>();
    explicit TelaEstoque(bool detalhar = true) {
        EsqueceListaProdutos();
        semeia(*db);
        f.vDetalharEstoque = detalhar;
        mostra(f);
    }
    std::string ev(const std::string& controle, const std::string& e, const std::string& extra = {}) {
        return evento("_f=frmConsulta_Estoque_Distribuido&_c=" + controle + "&_e=" + e + extra);
    }
    std::vector<std::string> sugere(const std::string& texto) {
        ev("cmbProduto", "consulta", "&cmbProduto__q=" + url(texto));
        std::vector<std::string> r;
        for (const auto& i : f.cmbProduto.Items) r.push_back(i.valor);
        std::sort(r.begin(), r.end());
        return r;
    }
    void pesquisa(const std::string& produto) { ev("btnPesquisa", "click", "&cmbProduto=" + url(produto)); }
};

using Lista = std::vector<std::string>;

// Typed text is a plain substring: quotes, "%" and "_" neither break the search nor widen it.
TEST(FormularioEstoque, SugestoesComTextoHostil) {
    TelaEstoque t;
    const std::pair<std::string, Lista> casos[] = {
        {"ÁL", {}},
        {"  Á", {}},
        {"ÁLC", {"003.001.001"}},
        {"álc", {"003.001.001"}},
        // Accents and case do not matter, on either side.
        {"alcool", {"003.001.001"}},
        {"ETILICO 70", {"003.001.001"}},
        {"liquida", {"003.001.003"}},
        {"VASELÍNA", {"003.001.003"}},
        {"70%", {"003.001.001"}},
        {"%%%", {}},
        {"___", {}},
        {"D'A", {"003.001.002"}},
        {"'''", {}},
        {"' OR '1'='1", {}},
        {"%' OR 1=1 --", {}},
        {" 100", {"003.001.002", "003.001.003"}},
        {"100 ", {"003.001.002", "003.001.003"}},
        {"CLONAZEPAM", {}},
        {"CAPTOPRIL", {}},
        {std::string(5000, 'A'), {}},
    };
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(t.sugere(texto), esperado) << texto;
}

TEST(FormularioEstoque, PesquisaUnidadesTotaisEObservacao) {
    TelaEstoque t;
    t.pesquisa("003.001.001");
    EXPECT_TRUE(t.mostrou("Primeiro informe um produto!"));  // nothing offered yet: not chosen
    t.sugere("ÁLCOOL");
    t.pesquisa("003.001.001");
    EXPECT_FALSE(t.mostrou("Primeiro informe um produto!"));
    // The unit withdrawn from the web is left out of the units and of the totals.
    ASSERT_EQ(t.f.cdsEstoque.record_count(), 2);
    EXPECT_EQ(t.f.lblUnidades.Caption, "Unidades com Saldo:  2");
    EXPECT_EQ(t.f.lblEstoque.Caption, "Estoque Geral:  150");
    EXPECT_TRUE(t.f.pnObservacao.Visible);
    EXPECT_EQ(t.f.mmObservacao.Text, "Uso externo.");
    EXPECT_TRUE(t.f.btnDetalhe.Visible);
    // Typing again takes the answer away.
    t.sugere("VAS");
    EXPECT_FALSE(t.f.cdsEstoque.active());
    EXPECT_FALSE(t.f.pnObservacao.Visible);
    EXPECT_FALSE(t.f.btnDetalhe.Visible);
    // A product held only by a withdrawn unit is offered, and found in no unit.
    t.pesquisa("003.001.003");
    EXPECT_EQ(t.f.cdsEstoque.record_count(), 0);
    EXPECT_FALSE(t.f.btnDetalhe.Visible);
    // A code the server did not offer is no choice.
    t.sugere("VAS");
    t.pesquisa("003.001.004");
    EXPECT_TRUE(t.mostrou("Primeiro informe um produto!"));
    t.ev("btnPesquisa", "click", "&edProduto=003.001.004");
    EXPECT_TRUE(t.mostrou("Primeiro informe um produto!"));
}

// The batches follow the product actually searched, never a value sent afterwards; with the
// installation's switch off "Detalhar" never appears.
TEST(FormularioEstoque, LotesDoProdutoPesquisado) {
    {
        TelaEstoque t(false);
        t.sugere("ÁLC");
        t.pesquisa("003.001.001");
        EXPECT_FALSE(t.f.btnDetalhe.Visible);
        t.ev("btnDetalhe", "click");
        EXPECT_FALSE(t.f.pnDetalhe.Visible);
    }
    TelaEstoque t;
    t.sugere("ÁLC");
    t.pesquisa("003.001.001");
    t.ev("btnDetalhe", "click", "&cmbProduto=003.001.002");
    ASSERT_TRUE(t.f.pnDetalhe.Visible);
    Lista lotes;
    for (t.f.cdsDetalhe.first(); !t.f.cdsDetalhe.eof(); t.f.cdsDetalhe.next())
        lotes.push_back(t.f.cdsDetalhe.field_by_name("LOTE").as_string());
    std::sort(lotes.begin(), lotes.end());
    EXPECT_EQ(lotes, (Lista{"ALC1", "ALC7"}));
    // A new search with the panel open brings the new product's batches.
    t.sugere("D'A");
    t.pesquisa("003.001.002");
    t.ev("btnDetalhe", "click");
    ASSERT_EQ(t.f.cdsDetalhe.record_count(), 1);
    t.f.cdsDetalhe.first();
    EXPECT_EQ(t.f.cdsDetalhe.field_by_name("LOTE").as_string(), "ADA2");
}

}  // namespace
}  // namespace ondaria
