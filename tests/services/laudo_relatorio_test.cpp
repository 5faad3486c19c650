// The laboratory report rendered from the demonstration databases, read back as a reader sees
// it (pdftotext, pdfinfo, pdfimages, qpdf).
#include <gtest/gtest.h>

#include <regex>

#include "data/u_classe_dadosmunicipios.hpp"
#include "db/criacao.hpp"
#include "reports/ReportClass.hpp"
#include "services/u_dm_planilha.hpp"
#include "services/u_laudo_regras.hpp"
#include "tests/reports/pdf_teste.hpp"
#include "tests/support/banco_teste.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;
using teste::fora_de_ordem;
using teste::texto_pdf;

/// The report module of a session over the demonstration databases.
struct Laudo {
    teste::SessaoTeste s;
    teste::PastaTeste cache;
    TReportClass rel{cache.caminho.string(), *s.dm};
    TdmPlanilha planilha{*s.dm, rel};
    std::unique_ptr<fb::Attachment> db = s.bancos.abre_principal();
    fs::path pdf;

    Laudo() {
        carrega_demo(*db, QualBanco::Principal);
        fb::Attachment fotos(s.bancos.fotos, credenciais_banco());
        carrega_demo(fotos, QualBanco::Fotos);
        rel.EntregaDocumento = [this](const fs::path& p, TppReport&) { pdf = p; };
    }
    /// What the results form does for a request found by its key.
    bool imprime(const std::string& nr) {
        pdf.clear();
        DadosLaudo d = ColetaLaudo(*s.dm, 5, nr, true);
        Value prof;
        for (size_t i = 0; i < d.cabecalho.campos.size(); ++i)
            if (d.cabecalho.campos[i].name == "CD_PROF") prof = d.cabecalho.linhas.at(0).atual[i];
        if (!planilha.CarregaDados(std::move(d.itens), std::move(d.cabecalho), CarregaAssinaturas(*s.dm, prof)))
            return false;
        if (!CarregaLayoutPadrao(rel, planilha.ppRequisicao, TdmPlanilha::kOrigem))
            planilha.ppRequisicao.load_template_text(TdmPlanilha::DesenhoPadrao());
        planilha.PreparaImpressaoCidadao();
        planilha.Imprime(nr);
        return !pdf.empty();
    }
    int imagens() const {
        const std::string l = teste::roda("pdfimages -list " + teste::aspas(pdf));
        return std::max(0, static_cast<int>(std::count(l.begin(), l.end(), '\n')) - 2);
    }
};

/// The pages of a pdftotext text.
std::vector<std::string> paginas(const std::string& t) {
    std::vector<std::string> r(1);
    for (char c : t) {
        if (c == '\f')
            r.emplace_back();
        else
            r.back() += c;
    }
    if (r.back().find_first_not_of(" \n") == std::string::npos) r.pop_back();
    return r;
}

struct Caixa {
    int pagina;
    double x0, y0, x1, y1;
    std::string texto;
};

std::vector<Caixa> caixas(const fs::path& p) {
    std::vector<Caixa> r;
    const std::string s = teste::roda("pdftotext -bbox " + teste::aspas(p) + " -");
    const std::regex re(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    int pagina = 0;
    for (std::sregex_iterator it(s.begin(), s.end(), re), fim; it != fim; ++it) {
        if ((*it)[0].str().rfind("<page", 0) == 0) {
            ++pagina;
            continue;
        }
        r.push_back(
            {pagina, std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
    }
    return r;
}

TEST(LaudoLaboratorio, RequisicaoCompletaEmGruposPaginasEOrdem) {
    Laudo l;
    ASSERT_TRUE(l.imprime("20000006300"));
    EXPECT_NE(l.pdf.filename().string().find("Laudo_requisicao_20000006300-"), std::string::npos);
    EXPECT_TRUE(teste::estrutura_ok(l.pdf));
    const auto info = teste::info_pdf(l.pdf);
    EXPECT_NEAR(info.largura, 612, 1);  // Letter
    EXPECT_NEAR(info.altura, 792, 1);
    const std::string t = texto_pdf(l.pdf);
    const auto ps = paginas(t);
    ASSERT_EQ(static_cast<int>(ps.size()), info.paginas);
    ASSERT_GE(ps.size(), 2u);

    // Every page: the header with "Página n de m", the footer with the place, the signature text
    // and the issue time in hours, minutes and seconds.
    const std::regex emitido(R"(Emitido em\s+\d\d/\d\d/\d{4} (\d\d):(\d\d):(\d\d))");
    for (size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(fora_de_ordem(ps[i], {"LABORATÓRIO MUNICIPAL",
                                        "CNPJ:",
                                        "Convênio:",
                                        "SUS",
                                        "Dt Nascto:",
                                        "Página " + std::to_string(i + 1) + " de " + std::to_string(ps.size()),
                                        "Paciente:",
                                        "MARIA DA CONCEIÇÃO SILVA SANTOS",
                                        "12/04/1985",
                                        "Idade:",
                                        "anos",
                                        "Unidade Req.:",
                                        "Médico:",
                                        "Nr.Requisição:",
                                        "20000006300",
                                        "Data:",
                                        "Retirar em:",
                                        "DESCRIÇÃO DO EXAME",
                                        "VALORES OBTIDOS",
                                        "VALORES NORMAIS"}),
                  "");
        EXPECT_EQ(fora_de_ordem(ps[i],
                                {"ONDARIA, ", "Dra. Marina Costa Lima", "Marvento S/C Ltda. - Software", "Emitido em"}),
                  "");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(ps[i], m, emitido)) << ps[i];
        EXPECT_LT(std::stoi(m[1]), 24);
        EXPECT_LT(std::stoi(m[2]), 60);
        EXPECT_LT(std::stoi(m[3]), 60);
    }
    // Groups in descending order; urinalysis starts a new page, the others follow on.
    EXPECT_NE(ps[0].find("IMUNOLOGIA / HORMÔNIOS"), std::string::npos);
    EXPECT_EQ(ps[0].find("URINÁLISE"), std::string::npos);
    EXPECT_NE(ps[1].find("URINÁLISE"), std::string::npos);
    EXPECT_EQ(fora_de_ordem(t, {"IMUNOLOGIA / HORMÔNIOS",
                                "TSH - HORMÔNIO TIREOESTIMULANTE",
                                "2,10",
                                "µUI/mL",
                                "Método:",
                                "QUIMIOLUMINESCÊNCIA",
                                "Material:",
                                "URINA (JATO MÉDIO)",
                                "URINÁLISE",
                                "EXAME FÍSICO-QUÍMICO",
                                "DENSIDADE",
                                "1,020",
                                "BIOQUÍMICA",
                                "GLICOSE EM JEJUM",
                                "94",
                                "Resultado Anterior:",
                                "PERFIL LIPÍDICO",
                                "TRIGLICERÍDEOS",
                                "155*",
                                "abaixo de 160",
                                "HEMATOLOGIA",
                                "ERITROGRAMA",
                                "HEMÁCIAS",
                                "4,62",
                                "LEUCOGRAMA",
                                "NEUTRÓFILOS",
                                "45%",
                                "3150"}),
              "");
    // The restricted exam is never printed; the pick-up receipt stays hidden.
    EXPECT_EQ(t.find("ANTI-HIV"), std::string::npos);
    EXPECT_EQ(t.find("REAGENTE"), std::string::npos);
    EXPECT_EQ(t.find("COMPROVANTE PARA RETIRADA"), std::string::npos);
    // The responsible professional's signature image on every page.
    EXPECT_EQ(l.imagens(), info.paginas);

    // No two words overlap: multi-line reference values push the next row down.
    const auto cs = caixas(l.pdf);
    for (size_t i = 0; i < cs.size(); ++i)
        for (size_t j = i + 1; j < cs.size(); ++j) {
            const Caixa &a = cs[i], &b = cs[j];
            if (a.pagina != b.pagina) continue;
            const double dx = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
            const double dy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
            EXPECT_FALSE(dx > 0.5 && dy > 0.5) << a.texto << " / " << b.texto << " page " << a.pagina;
        }
}

TEST(LaudoLaboratorio, RecemNascidoAssinaturaJpegEBancoDeAnexosFalhando) {
    Laudo l;
    // A newborn's request: the mother's name after "RN DE", 0 days.
    ASSERT_TRUE(l.imprime("20000006310"));
    std::string t = texto_pdf(l.pdf);
    EXPECT_EQ(fora_de_ordem(t, {"RN DE ANA BEATRIZ GONÇALVES ARAÚJO", "0 dias"}), "");
    EXPECT_EQ(t.find("Resultado Anterior"), std::string::npos);

    // HELENA's request is signed by professional 2, whose signature is a JPEG.
    ASSERT_TRUE(l.imprime("20000007001"));
    t = texto_pdf(l.pdf);
    EXPECT_EQ(fora_de_ordem(t, {"HELENA MARQUES DUARTE", "Dr. Roberto Alves Pereira"}), "");
    EXPECT_EQ(l.imagens(), 1);
    EXPECT_NE(teste::roda("pdfimages -list " + teste::aspas(l.pdf)).find("jpeg"), std::string::npos);

    // The attachment database out of reach: the report prints without the image.
    l.s.globais.CAM_FOTOS = (l.cache.caminho / "nao-existe.fdb").string();
    l.s.dm->conexaoFotos.release();
    ASSERT_TRUE(l.imprime("20000007001"));
    EXPECT_NE(texto_pdf(l.pdf).find("Dr. Roberto Alves Pereira"), std::string::npos);
    EXPECT_EQ(l.imagens(), 0);
}

TEST(LaudoLaboratorio, LayoutGuardadoSemElementosAindaImprime) {
    Laudo l;
    // The installation's "EXRESUL": the built-in design without previous results, the pick-up
    // receipt, the line under the result and the signature image.
    TppReport r;
    r.load_template_text(TdmPlanilha::DesenhoPadrao());
    for (auto& b : r.Bands)
        std::erase_if(b->Components, [](auto& c) {
            return c->Name == "ppResultAnt" || c->Name == "ppLinha_Resultado" || c->Name == "ppRegComprovante" ||
                   c->Name == "ppRegResponsavel";
        });
    r.Description = "LAUDO SEM ASSINATURA";
    Params p;
    p.set("LAYOUT", r.template_text());
    teste::executa(*l.db,
                   "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO, LAYOUT) "
                   "VALUES ('LAB1', 'LAUDO', 'EXRESUL', 'S', :LAYOUT)",
                   p);
    ASSERT_TRUE(l.imprime("20000006300"));
    const std::string t = texto_pdf(l.pdf);
    EXPECT_EQ(fora_de_ordem(t, {"GLICOSE EM JEJUM", "94", "TRIGLICERÍDEOS", "155*"}), "");
    EXPECT_EQ(t.find("Resultado Anterior"), std::string::npos);
    EXPECT_EQ(t.find("Dra. Marina Costa Lima"), std::string::npos);
    EXPECT_EQ(l.imagens(), 0);
}

// Every page carries results: the hidden pick-up receipt takes no room at the end, so no report
// ends on a page of header and footer only. A subgroup kept together moves whole to the next
// page, measured as it prints (its exams' headers and footers, reference values of several
// lines): the glucose and the glycated haemoglobin of GLICEMIA stay on one page.
TEST(LaudoLaboratorio, SemPaginaSoDeCabecalhoESubgrupoInteiroNumaPagina) {
    Laudo l;
    for (const std::string nr : {"20000006185", "20000006310", "20000006300"}) {
        SCOPED_TRACE(nr);
        ASSERT_TRUE(l.imprime(nr));
        const auto ps = paginas(texto_pdf(l.pdf));
        ASSERT_EQ(static_cast<int>(ps.size()), teste::info_pdf(l.pdf).paginas);
        for (size_t i = 0; i < ps.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const size_t ini = ps[i].find("VALORES NORMAIS"), fim = ps[i].find("ONDARIA, ");
            ASSERT_NE(ini, std::string::npos);
            ASSERT_NE(fim, std::string::npos);
            const std::string corpo = ps[i].substr(ini + 15, fim > ini + 15 ? fim - ini - 15 : 0);
            EXPECT_NE(corpo.find_first_not_of(" \n"), std::string::npos) << ps[i];
        }
        if (nr == "20000006310") {
            // The newborn: only the hemoglobin range of its days of life.
            const std::string t = texto_pdf(l.pdf);
            EXPECT_TRUE(std::regex_search(t, std::regex(R"(14,5 a 22,5\s+g/dL)"))) << t;
            EXPECT_EQ(t.find("12,0 a 15,5"), std::string::npos) << t;
        }
        if (nr != "20000006300") continue;
        // Readable lines: a unit never broken over two lines nor repeated after a reference that
        // carries it, the method apart from its label, the urinalysis results under their names.
        const std::string t = texto_pdf(l.pdf);
        EXPECT_TRUE(std::regex_search(t, std::regex(R"(12,0 a 15,5\s+g/dL)"))) << t;
        EXPECT_EQ(t.find("g/\n"), std::string::npos) << t;
        EXPECT_EQ(t.find("% %"), std::string::npos) << t;
        EXPECT_EQ(t.find("g/dL g/dL"), std::string::npos) << t;
        EXPECT_TRUE(std::regex_search(t, std::regex("Método: +QUIMIOLUMINESCÊNCIA"))) << t;
        EXPECT_EQ(t.find("Resultado.........."), std::string::npos);
        EXPECT_EQ(fora_de_ordem(t, {"DENSIDADE", "PH", "PROTEÍNAS", "GLICOSE NA URINA", "LEUCÓCITOS NA URINA"}), "");
        int glicose = -1, glicada = -1;
        for (size_t i = 0; i < ps.size(); ++i) {
            if (ps[i].find("GLICOSE EM JEJUM") != std::string::npos) glicose = static_cast<int>(i);
            if (ps[i].find("HEMOGLOBINA GLICADA") != std::string::npos) glicada = static_cast<int>(i);
        }
        EXPECT_GE(glicose, 0);
        EXPECT_EQ(glicose, glicada);
    }
}

}  // namespace
}  // namespace ondaria
