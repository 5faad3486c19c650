// The server-report windows: the viewer's saving and conversions through the conversion program
// (a stand-in script), and the layout chooser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/texto.hpp"
#include "data/u_configuracao.hpp"
#include "http/sessoes.hpp"
#include "reports/programa_externo.hpp"
#include "services/UnitImpressao.hpp"
#include "services/uSelSRVLayout.hpp"
#include "sessao/MainModule.hpp"
#include "tests/support/banco_teste.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

// The conversion program for one test.
struct AjusteConversao {
    // The settings in force when the object is built; the destructor reinstalls them, so a
    // conversion program set for one case does not carry into the next case or the next test.
    Ajustes antes = ajustes();
    explicit AjusteConversao(const std::string& programa) {
        Ajustes a = antes;
        a.relatorios.programa_conversao = programa;
        // Only the conversion program and its time limit change; every other setting is copied
        // from the saved ones.
        a.relatorios.tempo_programa_ms = 20000;
        instala_ajustes(a);
    }
    ~AjusteConversao() { instala_ajustes(antes); }
};

// Members are initialised in declaration order, and the order matters: the session store must
// exist before s is created, and s must exist before the page, the main module and both paths are
// taken from it.
struct SessaoRelatorioServidor {
    teste::BancosTeste bancos;
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/relserv-temp"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    TuMM& mm = modulo_principal(*s);
    fs::path pdf = s->pasta_cache() / "Relatorio143000.123.pdf";
    // The script sits beside the session's cache folder, not inside it, under the folder's name
    // plus "-conversor.sh"; the destructor deletes it.
    fs::path programa = s->pasta_cache().parent_path() / (s->pasta_cache().filename().string() + "-conversor.sh");

    // The main module gets the database, log and photo paths of the test databases and user code
    // "7"; then a small file with a PDF header is written to pdf for the viewer to show.
    SessaoRelatorioServidor() {
        const TGlobaisSessao g = bancos.globais();
        mm.CAM_BANCO = g.CAM_BANCO;
        mm.CAM_LOG = g.CAM_LOG;
        mm.CAM_FOTOS = g.CAM_FOTOS;
        mm.US_CODIGO = "7";
        std::ofstream(pdf) << "%PDF-1.4 relatório\n";
    }
    ~SessaoRelatorioServidor() { fs::remove(programa); }
    /// The stand-in conversion program: a shell script run in the session's folder.
    const std::string& conversor(const std::string& corpo) {
        // Each call rewrites the script with a new body, so one fixture can serve several cases in
        // turn.
        std::ofstream(programa) << "#!/bin/sh\n" << corpo << "\n";
        // The default replace mode leaves only the owner's read, write and execute bits, enough to
        // run the script directly through its shebang line.
        fs::permissions(programa, fs::perms::owner_all);
        // The path is kept in a member so the returned reference stays valid after the call;
        // AjusteConversao copies it into the settings.
        caminho_programa = programa.string();
        return caminho_programa;
    }
    std::string caminho_programa;
    TUniFormImpressao& mostra() {
        // Mostra must accept the session's own PDF; the form is then fetched as the session's
        // instance.
        EXPECT_TRUE(TUniFormImpressao::Mostra(*s, pdf));
        return s->instancia<TUniFormImpressao>();
    }
    Resposta salva(const std::string& acao) {
        // Sends the acao event of btnSalvar; the tests pass "pdf" for the file itself and a digit
        // for each conversion.
        return teste::envia_evento(pg, *s, "_f=UniFormImpressao&_c=btnSalvar&_e=acao&_a=" + acao);
    }
    /// The file a download effect of the answer sends (nullptr: none).
    const ArquivoPublicado* baixado(const Resposta& r) const {
        // Values of every HX-Trigger-After-Settle header are joined, so the download effect is
        // found whichever header holds it.
        std::string efeitos;
        for (const auto& [nome, valor] : r.cabecalhos)
            if (nome == "HX-Trigger-After-Settle") efeitos += valor;
        const size_t b = efeitos.find("\"baixa\"");
        if (b == std::string::npos) return nullptr;
        const size_t u = efeitos.find("/sessao/arquivo/", b);
        if (u == std::string::npos) return nullptr;
        // 16 is the length of "/sessao/arquivo/"; the id is the run of hex digits after it, so for
        // ".../sessao/arquivo/3fa9\"" the id is "3fa9" and the closing quote stops the scan.
        const size_t ini = u + 16;
        size_t fim = ini;
        while (fim < efeitos.size() && std::isxdigit(static_cast<unsigned char>(efeitos[fim]))) ++fim;
        return s->arquivo_publicado(efeitos.substr(ini, fim - ini));
    }
};

TEST(VisualizarRelatorioServidor, SalvaPdfEConverteSoComOK) {
    SessaoRelatorioServidor t;
    TUniFormImpressao& f = t.mostra();
    ASSERT_TRUE(f.Showing());
    // rfind with position 0 returns 0 only when the URL starts with the prefix.
    EXPECT_EQ(f.fmeRelatorio.URL.rfind("/sessao/arquivo/", 0), 0u);

    // The PDF itself.
    Resposta r = t.salva("pdf");
    const ArquivoPublicado* a = t.baixado(r);
    ASSERT_TRUE(a);
    // The PDF itself goes under the name "download.pdf" and the path of the file shown.
    EXPECT_EQ(a->nome, "download.pdf");
    EXPECT_EQ(a->caminho, t.pdf);

    // No conversion program: the conversions say so and send nothing.
    {
        // An empty program means no conversion: the answer carries the unavailable message and
        // sends no file.
        AjusteConversao sem("");
        r = t.salva("0");
        EXPECT_NE(r.corpo.find("A conversão para .DOC não está disponível"), std::string::npos);
        EXPECT_FALSE(t.baixado(r));
    }

    const fs::path doc = t.s->pasta_cache() / "Relatorio143000.123.doc";
    const struct {
        const char* corpo;
        bool envia;
    } casos[] = {
        {"cp Relatorio143000.123.pdf Relatorio143000.123.doc; echo OK", true},
        // A failed conversion leaves nothing behind that a later one could pass off.
        {"echo metade > Relatorio143000.123.doc; echo 'ERRO: formato'", false},
        {"echo metade > Relatorio143000.123.doc; echo OK; exit 2", false},
        // "OK" without the file.
        {"echo OK", false},
    };
    // The cases run in order against the same cache folder; each one installs its own script, and
    // the settings are restored at the end of each pass.
    for (const auto& c : casos) {
        AjusteConversao com(t.conversor(c.corpo));
        r = t.salva("0");
        a = t.baixado(r);
        // Only the first case both prints OK, exits with 0 and leaves the .doc; an error line, a
        // nonzero exit or a missing file each count as failure.
        EXPECT_EQ(a != nullptr, c.envia) << c.corpo;
        if (a) {
            EXPECT_EQ(a->nome, "download-Relatorio143000.123.doc");
            // The sent file holds the PDF's bytes, because the first script made the .doc as a
            // copy of it.
            EXPECT_EQ(le_arquivo(a->caminho), le_arquivo(t.pdf));
        } else {
            EXPECT_NE(r.corpo.find("Não foi possível converter o relatório para .DOC."), std::string::npos) << c.corpo;
            // After a failure the half-written .doc must be gone.
            EXPECT_FALSE(fs::exists(doc)) << c.corpo;
        }
    }
}

TEST(VisualizarRelatorioServidor, HtmlComImagensVaiEmZipETextoJaConvertidoEReaproveitado) {
    SessaoRelatorioServidor t;
    t.mostra();
    {
        // The script makes an HTML file plus a folder of images, so the answer must be a zip that
        // holds both.
        AjusteConversao com(
            t.conversor("echo '<html>' > Relatorio143000.123.html; mkdir Relatorio143000.123_images; "
                        "echo png > Relatorio143000.123_images/p1.png; echo OK"));
        const ArquivoPublicado* a = t.baixado(t.salva("3"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->nome, "download-Relatorio143000.123.zip");
        // -slt prints one "Path = ..." line per entry, and "--" ends the switches so the path is
        // never taken as one.
        const ResultadoPrograma l = ExecutaPrograma("7zz", {"l", "-slt", "-tzip", "--", a->caminho.string()});
        ASSERT_TRUE(l.ok()) << l.saida;
        for (const char* m : {"Path = Relatorio143000.123.html", "Path = Relatorio143000.123_images/p1.png"})
            EXPECT_NE(l.saida.find(m), std::string::npos) << m;
    }
    {
        // A text converted before goes again without running the program.
        std::ofstream(t.s->pasta_cache() / "Relatorio143000.123.txt") << "texto";
        // Had the program run, it would leave "rodou" and fail with ERRO; the checks below prove
        // the existing .txt was sent instead.
        AjusteConversao com(t.conversor("touch rodou; echo ERRO"));
        const ArquivoPublicado* a = t.baixado(t.salva("2"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->nome, "download-Relatorio143000.123.txt");
        EXPECT_FALSE(fs::exists(t.s->pasta_cache() / "rodou"));
    }
    // Only a PDF of the session's own folder is shown.
    const fs::path fora = fs::path(::testing::TempDir()) / "fora.pdf";
    std::ofstream(fora) << "%PDF";
    // Both a PDF outside the session's folder and a path that leaves it through ".." must be
    // refused.
    t.pg.executa([&] { EXPECT_FALSE(TUniFormImpressao::Mostra(*t.s, fora)); });
    t.pg.executa([&] { EXPECT_FALSE(TUniFormImpressao::Mostra(*t.s, t.s->pasta_cache() / "../fora.pdf")); });
    fs::remove(fora);
}

// The calling operation: waits for the chooser, then notes that it went on.
ui::Tarefa escolhe(Sessao* s, std::string form, std::optional<int64_t>* escolhido, bool* terminou) {
    // Suspends until the chooser closes; the chosen code, or none, is written through escolhido,
    // and terminou is set only after that.
    co_await SelecionaLayoutServidor(*s, form, *escolhido);
    *terminou = true;
}

TEST(SelecionaLayoutServidor, ListaOsDaTelaEConfirmaOEscolhido) {
    SessaoRelatorioServidor t;
    // Two rows belong to FRMLAUDO and one to FRMGUIA; the count of 2 below shows that only the
    // screen's own layouts are listed.
    auto att = t.bancos.abre_principal();
    for (const char* sql : {
             "INSERT INTO GR_RELATORIOS (COD_RLT, APLICACAO_RLT, DESCR_RLT, PADRAO_RLT, LAYOUT_RLT) "
             "VALUES (1, 'FRMLAUDO', 'LAUDO', 'S', 'x')",
             "INSERT INTO GR_RELATORIOS (COD_RLT, APLICACAO_RLT, DESCR_RLT, PADRAO_RLT) "
             "VALUES (2, 'FRMLAUDO', 'LAUDO TIMBRADO', 'N')",
             "INSERT INTO GR_RELATORIOS (COD_RLT, APLICACAO_RLT, DESCR_RLT) VALUES (3, 'FRMGUIA', 'GUIA')",
         })
        teste::executa(*att, sql);

    // Starts at -1, so a confirmed code or an empty result can both be told apart from an
    // untouched value.
    std::optional<int64_t> escolhido = -1;
    bool terminou = false;
    // Each opening clears terminou and starts the operation through the page; the chooser is the
    // same session instance each time, so f stays valid across openings.
    auto abre = [&](const std::string& form) {
        terminou = false;
        t.pg.executa([&, form] { return escolhe(t.s.get(), form, &escolhido, &terminou); });
        return &t.s->instancia<TfSelSRVLayout>();
    };
    TfSelSRVLayout* f = abre("FRMLAUDO");
    ASSERT_TRUE(f->Showing());
    EXPECT_EQ(f->Caption.get(), "Selecione um layout");
    EXPECT_EQ(f->cdsLayouts.record_count(), 2);
    EXPECT_FALSE(f->lblDownload.Visible);  // no designer address configured
    teste::envia_evento(t.pg, *t.s, "_f=fSelSRVLayout&_c=dbgLayouts&_e=linha&_a=2");
    teste::envia_evento(t.pg, *t.s, "_f=fSelSRVLayout&_c=btnConfirmar&_e=click");
    EXPECT_TRUE(terminou);
    EXPECT_FALSE(f->Showing());
    ASSERT_TRUE(escolhido);
    // The confirmed code is 2, and the dataset stays on the "LAUDO TIMBRADO" row.
    EXPECT_EQ(*escolhido, 2);
    EXPECT_EQ(f->cdsLayouts.field_by_name("DESCR_RLT").as_string(), "LAUDO TIMBRADO");

    // Left without confirming: no choice. The designer's download opens in a small window.
    Ajustes antes = ajustes(), com_designer = antes;
    com_designer.relatorios.endereco_designer_servidor = "https://velto.example/designer.exe";
    // With a designer address set, the download label shows and its click opens a window 600 wide.
    instala_ajustes(com_designer);
    abre("FRMLAUDO");
    ASSERT_TRUE(f->lblDownload.Visible);
    Resposta janela = teste::envia_evento(t.pg, *t.s, "_f=fSelSRVLayout&_c=lblDownload&_e=click");
    instala_ajustes(antes);
    std::string efeitos;
    for (const auto& [nome, valor] : janela.cabecalhos) efeitos += valor;
    EXPECT_NE(efeitos.find(R"("largura":600)"), std::string::npos) << efeitos;
    EXPECT_NE(efeitos.find("https://velto.example/designer.exe"), std::string::npos) << efeitos;
    // Leaving through btnSair ends the operation with an empty result.
    teste::envia_evento(t.pg, *t.s, "_f=fSelSRVLayout&_c=btnSair&_e=click");
    EXPECT_TRUE(terminou);
    EXPECT_FALSE(escolhido);

    // A screen without layouts: "Confirmar" says so and the chooser stays.
    f = abre("FRMNENHUMA");
    const Resposta r = teste::envia_evento(t.pg, *t.s, "_f=fSelSRVLayout&_c=btnConfirmar&_e=click");
    EXPECT_NE(r.corpo.find("Nenhum layout para selecionar."), std::string::npos);
    EXPECT_TRUE(f->Showing());
    EXPECT_FALSE(terminou);
}

}  // namespace
}  // namespace ondaria
