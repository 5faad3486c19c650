// The vaccination card on a real embedded database: the board built from a small calendar for
// citizens of each kind, the other vaccinations, the messages, and the printed card read back
// with pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "data/valor.hpp"
#include "http/sessoes.hpp"
#include "reports/lista_layouts.hpp"
#include "services/f_carteira_nacional.hpp"
#include "services/f_impressao.hpp"
#include "services/u_dm_ondaria.hpp"
#include "sessao/MainModule.hpp"
#include "tests/reports/pdf_teste.hpp"
#include "tests/support/banco_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

std::string dia_sql(const Date& d) {
    return "'" + format_date(d, "yyyy-mm-dd") + "'";
}
Date ha_dias(int n) {
    return Date::from_days(Date::today().to_days() - n);
}

// A calendar of six positions with a gap at 3:
//   1 VUM (vaccine 1): dose 1 "ATÉ 2 ANOS" (band 1: 2 years), dose 2 "ATÉ 3 MESES" (band 2:
//     3 months), dose 3 without an age text (band 1);
//   2 TRÍPLICE VIRAL, abbreviation "TRÍP VIRAL": doses 1 and 2, no band;
//   4 HPV (57): dose 1 for girls and for boys;
//   5 MENINAS (vaccine 3): dose 1 for girls only;
//   6 MUITAS (vaccine 4): seven doses.
// The register's vaccines: 10 -> VUM, 11 -> HPV, 12 without a national mapping, 13 -> MUITAS.
void semeia_calendario(fb::Attachment& db) {
    const char* sql[] = {
        "INSERT INTO PNI_VACINA (CD_VACINA, DE_VACINA, SG_VACINA) VALUES (1, 'VACINA UM', 'VUM')",
        "INSERT INTO PNI_VACINA (CD_VACINA, DE_VACINA, SG_VACINA) VALUES (2, 'TRÍPLICE VIRAL (SCR)', 'TRÍP VIRAL')",
        "INSERT INTO PNI_VACINA (CD_VACINA, DE_VACINA, SG_VACINA) VALUES (57, 'HPV QUADRIVALENTE', 'HPV')",
        "INSERT INTO PNI_VACINA (CD_VACINA, DE_VACINA, SG_VACINA) VALUES (3, 'SO PARA MENINAS', 'MENINAS')",
        "INSERT INTO PNI_VACINA (CD_VACINA, DE_VACINA, SG_VACINA) VALUES (4, 'MUITAS DOSES', 'MUITAS')",
        "INSERT INTO PNI_FAIXA (CD_FAIXA, DE_FAIXA, ANOS_ATE, MESES_ATE, DIAS_ATE) VALUES (1, 'ATÉ 2 ANOS', 2, 0, 0)",
        "INSERT INTO PNI_FAIXA (CD_FAIXA, DE_FAIXA, ANOS_ATE, MESES_ATE, DIAS_ATE) VALUES (2, 'ATÉ 3 MESES', 0, 3, 0)",
        "INSERT INTO PNI_FAIXA (CD_FAIXA, DE_FAIXA, ANOS_ATE, MESES_ATE, DIAS_ATE) VALUES (3, 'NENHUMA', 0, 0, 0)",
        "INSERT INTO PNI_CARTEIRA (CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE) VALUES (1, 1, 1, "
        "1, 1)",
        "INSERT INTO PNI_CARTEIRA (CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE) VALUES (2, 1, 2, "
        "1, 2)",
        "INSERT INTO PNI_CARTEIRA (CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE) VALUES (3, 1, 3, "
        "1, 3)",
        "INSERT INTO PNI_CARTEIRA (CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE) VALUES (4, 2, 1, "
        "2, 1)",
        "INSERT INTO PNI_CARTEIRA (CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE) VALUES (5, 2, 2, "
        "2, 2)",
        "INSERT INTO PNI_CARTEIRA (CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE) VALUES (6, 57, 1, "
        "4, 1)",
        "INSERT INTO PNI_CARTEIRA (CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE) VALUES (7, 3, 1, "
        "5, 1)",
        "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) VALUES (1, 2, 1, 'ATÉ 2 "
        "ANOS', 1)",
        // A second target group with a lower band: the highest band code is the dose's band.
        "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) VALUES (2, 2, 1, 'OUTRO "
        "GRUPO', NULL)",
        "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) VALUES (2, 2, 2, 'ATÉ 3 "
        "MESES', 2)",
        "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) VALUES (3, 2, 1, NULL, "
        "1)",
        "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) VALUES (4, 2, 1, '12 "
        "MESES', NULL)",
        "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) VALUES (5, 2, 1, '15 "
        "MESES', NULL)",
        "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) VALUES (6, 1, 2, "
        "'MENINAS 9 A 14', NULL)",
        "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) VALUES (6, 0, 2, "
        "'MENINOS 9 A 14', NULL)",
        "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) VALUES (7, 1, 2, 'SÓ "
        "MENINAS', NULL)",
        "INSERT INTO CADVACINA (CD_VACINA, DE_VACINA, QTD_DOSES, FLG_EXIGE_GRUPO, CD_PNI_VACINA) VALUES (10, 'VACINA "
        "UM', 3, 'N', 1)",
        "INSERT INTO CADVACINA (CD_VACINA, DE_VACINA, QTD_DOSES, FLG_EXIGE_GRUPO, CD_PNI_VACINA) VALUES (11, 'HPV', 1, "
        "'N', 57)",
        "INSERT INTO CADVACINA (CD_VACINA, DE_VACINA, QTD_DOSES, FLG_EXIGE_GRUPO, CD_PNI_VACINA) VALUES (12, "
        "'ANTIRRÁBICA', 1, 'N', NULL)",
        "INSERT INTO CADVACINA (CD_VACINA, DE_VACINA, QTD_DOSES, FLG_EXIGE_GRUPO, CD_PNI_VACINA) VALUES (13, 'MUITAS "
        "DOSES', 7, 'N', 4)",
        "INSERT INTO CADVACINA_DOSES (CD_VACINA, DOSE, ROTULO, INTERVALO, CD_PNI_DOSE) VALUES (10, 1, 'D1', 0, 1)",
        "INSERT INTO CADVACINA_DOSES (CD_VACINA, DOSE, ROTULO, INTERVALO, CD_PNI_DOSE) VALUES (10, 2, 'D2', 0, 2)",
        "INSERT INTO CADVACINA_DOSES (CD_VACINA, DOSE, ROTULO, INTERVALO, CD_PNI_DOSE) VALUES (11, 1, 'D1', 0, 1)",
        "INSERT INTO CADVACINA_DOSES (CD_VACINA, DOSE, ROTULO, INTERVALO, CD_PNI_DOSE) VALUES (12, 1, 'D1', 0, NULL)",
        "INSERT INTO PNI_VACINA_DOSE (CD_VACINA, CD_DOSE) VALUES (1, 1)",
        "INSERT INTO PNI_VACINA_DOSE (CD_VACINA, CD_DOSE) VALUES (1, 2)",
        "INSERT INTO PNI_VACINA_DOSE (CD_VACINA, CD_DOSE) VALUES (57, 1)",
        "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (1, 'UBS CENTRO')",
    };
    for (const char* s : sql) teste::executa(db, s);
    for (int d = 1; d <= 7; ++d) {
        teste::executa(db, "INSERT INTO PNI_DOSE (CD_DOSE, DE_DOSE) VALUES (" + std::to_string(d) + ", '" +
                               std::to_string(d) + "ª DOSE')");
        teste::executa(db,
                       "INSERT INTO PNI_CARTEIRA (CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE) "
                       "VALUES (" +
                           std::to_string(10 + d) + ", 4, " + std::to_string(d) + ", 6, " + std::to_string(d) + ")");
        teste::executa(db,
                       "INSERT INTO PNI_CARTEIRA_DETALHE (CD_CARTEIRA, CD_SEXO, CD_ALVO, DE_OBSER, CD_FAIXA) "
                       "VALUES (" +
                           std::to_string(10 + d) + ", 2, 1, 'QUALQUER IDADE', 3)");
        teste::executa(db, "INSERT INTO PNI_VACINA_DOSE (CD_VACINA, CD_DOSE) VALUES (4, " + std::to_string(d) + ")");
        teste::executa(db,
                       "INSERT INTO CADVACINA_DOSES (CD_VACINA, DOSE, ROTULO, INTERVALO, CD_PNI_DOSE) VALUES (13, " +
                           std::to_string(d) + ", 'D" + std::to_string(d) + "', 0, " + std::to_string(d) + ")");
    }
}

struct Registro {
    int controle, matricula, vacina, dose;
    Date data;
};
struct Ficha {
    int nficha, matricula, vacina, dose;
    Date data;
};

void paciente(fb::Attachment& db, int n, const std::string& nome, const std::string& sexo,
              std::optional<Date> nascimento) {
    teste::executa(db, "INSERT INTO CADSOCIAL (NMATRICULA, NOME, SEXO, DATANASCIMENTO) VALUES (" + std::to_string(n) +
                           ", '" + nome + "', '" + sexo + "', " + (nascimento ? dia_sql(*nascimento) : "NULL") + ")");
}
void registro(fb::Attachment& db, const Registro& r) {
    teste::executa(
        db, "INSERT INTO VACINA (CONTROLE, CD_UNIDADE, NMATRICULA, CD_VACINA, DOSE, DATA, LOTE, FLG_OK) VALUES (" +
                std::to_string(r.controle) + ", 1, " + std::to_string(r.matricula) + ", " + std::to_string(r.vacina) +
                ", " + std::to_string(r.dose) + ", " + dia_sql(r.data) + ", 'L" + std::to_string(r.controle) +
                "', 'S')");
}
void ficha(fb::Attachment& db, const Ficha& f) {
    teste::executa(db, "UPDATE OR INSERT INTO FICHAATENDIMENTO (CD_UNIDADE, NFICHA, DATA, NMATRICULA) VALUES (1, " +
                           std::to_string(f.nficha) + ", " + dia_sql(f.data) + ", " + std::to_string(f.matricula) +
                           ") MATCHING (CD_UNIDADE, NFICHA)");
    teste::executa(db,
                   "INSERT INTO FICHAATENDIMENTO_VACINA (CD_UNIDADE, NFICHA, CD_VACINA, CD_DOSE, DT_VACINA, DE_LOTE) "
                   "VALUES (1, " +
                       std::to_string(f.nficha) + ", " + std::to_string(f.vacina) + ", " + std::to_string(f.dose) +
                       ", " + dia_sql(f.data) + ", 'F" + std::to_string(f.nficha) + "')");
}

const Date kD1{2024, 1, 10}, kD2{2024, 2, 15}, kD3{2024, 3, 20}, kD4{2024, 4, 25};

/// A session over fresh test databases with the card form on its page.
struct Tela {
    teste::BancosTeste bancos;
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/carteira-form"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    std::unique_ptr<fb::Attachment> db = bancos.abre_principal();
    TfrmCarteira_Nacional* f = nullptr;
    std::string html;

    Tela() {
        TuMM& mm = modulo_principal(*s);
        mm.CAM_BANCO = bancos.principal;
        mm.CAM_LOG = bancos.log;
        mm.CAM_FOTOS = bancos.fotos;
        mm._REL = std::make_unique<TReportClass>(s->pasta_cache().string(), mm.dm());
        mm._REL->EntregaDocumento = [this](const fs::path& pdf, TppReport& r) { TfrmImpressao::Entrega(*s, pdf, r); };
        teste::executa(*db, "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'PREFEITURA')");
        semeia_calendario(*db);
        // A boy of 2 years and 11 months: VUM 1 not late (2 whole years), VUM 2 late, VUM 3
        // without an age text; a dose on a sheet; seven doses of MUITAS; HPV for boys shows,
        // MENINAS does not.
        paciente(*db, 1, "JOAO MENINO", "M", ha_dias(2 * 365 + 334));
        ficha(*db, {100, 1, 2, 1, kD1});
        for (int d = 1; d <= 7; ++d) registro(*db, {100 + d, 1, 13, d, Date::from_days(kD1.to_days() + d)});
        // The same boy at 3 whole years.
        paciente(*db, 2, "PEDRO TRES ANOS", "M", ha_dias(3 * 365 + 30));
        registro(*db, {200, 2, 12, 1, kD2});
        // A girl without a birth date: nothing late. VUM 1 on a sheet and in the register (the
        // register's date shows); VUM 2 in the register twice, the later read first; a vaccine
        // without a national mapping goes to the other vaccinations.
        paciente(*db, 3, "MARIA SEM DATA", "F", std::nullopt);
        ficha(*db, {300, 3, 1, 1, kD1});
        registro(*db, {300, 3, 10, 1, kD2});
        registro(*db, {301, 3, 10, 2, kD4});
        registro(*db, {302, 3, 10, 2, kD3});
        registro(*db, {303, 3, 12, 1, kD3});
        // A boy with a recorded dose of the girls' vaccine: it shows.
        paciente(*db, 4, "LUCAS MENINAS", "M", ha_dias(10 * 365));
        registro(*db, {400, 4, 11, 1, kD2});
        ficha(*db, {400, 4, 3, 1, kD3});
        // Vaccinations only on a sheet.
        paciente(*db, 5, "ANA SO FICHA", "F", ha_dias(5 * 365));
        ficha(*db, {500, 5, 2, 2, kD4});
        // No vaccination at all.
        paciente(*db, 6, "JOSE NADA", "M", ha_dias(40 * 365));

        f = &s->instancia<TfrmCarteira_Nacional>();
    }

    /// Shows the card for a register number (empty: nobody identified); gives what the page sent.
    std::string mostra(const std::string& matricula) {
        s->instancia<TdmOndaria>().Matricula = matricula;
        if (f->Showing()) pg.executa([this] { f->Close(); });
        pg.executa([this] { f->ShowPagina(); });
        html = pg.documento();
        return html;
    }

    /// "Imprimir" pressed as the browser posts it; the preview it opened, if any.
    TfrmImpressao* imprime() {
        Requisicao r;
        r.metodo = "POST";
        r.htmx = true;
        r.form = Parametros::de_urlencoded("_f=frmCarteira_Nacional&_c=btnImprimir&_e=click");
        r.sessao_ptr = s.get();
        pg.trata_evento(r);
        return s->procura<TfrmImpressao>();
    }

    std::map<std::string, std::string> datas() {
        std::map<std::string, std::string> r;
        TUniClientDataSet& d = f->cdsDoses;
        for (d.first(); !d.eof(); d.next()) r[d["POSICAO"].as_string()] = d["DATA"].as_string();
        return r;
    }
    ui::Grade::Celula celula(const std::string& posicao) {
        ui::Grade::Celula c;
        f->dbgCarteiraFieldImage(posicao, c);
        return c;
    }
};

TEST(CarteiraNacional, QuadroPorCidadao) {
    Tela t;
    const std::string d1 = format_date(kD1), d2 = format_date(kD2), d3 = format_date(kD3), d4 = format_date(kD4);
    struct Caso {
        std::string nome, matricula;
        std::map<std::string, std::string> datas;  // POSICAO -> DATA of visible cells
        std::vector<std::string> ocultas;          // keys no visible cell has
        int linhas, colunas;
    };
    const Caso casos[] = {
        {"2 anos e 11 meses",
         "1",
         {{"1.1", ""},
          {"1.2", ""},
          {"1.3", "ATRASADA"},
          {"1.4", ""},
          {"2.2", d1},
          {"4.2", ""},
          {"6.2", format_date(Date::from_days(kD1.to_days() + 1))},
          {"6.8", format_date(Date::from_days(kD1.to_days() + 7))}},
         {"5.1", "5.2", "3.1"},
         6,
         8},
        {"3 anos", "2", {{"1.2", "ATRASADA"}, {"1.3", "ATRASADA"}, {"1.4", ""}}, {"5.2"}, 6, 8},
        {"sem data de nascimento, ficha e registro",
         "3",
         {{"1.2", d2}, {"1.3", d4}, {"1.4", ""}, {"5.2", ""}},
         {},
         6,
         8},
        {"menino com dose da vacina das meninas", "4", {{"4.2", d2}, {"5.2", d3}}, {}, 6, 8},
        {"só fichas", "5", {{"2.3", d4}}, {}, 6, 8},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        t.mostra(c.matricula);
        EXPECT_EQ(t.html.find("nenhum registro de vacina"), std::string::npos);
        ASSERT_TRUE(t.f->cdsDoses.active());
        auto datas = t.datas();
        for (const auto& [posicao, data] : c.datas) {
            ASSERT_TRUE(datas.count(posicao)) << posicao;
            EXPECT_EQ(datas[posicao], data) << posicao;
        }
        for (const auto& posicao : c.ocultas) EXPECT_FALSE(datas.count(posicao)) << posicao;
        EXPECT_EQ(t.f->cdsGrid.record_count(), c.linhas);
        EXPECT_EQ(static_cast<int>(t.f->dbgCarteira.Columns.size()), c.colunas);
    }

    // The register's data wins over the sheet's, and so does the later application.
    t.mostra("3");
    auto& d = t.f->cdsDoses;
    ASSERT_TRUE(d.locate("POSICAO", {Value(std::string("1.2"))}));
    EXPECT_EQ(d["FLG_ORIGEM"].as_string(), "A");
    EXPECT_EQ(d["NFICHA"].as_int(), 300);
    ASSERT_TRUE(d.locate("POSICAO", {Value(std::string("1.3"))}));
    EXPECT_EQ(d["NFICHA"].as_int(), 301);
    // Other vaccinations: the one without a national mapping.
    ASSERT_EQ(t.f->cdsOutras.record_count(), 1);
    t.f->cdsOutras.first();
    EXPECT_EQ(t.f->cdsOutras["DE_VACINA"].as_string(), "ANTIRRÁBICA");
    EXPECT_EQ(t.f->cdsOutras["NOMEFANTASIA"].as_string(), "UBS CENTRO");
    EXPECT_EQ(t.f->Cor, TfrmCarteira_Nacional::kCorOutros);
}

TEST(CarteiraNacional, CelulasDizemOEstadoEmTexto) {
    Tela t;
    t.mostra("1");
    EXPECT_EQ(t.f->Cor, TfrmCarteira_Nacional::kCorMasculino);
    // The title: the abbreviation cut to nine characters, not bytes; the full name for readers.
    auto titulo = t.celula("2.1");
    EXPECT_TRUE(titulo.titulo);
    EXPECT_EQ(titulo.texto, "TRÍP VIRA");
    EXPECT_EQ(titulo.rotulo, "TRÍPLICE VIRAL (SCR)");
    auto dada = t.celula("2.2");
    EXPECT_EQ(dada.texto, "1ª DOSE");
    ASSERT_EQ(dada.linhas.size(), 2u);
    EXPECT_EQ(dada.linhas[0].texto, "12 MESES");
    EXPECT_EQ(dada.linhas[1].texto, "Aplicada " + format_date(kD1));
    EXPECT_EQ(dada.linhas[1].classe, "data-aplicada");
    EXPECT_EQ(dada.rotulo, "TRÍP VIRAL 1ª DOSE, 12 MESES: aplicada em " + format_date(kD1));
    auto atrasada = t.celula("1.3");
    ASSERT_EQ(atrasada.linhas.size(), 2u);
    EXPECT_EQ(atrasada.linhas[1].texto, "ATRASADA");
    EXPECT_EQ(atrasada.linhas[1].classe, "data-atrasada");
    EXPECT_NE(atrasada.rotulo.find(": atrasada"), std::string::npos);
    EXPECT_NE(t.celula("1.2").rotulo.find("sem registro de aplicação"), std::string::npos);
    EXPECT_EQ(t.celula("1.6").classe, "celula-branca");  // filler
    EXPECT_EQ(t.celula("3.1").classe, "celula-branca");  // a gap in the positions
    EXPECT_TRUE(t.celula("5.1").texto.empty());          // the girls' vaccine, left off

    // The page: a board with no column titles, no row events, the state in the accessible name.
    EXPECT_NE(t.html.find("aria-label=\"VUM 2ª DOSE, ATÉ 3 MESES: atrasada\""), std::string::npos);
    EXPECT_NE(t.html.find("Outras Vacinas"), std::string::npos);
    const auto quadro = t.html.find("carteira-quadro");
    ASSERT_NE(quadro, std::string::npos);
    const auto fim = t.html.find("</table>", quadro);
    EXPECT_EQ(t.html.substr(quadro, fim - quadro).find("<thead"), std::string::npos);
    EXPECT_EQ(t.html.substr(quadro, fim - quadro).find("tabindex"), std::string::npos);
}

TEST(CarteiraNacional, MensagensSemIdentificacaoOuSemRegistro) {
    Tela t;
    t.mostra("1");
    ASSERT_GT(t.f->cdsGrid.record_count(), 0);
    struct Caso {
        std::string matricula, mensagem;
    };
    for (const Caso& c :
         {Caso{"  ", "Identifique-se primeiro! "}, Caso{"6", "Não foi encontrado nenhum registro de vacina!6"}}) {
        SCOPED_TRACE(c.matricula);
        t.mostra(c.matricula);
        EXPECT_NE(t.html.find(c.mensagem), std::string::npos) << t.html.substr(0, 400);
        // Nothing of the card shown before stays on the board.
        EXPECT_FALSE(t.f->cdsGrid.active() && t.f->cdsGrid.record_count() > 0);
        EXPECT_FALSE(t.f->cdsPaciente.active());
        // Printing without a card: the citizen is told so.
        t.pg.executa([&] { t.f->btnImprimirClick(); });
        EXPECT_NE(t.pg.documento().find("Primeiro selecione um paciente!"), std::string::npos);
        EXPECT_EQ(t.s->procura<TfrmImpressao>(), nullptr);
    }
}

TEST(CarteiraNacional, CartaoImpressoEmPaisagemPelaPreVisualizacao) {
    Tela t;
    t.mostra("1");
    auto* previa = t.imprime();
    ASSERT_TRUE(previa && previa->Showing());
    EXPECT_NE(previa->Arquivo.find("rpt_rel_carteira_nacional-"), std::string::npos);
    const fs::path pdf = previa->Arquivo;
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(teste::estrutura_ok(pdf));
    const teste::InfoPdf info = teste::info_pdf(pdf);
    EXPECT_GT(info.largura, info.altura);  // landscape Letter: 792 x 612
    EXPECT_NEAR(info.largura, 792, 1);
    const std::string txt = teste::texto_pdf(pdf);
    EXPECT_EQ(teste::fora_de_ordem(txt, {"Paciente:", "JOAO MENINO", "Sexo:", "M", "Nascimento:",
                                         format_date(Date::from_days(Date::today().to_days() - (2 * 365 + 334)))}),
              "")
        << txt;
    // The cells line by line: the doses across a line, then their age texts, then the dates.
    EXPECT_EQ(teste::fora_de_ordem(txt, {"1ª DOSE", "2ª DOSE", "3ª DOSE", "VUM", "ATÉ 2 ANOS", "ATÉ 3 MESES",
                                         "ATRASADA", "TRÍP VIRAL", format_date(kD1)}),
              "")
        << txt;
    // Every cell prints, also the girls' vaccine the board leaves off, and all seven doses.
    EXPECT_NE(txt.find("MENINAS"), std::string::npos);
    EXPECT_NE(txt.find("7ª DOSE"), std::string::npos);
    EXPECT_NE(txt.find("Impresso em:"), std::string::npos);
    // Each vaccine starts its own line, and a vaccine of more than five doses goes on in a
    // second line: MUITAS's seventh dose sits in the second column, under VUM's first dose.
    auto ps = teste::palavras_pdf(pdf);
    const teste::Palavra* um = teste::acha(ps, "1ª");
    const teste::Palavra* sete = teste::acha(ps, "7ª");
    const teste::Palavra* muitas = teste::acha(ps, "MUITAS");
    ASSERT_TRUE(um && sete && muitas);
    EXPECT_NEAR(sete->x, um->x, 1);
    EXPECT_TRUE(sete->pagina > muitas->pagina || sete->y > muitas->y);
}

// A card of many vaccines runs over pages: every page's header names the patient.
TEST(CarteiraNacional, CartaoDeVariasPaginasTemOPacienteEmCadaCabecalho) {
    Tela t;
    for (int v = 20; v < 28; ++v) {
        teste::executa(*t.db, "INSERT INTO PNI_VACINA (CD_VACINA, DE_VACINA, SG_VACINA) VALUES (" + std::to_string(v) +
                                  ", 'VACINA " + std::to_string(v) + "', 'V" + std::to_string(v) + "')");
        teste::executa(*t.db,
                       "INSERT INTO PNI_CARTEIRA (CD_CARTEIRA, CD_VACINA, CD_DOSE, CD_ORDEM_VACINA, CD_ORDEM_DOSE) "
                       "VALUES (" +
                           std::to_string(100 + v) + ", " + std::to_string(v) + ", 1, " + std::to_string(v - 14) +
                           ", 1)");
    }
    t.mostra("1");
    auto* previa = t.imprime();
    ASSERT_TRUE(previa && previa->Showing());
    const fs::path pdf = previa->Arquivo;
    const int paginas = teste::info_pdf(pdf).paginas;
    ASSERT_GE(paginas, 2);
    for (int p = 1; p <= paginas; ++p) {
        SCOPED_TRACE(p);
        const std::string n = std::to_string(p);
        const std::string txt = teste::roda("pdftotext -layout -f " + n + " -l " + n + " " + teste::aspas(pdf) + " -");
        EXPECT_EQ(teste::fora_de_ordem(txt, {"Paciente:", "JOAO MENINO", "Sexo:", "M", "Nascimento:", "/"}), "") << txt;
    }
}

// The card's origin key is longer than the ORIGEM column holds: a layout the manager saves under
// it is listed by the manager again, made the default and used by the print.
TEST(CarteiraNacional, LayoutGravadoDoCartaoPadraoEImpresso) {
    Tela t;
    t.mostra("1");
    TppReport proprio;
    proprio.load_template_text(t.f->RELATORIO_PADRAO);
    auto rotulo = std::make_unique<TppComponent>("TppLabel", "lblDaUnidade");
    rotulo->Caption = "MODELO DA UNIDADE CENTRO";
    rotulo->Width = 120;
    rotulo->Height = 6;
    proprio.Bands.front()->Components.push_back(std::move(rotulo));

    TListaLayouts lista(modulo_principal(*t.s).dm());
    lista.Origem = TfrmCarteira_Nacional::kOrigem;
    lista.CarregaModelos();
    ASSERT_EQ(lista.Novo("Cartão da unidade", proprio.template_text()), 0);
    ASSERT_EQ(lista.cdsRelatorio.record_count(), 1);
    ASSERT_EQ(lista.Padrao(lista.NomeAtual()), 0);
    lista.CarregaModelos();
    ASSERT_EQ(lista.cdsRelatorio.record_count(), 1);
    EXPECT_EQ(lista.cdsRelatorio.field_by_name("FLG_PADRAO").as_string(), "S");

    auto* previa = t.imprime();
    ASSERT_TRUE(previa && previa->Showing());
    const std::string txt = teste::texto_pdf(previa->Arquivo);
    EXPECT_NE(txt.find("MODELO DA UNIDADE CENTRO"), std::string::npos) << txt;
    EXPECT_NE(txt.find("JOAO MENINO"), std::string::npos);
}

}  // namespace
}  // namespace ondaria
