// Laboratory results on the demonstration databases: reading keys and patient data, the identity
// check, the gathering of a request's results, and the results form driven as the browser
// drives it.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/u_criptografa.hpp"
#include "data/u_mensagens.hpp"
#include "db/criacao.hpp"
#include "http/sessoes.hpp"
#include "services/f_identificacao.hpp"
#include "services/f_impressao.hpp"
#include "services/f_servico_resultado_laboratorio.hpp"
#include "services/u_dm_ondaria.hpp"
#include "services/u_laudo_regras.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "tests/reports/pdf_teste.hpp"
#include "tests/support/banco_teste.hpp"
#include "tests/ui/evento_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria {
namespace {

namespace fs = std::filesystem;

Date dia(int n) {
    return Date::from_days(Date::today().to_days() + n);
}

std::string chave(const std::string& nr) {
    TEvCriptografa c = criptoWeb();
    return GeraChaveWebRequisicao(c, nr);
}

/// A session's data module over the demonstration databases (citizens 1 MARIA and 951 HELENA
/// share a birthday).
struct Demo {
    teste::SessaoTeste s;
    std::unique_ptr<fb::Attachment> db = s.bancos.abre_principal();
    Tdm& dm = *s.dm;
    Demo() {
        carrega_demo(*db, QualBanco::Principal);
        fb::Attachment fotos(s.bancos.fotos, credenciais_banco());
        carrega_demo(fotos, QualBanco::Fotos);
    }
};

/// Column of the first row of a packet whose CD_EXAME is exame (null when none).
Value coluna_do_exame(const DataPacket& pk, int exame, const std::string& coluna) {
    size_t ce = 0, cc = 0;
    for (size_t i = 0; i < pk.campos.size(); ++i) {
        if (pk.campos[i].name == "CD_EXAME") ce = i;
        if (pk.campos[i].name == coluna) cc = i;
    }
    for (const Row& r : pk.linhas)
        if (r.atual[ce].as_int() == exame) return r.atual[cc];
    return {};
}

std::vector<int64_t> exames(const DataPacket& pk) {
    std::vector<int64_t> r;
    for (size_t i = 0; i < pk.campos.size(); ++i)
        if (pk.campos[i].name == "CD_EXAME")
            for (const Row& l : pk.linhas) r.push_back(l.atual[i].as_int());
    return r;
}

TEST(Laboratorio, ChaveEDadoDoPacienteSaoLidosAntesDeQualquerConsulta) {
    TEvCriptografa c = criptoWeb();
    const std::string k = chave("20000006300");
    std::string minusc = k;
    for (char& ch : minusc) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // A key that deciphers to letters: the cipher of "ABCDEFGHI".
    c.SetText("ABCDEFGHI");
    const std::string letras = c.CriptoHex();
    const struct {
        std::string digitada;
        std::optional<std::string> nr;
    } chaves[] = {
        {k, "20000006300"},
        {"  " + k + " ", "20000006300"},
        {minusc, "20000006300"},
        {k.substr(0, 17), {}},
        {k + "0", {}},
        {k.substr(0, 16) + "ZZ", {}},
        {letras, {}},
        {"", {}},
    };
    for (const auto& t : chaves) EXPECT_EQ(LeChaveLaudo(c, t.digitada), t.nr) << t.digitada;

    const struct {
        std::string texto;
        DadoPaciente::Tipo tipo;
    } dados[] = {
        {"12/04/1985", DadoPaciente::Nascimento},
        {"898 0010 1234 5671", DadoPaciente::Cartao},
        {"898001012345671", DadoPaciente::Cartao},
        {"898001012345672", DadoPaciente::Nenhum},
        {"12345", DadoPaciente::Nenhum},
        {"   ", DadoPaciente::Nenhum},
        {"31/02/1985", DadoPaciente::Nenhum},
        {"000000000000000", DadoPaciente::Nenhum},
        // As people type: the date's eight digits without slashes; a card of sixteen digits is
        // not the card of its first fifteen.
        {"12041985", DadoPaciente::Nascimento},
        {" 12041985 ", DadoPaciente::Nascimento},
        {"31021985", DadoPaciente::Nenhum},
        {"8980010123456710", DadoPaciente::Nenhum},
        {"1204198", DadoPaciente::Nenhum},
    };
    for (const auto& t : dados) EXPECT_EQ(LeDadoPaciente(t.texto).tipo, t.tipo) << t.texto;
}

TEST(Laboratorio, ConfereIdentidadeDoPacienteDaRequisicao) {
    Demo d;
    auto nasc = [](int a, int m, int dd) {
        DadoPaciente x;
        x.tipo = DadoPaciente::Nascimento;
        x.nascimento = Date{a, m, dd};
        return x;
    };
    // By key and datum: MARIA's request opens with her birth date or card, not with another's.
    EXPECT_EQ(ConfereRequisicao(d.dm, "20000006300", nasc(1985, 4, 12)), 5);
    EXPECT_EQ(ConfereRequisicao(d.dm, "20000006300", LeDadoPaciente("898001012345671")), 5);
    EXPECT_EQ(ConfereRequisicao(d.dm, "20000006300", nasc(1985, 4, 13)), std::nullopt);
    EXPECT_EQ(ConfereRequisicao(d.dm, "20000006300", LeDadoPaciente("700309981234518")), std::nullopt);
    EXPECT_EQ(ConfereRequisicao(d.dm, "20000009999", nasc(1985, 4, 12)), std::nullopt);
    // A patient whose card is empty is never matched by an empty or short datum.
    teste::executa(*d.db, "UPDATE CADSOCIAL SET NCARTAO = '' WHERE NMATRICULA = 951");
    EXPECT_EQ(ConfereRequisicao(d.dm, "20000007001", LeDadoPaciente("")), std::nullopt);
    EXPECT_EQ(ConfereRequisicao(d.dm, "20000007001", LeDadoPaciente("abc")), std::nullopt);
    // Identified: only the citizen's own requests, even when another patient shares the birthday.
    EXPECT_EQ(ConfereRequisicaoDoCidadao(d.dm, "20000006300", "1"), 5);
    EXPECT_EQ(ConfereRequisicaoDoCidadao(d.dm, "20000007001", "1"), std::nullopt);
    EXPECT_EQ(ConfereRequisicao(d.dm, "20000007001", nasc(1985, 4, 12)), 5);
    EXPECT_EQ(ConfereRequisicaoDoCidadao(d.dm, "20000007001", "951"), 5);
    EXPECT_EQ(ConfereRequisicaoDoCidadao(d.dm, "20000006300", "1 OR 1=1"), std::nullopt);
}

TEST(Laboratorio, ValorNormalPorSexoEIdade) {
    auto v = [](Value sexo, Value ini, Value fim, Value tipo) { return ValorNormal{"x", sexo, ini, fim, tipo}; };
    const IdadeLaudo recem{0, 0, 0}, meses11{340, 11, 0}, adulto{14610, 480, 40};
    const struct {
        const char* caso;
        ValorNormal v;
        std::string sexo;
        IdadeLaudo idade;
        bool aplica;
    } casos[] = {
        {"ambos, sem faixa", v("A", {}, {}, {}), "M", adulto, true},
        {"vazio vale ambos", v(" ", {}, {}, {}), "F", adulto, true},
        {"ambos, só o início", v("A", 0, {}, "A"), "F", adulto, false},
        {"outro sexo", v("M", {}, {}, {}), "F", adulto, false},
        {"mesmo sexo, sem faixa", v("F", {}, {}, {}), "F", adulto, true},
        {"mesmo sexo, só o fim lê o início como 0", v("F", {}, 50, "A"), "F", adulto, true},
        {"anos dentro (limites inclusivos)", v("A", 20, 40, {}), "F", adulto, true},
        {"anos fora", v("A", 41, 120, "A"), "F", adulto, false},
        {"meses: 11 meses em 0..11", v("A", 0, 11, "M"), "M", meses11, true},
        {"meses: adulto fora de 0..11", v("A", 0, 11, "M"), "M", adulto, false},
        {"dias: recém-nascido em 0..30", v("A", 0, 30, "D"), "F", recem, true},
        {"anos: recém-nascido em 0..120", v("A", 0, 120, "A"), "F", recem, true},
        {"tipo desconhecido", v("A", 0, 120, "X"), "F", adulto, false},
    };
    for (const auto& c : casos) EXPECT_EQ(ValorNormalAplica(c.v, c.sexo, c.idade), c.aplica) << c.caso;

    // Ages: a year is 365.25 days and a month 30.4375 days, truncated.
    const IdadeLaudo i = CalculaIdadeLaudo(Value(Date{2025, 1, 1}), Value(Date{2025, 12, 7}));
    EXPECT_EQ(i.dias, 340);
    EXPECT_EQ(i.meses, 11);
    EXPECT_EQ(i.anos, 0);
    const struct {
        Date nasc, req;
        std::string texto;
    } idades[] = {
        {{2025, 3, 1}, {2025, 3, 1}, "0 dias"},
        {{2025, 1, 1}, {2025, 12, 7}, "11 meses"},
        {{2024, 1, 1}, {2025, 1, 1}, "1 anos"},
        {{1985, 4, 12}, {2025, 4, 11}, "39 anos"},
    };
    for (const auto& t : idades) EXPECT_EQ(DescreveIdade(Value(t.nasc), Value(t.req)).descricao, t.texto);
    EXPECT_EQ(DescreveIdade(Value{}, Value(Date{2025, 1, 1})).descricao, "");
}

TEST(Laboratorio, ColetaValoresDaDataResultadosAnterioresSemRestritos) {
    Demo d;
    // The largest request: MARIA (female, 40 years or so), four days ago, released items only.
    const DadosLaudo l = ColetaLaudo(d.dm, 5, "20000006300", true);
    ASSERT_EQ(l.cabecalho.linhas.size(), 1u);
    const auto ex = exames(l.itens);
    // The restricted ANTI-HIV result is left out; urinalysis, hematology and the rest are there.
    EXPECT_EQ(std::count(ex.begin(), ex.end(), 41), 0);
    EXPECT_EQ(ex.size(), 17u);
    EXPECT_EQ(ex.front(), 40);  // groups in descending order
    // Reference values: by sex, and those in force on the request date, in the order the query
    // gives them (its UNION sorts them) (triglycerides were
    // lowered two days ago; cholesterol ninety days ago).
    EXPECT_EQ(coluna_do_exame(l.itens, 12, "VALORES_NORMAIS").as_string(), "12,0 a 15,5 g/dL");
    EXPECT_EQ(coluna_do_exame(l.itens, 24, "VALORES_NORMAIS").as_string(), "DESEJÁVEL: abaixo de 160 mg/dL");
    EXPECT_EQ(coluna_do_exame(l.itens, 21, "VALORES_NORMAIS").as_string(), "DESEJÁVEL: abaixo de 190 mg/dL");
    EXPECT_EQ(coluna_do_exame(l.itens, 20, "VALORES_NORMAIS").as_string(),
              "DIABETES: igual ou acima de 126 mg/dL\rNORMAL: 70 a 99 mg/dL\rPRÉ-DIABETES: 100 a 125 mg/dL");
    // Previous glucose results: released, of MARIA herself, before the request date, newest
    // first; neither the newborn's request under her register nor her unreleased one.
    EXPECT_EQ(coluna_do_exame(l.itens, 20, "RESULTADOS_ANTERIORES").as_string(),
              "Resultado Anterior:  " + format_date(dia(-7), "dd/mm/yy") + " (101*)  " +
                  format_date(dia(-180), "dd/mm/yy") + " (" +
                  teste::escalar(*d.db,
                                 "SELECT DE_RESULTADO || COALESCE(FLAG_DESTACAR, '') FROM EX_REQ_RESUL "
                                 "WHERE NR_REQUI = '20000005230' AND CD_EXAME = 20")
                      .as_string() +
                  ")  " + format_date(dia(-400), "dd/mm/yy") + " (" +
                  teste::escalar(*d.db,
                                 "SELECT DE_RESULTADO || COALESCE(FLAG_DESTACAR, '') FROM EX_REQ_RESUL "
                                 "WHERE NR_REQUI = '20000004711' AND CD_EXAME = 20")
                      .as_string() +
                  ")");
    EXPECT_TRUE(coluna_do_exame(l.itens, 12, "RESULTADOS_ANTERIORES").is_null());  // exam prints none

    // Older request: cholesterol's reference of its day.
    const DadosLaudo antigo = ColetaLaudo(d.dm, 5, "20000005230", true);
    EXPECT_EQ(coluna_do_exame(antigo.itens, 21, "VALORES_NORMAIS").as_string(), "DESEJÁVEL: abaixo de 200 mg/dL");

    // A newborn's request: "RN DE" and the mother, born on the request date (0 days), reference
    // values by days of life, no previous results.
    const DadosLaudo rn = ColetaLaudo(d.dm, 5, "20000006310", true);
    ASSERT_EQ(rn.cabecalho.linhas.size(), 1u);
    // Hemoglobin: the range for days of life, not the adult women's range that the mother's sex
    // on the register would give.
    EXPECT_EQ(coluna_do_exame(rn.itens, 12, "VALORES_NORMAIS").as_string(), "14,5 a 22,5 g/dL (1 a 30 dias)");
    EXPECT_EQ(coluna_do_exame(rn.itens, 40, "VALORES_NORMAIS").as_string(), "0,70 a 6,00 µUI/mL");
    EXPECT_TRUE(coluna_do_exame(rn.itens, 20, "RESULTADOS_ANTERIORES").is_null());

    // Not released yet: nothing when release is demanded, the ready item otherwise.
    EXPECT_TRUE(ColetaLaudo(d.dm, 5, "20000006192", true).itens.linhas.empty());
    EXPECT_FALSE(ColetaLaudo(d.dm, 5, "20000006192", false).itens.linhas.empty());
}

// One range per slot of sex and age: a reference replaced twice after the request date prints
// the version replaced first (in force on that date), and a replaced row whose sex and bounds
// are empty still stands for the current row it became.
TEST(Laboratorio, ReferenciaSubstituidaDuasVezesOuComLimitesVaziosDaUmaFaixa) {
    Demo d;
    teste::executa(*d.db,
                   "INSERT INTO EX_VAL_NORMAIS_HIST (ID_VAL_NORMAL_HIST, DATA, H_CD_EXAME, H_DE_VAL_NORMAL, H_SEXO, "
                   "H_IDADE_INI, H_IDADE_FIM, H_TIPO_IDADE) VALUES (90, CURRENT_DATE - 1, 24, "
                   "'DESEJÁVEL: abaixo de 155 mg/dL', 'A', 20, 120, 'A')");
    teste::executa(*d.db,
                   "INSERT INTO EX_VAL_NORMAIS_HIST (ID_VAL_NORMAL_HIST, DATA, H_CD_EXAME, H_DE_VAL_NORMAL, H_SEXO, "
                   "H_IDADE_INI, H_IDADE_FIM, H_TIPO_IDADE) VALUES (91, CURRENT_DATE - 1, 27, '4,0 a 6,0 %', NULL, "
                   "NULL, NULL, NULL)");
    // Requested four days ago: the triglycerides version replaced two days ago (160) was in
    // force, not the one replaced yesterday (155); the glycated haemoglobin of before yesterday.
    const DadosLaudo l = ColetaLaudo(d.dm, 5, "20000006300", true);
    EXPECT_EQ(coluna_do_exame(l.itens, 24, "VALORES_NORMAIS").as_string(), "DESEJÁVEL: abaixo de 160 mg/dL");
    EXPECT_EQ(coluna_do_exame(l.itens, 27, "VALORES_NORMAIS").as_string(), "4,0 a 6,0 %");
    // Requested today: the current rows.
    teste::executa(*d.db, "UPDATE EX_REQUISICAO SET DT_REQUER = CURRENT_DATE WHERE NR_REQUI = '20000006300'");
    const DadosLaudo hoje = ColetaLaudo(d.dm, 5, "20000006300", true);
    EXPECT_EQ(coluna_do_exame(hoje.itens, 24, "VALORES_NORMAIS").as_string(), "DESEJÁVEL: abaixo de 150 mg/dL");
    EXPECT_EQ(coluna_do_exame(hoje.itens, 27, "VALORES_NORMAIS").as_string(), "4,0 a 5,6 %");
}

TEST(Laboratorio, UnidadeQueAReferenciaJaTrazNaoSeRepete) {
    const struct {
        const char *valores, *unidade;
        bool traz;
    } casos[] = {
        {"4,0 a 5,6 %", "%", true},
        {"12,0 a 15,5 g/dL", "g/dL", true},
        {"14,5 a 22,5 g/dL (1 a 30 dias)", "g/dL", true},
        {"NORMAL: 70 a 99 mg/dL\rPRÉ-DIABETES: 100 a 125 mg/dL", "mg/dL", true},
        {"NORMAL: 70 a 99 mg/dL\rDIABETES: acima de 126", "mg/dL", false},  // one line lacks it
        {"1,005 a 1,030", "g/dL", false},
        {"0,70 a 1,30 mg/dL", "g/dL", false},  // part of another unit
        {"NEGATIVO", "", false},
        {"", "%", false},
    };
    for (const auto& c : casos) EXPECT_EQ(ValoresTrazemUnidade(c.valores, c.unidade), c.traz) << c.valores;
}

/// A session over the demonstration databases with the results form on its page.
struct Tela {
    teste::BancosTeste bancos;
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/laboratorio-form"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    TfrmServico_Laudo_Laboratorio* f = nullptr;
    /// Everything the page was sent, in order.
    std::string enviado;

    /// embutido: the form in the page's content area, as the main form opens it, instead of
    /// being the page.
    explicit Tela(const std::string& matricula, bool embutido = false) {
        LimiteTentativas::global().esquece();  // every test starts with no failure counted
        {
            auto db = bancos.abre_principal();
            carrega_demo(*db, QualBanco::Principal);
            fb::Attachment fotos(bancos.fotos, credenciais_banco());
            carrega_demo(fotos, QualBanco::Fotos);
        }
        TuMM& mm = modulo_principal(*s);
        mm.CAM_BANCO = bancos.principal;
        mm.CAM_LOG = bancos.log;
        mm.CAM_FOTOS = bancos.fotos;
        mm._REL = std::make_unique<TReportClass>(s->pasta_cache().string(), mm.dm());
        mm._REL->EntregaDocumento = [this](const fs::path& pdf, TppReport& r) { TfrmImpressao::Entrega(*s, pdf, r); };
        s->instancia<TdmOndaria>().Matricula = matricula;
        f = &s->instancia<TfrmServico_Laudo_Laboratorio>();
        pg.executa([this, embutido] { embutido ? f->ShowEmbutido() : f->ShowPagina(); });
        pg.documento();
    }

    std::string evento(const std::string& corpo) {
        std::string html = teste::envia_evento(pg, *s, corpo).corpo;
        enviado += html;
        return html;
    }
    std::string resultado(const std::string& chave_, const std::string& parametro) {
        return evento("_f=frmServico_Laudo_Laboratorio&_c=btnImprimir&_e=click&edChave=" + chave_ +
                      "&edParametro=" + parametro);
    }
    TfrmImpressao* previa() {
        auto* p = s->procura<TfrmImpressao>();
        return p && p->Showing() ? p : nullptr;
    }
    void fecha_previa() { evento("_f=frmImpressao&_c=btnSair&_e=click"); }
};

TEST(FormularioLaboratorio, ChaveEDadoDoPacienteDaoOResultadoOuAMensagem) {
    Tela t("");
    TfrmServico_Laudo_Laboratorio& f = *t.f;
    // Nobody identified: the second datum and the identification link, no list.
    EXPECT_TRUE(f.edParametro.Visible);
    EXPECT_TRUE(f.lblIdentificar.Visible);
    EXPECT_FALSE(f.pnHistorico.Visible);
    EXPECT_FALSE(f.lblAjuda.Visible);
    EXPECT_EQ(f.LAB_CONFERIDO, "S");

    const std::string k = chave("20000006300");
    const struct {
        std::string chave, parametro, mensagem;
    } casos[] = {
        {"", "12/04/1985", "Informe a chave de identificação!"},
        {k, "", "Informe o CNS (Cartão SUS) ou Nascimento do paciente para validação!"},
        {"ABC", "12/04/1985", "Chave inválida!"},
        {k, "13/04/1985", "Dados do paciente não confere!"},
        // Neither a date nor a card: told by its format (and not counted, below).
        {k, "12345", kFormatoDadoPaciente},
        {k, "31/02/1985", kFormatoDadoPaciente},
        {k, "8980010123456710", kFormatoDadoPaciente},
        {chave("20000006192"), "12/04/1985", "Os resultados ainda não estão prontos!"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        const std::string html = t.resultado(c.chave, c.parametro);
        EXPECT_NE(html.find(c.mensagem), std::string::npos) << html;
        EXPECT_EQ(t.previa(), nullptr);
    }
    // Key and birth date (with or without its slashes), or key and card with separators: the PDF
    // in the preview.
    for (const std::string p : {"12/04/1985", "12041985", "898.0010.1234.5671"}) {
        SCOPED_TRACE(p);
        t.enviado.clear();
        t.resultado(k, p);
        TfrmImpressao* pr = t.previa();
        ASSERT_NE(pr, nullptr) << t.enviado;
        EXPECT_NE(pr->Arquivo.find("Laudo_requisicao_20000006300-"), std::string::npos);
        EXPECT_NE(teste::texto_pdf(pr->Arquivo).find("MARIA DA CONCEIÇÃO SILVA SANTOS"), std::string::npos);
        EXPECT_EQ(f.edChave.Text, k);  // the form stays as it was
        t.fecha_previa();
    }
}

TEST(FormularioLaboratorio, CidadaoIdentificadoAbreOsSeusPelaListaSoOsSeus) {
    Tela t("1");
    TfrmServico_Laudo_Laboratorio& f = *t.f;
    EXPECT_FALSE(f.edParametro.Visible);
    EXPECT_FALSE(f.lblIdentificar.Visible);
    ASSERT_TRUE(f.pnHistorico.Visible);
    EXPECT_TRUE(f.lblAjuda.Visible);
    // Newest first, restricted exams left out.
    ASSERT_FALSE(f.cdsHistorico.is_empty());
    f.cdsHistorico.first();
    EXPECT_EQ(f.cdsHistorico.field_by_name("DT_REQUER").as_date(), dia(-1));
    int linha_6300 = 0;
    for (f.cdsHistorico.first(); !f.cdsHistorico.eof(); f.cdsHistorico.next()) {
        EXPECT_NE(f.cdsHistorico.field_by_name("CD_EXAME").as_int(), 41);
        if (!linha_6300 && f.cdsHistorico.field_by_name("NR_REQUI").as_string() == "20000006300")
            linha_6300 = f.cdsHistorico.rec_no();
    }
    ASSERT_GT(linha_6300, 0);

    // A double click (or tap) on a row opens its result.
    t.evento("_f=frmServico_Laudo_Laboratorio&_c=dbgLista&_e=duplo&_a=" + std::to_string(linha_6300));
    TfrmImpressao* pr = t.previa();
    ASSERT_NE(pr, nullptr) << t.enviado;
    EXPECT_NE(pr->Arquivo.find("Laudo_requisicao_20000006300-"), std::string::npos);
    t.fecha_previa();

    // HELENA was born on the same day as MARIA: her key does not open for MARIA, whatever is posted.
    t.enviado.clear();
    t.resultado(chave("20000007001"), "12/04/1985");
    EXPECT_NE(t.enviado.find("Dados do paciente não confere!"), std::string::npos) << t.enviado;
    EXPECT_EQ(t.previa(), nullptr);
}

TEST(FormularioLaboratorio, ChavesEDadosErradosContamNoLimiteDeTentativas) {
    Tela t("");
    const std::string k = chave("20000006300");
    // Wrong birth dates against one key, then the right one: refused while the limit holds.
    const int limite = LimiteTentativas::global().config().por_sessao;
    for (int i = 0; i < limite; ++i) t.resultado(i % 2 ? k : "ABC", "13/04/1985");
    t.enviado.clear();
    t.resultado(k, "12/04/1985");
    EXPECT_EQ(t.previa(), nullptr);
    EXPECT_NE(t.enviado.find(LimiteTentativas::global().mensagem()), std::string::npos) << t.enviado;
    LimiteTentativas::global().esquece();
}

// A datum of the wrong shape is a typing slip, not a guess: however often, it does not use up
// the session's tries.
TEST(FormularioLaboratorio, FormatoErradoNaoContaNoLimite) {
    Tela t("");
    const std::string k = chave("20000006300");
    const int limite = LimiteTentativas::global().config().por_sessao;
    for (int i = 0; i <= limite; ++i) t.resultado(k, i % 2 ? "31021985" : "8980010123456710");
    t.enviado.clear();
    t.resultado(k, "12041985");
    ASSERT_NE(t.previa(), nullptr) << t.enviado;
}

TEST(FormularioLaboratorio, NaoTenhoAChavePedeIdentificacao) {
    for (int resposta : {mrYes, mrNo}) {
        Tela t("");
        const std::string html = t.evento("_f=frmServico_Laudo_Laboratorio&_c=lblIdentificar&_e=click");
        ASSERT_TRUE(t.pg.aguardando_resposta());
        EXPECT_NE(html.find("Para visualizar sem chave será necessário se identificar antes!<br>Deseja continuar?"),
                  std::string::npos)
            << html;
        const auto p = html.rfind("&quot;_k&quot;:&quot;");
        ASSERT_NE(p, std::string::npos);
        const auto ini = p + 21;
        t.evento("_e=resposta&_k=" + html.substr(ini, html.find("&quot;", ini) - ini) +
                 "&_r=" + std::to_string(resposta));
        const bool modal = !t.pg.modais().empty() && t.pg.modais().back()->Name() == "frmServico_Identificacao";
        EXPECT_EQ(modal, resposta == mrYes);
    }
}

// "Não tenho a chave" → Sim → identified: the results screen is on screen again, now with the
// citizen's own list instead of the key's second datum.
TEST(FormularioLaboratorio, IdentificadoPelaTelaAVoltaComALista) {
    Tela t("", true);
    TfrmServico_Laudo_Laboratorio& f = *t.f;
    const std::string html = t.evento("_f=frmServico_Laudo_Laboratorio&_c=lblIdentificar&_e=click");
    const auto p = html.rfind("&quot;_k&quot;:&quot;");
    ASSERT_NE(p, std::string::npos) << html;
    const auto ini = p + 21;
    t.evento("_e=resposta&_k=" + html.substr(ini, html.find("&quot;", ini) - ini) + "&_r=" + std::to_string(mrYes));
    const std::string confirmar =
        "_f=frmServico_Identificacao&_c=btnConfirmar&_e=click&edCNS=898001012345671&edNascimento=12/04/1985";
    t.evento(confirmar);
    t.enviado.clear();
    t.evento(confirmar + "&edConferir=286.154.937-82");
    ASSERT_NE(t.enviado.find("Bem-vindo MARIA"), std::string::npos) << t.enviado;
    EXPECT_TRUE(t.pg.modais().empty());
    ASSERT_TRUE(f.Showing());
    EXPECT_EQ(f.exibicao(), ui::Exibicao::Embutido);
    EXPECT_FALSE(f.edParametro.Visible);
    EXPECT_FALSE(f.lblIdentificar.Visible);
    EXPECT_TRUE(f.pnHistorico.Visible);
    EXPECT_NE(t.enviado.find("frmServico_Laudo_Laboratorio-dbgLista"), std::string::npos) << t.enviado;
}

}  // namespace
}  // namespace ondaria
