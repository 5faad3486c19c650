// Keys, client datasets, apply routines and the change log, on real embedded databases.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "data/u_classes.hpp"
#include "data/u_dm.hpp"
#include "tests/support/banco_teste.hpp"

using namespace ondaria;
using teste::escalar;
using teste::executa;

namespace {

Params par(std::initializer_list<std::pair<const char*, Value>> l) {
    Params p;
    for (auto& [k, v] : l) p.set(k, v);
    return p;
}

struct Fixture : ::testing::Test {
    teste::SessaoTeste s;
    std::unique_ptr<fb::Attachment> db = s.bancos.abre_principal();
    Tdm& dm = *s.dm;
};

}  // namespace

// ---------------------------------------------------------------- GeraPK

using GeraPK = Fixture;

TEST_F(GeraPK, PrimeiraChaveVemDoMaiorValorDaTabela) {
    executa(*db, "INSERT INTO FERIADO (DT_FERIADO) VALUES ('2024-01-01')");  // a table keyed by a date: not ours
    executa(*db, "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (41, 'UBS CENTRO')");
    EXPECT_EQ(dm.GeraPK("caduni"), 42);
    EXPECT_EQ(escalar(*db, "SELECT ID FROM PK WHERE TABELA = 'CADUNI'").as_int(), 42);
    EXPECT_EQ(dm.GeraPK("CADUNI"), 43);
}

TEST_F(GeraPK, ContadorCompostoComecaEmUm) {
    EXPECT_EQ(dm.GeraPK("FA-0000012"), 1);
    EXPECT_EQ(dm.GeraPK("FA-0000012"), 2);
    // A table whose key has several columns is seeded with 1 too.
    EXPECT_EQ(dm.GeraPK("PERMISSAO"), 1);
}

TEST_F(GeraPK, IdNuloViraUm) {
    executa(*db, "INSERT INTO PK (TABELA, ID) VALUES ('AGENDA', NULL)");
    EXPECT_EQ(dm.GeraPK("AGENDA"), 1);
    EXPECT_EQ(escalar(*db, "SELECT ID FROM PK WHERE TABELA = 'AGENDA'").as_int(), 1);
}

TEST_F(GeraPK, NomeComAspasNaoMudaOComando) {
    EXPECT_EQ(dm.GeraPK("X' OR ''='"), 1);
    EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM PK").as_int(), 1);
}

// The counter read as 10 while another connection has already moved it to 11: the walk goes on
// and the value written by the successful statement is returned.
TEST_F(GeraPK, ContadorMovidoPorOutraConexao) {
    executa(*db, "INSERT INTO PK (TABELA, ID) VALUES ('AGENDA', 10)");
    dm.conexao.start_transaction();
    // Read inside the open transaction (read committed): 10.
    EXPECT_EQ(dm.conexao.select("SELECT ID FROM PK WHERE TABELA = 'AGENDA'").linhas[0].atual[0].as_int(), 10);
    executa(*db, "UPDATE PK SET ID = 11 WHERE TABELA = 'AGENDA'");
    EXPECT_EQ(dm.GeraPK("AGENDA"), 12);
    dm.conexao.commit();
    EXPECT_EQ(escalar(*db, "SELECT ID FROM PK WHERE TABELA = 'AGENDA'").as_int(), 12);
}

TEST_F(GeraPK, ContadorQueRecuaOuSomeParaComErroClaro) {
    // The counter was read as 100 but has gone back to 3 (or away): no update can ever match.
    executa(*db, "INSERT INTO PK (TABELA, ID) VALUES ('AGENDA', 3)");
    for (const char* contador : {"AGENDA", "SUMIU"}) {
        try {
            AvancaContador(dm.conexao, contador, 100, 50);
            FAIL() << contador;
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("não avançou em 50 tentativas"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(escalar(*db, "SELECT ID FROM PK WHERE TABELA = 'AGENDA'").as_int(), 3);
    // Through GeraPK the failure carries the key-generation message.
    EXPECT_EQ(dm.GeraPK("AGENDA"), 4);
}

// A counter row created with a null ID: a session that read the null after another session had
// already drawn 1 must not give 1 out again; it walks on like any other counter.
TEST(GeraPKConcorrencia, IdNuloLidoPorDuasSessoes) {
    teste::BancosTeste b;
    auto db = b.abre_principal();
    executa(*db, "INSERT INTO PK (TABELA, ID) VALUES ('AGENDA', NULL)");
    TGlobaisSessao g1 = b.globais(), g2 = b.globais();
    Tdm dm1(g1), dm2(g2);
    EXPECT_EQ(dm2.GeraPK("AGENDA"), 1);
    // dm1 had read the null before: its start finds the counter moved and takes the next value.
    EXPECT_EQ(IniciaContador(dm1.conexao, "AGENDA"), 2);
    EXPECT_EQ(dm1.GeraPK("AGENDA"), 3);

    // Both sessions drawing the first key of a null counter at the same moment, many times.
    for (int rodada = 0; rodada < 40; ++rodada) {
        executa(*db, "UPDATE PK SET ID = NULL WHERE TABELA = 'AGENDA'");
        std::atomic<int> prontos{0};
        int64_t k1 = 0, k2 = 0;
        auto corre = [&prontos](Tdm& dm, int64_t& out) {
            ++prontos;
            while (prontos.load() < 2) std::this_thread::yield();
            try {
                out = dm.GeraPK("AGENDA");
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        };
        std::thread t1(corre, std::ref(dm1), std::ref(k1)), t2(corre, std::ref(dm2), std::ref(k2));
        t1.join();
        t2.join();
        EXPECT_EQ(std::set<int64_t>({k1, k2}), std::set<int64_t>({1, 2})) << "round " << rodada;
    }
}

TEST(GeraPKConcorrencia, DuasSessoesSemDuplicatas) {
    teste::BancosTeste b;
    TGlobaisSessao g1 = b.globais(), g2 = b.globais();
    Tdm dm1(g1), dm2(g2);
    std::vector<int64_t> k1, k2;
    auto corre = [](Tdm& dm, std::vector<int64_t>& out) {
        for (int i = 0; i < 2000; ++i) out.push_back(dm.GeraPK("FA-0000001"));
    };
    std::thread t1(corre, std::ref(dm1), std::ref(k1)), t2(corre, std::ref(dm2), std::ref(k2));
    t1.join();
    t2.join();
    std::set<int64_t> todas(k1.begin(), k1.end());
    todas.insert(k2.begin(), k2.end());
    EXPECT_EQ(todas.size(), 4000u);
    EXPECT_EQ(*todas.rbegin(), 4000);
}

// ---------------------------------------------------------------- datasets

using Datasets = Fixture;

TEST_F(Datasets, OpenSetDataToRegrasDoProvedor) {
    executa(*db, "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (1, 'UBS CENTRO')");
    TDataSetProvider dspProprio("dspCaduni", dm.conexao);
    TUniClientDataSet destino("cdsCaduni");
    destino.set_provider(&dspProprio);
    dm.cdsGet_Data.command_text = "SELECT CD_UNIDADE, NOMEFANTASIA FROM CADUNI WHERE CD_UNIDADE = :CD";
    dm.cdsGet_Data.params.set("CD", 1);
    dm.cdsGet_Data.OpenSetDataTo(destino);
    EXPECT_EQ(destino.provider_name, "");  // became a stand-alone dataset
    EXPECT_EQ(destino.record_count(), 1);
    EXPECT_EQ(destino["NOMEFANTASIA"].as_string(), "UBS CENTRO");
    EXPECT_FALSE(dm.cdsGet_Data.active());

    dm.cdsGet_Data.OpenSetDataTo(dm.cdsGet_Values);
    EXPECT_EQ(dm.cdsGet_Values.provider_name, "dspGet_Values");  // a general source keeps its provider
    EXPECT_EQ(dm.cdsGet_Values.record_count(), 1);
}

TEST_F(Datasets, CampoInexistenteDaErroTraduzivel) {
    dm.cdsGet_Data.command_text = "SELECT CD_UNIDADE FROM CADUNI";
    TUniClientDataSet d("cdsUser");
    dm.cdsGet_Data.OpenSetDataTo(d);
    try {
        d.field_by_name("CAMINHODB");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "cdsUser: Field 'CAMINHODB' not found");
    }
}

TEST_F(Datasets, FiltroIndiceEAgregados) {
    TUniClientDataSet d("cds");
    d.create_dataset({{"COD", FieldType::Integer}, {"QTD", FieldType::Float}, {"NOME", FieldType::String, 10}});
    for (auto [c, q, n] : {std::tuple{3, 1.5, "C"}, {1, 2.0, "A"}, {2, 4.0, "B"}}) {
        d.append();
        d["COD"].set_value(c);
        d["QTD"].set_value(q);
        d["NOME"].set_value(n);
        d.post();
    }
    TClasse_Base::AddFieldsAggregates(d, "TOTAL", "SUM(QTD)", "#,0.00", false, 2);
    d.set_index_field_names("COD");
    d.first();
    EXPECT_EQ(d["NOME"].as_string(), "A");
    EXPECT_DOUBLE_EQ(d["TOTAL"].value().as_double(), 7.5);
    d.on_filter_record = [](const TUniClientDataSet& ds) { return ds["QTD"].as_double() > 1.6; };
    d.set_filtered(true);
    EXPECT_EQ(d.record_count(), 2);
    EXPECT_DOUBLE_EQ(d["TOTAL"].value().as_double(), 6.0);
    EXPECT_TRUE(d.locate("NOME", {"B"}));
    EXPECT_EQ(d["COD"].as_int(), 2);
    EXPECT_FALSE(d.locate("NOME", {"C"}));  // filtered out
}

TEST_F(Datasets, CampoObrigatorioRecusaPost) {
    TUniClientDataSet d("cds");
    d.create_dataset({{"NOME", FieldType::String, 10}});
    d["NOME"].required = true;
    std::string erro;
    d.on_post_error = [&](TUniClientDataSet&, const std::string& e) { erro = e; };
    d.append();
    EXPECT_THROW(d.post(), DatabaseError);
    EXPECT_EQ(erro, "Field 'NOME' must have a value");
}

// ---------------------------------------------------------------- apply routines and change log

namespace {

// A triple over CADUNI wired as the screens wire theirs.
struct TriploCaduni {
    explicit TriploCaduni(Tdm& dm) : dsp("dspCaduni", dm.conexao), cds("cdsCaduni") {
        dsp.sql = TCaduni::Get_SQL(0);
        dm.LigaTriplo(dsp, cds, classe<TCaduni>(), "CD_UNIDADE", "CADUNI");
    }
    TDataSetProvider dsp;
    TUniClientDataSet cds;
};

}  // namespace

using Gravacao = Fixture;

TEST_F(Gravacao, InclusaoAlteracaoExclusaoComLog) {
    TriploCaduni t(dm);
    t.dsp.sql = TCaduni::Get_SQL(1);
    t.cds.open();
    t.cds.append();
    t.cds["NOMEFANTASIA"].set_value("UBS NOVA");
    t.cds.post();
    ASSERT_EQ(dm.AplicaAtualizacoes({&t.cds}), 0);
    EXPECT_EQ(t.cds["CD_UNIDADE"].as_int(), 1);  // the new key came back
    EXPECT_EQ(escalar(*db, "SELECT NOMEFANTASIA FROM CADUNI WHERE CD_UNIDADE = 1").as_string(), "UBS NOVA");

    t.cds.edit();
    t.cds["NOMEFANTASIA"].set_value("UBS VELHA");
    t.cds.post();
    ASSERT_EQ(dm.AplicaAtualizacoes({&t.cds}), 0);
    t.cds.edit();
    t.cds["NOMEFANTASIA"].clear();
    t.cds.post();
    ASSERT_EQ(dm.AplicaAtualizacoes({&t.cds}), 0);
    t.cds.delete_record();
    ASSERT_EQ(dm.AplicaAtualizacoes({&t.cds}), 0);
    EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM CADUNI").as_int(), 0);

    auto log = s.bancos.abre_log();
    fb::Transaction tr(*log, true);
    auto& st = log->prepare("SELECT USUARIO, ACAO, TABELA, LOG FROM LOG ORDER BY 1, 2");
    st.execute(tr);
    std::vector<std::pair<std::string, std::string>> linhas;
    while (st.fetch()) linhas.emplace_back(st.value(1).as_string(), st.value(3).as_string());
    tr.commit();
    ASSERT_EQ(linhas.size(), 4u);
    std::map<std::string, std::vector<std::string>> por_acao;
    for (auto& [a, l] : linhas) por_acao[a].push_back(l);
    EXPECT_EQ(por_acao["INCLUIU"][0],
              " -> New PK: CD_UNIDADE=1\r\n\r\n---[ Registro Incluído "
              "(Web)]---\r\n\r\nCD_UNIDADE=1\r\nNOMEFANTASIA=UBS NOVA\r\n");
    ASSERT_EQ(por_acao["ALTEROU"].size(), 2u);
    std::set<std::string> alteracoes(por_acao["ALTEROU"].begin(), por_acao["ALTEROU"].end());
    EXPECT_TRUE(alteracoes.count(
        "Old PK: CD_UNIDADE=1 -> New PK: CD_UNIDADE=1\r\n\r\n---[ Campo(s) Alterado(s) (Web)]---\r\n\r\n"
        "NOMEFANTASIA -> Old=UBS NOVA -> New=UBS VELHA\r\n"));
    EXPECT_TRUE(alteracoes.count(
        "Old PK: CD_UNIDADE=1 -> New PK: CD_UNIDADE=1\r\n\r\n---[ Campo(s) Alterado(s) (Web)]---\r\n\r\n"
        "NOMEFANTASIA -> Old=UBS VELHA -> New=Apagou\r\n"));
    EXPECT_EQ(por_acao["EXCLUIU"][0],
              "Old PK: CD_UNIDADE=1\r\n\r\n---[ Registro Excluído (Web)]---\r\n\r\nCD_UNIDADE=1\r\n");
}

TEST_F(Gravacao, AplicaAtualizacoesFalhaDesfazERestaura) {
    executa(*db, "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (7, 'EXISTE')");
    executa(*db, "INSERT INTO PK (TABELA, ID) VALUES ('CADUNI', 0)");  // the next key collides with 7 later
    TriploCaduni a(dm), b(dm);
    a.dsp.sql = b.dsp.sql = TCaduni::Get_SQL(1);
    a.cds.open();
    a.cds.append();
    a.cds["NOMEFANTASIA"].set_value("PRIMEIRA");
    a.cds.post();
    // The second dataset inserts a row whose key already exists: no counter, key given by hand.
    b.dsp.before_update_record = [](TUniClientDataSet& delta, UpdateKind) { TCaduni::SetProviderFlags(delta); };
    b.cds.open();
    b.cds.append();
    b.cds["CD_UNIDADE"].set_value(7);
    b.cds["NOMEFANTASIA"].set_value("REPETIDA");
    b.cds.post();
    EXPECT_EQ(dm.AplicaAtualizacoes({&a.cds, &b.cds}), 1);
    // Nothing written, both datasets still hold their pending rows.
    EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM CADUNI").as_int(), 1);
    // Keys are committed when drawn: the one drawn for the undone row stays used (a gap).
    EXPECT_EQ(escalar(*db, "SELECT ID FROM PK WHERE TABELA = 'CADUNI'").as_int(), 1);
    EXPECT_EQ(a.cds.change_count(), 1);
    EXPECT_EQ(b.cds.change_count(), 1);
    EXPECT_FALSE(dm.conexao.in_transaction());
}

TEST_F(Gravacao, GravaDadosDevolvePrimeiroPacoteMesmoComErro) {
    executa(*db, "INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (7, 'EXISTE')");
    TriploCaduni a(dm), b(dm);
    a.dsp.sql = b.dsp.sql = TCaduni::Get_SQL(1);
    b.dsp.before_update_record = [](TUniClientDataSet& delta, UpdateKind) { TCaduni::SetProviderFlags(delta); };
    a.cds.open();
    a.cds.append();
    a.cds["NOMEFANTASIA"].set_value("PRIMEIRA");
    a.cds.post();
    b.cds.open();
    b.cds.append();
    b.cds["CD_UNIDADE"].set_value(7);
    b.cds.post();
    auto r = dm.GravaDados({&a.cds, &b.cds}, true);
    ASSERT_TRUE(std::holds_alternative<DataPacket>(r));
    EXPECT_EQ(std::get<DataPacket>(r).linhas.size(), 1u);
    EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM CADUNI").as_int(), 1);  // rolled back
    auto n = dm.GravaDados({&b.cds}, false);
    EXPECT_EQ(std::get<int>(n), 1);
}

TEST_F(Gravacao, AbreSQLDadosEExecutaSQL) {
    EXPECT_TRUE(
        dm.ExecutaSQL("INSERT INTO CADUNI (CD_UNIDADE, NOMEFANTASIA) VALUES (:C, :N)", par({{"C", 3}, {"N", "X"}})));
    EXPECT_FALSE(dm.ExecutaSQL("INSERT INTO TABELA_NENHUMA VALUES (1)"));
    auto pk = dm.AbreSQLDados("SELECT NOMEFANTASIA FROM CADUNI");
    ASSERT_EQ(pk.linhas.size(), 1u);
    EXPECT_EQ(pk.linhas[0].atual[0].as_string(), "X");
    try {
        dm.AbreSQLDados("SELECT NADA FROM CADUNI");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "[SM_BASE: 374] Erro de Execução de SQL: \rSELECT NADA FROM CADUNI");
    }
}

TEST(BancoWin1252, NomesAcentuadosIdaEVolta) {
    teste::SessaoTeste s("WIN1252");
    auto db = s.bancos.abre_principal();
    Params p;
    p.set("N", "JOÃO DA CONCEIÇÃO");
    executa(*db, "INSERT INTO CADSOCIAL (NMATRICULA, NOME) VALUES (1, :N)", p);
    auto pk = s.dm->AbreSQLDados("SELECT NOME FROM CADSOCIAL WHERE NOME = :N", p);
    ASSERT_EQ(pk.linhas.size(), 1u);
    EXPECT_EQ(pk.linhas[0].atual[0].as_string(), "JOÃO DA CONCEIÇÃO");
}

namespace ondaria {
namespace {

// Reads of later requests run in the attachment's kept read transaction: they still see what
// other connections committed in between, and the transaction ends when the attachment idles.
TEST(LeituraEntreRequisicoes, VeOQueOutrosGravaramEEncerraQuandoOcioso) {
    teste::BancosTeste b;
    TGlobaisSessao g1 = b.globais(), g2 = b.globais();
    Tdm dm1(g1), dm2(g2);
    auto conta = [&] { return dm1.AbreSQLDados("SELECT COUNT(*) FROM FERIADO").linhas.at(0).atual.at(0).as_int(); };
    const int64_t antes = conta();
    dm1.fim_requisicao();
    // Another session writes and commits while the first one's attachment sits in the pool.
    ASSERT_TRUE(dm2.ExecutaSQL("INSERT INTO FERIADO (DT_FERIADO, DE_FERIADO) VALUES ('2031-01-01', 'X')"));
    dm2.fim_requisicao();
    EXPECT_EQ(conta(), antes + 1);
    dm1.fim_requisicao();

    fb::Pool& pool = fb::pool_de(g1.CAM_BANCO, credenciais_banco());
    auto att = pool.lease();
    EXPECT_GT(att->idade_leitura().count(), 0);
    pool.give_back(std::move(att));
    fb::termina_leituras_ociosas(std::chrono::seconds(0));
    att = pool.lease();
    EXPECT_EQ(att->idade_leitura().count(), 0);
    pool.give_back(std::move(att));
}

// More handlers busy together than the pool kept idle used to detach the extra attachments at
// every request and attach again at the next (a whole handshake per request): the pools keep as
// many as the server has handlers, including a pool made before the server set the number.
TEST(PoolDeAnexos, GuardaTantosQuantosOsTrabalhadores) {
    teste::BancosTeste b;
    const std::string banco = b.globais().CAM_BANCO;
    fb::Pool& pool = fb::pool_de(banco, credenciais_banco());
    const auto devolve_juntas = [&pool](size_t n) {
        std::vector<std::unique_ptr<fb::Attachment>> ocupadas;
        for (size_t i = 0; i < n; ++i) ocupadas.push_back(pool.lease());
        for (auto& a : ocupadas) pool.give_back(std::move(a));
        return pool.ociosas();
    };
    EXPECT_EQ(devolve_juntas(12), 8u);
    fb::define_max_ociosas(12);
    EXPECT_EQ(devolve_juntas(12), 12u);
    // The next 12 leases attach nothing new.
    const size_t abertos = fb::anexos_abertos();
    EXPECT_EQ(devolve_juntas(12), 12u);
    EXPECT_EQ(fb::anexos_abertos(), abertos);
    fb::define_max_ociosas(8);
}

}  // namespace
}  // namespace ondaria

// ---------------------------------------------------------------- permissions

// A user's permissions come from its profile's row (or its own code's, without a profile); the
// option is compared in upper case; only an exact "S" allows.
TEST_F(Gravacao, PermissoesDoUsuarioPeloPerfil) {
    executa(*db, "INSERT INTO USUARIOS (CODIGO, NOME, CD_PERFIL) VALUES (5, 'COM PERFIL', 2)");
    executa(*db, "INSERT INTO USUARIOS (CODIGO, NOME) VALUES (6, 'SEM PERFIL')");
    executa(*db, "INSERT INTO PERMISSAO (CODIGO, OPCAO, INC, ALT, EXC) VALUES (2, 'Cadastro', 'S', 's', 'S')");
    executa(*db, "INSERT INTO PERMISSAO (CODIGO, OPCAO, INC, ALT, EXC) VALUES (6, 'CADASTRO', 'N', 'S', NULL)");
    struct Caso {
        int usuario;
        std::optional<PermissaoOpcao> esperado;
    } casos[] = {{5, PermissaoOpcao{true, false, true}}, {6, PermissaoOpcao{false, true, false}}, {7, std::nullopt}};
    for (const Caso& c : casos) {
        const auto p = dm.PermissoesDoUsuario(c.usuario)("cadastro");
        ASSERT_EQ(p.has_value(), c.esperado.has_value()) << c.usuario;
        if (p) {
            EXPECT_TRUE(p->inc == c.esperado->inc && p->alt == c.esperado->alt && p->exc == c.esperado->exc)
                << c.usuario;
        }
    }
    EXPECT_FALSE(dm.PermissoesDoUsuario(5)("OUTRA").has_value());
}

// The installation row is read by one session and shared, unchanged, by every session on that
// database until it is older than the setting's time; another database has a row of its own, and
// a copy a session holds stays whole when a newer one replaces it.
TEST(DadosInstalacao, CompartilhadaPorBancoAteOTempoDaConfiguracao) {
    teste::BancosTeste a, b;
    executa(
        *a.abre_principal(),
        "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE, FLG_ONDARIA_AGENDA, FLG_ONDARIA_GUIA) VALUES (1, 'A', 'S', 's')");
    executa(*b.abre_principal(), "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'B')");
    Ajustes longa, zero;
    longa.validade_instalacao = std::chrono::hours(1);
    zero.validade_instalacao = std::chrono::seconds(0);
    TGlobaisSessao g1 = a.globais(), g2 = a.globais(), g3 = b.globais();
    Tdm s1(g1, longa), s2(g2, longa), s3(g3, longa), s4(g2, zero);

    const auto primeira = s1.Instalacao();
    EXPECT_EQ(primeira->texto("CLIENTE"), "A");
    EXPECT_TRUE(primeira->usar_agenda);
    EXPECT_FALSE(primeira->usar_guia);  // only an exact "S"
    EXPECT_THROW(primeira->valor("NAO_EXISTE"), DatabaseError);
    executa(*a.abre_principal(), "UPDATE DADOSMUNICIPIOS SET CLIENTE = 'A2', FLG_ONDARIA_AGENDA = 'N'");
    EXPECT_EQ(s2.Instalacao(), primeira);  // within the time: the same copy, the change not seen yet
    EXPECT_EQ(s3.Instalacao()->texto("CLIENTE"), "B");

    const auto nova = s4.Instalacao();  // past the time: read again
    EXPECT_EQ(nova->texto("CLIENTE"), "A2");
    EXPECT_FALSE(nova->usar_agenda);
    EXPECT_EQ(s2.Instalacao(), nova);
    EXPECT_EQ(primeira->texto("CLIENTE"), "A");

    // Without the row: no name, every switch off.
    executa(*b.abre_principal(), "DELETE FROM DADOSMUNICIPIOS");
    Tdm s5(g3, zero);
    const auto vazia = s5.Instalacao();
    EXPECT_FALSE(vazia->tem_linha());
    EXPECT_TRUE(vazia->valor("CLIENTE").is_null());
    EXPECT_FALSE(vazia->usar_dashboard || vazia->usar_agenda || vazia->usar_vacina);
}

// A one-off read hands its rows over and leaves its scratch dataset without field objects.
TEST(AbreSQLDados, EntregaAsLinhasENaoGuardaCampos) {
    teste::SessaoTeste s;
    executa(*s.bancos.abre_principal(), "INSERT INTO DADOSMUNICIPIOS (CONT, CLIENTE) VALUES (1, 'A')");
    const DataPacket pk = s.dm->AbreSQLDados("SELECT CONT, CLIENTE FROM DADOSMUNICIPIOS");
    ASSERT_EQ(pk.campos.size(), 2u);
    ASSERT_EQ(pk.linhas.size(), 1u);
    EXPECT_EQ(pk.linhas[0].atual[1].as_string(), "A");
    EXPECT_FALSE(s.dm->cdsAux.active());
    EXPECT_TRUE(s.dm->cdsAux.fields().empty());
}
