// The band report engine: layout rules checked on the rendered PDFs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "reports/relatorio.hpp"
#include "tests/reports/pdf_teste.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;
using teste::acha;
using teste::fora_de_ordem;
using teste::info_pdf;
using teste::palavras_pdf;
using teste::texto_pdf;

// 72 points per inch divided by 25.4 mm per inch: 1 mm is about 2.835 pt. It turns design
// millimetres into the PDF's point coordinates.
constexpr double kPt = 72.0 / 25.4;

// A list report over an in-memory dataset of items.
struct Lista {
    TUniClientDataSet ds{"cdsItens"};
    TppDBPipeline pipe{"ppItens", "Itens", &ds};
    TppReport rel{"ppLista"};
    teste::PastaTeste pasta;

    // The memo field feeds the stretch tests and the blob feeds the image test.
    Lista() {
        ds.create_dataset({{"GRUPO", FieldType::String, 10},
                           {"NOME", FieldType::String, 60},
                           {"VALOR", FieldType::Float},
                           {"DATA", FieldType::Date},
                           {"OBS", FieldType::Memo},
                           {"FOTO", FieldType::Blob}});
        rel.add_pipeline(pipe);
        rel.DataPipeline = "Itens";
    }
    // Every row gets the same fixed date, which the format test expects to see printed. obs and
    // foto are written only when given, so "semFoto" keeps an empty blob.
    void linha(const std::string& grupo, const std::string& nome, double valor = 0, const std::string& obs = {},
               const std::string& foto = {}) {
        ds.append();
        ds["GRUPO"].set_value(grupo);
        ds["NOME"].set_value(nome);
        ds["VALOR"].set_value(valor);
        ds["DATA"].set_value(Date{2024, 3, 5});
        if (!obs.empty()) ds["OBS"].set_value(obs);
        if (!foto.empty()) ds["FOTO"].set_value(foto);
        ds.post();
    }
    fs::path imprime(const std::string& nome = "lista") {
        fs::path p = pasta.caminho / (nome + ".pdf");
        print_to_pdf(rel, p);
        EXPECT_TRUE(teste::estrutura_ok(p)) << p;
        return p;
    }
};

// Adds a data-bound text 4.2 mm tall. The width defaults to 40 mm, and memos and narrow columns
// pass their own.
TppComponent& campo(TppBand& b, const std::string& nome, double left, double top, const std::string& field,
                    double width = 40) {
    auto& c = b.add("TppDBText", nome);
    c.Left = left, c.Top = top, c.Width = width, c.Height = 4.2;
    c.DataPipeline = "Itens";
    c.DataField = field;
    return c;
}

// Adds a 60 mm label with a fixed caption and no pipeline.
TppComponent& rotulo(TppBand& b, const std::string& nome, double left, double top, const std::string& texto) {
    auto& c = b.add("TppLabel", nome);
    c.Left = left, c.Top = top, c.Width = 60, c.Height = 4.2;
    c.Caption = texto;
    return c;
}

// Strips whitespace and form feeds, so a report with no text compares equal to "" however many
// breaks or blank lines the extracted text holds.
std::string apara_tudo(std::string s) {
    std::erase_if(s, [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\f'; });
    return s;
}

// Even the header label must not print when there is no data to drive the report.
TEST(MotorRelatorio, SemDadosDaUmaPaginaEmBranco) {
    enum class Caso { Vazio, Fechado, SemPipeline };
    for (Caso caso : {Caso::Vazio, Caso::Fechado, Caso::SemPipeline}) {
        Lista l;
        rotulo(l.rel.ensure_band(TppBandType::Header, "ppHeaderBand1", 10), "lblTitulo", 0, 0, "CABECALHO");
        campo(l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 6), "txtNome", 0, 0, "NOME");
        // Vazio leaves the dataset open with no rows. Fechado closes it. SemPipeline clears the
        // master pipeline's name.
        if (caso == Caso::Fechado) l.ds.close();
        if (caso == Caso::SemPipeline) l.rel.DataPipeline.clear();
        fs::path p = l.imprime();
        EXPECT_EQ(info_pdf(p).paginas, 1) << static_cast<int>(caso);
        EXPECT_EQ(apara_tudo(texto_pdf(p)), "") << static_cast<int>(caso);
    }
}

TEST(MotorRelatorio, MemoQueCresceEmpurraOQueVemAbaixo) {
    Lista l;
    auto& d = l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 12);
    // The memo sits at the left and the name to its right, so a growing memo never overlaps the
    // name.
    campo(d, "txtNome", 80, 1, "NOME", 30);
    auto& memo = campo(d, "memObs", 10, 1, "OBS", 60);
    memo.Class = "TppDBMemo";
    memo.Stretch = true;
    // FIM sits at top 6, 5 mm below the memo's top inside the 12 mm band, so it must move down
    // when the memo stretches.
    rotulo(d, "lblFim", 10, 6, "FIM");
    l.linha("G", "R1", 0, "curta");
    l.linha("G", "R2", 0, "linha1\nlinha2\nlinha3\nlinha4\nlinha5\nlinha6");
    l.linha("G", "R3", 0, "curta");
    auto ps = palavras_pdf(l.imprime());
    std::vector<const teste::Palavra*> fins;
    for (auto& p : ps)
        if (p.texto == "FIM") fins.push_back(&p);
    // There must be one FIM per row.
    ASSERT_EQ(fins.size(), 3u);
    const auto *r1 = acha(ps, "R1"), *r2 = acha(ps, "R2"), *r3 = acha(ps, "R3"), *l6 = acha(ps, "linha6");
    ASSERT_TRUE(r1 && r2 && r3 && l6);
    const double projeto = 5 * kPt;  // the label sits 5 mm below the memo's top
    EXPECT_NEAR(fins[0]->y - r1->y, projeto, 1.5);
    EXPECT_GT(fins[1]->y, l6->y + 5);                  // below the memo's last line
    // Six lines is five more than the one line of "curta".
    EXPECT_GT(fins[1]->y - r2->y, projeto + 5 * 9.0);  // five more lines of at least 9 pt
    EXPECT_NEAR(fins[2]->y - r3->y, projeto, 1.5);     // the band after it is back to normal
    // The extra gap from R2 to R3, compared with R1 to R2, must equal how far FIM was pushed past
    // its design offset, so the band grew by exactly the memo's growth.
    EXPECT_NEAR((r3->y - r2->y) - (r2->y - r1->y), (fins[1]->y - r2->y) - projeto, 1.5);
}

TEST(MotorRelatorio, GruposComNovaPaginaEManterJunto) {
    struct Caso {
        bool nova_pagina, manter_junto;
        int paginas, pag_a, pag_b, pag_c;
    };
    // Page body 80 mm; groups take 40 (GA), 48 (GB) and 24 mm (GC).
    const Caso casos[] = {
        {true, false, 3, 1, 2, 3},
        {false, true, 2, 1, 2, 2},
        {false, false, 2, 1, 1, 2},
    };
    // Each group takes 40 mm (GA: 8 header + 3×8 rows + 8 footer), 48 mm (GB) or 24 mm (GC). With
    // KeepTogether, GB cannot fit in the 40 mm left after GA, so it goes to page 2, and GC fits
    // after it (48 + 24 = 72 ≤ 80). Without options, GB starts on page 1 and GC lands on page 2.
    for (auto& c : casos) {
        SCOPED_TRACE(testing::Message() << "nova_pagina=" << c.nova_pagina << " manter_junto=" << c.manter_junto);
        Lista l;
        l.rel.PrinterSetup.PaperName = "Custom";
        l.rel.PrinterSetup.PaperWidth = 100, l.rel.PrinterSetup.PaperHeight = 90;
        l.rel.PrinterSetup.MarginTop = l.rel.PrinterSetup.MarginBottom = 5;
        auto& g = l.rel.add_group("ppGroup1", "GRUPO");
        g.NewPage = c.nova_pagina;
        g.KeepTogether = c.manter_junto;
        g.Header = std::make_unique<TppBand>();
        g.Header->Type = TppBandType::GroupHeader, g.Header->Name = "ppGroupHeaderBand1", g.Header->Height = 8;
        rotulo(*g.Header, "lblGrupo", 0, 1, "Grupo");
        campo(*g.Header, "txtGrupo", 20, 1, "GRUPO");
        g.Footer = std::make_unique<TppBand>();
        g.Footer->Type = TppBandType::GroupFooter, g.Footer->Name = "ppGroupFooterBand1", g.Footer->Height = 8;
        rotulo(*g.Footer, "lblTotal", 0, 1, "");
        campo(l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 8), "txtNome", 5, 1, "NOME");
        int conta = 0;
        // The header resets the count and each detail row adds one. When the footer prints, GRUPO
        // still reads the group's last row, which gives "Total GA: 3".
        l.rel.Events.before_print("ppGroupHeaderBand1", [&](TppBand&) { conta = 0; });
        l.rel.Events.before_print("ppDetailBand1", [&](TppBand&) { ++conta; });
        l.rel.Events.before_print("ppGroupFooterBand1", [&](TppBand&) {
            l.rel.find_component("lblTotal")->Caption =
                "Total " + l.ds["GRUPO"].as_string() + ": " + std::to_string(conta);
        });
        for (auto n : {"A1", "A2", "A3"}) l.linha("GA", n);
        for (auto n : {"B1", "B2", "B3", "B4"}) l.linha("GB", n);
        l.linha("GC", "C1");
        fs::path p = l.imprime();
        EXPECT_EQ(info_pdf(p).paginas, c.paginas);
        auto ps = palavras_pdf(p);
        ASSERT_TRUE(acha(ps, "GA") && acha(ps, "GB") && acha(ps, "GC"));
        EXPECT_EQ(acha(ps, "GA")->pagina, c.pag_a);
        EXPECT_EQ(acha(ps, "GB")->pagina, c.pag_b);
        EXPECT_EQ(acha(ps, "GC")->pagina, c.pag_c);
        // The texts must appear in this order, each footer after its own group's rows.
        EXPECT_EQ(fora_de_ordem(texto_pdf(p), {"GA", "A1", "A3", "Total GA: 3", "GB", "B4", "Total GB: 4", "GC", "C1",
                                               "Total GC: 1"}),
                  "");
    }
}

TEST(MotorRelatorio, PaginaNDeMDataDeImpressaoEFormatos) {
    Lista l;
    auto& cab = l.rel.ensure_band(TppBandType::Header, "ppHeaderBand1", 10);
    auto& titulo = rotulo(cab, "lblTitulo", 0, 0, "Relatório de itens");
    // This printer font name must reach the PDF as Liberation Serif, which the pdffonts check
    // below looks for.
    titulo.Font.Name = "Roman 20cpi";
    auto& data = cab.add("TppSystemVariable", "sysData");
    // PrintDate prints today's date, compared below with format_date(Date::today()).
    data.Left = 150, data.Width = 40, data.Height = 4.2, data.VarType = TppVarType::PrintDate;
    auto& rod = l.rel.ensure_band(TppBandType::Footer, "ppFooterBand1", 8);
    auto& pag = rod.add("TppSystemVariable", "sysPagina");
    // PageSetDesc prints "Página N de M", so the total page count must be known when page 1's
    // footer prints.
    pag.Left = 150, pag.Width = 40, pag.Height = 4.2, pag.VarType = TppVarType::PageSetDesc;
    pag.TextAlignment = TppAlign::Right;
    auto& d = l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 5);
    campo(d, "txtNome", 0, 0, "NOME");
    // 1234.5 prints as "1.234,50", and Item150's 1234.5 + 149 = 1383.5 prints as "1.383,50", with
    // a dot grouping thousands and a comma for decimals.
    campo(d, "txtValor", 60, 0, "VALOR").DisplayFormat = "#,##0.00";
    campo(d, "txtData", 100, 0, "DATA");
    // 150 rows of 5 mm are expected to fill exactly three pages on the default paper.
    for (int i = 0; i < 150; ++i) l.linha("G", "Item" + std::to_string(i + 1), 1234.5 + i);
    fs::path p = l.imprime();
    ASSERT_EQ(info_pdf(p).paginas, 3);
    const std::string hoje = format_date(Date::today());
    EXPECT_EQ(fora_de_ordem(texto_pdf(p), {"Relatório de itens", hoje, "Item1", "1.234,50", "05/03/2024",
                                           "Página 1 de 3", "Página 2 de 3", "Item150", "1.383,50", "Página 3 de 3"}),
              "");
    std::string fontes = teste::roda("pdffonts " + teste::aspas(p));
    // DejaVuSansMono is expected for the texts that set no font of their own.
    EXPECT_NE(fontes.find("DejaVuSansMono"), std::string::npos) << fontes;
    EXPECT_NE(fontes.find("LiberationSerif"), std::string::npos) << fontes;
}

TEST(MotorRelatorio, PapelPorNomeOrientacaoEPersonalizado) {
    struct Caso {
        std::string papel;
        bool paisagem;
        double largura, altura;  // points
    };
    const Caso casos[] = {
        {"A4", false, 595.28, 841.89},
        {"Letter", false, 612, 792},
        {"A4", true, 841.89, 595.28},
        {"Custom", false, 100 * kPt, 190 * kPt},
    };
    for (auto& c : casos) {
        Lista l;
        // The custom size is set before the name, so the named cases show the name overriding
        // width and height, while "Custom" keeps 100 by 190 mm.
        l.rel.PrinterSetup.PaperWidth = 100, l.rel.PrinterSetup.PaperHeight = 190;
        l.rel.PrinterSetup.set_paper_name(c.papel);
        // A4 in landscape swaps the portrait width and height.
        l.rel.PrinterSetup.Landscape = c.paisagem;
        campo(l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 6), "txtNome", 0, 0, "NOME");
        l.linha("G", "X");
        auto i = info_pdf(l.imprime());
        EXPECT_NEAR(i.largura, c.largura, 0.5) << c.papel;
        EXPECT_NEAR(i.altura, c.altura, 0.5) << c.papel;
    }
}

// Handlers live on the report by component name, so a design saved and loaded again, or edited
// elsewhere, still runs them.
TEST(MotorRelatorio, ModeloIdaEVoltaMantemOsEventosPorNome) {
    Lista l;
    auto& d = l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 6);
    campo(d, "txtNome", 0, 0, "NOME");
    auto& var = d.add("TppVariable", "varSoma");
    // The display format is "0.00" but "1,00" is expected, so the decimal separator is a comma.
    var.Left = 50, var.Width = 20, var.Height = 4.2, var.DisplayFormat = "0.00";
    auto& aviso = rotulo(d, "lblAviso", 80, 0, "aviso");
    auto& reg = d.add("TppRegion", "rgnExtra");
    reg.Left = 130, reg.Width = 40, reg.Height = 5, reg.Border = true;
    reg.Children.push_back(std::make_unique<TppComponent>("TppLabel", "lblExtra"));
    reg.Children.back()->Caption = "Extra", reg.Children.back()->Width = 30, reg.Children.back()->Height = 4;
    auto& linha = l.rel.ensure_band(TppBandType::Summary, "ppSummaryBand1", 6).add("TppLine", "linFim");
    linha.Width = 100, linha.PenStyle = TppPenStyle::Dot;
    (void)aviso;
    l.rel.Events.on_get_text("txtNome", [](TppComponent&, std::string& t) { t = "ITEM-" + t; });
    // v holds the previous total. Rows um (1), dois (2) and tres (3) give 1,00, 3,00 and 6,00, so
    // the hidden "oculto" row's 100 is never added.
    l.rel.Events.on_calc("varSoma", [&](TppComponent&, Value& v) { v = v.as_double() + l.ds["VALOR"].as_double(); });
    l.rel.Events.on_print("lblAviso", [](TppComponent& c) {
        c.Font.Bold = true;
        c.Caption = "AVISO";
    });
    // The region shows only where VALOR is at most 2, that is on "um" and "dois" and never on
    // "tres".
    l.rel.Events.on_print("rgnExtra", [&](TppComponent& c) { c.Visible = l.ds["VALOR"].as_double() <= 2; });
    // The handler runs for every row, so rows other than "dois" go back to 6 mm.
    l.rel.Events.before_print("ppDetailBand1", [&](TppBand& b) {
        b.Visible = l.ds["NOME"].as_string() != "oculto";
        b.Height = l.ds["NOME"].as_string() == "dois" ? 12 : 6;
    });
    l.linha("G", "um", 1);
    l.linha("G", "oculto", 100);
    l.linha("G", "dois", 2);
    l.linha("G", "tres", 3);

    // Through a file and back, then edited elsewhere (a component moved).
    const std::string original = l.rel.template_text();
    fs::path arq = l.pasta.caminho / "lista.json";
    l.rel.save_template_file(arq);
    l.rel.clear_design();
    l.rel.load_template_file(arq);
    // Saving to a file and loading back must reproduce the template text exactly.
    EXPECT_EQ(l.rel.template_text(), original);
    auto j = nlohmann::json::parse(original);
    // Moves lblAviso from 80 to 75 in the first saved band's components, so the second load brings
    // a design this report object never produced.
    for (auto& c : j["report"]["bands"][0]["components"])
        if (c["name"] == "lblAviso") c["left"] = 75;
    l.rel.clear_design();
    // The handlers were registered before both clear_design calls and loads, and must still fire
    // because they are bound by component name.
    l.rel.load_template_text(j.dump());

    fs::path p = l.imprime();
    const std::string t = texto_pdf(p);
    EXPECT_EQ(fora_de_ordem(
                  t, {"ITEM-um", "1,00", "AVISO", "Extra", "ITEM-dois", "3,00", "Extra", "ITEM-tres", "6,00", "AVISO"}),
              "")
        << t;
    EXPECT_EQ(t.find("oculto"), std::string::npos);
    EXPECT_EQ(t.find("Extra", t.find("ITEM-tres")), std::string::npos);
    std::string fontes = teste::roda("pdffonts " + teste::aspas(p));
    EXPECT_NE(fontes.find("DejaVuSansMono-Bold"), std::string::npos) << fontes;
    auto ps = palavras_pdf(p);
    auto *um = acha(ps, "ITEM-um"), *dois = acha(ps, "ITEM-dois"), *tres = acha(ps, "ITEM-tres");
    ASSERT_TRUE(um && dois && tres);
    // The hidden row takes no space: dois lies just 6 mm below um.
    EXPECT_NEAR(dois->y - um->y, 6 * kPt, 0.5);
    EXPECT_NEAR(tres->y - dois->y, 12 * kPt, 0.5);  // the band's height, as the handler set it
}

// A template of one detail band holding the components given (JSON objects, comma-separated).
std::string modelo_de(const std::string& componentes) {
    // A minimal valid header (format and version) around one detail band 5 mm tall.
    return R"({"format":"ondaria-report-template","version":1,"report":{"bands":[{"type":"detail","height":5,)"
           R"("components":[)" +
           componentes + "]}]}}";
}

// A label inside n regions, each inside the next.
std::string regioes(int n) {
    std::string s;
    // Each region opens an object and its children array, and a matching "]}" closes it.
    // regioes(2) is a region holding a region holding the label.
    for (int i = 0; i < n; ++i) s += R"({"class":"TppRegion","name":"r","left":0,"top":0,"children":[)";
    s += R"({"class":"TppLabel","name":"l","left":0,"top":0})";
    for (int i = 0; i < n; ++i) s += "]}";
    return s;
}

std::string rotulos(int n) {
    std::string s;
    // A comma goes before every label but the first; rotulos(3) gives three objects separated by
    // two commas.
    for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"({"class":"TppLabel","name":"l","left":0,"top":0})";
    return s;
}

TEST(MotorRelatorio, ModeloInvalidoNaoMudaODesenho) {
    // regioes(17) nests only about 40 JSON levels: five down to the components array, two per
    // region, and one for the label. That is under the 100-level limit, so the nesting rule
    // rejects it instead.
    const std::pair<std::string, const char*> casos[] = {
        {"nao e json", "not JSON"},
        {R"({"format":"outro","version":1,"report":{}})", "not a report template"},
        {R"({"format":"ondaria-report-template","version":99,"report":{}})", "version 99"},
        {R"({"format":"ondaria-report-template","version":1,"report":{"bands":[{"type":"rodape","height":1}]}})",
         "unknown band type"},
        {R"({"format":"ondaria-report-template","version":1,"report":{"page":{"margins":[1,2]}}})", "four values"},
        // Values of another type or beyond an int: the reader's own error, never another exception
        // (the layout manager catches this one) nor a conversion out of range.
        {R"({"format":5,"version":1,"report":{}})", "not a report template"},
        {R"({"format":"ondaria-report-template","version":"1","report":{}})", "bad number \"version\""},
        {R"({"format":"ondaria-report-template","version":1e300,"report":{}})", "bad number \"version\""},
        {R"({"format":"ondaria-report-template","version":1,"report":{"bands":[{"type":"detail","height":1,)"
         R"("components":[{"class":"TppSubReport","name":"s","left":0,"top":0,"columns":-1e300,"report":{}}]}]}})",
         "bad number \"columns\""},
        {R"({"format":"ondaria-report-template","version":1,"report":{"bands":[{"type":"detail","height":1,)"
         R"("components":[{"class":"TppShape","name":"s","left":0,"top":0,"fill":"#GGGGGG"}]}]}})",
         "bad colour"},
        {R"({"format":"ondaria-report-template","version":1,"report":{"bands":[{"type":"detail","height":1,)"
         R"("components":[{"class":"TppLabel","name":"l","left":0,"top":0,"font":{"color":"#-00001"}}]}]}})",
         "bad colour"},
        // Templates that would exhaust the stack of the steps after reading (the first one is the
        // shape of a 4 KB archive that unpacks to 19 MB).
        {modelo_de(regioes(300000)), "more than 100 levels"},
        {modelo_de(regioes(17)), "nested more than 16 deep"},
        {modelo_de(rotulos(5001)), "more than 5000 components"},
        {R"({"format":"ondaria-report-template","version":1,"report":{},"x":)" + std::string(200, '[') +
             std::string(200, ']') + "}",
         "more than 100 levels"},
    };
    // Each case runs on a fresh report with one detail band. The load must throw TemplateError
    // containing the expected fragment and leave the band list as it was.
    for (auto& [texto, erro] : casos) {
        TppReport rel("ppX");
        rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 5);
        try {
            rel.load_template_text(texto);
            // Reached only when the load accepted the text.
            ADD_FAILURE() << "accepted: " << texto.substr(0, 200);
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(erro), std::string::npos) << e.what();
        }
        EXPECT_EQ(rel.Bands.size(), 1u);
    }
    // Up to the bounds a template loads, and saves and loads again as it was.
    for (const std::string& texto : {modelo_de(regioes(16)), modelo_de(rotulos(5000))}) {
        TppReport rel("ppX");
        ASSERT_NO_THROW(rel.load_template_text(texto));
        TppReport de_novo("ppX");
        // The text saved from the loaded design must load again and save identically.
        ASSERT_NO_THROW(de_novo.load_template_text(rel.template_text()));
        EXPECT_EQ(de_novo.template_text(), rel.template_text());
    }
}

// Texts reach the PDF in the order the bands draw them whatever their fonts (copying a text and
// screen readers follow that order), print after print; while the report prints, its handlers
// find components by name in any case.
TEST(MotorRelatorio, TextosNaOrdemDoDesenhoDeUmaImpressaoAOutra) {
    Lista l;
    auto& d = l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 6);
    rotulo(d, "lblResultado", 0, 0, "Resultado:");
    campo(d, "txtNome", 30, 0, "NOME", 40).Font.Bold = true;
    auto& unidade = rotulo(d, "lblUnidade", 75, 0, "mg/dL");
    auto& memo = campo(d, "memObs", 110, 0, "OBS", 60);  // drawn through pango
    memo.Class = "TppDBMemo";
    std::vector<TppComponent*> achados;
    // The upper-case lookup tests that names are found regardless of case. Two rows over two
    // prints give four calls.
    l.rel.Events.before_print("ppDetailBand1",
                              [&](TppBand&) { achados.push_back(l.rel.find_component("LBLUNIDADE")); });
    l.linha("G", "GLICOSE", 0, "em jejum");
    l.linha("G", "UREIA", 0, "sem jejum");
    // The report is printed twice into separate files, so the order must hold on the second print
    // as well as the first.
    for (int i = 0; i < 2; ++i) {
        const std::string texto =
            teste::roda("pdftotext -raw " + teste::aspas(l.imprime("ordem" + std::to_string(i))) + " -");
        EXPECT_EQ(fora_de_ordem(texto, {"Resultado:", "GLICOSE", "mg/dL", "em jejum", "Resultado:", "UREIA", "mg/dL",
                                        "sem jejum"}),
                  "")
            << texto;
    }
    ASSERT_EQ(achados.size(), 4u);
    for (auto* a : achados) EXPECT_EQ(a, &unidade);
    EXPECT_EQ(l.rel.find_component("lblunidade"), &unidade);  // and after the print
}

// Measured texts are kept between prints: the same text in a narrower memo still takes its own
// lines.
TEST(MotorRelatorio, MesmoTextoEmLargurasDiferentesDeUmaImpressaoAOutra) {
    const std::string obs = "uma observacao longa que ocupa varias linhas numa coluna estreita";
    double altura[2] = {};
    // The same text is given a wide memo of 150 mm, then a narrow one of 25 mm.
    const double larguras[2] = {150, 25};
    for (int i = 0; i < 2; ++i) {
        Lista l;
        auto& d = l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 10);
        auto& memo = campo(d, "memObs", 10, 0, "OBS", larguras[i]);
        memo.Class = "TppDBMemo";
        memo.Stretch = true;
        rotulo(d, "lblFim", 10, 5, "FIM");
        l.linha("G", "R1", 0, obs);
        auto ps = palavras_pdf(l.imprime("largura" + std::to_string(i)));
        const auto *topo = acha(ps, "uma"), *fim = acha(ps, "FIM");
        ASSERT_TRUE(topo && fim) << i;
        // The distance from the memo's first word to FIM grows with the memo's line count.
        altura[i] = fim->y - topo->y;
    }
    EXPECT_GT(altura[1], altura[0] + 3 * 9.0);  // at least three more lines of 9 pt
}

TEST(MotorRelatorio, FontesDeImpressoraViramFontesInstaladas) {
    const std::pair<const char*, const char*> casos[] = {
        {"Draft 10cpi", "DejaVu Sans Mono"}, {"Draft 20cpi", "Liberation Mono"}, {"Draft 15cpi", "DejaVu Sans Mono"},
        {"Roman 20cpi", "Liberation Serif"}, {"Arial", "Liberation Sans"},       {"Courier New", "Liberation Mono"},
    };
    // Printer names by characters per inch map to monospace families, and other names map to
    // metric-compatible installed fonts.
    for (auto& [projeto, instalada] : casos) EXPECT_EQ(installed_font(projeto), instalada) << projeto;
}

TEST(MotorRelatorio, ImagensJpegEPngDeBlobs) {
    const std::string png = teste::de_base64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
    // An 8 x 8 baseline JPEG (libjpeg, quality 50).
    const std::string jpeg = teste::de_base64(
        "/9j/4AAQSkZJRgABAQAAAQABAAD/"
        "2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBk"
        "eFxlZ2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2P/"
        "wAARCAAIAAgD"
        "ASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAX/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFQEBAQAAAAAAAAAAAAAAAAAABAb/"
        "xAAUEQEA"
        "AAAAAAAAAAAAAAAAAAAA/9oADAMBAAIRAxEAPwCOACqH/9k=");
    Lista l;
    auto& cab = l.rel.ensure_band(TppBandType::Header, "ppHeaderBand1", 20);
    auto& logo = cab.add("TppImage", "imgLogo");
    // The header logo appears once, since the report is a single page.
    logo.Width = logo.Height = 15, logo.Picture = png;
    auto& d = l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 22);
    auto& foto = campo(d, "imgFoto", 0, 0, "FOTO");
    foto.Class = "TppDBImage", foto.Width = foto.Height = 20;
    campo(d, "txtNome", 30, 0, "NOME");
    l.linha("G", "comPng", 0, "", png);
    l.linha("G", "comJpeg", 0, "", jpeg);
    // No blob: no image is drawn, but the name still prints.
    l.linha("G", "semFoto");
    fs::path p = l.imprime();
    std::string lista = teste::roda("pdfimages -list " + teste::aspas(p));
    // Counts the image lines in the pdfimages list and the ones stored as JPEG. Three images are
    // expected with one JPEG, so the JPEG blob stays JPEG and the PNG does not.
    int imagens = 0, jpegs = 0;
    std::istringstream in(lista);
    for (std::string s; std::getline(in, s);) {
        if (s.find(" image ") == std::string::npos) continue;
        ++imagens;
        if (s.find("jpeg") != std::string::npos) ++jpegs;
    }
    EXPECT_EQ(imagens, 3) << lista;
    EXPECT_EQ(jpegs, 1) << lista;
    EXPECT_EQ(fora_de_ordem(texto_pdf(p), {"comPng", "comJpeg", "semFoto"}), "");
}

TEST(MotorRelatorio, SubRelatorioCorreEmColunasEPaginas) {
    Lista l;  // one master row
    l.rel.PrinterSetup.PaperName = "Custom";
    l.rel.PrinterSetup.PaperWidth = 200, l.rel.PrinterSetup.PaperHeight = 100;
    l.rel.PrinterSetup.MarginTop = l.rel.PrinterSetup.MarginBottom = 5;
    l.rel.PrinterSetup.MarginLeft = 10;
    campo(l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 10), "txtNome", 0, 0, "NOME");
    l.linha("G", "Mestre");

    TUniClientDataSet sub_ds("cdsSub");
    sub_ds.create_dataset({{"ITEM", FieldType::String, 10}});
    for (int i = 1; i <= 30; ++i) {
        sub_ds.append();
        sub_ds["ITEM"].set_value((i < 10 ? "S0" : "S") + std::to_string(i));
        sub_ds.post();
    }
    TppDBPipeline sub_pipe{"ppSub", "Sub", &sub_ds};
    l.rel.add_pipeline(sub_pipe);
    auto& resumo = l.rel.ensure_band(TppBandType::Summary, "ppSummaryBand1", 30);
    auto& s = resumo.add("TppSubReport", "ppSubReport1");
    // Three columns across the 180 mm sub-report width are 60 mm each, hence S09 sits 60 mm to the
    // right of S01.
    s.Top = 10, s.Width = 180, s.Height = 10, s.Columns = 3;
    s.SubReport = std::make_unique<TppReport>("ppSubItens");
    s.SubReport->DataPipeline = "Sub";
    auto& sd = s.SubReport->ensure_band(TppBandType::Detail, "ppSubDetail", 8);
    auto& it = sd.add("TppDBText", "txtItem");
    it.Width = 30, it.Height = 4.2, it.DataField = "ITEM";
    rotulo(resumo, "lblFimLista", 0, 22, "FimDaLista");

    // The design with its sub-report survives a template round trip.
    l.rel.load_template_text(l.rel.template_text());
    fs::path p = l.imprime();
    EXPECT_EQ(info_pdf(p).paginas, 2);
    auto ps = palavras_pdf(p);
    auto *s01 = acha(ps, "S01"), *s09 = acha(ps, "S09"), *s17 = acha(ps, "S17"), *s25 = acha(ps, "S25"),
         *s30 = acha(ps, "S30"), *fim = acha(ps, "FimDaLista");
    ASSERT_TRUE(s01 && s09 && s17 && s25 && s30 && fim);
    // Columns fill top to bottom. The test expects S01 to S08 in the first column, S09 and S17 to
    // start the next two, so 24 rows on page 1, and S25 back in the first column of page 2.
    EXPECT_EQ(s01->pagina, 1);
    EXPECT_EQ(s17->pagina, 1);
    EXPECT_NEAR(s09->x - s01->x, 60 * kPt, 1);
    EXPECT_NEAR(s17->x - s01->x, 120 * kPt, 1);
    EXPECT_NEAR(s09->y, s01->y, 0.5);
    EXPECT_EQ(s25->pagina, 2);
    EXPECT_NEAR(s25->x, s01->x, 0.5);
    // The summary label after the sub-report must come after its last row.
    EXPECT_EQ(fim->pagina, 2);
    EXPECT_GT(fim->y, s30->y);
}

// Left to right: the rows fill a line of columns, then the next line; a line that does not fit
// goes whole to the next page (a card of six cells per line, as the vaccination card prints).
TEST(MotorRelatorio, SubRelatorioDaEsquerdaParaADireitaEmLinhas) {
    Lista l;
    l.rel.PrinterSetup.PaperName = "Custom";
    l.rel.PrinterSetup.PaperWidth = 200, l.rel.PrinterSetup.PaperHeight = 100;
    l.rel.PrinterSetup.MarginTop = l.rel.PrinterSetup.MarginBottom = 5;
    l.rel.PrinterSetup.MarginLeft = 10;
    campo(l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 10), "txtNome", 0, 0, "NOME");
    l.linha("G", "Mestre");

    TUniClientDataSet sub_ds("cdsSub");
    sub_ds.create_dataset({{"ITEM", FieldType::String, 10}});
    for (int i = 1; i <= 26; ++i) {
        sub_ds.append();
        sub_ds["ITEM"].set_value((i < 10 ? "C0" : "C") + std::to_string(i));
        sub_ds.post();
    }
    TppDBPipeline sub_pipe{"ppSub", "Sub", &sub_ds};
    l.rel.add_pipeline(sub_pipe);
    auto& rodape = l.rel.ensure_band(TppBandType::Summary, "ppSummaryBand1", 30);
    auto& s = rodape.add("TppSubReport", "ppSubReport1");
    s.Top = 10, s.Width = 180, s.Height = 10, s.Columns = 6;
    s.ColumnTraversal = TppColumnTraversal::LeftToRight;
    s.SubReport = std::make_unique<TppReport>("ppSubCelulas");
    s.SubReport->DataPipeline = "Sub";
    auto& sd = s.SubReport->ensure_band(TppBandType::Detail, "ppSubDetail", 20);
    auto& it = sd.add("TppDBText", "txtItem");
    // A 25 mm text in each 30 mm cell (180 divided by 6).
    it.Width = 25, it.Height = 4.2, it.DataField = "ITEM";
    // The fifth row is hidden by its handler: the next one takes its place in the line.
    l.rel.Events.before_print("ppSubDetail", [&](TppBand& b) { b.Visible = sub_ds["ITEM"].as_string() != "C05"; });
    rotulo(rodape, "lblFim", 0, 22, "FimDasCelulas");

    // The traversal survives a template round trip.
    l.rel.load_template_text(l.rel.template_text());
    // The traversal is stored in the template as "leftToRight".
    ASSERT_NE(l.rel.template_text().find("leftToRight"), std::string::npos);
    fs::path p = l.imprime();
    // Lines of 20 mm from y = 25 mm: three fit above the bottom margin (95 mm), the fourth
    // and fifth go to the second page.
    EXPECT_EQ(info_pdf(p).paginas, 2);
    auto ps = palavras_pdf(p);
    auto *c01 = acha(ps, "C01"), *c02 = acha(ps, "C02"), *c07 = acha(ps, "C07"), *c08 = acha(ps, "C08"),
         *c19 = acha(ps, "C19"), *c20 = acha(ps, "C20"), *c26 = acha(ps, "C26"), *fim = acha(ps, "FimDasCelulas");
    ASSERT_TRUE(c01 && c02 && c07 && c08 && c19 && c20 && c26 && fim);
    // The hidden row prints nothing at all.
    EXPECT_EQ(acha(ps, "C05"), nullptr);
    EXPECT_NEAR(c02->x - c01->x, 30 * kPt, 1);
    EXPECT_NEAR(c02->y, c01->y, 0.5);
    EXPECT_NEAR(c07->x - c01->x, 5 * 30 * kPt, 1);  // C05 hidden: C07 closes the first line
    EXPECT_NEAR(c07->y, c01->y, 0.5);
    EXPECT_NEAR(c08->x, c01->x, 0.5);  // the second line
    EXPECT_NEAR(c08->y - c01->y, 20 * kPt, 1);
    // Page 1 holds three lines of six, 18 visible rows, C01 to C19 without C05. C20 opens page 2
    // in the first column, and the remaining seven rows take two lines.
    EXPECT_EQ(c19->pagina, 1);
    EXPECT_EQ(c20->pagina, 2);
    EXPECT_NEAR(c20->x, c01->x, 0.5);
    EXPECT_EQ(c26->pagina, 2);
    EXPECT_EQ(fim->pagina, 2);
    EXPECT_GT(fim->y, c26->y);
}

// The card's way of printing: one master row whose group footer holds a sub-report that runs
// over pages. The page header and footer printed while it runs still read the master row, as
// does a summary printed after it.
TEST(MotorRelatorio, CabecalhoDaPaginaFicaNoRegistroDoGrupoQueOSubRelatorioEstende) {
    Lista l;
    l.rel.PrinterSetup.PaperName = "Custom";
    l.rel.PrinterSetup.PaperWidth = 200, l.rel.PrinterSetup.PaperHeight = 100;
    l.rel.PrinterSetup.MarginTop = l.rel.PrinterSetup.MarginBottom = 5;
    campo(l.rel.ensure_band(TppBandType::Header, "ppHeaderBand1", 8), "txtPaciente", 0, 0, "NOME");
    campo(l.rel.ensure_band(TppBandType::Footer, "ppFooterBand1", 6), "txtRodape", 100, 0, "GRUPO");
    // A zero-height detail band means the master row prints nothing itself, only through the
    // header, footer, group footer and summary.
    l.rel.ensure_band(TppBandType::Detail, "ppDetailBand1", 0);
    campo(l.rel.ensure_band(TppBandType::Summary, "ppSummaryBand1", 6), "txtResumo", 0, 0, "NOME");
    l.linha("GRUPOUNICO", "PACIENTEMESTRE");

    TUniClientDataSet sub_ds("cdsSub");
    sub_ds.create_dataset({{"ITEM", FieldType::String, 10}});
    // 40 rows at six per line make seven lines of 20 mm, more than one 90 mm page body holds.
    for (int i = 1; i <= 40; ++i) {
        sub_ds.append();
        sub_ds["ITEM"].set_value("D" + std::to_string(i));
        sub_ds.post();
    }
    TppDBPipeline sub_pipe{"ppSub", "Sub", &sub_ds};
    l.rel.add_pipeline(sub_pipe);
    auto& g = l.rel.add_group("ppGroup1", "GRUPO");
    g.Footer = std::make_unique<TppBand>();
    g.Footer->Type = TppBandType::GroupFooter;
    g.Footer->Name = "ppGroupFooterBand1";
    g.Footer->Height = 12;
    auto& s = g.Footer->add("TppSubReport", "ppSubReport1");
    s.Top = 1, s.Width = 180, s.Height = 10, s.Columns = 6;
    s.ColumnTraversal = TppColumnTraversal::LeftToRight;
    s.SubReport = std::make_unique<TppReport>("ppSubDoses");
    s.SubReport->DataPipeline = "Sub";
    auto& it = s.SubReport->ensure_band(TppBandType::Detail, "ppSubDetail", 20).add("TppDBText", "txtItem");
    it.Width = 25, it.Height = 4.2, it.DataField = "ITEM";

    fs::path p = l.imprime();
    const std::string t = texto_pdf(p);
    // Splits the text at form feeds; paginas[i] holds page i+1.
    std::vector<std::string> paginas(1);
    for (char c : t) {
        if (c == '\f')
            paginas.emplace_back();
        else
            paginas.back() += c;
    }
    ASSERT_GE(info_pdf(p).paginas, 2);
    // Every page's header must show NOME and its footer GRUPO from the master row while the
    // sub-report moves through its own rows.
    for (int i = 0; i < info_pdf(p).paginas; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_NE(paginas[i].find("PACIENTEMESTRE"), std::string::npos) << paginas[i];
        EXPECT_NE(paginas[i].find("GRUPOUNICO"), std::string::npos) << paginas[i];
    }
    EXPECT_NE(paginas[info_pdf(p).paginas - 1].find("D40"), std::string::npos);
    // The summary after the group reads the master row too: the name twice on the last page.
    const std::string& ultima = paginas[info_pdf(p).paginas - 1];
    // find and rfind differ only when the name appears at least twice, once from the header and
    // once from the summary.
    EXPECT_NE(ultima.find("PACIENTEMESTRE"), ultima.rfind("PACIENTEMESTRE"));
}

}  // namespace
}  // namespace ondaria
