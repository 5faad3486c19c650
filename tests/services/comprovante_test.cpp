// The appointment receipt and the session's report object, on real embedded databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "base/registro.hpp"
#include "data/u_classe_caduni.hpp"
#include "data/u_mensagens.hpp"
#include "reports/ReportClass.hpp"
#include "services/u_dm_comprovante_agendamento.hpp"
#include "sessao/lancamento.hpp"
#include "tests/reports/pdf_teste.hpp"
#include "tests/support/banco_teste.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;
using teste::fora_de_ordem;
using teste::info_pdf;
using teste::texto_pdf;

struct Caixa : Mensageiro {
    std::vector<MensagemTraduzida> vistas;
    Mensageiro* anterior;
    Caixa() { anterior = define_mensageiro(this); }
    ~Caixa() override { define_mensageiro(anterior); }
    void mensagem(const std::string& texto, int tipo) override { vistas.push_back({texto, tipo}); }
    void notifica(const std::string&, int, int, bool, bool) override {}
};

// A session with one booked appointment, as the demonstration database has them.
struct Sessao {
    teste::SessaoTeste s;
    teste::PastaTeste cache;
    std::unique_ptr<fb::Attachment> att = s.bancos.abre_principal();
    TReportClass rel{cache.caminho.string(), *s.dm};
    std::vector<fs::path> entregues;

    Sessao() {
        for (const char* sql : {
                 "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'PREFEITURA MUNICIPAL DE ONDARIA')",
                 "INSERT INTO CADMUN (CD_MUNICIPIO, MUNICIPIO, UF) VALUES (4119905, 'ONDARIA', 'PR')",
                 "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA, LOGRADOURO, NUMERO, BAIRRO, CD_MUNICIPIO, TEL) "
                 "VALUES (1, 'UBS CENTRO', 'RUA DAS FLORES', '100', 'CENTRO', 4119905, '(42)3222-1000')",
                 "INSERT INTO CADSOCIAL (NMATRICULA, NOME, DATANASCIMENTO, NCARTAO, CD_MUNICIPIO) "
                 "VALUES (1234, 'MARIA DAS DORES SILVA', '1980-07-15', '700000000000005', 4119905)",
                 "INSERT INTO CADMEDICO (CD_MEDICO, NOME) VALUES ('0001', 'JOAO CARLOS PEREIRA')",
                 "INSERT INTO ESPECIALIDADES (CD_ESPEC, ESPECIFICACAO) VALUES ('001', 'CLÍNICA GERAL')",
                 "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, DATARETORNO, HORA, CD_MEDICO, CD_ESPEC, NMATRICULA) "
                 "VALUES (77, 1, '2027-03-05', '14:30:00', '0001', '001', 1234)",
             })
            teste::executa(*att, sql);
        rel.EntregaDocumento = [this](const fs::path& p, TppReport& r) {
            EXPECT_EQ(r.DeviceType, "Screen");
            entregues.push_back(p);
        };
    }
    // What the booking screen does before printing: the unit of the appointment into cdsUA.
    void carrega_unidade(int unidade) {
        auto& get = s.dm->cdsGet_Data;
        get.close();
        get.command_text = TCaduni::Get_SQL(2);
        get.params.clear();
        get.params.set("CD_UNIDADE", unidade);
        get.OpenSetDataTo(s.dm->cdsUA);
    }
    void grava_layout(const std::string& nome, const std::string& origem, const std::string& padrao,
                      const std::string& layout) {
        Params p;
        p.set("NOME", nome);
        p.set("ORIGEM", origem);
        p.set("FLG_PADRAO", padrao);
        p.set("LAYOUT", layout);
        teste::executa(*att,
                       "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO, LAYOUT) "
                       "VALUES (:NOME, 'COMPROVANTE', :ORIGEM, :FLG_PADRAO, :LAYOUT)",
                       p);
    }
};

const std::vector<std::string> kReciboPadrao = {"UBS CENTRO",
                                                "Paciente:",
                                                "1234",
                                                "MARIA DAS DORES SILVA",
                                                "Medico:",
                                                "0001",
                                                "JOAO CARLOS PEREIRA",
                                                "Consulta marcada para:",
                                                "Data:",
                                                "05/03/2027",
                                                "Hora:",
                                                "14:30",
                                                "Sala: ________",
                                                "____________________",
                                                "Funcionario",
                                                "UBS CENTRO",
                                                "RUA DAS FLORES,100"};

TEST(Comprovante, DesenhoEmbutidoOuLayoutPadraoGravado) {
    Sessao t;
    Caixa caixa;
    t.carrega_unidade(1);
    TdmiComprovante dmi(*t.s.dm, t.rel);
    dmi.CD_AGENDA = "77";

    // 1. No stored layout of the origin: the built-in 100 x 190 mm ticket, printed on A4.
    dmi.ImprimirConsulta();
    ASSERT_EQ(t.entregues.size(), 1u);
    fs::path p = t.entregues.back();
    EXPECT_TRUE(std::regex_match(p.filename().string(), std::regex(R"(Comprovante_agenda_consulta-\d{6}\.\d{3}\.pdf)")))
        << p;
    EXPECT_EQ(p.parent_path(), t.cache.caminho);
    EXPECT_TRUE(teste::estrutura_ok(p));
    auto info = info_pdf(p);
    EXPECT_EQ(info.paginas, 1);
    EXPECT_NEAR(info.largura, 595.28, 0.5);
    EXPECT_NEAR(info.altura, 841.89, 0.5);
    std::string texto = texto_pdf(p);
    EXPECT_EQ(fora_de_ordem(texto, kReciboPadrao), "") << texto;
    EXPECT_EQ(texto.find("Fone"), std::string::npos) << "the third footer line is hidden in the built-in design";
    EXPECT_FALSE(dmi.cdsAgeCon.active());
    EXPECT_TRUE(caixa.vistas.empty());

    // 2. A default layout of the origin takes precedence, with the same pipelines; the non-default
    //    one and other origins are ignored.
    TppReport editado;
    editado.load_template_text(dmi.CONSULTA_PADRAO);
    editado.find_component("lblcidade2")->Visible = true;
    auto& via = editado.band(TppBandType::Header)->add("TppLabel", "lblVia");
    via.Top = 0, via.Left = 40, via.Width = 40, via.Height = 3.5, via.Caption = "VIA DO PACIENTE";
    auto& uni = editado.band(TppBandType::Detail)->add("TppDBText", "txtUnidadeCab");
    uni.Top = 41, uni.Left = 40, uni.Width = 40, uni.Height = 4, uni.DataPipeline = "Cab", uni.DataField = "MUNICIPIO";
    editado.DataPipeline = "OutroPipeline";  // the report keeps its own main pipeline
    TppReport outro;
    outro.load_template_text(dmi.CONSULTA_PADRAO);
    outro.band(TppBandType::Header)->add("TppLabel", "lblOutro").Caption = "NAO PADRAO";
    t.grava_layout("AGE1", "AGECONS", "N", outro.template_text());
    t.grava_layout("AGE2", "AGECONS", "S", editado.template_text());
    t.grava_layout("LAB1", "EXRESUL", "S", outro.template_text());
    dmi.ImprimirConsulta();
    ASSERT_EQ(t.entregues.size(), 2u);
    texto = texto_pdf(t.entregues.back());
    EXPECT_EQ(fora_de_ordem(texto, {"VIA DO PACIENTE", "UBS CENTRO", "MARIA DAS DORES SILVA", "14:30", "ONDARIA",
                                    "RUA DAS FLORES,100", "CENTRO - ONDARIA - Fone (42)3222-1000"}),
              "")
        << texto;
    EXPECT_EQ(texto.find("NAO PADRAO"), std::string::npos);

    // 3. The stored layout goes away: the built-in design comes back from the module's copy.
    teste::executa(*t.att, "DELETE FROM RELATORIO WHERE NOME = 'AGE2'");
    dmi.ImprimirConsulta();
    ASSERT_EQ(t.entregues.size(), 3u);
    texto = texto_pdf(t.entregues.back());
    EXPECT_EQ(fora_de_ordem(texto, kReciboPadrao), "") << texto;
    EXPECT_EQ(texto.find("VIA DO PACIENTE"), std::string::npos);
    EXPECT_TRUE(caixa.vistas.empty());
}

// The built-in receipt carries a QR code a phone reads as the link to the appointments screen at
// the installation's public address; a stored layout without the image prints without it.
TEST(Comprovante, QRCodeLevaATelaDeAgenda) {
    Sessao t;
    Caixa caixa;
    t.carrega_unidade(1);
    define_endereco_publico("https://saude.ondaria.gov.br/portal");
    TdmiComprovante dmi(*t.s.dm, t.rel);
    dmi.CD_AGENDA = "77";
    dmi.ImprimirConsulta();
    ASSERT_EQ(t.entregues.size(), 1u);
    EXPECT_EQ(teste::qrcodes_pdf(t.entregues[0]),
              std::vector<std::string>{"https://saude.ondaria.gov.br/portal/?tela=AGENDA"});
    EXPECT_EQ(fora_de_ordem(texto_pdf(t.entregues[0]), kReciboPadrao), "");

    // Without a public address (a server on loopback) no code is printed: a phone could not open
    // it. The rest of the receipt is the same.
    define_endereco_publico("");
    dmi.ImprimirConsulta();
    ASSERT_EQ(t.entregues.size(), 2u);
    EXPECT_TRUE(teste::qrcodes_pdf(t.entregues[1]).empty());
    EXPECT_EQ(fora_de_ordem(texto_pdf(t.entregues[1]), kReciboPadrao), "");
    define_endereco_publico("https://saude.ondaria.gov.br/portal");

    TppReport sem_imagem;
    sem_imagem.load_template_text(dmi.CONSULTA_PADRAO);
    for (auto& b : sem_imagem.Bands) std::erase_if(b->Components, [](auto& c) { return c->Name == "imgQRCode"; });
    t.grava_layout("AGE1", "AGECONS", "S", sem_imagem.template_text());
    dmi.ImprimirConsulta();
    ASSERT_EQ(t.entregues.size(), 3u);
    EXPECT_TRUE(teste::qrcodes_pdf(t.entregues[2]).empty());
    EXPECT_TRUE(caixa.vistas.empty());
}

TEST(Comprovante, FalhasMostramUmaMensagem) {
    struct Caso {
        std::string cd_agenda, layout_padrao;
        bool pasta_existe;
        std::string mensagem;  // empty: the receipt prints
    };
    const Caso casos[] = {
        {"abc", "", true, "Impossível imprimir comprovante!"},
        {"77", "isto nao e um layout", true, ""},  // an unreadable stored layout: built-in design
        // The session folder is made when first written; one that cannot be made is an error.
        {"77", "", false, "Não foi possível gerar a impressão do documento!\r\rErro: "},
    };
    Sessao t;
    t.carrega_unidade(1);
    TdmiComprovante dmi(*t.s.dm, t.rel);
    for (auto& c : casos) {
        SCOPED_TRACE(c.cd_agenda + " / " + c.layout_padrao);
        Caixa caixa;
        teste::executa(*t.att, "DELETE FROM RELATORIO");
        if (!c.layout_padrao.empty()) t.grava_layout("AGE9", "AGECONS", "S", c.layout_padrao);
        std::string caminho = t.rel.Path;
        if (!c.pasta_existe) {
            std::ofstream(caminho + "um-arquivo") << "x";
            t.rel.Path = caminho + "um-arquivo/pasta/";
        }
        t.entregues.clear();
        dmi.CD_AGENDA = c.cd_agenda;
        dmi.ImprimirConsulta();
        t.rel.Path = caminho;
        if (c.mensagem.empty()) {
            EXPECT_TRUE(caixa.vistas.empty());
            ASSERT_EQ(t.entregues.size(), 1u);
            EXPECT_EQ(fora_de_ordem(texto_pdf(t.entregues[0]), kReciboPadrao), "");
        } else {
            EXPECT_TRUE(t.entregues.empty());
            ASSERT_EQ(caixa.vistas.size(), 1u);
            EXPECT_EQ(caixa.vistas[0].texto.substr(0, c.mensagem.size()), c.mensagem);
            EXPECT_EQ(caixa.vistas[0].tipo, mtErro);
        }
    }
}

// A default layout saved by the desktop designer in its own binary format: the citizen gets the
// built-in design without a word, the operator one log line naming the origin and the layout.
TEST(ReportClass, LayoutPadraoIlegivelDeixaUmaLinhaNoLog) {
    Sessao t;
    Caixa caixa;
    t.grava_layout("AGE7", "AGECONS", "S", std::string("TPF0\x09TppReport\x08ppReport\x00\x01", 25));
    TppReport r("ppReport");
    r.ensure_band(TppBandType::Detail, "ppDetailBand1", 5).add("TppLabel", "lblA").Caption = "EMBUTIDO";
    static std::string log;
    log.clear();
    registro::define_saida([](std::string_view linha) { log += linha; });
    const bool carregou = CarregaLayoutPadrao(t.rel, r, "AGECONS");
    registro::define_saida(nullptr);
    EXPECT_FALSE(carregou);
    EXPECT_EQ(r.find_component("lblA")->Caption, "EMBUTIDO");
    EXPECT_TRUE(caixa.vistas.empty());
    const std::string linhas = log;
    EXPECT_EQ(std::count(linhas.begin(), linhas.end(), '\n'), 1) << linhas;
    EXPECT_NE(linhas.find("\"AGE7\""), std::string::npos) << linhas;
    EXPECT_NE(linhas.find("\"AGECONS\""), std::string::npos) << linhas;
}

TEST(ReportClass, LayoutPorNomeComCacheDaSessao) {
    Sessao t;
    TppReport proprio("ppProprio");
    proprio.ensure_band(TppBandType::Detail, "ppDetailBand1", 5).add("TppLabel", "lblA").Caption = "PROPRIO";
    TppReport gravado("ppGravado");
    gravado.ensure_band(TppBandType::Detail, "ppDetailBand1", 5).add("TppLabel", "lblA").Caption = "GRAVADO";

    // A name with no row leaves the design alone and writes no cache file.
    CarregaLayoutPorNome(t.rel, proprio, "SEMNOME");
    EXPECT_EQ(proprio.find_component("lblA")->Caption, "PROPRIO");
    EXPECT_FALSE(fs::exists(t.cache.caminho / "SEMNOME.lay"));

    t.grava_layout("GUIA01", "GUIAS_COMP", "N", gravado.template_text());
    CarregaLayoutPorNome(t.rel, proprio, "GUIA01");
    EXPECT_EQ(proprio.find_component("lblA")->Caption, "GRAVADO");
    EXPECT_TRUE(fs::exists(t.cache.caminho / "GUIA01.lay"));

    // Later calls of the session read the file, even when the row changes.
    teste::executa(*t.att, "DELETE FROM RELATORIO");
    TppReport outro("ppOutro");
    CarregaLayoutPorNome(t.rel, outro, "GUIA01");
    EXPECT_EQ(outro.find_component("lblA")->Caption, "GRAVADO");

    // By name without the cache; a default of an origin answers whether it loaded.
    t.grava_layout("GUIA02", "GUIAS_COMP", "S", gravado.template_text());
    TppReport r3("ppR3");
    r3.DataPipeline = "Principal";
    t.rel.Rel_CarregarLayoutNome(r3, "GUIA02");
    EXPECT_EQ(r3.find_component("lblA")->Caption, "GRAVADO");
    TppReport r4("ppR4");
    r4.DataPipeline = "Principal";
    EXPECT_TRUE(CarregaLayoutPadrao(t.rel, r4, "GUIAS_COMP"));
    EXPECT_EQ(r4.DataPipeline, "Principal");
    EXPECT_FALSE(CarregaLayoutPadrao(t.rel, r4, "SITUACAOGUIA"));

    // "Custom" paper prints on A4, with no data a blank page; the installation row is read.
    TppReport vazio("ppVazio");
    vazio.PrinterSetup.PaperName = "Custom";
    vazio.PrinterSetup.PaperWidth = 100, vazio.PrinterSetup.PaperHeight = 190;
    vazio.ensure_band(TppBandType::Header, "ppHeaderBand1", 5).add("TppLabel", "lblA").Caption = "CABECALHO";
    GeraImpressao(t.rel, "Vazio", vazio);
    ASSERT_EQ(t.entregues.size(), 1u);
    auto info = info_pdf(t.entregues[0]);
    EXPECT_EQ(info.paginas, 1);
    EXPECT_NEAR(info.largura, 595.28, 0.5);
    EXPECT_NEAR(info.altura, 841.89, 0.5);
    EXPECT_EQ(vazio.PrinterSetup.PaperName, "A4");
    EXPECT_EQ(texto_pdf(t.entregues[0]).find("CABECALHO"), std::string::npos);
    EXPECT_TRUE(t.s.dm->cdsCliente.active());
    EXPECT_EQ(t.s.dm->cdsCliente["CLIENTE"].as_string(), "PREFEITURA MUNICIPAL DE ONDARIA");
    std::string meta = teste::roda("pdfinfo " + teste::aspas(t.entregues[0]));
    EXPECT_NE(meta.find("Impressão"), std::string::npos) << meta;
    EXPECT_NE(meta.find(kAutorPDF), std::string::npos) << meta;
}

}  // namespace
}  // namespace ondaria
