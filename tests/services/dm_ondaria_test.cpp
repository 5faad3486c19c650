// The session data module: switches, and the appointment and attendance-sheet write paths on real
// embedded databases (keys, the day's vacancy check under concurrent bookings, sheet links, log).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "data/u_trata_erros.hpp"
#include "services/u_agenda_regras.hpp"
#include "services/u_dm_ondaria.hpp"
#include "tests/services/agenda_cenario.hpp"

namespace ondaria {
namespace {

using teste::Bloco;
using teste::dia;
using teste::escalar;
using teste::escolha;
using teste::executa;
using teste::par;

const std::string kRecusa = TraduzErroGravacao(kVagasEsgotadas).texto;

TEST(TdmOndaria, ChavesSoLigamComSExato) {
    teste::SessaoTeste s;
    teste::executa(*s.bancos.abre_principal(),
                   "INSERT INTO DADOSMUNICIPIOS (CONT, FLG_ONDARIA_DASHBOARD, FLG_ONDARIA_ESTOQUE, "
                   "FLG_ONDARIA_AGENDA, FLG_ONDARIA_GUIA, FLG_ONDARIA_VACINA) VALUES (1, 'S', 's', NULL, 'N', 'S')");
    TdmOndaria dmo(*s.dm, s.globais);
    dmo.CarregaChaves();
    EXPECT_TRUE(dmo.vUsarDashboard);
    EXPECT_FALSE(dmo.vUsarEstoque);
    EXPECT_FALSE(dmo.vUsarAgenda);
    EXPECT_FALSE(dmo.vUsarGuia);
    EXPECT_TRUE(dmo.VUsarVacina);
    EXPECT_TRUE(dmo.Matricula.empty());
}

struct Armazenamento : ::testing::Test {
    Armazenamento() {
        s.globais.US_LOGIN = "portal.web";
        teste::semeia_cenario(*db);
    }
    teste::SessaoTeste s;
    std::unique_ptr<fb::Attachment> db = s.bancos.abre_principal();
    TdmOndaria dmo{*s.dm, s.globais};
    teste::Gravador gravador;

    int64_t conta(const std::string& sql, const Params& p = {}) { return escalar(*db, sql, p).as_int(); }
};

// A new appointment takes the next key of "AGENDA", copies the citizen's phone from the register,
// is logged under the session's login, and its block counts the place.
TEST_F(Armazenamento, InclusaoComChaveCadastroELog) {
    executa(*db, "INSERT INTO PK (TABELA, ID) VALUES ('AGENDA', 41)");
    teste::insere_bloco(*db, {.data = dia(10)});
    dmo.Matricula = "100";
    PreparaAgendamento(dmo, escolha(1, "0000001", "001", 1, dia(10)));
    EXPECT_EQ(dmo.cdsAgeCon["PACIENTE"].as_string(), "MARIA");
    EXPECT_EQ(dmo.cdsAgeCon["FONE"].as_string(), "(11)1111-1110");

    ResultadoGravacao r = GravaAgendamento(dmo, escolha(1, "0000001", "001", 1, dia(10)), "N");
    ASSERT_TRUE(r.mensagem.ok()) << r.mensagem.texto;
    EXPECT_EQ(r.cd_agenda, 42);
    EXPECT_EQ(escalar(*db, "SELECT FONE FROM AGENDA WHERE CD_AGENDA = 42").as_string(), "(11)1111-1110");
    EXPECT_EQ(conta("SELECT QTD_AGENDADA FROM AGENDA_VAGAS"), 1);
    auto log = s.bancos.abre_log();
    EXPECT_EQ(escalar(*log, "SELECT USUARIO || '|' || ACAO || '|' || TABELA FROM LOG").as_string(),
              "portal.web|INCLUIU|AGENDA");
    EXPECT_TRUE(gravador.mensagens.empty());

    // An unknown register number is cleared and the citizen told so.
    dmo.cdsAgeCon.edit();
    dmo.cdsAgeCon["NMATRICULA"].set_value(999);
    EXPECT_TRUE(dmo.cdsAgeCon["NMATRICULA"].is_null());
    EXPECT_TRUE(dmo.cdsAgeCon["PACIENTE"].is_null());
    ASSERT_EQ(gravador.mensagens.size(), 1u);
    EXPECT_EQ(gravador.mensagens[0], (MensagemTraduzida{"Código do paciente não encontrado!", mtAlerta}));

    // A session whose citizen is missing from the register never gets a row to save.
    dmo.Matricula = "999";
    ResultadoAgenda r2 = PreparaAgendamento(dmo, escolha(1, "0000001", "001", 1, dia(10)));
    EXPECT_EQ(r2.texto, "Código do paciente não encontrado!");
    EXPECT_TRUE(r2.exibida);
    EXPECT_EQ(dmo.cdsAgeCon.record_count(), 0);
}

// The save counts every block of the professional, unit, date and vacancy type, whatever their
// speciality and time; a day without blocks has no place.
TEST_F(Armazenamento, ConferenciaDoDiaSomaOsBlocos) {
    struct Caso {
        const char* nome;
        std::vector<Bloco> blocos;  // their date is set per case
        const char* espec;          // the booking's speciality, at 08:00
        bool grava;
    };
    const std::vector<Caso> casos = {
        {"bloco cheio de outra especialidade, outro com lugar",
         {{.espec = "002", .vagas = 3, .agendadas = 3},
          {.espec = "001", .ini = {14, 0, 0, 0}, .fim = {18, 0, 0, 0}, .vagas = 2, .agendadas = 0}},
         "002",
         true},
        {"todos os blocos cheios",
         {{.vagas = 3, .agendadas = 3},
          {.espec = "002", .ini = {14, 0, 0, 0}, .fim = {18, 0, 0, 0}, .vagas = 2, .agendadas = 2}},
         "001",
         false},
        {"lugar só em outro tipo de vaga",
         {{.vagas = 1, .agendadas = 1}, {.tipo = 2, .vagas = 5, .agendadas = 0}},
         "001",
         false},
        {"lugar só com outro profissional",
         {{.vagas = 1, .agendadas = 1}, {.medico = "0000002", .vagas = 5, .agendadas = 0}},
         "001",
         false},
        {"lugar só em outra unidade",
         {{.vagas = 1, .agendadas = 1}, {.unidade = 2, .vagas = 5, .agendadas = 0}},
         "001",
         false},
        {"dia sem blocos", {}, "001", false},
        {"agendadas em branco contam zero", {{.vagas = 1, .agendadas = Value{}}}, "001", true},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const Date data = dia(10 + n++);
        for (Bloco b : c.blocos) {
            b.data = data;
            teste::insere_bloco(*db, b);
        }
        dmo.Matricula = "100";
        gravador.mensagens.clear();
        const EscolhaAgenda e = escolha(1, "0000001", c.espec, 1, data);
        PreparaAgendamento(dmo, e);
        ResultadoGravacao r = GravaAgendamento(dmo, e, "N");
        EXPECT_EQ(conta("SELECT COUNT(*) FROM AGENDA WHERE DATARETORNO = :D", par({{"D", data}})), c.grava ? 1 : 0);
        if (c.grava) {
            EXPECT_TRUE(r.mensagem.ok()) << r.mensagem.texto;
        } else {
            EXPECT_EQ(r.mensagem.texto, kRecusa);
            EXPECT_TRUE(r.mensagem.exibida);
            ASSERT_EQ(gravador.mensagens.size(), 1u);
            EXPECT_EQ(gravador.mensagens[0], (MensagemTraduzida{kRecusa, mtAlerta}));
            // The refused row is kept for correction, without the key the rolled-back save gave it.
            EXPECT_EQ(dmo.cdsAgeCon.change_count(), 1);
            EXPECT_EQ(dmo.cdsAgeCon["CD_AGENDA"].as_int(), 0);
        }
    }
}

// A booking posted with a speciality (or a time) that no block of the day holds is refused by the
// save itself, though the day's summed places have room: the database would count its place
// nowhere and the day could be overbooked.
TEST_F(Armazenamento, GravacaoSemBlocoQueGuardeOHorarioERecusada) {
    teste::insere_bloco(*db, {.espec = "001", .data = dia(10), .vagas = 3});
    dmo.Matricula = "100";
    const std::string recusa = TraduzErroGravacao(kSemVagaNoHorario).texto;
    for (const EscolhaAgenda& e :
         {escolha(1, "0000001", "002", 1, dia(10)), escolha(1, "0000001", "001", 1, dia(10), {13, 0, 0, 0})}) {
        gravador.mensagens.clear();
        PreparaAgendamento(dmo, e);
        ResultadoGravacao r = GravaAgendamento(dmo, e, "N");
        EXPECT_EQ(r.mensagem.texto, recusa) << e.especialidade->texto << " " << e.vaga->texto;
        EXPECT_EQ(conta("SELECT COUNT(*) FROM AGENDA"), 0);
    }
    // A block without an end time holds the later times of its day.
    executa(*db, "UPDATE AGENDA_VAGAS SET HR_FIM = NULL");
    const EscolhaAgenda e = escolha(1, "0000001", "001", 1, dia(10), {13, 0, 0, 0});
    PreparaAgendamento(dmo, e);
    EXPECT_TRUE(GravaAgendamento(dmo, e, "N").mensagem.ok());
    EXPECT_EQ(conta("SELECT QTD_AGENDADA FROM AGENDA_VAGAS"), 1);
}

// Changing or deleting an appointment draws no key and makes no vacancy check (its day has no
// block at all here), and both are logged.
TEST_F(Armazenamento, AlteracaoEExclusaoSemChaveNemConferencia) {
    executa(*db,
            "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, DATARETORNO, HORA, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA, "
            "NMATRICULA) VALUES (7, 1, :D, '08:00', '0000001', '001', 1, 100)",
            par({{"D", dia(3)}}));
    dmo.AbreAgendamentos(" WHERE A.CD_AGENDA = :CD_AGENDA", par({{"CD_AGENDA", 7}}));
    ASSERT_EQ(dmo.cdsAgeCon.record_count(), 1);
    EXPECT_EQ(dmo.cdsAgeCon["ESPECIFICACAO"].as_string(), "CLINICO GERAL");
    dmo.cdsAgeCon.edit();
    dmo.cdsAgeCon["OBS"].set_value("RETORNO COM EXAMES");
    dmo.cdsAgeCon.post();
    ASSERT_EQ(s.dm->AplicaAtualizacoes({&dmo.cdsAgeCon}), 0);
    EXPECT_EQ(escalar(*db, "SELECT OBS FROM AGENDA WHERE CD_AGENDA = 7").as_string(), "RETORNO COM EXAMES");
    dmo.cdsAgeCon.delete_record();
    ASSERT_EQ(s.dm->AplicaAtualizacoes({&dmo.cdsAgeCon}), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM AGENDA"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PK"), 0);
    EXPECT_TRUE(gravador.mensagens.empty());
    auto log = s.bancos.abre_log();
    EXPECT_EQ(escalar(*log, "SELECT LIST(ACAO, ',') FROM (SELECT ACAO FROM LOG ORDER BY ID)").as_string(),
              "ALTEROU,EXCLUIU");
}

// Sheets are numbered per unit; the age comes from the register's birth date; a sheet with an
// appointment marks it attended with the sheet's number, one without leaves appointments alone.
TEST_F(Armazenamento, FichasPorUnidadeIdadeEVinculo) {
    executa(*db, "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, DATARETORNO, NMATRICULA) VALUES (5, 1, :D, 100)",
            par({{"D", dia(1)}}));
    executa(*db, "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, DATARETORNO, NMATRICULA) VALUES (6, 1, :D, 100)",
            par({{"D", dia(2)}}));
    struct Ficha {
        int unidade;
        Value agenda;
        int64_t numero;
    };
    const std::vector<Ficha> fichas = {{1, Value{}, 1}, {1, 6, 2}, {12, Value{}, 1}};
    for (const Ficha& f : fichas) {
        dmo.AbreFichas("WHERE (F.CD_UNIDADE = -1) AND (F.NFICHA = -1)");
        dmo.cdsFicAte.append();
        dmo.cdsFicAte["CD_UNIDADE"].set_value(f.unidade);
        dmo.cdsFicAte["NFICHA"].set_value(0);
        dmo.cdsFicAte["DATA"].set_value(Date{2024, 3, 4});
        dmo.cdsFicAte["NMATRICULA"].set_value(100);
        dmo.cdsFicAte["AGENDA"].set_value(f.agenda);
        dmo.cdsFicAte.post();
        ASSERT_EQ(s.dm->AplicaAtualizacoes({&dmo.cdsFicAte}), 0);
        EXPECT_EQ(dmo.cdsFicAte["NFICHA"].as_int(), f.numero);
    }
    EXPECT_EQ(conta("SELECT ID FROM PK WHERE TABELA = 'FA-0000001'"), 2);
    EXPECT_EQ(conta("SELECT ID FROM PK WHERE TABELA = 'FA-0000012'"), 1);
    // Born 05/03/1990, sheet of 04/03/2024: one day short of 34.
    EXPECT_EQ(conta("SELECT MIN(IDADE) || MAX(IDADE) FROM FICHAATENDIMENTO"), 3333);
    EXPECT_EQ(escalar(*db, "SELECT FLG_REALIZOU || NFICHA FROM AGENDA WHERE CD_AGENDA = 6").as_string(), "S2");
    EXPECT_EQ(conta("SELECT COUNT(*) FROM AGENDA WHERE CD_AGENDA = 5 AND FLG_REALIZOU IS NULL AND NFICHA IS NULL"), 1);
    auto log = s.bancos.abre_log();
    EXPECT_EQ(escalar(*log, "SELECT COUNT(*) FROM LOG WHERE TABELA = 'FICHAATENDIMENTO' AND ACAO = 'INCLUIU'").as_int(),
              3);
}

// A new sheet shows the register's data as soon as its citizen is set, in every column the look-up
// fills; a stored sheet reads them (and the citizen's plan) back from the joins, never writing them.
TEST_F(Armazenamento, FichaMostraOCadastroDoCidadao) {
    executa(*db, "INSERT INTO CADMUN (CD_MUNICIPIO, MUNICIPIO, UF) VALUES (3534, 'ONDARIA', 'SP')");
    executa(*db, "INSERT INTO CONVENIOS (CD_CONVENIO, NOME) VALUES (7, 'PLANO MUNICIPAL')");
    executa(*db,
            "UPDATE CADSOCIAL SET SEXO = 'F', NCARTAO = '898001012345671', CD_MUNICIPIO = 3534, CD_CONVENIO = 7 "
            "WHERE NMATRICULA = 100");
    dmo.AbreFichas("WHERE (F.CD_UNIDADE = -1) AND (F.NFICHA = -1)");
    dmo.cdsFicAte.append();
    dmo.cdsFicAte["CD_UNIDADE"].set_value(1);
    dmo.cdsFicAte["NFICHA"].set_value(0);
    dmo.cdsFicAte["DATA"].set_value(Date{2024, 3, 4});
    dmo.cdsFicAte["NMATRICULA"].set_value(100);
    const std::pair<const char*, const char*> esperados[] = {
        {"PACIENTE", "MARIA"},
        {"NOME", "MARIA"},
        {"DATANASCIMENTO", "05/03/1990 00:00:00"},
        {"SEXO", "F"},
        {"FONE", "(11)1111-1110"},
        {"NCARTAO", "898001012345671"},
        {"CD_MUNICIPIO", "3534"},
    };
    for (auto [campo, valor] : esperados) EXPECT_EQ(dmo.cdsFicAte[campo].as_string(), valor) << campo;
    dmo.cdsFicAte.post();
    ASSERT_EQ(s.dm->AplicaAtualizacoes({&dmo.cdsFicAte}), 0);

    dmo.AbreFichas("WHERE (F.CD_UNIDADE = 1) AND (F.NFICHA = 1)");
    ASSERT_EQ(dmo.cdsFicAte.record_count(), 1);
    for (auto [campo, valor] : esperados) EXPECT_EQ(dmo.cdsFicAte[campo].as_string(), valor) << campo;
    EXPECT_EQ(dmo.cdsFicAte["CONVENIO"].as_string(), "PLANO MUNICIPAL");
}

// The day's check holds the day's blocks until its transaction ends: a second session checking
// the same day waits for the first booking's commit and then counts its place.
TEST(ConferenciaDoDia, SegundaSessaoEsperaEContaOLugar) {
    teste::BancosTeste b;
    auto db = b.abre_principal();
    teste::semeia_cenario(*db);
    teste::insere_bloco(*db, {.data = dia(10), .vagas = 3, .agendadas = 2});
    TGlobaisSessao g1 = b.globais(), g2 = b.globais();
    Tdm dm1(g1), dm2(g2);
    TdmOndaria a(dm1, g1), c(dm2, g2);
    a.Matricula = "100";
    c.Matricula = "101";
    const EscolhaAgenda e = escolha(1, "0000001", "001", 1, dia(10));
    PreparaAgendamento(a, e);
    PreparaAgendamento(c, e);

    dm1.conexao.start_transaction();
    a.VerificaVagasDoDia(a.cdsAgeCon);  // the last place is free
    dm1.conexao.execute(
        "INSERT INTO AGENDA (CD_AGENDA, CD_UNIDADE, DATARETORNO, HORA, CD_MEDICO, CD_ESPEC, CD_TIPO_VAGA) "
        "VALUES (1, 1, :D, '08:00', '0000001', '001', 1)",
        par({{"D", dia(10)}}));

    std::atomic<bool> terminou{false};
    std::string erro;
    std::thread outra([&] {
        dm2.conexao.start_transaction();
        try {
            c.VerificaVagasDoDia(c.cdsAgeCon);
        } catch (const DatabaseError& ex) {
            erro = ex.what();
        }
        dm2.conexao.rollback();
        terminou = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(terminou) << "the second check did not wait for the first booking";
    dm1.conexao.commit();
    outra.join();
    EXPECT_EQ(erro, kVagasEsgotadas);
}

// Eight sessions on their own connections book the last three places of a day at once.
TEST(ConferenciaDoDia, OitoSessoesDisputamTresLugares) {
    teste::BancosTeste b;
    auto db = b.abre_principal();
    teste::semeia_cenario(*db, 8);
    teste::insere_bloco(*db, {.data = dia(10), .vagas = 10, .agendadas = 7});
    constexpr int kSessoes = 8;
    std::latch largada(kSessoes);
    struct Desfecho {
        ResultadoGravacao r;
        std::vector<MensagemTraduzida> mostradas;
    };
    std::vector<Desfecho> desfechos(kSessoes);
    std::vector<std::thread> sessoes;
    for (int i = 0; i < kSessoes; ++i)
        sessoes.emplace_back([&, i] {
            teste::Gravador gravador;
            TGlobaisSessao g = b.globais();
            Tdm dm(g);
            TdmOndaria dmo(dm, g);
            dmo.Matricula = std::to_string(100 + i);
            const EscolhaAgenda e = escolha(1, "0000001", "001", 1, dia(10));
            PreparaAgendamento(dmo, e);
            largada.arrive_and_wait();
            desfechos[i].r = GravaAgendamento(dmo, e, "N");
            desfechos[i].mostradas = gravador.mensagens;
        });
    for (auto& t : sessoes) t.join();

    int gravados = 0, recusados = 0;
    for (const Desfecho& d : desfechos) {
        if (d.r.mensagem.ok()) {
            ++gravados;
            EXPECT_GT(d.r.cd_agenda, 0);
            EXPECT_TRUE(d.mostradas.empty());
        } else {
            ++recusados;
            EXPECT_EQ(d.r.mensagem.texto, kRecusa);
            ASSERT_EQ(d.mostradas.size(), 1u);
            EXPECT_EQ(d.mostradas[0].texto, kRecusa);
        }
    }
    EXPECT_EQ(gravados, 3);
    EXPECT_EQ(recusados, 5);
    EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM AGENDA").as_int(), 3);
    EXPECT_EQ(escalar(*db, "SELECT QTD_AGENDADA FROM AGENDA_VAGAS").as_int(), 10);
    EXPECT_EQ(escalar(*db, "SELECT COUNT(DISTINCT CD_AGENDA) FROM AGENDA").as_int(), 3);
}

}  // namespace
}  // namespace ondaria

namespace ondaria {
namespace {

// Another program (a desk) holds, in a transaction left open, a row that the booking's save has
// to lock. The save gives up after its own wait with a message and leaves nothing behind, instead
// of waiting until the citizen's request is cut off. The desk lets go once the save has ended (or,
// should the save never end, long after any wait of the save).
TEST(GravacaoComLinhaPresa, DesisteComMensagemENadaGrava) {
    struct Caso {
        const char* nome;
        const char* presa;  // the desk's statement, left uncommitted
    };
    const Caso casos[] = {
        {"o bloco do dia", "UPDATE AGENDA_VAGAS SET QTD_VAGAS = QTD_VAGAS"},
        {"o cadastro do cidadão", "UPDATE CADSOCIAL SET NOME = NOME WHERE NMATRICULA = 100"},
        {"o contador de chaves", "UPDATE PK SET ID = ID WHERE TABELA = 'AGENDA'"},
    };
    const std::string esperado = TraduzErroGravacao(kAgendaEmUso).texto;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::BancosTeste b;
        auto db = b.abre_principal();
        teste::semeia_cenario(*db);
        executa(*db, "INSERT INTO PK (TABELA, ID) VALUES ('AGENDA', 5)");
        teste::insere_bloco(*db, {.data = dia(10)});

        std::mutex mx;
        std::condition_variable cv;
        bool presa = false, terminou = false;
        std::thread balcao([&] {
            TGlobaisSessao g = b.globais();
            Tdm dm(g);
            dm.conexao.start_transaction();
            dm.conexao.execute(c.presa);
            std::unique_lock lk(mx);
            presa = true;
            cv.notify_all();
            cv.wait_for(lk, std::chrono::seconds(60), [&] { return terminou; });
            lk.unlock();
            dm.conexao.rollback();
        });
        {
            std::unique_lock lk(mx);
            cv.wait(lk, [&] { return presa; });
        }

        teste::Gravador gravador;
        TGlobaisSessao g = b.globais();
        Tdm dm(g);
        TdmOndaria dmo(dm, g);
        dmo.EsperaTravas = std::chrono::seconds(1);
        dmo.Matricula = "100";
        const EscolhaAgenda e = escolha(1, "0000001", "001", 1, dia(10));
        PreparaAgendamento(dmo, e);
        const ResultadoGravacao r = GravaAgendamento(dmo, e, "S");
        {
            std::lock_guard lk(mx);
            terminou = true;
        }
        cv.notify_all();
        balcao.join();

        EXPECT_EQ(r.mensagem.texto, esperado);
        EXPECT_TRUE(r.mensagem.exibida);
        ASSERT_EQ(gravador.mensagens.size(), 1u);
        EXPECT_EQ(gravador.mensagens[0].texto, esperado);
        EXPECT_FALSE(dm.conexao.in_transaction());
        EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM AGENDA").as_int(), 0);
        EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM FICHAATENDIMENTO").as_int(), 0);
        EXPECT_EQ(escalar(*db, "SELECT QTD_AGENDADA FROM AGENDA_VAGAS").as_int(), 0);

        // Once the desk has let go, the same prepared booking is saved.
        const ResultadoGravacao de_novo = GravaAgendamento(dmo, e, "N");
        EXPECT_TRUE(de_novo.mensagem.ok()) << de_novo.mensagem.texto;
        EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM AGENDA").as_int(), 1);
    }
}

// One citizen, identified in several tabs, passed the booking rules in each before confirming;
// the tabs then save at once. The saves run one after the other and read the rules again: one
// appointment is saved and every other tab is refused with the rule's own message.
TEST(GravacaoDoMesmoCidadao, AbasAoMesmoTempoGravamUmaConsulta) {
    struct Caso {
        const char* nome;
        int dias[4];  // the day each tab books, n days from today
        const char* recusa;
    };
    const Caso casos[] = {
        {"quatro lugares do mesmo bloco", {10, 10, 10, 10}, "Você já está agendado no mesmo dia e especialidade."},
        {"dias diferentes da especialidade",
         {10, 11, 12, 13},
         "Voce já possui consulta agendada para essa especialidade"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::BancosTeste b;
        auto db = b.abre_principal();
        teste::semeia_cenario(*db);
        for (int d : {10, 11, 12, 13}) teste::insere_bloco(*db, {.espec = "002", .data = dia(d), .vagas = 8});
        constexpr int kAbas = 4;
        std::latch largada(kAbas);
        struct Desfecho {
            ResultadoGravacao r;
            std::vector<MensagemTraduzida> mostradas;
            std::string antes;  // the rules before the confirmation
        };
        std::vector<Desfecho> desfechos(kAbas);
        std::vector<std::thread> abas;
        for (int i = 0; i < kAbas; ++i)
            abas.emplace_back([&, i] {
                teste::Gravador gravador;
                TGlobaisSessao g = b.globais();
                Tdm dm(g);
                TdmOndaria dmo(dm, g);
                dmo.Matricula = "100";
                const EscolhaAgenda e = escolha(1, "0000001", "002", 1, dia(c.dias[i]));
                TUniClientDataSet regras{"cdsAgenda"};
                desfechos[i].antes = ConfereAgendamento(dmo, e, regras).texto;
                PreparaAgendamento(dmo, e);
                largada.arrive_and_wait();
                desfechos[i].r = GravaAgendamento(dmo, e, "N");
                desfechos[i].mostradas = gravador.mensagens;
            });
        for (auto& t : abas) t.join();

        int gravados = 0;
        for (const Desfecho& d : desfechos) {
            EXPECT_EQ(d.antes, "");
            if (d.r.mensagem.ok()) {
                ++gravados;
                EXPECT_TRUE(d.mostradas.empty());
                continue;
            }
            EXPECT_EQ(d.r.mensagem.texto.rfind(c.recusa, 0), 0u) << d.r.mensagem.texto;
            EXPECT_EQ(d.r.mensagem.tipo, mtErro);
            EXPECT_TRUE(d.r.mensagem.exibida);
            ASSERT_EQ(d.mostradas.size(), 1u);
            EXPECT_EQ(d.mostradas[0], (MensagemTraduzida{d.r.mensagem.texto, mtErro}));
        }
        EXPECT_EQ(gravados, 1);
        EXPECT_EQ(escalar(*db, "SELECT COUNT(*) FROM AGENDA WHERE NMATRICULA = 100").as_int(), 1);
        EXPECT_EQ(escalar(*db, "SELECT SUM(QTD_AGENDADA) FROM AGENDA_VAGAS").as_int(), 1);
    }
}

}  // namespace
}  // namespace ondaria
