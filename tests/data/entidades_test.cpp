// Entity classes: SQL variants, field rules, update flags and the shared base operations.
#include <gtest/gtest.h>

#include <vector>

#include "base/erros.hpp"
#include "data/u_classes.hpp"
#include "data/u_mensagens.hpp"
#include "tests/support/banco_teste.hpp"

using namespace ondaria;
using teste::executa;

namespace {

// Records each message with its type instead of showing it; notifications are dropped.
struct Gravador : Mensageiro {
    std::vector<MensagemTraduzida> mensagens;
    void mensagem(const std::string& texto, int tipo) override { mensagens.push_back({texto, tipo}); }
    void notifica(const std::string&, int, int, bool, bool) override {}
};

// Installs the recorder as the active messenger before each test and puts the previous one back
// afterwards, so a test can compare exactly the messages the code under test sent.
struct ComMensageiro : ::testing::Test {
    Gravador sessao;
    Mensageiro* anterior = nullptr;
    void SetUp() override { anterior = define_mensageiro(&sessao); }
    void TearDown() override { define_mensageiro(anterior); }
};

// The result of an entity-class text as the screens receive it.
DataPacket abre(Tdm& dm, const ClasseEntidade& c, int variante) {
    // ANEXOS texts run on the photo connection, every other class's on the main one, matching the
    // routing of the SQL contract test.
    const std::string sql = c.Get_SQL(variante);
    return std::string(c.tabela) == "ANEXOS" ? dm.conexaoFotos.select(sql) : dm.conexao.select(sql);
}

}  // namespace

// ---------------------------------------------------------------- SQL variants

TEST(Get_SQL, VariantesDoPk) {
    // Variant 9 gives the same text as 0, while 4, 5 and negative numbers give an empty text.
    struct Caso {
        int variante;
        const char* sql;
    } casos[] = {
        {0, "SELECT * FROM PK"},
        {1, "SELECT * FROM PK WHERE TABELA IS NULL"},
        {2, "SELECT * FROM PK WHERE TABELA = :TABELA"},
        {3, "SELECT ID FROM PK WHERE TABELA = :TABELA"},
        {9, "SELECT * FROM PK"},
        {4, ""},
        {5, ""},
        {-1, ""},
    };
    for (const auto& c : casos) EXPECT_EQ(TPk::Get_SQL(c.variante), c.sql) << "variante " << c.variante;
}

TEST(Get_SQL, TextosDeOutrasClasses) {
    // Shared tail of variants 11 and 12 of TRdbdatabase; the comparisons below are exact, so
    // doubled and trailing spaces in the expected texts are part of what is checked.
    const std::string pk_join =
        " FROM RDB$INDEX_SEGMENTS I INNER JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$INDEX_NAME = "
        "I.RDB$INDEX_NAME "
        "AND C.RDB$RELATION_NAME = :TABELA AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'";
    struct Caso {
        std::string obtido, esperado;
    } casos[] = {
        {TRdbdatabase::Get_SQL(10), "SELECT CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP FROM RDB$DATABASE "},
        {TRdbdatabase::Get_SQL(11), "SELECT COUNT(*) AS TOTAL" + pk_join},
        {TRdbdatabase::Get_SQL(12), "SELECT I.RDB$FIELD_NAME AS CAMPO" + pk_join},
        {TDadosMunicipios::Get_SQL(3),
         "SELECT CLIENTE, CHAVE, CGC, ESTADO, BRASAO, SITE FROM DADOSMUNICIPIOS WHERE CONT = 1"},
        {TDadosMunicipios::Get_SQL(2), TDadosMunicipios::Get_SQL(0) + " WHERE D.CONT = 1"},
        {TRelatorio::Get_SQL(2),
         "SELECT R.*, COALESCE(R.FLG_PADRAO,'N') AS FLG_IMP FROM RELATORIO R  WHERE R.NOME = :NOME"},
        {TReceita_pdf::Get_SQL(1), "SELECT * FROM RECEITA_PDF  WHERE (CD_UNIDADE = -1) AND (NFICHA = -1)"},
        {TEncaminhamento_pdf::Get_SQL(5),
         "SELECT PDF_ARQUIVO, PDF_CERTIFICADO FROM ENCAMINHAMENTO_PDF WHERE (CD_PROTOCOLO = :CD_PROTOCOLO) "},
        {TFeriado::Get_SQL(2), "SELECT * FROM FERIADO  WHERE DT_FERIADO = :DT_FERIADO "},
        {TAnexos::Get_SQL(2), "SELECT * FROM ANEXOS WHERE ID_ANEXO = :ID_ANEXO"},
        {TTipoenca_layout::Get_SQL(2), "SELECT * FROM TIPOENCA_LAYOUT WHERE CD_ENCAM = :CD_ENCAM"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado);

    // Released-only results are the ready-mode query with one more condition before the ordering.
    std::string pronto = TEx_req_exames::Get_SQL(5);
    // If the ready-mode text lost its " ORDER BY E.CD_GRUPOEXA DESC", find would return npos and
    // insert would throw std::out_of_range, failing the test.
    pronto.insert(pronto.find(" ORDER BY E.CD_GRUPOEXA DESC"), " AND (IT.FLG_LIBERADO='S')");
    EXPECT_EQ(TEx_req_exames::Get_SQL(8), pronto);
}

TEST(Get_SQL, VarianteDesconhecidaDaTextoVazio) {
    // Every class must answer variant 0 and give an empty text for 99 and -5; the contract test
    // relies on that empty text to skip unknown variants.
    for (const ClasseEntidade* c : classes_do_modulo()) {
        EXPECT_FALSE(c->Get_SQL(0).empty()) << c->tabela;
        EXPECT_EQ(c->Get_SQL(99), "") << c->tabela;
        EXPECT_EQ(c->Get_SQL(-5), "") << c->tabela;
    }
}

// The layout class keeps the text its caller's dataset holds when asked for a variant it lacks.
TEST(Get_SQL, RelatorioDesconhecidaMantemOTextoDoChamador) {
    const std::string atual = "SELECT NOME FROM RELATORIO WHERE ORIGEM = :ORIGEM";
    // Unknown variants (8, 10, -1) return the caller's text unchanged, while a known variant
    // ignores it.
    for (int v : {8, 10, -1}) EXPECT_EQ(TRelatorio::Get_SQL(v, atual), atual) << v;
    EXPECT_EQ(TRelatorio::Get_SQL(2, atual), TRelatorio::Get_SQL(2));
}

// An empty text becomes " WHERE"; any other text, even "X" with no WHERE in it, gets " AND"
// appended, so a caller can always add the next condition after the result.
TEST(FiltroSQL, WhereOuAnd) {
    struct Caso {
        const char* sql;
        const char* esperado;
    } casos[] = {
        {"", " WHERE"},
        {" WHERE (A.CD_UNIDADE = :CD_UNIDADE)", " WHERE (A.CD_UNIDADE = :CD_UNIDADE) AND"},
        {"X", "X AND"},
    };
    for (const auto& c : casos) EXPECT_EQ(TClasse_Base::FiltroSQL(c.sql), c.esperado);
}

// ---------------------------------------------------------------- field rules

TEST(SetFieldsProperties, NomesMinusculosAchamAsRegras) {
    TUniClientDataSet ds("cdsTeste");
    // Column names are in lower case to show that the rules still find their columns.
    ds.create_dataset({{"cont", FieldType::Integer},
                       {"cliente", FieldType::String, 100},
                       {"cep", FieldType::String, 9},
                       {"cgc", FieldType::String, 20},
                       {"sem_regra", FieldType::String, 10}});
    // Values set before the call: cliente's default "X" must come out empty once its rule applies,
    // while sem_regra, which has no rule, keeps the label it came with.
    ds["cliente"].default_expression = "X";
    ds["sem_regra"].display_label = "Como veio";
    TDadosMunicipios::SetFieldsProperties(ds);

    struct Caso {
        const char* campo;
        const char* rotulo;
        const char* mascara;
        const char* restricao;
        bool obrigatorio;
        const char* padrao;
    } casos[] = {
        {"cont", "Código", "", "VALUE IS NOT NULL", true, "1"},
        {"cliente", "Cliente", "", "VALUE IS NOT NULL", false, ""},
        {"cep", "CEP", "99999\\-999;1;_", "", false, ""},
        {"cgc", "CNPJ", "!99.999.999/9999-99;1;_", "", false, ""},
        {"sem_regra", "Como veio", "", "", false, ""},
    };
    for (const auto& c : casos) {
        const Field& f = ds[c.campo];
        EXPECT_EQ(f.display_label, c.rotulo) << c.campo;
        EXPECT_EQ(f.edit_mask, c.mascara) << c.campo;
        EXPECT_EQ(f.custom_constraint, c.restricao) << c.campo;
        EXPECT_EQ(f.required, c.obrigatorio) << c.campo;
        EXPECT_EQ(f.default_expression, c.padrao) << c.campo;
    }

    // TPk's rules change the column size as well: tabela is created with 50 and must come out as
    // 30 and required.
    TUniClientDataSet pk("cdsPk");
    pk.create_dataset({{"tabela", FieldType::String, 50}, {"id", FieldType::Integer}});
    TPk::SetFieldsProperties(pk);
    EXPECT_EQ(pk["tabela"].display_label, "TABELA");
    EXPECT_TRUE(pk["tabela"].required);
    EXPECT_EQ(pk["tabela"].size(), 30);
    EXPECT_EQ(pk["id"].display_label, "ID");
    EXPECT_FALSE(pk["id"].required);
}

TEST(SetFieldProperty, NomeDeBuscaComparadoComCaixaExata) {
    TUniClientDataSet ds("cdsTeste");
    ds.create_dataset({{"TABELA", FieldType::String, 50}});
    // The lookup name is compared case-exact: "tabela" matches no rule and leaves size 50 and
    // required false; only "TABELA" applies the size 30.
    TPk::SetFieldProperty(ds, "TABELA", "tabela");
    EXPECT_EQ(ds["TABELA"].size(), 50);
    EXPECT_FALSE(ds["TABELA"].required);
    TPk::SetFieldProperty(ds, "TABELA", "TABELA");
    EXPECT_EQ(ds["TABELA"].size(), 30);
}

TEST(SetFieldProperty, ColunaAusenteLevantaOErroDoDataset) {
    TUniClientDataSet ds("cdsTeste");
    ds.create_dataset({{"ID", FieldType::Integer}});
    // A rule naming a column the dataset lacks raises the dataset's own DatabaseError instead of
    // being skipped.
    EXPECT_THROW(TPk::SetFieldProperty(ds, "TABELA", "TABELA"), DatabaseError);
}

// ---------------------------------------------------------------- update flags

struct Banco : ::testing::Test {
    teste::SessaoTeste s;
    Tdm& dm = *s.dm;
};

TEST_F(Banco, FlagsDosDadosMunicipiosNoResultadoReal) {
    executa(*s.bancos.abre_principal(), "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'MUNICIPIO')");
    TUniClientDataSet ds("cdsCliente");
    ds.set_data(abre(dm, classe<TDadosMunicipios>(), 1));
    ASSERT_EQ(ds.record_count(), 1);
    TDadosMunicipios::SetProviderFlags(ds);

    // Only CONT is key and part of the WHERE clause; CLIENTE is only updated.
    EXPECT_EQ(ds["CONT"].provider_flags, pfInUpdate | pfInWhere | pfInKey);
    EXPECT_EQ(ds["CLIENTE"].provider_flags, pfInUpdate);
    // Columns the base SELECT brings in through joins get no flags, so they are never written
    // back.
    for (const char* juntada :
         {"ESTOQUE", "INTERNA", "DE_ENCA_STATUS", "DE_ENCA_STATUS_RESULTADO", "DE_STATUS_GUIA_AGENDADA",
          "DE_STATUS_INICIAL_GUIA", "DE_STATUS_AGENDA_EXCLUIDA", "MEDICO_FAT_SADT"})
        EXPECT_EQ(ds[juntada].provider_flags, 0u) << juntada;
}

// Every class names only columns that its own base SELECT gives, so its rules and flags apply to
// a dataset opened with that SELECT on the real schema.
TEST_F(Banco, RegrasEFlagsServemAoSelectBaseDeCadaClasse) {
    // Opens each class's variant 0 on the real schema, so any column named by its rules or flags
    // but absent from that SELECT throws here.
    for (const ClasseEntidade* c : classes_do_modulo()) {
        TUniClientDataSet ds("cdsTeste");
        ds.set_data(abre(dm, *c, 0));
        EXPECT_NO_THROW(c->SetFieldsProperties(ds)) << c->tabela;
        EXPECT_NO_THROW(c->SetProviderFlags(ds)) << c->tabela;
        int chaves = 0;
        for (const auto& f : ds.fields()) chaves += (f->provider_flags & pfInKey) != 0;
        // A class with a table must mark at least one key column; the class with an empty table
        // name must mark none.
        EXPECT_EQ(chaves > 0, std::string(c->tabela) != "") << c->tabela;
    }
}

TEST(SetProviderFlags, ColunaAusenteLevantaOErroDoDataset) {
    TUniClientDataSet ds("cdsCliente");
    ds.create_dataset({{"CONT", FieldType::Integer}, {"CLIENTE", FieldType::String, 100}});
    try {
        TDadosMunicipios::SetProviderFlags(ds);
        FAIL() << "sem erro";
    } catch (const DatabaseError& e) {
        // The message names the dataset and the first missing column, ESTOQUE, one of the joined
        // columns whose flags are cleared.
        EXPECT_STREQ(e.what(), "cdsCliente: Field 'ESTOQUE' not found");
    }
}

// ---------------------------------------------------------------- calculated and aggregate fields

TEST(CamposAdicionais, CalculadosPorTipo) {
    // Each type code maps to the field type the test expects; only the Float and BCD codes set a
    // precision (15 and 18) and the "#,0.00" format, and the size passed is checked only for the
    // String case, IDADE's 20.
    struct Caso {
        const char* nome;
        int tipo, tamanho;
        FieldType esperado;
        int precisao;
        const char* formato;
    } casos[] = {
        {"IDADE", 1, 20, FieldType::String, 0, ""},    {"DIAS", 3, 0, FieldType::Integer, 0, ""},
        {"OK", 5, 0, FieldType::Boolean, 0, ""},       {"VALOR", 6, 0, FieldType::Float, 15, "#,0.00"},
        {"TOTAL", 8, 0, FieldType::BCD, 18, "#,0.00"}, {"QUANDO", 11, 0, FieldType::DateTime, 0, ""},
    };
    TUniClientDataSet ds("cdsTeste");
    ds.create_dataset({{"ID", FieldType::Integer}});
    for (const auto& c : casos) {
        TClasse_Base::AddFieldsCalculated(ds, c.nome, c.tipo, c.tamanho);
        const Field& f = ds[c.nome];
        // Every added field is calculated and labelled with its own name.
        EXPECT_EQ(f.kind(), FieldKind::Calculated) << c.nome;
        EXPECT_EQ(f.type(), c.esperado) << c.nome;
        EXPECT_EQ(f.precision, c.precisao) << c.nome;
        EXPECT_EQ(f.display_format, c.formato) << c.nome;
        EXPECT_EQ(f.display_label, c.nome);
    }
    EXPECT_EQ(ds["IDADE"].size(), 20);
}

TEST(CamposAdicionais, NadaQuandoOCampoJaExiste) {
    TUniClientDataSet ds("cdsTeste");
    // The lower-case "qtd_estoque" is the existing field that the upper-case aggregate name below
    // must find.
    ds.create_dataset({{"QUAN3", FieldType::Float}, {"qtd_estoque", FieldType::String, 5}});
    TClasse_Base::AddFieldsCalculated(ds, "QUAN3", 8, 0);
    TClasse_Base::AddFieldsAggregates(ds, "QTD_ESTOQUE", "SUM(QUAN3)", "0", false, 0);
    // Both calls found their field already present and changed nothing: no new field, QUAN3 still
    // a data field without a format, no expression, aggregates still off.
    EXPECT_EQ(ds.fields().size(), 2u);
    EXPECT_EQ(ds["QUAN3"].kind(), FieldKind::Data);
    EXPECT_EQ(ds["QUAN3"].display_format, "");
    EXPECT_EQ(ds["QTD_ESTOQUE"].expression, "");
    EXPECT_FALSE(ds.aggregates_active);

    // A name not yet present creates an active aggregate with "0" as its default and switches
    // aggregates on for the whole dataset.
    TClasse_Base::AddFieldsAggregates(ds, "QTD_UNIDADES", "COUNT(CD_UNIDADE)", "0", false, 0);
    const Field& total = ds["QTD_UNIDADES"];
    EXPECT_EQ(total.kind(), FieldKind::Aggregate);
    EXPECT_TRUE(total.aggregate_active);
    EXPECT_EQ(total.default_expression, "0");
    EXPECT_TRUE(ds.aggregates_active);
}

TEST(CamposAdicionais, FormatoSoEmCamposNumericosDecimais) {
    TUniClientDataSet ds("cdsTeste");
    ds.create_dataset({{"VATO3", FieldType::BCD}, {"NOME", FieldType::String, 10}});
    // Format and currency flag apply to the BCD field only; the same call on a string field leaves
    // it untouched.
    TClasse_Base::AddDisplayFormat(ds, "VATO3", "#,0.00", true);
    TClasse_Base::AddDisplayFormat(ds, "NOME", "#,0.00", true);
    EXPECT_EQ(ds["VATO3"].display_format, "#,0.00");
    EXPECT_TRUE(ds["VATO3"].currency);
    EXPECT_EQ(ds["NOME"].display_format, "");
    EXPECT_FALSE(ds["NOME"].currency);
}

// ---------------------------------------------------------------- look-up check and errors

struct ValidaCampo : ComMensageiro {
    teste::SessaoTeste s;
    // Look-ups run on the session's main connection with the parameters the caller binds.
    ExecutaConsulta executa_sql = [this](const std::string& sql, const Params& p) {
        return s.dm->conexao.select(sql, p);
    };
};

TEST_F(ValidaCampo, CopiaOValorOuLimpaEAvisa) {
    auto db = s.bancos.abre_principal();
    executa(*db, "INSERT INTO CADMEDICO (CD_MEDICO, NOME) VALUES ('0000001', 'DRA. ANA')");
    executa(*db, "INSERT INTO CADMEDICO (CD_MEDICO, NOME) VALUES ('0000002', 'DR. RUI')");
    TUniClientDataSet ds("cdsAgenda");
    ds.create_dataset({{"CD_MEDICO", FieldType::String, 7}, {"MEDICO", FieldType::String, 60}});
    ds.append();

    // Cases run in order on the same record, so each starts from what the previous one left: the
    // name "DR. RUI" from the first case stays when later look-ups fail.
    struct Caso {
        const char* valor;
        bool valido;
        Value codigo, nome;
    } casos[] = {
        {"0000002", true, "0000002", "DR. RUI"},
        {"0000009", false, Value{}, "DR. RUI"},  // not found: the code is cleared, the name left
        {"'OR''='", false, Value{}, "DR. RUI"},  // a quote cannot reach the SQL text
        {"", true, "", Value{}},                 // empty: the receiving field is cleared
    };
    for (const auto& c : casos) {
        // Cleared on every case so each comparison sees only the messages of its own look-up.
        sessao.mensagens.clear();
        ds["CD_MEDICO"].set_value(c.valor);
        // The not-found message goes out as an alert, and a valid value sends nothing; r.foco is
        // set exactly when the value is invalid.
        auto r = TClasse_Base::ValidaCampo("CADMEDICO", "CD_MEDICO", "NOME", "MEDICO", "Profissional não encontrado!",
                                           "S", ds["CD_MEDICO"], executa_sql);
        EXPECT_EQ(r.valido, c.valido) << c.valor;
        EXPECT_EQ(r.foco, !c.valido) << c.valor;
        EXPECT_EQ(ds["CD_MEDICO"].value(), c.codigo) << c.valor;
        EXPECT_EQ(ds["MEDICO"].value(), c.nome) << c.valor;
        if (c.valido)
            EXPECT_TRUE(sessao.mensagens.empty());
        else
            EXPECT_EQ(sessao.mensagens, (std::vector<MensagemTraduzida>{{"Profissional não encontrado!", mtAlerta}}));
    }
}

TEST_F(ValidaCampo, ChavesEColunasEmListas) {
    auto db = s.bancos.abre_principal();
    executa(*db, "INSERT INTO PERMISSAO (CODIGO, OPCAO, INC, ALT, EXC) VALUES (7, 'AGENDA', 'S', 'N', 'S')");
    TUniClientDataSet ds("cdsPermissao");
    ds.create_dataset({{"CODIGO", FieldType::Integer},
                       {"OPCAO", FieldType::String, 100},
                       {"PODE_INCLUIR", FieldType::String, 1},
                       {"PODE_EXCLUIR", FieldType::String, 1}});
    ds.append();
    ds["CODIGO"].set_value(7);
    ds["OPCAO"].set_value("AGENDA");
    // Key and column lists are comma-separated and paired by position: INC goes to PODE_INCLUIR,
    // ALT to NAO_HA, which the dataset lacks and is passed over without an error, and EXC to
    // PODE_EXCLUIR.
    auto r =
        TClasse_Base::ValidaCampo("PERMISSAO", "CODIGO, OPCAO", "INC, ALT, EXC", "PODE_INCLUIR, NAO_HA, PODE_EXCLUIR",
                                  "Sem permissão!", "IS", ds["OPCAO"], executa_sql, "S");
    EXPECT_TRUE(r.valido);
    EXPECT_EQ(ds["PODE_INCLUIR"].as_string(), "S");
    EXPECT_EQ(ds["PODE_EXCLUIR"].as_string(), "S");
}

TEST_F(ComMensageiro, TratarErroMostraComIconeDeErro) {
    // The text goes out as a single message of type mtErro, through the messenger the fixture
    // installed.
    TClasse_Base::Tratar_Erro("Falhou!");
    EXPECT_EQ(sessao.mensagens, (std::vector<MensagemTraduzida>{{"Falhou!", mtErro}}));
}
