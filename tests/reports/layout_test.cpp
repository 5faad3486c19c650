// The layout pass on its own, with a measure of known sizes: pages, breaks and deferred texts
// are checked as numbers, without fonts, cairo or a PDF.
#include "reports/layout.hpp"

#include <gtest/gtest.h>

namespace ondaria {
namespace {

// Every 10 characters take one 5 mm line, whatever the font and width.
struct MedidaFixa : layout::MedidaTexto {
    double altura(const std::string& s, const TppFont&, double) override {
        return 5.0 * static_cast<double>((s.size() + 9) / 10);
    }
};

struct Relatorio {
    TUniClientDataSet ds{"cdsItens"};
    TppDBPipeline pipe{"ppItens", "Itens", &ds};
    TppReport rel{"ppLista"};
    MedidaFixa medida;

    Relatorio() {
        ds.create_dataset({{"OBS", FieldType::Memo}});
        rel.add_pipeline(pipe);
        rel.DataPipeline = "Itens";
        rel.PrinterSetup.PaperWidth = 100, rel.PrinterSetup.PaperHeight = 60;
        rel.PrinterSetup.MarginTop = rel.PrinterSetup.MarginBottom = 5;
        auto& d = rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 6);
        auto& memo = d.add("TppDBMemo", "mmObs");
        memo.Left = 0, memo.Top = 1, memo.Width = 80, memo.Height = 5;
        memo.DataPipeline = "Itens", memo.DataField = "OBS", memo.Stretch = true;
        auto& rod = rel.ensure_band(TppBandType::Footer, "ppFooterBand1", 6);
        auto& pag = rod.add("TppSystemVariable", "svPagina");
        pag.Left = 60, pag.Width = 30, pag.Height = 5, pag.VarType = TppVarType::PageSetDesc;
    }
    void linha(size_t caracteres) {
        ds.append();
        ds["OBS"].set_value(std::string(caracteres, 'x'));
        ds.post();
    }
    std::vector<layout::Pagina> paginas() {
        layout::Motor m(rel, medida);
        m.imprime();
        return m.paginas;
    }
};

// The memo commands of a page, top to bottom: (y, height).
std::vector<std::pair<double, double>> memos(const layout::Pagina& p) {
    std::vector<std::pair<double, double>> r;
    for (const auto& k : p.comandos)
        if (k.tipo == layout::Comando::Texto && k.var_sistema < 0) r.emplace_back(k.y, k.h);
    return r;
}

TEST(Layout, MemosQueCrescemEmpurramParaAProximaPagina) {
    Relatorio r;
    // Body: 5..49 mm (60 less the bottom margin and the 6 mm footer). Rows of 1, 3, 4 and 2
    // lines: 6, 16, 21 and 11 mm tall (the band grows by the memo's growth beyond 5 mm), so the
    // first three end at 48 mm and the fourth goes to a new page.
    for (size_t n : {10, 30, 40, 20}) r.linha(n);
    const auto paginas = r.paginas();
    ASSERT_EQ(paginas.size(), 2u);
    const auto p1 = memos(paginas[0]), p2 = memos(paginas[1]);
    ASSERT_EQ(p1.size(), 3u);
    ASSERT_EQ(p2.size(), 1u);
    EXPECT_DOUBLE_EQ(p1[0].first, 6);   // top margin + the memo's top
    EXPECT_DOUBLE_EQ(p1[1].first, 12);  // after a 6 mm row
    EXPECT_DOUBLE_EQ(p1[1].second, 15);
    EXPECT_DOUBLE_EQ(p1[2].first, 28);
    EXPECT_DOUBLE_EQ(p1[2].second, 20);
    EXPECT_DOUBLE_EQ(p2[0].first, 6);
    EXPECT_DOUBLE_EQ(p2[0].second, 10);
    for (const auto& p : paginas)
        for (const auto& [y, h] : memos(p)) EXPECT_LE(y + h, 49.0 + 1e-9);
}

TEST(Layout, NumeroDaPaginaFicaParaODesenho) {
    Relatorio r;
    for (int i = 0; i < 6; ++i) r.linha(40);
    const auto paginas = r.paginas();
    ASSERT_GE(paginas.size(), 2u);
    for (const auto& p : paginas) {
        int adiados = 0;
        for (const auto& k : p.comandos)
            if (k.var_sistema == static_cast<int>(TppVarType::PageSetDesc)) {
                ++adiados;
                EXPECT_DOUBLE_EQ(k.y, 60 - 5 - 6);  // in the footer band, at the bottom
            }
        EXPECT_EQ(adiados, 1);
    }
}

TEST(Layout, SemLinhasUmaPaginaEmBrancoOuNenhuma) {
    Relatorio r;
    EXPECT_EQ(r.paginas().size(), 1u);
    EXPECT_TRUE(r.paginas()[0].comandos.empty());
    r.rel.NoDataBehavior = TppNoDataBehavior::NoPages;
    EXPECT_TRUE(r.paginas().empty());
}

}  // namespace
}  // namespace ondaria
