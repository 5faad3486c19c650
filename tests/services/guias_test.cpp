// Referral guides: the citizen's list, the guide document per layout of its kind, and the
// "Resultado" and double-click of the guide form driven as the browser drives them, on real
// embedded databases. PDFs are read back with pdftotext, pdfinfo and qpdf.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>

#include "data/u_chaves.hpp"
#include "data/u_classe_encaminhamento.hpp"
#include "data/u_criptografa.hpp"
#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"
#include "services/f_impressao.hpp"
#include "services/f_servico_situacao_guias.hpp"
#include "services/u_dm_ondaria.hpp"
#include "services/u_dm_solicitaoes_guias.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/lancamento.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "tests/reports/pdf_teste.hpp"
#include "tests/services/agenda_cenario.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;
using teste::escalar;
using teste::fora_de_ordem;
using teste::texto_pdf;

std::string url(const std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (std::isalnum(c)) {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += kHex[c >> 4];
            r += kHex[c & 15];
        }
    }
    return r;
}

std::string chave(int64_t guia) {
    TEvCriptografa c = criptoWeb();
    return GeraChaveWebGuia(c, guia, chaves_cifra().deslocamento_guia);
}

/// A stored layout that prints one label and one field of the guide.
std::string layout(const std::string& titulo, const std::string& campo) {
    TppReport r("repGuia");
    r.DataPipeline = "ppGuia";
    auto& b = r.ensure_band(TppBandType::Detail, "ppDetailBand1", 20);
    auto& l = b.add("TppLabel", "lblTitulo");
    l.Top = 0, l.Left = 0, l.Width = 80, l.Height = 5, l.Caption = titulo;
    auto& t = b.add("TppDBText", "txtCampo");
    t.Top = 8, t.Left = 0, t.Width = 120, t.Height = 5, t.DataPipeline = "Guia", t.DataField = campo;
    return r.template_text();
}

// Citizens 100 (MARIA, born 15/07/1980, card 700000000000005) and 200 (JOSE, no birth date).
// Guides of MARIA: 10 (kind 1: the standard layout; two appointments and a billed sheet),
// 11 (kind 2: no layout), 12 (kind 3: GUIA_A, standard, GUIA_B), 13 (kind 4: a missing layout,
// then the standard; no procedures). Guide 20 of JOSE (kind 1; street only).
void semeia_guias(fb::Attachment& db) {
    for (const char* sql : {
             "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'PREFEITURA MUNICIPAL DE ONDARIA')",
             "INSERT INTO CADMUN (CD_MUNICIPIO, MUNICIPIO, UF) VALUES (3599901, 'ONDARIA', 'SP')",
             "INSERT INTO REGIAO (CD_BAIRRO, DESCRICAO) VALUES (1, 'CENTRO')",
             "INSERT INTO RACA (CD_RACA, RACA) VALUES ('01', 'BRANCA')",
             "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA, CD_MUNICIPIO) VALUES (1, 'UBS CENTRO', 3599901)",
             "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA, CD_MUNICIPIO) VALUES (4, 'CLINICA SUL', 3599901)",
             "INSERT INTO CADMEDICO (CD_MEDICO, NOME) VALUES ('0000001', 'DRA ANA')",
             "INSERT INTO TELEFONES_UTEIS (CONT, LUGAR) VALUES (1, 'HOSPITAL REGIONAL')",
             "INSERT INTO ENCA_STATUS (ID_ENCA_STATUS, DE_ENCA_STATUS) VALUES (1, 'AGUARDANDO REGULAÇÃO')",
             "INSERT INTO ENCA_STATUS (ID_ENCA_STATUS, DE_ENCA_STATUS) VALUES (3, 'AGENDADA')",
             "INSERT INTO ENCA_TIPO_VAGA (CD_ENCA_TIPO_VAGA, DE_ENCA_TIPO_VAGA) VALUES (1, 'ELETIVA')",
             "INSERT INTO TIPOENCA (CD_ENCAM, DESCRICAO, FLG_TIPO) VALUES (1, 'ESPECIALIDADE', 'G')",
             "INSERT INTO TIPOENCA (CD_ENCAM, DESCRICAO, FLG_TIPO) VALUES (2, 'TFD', 'G')",
             "INSERT INTO TIPOENCA (CD_ENCAM, DESCRICAO, FLG_TIPO) VALUES (3, 'REGULAÇÃO', 'G')",
             "INSERT INTO TIPOENCA (CD_ENCAM, DESCRICAO, FLG_TIPO) VALUES (4, 'REABILITAÇÃO', 'G')",
             "INSERT INTO TIPOENCA_LAYOUT (LAYOUT, CD_ENCAM) VALUES ('', 1)",
             "INSERT INTO TIPOENCA_LAYOUT (LAYOUT, CD_ENCAM) VALUES ('GUIA_A', 3)",
             "INSERT INTO TIPOENCA_LAYOUT (LAYOUT, CD_ENCAM) VALUES ('', 3)",
             "INSERT INTO TIPOENCA_LAYOUT (LAYOUT, CD_ENCAM) VALUES ('GUIA_B', 3)",
             "INSERT INTO TIPOENCA_LAYOUT (LAYOUT, CD_ENCAM) VALUES ('SUMIU', 4)",
             "INSERT INTO TIPOENCA_LAYOUT (LAYOUT, CD_ENCAM) VALUES (' ', 4)",
             "INSERT INTO CADSERVICO (CD_SERVICO, DE_SERVICO) VALUES (1, 'CONSULTA CARDIOLOGIA')",
             "INSERT INTO CADSOCIAL (NMATRICULA, NOME, DATANASCIMENTO, SEXO, NCARTAO, CD_RACA, ENDERECO, NUMERO, "
             "COMPLEMENTO, CD_BAIRRO) VALUES (100, 'MARIA DAS DORES', '1980-07-15', 'F', '700000000000005', '01', "
             "'RUA DAS FLORES', '10', 'CASA 2', 1)",
             "INSERT INTO CADSOCIAL (NMATRICULA, NOME, NCARTAO, ENDERECO) "
             "VALUES (200, 'JOSE SEM DATA', '700000000000021', 'ESTRADA VELHA')",
         })
        teste::executa(db, sql);
    struct Guia {
        int id, paciente, tipo, status;
        const char* data;
    };
    for (const Guia& g :
         {Guia{10, 100, 1, 3, "05/03/2024"}, Guia{11, 100, 2, 1, "01/06/2024"}, Guia{12, 100, 3, 1, "01/05/2024"},
          Guia{13, 100, 4, 1, "01/04/2024"}, Guia{20, 200, 1, 1, "01/02/2024"}})
        teste::executa(
            db,
            "INSERT INTO ENCAMINHAMENTO (ID_GUIA_ENCA, DT_GUIA_ENCA, CD_UNIDADE, CD_MEDICO, NMATRICULA, "
            "CD_ENCAM, CD_DESTINO, ID_ENCA_STATUS, CD_ENCA_TIPO_VAGA, RESUMO, HIPOTESE, SOLICITACAO) "
            "VALUES (:ID, :DATA, 1, '0000001', :P, :T, 1, :S, 1, 'RESUMO DA HISTORIA', 'HIPOTESE X', "
            "'SOLICITA AVALIACAO')",
            teste::par(
                {{"ID", g.id}, {"DATA", *parse_date(g.data)}, {"P", g.paciente}, {"T", g.tipo}, {"S", g.status}}));
    for (const char* sql : {
             "INSERT INTO ENCA_PROCED (ID_ITEM, ID_GUIA_ENCA, CD_SERVICO, QUANTIDADE) VALUES (1, 10, 1, 1)",
             "INSERT INTO ENCA_PROCED (ID_ITEM, ID_GUIA_ENCA, CD_SERVICO, QUANTIDADE) VALUES (1, 12, 1, 1)",
             "INSERT INTO ENCA_PROCED (ID_ITEM, ID_GUIA_ENCA, CD_SERVICO, QUANTIDADE) VALUES (1, 20, 1, 1)",
             "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, NMATRICULA, ID_GUIA_ENCA) VALUES (1, 4, 100, 10)",
             "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, NMATRICULA, ID_GUIA_ENCA) VALUES (2, 4, 100, 10)",
             "INSERT INTO SADT (CD_UNIDADE, NFICHA, DATA, ID_GUIA_ENCA) VALUES (4, 1, '2024-03-20', 10)",
             "INSERT INTO SADT (CD_UNIDADE, NFICHA, DATA, ID_GUIA_ENCA) VALUES (4, 2, '2024-03-21', 10)",
         })
        teste::executa(db, sql);
    for (const char* nome : {"GUIA_A", "GUIA_B"}) {
        Params p;
        p.set("NOME", nome);
        p.set("LAYOUT", layout(std::string("LAYOUT ") + nome, nome == std::string("GUIA_A") ? "CHAVE_WEB" : "NOME"));
        teste::executa(db,
                       "INSERT INTO RELATORIO (NOME, DESCRICAO, ORIGEM, FLG_PADRAO, LAYOUT) "
                       "VALUES (:NOME, 'GUIA', 'GUIAS_COMP', 'N', :LAYOUT)",
                       p);
    }
}

/// A session over fresh test databases with the guides above; matricula: who is identified.
struct Tela {
    teste::BancosTeste bancos;
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/guias-form"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    std::unique_ptr<fb::Attachment> db;
    /// PDFs delivered, when the preview is left out (entrega_direta).
    std::vector<fs::path> entregues;
    std::string enviado;

    explicit Tela(const std::string& matricula = {}, bool entrega_direta = false) {
        TuMM& mm = modulo_principal(*s);
        mm.CAM_BANCO = bancos.principal;
        mm.CAM_LOG = bancos.log;
        mm.CAM_FOTOS = bancos.fotos;
        mm._REL = std::make_unique<TReportClass>(s->pasta_cache().string(), mm.dm());
        mm._REL->EntregaDocumento = [this, entrega_direta](const fs::path& pdf, TppReport& r) {
            if (entrega_direta)
                entregues.push_back(pdf);
            else
                TfrmImpressao::Entrega(*s, pdf, r);
        };
        db = bancos.abre_principal();
        semeia_guias(*db);
        s->instancia<TdmOndaria>().Matricula = matricula;
        LimiteTentativas::global().configura({});
        LimiteTentativas::global().esquece();
    }
    ~Tela() { LimiteTentativas::global().esquece(); }
    TfrmServico_Situacao_Guias& abre() {
        auto& f = s->instancia<TfrmServico_Situacao_Guias>();
        pg.executa([&f] { f.ShowPagina(); });
        pg.documento();
        return f;
    }
    std::string evento(const std::string& corpo) {
        std::string html = teste::envia_evento(pg, *s, corpo).corpo;
        enviado += html;
        return html;
    }
    std::string resultado(const std::string& chave_, const std::string& parametro) {
        return evento("_f=frmServico_Situacao_Guias&_c=btnImprimir&_e=click&edChave=" + chave_ +
                      "&edParametro=" + url(parametro));
    }
    TfrmImpressao* previa() { return s->procura<TfrmImpressao>(); }
    bool previa_aberta() { return previa() && previa()->Showing(); }
    void sai_da_previa() { evento("_f=frmImpressao&_c=btnSair&_e=click"); }
    /// Prints a guide through the session's module, each document straight to `entregues`.
    void imprime(int64_t guia) {
        auto& d = s->instancia<TdmiSolicitacoesGuias>();
        d.Guia = guia;
        ui::Tarefa t = d.Imprimir(d.GUIA_PADRAO);
        ASSERT_TRUE(t.concluida());
        t.verifica();
    }
};

TEST(Guias, ListaUmaLinhaPorGuiaMaisRecentePrimeiro) {
    teste::SessaoTeste t;
    auto db = t.bancos.abre_principal();
    semeia_guias(*db);
    auto& get = t.dm->cdsGet_Data;
    get.command_text = TEncaminhamento::Get_SQL(3);
    get.params.set("NMATRICULA", 100);
    TUniClientDataSet lista("lista");
    get.OpenSetDataTo(lista);
    std::vector<int64_t> guias;
    for (lista.first(); !lista.eof(); lista.next()) guias.push_back(lista["ID_GUIA_ENCA"].as_int());
    // Guide 10 has two appointments and two billed sheets and still comes once.
    EXPECT_EQ(guias, (std::vector<int64_t>{11, 12, 13, 10}));
    ASSERT_TRUE(lista.locate("ID_GUIA_ENCA", {Value(10)}));
    EXPECT_EQ(lista["CD_AGENDA"].as_int(), 2);
    EXPECT_EQ(lista["FLG_FATURADO"].as_string(), "S");
    EXPECT_EQ(lista["DE_ENCA_STATUS"].as_string(), "AGENDADA");
    int anexos = 0;
    for (auto& f : lista.fields()) anexos += f->name() == "QTDE_ANEXOS";
    EXPECT_EQ(anexos, 1);
}

// The built-in guide, as a reader sees it.
const std::vector<std::string> kGuiaPadrao = {"SECRETARIA DE ESTADO DA SAÚDE",
                                              "DIRETORIA REGIONAL DE TESTE",
                                              "RUA DA DIRETORIA, 1",
                                              "GUIA DE ENCAMINHAMENTO",
                                              "REFERÊNCIA E CONTRA REFERÊNCIA",
                                              "REFERÊNCIA",
                                              "Do",
                                              "UBS CENTRO",
                                              "Para",
                                              "I - Identificação - Prontuário Nº",
                                              "100",
                                              "C.N.S.:",
                                              "700000000000005",
                                              "Nome",
                                              "MARIA DAS DORES",
                                              "Data Nascimento",
                                              "15/07/1980",
                                              "Idade",
                                              "Sexo",
                                              "F",
                                              "Cor",
                                              "BRANCA",
                                              "Endereço de Residência",
                                              "RUA DAS FLORES,10",
                                              "CASA 2",
                                              "CENTRO",
                                              "II - Resumo da História Clínica",
                                              "RESUMO DA HISTORIA",
                                              "III - Hipótese Diagnóstica",
                                              "HIPOTESE X",
                                              "IV - Solicitação",
                                              "SOLICITA AVALIACAO",
                                              "Assinatura e Carimbo",
                                              "CONTRA REFERÊNCIA",
                                              "I - Relatório e Orientações",
                                              "Assinatura e Carimbo",
                                              "OBS.: 1a.Via Anexar"};

TEST(Guias, UmDocumentoPorLayoutDoTipoDeEncaminhamento) {
    const TextosGuia antes = textos_guia();
    define_textos_guia({"DIRETORIA REGIONAL DE TESTE", "RUA DA DIRETORIA, 1"});
    struct Caso {
        int64_t guia;
        std::vector<std::string> documentos;  // first text of each document: "" the built-in guide
        std::vector<std::string> mensagens;
    };
    const std::string nao_configurado =
        "Não foi configurado um modelo de impressão para o tipo de encaminhamento: TFD\r\rConfigure em Guias de "
        "Encaminhamento e Solicitações>Tipos de Encaminhamento\r\rEssa guia não será impressa!";
    const Caso casos[] = {
        {10, {""}, {}},
        {11, {}, {nao_configurado}},
        // A blank row right after a named layout prints the built-in guide again.
        {12, {"LAYOUT GUIA_A", "", "LAYOUT GUIA_B"}, {}},
        // A missing layout fails alone: no document in whatever design was loaded last.
        {13,
         {""},
         {"Erro, Não foi possível gerar a impressão do documento\r\rModelo de impressão não encontrado: SUMIU"}},
    };
    Tela t({}, true);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.guia);
        teste::Gravador gravador;
        t.entregues.clear();
        t.imprime(c.guia);
        std::vector<std::string> vistas;
        for (auto& m : gravador.mensagens) vistas.push_back(m.texto);
        EXPECT_EQ(vistas, c.mensagens);
        ASSERT_EQ(t.entregues.size(), c.documentos.size());
        for (size_t i = 0; i < c.documentos.size(); ++i) {
            const fs::path& p = t.entregues[i];
            EXPECT_TRUE(std::regex_match(p.filename().string(),
                                         std::regex(R"(rpt_guia_encaminhamento-\d{6}\.\d{3}(-\d+)?\.pdf)")))
                << p;
            if (i > 0) {
                EXPECT_NE(p, t.entregues[i - 1]);
            }
            EXPECT_TRUE(teste::estrutura_ok(p));
            const std::string texto = texto_pdf(p);
            if (c.documentos[i].empty()) {
                EXPECT_EQ(fora_de_ordem(texto, kGuiaPadrao), "") << texto;
                const auto info = teste::info_pdf(p);
                EXPECT_EQ(info.paginas, 1);
                EXPECT_NEAR(info.largura, 612, 1);  // Letter
                EXPECT_NEAR(info.altura, 792, 1);
            } else {
                EXPECT_EQ(texto.find("CONTRA REFERÊNCIA"), std::string::npos) << texto;
                EXPECT_NE(texto.find(c.documentos[i]), std::string::npos) << texto;
            }
        }
        if (c.guia == 10) {
            // The destination is the unit of the guide's appointment; the age on the guide's date.
            const std::string texto = texto_pdf(t.entregues[0]);
            EXPECT_TRUE(std::regex_search(texto, std::regex(R"(Para +CLINICA SUL)"))) << texto;
            EXPECT_TRUE(std::regex_search(texto, std::regex(R"(Idade +43A 7M 20D +Sexo)"))) << texto;
        }
        if (c.guia == 12) {
            // The stored layout prints the guide's web key, which reads back as the guide.
            const std::string texto = texto_pdf(t.entregues[0]);
            EXPECT_NE(texto.find(chave(12)), std::string::npos) << texto;
        }
    }
    define_textos_guia(antes);
}

// The built-in guide carries a QR code a phone reads as the link to the guide screen with the
// guide's own key; named layouts without the image print without one, and each guide gets its own.
TEST(Guias, QRCodeLevaATelaDaGuiaComASuaChave) {
    Tela t({}, true);
    define_endereco_publico("https://saude.ondaria.gov.br/");
    const std::string link = "https://saude.ondaria.gov.br/?tela=GUIA&protocolo=";
    t.imprime(12);  // named layout A, the built-in guide, named layout B
    t.imprime(10);
    ASSERT_EQ(t.entregues.size(), 4u);
    std::vector<std::vector<std::string>> lidos;
    for (const fs::path& p : t.entregues) lidos.push_back(teste::qrcodes_pdf(p));
    EXPECT_EQ(lidos, (std::vector<std::vector<std::string>>{{}, {link + chave(12)}, {}, {link + chave(10)}}));
}

TEST(Guias, SemNascimentoSemIdadeSemProcedimentoSemDestino) {
    Tela t({}, true);
    teste::Gravador gravador;
    t.imprime(20);
    t.imprime(13);
    ASSERT_EQ(t.entregues.size(), 2u);
    const std::string sem_data = texto_pdf(t.entregues[0]);
    EXPECT_TRUE(std::regex_search(sem_data, std::regex(R"(Idade +Sexo)"))) << sem_data;
    EXPECT_TRUE(std::regex_search(sem_data, std::regex(R"(Endereço de Residência +ESTRADA VELHA\n)"))) << sem_data;
    EXPECT_TRUE(std::regex_search(texto_pdf(t.entregues[1]), std::regex(R"(UBS CENTRO +Para *\n)")));
}

TEST(ReportClass, ArquivoDeCacheDoLayoutFicaNaPastaDaSessao) {
    teste::PastaTeste pasta;
    const fs::path sessao = pasta.caminho / "sessao";
    fs::create_directories(sessao);
    for (const std::string nome : {"../fora", "a/b", "..", "/etc/x", "GUIA 1", "GUIA%201"}) {
        const fs::path p = ArquivoCacheLayout(sessao.string() + "/", nome);
        EXPECT_EQ(p.parent_path(), sessao) << nome;
        EXPECT_EQ(p.filename().string().find('/'), std::string::npos) << nome;
        EXPECT_NE(p.filename().string().rfind("..", 0), 0u) << nome;
    }
    EXPECT_NE(ArquivoCacheLayout("/s/", "GUIA 1"), ArquivoCacheLayout("/s/", "GUIA%201"));
    EXPECT_EQ(ArquivoCacheLayout("/s/", "GUIA_01").filename(), "GUIA_01.lay");

    // A stored layout whose name climbs out of the folder is cached inside it.
    teste::SessaoTeste s;
    auto db = s.bancos.abre_principal();
    Params p;
    p.set("LAYOUT", layout("FORA", "NOME"));
    teste::executa(*db, "INSERT INTO RELATORIO (NOME, ORIGEM, LAYOUT) VALUES ('../fora', 'GUIAS_COMP', :LAYOUT)", p);
    TReportClass rel(sessao.string(), *s.dm);
    TppReport r("r");
    EXPECT_TRUE(CarregaLayoutPorNome(rel, r, "../fora"));
    EXPECT_FALSE(fs::exists(pasta.caminho / "fora.lay"));
    EXPECT_TRUE(fs::exists(ArquivoCacheLayout(rel.Path, "../fora")));
    EXPECT_FALSE(CarregaLayoutPorNome(rel, r, "NAO_EXISTE"));
}

// "Resultado" without identification: the key and the citizen's card or birth date.
TEST(FormularioGuias, ChaveImprimeSoAGuiaDoPacienteInformado) {
    struct Caso {
        std::string chave, parametro, mensagem;  // mensagem empty: the guide prints
    };
    const Caso casos[] = {
        {chave(10), "15/07/1980", ""},
        {chave(10), "700 0000 0000 0005", ""},  // separators in the card are ignored
        {chave(20), "15/07/1980", TfrmServico_Situacao_Guias::kNaoConfere},
        {chave(10), "700000000000021", TfrmServico_Situacao_Guias::kNaoConfere},
        {"ZZ12", "15/07/1980", TfrmServico_Situacao_Guias::kChaveInvalida},
        {chave(10) + "00", "15/07/1980", TfrmServico_Situacao_Guias::kChaveInvalida},
        // Neither a date nor a card: refused before any look-up (no empty card matches).
        {chave(20), "abc", "Informe um CNS (Cartão SUS) válido ou a data de nascimento (dd/mm/aaaa) do paciente!"},
        {chave(10), "31/02/1980",
         "Informe um CNS (Cartão SUS) válido ou a data de nascimento (dd/mm/aaaa) do paciente!"},
        {chave(10), " ", "Informe o CNS (Cartão SUS) ou Nascimento do paciente para validação!"},
        {"", "15/07/1980", "Informe a chave de identificação!"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.chave + " / " + c.parametro);
        Tela t;
        auto& f = t.abre();
        EXPECT_TRUE(f.edParametro.Visible);
        EXPECT_TRUE(f.lblParametro.Visible);
        EXPECT_FALSE(f.pnHistorico.Visible);
        EXPECT_FALSE(f.lblAjuda.Visible);
        const std::string html = t.resultado(c.chave, c.parametro);
        EXPECT_EQ(t.previa_aberta(), c.mensagem.empty());
        if (c.mensagem.empty()) {
            EXPECT_EQ(t.s->instancia<TdmiSolicitacoesGuias>().Guia, 10);
            EXPECT_TRUE(fs::exists(t.previa()->Arquivo));
            EXPECT_EQ(texto_pdf(t.previa()->Arquivo).find("MARIA DAS DORES") != std::string::npos, true);
            // The decoded number is never shown.
            EXPECT_EQ(t.enviado.find("Requisicao"), std::string::npos);
        } else {
            EXPECT_NE(html.find(c.mensagem), std::string::npos) << html;
        }
    }
}

// An identified citizen: their own list, keys of their own guides only, a row printed by double click.
TEST(FormularioGuias, CidadaoIdentificadoVeEImprimeSuasGuias) {
    Tela t("100");
    auto& f = t.abre();
    EXPECT_FALSE(f.edParametro.Visible);
    EXPECT_TRUE(f.pnHistorico.Visible);
    EXPECT_TRUE(f.lblAjuda.Visible);
    ASSERT_EQ(f.cdsHistorico.record_count(), 4);
    const std::string pagina = t.pg.documento();
    for (const char* s : {"Suas Guias", "AGENDADA", "AGUARDANDO REGULAÇÃO", "Médico Solicitante", "ESPECIALIDADE"})
        EXPECT_NE(pagina.find(s), std::string::npos) << s;

    // Another citizen's key is refused; the list stays.
    std::string html = t.resultado(chave(20), "");
    EXPECT_NE(html.find(TfrmServico_Situacao_Guias::kNaoConfere), std::string::npos) << html;
    EXPECT_FALSE(t.previa_aberta());
    EXPECT_EQ(f.cdsHistorico.record_count(), 4);

    // Their own key prints that guide.
    t.resultado(chave(10), "");
    ASSERT_TRUE(t.previa_aberta());
    EXPECT_EQ(t.s->instancia<TdmiSolicitacoesGuias>().Guia, 10);
    t.sai_da_previa();

    // A double click prints its own row (the second: guide 12, three documents shown in turn).
    t.evento("_f=frmServico_Situacao_Guias&_c=dbgLista&_e=duplo&_a=2");
    EXPECT_EQ(t.s->instancia<TdmiSolicitacoesGuias>().Guia, 12);
    EXPECT_EQ(f.edChave.Text, chave(12));
    std::vector<std::string> arquivos;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.previa_aberta()) << i;
        arquivos.push_back(t.previa()->Arquivo);
        t.sai_da_previa();
    }
    EXPECT_FALSE(t.previa_aberta());
    EXPECT_NE(texto_pdf(arquivos[0]).find("LAYOUT GUIA_A"), std::string::npos);
    EXPECT_NE(texto_pdf(arquivos[1]).find("CONTRA REFERÊNCIA"), std::string::npos);
    EXPECT_NE(texto_pdf(arquivos[2]).find("LAYOUT GUIA_B"), std::string::npos);
    EXPECT_NE(arquivos[0], arquivos[1]);
    EXPECT_NE(arquivos[1], arquivos[2]);
}

// Failed key checks, bad keys included, count against the guessing limit: the session's sixth
// check is refused before any look-up, even with the right key and birth date.
TEST(FormularioGuias, ChecagensFalhasContamNoLimiteDeTentativas) {
    const std::string recusa = LimiteTentativas::global().mensagem();
    Tela t;
    t.abre();
    for (const std::string& c : {chave(20), std::string("ZZ12"), chave(20), std::string("ZZ13"), chave(20)})
        EXPECT_EQ(t.resultado(c, "15/07/1980").find(recusa), std::string::npos);
    const std::string html = t.resultado(chave(10), "15/07/1980");
    EXPECT_NE(html.find(recusa), std::string::npos) << html;
    EXPECT_FALSE(t.previa_aberta());
}

// One guide, one key: the other writings that the cipher reads as the same guide (a trailing
// odd character, a blank, a zero or a sign before the number) are invalid keys, and the printed
// key in either case counts under its guide, so that the limit per guide and client holds; the
// owner elsewhere still gets the guide.
TEST(FormularioGuias, ChaveSoComoImpressaEUmaContagemPorGuia) {
    using namespace std::chrono_literals;
    Tela t;
    LimiteTentativas::global().configura({.por_sessao = 0, .por_endereco = 0, .por_chave = 3, .espera_por_falha = 0ms});
    t.s->define_endereco_cliente("10.0.0.7");
    t.abre();
    const std::string k = chave(10);
    const std::string numero = std::to_string(10 + chaves_cifra().deslocamento_guia);
    TEvCriptografa c = criptoWeb();
    const auto cifra = [&c](const std::string& texto) {
        c.SetText(texto);
        return c.CriptoHex();
    };
    for (const std::string& outra : {k + "Z", k + "0", cifra(" " + numero), cifra("0" + numero), cifra("+" + numero)}) {
        const std::string html = t.resultado(outra, "15/07/1980");
        EXPECT_NE(html.find(TfrmServico_Situacao_Guias::kChaveInvalida), std::string::npos) << outra << html;
        EXPECT_FALSE(t.previa_aberta()) << outra;
    }
    std::string minusculas = k;
    for (char& ch : minusculas) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Three wrong dates, the key typed both ways: the guide is refused to this client.
    for (const std::string& digitada : {minusculas, k, minusculas}) {
        const std::string html = t.resultado(digitada, "16/07/1980");
        EXPECT_NE(html.find(TfrmServico_Situacao_Guias::kNaoConfere), std::string::npos) << html;
    }
    const std::string recusa = LimiteTentativas::global().mensagem();
    for (const std::string& digitada : {k, minusculas}) {
        const std::string html = t.resultado(digitada, "15/07/1980");
        EXPECT_NE(html.find(recusa), std::string::npos) << html;
        EXPECT_FALSE(t.previa_aberta());
    }
    // The owner, from another address, in lower case.
    t.s->define_endereco_cliente("10.0.0.8");
    t.resultado(minusculas, "15/07/1980");
    EXPECT_TRUE(t.previa_aberta());
}

TEST(FormularioGuias, CidadaoSemGuiasNadaParaImprimir) {
    Tela t("200");
    teste::executa(*t.db, "DELETE FROM ENCA_PROCED WHERE ID_GUIA_ENCA = 20");
    teste::executa(*t.db, "DELETE FROM ENCAMINHAMENTO WHERE ID_GUIA_ENCA = 20");
    auto& f = t.abre();
    EXPECT_FALSE(f.pnHistorico.Visible);
    EXPECT_FALSE(f.lblAjuda.Visible);
    EXPECT_FALSE(f.edParametro.Visible);
    const std::string html = t.resultado(chave(10), "");
    EXPECT_NE(html.find("Não há nada para imprimir!"), std::string::npos) << html;
    EXPECT_FALSE(t.previa_aberta());
}

}  // namespace
}  // namespace ondaria
