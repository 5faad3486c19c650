// The print preview receives what the session's report object renders.
#include <gtest/gtest.h>

#include <filesystem>

#include "http/sessoes.hpp"
#include "services/f_impressao.hpp"
#include "sessao/MainModule.hpp"
#include "tests/support/banco_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

// Fixture holding a session over test databases, with a report object whose rendered PDFs go to
// the print preview.
struct SessaoImpressao {
    teste::BancosTeste bancos;
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/impressao-temp"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    TppReport rel{"ppTeste"};

    SessaoImpressao() {
        TuMM& mm = modulo_principal(*s);
        const TGlobaisSessao g = bancos.globais();
        mm.CAM_BANCO = g.CAM_BANCO;
        mm.CAM_LOG = g.CAM_LOG;
        mm.CAM_FOTOS = g.CAM_FOTOS;
        teste::executa(*bancos.abre_principal(), "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'X')");
        // The report writes into the session's cache folder, which the first test checks as the
        // PDF's parent directory.
        mm._REL = std::make_unique<TReportClass>(s->pasta_cache().string(), mm.dm());
        // The hook captures this, so the fixture must outlive the report object; every rendered
        // PDF goes to TfrmImpressao::Entrega for this session.
        mm._REL->EntregaDocumento = [this](const fs::path& pdf, TppReport& r) { TfrmImpressao::Entrega(*s, pdf, r); };
    }
    void imprime() {
        // GeraImpressao runs inside pg.executa, the same way the page runs an event handler.
        pg.executa([this] { GeraImpressao("Documento", rel); });
    }
};

TEST(Impressao, DocumentoAbreAPreVisualizacaoComOPdfDaSessao) {
    SessaoImpressao t;
    t.imprime();
    auto* f = t.s->procura<TfrmImpressao>();
    ASSERT_TRUE(f && f->Showing());
    EXPECT_EQ(f->exibicao(), ui::Exibicao::Modal);
    EXPECT_EQ(f->Tag, 0);
    EXPECT_EQ(f->Relatorio, &t.rel);
    EXPECT_TRUE(fs::exists(f->Arquivo));
    EXPECT_EQ(fs::path(f->Arquivo).parent_path(), t.s->pasta_cache());
    // The frame loads the PDF through the session's file route instead of a filesystem path.
    EXPECT_EQ(f->fmeRelatorio.URL.rfind("/sessao/arquivo/", 0), 0u);
    EXPECT_TRUE(f->fmeRelatorio.Visible);
    // With a report handed over the export entries show; the document-flow button stays hidden.
    EXPECT_TRUE(f->btnSalvar.Items[0].Visible);
    EXPECT_FALSE(f->btnFluxo.Visible);
    f->btnSair.OnClick();
    EXPECT_FALSE(f->Showing());
}

TEST(Impressao, DispositivoImpressoraImprimeSemMostrarAPreVisualizacao) {
    SessaoImpressao t;
    // With "Printer" the form is still created and the file still written, but the form is never
    // shown and its Tag becomes 1 instead of 0.
    t.rel.DeviceType = "Printer";
    t.imprime();
    auto* f = t.s->procura<TfrmImpressao>();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->Showing());
    EXPECT_EQ(f->Tag, 1);
    EXPECT_TRUE(fs::exists(f->Arquivo));
}

}  // namespace
}  // namespace ondaria
